/*
 * Each entry records an instance and the range of cells its box covers, and it is filed in every
 * cell list of that range, or in the wide list when the range exceeds 64 cells. Build sizes the
 * cells from the room and from the average box, then files the whole active array. After that,
 * Sync either follows the array by taking out and appending entries or builds anew, and it files
 * again the instances noted through BoxChanging. Entry numbers stay fixed until a build, so
 * g_where, g_seen and g_rank are indexed by them. Queries stamp the entries they visit, so an
 * entry found in several cells is handed out once.
 */
#include "core/Run_Grid.h"

#include <algorithm>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"

namespace {

// Build widens the cells so that no side has more than this many. For example, a room 100000
// pixels wide gets cells of (100000+511)/512 = 196 pixels, which makes 511 columns.
constexpr int kMaxCellsPerSide = 512;
// A box spanning more cells than this, for example 9 by 8 cells (72), goes to the wide list.
constexpr int kMaxCellsPerInstance = 64;

}  // namespace

void CInstanceGrid::Invalidate() {
    g_valid = false;
    g_dirty.clear();
}

void CInstanceGrid::BoxChanging(CInstance* inst) {
    // While the grid is invalid nothing is noted, because the next Sync builds it and reads every
    // box anyway.
    if (!g_valid) return;
    // Past the limit the noted list stops growing: the grid is dropped, and the next Sync builds
    // it.
    if (g_dirty.size() >= g_dirtyLimit) Invalidate();
    else g_dirty.push_back(inst);
}

void CInstanceGrid::NextStamp() {
    // When the stamp wraps to 0, every mark is cleared and the count restarts at 1. A mark left
    // from before the wrap can then never equal the current stamp.
    if (++g_stamp != 0) return;
    std::fill(g_seen.begin(), g_seen.end(), 0u);
    g_stamp = 1;
}

// The cells of a box, clamped to the grid: a box beyond the room lies in the
// border cells, so that the ranges of two meeting boxes always meet.
void CInstanceGrid::Span(int64_t l, int64_t t, int64_t r, int64_t b, int& x0, int& y0, int& x1, int& y1) const {
    auto cell = [this](int64_t v, int n) {
        // Negative values go to cell 0 before dividing, because integer division truncates toward
        // zero. For example, with 64-pixel cells and 10 columns, -5 gives 0, and 700 gives 10,
        // which is clamped to 9.
        return static_cast<int>(std::clamp<int64_t>(v < 0 ? 0 : v / g_cell, 0, n - 1));
    };
    x0 = cell(std::min(l, r), g_nx);
    x1 = cell(std::max(l, r), g_nx);
    y0 = cell(std::min(t, b), g_ny);
    y1 = cell(std::max(t, b), g_ny);
}

void CInstanceGrid::Place(REntry& entry) const {
    const RBBox& b = entry.inst->BBox();
    Span(b.Left, b.Top, b.Right, b.Bottom, entry.x0, entry.y0, entry.x1, entry.y1);
    // x1 = -1 files the entry in the wide list; the product is taken in 64 bits so that a huge
    // range cannot overflow.
    if (int64_t(entry.x1 - entry.x0 + 1) * (entry.y1 - entry.y0 + 1) > kMaxCellsPerInstance) entry.x1 = -1;
}

void CInstanceGrid::Insert(int e) {
    const REntry& r = g_entries[static_cast<std::size_t>(e)];
    if (r.x1 < r.x0) {
        g_wide.push_back(e);
        return;
    }
    for (int cy = r.y0; cy <= r.y1; ++cy)
        for (int cx = r.x0; cx <= r.x1; ++cx) g_cells[static_cast<std::size_t>(cy) * g_nx + cx].push_back(e);
}

