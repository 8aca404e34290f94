// The game family: motion, placement, distances, paths and collision tests
// here; the instance, room and game rows in Function_Game_Instance.cpp; the
// motion-planning rows in Function_Game_Planning.cpp.
#include "builtins/Function_Game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "builtins/Function_Families.h"
#include "builtins/Function_Game_Args.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Command.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "graphics/Sprite_Main.h"

using namespace game;

namespace {

// A random integer 0 .. n - 1 (0 when n < 1; the generator still advances).
int64_t RandomInt(int64_t n) { return Random_Below(static_cast<uint32_t>(std::clamp<int64_t>(n, 0, 0xFFFFFFFFLL))); }

// v snapped down to a multiple of s.
int64_t SnapDown(int64_t v, int64_t s) {
    // C++ division truncates toward zero. For v = -7 and s = 5, q is -1 with remainder -2; the
    // decrement makes q -2, so the result is -10, while 7 gives 5. Callers only pass s > 0.
    int64_t q = v / s;
    if (v % s != 0 && v < 0) --q;
    return q * s;
}

// !(snap > 0) also counts NaN as aligned. For v 31.9995 and snap 16, the nearest multiple is 32
// and the gap 0.0005 is under 0.001, so v is aligned.
bool Aligned(double v, double snap) { return !(snap > 0) || std::fabs(v - snap * std::nearbyint(v / snap)) < 0.001; }

}  // namespace

void Game_MoveRandom(CInstance* self, double hsnap, double vsnap) {
    CRoom* room = Run_CurrentRoom;
    // Without an instance or a current room, nothing moves.
    if (!self || !room) return;
    const int64_t w = room->r_width, h = room->r_height;
    // With no sprite and no mask, the position ranges over the whole room, from 0 to width - 1 and
    // height - 1.
    int64_t left = 0, right = w, top = 0, bottom = h;
    if (Sprite_Exists(self->i_spriteindex) || Sprite_Exists(self->i_maskindex)) {
        // The range is shifted by the gaps between the position and the box edges. For x 100, box
        // 90..120 and room width 640, the range is 10..619, which keeps the box within 0..639.
        left = Value_RoundInt64(self->i_x - self->BBox().Left);
        right = Value_RoundInt64(self->i_x + static_cast<double>(w) - self->BBox().Right);
        top = Value_RoundInt64(self->i_y - self->BBox().Top);
        bottom = Value_RoundInt64(self->i_y + static_cast<double>(h) - self->BBox().Bottom);
    }
    // The snap values are rounded once, outside the loop.
    const int64_t s = Value_RoundInt64(hsnap), t = Value_RoundInt64(vsnap);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // RandomInt answers 0 for an empty or negative span, so x stays at left; it still draws
        // from the generator.
        int64_t nx = left + RandomInt(right - left);
        if (s > 0) nx = SnapDown(nx, s);
        int64_t ny = top + RandomInt(bottom - top);
        if (t > 0) ny = SnapDown(ny, t);
        // The first candidate where Place_Free holds is taken. After 100 failures the instance
        // stays where it was.
        if (Place_Free(self, static_cast<double>(nx), static_cast<double>(ny))) {
            self->SetPosition(static_cast<double>(nx), static_cast<double>(ny));
            return;
        }
    }
}

bool Game_IsAligned(const CInstance* self, double hsnap, double vsnap) {
    // A null instance counts as not aligned.
    return self && Aligned(self->i_x, hsnap) && Aligned(self->i_y, vsnap);
}

