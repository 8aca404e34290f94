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
#include "core/Room_IdPlaces.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Run_Grid.h"
#include "core/Support_Numbers.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Main.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// --- instance ids -----------------------------------------------------------
// The first unmarked active instance of each id, by its place in the active
// array; a hit is checked against the array before it is used, so a
// reordered array or a marked instance only costs a rebuild.
CRoomIdPlaces g_ids(false, false);

CInstance* FindId(const CRoom* room, int id) {
    auto at = [room, id](int pos) -> CInstance* {
        if (pos < 0 || pos >= room->Number()) return nullptr;
        CInstance* inst = room->r_instance[static_cast<std::size_t>(pos)].get();
        return inst->i_id == id && !inst->i_marked ? inst : nullptr;
    };
    g_ids.Follow(room);
    const int pos = g_ids.Place(id);
    if (CInstance* inst = at(pos)) return inst;
    // A miss of an up-to-date map is final; a stale entry builds it again.
    if (pos < 0) return nullptr;
    g_ids.Build(room);
    return at(g_ids.Place(id));
}

// --- candidates ---------------------------------------------------------------
// Calls f(inst) for each unmarked candidate of obj in order until f answers true;
// the instance it stopped at, or nullptr.
template <class F>
CInstance* FirstCandidate(int obj, F f) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return nullptr;
    if (obj == kAll) {
        for (const auto& p : room->r_instance)
            if (!p->i_marked && f(p.get())) return p.get();
        return nullptr;
    }
    if (obj >= kInstanceIdBase) {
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
// Rooms of many instances are searched through the room's grid (Run_Grid):
// it only selects candidates, each is still tested exactly and the first hit
// is chosen by the room's order, so answers are those of a plain walk.
constexpr int kGridMinInstances = 48;  // below this a plain walk is cheaper

// The grid, brought up to date, when it serves the room.
CInstanceGrid* GridFor(const CRoom* room) {
    if (room->Number() < kGridMinInstances) return nullptr;
    CInstanceGrid& grid = Run_Grid();
    grid.Sync(room);
    return &grid;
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
// room's per-object lists follow (which stops at a deleted object).
bool InObjectList(int object, int obj) {
    const int n = Object_Count();
    for (int k = object, guard = 0; k >= 0 && (k >= n || Object_Exists(k)) && guard <= n + 1; ++guard) {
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

// InObjectList for the candidates of one query: most share a few objects,
// so the answer for the last object asked is kept.
class TInObject {
public:
    explicit TInObject(int obj) : obj_(obj) {}
    bool operator()(int object) {
        if (obj_ == kAll) return true;
        if (object != last_) {
            last_ = object;
            in_ = InObjectList(object, obj_);
        }
        return in_;
    }

private:
    int obj_;
    int last_ = -2;  // no object index: -1 is one of an instance without object
    bool in_ = false;
};

std::vector<CInstance*> g_hits;

// The first candidate of obj (in the order of FirstCandidate) whose box may
// meet the box (l, t, r, b) and for which test holds; with `any`, whichever
// the grid gives first (for callers that need no order). Uses the grid when
// it serves the room and obj is all or an object, else walks the candidates.
template <class F>
CInstance* FirstNear(int obj, int64_t l, int64_t t, int64_t r, int64_t b, F test, bool any = false) {
    CRoom* room = Run_CurrentRoom;
    CInstanceGrid* grid = room && obj < kInstanceIdBase && (obj == kAll || obj >= 0) ? GridFor(room) : nullptr;
    if (!grid) return FirstCandidate(obj, test);
    // Hits by their place in the active array.
    int best = -1;
    CInstance* bestInst = nullptr;
    std::vector<CInstance*>& hits = g_hits;
    hits.clear();
    // The first in the active array, which the grid's entries follow, is the
    // first in the object's list while the lists keep the array's order.
    const bool byEntry = obj == kAll || room->r_objListsInOrder;
    TInObject in(obj);
    grid->ForEachNear(l, t, r, b, [&](int e, CInstance* inst) {
        if (inst->i_marked || !in(inst->i_objectindex)) return false;
        if (byEntry && best >= 0 && e > best) return false;
        if (!test(inst)) return false;
        if (any) {
            bestInst = inst;
            return true;
        }
        hits.push_back(inst);
        if (best < 0 || e < best) {
            best = e;
            bestInst = inst;
        }
        return false;
    });
    if (any || hits.size() <= 1 || byEntry) return bestInst;
    // Several hits: the object's list decides which comes first.
    const std::vector<CInstance*> found = hits;
    return FirstCandidate(obj,
                          [&](CInstance* inst) { return std::find(found.begin(), found.end(), inst) != found.end(); });
}

// Moves self to (x, y) for the duration of a test and back afterwards. The
// grid is not told of the moves: the tests never count self, and its entry
// stays right unless the grid read self's box at the test place (it was out
// of date there, or the grid was built), when it is told afterwards.
class TPlaceAt {
public:
    TPlaceAt(CInstance* self, double x, double y)
        : self_(self), reads_(Run_Grid().BoxReads()), saved_(self->PlaceForTest(x, y)) {}
    ~TPlaceAt() {
        self_->PlaceBack(saved_);
        if (Run_Grid().BoxReads() != reads_ && Instance_BoxChanging) Instance_BoxChanging(self_);
    }
    TPlaceAt(const TPlaceAt&) = delete;
    TPlaceAt& operator=(const TPlaceAt&) = delete;

private:
    CInstance* self_;
    uint64_t reads_;
    CInstance::RTestPlace saved_;
};

// Whether an active instance other than self collides precisely with self at
// its current place (solid ones only unless all).
bool Meets(const CInstance* self, bool all) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return false;
    auto hit = [&](const CInstance* inst) { return (all || inst->i_solid) && inst->Collision_Instance(self, true); };
    if (CInstanceGrid* grid = GridFor(room)) {
        bool found = false;
        const RBBox& b = self->BBox();
        grid->ForEachNear(b.Left, b.Top, b.Right, b.Bottom, [&](int, CInstance* inst) { return found = hit(inst); });
        return found;
    }
    for (const auto& p : room->r_instance)
        if (hit(p.get())) return true;
    return false;
}

// The instances whose destroy event Instance_Destroy is performing: a
// destroy event that destroys its own instance again does not recurse.
std::vector<const CInstance*> g_destroying;

}  // namespace

// --- shape queries ------------------------------------------------------------

namespace {
// The first candidate of obj meeting a shape inside the rectangle.
template <class F>
CInstance* FirstInShape(int obj, double x1, double y1, double x2, double y2, F test) {
    int64_t l, t, r, b;
    if (!QueryBox(x1, y1, x2, y2, l, t, r, b)) return FirstCandidate(obj, test);
    return FirstNear(obj, l, t, r, b, test);
}
}  // namespace

CInstance* Instance_CollisionPoint(CInstance* self, int obj, double x, double y, bool prec, bool notme) {
    return FirstInShape(obj, x, y, x, y,
                        [&](CInstance* i) { return !(notme && i == self) && i->Collision_Point(x, y, prec); });
}

CInstance* Instance_CollisionRectangle(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                       bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Rectangle(x1, y1, x2, y2, prec);
    });
}