void CInstanceGrid::Remove(int e) {
    auto erase = [e](std::vector<int>& v) {
        auto it = std::find(v.begin(), v.end(), e);
        if (it == v.end()) return;
        *it = v.back();
        v.pop_back();
    };
    const REntry& r = g_entries[static_cast<std::size_t>(e)];
    if (r.x1 < r.x0) {
        erase(g_wide);
        return;
    }
    for (int cy = r.y0; cy <= r.y1; ++cy)
        for (int cx = r.x0; cx <= r.x1; ++cx) erase(g_cells[static_cast<std::size_t>(cy) * g_nx + cx]);
}

void CInstanceGrid::Add(CInstance* inst) {
    const int e = static_cast<int>(g_entries.size());
    // The entry starts with an empty range, which Place then fills from the box.
    REntry entry{inst, inst->i_id, 0, 0, -1, -1};
    Place(entry);
    g_entries.push_back(entry);
    g_seen.push_back(0u);
    // When one address is added twice, g_where names the newest entry.
    g_where[inst] = e;
    ++g_live;
    Insert(e);
}

void CInstanceGrid::Build(const CRoom* room) {
    g_room = room;
    g_version = Room_InstanceListVersion;
    ++g_generation;
    ++g_changes;
    ++g_boxReads;
    g_valid = true;
    g_dirty.clear();
    // A room size of zero or less counts as 1 pixel, so the grid always has at least one cell.
    const int64_t w = std::max<int32_t>(room->r_width, 1), h = std::max<int32_t>(room->r_height, 1);
    // Cells of 64 pixels, of 32 where the boxes are small (16 pixels or less
    // on their longer side on average: a cell then holds a quarter of the
    // instances that a query would pass over), larger in very large rooms.
    int64_t sides = 0, boxed = 0;
    for (const auto& p : room->r_instance) {
        const RBBox& b = p->BBox();
        if (b.Left == RBBox{}.Left && b.Right == RBBox{}.Right) continue;  // no box
        sides += std::max<int64_t>(int64_t(b.Right) - b.Left, int64_t(b.Bottom) - b.Top) + 1;
        ++boxed;
    }
    // For example, three boxes with longer sides of 10, 20 and 15 pixels add up to 11+21+16 = 48,
    // which is at most 16*3, so the cells are 32 pixels.
    const int64_t cell = boxed > 0 && sides <= 16 * boxed ? 32 : 64;
    g_cell = std::max<int64_t>(
        {cell, (w + kMaxCellsPerSide - 1) / kMaxCellsPerSide, (h + kMaxCellsPerSide - 1) / kMaxCellsPerSide});
    g_nx = static_cast<int>((w + g_cell - 1) / g_cell);
    g_ny = static_cast<int>((h + g_cell - 1) / g_cell);
    g_cells.resize(static_cast<std::size_t>(g_nx) * g_ny);
    for (auto& c : g_cells) c.clear();
    g_wide.clear();
    g_entries.clear();
    g_seen.clear();
    g_where.clear();
    g_live = 0;
    const int n = room->Number();
    g_entries.reserve(static_cast<std::size_t>(n));
    g_where.reserve(static_cast<std::size_t>(n));
    for (const auto& p : room->r_instance) Add(p.get());
    g_stamp = 0;
    std::fill(g_seen.begin(), g_seen.end(), 0u);
    // For example, 1000 instances allow 8000 noted changes before the grid is dropped, and any
    // smaller room still allows 4096.
    g_dirtyLimit = std::max<std::size_t>(4096, 8 * static_cast<std::size_t>(n));
}

