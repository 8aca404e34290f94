#include "core/Run_Command.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace {

constexpr int kAll = -3;
constexpr int kFirstId = 100000;
constexpr double kDeg = std::numbers::pi / 180.0;

// --- instance ids -----------------------------------------------------------
// The first unmarked active instance of each id, by its place in the active
// array. Rebuilt when the room's lists changed; a hit is checked against the
// array before it is used, so a reordered array or a marked instance only
// costs a rebuild.
struct RIdMap {
    const CRoom* room = nullptr;
    uint64_t version = ~uint64_t(0);
    std::unordered_map<int32_t, int32_t> where;

    void Build(const CRoom* r) {
        room = r;
        version = Room_InstanceListVersion;
        where.clear();
        const int n = r->Number();
        for (int i = n - 1; i >= 0; --i) {
            const CInstance* inst = r->r_instance[static_cast<std::size_t>(i)].get();
            if (!inst->i_marked) where[inst->i_id] = i;
        }
    }
    CInstance* Lookup(const CRoom* r, int id) const {
        auto it = where.find(id);
        if (it == where.end() || it->second >= r->Number()) return nullptr;
        CInstance* inst = r->r_instance[static_cast<std::size_t>(it->second)].get();
        return inst->i_id == id && !inst->i_marked ? inst : nullptr;
    }
};
RIdMap g_ids;

CInstance* FindId(const CRoom* room, int id) {
    if (g_ids.room != room || g_ids.version != Room_InstanceListVersion) g_ids.Build(room);
    if (CInstance* inst = g_ids.Lookup(room, id)) return inst;
    // A stale entry (the array was reordered or the instance marked since):
    // build again; a miss of a fresh map is final.
    if (g_ids.where.count(id) == 0) return nullptr;
    g_ids.Build(room);
    return g_ids.Lookup(room, id);
}

// --- candidates ---------------------------------------------------------------
// Calls f(inst) for each unmarked candidate of obj in order until f answers true;
// the instance it stopped at, or nullptr.
template <class F> CInstance* FirstCandidate(int obj, F f) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return nullptr;
    if (obj == kAll) {
        for (const auto& p : room->r_instance)
            if (!p->i_marked && f(p.get())) return p.get();
        return nullptr;
    }
    if (obj >= kFirstId) {
        CInstance* inst = FindId(room, obj);
        return inst && f(inst) ? inst : nullptr;
    }
    if (const std::vector<CInstance*>* list = room->Obj_List_Recursive(obj)) {
        for (CInstance* inst : *list)
            if (!inst->i_marked && f(inst)) return inst;
    }
    return nullptr;
}

// --- spatial index ----------------------------------------------------------------
// A uniform grid over the current room holding every active instance by its
// bounding box, so that a place or shape test looks only at the instances
// near the tested box. It is built from the room when the room's lists
// changed (Room_InstanceListVersion) and kept up to date with moving
// instances through Instance_BoxChanging. Instances whose box lies outside
// the grid or spans many cells sit in one list tested by every query. The
// grid only selects candidates: each is still tested exactly, and the first
// hit is chosen by the room's order, so answers are those of a plain walk.
constexpr int kGridMinInstances = 48; // below this a plain walk is cheaper
constexpr int kGridMaxCells = 512;    // per axis
constexpr int kMaxCellsPerInstance = 64;

struct RCellRange {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // empty: the instance is in the wide list
    bool operator==(const RCellRange&) const = default;
    bool Wide() const { return x1 < x0; }
};

