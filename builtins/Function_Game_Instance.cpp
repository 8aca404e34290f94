// The game family's instance, position, activation, room, game and
// transition rows.
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/Function_Game.h"
#include "builtins/Function_Game_Args.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Run_Save.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "graphics/Graphics_Transition.h"
#include "graphics/Sprite_Main.h"

using namespace game;

namespace {

int WithSelfOther(int o, const CInstance* self, const CInstance* other) {
    // Self and other become ids; when either is missing, its -1 or -2 stays as given.
    if (o == kSelf && self) return self->i_id;
    if (o == kOther && other) return other->i_id;
    return o;
}

// Whether the object is obj or descends from it.
bool DescendsFrom(int object, int obj) {
    // The loop walks up the parent chain until it finds obj or a negative parent. The guard stops
    // after Object_Count() + 1 steps, so a chain that loops still ends. If 5 has parent 2 and 2
    // has parent -1, asking about 5 and 2 gives true.
    for (int k = object, guard = 0; k >= 0 && guard <= Object_Count(); ++guard) {
        if (k == obj) return true;
        const CObject* o = Object_Get(k);
        // An index with no object ends the chain as if it had no parent.
        k = o ? o->o_parent : -1;
    }
    return false;
}

// Whether an instance lies in the region: by its box when it has a sprite
// or a mask (touching counts), else by its position.
bool InRegion(const CInstance* i, double left, double top, double width, double height) {
    if (Sprite_Exists(i->i_spriteindex) || Sprite_Exists(i->i_maskindex)) {
        const RBBox& b = i->BBox();
        // Touching counts as inside: a box whose right edge equals the region's left is in the
        // region.
        return !(b.Right < left || b.Left > left + width || b.Bottom < top || b.Top > top + height);
    }
    // A position on the region's border counts as inside.
    return left <= i->i_x && i->i_x <= left + width && top <= i->i_y && i->i_y <= top + height;
}

// --- finding and counting ---

BUILTIN_ROUTINE(F_InstanceFind) {
    // noone is preset as the answer for every case that finds nothing.
    r.SetReal(kNoone);
    CRoom* room = Run_CurrentRoom;
    const int obj = Int32(a[0]);
    const int64_t n = Int32(a[1]);
    // Without a room, or with a negative n, the answer is noone.
    if (!room || n < 0) return;
    if (obj >= kInstanceIdBase) {
        // An instance id has only one entry, so only n = 0 can answer.
        if (n == 0) r.SetReal(IdOf(Instance_FindId(obj)));
        return;
    }
    // A list without marked instances holds the answer at its place.
    const std::vector<CInstance*>* list = nullptr;
    // When no entry of the filled list is marked, the list is indexed directly: with 4 entries, n
    // 2 gives the third and n 4 gives noone. The all-instances case skips this.
    const int unmarked = obj == kAll ? -1 : Instance_UnmarkedCount(obj, list);
    if (list && unmarked == static_cast<int>(list->size())) {
        if (n < unmarked) r.SetReal((*list)[static_cast<std::size_t>(n)]->i_id);
        return;
    }
    int64_t count = 0;
    auto walk = [&](CInstance* i) {
        if (i->i_marked) return false;
        // Only unmarked instances advance the count, so the answer is the n-th unmarked one.
        if (count++ == n) {
            r.SetReal(i->i_id);
            return true;
        }
        return false;
    };
    if (obj == kAll) {
        for (const auto& p : room->r_instance)
            if (walk(p.get())) return;
    } else if (const auto* list = room->Obj_List_Recursive(obj)) {
        for (CInstance* i : *list)
            if (walk(i)) return;
    }
}

bool Exists(int obj, const CInstance* self, const CInstance* other) {
    // Self and other exist only when they are present and not marked.
    if (obj == kSelf) return self && !self->i_marked;
    if (obj == kOther) return other && !other->i_marked;
    return Instance_Number(obj) > 0;
}

BUILTIN_ROUTINE(F_InstanceExists) { r.SetReal(Exists(Int32(a[0]), self, other) ? 1 : 0); }
BUILTIN_ROUTINE(F_InstanceNumber) {
    const int obj = Int32(a[0]);
    // Self and other answer 0 or 1; everything else goes to Instance_Number.
    if (obj == kSelf || obj == kOther) r.SetReal(Exists(obj, self, other) ? 1 : 0);
    else r.SetReal(Instance_Number(obj));
}
BUILTIN_ROUTINE(F_InstancePosition) { r.SetReal(IdOf(Instance_Position(Int32(a[2]), Real(a[0]), Real(a[1])))); }
BUILTIN_ROUTINE(F_InstanceNearest) { r.SetReal(IdOf(Instance_Nearest(Int32(a[2]), Real(a[0]), Real(a[1])))); }
BUILTIN_ROUTINE(F_InstanceFurthest) { r.SetReal(IdOf(Instance_Furthest(Int32(a[2]), Real(a[0]), Real(a[1])))); }
BUILTIN_ROUTINE(F_InstancePlace) { r.SetReal(IdOf(Instance_Place(self, Int32(a[2]), Real(a[0]), Real(a[1])))); }

// --- creating, changing and destroying ---

BUILTIN_ROUTINE(F_InstanceCreate) { r.SetReal(IdOf(Instance_Create(Int32(a[2]), Real(a[0]), Real(a[1])))); }
BUILTIN_ROUTINE(F_InstanceCopy) {
    r.SetReal(kNoone);
    CRoom* room = Run_CurrentRoom;
    if (!self || !room) return;
    // The new instance is made at self's position, with self's object, and gets a fresh id.
    CInstance* copy = room->AddInstance(self->i_x, self->i_y, self->i_objectindex);
    const int32_t id = copy->i_id;
    // Assign copies self over the new instance, and the fresh id is then put back so the copy
    // keeps its own.
    copy->Assign(*self);
    copy->i_id = id;
    // The create event runs only when the argument is true, with the copy as both of its
    // instances.
    if (Bool(a[0])) Event_Perform(copy, copy, kEvCreate, 0);
    r.SetReal(id);
}
BUILTIN_ROUTINE(F_InstanceChange) { Instance_Change(self, Int32(a[0]), Bool(a[1])); }
BUILTIN_ROUTINE(F_InstanceDestroy) { Instance_Destroy(self); }
BUILTIN_ROUTINE(F_InstanceSprite) { Instance_SetSprite(self, Int32(a[0])); }
// This is position_meeting over all instances, inverted.
BUILTIN_ROUTINE(F_PositionEmpty) { r.SetReal(Position_Meeting(kAll, Real(a[0]), Real(a[1])) ? 0 : 1); }
BUILTIN_ROUTINE(F_PositionMeeting) {
    r.SetReal(Position_Meeting(WithSelfOther(Int32(a[2]), self, other), Real(a[0]), Real(a[1])) ? 1 : 0);
}
BUILTIN_ROUTINE(F_PositionDestroy) { Position_Destroy(Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(F_PositionChange) { Position_Change(Int32(a[2]), Bool(a[3]), Real(a[0]), Real(a[1])); }

// --- deactivation and activation ---

BUILTIN_ROUTINE(F_DeactivateAll) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // Flags are set first, and UpdateActive runs once after them.
    for (const auto& p : room->r_instance) p->i_deactivated = true;
    // When the argument is true, the calling instance stays active.
    if (self && Bool(a[0])) self->i_deactivated = false;
    room->UpdateActive();
}
BUILTIN_ROUTINE(F_DeactivateObject) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int obj = Int32(a[0]);
    if (obj == kSelf) {
        if (self) self->i_deactivated = true;
    } else if (obj == kOther) {
        if (other) other->i_deactivated = true;
    } else if (obj == kAll) {
        for (const auto& p : room->r_instance) p->i_deactivated = true;
    } else if (obj >= kInstanceIdBase) {
        for (const auto& p : room->r_instance)
            if (p->i_id == obj) p->i_deactivated = true;
    } else if (const auto* list = room->Obj_List_Recursive(obj)) {
        for (CInstance* i : *list) i->i_deactivated = true;
    }
    room->UpdateActive();
}
BUILTIN_ROUTINE(F_DeactivateRegion) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const bool inside = Bool(a[4]);
    for (const auto& p : room->r_instance)
        if (InRegion(p.get(), Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3])) == inside) p->i_deactivated = true;
    if (self && Bool(a[5])) self->i_deactivated = false;
    room->UpdateActive();
}
BUILTIN_ROUTINE(F_ActivateAll) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // Only the room's deactivated list is walked.
    for (const auto& p : room->r_instance_deact) p->i_deactivated = false;
    room->UpdateActive();
}
BUILTIN_ROUTINE(F_ActivateObject) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int obj = Int32(a[0]);
    if (obj == kSelf) {
        if (self) self->i_deactivated = false;
    } else if (obj == kOther) {
        if (other) other->i_deactivated = false;
    } else {
        for (const auto& p : room->r_instance_deact) {
            // An instance is reactivated for all, for a matching id, or when its object is obj or
            // descends from it. Any other negative value matches nothing.
            if (obj == kAll ||
                (obj >= kInstanceIdBase ? p->i_id == obj : obj >= 0 && DescendsFrom(p->i_objectindex, obj)))
                p->i_deactivated = false;
        }
    }
    room->UpdateActive();
}
BUILTIN_ROUTINE(F_ActivateRegion) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const bool inside = Bool(a[4]);
    for (const auto& p : room->r_instance_deact)
        if (InRegion(p.get(), Real(a[0]), Real(a[1]), Real(a[2]), Real(a[3])) == inside) p->i_deactivated = false;
    room->UpdateActive();
}

