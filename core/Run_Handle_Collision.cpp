#include "core/Run_Handle_Collision.h"

#include <algorithm>
#include <vector>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Run_Grid.h"
#include "core/Support_Numbers.h"

namespace {

bool BoxesMeet(const RBBox& a, const RBBox& b) {
    return !(b.Left >= a.Right + 1 || a.Left >= b.Right + 1 || b.Top >= a.Bottom + 1 || a.Top >= b.Bottom + 1);
}

bool Collide(const CInstance* a, const CInstance* b) {
    return BoxesMeet(a->BBox(), b->BBox()) && a->Collision_Instance(b, true);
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
    Event_Perform(a, b, kEvCollision, b->i_objectindex);
    Event_Perform(b, a, kEvCollision, a->i_objectindex);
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

bool SameBox(const RBBox& a, const RBBox& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// One object pair through the room's grid. The instances meet in the same
// order as one by one: for each a in its list, the b from a's own place (same
// object) or the first onwards, by place. The events may move, make, change
// or deactivate anything: after a meeting that changed the grid or a's box
// the rest of a's places are looked up again.
bool TestPairWithGrid(CRoom* room, const TColPair& pair) {
    static std::vector<int> places;
    CInstanceGrid& grid = Run_Grid();
    const int na = room->Obj_Number(pair.obj1);
    for (int i = 0; i < na; ++i) {
        CInstance* a = room->Obj_Instance(pair.obj1, i);
        if (!a || a->i_marked) continue;
        const int from = pair.obj1 == pair.obj2 ? i : 0;
        const int nb = room->Obj_Number(pair.obj2);
        RBBox box = a->BBox();
        grid.ObjectPlacesNear(room, pair.obj2, box.Left, box.Top, box.Right, box.Bottom, from, nb, places);
        uint64_t changes = grid.Changes();
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (Run_RequestPending()) return false;
            const int j = places[k];
            CInstance* b = room->Obj_Instance(pair.obj2, j);
            if (!b || b == a || b->i_marked || a->i_marked) continue;
            if (!Collide(a, b)) continue;
            Meet(a, b);
            grid.Sync(room);
            if (grid.Changes() == changes && SameBox(box, a->BBox())) continue;
            box = a->BBox();
            grid.ObjectPlacesNear(room, pair.obj2, box.Left, box.Top, box.Right, box.Bottom, j + 1, nb, places);
            changes = grid.Changes();
            k = static_cast<std::size_t>(-1);
        }
    }
    return true;
}

}  // namespace

long long Handle_GridPairs = 4096;

void Handle_Collisions() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    for (const TColPair& pair : ObjectLists_Pairs()) {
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
