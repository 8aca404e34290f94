#include "core/Run_Handle_Collision.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"

namespace {

bool BoxesMeet(const RBBox& a, const RBBox& b) {
    return !(b.Left >= a.Right + 1 || a.Left >= b.Right + 1 || b.Top >= a.Bottom + 1 || a.Top >= b.Bottom + 1);
}

bool Collide(const CInstance* a, const CInstance* b) {
    return BoxesMeet(a->i_bbox, b->i_bbox) && a->Collision_Instance(b, true);
}

void StepBack(CInstance* inst) {
    inst->SetPosition(inst->i_xprevious, inst->i_yprevious);
    inst->SetPathPosition(inst->i_pathpositionprevious);
}

// The events may change solid: it is looked at again after them.
void Meet(CInstance* a, CInstance* b) {
    if (a->i_solid || b->i_solid) {
        StepBack(a);
        StepBack(b);
    }
    Event_Perform(a, b, 4, b->i_objectindex);
    Event_Perform(b, a, 4, a->i_objectindex);
    if (a->i_solid || b->i_solid) {
        a->Adapt_Path();
        b->Adapt_Path();
        a->SetPosition(a->i_x + a->i_hspeed, a->i_y + a->i_vspeed);
        b->SetPosition(b->i_x + b->i_hspeed, b->i_y + b->i_vspeed);
        if (Collide(a, b)) {
            StepBack(a);
            StepBack(b);
        }
    }
}

constexpr int kCell = 64;        // side of a grid cell in pixels
constexpr int kMaxCells = 64;    // an entry covering more cells is kept apart
constexpr int kMaxSide = 1024;   // cells per side at most (the rest clamp to the border)

// The instances of one object by their place in the object's list, filed in
// a uniform grid by their bounding boxes. An entry moved since it was filed
// is filed again (the old cells keep it too: a stale cell only gives an extra
// candidate, which the exact test then rejects).
class CBoxGrid {
public:
    void Build(const CRoom& room, int obj) {
        g_w = std::clamp(room.r_width / kCell + 1, 1, kMaxSide);
        g_h = std::clamp(room.r_height / kCell + 1, 1, kMaxSide);
        g_cells.assign(static_cast<std::size_t>(g_w) * g_h, {});
        g_big.clear();
        g_insts.clear();
        g_index.clear();
        g_stamp.clear();
        const int n = room.Obj_Number(obj);
        for (int j = 0; j < n; ++j) Add(room.Obj_Instance(obj, j));
    }

    int Count() const { return static_cast<int>(g_insts.size()); }
    CInstance* At(int j) const { return g_insts[static_cast<std::size_t>(j)]; }

    // The places from `from` up to (not including) `limit` whose cells meet
    // the box, ascending.
    void Query(const RBBox& box, int from, int limit, std::vector<int>& out) {
        out.clear();
        ++g_gen;
        auto take = [&](int j) {
            unsigned& s = g_stamp[static_cast<std::size_t>(j)];
            if (j < from || j >= limit || s == g_gen) return;
            s = g_gen;
            out.push_back(j);
        };
        int x0, y0, x1, y1;
        Span(box, x0, y0, x1, y1);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                for (int j : g_cells[static_cast<std::size_t>(cy) * g_w + cx]) take(j);
        for (int j : g_big) take(j);
        std::sort(out.begin(), out.end());
    }

    // Files the changed boxes again and the instances the object's list
    // gained; false when the list changed otherwise (an instance left it),
    // so that the caller no longer trusts the grid.
    bool Update(const CRoom& room, int obj, std::vector<CInstance*>& changes) {
        bool ok = true;
        for (CInstance* c : changes) {
            auto it = g_index.find(c);
            if (it == g_index.end()) continue;
            if (c->i_objectindex != obj) ok = false;
            else File(it->second);
        }
        changes.clear();
        const int n = room.Obj_Number(obj);
        if (n < Count()) return false;
        for (int j = Count(); j < n; ++j) Add(room.Obj_Instance(obj, j));
        return ok;
    }

private:
    void Span(const RBBox& b, int& x0, int& y0, int& x1, int& y1) const {
        auto cell = [](int v, int n) { return std::clamp(v < 0 ? -1 : v / kCell, 0, n - 1); };
        x0 = cell(b.Left, g_w);
        x1 = cell(b.Right, g_w);
        y0 = cell(b.Top, g_h);
        y1 = cell(b.Bottom, g_h);
    }