// --- rooms and the game ---

BUILTIN_ROUTINE(F_RoomGoto) { Room_Goto(Int32(a[0]), Run_TransitionKind); }
BUILTIN_ROUTINE(F_RoomGotoPrevious) { Room_GotoPrevious(Run_TransitionKind); }
BUILTIN_ROUTINE(F_RoomGotoNext) { Room_GotoNext(Run_TransitionKind); }
BUILTIN_ROUTINE(F_RoomPrevious) {
    const int room = Int32(a[0]);
    // A room that does not exist answers -1.
    r.SetReal(Room_Exists(room) ? Room_Previous(room) : -1);
}
BUILTIN_ROUTINE(F_RoomNext) {
    const int room = Int32(a[0]);
    r.SetReal(Room_Exists(room) ? Room_Next(room) : -1);
}
BUILTIN_ROUTINE(F_RoomRestart) { Room_Restart(Run_TransitionKind); }
BUILTIN_ROUTINE(F_GameEnd) { Game_RequestEnd(); }
BUILTIN_ROUTINE(F_GameRestart) { Game_RequestRestart(); }
BUILTIN_ROUTINE(F_GameLoad) {
    // The file name is stored only when Run_SetRequest accepts the load request.
    if (Run_SetRequest(kRunLoadGame)) Run_LoadFileName = Text(a[0]);
}
BUILTIN_ROUTINE(F_GameSave) { Game_Save(Text(a[0])); }
BUILTIN_ROUTINE(F_TransitionDefine) { r.SetReal(GR_Transition_Define(Int32(a[0]), Text(a[1])) ? 1 : 0); }
BUILTIN_ROUTINE(F_TransitionExists) { r.SetReal(GR_Transition_Exists(Int32(a[0])) ? 1 : 0); }
BUILTIN_ROUTINE(F_Sleep) {
    // Milliseconds become rounded microseconds, so 2.5 waits 2500. Zero and negative values do not
    // wait.
    const int64_t us = Value_RoundInt64(Real(a[0]) * 1000);
    if (us > 0) Clock_Wait(us);
}
// The platform and the device: fixed at 0.
BUILTIN_ROUTINE(F_GetPlatform) { r.SetReal(0); }
BUILTIN_ROUTINE(F_GetDevice) { r.SetReal(0); }

// The two platform rows share the routines above, and each answers 0.
constexpr RFunctionRow kInstanceRows[] = {
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceNearest, 3},
    {"instance_furthest", F_InstanceFurthest, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_deactivate_all", F_DeactivateAll, 1},
    {"instance_deactivate_object", F_DeactivateObject, 1},
    {"instance_deactivate_region", F_DeactivateRegion, 6},
    {"instance_activate_all", F_ActivateAll, 0},
    {"instance_activate_object", F_ActivateObject, 1},
    {"instance_activate_region", F_ActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomPrevious, 1},
    {"room_next", F_RoomNext, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"transition_define", F_TransitionDefine, 2},
    {"transition_exists", F_TransitionExists, 1},
    {"sleep", F_Sleep, 1},
    {"Pemmo_GetPlatform", F_GetPlatform, 0},
    {"Pemmo_GetDevice", F_GetDevice, 0},
};

}  // namespace

void Function_Game_AddInstanceRows() { Function_AddRows(kInstanceRows); }