class TInstanceGrid {
  public:
    // Whether the grid serves the current room; builds it when needed.
    bool Usable(const CRoom* room) {
        if (room->Number() < kGridMinInstances) return false;
        if (!valid_ || room_ != room || version_ != Room_InstanceListVersion ||
            entries_.size() != static_cast<std::size_t>(room->Number()))
            Build(room);
        Update();
        return true;
    }
    // Calls f(entry index, instance) for each entry whose box may meet the
    // box (l, t, r, b), each once, in no particular order, until f answers
    // true. The entry index is the instance's place in the active array.
    template <class F> void ForEachNear(int64_t l, int64_t t, int64_t r, int64_t b, F f) {
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0u);
            stamp_ = 1;
        }
        int64_t cx0 = std::max<int64_t>(CellX(l), 0), cx1 = std::min<int64_t>(CellX(r), nx_ - 1);
        int64_t cy0 = std::max<int64_t>(CellY(t), 0), cy1 = std::min<int64_t>(CellY(b), ny_ - 1);
        for (int64_t cy = cy0; cy <= cy1; ++cy)
            for (int64_t cx = cx0; cx <= cx1; ++cx)
                for (int e : cells_[static_cast<std::size_t>(cy * nx_ + cx)])
                    if (Visit(e, f)) return;
        for (int e : wide_)
            if (Visit(e, f)) return;
    }
    void Invalidate() {
        valid_ = false;
        dirty_.clear();
    }
    void BoxChanging(CInstance* inst) {
        if (!valid_) return;
        if (dirty_.size() >= dirtyLimit_)
            Invalidate();
        else
            dirty_.push_back(inst);
    }

  private:
    struct REntry {
        CInstance* inst;
        RCellRange cells;
    };

    template <class F> bool Visit(int e, F& f) {
        uint32_t& s = seen_[static_cast<std::size_t>(e)];
        if (s == stamp_) return false;
        s = stamp_;
        return f(e, entries_[static_cast<std::size_t>(e)].inst);
    }
    int64_t CellX(int64_t px) const { return FloorDiv(px - ox_, cs_); }
    int64_t CellY(int64_t py) const { return FloorDiv(py - oy_, cs_); }
    static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    RCellRange RangeOf(const CInstance* inst) const {
        const RBBox& b = inst->i_bbox;
        RCellRange r{static_cast<int>(std::max<int64_t>(CellX(b.Left), -1)),
                     static_cast<int>(std::max<int64_t>(CellY(b.Top), -1)),
                     static_cast<int>(std::min<int64_t>(CellX(b.Right), nx_)),
                     static_cast<int>(std::min<int64_t>(CellY(b.Bottom), ny_))};
        if (r.x0 < 0 || r.y0 < 0 || r.x1 >= nx_ || r.y1 >= ny_ || r.x1 < r.x0 || r.y1 < r.y0 ||
            int64_t(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMaxCellsPerInstance)
            return RCellRange{};
        return r;
    }
    void Insert(int e) {
        const RCellRange& r = entries_[static_cast<std::size_t>(e)].cells;
        if (r.Wide()) {
            wide_.push_back(e);
            return;
        }
        for (int cy = r.y0; cy <= r.y1; ++cy)
            for (int cx = r.x0; cx <= r.x1; ++cx)
                cells_[static_cast<std::size_t>(cy * nx_ + cx)].push_back(e);
    }
    static void EraseFrom(std::vector<int>& v, int e) {
        auto it = std::find(v.begin(), v.end(), e);
        if (it == v.end()) return;
        *it = v.back();
        v.pop_back();
    }
    void Remove(int e) {
        const RCellRange& r = entries_[static_cast<std::size_t>(e)].cells;
        if (r.Wide()) {
            EraseFrom(wide_, e);
            return;
        }
        for (int cy = r.y0; cy <= r.y1; ++cy)
            for (int cx = r.x0; cx <= r.x1; ++cx)
                EraseFrom(cells_[static_cast<std::size_t>(cy * nx_ + cx)], e);
    }

    void Build(const CRoom* room) {
        room_ = room;
        version_ = Room_InstanceListVersion;
        valid_ = true;
        dirty_.clear();
        const int64_t w = std::max<int32_t>(room->r_width, 1), h = std::max<int32_t>(room->r_height, 1);
        // Cells of 64 pixels (larger in very large rooms) over the room and a
        // margin of two cells around it.
        cs_ =
            std::max<int64_t>({64, (w + 255) / (kGridMaxCells - 4) + 1, (h + 255) / (kGridMaxCells - 4) + 1});
        ox_ = -2 * cs_;
        oy_ = -2 * cs_;
        nx_ = static_cast<int>((w + 4 * cs_ + cs_ - 1) / cs_);
        ny_ = static_cast<int>((h + 4 * cs_ + cs_ - 1) / cs_);
        cells_.resize(static_cast<std::size_t>(nx_) * ny_);
        for (auto& c : cells_)
            c.clear();
        wide_.clear();
        const int n = room->Number();
        entries_.resize(static_cast<std::size_t>(n));
        seen_.assign(static_cast<std::size_t>(n), 0u);
        stamp_ = 0;
        where_.clear();
        where_.reserve(static_cast<std::size_t>(n));
        for (int e = 0; e < n; ++e) {
            CInstance* inst = room->r_instance[static_cast<std::size_t>(e)].get();
            entries_[static_cast<std::size_t>(e)] = REntry{inst, RangeOf(inst)};
            where_.emplace(inst, e);
            Insert(e);
        }
        dirtyLimit_ = std::max<std::size_t>(4096, 8 * static_cast<std::size_t>(n));
    }
    // Moves the entries whose boxes changed since the last query.
    void Update() {
        for (CInstance* inst : dirty_) {
            auto it = where_.find(inst);
            if (it == where_.end()) continue;
            REntry& entry = entries_[static_cast<std::size_t>(it->second)];
            RCellRange r = RangeOf(inst);
            if (r == entry.cells) continue;
            Remove(it->second);
            entry.cells = r;
            Insert(it->second);
        }
        dirty_.clear();
    }

    bool valid_ = false;
    const CRoom* room_ = nullptr;
    uint64_t version_ = 0;
    int64_t cs_ = 64, ox_ = 0, oy_ = 0;
    int nx_ = 0, ny_ = 0;
    std::vector<std::vector<int>> cells_;
    std::vector<int> wide_;
    std::vector<REntry> entries_;
    std::unordered_map<const CInstance*, int> where_;
    std::vector<CInstance*> dirty_;
    std::size_t dirtyLimit_ = 4096;
    std::vector<uint32_t> seen_;
    uint32_t stamp_ = 0;
};

