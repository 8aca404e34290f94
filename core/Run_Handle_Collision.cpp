#include "core/Run_Handle_Collision.h"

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

void Meet(CInstance* a, CInstance* b) {
    const bool solid = a->i_solid || b->i_solid;
    if (solid) {
        StepBack(a);
        StepBack(b);
    }
    Event_Perform(a, b, 4, b->i_objectindex);
    Event_Perform(b, a, 4, a->i_objectindex);
    if (solid) {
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

}  // namespace

void Handle_Collisions() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    for (const TColPair& pair : Object_CollisionPairs) {
        const int na = room->Obj_Number(pair.obj1);
        for (int i = 0; i < na; ++i) {
            CInstance* a = room->Obj_Instance(pair.obj1, i);
            if (!a || a->i_marked) continue;
            const int nb = room->Obj_Number(pair.obj2);
            for (int j = pair.obj1 == pair.obj2 ? i : 0; j < nb; ++j) {
                if (Run_RequestPending()) return;
                CInstance* b = room->Obj_Instance(pair.obj2, j);
                if (!b || b == a || b->i_marked || a->i_marked) continue;
                if (Collide(a, b)) Meet(a, b);
            }
        }
    }
}
