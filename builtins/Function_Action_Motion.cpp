// The motion, jump, path and motion-planning actions.
#include <string>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "builtins/Function_Game.h"
#include "core/Instance_Class.h"
#include "core/Motion_Potential.h"
#include "core/Run_Command.h"
#include "core/Support_Various.h"
#include "script/Code_Error.h"

using namespace action;

// The direction of each position of the directions text; the middle one
// stops the instance.
BUILTIN_ROUTINE(FA_Move) {
    // Positions 0 to 8 of the text read as a 3 by 3 grid, bottom row first: position 0 gives 225,
    // position 1 gives 270, position 7 gives 90; the centre entry is never used as a direction.
    static constexpr double kDirection[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
    const std::u16string dirs = String_Utf8ToUtf16(Text(a[0]));
    // The length is counted in UTF-16 units after conversion, so the text must have exactly nine
    // of them.
    if (dirs.size() != 9) {
        Error_Runtime("Wrong argument to action_move().", false);
        return;
    }
    // Without any '1' the draw loop below would never end, so the handler returns first and leaves
    // the speed unchanged.
    if (!self || dirs.find(u'1') == std::u16string::npos) return;
    // The speed is set before the draw, so a centre pick later overrides it with 0.
    self->SetSpeed(Plus(self->i_speed, a[1]));
    uint32_t k;
    // Draws again until it lands on a '1'; for example, "000010000" always gives k = 4 and stops
    // the instance.
    do k = Random_Below(9);
    while (dirs[k] != u'1');
    if (k == 4) {
        self->SetDirection(0);
        self->SetSpeed(0);
    } else {
        self->SetDirection(kDirection[k]);
    }
}
BUILTIN_ROUTINE(FA_SetMotion) {
    if (!self) return;
    // Relative treats the pair as a vector of direction a[0] and speed a[1] added to the current
    // motion.
    if (ArgumentRelative) {
        self->AddTo_Speed(Real(a[0]), Real(a[1]));
    } else {
        self->SetDirection(Real(a[0]));
        self->SetSpeed(Real(a[1]));
    }
}
BUILTIN_ROUTINE(FA_SetHSpeed) {
    if (self) self->SetHSpeed(Plus(self->i_hspeed, a[0]));
}
BUILTIN_ROUTINE(FA_SetVSpeed) {
    if (self) self->SetVSpeed(Plus(self->i_vspeed, a[0]));
}
BUILTIN_ROUTINE(FA_SetGravity) {
    if (!self) return;
    self->i_gravitydir = Plus(self->i_gravitydir, a[0]);
    self->i_gravity = Plus(self->i_gravity, a[1]);
}
BUILTIN_ROUTINE(FA_SetFriction) {
    if (self) self->i_friction = Plus(self->i_friction, a[0]);
}
BUILTIN_ROUTINE(FA_MovePoint) {
    if (self) Move_TowardsPoint(self, X(self, a[0]), Y(self, a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(FA_ReverseXDir) {
    if (self) self->SetHSpeed(-self->i_hspeed);
}
BUILTIN_ROUTINE(FA_ReverseYDir) {
    if (self) self->SetVSpeed(-self->i_vspeed);
}
BUILTIN_ROUTINE(FA_MoveContact) {
    if (self) Move_Contact(self, Bool(a[2]), Real(a[0]), Real(a[1]));
}
BUILTIN_ROUTINE(FA_Bounce) {
    // Only an exact 1 selects bouncing against all instances; 0.5 or 2 do not.
    if (self) Move_Bounce(self, Bool(a[0]), Real(a[1]) == 1);
}

BUILTIN_ROUTINE(FA_MoveTo) {
    if (self) self->SetPosition(X(self, a[0]), Y(self, a[1]));
}
BUILTIN_ROUTINE(FA_MoveStart) {
    if (self) self->SetPosition(self->i_xstart, self->i_ystart);
}
BUILTIN_ROUTINE(FA_MoveRandom) { Game_MoveRandom(self, Real(a[0]), Real(a[1])); }
BUILTIN_ROUTINE(FA_Snap) {
    if (self) Move_Snap(self, Real(a[0]), Real(a[1]));
}
BUILTIN_ROUTINE(FA_Wrap) {
    const int d = Int32(a[0]);
    // Any choice other than 0, 1 or 2 wraps in neither direction.
    if (self) Move_Wrap(self, d == 0 || d == 2, d == 1 || d == 2);
}

// The fourth argument 0 starts the path where the instance stands, 1 at the
// path's own coordinates.
BUILTIN_ROUTINE(FA_Path) {
    // The end action comes last; an absolute argument of 0 passes true here.
    if (self) self->Assign_Path(Int32(a[0]), Real(a[1]), 1, 0, Real(a[3]) < 0.5, Int32(a[2]));
}
BUILTIN_ROUTINE(FA_PathEnd) {
    // Path -1 with speed 0 takes self off its path.
    if (self) self->Assign_Path(-1, 0, 1, 0, false, 0);
}
BUILTIN_ROUTINE(FA_PathPosition) {
    if (self) self->SetPathPosition(Plus(self->i_pathposition, a[0]));
}
BUILTIN_ROUTINE(FA_PathSpeed) {
    if (self) self->i_pathspeed = Plus(self->i_pathspeed, a[0]);
}

// The planners' answer (goal reached) is dropped.
BUILTIN_ROUTINE(FA_LinearStep) {
    if (self) Motion_LinearStep(self, kAll, Bool(a[3]), X(self, a[0]), Y(self, a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(FA_PotentialStep) {
    if (self) Motion_PotentialStep(self, kAll, Bool(a[3]), X(self, a[0]), Y(self, a[1]), Real(a[2]));
}