TInstanceGrid& Grid() {
    static TInstanceGrid grid;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        Instance_BoxChanging = [](CInstance* inst) { Grid().BoxChanging(inst); };
    }
    return grid;
}

// A box in whole pixels that holds every pixel a shape test over the real
// rectangle may touch; false when a coordinate is not finite.
bool QueryBox(double x1, double y1, double x2, double y2, int64_t& l, int64_t& t, int64_t& r, int64_t& b) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    auto lo = [](double v) { return static_cast<int64_t>(std::floor(std::clamp(v, -4e9, 4e9))) - 1; };
    auto hi = [](double v) { return static_cast<int64_t>(std::ceil(std::clamp(v, -4e9, 4e9))) + 1; };
    l = lo(std::min(x1, x2));
    r = hi(std::max(x1, x2));
    t = lo(std::min(y1, y2));
    b = hi(std::max(y1, y2));
    return true;
}

// Whether the object is obj or descends from it, by the parent chain the
// room's per-object lists follow.
bool InObjectList(int object, int obj) {
    const int n = Object_Count();
    for (int k = object, guard = 0; k >= 0 && guard <= n + 1; ++guard) {
        if (k == obj) return true;
        if (Room_ObjectHooks.parent) {
            k = Room_ObjectHooks.parent(k);
        } else {
            const CObject* o = Object_Get(k);
            k = o ? o->o_parent : -1;
        }
    }
    return false;
}

std::vector<CInstance*> g_hits;

// The first candidate of obj (in the order of FirstCandidate) whose box may
// meet the box (l, t, r, b) and for which test holds. Uses the grid when it
// serves the room and obj is all or an object, else walks the candidates.
template <class F> CInstance* FirstNear(int obj, int64_t l, int64_t t, int64_t r, int64_t b, F test) {
    CRoom* room = Run_CurrentRoom;
    if (!room || obj >= kFirstId || (obj != kAll && obj < 0) || !Grid().Usable(room))
        return FirstCandidate(obj, test);
    // Hits by their place in the active array.
    int best = -1;
    CInstance* bestInst = nullptr;
    std::vector<CInstance*>& hits = g_hits;
    hits.clear();
    Grid().ForEachNear(l, t, r, b, [&](int e, CInstance* inst) {
        if (inst->i_marked || (obj != kAll && !InObjectList(inst->i_objectindex, obj))) return false;
        if (obj == kAll && best >= 0 && e > best) return false;
        if (!test(inst)) return false;
        hits.push_back(inst);
        if (best < 0 || e < best) {
            best = e;
            bestInst = inst;
        }
        return false;
    });
    if (hits.size() <= 1 || obj == kAll) return bestInst;
    // Several hits: the object's list decides which comes first.
    const std::vector<CInstance*> found = hits;
    return FirstCandidate(
        obj, [&](CInstance* inst) { return std::find(found.begin(), found.end(), inst) != found.end(); });
}

// Moves self to (x, y) for the duration of a test and back afterwards.
class TPlaceAt {
  public:
    TPlaceAt(CInstance* self, double x, double y) : self_(self), x_(self->i_x), y_(self->i_y) {
        self->SetPosition(x, y);
    }
    ~TPlaceAt() { self_->SetPosition(x_, y_); }
    TPlaceAt(const TPlaceAt&) = delete;
    TPlaceAt& operator=(const TPlaceAt&) = delete;

