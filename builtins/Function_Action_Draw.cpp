// The drawing actions: every coordinate is relative to self while the
// relative flag is set; colour, alpha, font and alignment are the current
// drawing state unless a handler says otherwise.
#include <cmath>
#include <cstdint>

#include "builtins/Function_Action.h"
#include "builtins/Function_Action_Args.h"
#include "builtins/Function_Graphics.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Run_Save.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Ini.h"
#include "script/Code_Error.h"

using namespace action;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// The text draw_text shows for a value.
std::string Shown(const RValue& v) { return Function_Graphics_ValueText(v, Ini_LocaleDecimalSeparator()); }

// The colour choices of the health bar, red in the lowest byte.
constexpr uint32_t kChoice[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080, 0x800000,
                                  0x800080, 0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

// Health-bar colours: the background by its choice 1 to 16 (0 none, beyond:
// black); the bar by 0 (red, yellow, green), 1 (black, grey, white) or one
// colour 2 to 17 (beyond: red, yellow, green).
void FA_HealthColors(int back, int bar, uint32_t& backColor, uint32_t& minColor, uint32_t& midColor,
                     uint32_t& maxColor) {
    backColor = back >= 1 && back <= 16 ? kChoice[back - 1] : 0;
    minColor = 0x0000FF;
    midColor = 0x00FFFF;
    maxColor = 0x00FF00;
    if (bar == 1) {
        minColor = 0x000000;
        midColor = 0x808080;
        maxColor = 0xFFFFFF;
    } else if (bar >= 2 && bar <= 17) {
        minColor = midColor = maxColor = kChoice[bar - 2];
    }
}

}  // namespace

BUILTIN_ROUTINE(FA_DrawHealth) {
    uint32_t back, lo, mid, hi;
    FA_HealthColors(Int32(a[4]), Int32(a[5]), back, lo, mid, hi);
    GR_Draw_Healthbar(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), Run_Health, back, lo, mid, hi, 0,
                      Bool(a[4]), true);
}
BUILTIN_ROUTINE(FA_DrawVariable) { GR_Text_Draw(X(self, a[1]), Y(self, a[2]), Shown(a[0]), -1, -1); }
// A negative subimage is self's image.
BUILTIN_ROUTINE(FA_DrawSprite) {
    const CSprite* spr = Sprite_Get(Id(a[0]));
    if (!spr) return Error_Runtime("Trying to draw a non-existing sprite.", false);
    double f = Real(a[3]);
    if (!(f >= 0)) f = self ? self->i_imageindex : 0;
    spr->Draw(Value_TruncInt64(std::floor(f)), X(self, a[1]), Y(self, a[2]), 1, 1, 0, kWhite, 1);
}
// Tiled over the room area in both directions, or drawn once.
BUILTIN_ROUTINE(FA_DrawBackground) {
    const CBackground* back = Background_Get(Id(a[0]));
    if (!back) return Error_Runtime("Trying to draw a non-existing background.", false);
    const double x = X(self, a[1]), y = Y(self, a[2]);
    if (!Bool(a[3])) return back->DrawSimple(x, y);
    const double w = Run_CurrentRoom ? Run_CurrentRoom->r_width : 0;
    const double h = Run_CurrentRoom ? Run_CurrentRoom->r_height : 0;
    back->DrawTiled(x, y, 1, 1, true, true, 0, 0, w, h, kWhite, 1);
}
BUILTIN_ROUTINE(FA_DrawText) { GR_Text_Draw(X(self, a[1]), Y(self, a[2]), Shown(a[0]), -1, -1); }
BUILTIN_ROUTINE(FA_DrawTextTransformed) {
    GR_Text_DrawTransformed(X(self, a[1]), Y(self, a[2]), Shown(a[0]), -1, -1, Real(a[3]), Real(a[4]), Real(a[5]));
}
BUILTIN_ROUTINE(FA_DrawRectangle) {
    GR_Draw_Rectangle(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), Bool(a[4]));
}
BUILTIN_ROUTINE(FA_DrawGradientHor) {
    const uint32_t c1 = Color(a[4]), c2 = Color(a[5]);
    GR_Draw_RectangleColor(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), c1, c2, c2, c1, false);
}
BUILTIN_ROUTINE(FA_DrawGradientVert) {
    const uint32_t c1 = Color(a[4]), c2 = Color(a[5]);
    GR_Draw_RectangleColor(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), c1, c1, c2, c2, false);
}
BUILTIN_ROUTINE(FA_DrawEllipse) {
    GR_Draw_Ellipse(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), Bool(a[4]));
}
BUILTIN_ROUTINE(FA_DrawEllipseGradient) {
    GR_Draw_EllipseColor(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), Color(a[4]), Color(a[5]), false);
}
BUILTIN_ROUTINE(FA_DrawLine) { GR_Draw_Line(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3])); }
BUILTIN_ROUTINE(FA_DrawArrow) { GR_Draw_Arrow(X(self, a[0]), Y(self, a[1]), X(self, a[2]), Y(self, a[3]), Real(a[4])); }
BUILTIN_ROUTINE(FA_Color) { GR_Draw_SetColor(Color(a[0])); }
BUILTIN_ROUTINE(FA_Font) {
    GR_Text_SetFont(Id(a[0]));
    GR_Text_SetHAlign(Id(a[1]));
}
// 1 windowed, 2 full screen, anything else toggles.
BUILTIN_ROUTINE(FA_FullScreen) {
    const int choice = Int32(a[0]);
    GR_Window_SetFullScreen(choice == 1 ? false : choice == 2 ? true : !GR_Window_GetFullScreen());
}
BUILTIN_ROUTINE(FA_Snapshot) { Screen_Save(Text(a[0])); }
