// The instance and sprite actions.
#include <cstdint>
#include <string>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Command.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "script/Code_Error.h"

using namespace action;

BUILTIN_ROUTINE(FA_KillObject) { Instance_Destroy(self); }
BUILTIN_ROUTINE(FA_CreateObject) { Instance_Create(Int32(a[0]), X(self, a[1]), Y(self, a[2])); }
// The motion is set between adding the instance and its create event.
BUILTIN_ROUTINE(FA_CreateObjectMotion) {
    const int object = Int32(a[0]);
    if (!Object_Exists(object)) {
        Error_Runtime("Creating instance for non-existing object: " + std::to_string(object), false);
        return;
    }
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    CInstance* inst = room->AddInstance(X(self, a[1]), Y(self, a[2]), object);
    inst->SetSpeed(Real(a[3]));
    inst->SetDirection(Real(a[4]));
    Event_Perform(inst, inst, kEvCreate, 0);
}
// One of the four objects that exist, drawn uniformly; none: nothing, and
// nothing is reported.
BUILTIN_ROUTINE(FA_CreateObjectRandom) {
    int objects[4];
    bool any = false;
    for (int k = 0; k < 4; ++k) {
        objects[k] = Int32(a[k]);
        any = any || Object_Exists(objects[k]);
    }
    if (!any) return;
    uint32_t k;
    do k = Random_Below(4);
    while (!Object_Exists(objects[k]));
    Instance_Create(objects[k], X(self, a[4]), Y(self, a[5]));
}
// The events are performed only when the rounded argument is above 0.5.
BUILTIN_ROUTINE(FA_ChangeObject) { Instance_Change(self, Int32(a[0]), Int64(a[1]) > 0); }
BUILTIN_ROUTINE(FA_KillPosition) { Position_Destroy(X(self, a[0]), Y(self, a[1])); }

// A missing sprite is reported and the scale is still set.
BUILTIN_ROUTINE(FA_SetSprite) {
    Instance_SetSprite(self, Int32(a[0]));
    const double scale = Real(a[1]);
    if (!self || !(scale > 0)) return;
    self->SetImageScaleX(scale);
    self->SetImageScaleY(scale);
}
// A missing sprite is reported and the subimage and speed are still set; the
// subimage is taken unrounded.
BUILTIN_ROUTINE(FA_SpriteSet) {
    Instance_SetSprite(self, Int32(a[0]));
    if (!self) return;
    if (Real(a[1]) >= 0) self->i_imageindex = Real(a[1]);
    self->i_imagespeed = Real(a[2]);
}
// Mirror exactly 1 or 3 flips horizontally, exactly 2 or 3 vertically.
BUILTIN_ROUTINE(FA_SpriteTransform) {
    if (!self) return;
    self->SetImageScaleX(Real(a[0]));
    self->SetImageScaleY(Real(a[1]));
    self->SetImageAngle(Real(a[2]));
    const double mirror = Real(a[3]);
    if (mirror == 1 || mirror == 3) self->SetImageScaleX(-self->i_imagescalex);
    if (mirror == 2 || mirror == 3) self->SetImageScaleY(-self->i_imagescaley);
}
// The alpha is not clamped.
BUILTIN_ROUTINE(FA_SpriteColor) {
    if (!self) return;
    self->i_imageblend = static_cast<uint32_t>(Int32(a[0]));
    self->i_imagealpha = Real(a[1]);
}