CInstance* Instance_CollisionEllipse(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                     bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2, [&](CInstance* i) {
        return !(notme && i == self) && i->Collision_Ellipse(x1, y1, x2, y2, prec);
    });
}

CInstance* Instance_CollisionLine(CInstance* self, int obj, double x1, double y1, double x2, double y2, bool prec,
                                  bool notme) {
    return FirstInShape(obj, x1, y1, x2, y2,
                        [&](CInstance* i) { return !(notme && i == self) && i->Collision_Line(x1, y1, x2, y2, prec); });
}

namespace {
// Counts of unmarked instances of objects (their lists with descendants),
// kept while the room's lists and the marks are unchanged: a step that asks
// for the count, or walks the instances by number, inside a loop over them
// pays for one walk.
struct RUnmarkedCount {
    const CRoom* room = nullptr;
    int obj = -1;
    uint64_t version = 0, marks = 0;
    int count = 0;
};
RUnmarkedCount g_counts[4];
int g_countNext = 0;
}  // namespace

int Instance_UnmarkedCount(int obj, const std::vector<CInstance*>*& list) {
    list = nullptr;
    CRoom* room = Run_CurrentRoom;
    if (!room || obj < 0 || obj >= kInstanceIdBase) return -1;
    list = room->Obj_List_Recursive(obj);
    if (!list) return 0;
    for (const RUnmarkedCount& c : g_counts)
        if (c.room == room && c.obj == obj && c.version == Room_InstanceListVersion && c.marks == Instance_Marks)
            return c.count;
    int n = 0;
    for (const CInstance* inst : *list) n += inst->i_marked ? 0 : 1;
    g_counts[g_countNext] = {room, obj, Room_InstanceListVersion, Instance_Marks, n};
    g_countNext = (g_countNext + 1) % 4;
    return n;
}