  private:
    CInstance* self_;
    double x_, y_;
};

// Whether an active instance other than self collides precisely with self at
// its current place (solid ones only unless all).
bool Meets(const CInstance* self, bool all) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return false;
    auto hit = [&](const CInstance* inst) {
        return (all || inst->i_solid) && inst->Collision_Instance(self, true);
    };
    if (Grid().Usable(room)) {
        bool found = false;
        const RBBox& b = self->i_bbox;
        Grid().ForEachNear(b.Left, b.Top, b.Right, b.Bottom,
                           [&](int, CInstance* inst) { return found = hit(inst); });
        return found;
    }
    for (const auto& p : room->r_instance)
        if (hit(p.get())) return true;
    return false;
}

// The instances whose destroy event Instance_Destroy is performing: a
// destroy event that destroys its own instance again does not recurse.
std::vector<const CInstance*> g_destroying;

} // namespace

// --- shape queries ------------------------------------------------------------

namespace {
// The first candidate of obj meeting a shape inside the rectangle.
template <class F> CInstance* FirstInShape(int obj, double x1, double y1, double x2, double y2, F test) {
    int64_t l, t, r, b;
    if (!QueryBox(x1, y1, x2, y2, l, t, r, b)) return FirstCandidate(obj, test);
    return FirstNear(obj, l, t, r, b, test);
}
} // namespace

CInstance* Instance_CollisionPoint(CInstance* self, int obj, double x, double y, bool prec, bool notme) {
    return FirstInShape(obj, x, y, x, y, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Point(x, y, prec);
    });
}

CInstance* Instance_CollisionRectangle(CInstance* self, int obj, double x1, double y1, double x2, double y2,
                                       bool prec, bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Rectangle(x1, y1, x2, y2, prec);
    });
}

CInstance* Instance_CollisionEllipse(CInstance* self, int obj, double x1, double y1, double x2, double y2,
                                     bool prec, bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Ellipse(x1, y1, x2, y2, prec);
    });
}

CInstance* Instance_CollisionLine(CInstance* self, int obj, double x1, double y1, double x2, double y2,
                                  bool prec, bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Line(x1, y1, x2, y2, prec);
    });
}

int Instance_Number(int obj) {
    int n = 0;
    FirstCandidate(obj, [&](CInstance*) {
        ++n;
        return false;
    });
    return n;
}

CInstance* Instance_FindId(int id) {
    CRoom* room = Run_CurrentRoom;
    return room ? FindId(room, id) : nullptr;
}

CInstance* Instance_Position(int obj, double x, double y) {
    return FirstInShape(obj, x, y, x, y, [&](CInstance* i) { return i->Collision_Point(x, y, true); });
}

CInstance* Instance_Nearest(int obj, double x, double y) {
    if (obj >= kFirstId) return nullptr;
    CInstance* best = nullptr;
    double bestd = 1e10;
    FirstCandidate(obj, [&](CInstance* i) {
        double dx = i->i_x - x, dy = i->i_y - y, d = dx * dx + dy * dy;
        if (d < bestd) {
            bestd = d;
            best = i;
        }
        return false;
    });
    return best;
}

CInstance* Instance_Furthest(int obj, double x, double y) {
    if (obj >= kFirstId) return nullptr;
    CInstance* best = nullptr;
    double bestd = -1;
    FirstCandidate(obj, [&](CInstance* i) {
        double dx = i->i_x - x, dy = i->i_y - y, d = dx * dx + dy * dy;
        if (d > bestd) {
            bestd = d;
            best = i;
        }
        return false;
    });
    return best;
}

// --- place tests --------------------------------------------------------------

CInstance* Instance_Place(CInstance* self, int obj, double x, double y) {
    if (!self || !Run_CurrentRoom) return nullptr;
    TPlaceAt at(self, x, y);
    const RBBox& b = self->i_bbox;
    return FirstNear(obj, b.Left, b.Top, b.Right, b.Bottom,
                     [&](CInstance* i) { return i->Collision_Instance(self, true); });
}

bool Place_Empty(CInstance* self, double x, double y) {
    if (!self) return true;
    TPlaceAt at(self, x, y);
    return !Meets(self, true);
}

bool Place_Free(CInstance* self, double x, double y) {
    if (!self) return true;
    TPlaceAt at(self, x, y);
    return !Meets(self, false);
}