namespace {

// o with self (-1) and other (-2) replaced by their ids where they exist.
int WithSelfOther(int o, const CInstance* self, const CInstance* other) {
    // Self and other are turned into concrete ids; when either is missing, its -1 or -2 goes
    // through as given.
    if (o == kSelf && self) return self->i_id;
    if (o == kOther && other) return other->i_id;
    return o;
}

// The distance between two boxes; 0 when they overlap.
double BoxDistance(const RBBox& a, const RBBox& b) {
    double dx = 0, dy = 0;
    // Each axis gets the gap between the boxes, or 0 where they overlap. For a.Right 10 and b.Left
    // 13, dx is 3; with dy 4, the distance is 5. Negative gaps square the same.
    if (a.Right < b.Left) dx = double(b.Left) - a.Right;
    if (b.Right < a.Left) dx = double(b.Right) - a.Left;
    if (a.Bottom < b.Top) dy = double(b.Top) - a.Bottom;
    if (b.Bottom < a.Top) dy = double(b.Bottom) - a.Top;
    return std::sqrt(dx * dx + dy * dy);
}

// --- motion and placement ---

BUILTIN_ROUTINE(F_MoveRandom) { Game_MoveRandom(self, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_PlaceFree) { r.SetReal(Place_Free(self, Real(a[0]), Real(a[1])) ? 1 : 0); }
BUILTIN_ROUTINE(F_PlaceEmpty) { r.SetReal(Place_Empty(self, Real(a[0]), Real(a[1])) ? 1 : 0); }
BUILTIN_ROUTINE(F_PlaceMeeting) {
    // The object argument comes third, with self and other resolved first.
    r.SetReal(Place_Meeting(self, WithSelfOther(Int32(a[2]), self, other), Real(a[0]), Real(a[1])) ? 1 : 0);
}
BUILTIN_ROUTINE(F_PlaceSnapped) { r.SetReal(Game_IsAligned(self, Real(a[0]), Real(a[1])) ? 1 : 0); }
BUILTIN_ROUTINE(F_MoveSnap) { Move_Snap(self, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_MoveTowardsPoint) { Move_TowardsPoint(self, Real(a[0]), Real(a[1]), Real(a[2])); }
BUILTIN_ROUTINE(F_MoveContact) {
    if (!self) return;
    // A free start moves into contact with solids, and a blocked start moves out of them. Both
    // pass -1 as the last argument where the _solid forms pass the script's second.
    if (Place_Free(self, self->i_x, self->i_y)) Move_Contact(self, false, Real(a[0]), -1);
    else Move_Outside(self, false, Real(a[0]), -1);
}
BUILTIN_ROUTINE(F_MoveContactSolid) { Move_Contact(self, false, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_MoveContactAll) { Move_Contact(self, true, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_MoveOutsideSolid) { Move_Outside(self, false, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_MoveOutsideAll) { Move_Outside(self, true, Real(a[0]), Real(a[1])); }
// move_bounce and move_bounce_solid share this routine and bounce off solids only.
BUILTIN_ROUTINE(F_MoveBounceSolid) { Move_Bounce(self, Bool(a[0]), false); }
BUILTIN_ROUTINE(F_MoveBounceAll) { Move_Bounce(self, Bool(a[0]), true); }
BUILTIN_ROUTINE(F_MoveWrap) {
    CRoom* room = Run_CurrentRoom;
    if (!self || !room) return;
    const double m = Real(a[2]);
    if (Bool(a[0])) {
        const double w = room->r_width;
        // Leaving past the margin re-enters on the far side: with width 640 and m 16, x -20
        // becomes 636. Each axis wraps only when its flag is true.
        if (self->i_x < -m) self->SetPosition(self->i_x + w + 2 * m, self->i_y);
        if (self->i_x > w + m) self->SetPosition(self->i_x - w - 2 * m, self->i_y);
    }
    if (Bool(a[1])) {
        const double h = room->r_height;
        if (self->i_y < -m) self->SetPosition(self->i_x, self->i_y + h + 2 * m);
        if (self->i_y > h + m) self->SetPosition(self->i_x, self->i_y - h - 2 * m);
    }
}
BUILTIN_ROUTINE(F_MotionSet) {
    if (!self) return;
    // Direction is set before speed.
    self->SetDirection(Real(a[0]));
    self->SetSpeed(Real(a[1]));
}
BUILTIN_ROUTINE(F_MotionAdd) {
    if (self) self->AddTo_Speed(Real(a[0]), Real(a[1]));
}
BUILTIN_ROUTINE(F_DistanceToPoint) {
    if (!self) return;
    const RBBox& b = self->BBox();
    const double x = Real(a[0]), y = Real(a[1]);
    // A point inside the box has distance 0. For box 0..10 and point (13, 14), dx is 3 and dy is
    // 4, giving 5.
    double dx = x <= b.Right ? 0 : x - b.Right;
    if (x < b.Left) dx = x - b.Left;
    double dy = y <= b.Bottom ? 0 : y - b.Bottom;
    if (y < b.Top) dy = y - b.Top;
    r.SetReal(std::sqrt(dx * dx + dy * dy));
}
BUILTIN_ROUTINE(F_DistanceToObject) {
    // 1000000 is the answer when no instance counts.
    constexpr double kFar = 1000000;
    double best = kFar;
    auto consider = [&](const CInstance* i) {
        // A missing self, the self instance, null instances and marked instances are all skipped.
        if (!self || !i || i == self || i->i_marked) return;
        best = std::min(best, BoxDistance(self->BBox(), i->BBox()));
    };
    const int obj = Int32(a[0]);
    CRoom* room = Run_CurrentRoom;
    // Other is considered even without a room. Otherwise the argument picks all instances, one id
    // (stopping at the first match), or an object's instances including those of child objects.
    if (obj == kOther) {
        consider(other);
    } else if (!room) {
    } else if (obj == kAll) {
        for (const auto& p : room->r_instance) consider(p.get());
    } else if (obj >= kInstanceIdBase) {
        for (const auto& p : room->r_instance)
            if (p->i_id == obj) {
                consider(p.get());
                break;
            }
    } else if (const auto* list = room->Obj_List_Recursive(obj)) {
        for (const CInstance* i : *list) consider(i);
    }
    r.SetReal(best);
}
BUILTIN_ROUTINE(F_PathStart) {
    // The third script argument is passed last, and the fourth is passed inverted.
    if (self) self->Assign_Path(Int32(a[0]), Real(a[1]), 1, 0, !Bool(a[3]), Int32(a[2]));
}
BUILTIN_ROUTINE(F_PathEnd) {
    // This assigns path -1 with zero speed.
    if (self) self->Assign_Path(-1, 0, 1, 0, false, 0);
}

// --- collision tests ---

BUILTIN_ROUTINE(F_CollisionPoint) {
    r.SetReal(IdOf(Instance_CollisionPoint(self, Int32(a[2]), Real(a[0]), Real(a[1]), Bool(a[3]), Bool(a[4]))));
}
BUILTIN_ROUTINE(F_CollisionRectangle) {
    r.SetReal(IdOf(Instance_CollisionRectangle(self, Int32(a[4]), Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3]),
                                               Bool(a[5]), Bool(a[6]))));
}
BUILTIN_ROUTINE(F_CollisionCircle) {
    // The circle is tested as the ellipse in its bounding square: centre (50, 40) with radius 10
    // gives 40, 30, 60, 50.
    const double x = Real(a[0]), y = Real(a[1]), rad = Real(a[2]);
    r.SetReal(
        IdOf(Instance_CollisionEllipse(self, Int32(a[3]), x - rad, y - rad, x + rad, y + rad, Bool(a[4]), Bool(a[5]))));
}
BUILTIN_ROUTINE(F_CollisionEllipse) {
    r.SetReal(IdOf(Instance_CollisionEllipse(self, Int32(a[4]), Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3]),
                                             Bool(a[5]), Bool(a[6]))));
}
BUILTIN_ROUTINE(F_CollisionLine) {
    r.SetReal(IdOf(Instance_CollisionLine(self, Int32(a[4]), Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3]), Bool(a[5]),
                                          Bool(a[6]))));
}

constexpr RFunctionRow kMotionRows[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

constexpr RFunctionRow kCollisionRows[] = {
    {"collision_point", F_CollisionPoint, 5},   {"collision_rectangle", F_CollisionRectangle, 7},
    {"collision_circle", F_CollisionCircle, 6}, {"collision_ellipse", F_CollisionEllipse, 7},
    {"collision_line", F_CollisionLine, 7},
};

}  // namespace

void Function_Game_Register() {
    // The order here is the family's registration order, so the planning rows sit between the
    // motion rows and the collision rows.
    Function_AddRows(kMotionRows);
    Function_Game_AddPlanningRows();
    Function_AddRows(kCollisionRows);
    Function_Game_AddInstanceRows();
}
