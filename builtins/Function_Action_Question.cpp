// The question, score, lives, health and caption actions.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "ui/Support_Message.h"
#include "script/Code_Error.h"

using namespace action;

namespace {

// Operation 1 smaller than, 2 larger than, anything else exact equality.
bool Compare(double value, double with, const RValue& operation) {
    switch (Int32(operation)) {
    case 1: return value < with;
    case 2: return value > with;
    default: return value == with;
    }
}
void Answer(RValue& r, bool yes) { r.SetReal(yes ? 1 : 0); }

// An integer quantity, relative added, saturated to the int range.
int PlusInt(int current, const RValue& v) {
    int64_t n = Int64(v);
    if (ArgumentRelative) n += current;
    return n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Caption followed by the value in decimal, drawn as draw_text draws.
void DrawCounter(CInstance* self, RValue* a, int value) {
    GR_Text_Draw(X(self, a[0]), Y(self, a[1]), Text(a[2]) + std::to_string(value), -1, -1);
}

}  // namespace

// --- questions ---

BUILTIN_ROUTINE(FA_IfPreviousRoom) { Answer(r, Run_CurrentRoomIndex != Room_First()); }
BUILTIN_ROUTINE(FA_IfNextRoom) { Answer(r, Run_CurrentRoomIndex != Room_Last()); }
// Objects other than 0: no instance at all in the way; 0: no solid one.
BUILTIN_ROUTINE(FA_IfEmpty) {
    if (!self) return;
    const double x = X(self, a[0]), y = Y(self, a[1]);
    Answer(r, Int32(a[2]) != 0 ? Place_Empty(self, x, y) : Place_Free(self, x, y));
}
BUILTIN_ROUTINE(FA_IfCollision) {
    if (!self) return;
    FA_IfEmpty(self, other, argc, a, r);
    Answer(r, r.val < 0.5);
}
BUILTIN_ROUTINE(FA_If) { r = a[0]; }
BUILTIN_ROUTINE(FA_IfNumber) { Answer(r, Compare(Instance_Number(Int32(a[0])), Real(a[1]), a[2])); }
BUILTIN_ROUTINE(FA_IfObject) {
    if (!self) return;
    Answer(r, Place_Meeting(self, Int32(a[0]), X(self, a[1]), Y(self, a[2])));
}
// "#" breaks the lines; the answer is Yes (first button) or No. Afterwards
// no key or button counts as held.
BUILTIN_ROUTINE(FA_IfQuestion) {
    Answer(r, Message_Show(String_HashToLineBreak(Text(a[0])), "Yes", "", "No") == 1);
    IO_Clear();
}
// True with probability about 1/sides: a draw below round(1000 sides) of at
// most 1000 (so 1001 of the draws); one side or fewer is always true.
BUILTIN_ROUTINE(FA_IfDice) {
    const double sides = Real(a[0]);
    if (!(sides > 1)) return Answer(r, true);
    const int64_t n = Value_RoundInt64(1000 * sides);
    const uint32_t below = n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
    Answer(r, Random_Below(below) <= 1000);
}
// Buttons 1 to 3: held now or released this step; anything else: none held.
BUILTIN_ROUTINE(FA_IfMouse) {
    const int button = Int32(a[0]);
    if (button >= 1 && button <= 3)
        return Answer(r, IO_MouseCheckButton(button) || IO_MouseCheckButtonReleased(button));
    Answer(r, !IO_MouseCheckButton(1) && !IO_MouseCheckButton(2) && !IO_MouseCheckButton(3));
}
// A snap of 0 or less counts as aligned.
BUILTIN_ROUTINE(FA_IfAligned) {
    if (!self) return;
    auto aligned = [](double v, double snap) {
        return !(snap > 0) || std::fabs(v - snap * std::nearbyint(v / snap)) < 0.001;
    };
    Answer(r, aligned(self->i_x, Real(a[0])) && aligned(self->i_y, Real(a[1])));
}
// Texts compare by their UTF-16 code units, reals by their difference; a
// text and a real cannot be compared.
BUILTIN_ROUTINE(FA_IfVariable) {
    if (a[0].kind != a[1].kind) return Error_Runtime("Cannot compare arguments.", false);
    const double d = a[0].kind == 1 ? String_CompareUtf16(a[0].str, a[1].str) : a[0].val - a[1].val;
    switch (Int32(a[2])) {
    case 1: return Answer(r, d < 0);
    case 2: return Answer(r, d > 0);
    default: return Answer(r, d == 0);
    }
}
BUILTIN_ROUTINE(FA_IfScore) { Answer(r, Compare(Run_Score, Real(a[0]), a[1])); }
BUILTIN_ROUTINE(FA_IfLife) { Answer(r, Compare(Run_Lives, Real(a[0]), a[1])); }
BUILTIN_ROUTINE(FA_IfHealth) { Answer(r, Compare(Run_Health, Real(a[0]), a[1])); }

// --- score, lives and health ---

BUILTIN_ROUTINE(FA_SetScore) { Run_Score = PlusInt(Run_Score, a[0]); }
BUILTIN_ROUTINE(FA_DrawScore) { DrawCounter(self, a, Run_Score); }
// Falling from above 0 to 0 or less performs "No More Lives" for everyone.
BUILTIN_ROUTINE(FA_SetLife) {
    const int old = Run_Lives;
    Run_Lives = PlusInt(Run_Lives, a[0]);
    if (old > 0 && Run_Lives <= 0) Event_PerformAll(kEvOther, kEvNoMoreLives);
}
BUILTIN_ROUTINE(FA_DrawLife) { DrawCounter(self, a, Run_Lives); }
// Frame 0 of the sprite once per life, side by side; silent without one.
BUILTIN_ROUTINE(FA_DrawLifeImages) {
    const CSprite* spr = Sprite_Get(Id(a[2]));
    if (!spr) return;
    const double x = X(self, a[0]), y = Y(self, a[1]);
    for (int k = 0; k < Run_Lives; ++k)
        spr->Draw(0, x + static_cast<double>(k) * spr->Width(), y, 1, 1, 0, 0xFFFFFF, 1);
}
// Falling from above 0 to 0 or less performs "No More Health" for everyone.
BUILTIN_ROUTINE(FA_SetHealth) {
    const double old = Run_Health;
    Run_Health = Plus(Run_Health, a[0]);
    if (old > 0 && Run_Health <= 0) Event_PerformAll(kEvOther, kEvNoMoreHealth);
}
// Only a rounded 1 shows a value.
BUILTIN_ROUTINE(FA_SetCaption) {
    Run_ShowScore = Int32(a[0]) == 1;
    Run_CaptionScore = Text(a[1]);
    Run_ShowLives = Int32(a[2]) == 1;
    Run_CaptionLives = Text(a[3]);
    Run_ShowHealth = Int32(a[4]) == 1;
    Run_CaptionHealth = Text(a[5]);
    Run_ShowScoreSet = true;
}