bool Place_Meeting(CInstance* self, int obj, double x, double y) {
    return Instance_Place(self, obj, x, y) != nullptr;
}

bool Place_Test(CInstance* self, bool all, double x, double y) {
    return all ? Place_Empty(self, x, y) : Place_Free(self, x, y);
}

// --- moving -------------------------------------------------------------------

void Move_Snap(CInstance* self, double hsnap, double vsnap) {
    if (!self) return;
    double x = self->i_x, y = self->i_y;
    if (hsnap > 0) x = hsnap * std::nearbyint(x / hsnap);
    if (vsnap > 0) y = vsnap * std::nearbyint(y / vsnap);
    self->SetPosition(x, y);
}

void Move_Wrap(CInstance* self, bool horizontal, bool vertical) {
    CRoom* room = Run_CurrentRoom;
    if (!self || !room) return;
    double w = 0, h = 0;
    if (const CSprite* spr = Sprite_Get(self->i_spriteindex)) {
        w = spr->Width() * self->i_imagescalex;
        h = spr->Height() * self->i_imagescaley;
    }
    double x = self->i_x, y = self->i_y;
    if (horizontal) {
        if (self->i_hspeed < 0 && x < 0)
            x = x + room->r_width + w;
        else if (self->i_hspeed > 0 && x >= room->r_width)
            x = x - room->r_width - w;
    }
    if (vertical) {
        if (self->i_vspeed < 0 && y < 0)
            y = y + room->r_height + h;
        else if (self->i_vspeed > 0 && y >= room->r_height)
            y = y - room->r_height - h;
    }
    self->SetPosition(x, y);
}

void Move_TowardsPoint(CInstance* self, double x, double y, double speed) {
    if (!self) return;
    self->i_hspeed = x - self->i_x;
    self->i_vspeed = y - self->i_y;
    self->Compute_Direction();
    self->SetSpeed(speed);
}

namespace {
int StepLimit(double maxdist) {
    if (!(maxdist > 0)) return 1000;
    return static_cast<int>(std::min<int64_t>(Value_RoundInt64(maxdist), INT32_MAX));
}
} // namespace

void Move_Contact(CInstance* self, bool all, double direction, double maxdist) {
    if (!self || !Run_CurrentRoom) return;
    const double c = std::cos(direction * kDeg), s = std::sin(direction * kDeg);
    if (!Place_Test(self, all, self->i_x, self->i_y)) return;
    const int n = StepLimit(maxdist);
    for (int k = 0; k < n; ++k) {
        double nx = self->i_x + c, ny = self->i_y - s;
        if (!Place_Test(self, all, nx, ny)) break;
        self->SetPosition(nx, ny);
    }
}

bool Move_Outside(CInstance* self, bool all, double direction, double maxdist) {
    if (!self) return true;
    if (!Run_CurrentRoom) return true;
    const double c = std::cos(direction * kDeg), s = std::sin(direction * kDeg);
    const int n = StepLimit(maxdist);
    for (int k = 0; k < n && !Place_Test(self, all, self->i_x, self->i_y); ++k)
        self->SetPosition(self->i_x + c, self->i_y - s);
    return Place_Test(self, all, self->i_x, self->i_y);
}

void Move_Bounce(CInstance* self, bool advanced, bool all) {
    if (!self || !Run_CurrentRoom) return;
    bool hit = false;
    if (!Place_Test(self, all, self->i_x, self->i_y)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        hit = true;
    }
    const double x = self->i_x, y = self->i_y;
    if (advanced) {
        const double sp = self->i_speed;
        const double m = 10 * std::nearbyint(self->i_direction / 10);
        auto freeAt = [&](double d) {
            return Place_Test(self, all, x + sp * std::cos(d * kDeg), y - sp * std::sin(d * kDeg));
        };
        double d1 = m, d2 = m;
        for (int k = 1; k <= 35; ++k) {
            d1 = m - 10 * k;
            if (freeAt(d1)) break;
            hit = true;
        }
        for (int k = 1; k <= 35; ++k) {
            d2 = m + 10 * k;
            if (freeAt(d2)) break;
            hit = true;
        }
        if (hit) self->SetDirection(d1 + d2 + 180 - m);
        return;
    }
    const double hs = self->i_hspeed, vs = self->i_vspeed;
    const bool hblocked = !Place_Test(self, all, x + hs, y);
    const bool vblocked = !Place_Test(self, all, x, y + vs);
    const bool dblocked = !Place_Test(self, all, x + hs, y + vs);
    if ((hblocked && vblocked) || (!hblocked && !vblocked && dblocked)) {
        self->SetHSpeed(-hs);
        self->SetVSpeed(-vs);
    } else if (hblocked) {
        self->SetHSpeed(-hs);
    } else if (vblocked) {
        self->SetVSpeed(-vs);
    }
}

