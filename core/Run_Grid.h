#pragma once
// The spatial index of the current room: a uniform grid holding every active
// instance by its bounding box, so that the instance queries and the
// collision phase look only at the instances near a box. It only selects
// candidates (always a superset of the instances whose boxes meet the box);
// callers still test each one exactly and keep their own order rules.
//
// The grid follows the room by itself: Sync compares the room's list version
// (Room_InstanceListVersion) and files again the instances whose boxes
// changed, told through Instance_BoxChanging. Instances created since the
// last sync are added and those gone from the array are taken out, while
// the rest keep their order; any other change of the active array (a new
// order) files again what moved, and the grid is built anew when its gaps
// outnumber the instances. Boxes beyond the room lie in the border cells; a box spanning very
// many cells sits in one list seen by every query.
#include <cstdint>
#include <unordered_map>
#include <vector>

class CInstance;
class CRoom;

class CInstanceGrid {
public:
    // Brings the grid up to date with the room (building it when the room
    // is another one or its active array changed other than by growing).
    void Sync(const CRoom* room);
    // Forgets the grid; the next Sync builds it.
    void Invalidate();
    // Notes an instance whose box is about to change.
    void BoxChanging(CInstance* inst);

    // Calls f(entry, instance) for each entry whose cells meet the box
    // (l, t, r, b), each once, in no particular order, until f answers true.
    // Entries follow the order of the active array at the last Sync (the
    // lower entry comes first there); gone instances leave gaps.
    template <class F>
    void ForEachNear(int64_t l, int64_t t, int64_t r, int64_t b, F f) {
        NextStamp();
        int x0, y0, x1, y1;
        Span(l, t, r, b, x0, y0, x1, y1);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                for (int e : g_cells[static_cast<std::size_t>(cy) * g_nx + cx])
                    if (Visit(e, f)) return;
        for (int e : g_wide)
            if (Visit(e, f)) return;
    }

    // Counts the times the grid read boxes: builds and syncs that filed
    // changed boxes again. An instance whose box changed for a moment
    // without telling (CInstance::PlaceForTest) is told once the box is
    // back when this moved meanwhile.
    uint64_t BoxReads() const { return g_boxReads; }

    // Counts the changes of the grid (builds, additions, entries filed
    // again): while it stands still, every answer stands.
    uint64_t Changes() const { return g_changes; }

    // The places in the list of exactly object obj (CRoom::Obj_Instance)
    // from `from` up to (not including) `limit` of the instances whose cells
    // meet the box, ascending, into out. Syncs first.
    void ObjectPlacesNear(const CRoom* room, int obj, int64_t l, int64_t t, int64_t r, int64_t b, int from, int limit,
                          std::vector<int>& out);

private:
    struct REntry {
        CInstance* inst;     // nullptr: a gap
        int32_t id;          // the instance's id, so that a new one at a freed address is not taken for it
        int x0, y0, x1, y1;  // x1 < x0: in the wide list
    };

    template <class F>
    bool Visit(int e, F& f) {
        uint32_t& s = g_seen[static_cast<std::size_t>(e)];
        if (s == g_stamp) return false;
        s = g_stamp;
        return f(e, g_entries[static_cast<std::size_t>(e)].inst);
    }
    void NextStamp();
    void Span(int64_t l, int64_t t, int64_t r, int64_t b, int& x0, int& y0, int& x1, int& y1) const;
    void Place(REntry& entry) const;
    void Insert(int e);
    void Remove(int e);
    void Add(CInstance* inst);
    void Build(const CRoom* room);
    bool Follow(const CRoom* room);
    void RankObject(const CRoom* room, int obj);

    bool g_valid = false;
    const CRoom* g_room = nullptr;
    uint64_t g_version = 0;
    uint64_t g_generation = 0;  // counts the list versions and builds seen
    uint64_t g_changes = 0;
    uint64_t g_boxReads = 0;
    int64_t g_cell = 64;
    int g_nx = 1, g_ny = 1;
    std::vector<std::vector<int>> g_cells;
    std::vector<int> g_wide;
    std::vector<REntry> g_entries;
    std::size_t g_live = 0;  // entries that are not gaps
    std::vector<int> g_gone;
    std::unordered_map<const CInstance*, int> g_where;
    std::vector<CInstance*> g_dirty;
    std::size_t g_dirtyLimit = 4096;
    std::vector<uint32_t> g_seen;
    uint32_t g_stamp = 0;
    // Place of each entry in the list of object g_rankObject (-1: none),
    // valid while g_generation is g_rankGeneration.
    std::vector<int> g_rank;
    int g_rankObject = -1;
    uint64_t g_rankGeneration = ~uint64_t(0);
};

// The one grid of the runtime, hooked to Instance_BoxChanging on first use.
CInstanceGrid& Run_Grid();