int Instance_Number(int obj) {
    const std::vector<CInstance*>* list;
    if (const int counted = Instance_UnmarkedCount(obj, list); counted >= 0) return counted;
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
    if (obj >= kInstanceIdBase) return nullptr;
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
    if (obj >= kInstanceIdBase) return nullptr;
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

namespace {
// An instance of obj that self meets at (x, y): the first, or with `any`
// whichever is found first.
CInstance* PlaceHit(CInstance* self, int obj, double x, double y, bool any) {
    if (!self || !Run_CurrentRoom) return nullptr;
    TPlaceAt at(self, x, y);
    const RBBox& b = self->BBox();
    return FirstNear(
        obj, b.Left, b.Top, b.Right, b.Bottom, [&](CInstance* i) { return i->Collision_Instance(self, true); }, any);
}
}  // namespace

CInstance* Instance_Place(CInstance* self, int obj, double x, double y) { return PlaceHit(self, obj, x, y, false); }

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

bool Place_Meeting(CInstance* self, int obj, double x, double y) { return PlaceHit(self, obj, x, y, true); }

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
        if (self->i_hspeed < 0 && x < 0) x = x + room->r_width + w;
        else if (self->i_hspeed > 0 && x >= room->r_width) x = x - room->r_width - w;
    }
    if (vertical) {
        if (self->i_vspeed < 0 && y < 0) y = y + room->r_height + h;
        else if (self->i_vspeed > 0 && y >= room->r_height) y = y - room->r_height - h;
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
}  // namespace

void Move_Contact(CInstance* self, bool all, double direction, double maxdist) {
    if (!self || !Run_CurrentRoom) return;
    const double c = std::cos(direction * kDeg), s = std::sin(direction * kDeg);
    if (!Place_Test(self, all, self->i_x, self->i_y)) return;
    const int n = StepLimit(maxdist);
    for (int k = 0; k < n && !Code_ShouldStop(); ++k) {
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
    for (int k = 0; k < n && !Place_Test(self, all, self->i_x, self->i_y) && !Code_ShouldStop(); ++k)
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
    Event_Perform(inst, inst, kEvCreate, 0);
    return inst;
}

namespace {
// Performs the destroy event unless it is already running for that instance.
void PerformDestroy(CInstance* inst) {
    if (std::find(g_destroying.begin(), g_destroying.end(), inst) != g_destroying.end()) return;
    g_destroying.push_back(inst);
    Event_Perform(inst, inst, kEvDestroy, 0);
    g_destroying.erase(std::find(g_destroying.begin(), g_destroying.end(), inst));
}
}  // namespace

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
    if (perform) Event_Perform(n, n, kEvCreate, 0);
}
}  // namespace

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

bool Position_Meeting(int obj, double x, double y) { return Instance_Position(obj, x, y) != nullptr; }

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

void Room_Restart(int transition) { Room_Goto(Run_CurrentRoomIndex, transition); }

void Game_RequestEnd() { Run_SetRequest(kRunEndGame); }

void Game_RequestRestart() { Run_SetRequest(kRunRestart); }