// --- creating, destroying, changing ----------------------------------------------

CInstance* Instance_Create(int object, double x, double y) {
    CRoom* room = Run_CurrentRoom;
    if (!Object_Exists(object)) {
        Error_Runtime("Creating instance for non-existing object: " + std::to_string(object), false);
        return nullptr;
    }
    if (!room) return nullptr;
    CInstance* inst = room->AddInstance(x, y, object);
    Event_Perform(inst, inst, 0, 0);
    return inst;
}

namespace {
// Performs the destroy event unless it is already running for that instance.
void PerformDestroy(CInstance* inst) {
    if (std::find(g_destroying.begin(), g_destroying.end(), inst) != g_destroying.end()) return;
    g_destroying.push_back(inst);
    Event_Perform(inst, inst, 1, 0);
    g_destroying.erase(std::find(g_destroying.begin(), g_destroying.end(), inst));
}
} // namespace

void Instance_Destroy(CInstance* inst) {
    if (!inst) return;
    PerformDestroy(inst);
    inst->i_marked = true;
}

namespace {
void ChangeInto(CRoom* room, CInstance* inst, int object, bool perform) {
    if (perform) PerformDestroy(inst);
    CInstance* n = room->AddInstance(inst->i_x, inst->i_y, object);
    n->Assign(*inst);
    n->SetObjectIndex(object);
    inst->i_marked = true;
    if (perform) Event_Perform(n, n, 0, 0);
}
} // namespace

void Instance_Change(CInstance* inst, int object, bool perform) {
    if (!Object_Exists(object)) {
        Error_Runtime("Asking to change into non-existing object: " + std::to_string(object), false);
        return;
    }
    CRoom* room = Run_CurrentRoom;
    if (!inst || !room) return;
    ChangeInto(room, inst, object, perform);
}

void Position_Destroy(double x, double y) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int n = room->Number();
    for (int i = 0; i < n && i < room->Number(); ++i) {
        CInstance* inst = room->Instance(i);
        if (inst->Collision_Point(x, y, true)) Instance_Destroy(inst);
    }
}

void Position_Change(int object, bool perform, double x, double y) {
    if (!Object_Exists(object)) {
        Error_Runtime("Asking to change into non-existing object: " + std::to_string(object), false);
        return;
    }
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int n = room->Number();
    for (int i = 0; i < n && i < room->Number(); ++i) {
        CInstance* inst = room->Instance(i);
        if (inst->Collision_Point(x, y, true)) ChangeInto(room, inst, object, perform);
    }
}

bool Position_Meeting(int obj, double x, double y) {
    return Instance_Position(obj, x, y) != nullptr;
}

void Instance_SetSprite(CInstance* inst, int sprite) {
    if (!Sprite_Exists(sprite)) {
        Error_Runtime("Setting instance to non-existing sprite: " + std::to_string(sprite), false);
        return;
    }
    if (inst) inst->SetSpriteIndex(sprite);
}

// --- room and game requests ---------------------------------------------------------

void Room_Goto(int room, int transition) {
    if (Run_SetRequest(room)) Run_TransitionKind = transition;
    if (!Room_Exists(room)) {
        Error_Runtime("Unexisting room number: " + std::to_string(room), true);
        Run_SetRequest(kRunAbort);
    }
}

void Room_GotoPrevious(int transition) {
    if (Run_CurrentRoomIndex == Room_First()) {
        Error_Runtime("Moving to previous room before the first room.", true);
        Run_SetRequest(kRunAbort);
        return;
    }
    Room_Goto(Room_Previous(Run_CurrentRoomIndex), transition);
}

void Room_GotoNext(int transition) {
    if (Run_CurrentRoomIndex == Room_Last()) {
        Error_Runtime("Moving to next room after the last room.", true);
        Run_SetRequest(kRunAbort);
        return;
    }
    Room_Goto(Room_Next(Run_CurrentRoomIndex), transition);
}

void Room_Restart(int transition) {
    Room_Goto(Run_CurrentRoomIndex, transition);
}

void Game_RequestEnd() {
    Run_SetRequest(kRunEndGame);
}

void Game_RequestRestart() {
    Run_SetRequest(kRunRestart);
}