// Brings the entries to the room's active array without a build: the
// entries the array no longer holds in their order are taken out, those it
// holds beyond them are added. False (nothing changed) when the gaps would
// outnumber the instances: the caller builds.
bool CInstanceGrid::Follow(const CRoom* room) {
    const auto& arr = room->r_instance;
    g_gone.clear();
    std::size_t j = 0;
    // Entries are matched in order against the array. An entry equal to the next array slot by
    // address and id keeps its place; any other entry is gone. For example, with entries A B C and
    // the array A C D, B is gone, C matches, and D is added after it.
    for (std::size_t e = 0; e < g_entries.size(); ++e) {
        const REntry& entry = g_entries[e];
        if (!entry.inst) continue;
        if (j < arr.size() && arr[j].get() == entry.inst && arr[j]->i_id == entry.id) ++j;
        else g_gone.push_back(static_cast<int>(e));
    }
    // The count adds the old gaps to the gaps about to be made. For example, 70 gaps with 50
    // instances left refuse to follow.
    const std::size_t gaps = g_entries.size() - g_live + g_gone.size();
    if (gaps > 64 && gaps > arr.size()) return false;
    // Out first: a new instance may stand at the address of a gone one.
    for (int e : g_gone) {
        Remove(e);
        REntry& entry = g_entries[static_cast<std::size_t>(e)];
        auto it = g_where.find(entry.inst);
        // The map item is erased only while it still names this entry.
        if (it != g_where.end() && it->second == e) g_where.erase(it);
        entry.inst = nullptr;
        --g_live;
    }
    for (; j < arr.size(); ++j) Add(arr[j].get());
    return true;
}

void CInstanceGrid::Sync(const CRoom* room) {
    if (!g_valid || g_room != room) {
        Build(room);
        return;
    }
    // A different live count starts a follow even when the version has not changed.
    if (g_version != Room_InstanceListVersion || g_live != room->r_instance.size()) {
        if (!Follow(room)) {
            Build(room);
            return;
        }
        g_version = Room_InstanceListVersion;
        ++g_generation;
        ++g_changes;
    }
    if (!g_dirty.empty()) ++g_boxReads;
    for (CInstance* inst : g_dirty) {
        auto it = g_where.find(inst);
        // A noted instance that is no longer in the grid is skipped.
        if (it == g_where.end()) continue;
        REntry& entry = g_entries[static_cast<std::size_t>(it->second)];
        REntry moved = entry;
        Place(moved);
        // When the range is unchanged, the lists and the change count stay as they are, so the
        // answers callers already hold still stand.
        if (moved.x0 == entry.x0 && moved.y0 == entry.y0 && moved.x1 == entry.x1 && moved.y1 == entry.y1) continue;
        Remove(it->second);
        entry = moved;
        Insert(it->second);
        ++g_changes;
    }
    g_dirty.clear();
}

void CInstanceGrid::RankObject(const CRoom* room, int obj) {
    // Ranks are rebuilt only when the object or the generation changes; a box that moved leaves
    // the ranks alone.
    if (g_rankObject == obj && g_rankGeneration == g_generation) return;
    g_rankObject = obj;
    g_rankGeneration = g_generation;
    g_rank.assign(g_entries.size(), -1);
    const int n = room->Obj_Number(obj);
    for (int j = 0; j < n; ++j) {
        auto it = g_where.find(room->Obj_Instance(obj, j));
        if (it != g_where.end()) g_rank[static_cast<std::size_t>(it->second)] = j;
    }
}

void CInstanceGrid::ObjectPlacesNear(const CRoom* room, int obj, int64_t l, int64_t t, int64_t r, int64_t b, int from,
                                     int limit, std::vector<int>& out) {
    Sync(room);
    RankObject(room, obj);
    out.clear();
    auto take = [&](const std::vector<int>& entries) {
        for (int e : entries) {
            const int j = g_rank[static_cast<std::size_t>(e)];
            // Entries of other objects keep rank -1, which fails j >= from for any from of 0 or
            // more.
            if (j >= from && j < limit) out.push_back(j);
        }
    };
    int x0, y0, x1, y1;
    Span(l, t, r, b, x0, y0, x1, y1);
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) take(g_cells[static_cast<std::size_t>(cy) * g_nx + cx]);
    take(g_wide);
    // An entry spanning several of the cells is listed once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

CInstanceGrid& Run_Grid() {
    static CInstanceGrid grid;
    static bool hooked = false;
    if (!hooked) {
        // The hook is set on the first call. A note sent before that call could only reach an
        // invalid grid, which ignores it.
        hooked = true;
        Instance_BoxChanging = [](CInstance* inst) { Run_Grid().BoxChanging(inst); };
    }
    return grid;
}