    void Add(CInstance* inst) {
        const int j = Count();
        g_insts.push_back(inst);
        g_stamp.push_back(0);
        if (inst) g_index[inst] = j;
        File(j);
    }

    void File(int j) {
        const CInstance* inst = At(j);
        if (!inst) return;
        int x0, y0, x1, y1;
        Span(inst->i_bbox, x0, y0, x1, y1);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
            g_big.push_back(j);
            return;
        }
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) g_cells[static_cast<std::size_t>(cy) * g_w + cx].push_back(j);
    }

    int g_w = 1, g_h = 1;
    std::vector<std::vector<int>> g_cells;
    std::vector<int> g_big;
    std::vector<CInstance*> g_insts;
    std::unordered_map<const CInstance*, int> g_index;
    std::vector<unsigned> g_stamp;
    unsigned g_gen = 0;
};

// Records the boxes computed while it lives.
class CChangeLog {
public:
    CChangeLog() { Instance_BoxChanges = &changes; }
    ~CChangeLog() { Instance_BoxChanges = nullptr; }
    CChangeLog(const CChangeLog&) = delete;
    CChangeLog& operator=(const CChangeLog&) = delete;
    std::vector<CInstance*> changes;
};

// Instance a against b's object from place `from` up to `limit`, one by one.
// False when a room request ends the phase.
bool TestOneByOne(CRoom* room, CInstance* a, int objB, int from, int limit) {
    for (int j = from; j < limit; ++j) {
        if (Run_RequestPending()) return false;
        CInstance* b = room->Obj_Instance(objB, j);
        if (!b || b == a || b->i_marked || a->i_marked) continue;
        if (Collide(a, b)) Meet(a, b);
    }
    return true;
}

// One object pair through the grid of the second object's instances. The
// instances meet in the same order as one by one: for each a in its list,
// the b from a's own place (same object) or the first onwards, by place.
bool TestPairWithGrid(CRoom* room, const TColPair& pair) {
    static CBoxGrid grid;
    static std::vector<int> candidates;
    CChangeLog log;
    grid.Build(*room, pair.obj2);
    bool trusted = true;
    const int na = room->Obj_Number(pair.obj1);
    for (int i = 0; i < na; ++i) {
        CInstance* a = room->Obj_Instance(pair.obj1, i);
        if (!a || a->i_marked) continue;
        const int from = pair.obj1 == pair.obj2 ? i : 0;
        const int nb = room->Obj_Number(pair.obj2);
        if (!trusted) {
            if (!TestOneByOne(room, a, pair.obj2, from, nb)) return false;
            continue;
        }
        grid.Query(a->i_bbox, from, nb, candidates);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (Run_RequestPending()) return false;
            const int j = candidates[k];
            CInstance* b = grid.At(j);
            if (!b || b == a || b->i_marked || a->i_marked) continue;
            if (!Collide(a, b)) continue;
            Meet(a, b);
            // The events may have moved, made or changed anything: the rest
            // of a's places are looked up again.
            trusted = grid.Update(*room, pair.obj2, log.changes);
            if (!trusted) {
                if (!TestOneByOne(room, a, pair.obj2, j + 1, nb)) return false;
                break;
            }
            grid.Query(a->i_bbox, j + 1, nb, candidates);
            k = static_cast<std::size_t>(-1);
        }
        if (trusted && !log.changes.empty()) trusted = grid.Update(*room, pair.obj2, log.changes);
    }
    return true;
}

}  // namespace

long long Handle_GridPairs = 4096;

void Handle_Collisions() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    for (const TColPair& pair : Object_CollisionPairs) {
        const long long pairs = static_cast<long long>(room->Obj_Number(pair.obj1)) * room->Obj_Number(pair.obj2);
        if (pairs >= Handle_GridPairs) {
            if (!TestPairWithGrid(room, pair)) return;
            continue;
        }
        const int na = room->Obj_Number(pair.obj1);
        for (int i = 0; i < na; ++i) {
            CInstance* a = room->Obj_Instance(pair.obj1, i);
            if (!a || a->i_marked) continue;
            const int from = pair.obj1 == pair.obj2 ? i : 0;
            if (!TestOneByOne(room, a, pair.obj2, from, room->Obj_Number(pair.obj2))) return;
        }
    }
}
