// The text, sprite and background drawing rows of the graphics family.
#include <algorithm>
#include <cmath>

#include "builtins/Function_Graphics.h"
#include "builtins/Function_Args.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Ini.h"
#include "script/Code_Error.h"

using namespace arg;

namespace {

// Colour passed by the plain sprite and background routines, in the slot the _ext forms fill from
// a script value.
constexpr TColor kWhite = 16777215;

// --- fonts and text ---

std::string Shown(const RValue& v) { return Function_Graphics_ValueText(v, Ini_LocaleDecimalSeparator()); }

BUILTIN_ROUTINE(F_SetFont) { GR_Text_SetFont(Int64(a[0])); }
BUILTIN_ROUTINE(F_SetHAlign) { GR_Text_SetHAlign(Int64(a[0])); }
BUILTIN_ROUTINE(F_SetVAlign) { GR_Text_SetVAlign(Int64(a[0])); }
// The plain measuring and drawing forms pass -1 and -1 where the _ext forms forward two script
// values (a[1], a[2] for measuring; a[3], a[4] for drawing).
BUILTIN_ROUTINE(F_StringWidth) { r.SetReal(static_cast<double>(GR_Text_Width(Text(a[0]), -1, -1))); }
BUILTIN_ROUTINE(F_StringHeight) { r.SetReal(static_cast<double>(GR_Text_Height(Text(a[0]), -1, -1))); }
BUILTIN_ROUTINE(F_StringWidthExt) {
    r.SetReal(static_cast<double>(GR_Text_Width(Text(a[0]), Int64(a[1]), Int64(a[2]))));
}
BUILTIN_ROUTINE(F_StringHeightExt) {
    r.SetReal(static_cast<double>(GR_Text_Height(Text(a[0]), Int64(a[1]), Int64(a[2]))));
}
// The draw routines take the text through Shown, so numbers can be drawn. The measuring routines
// above take Text(a[0]) instead.
BUILTIN_ROUTINE(F_DrawText) { GR_Text_Draw(Real(a[0]), Real(a[1]), Shown(a[2]), -1, -1); }
BUILTIN_ROUTINE(F_DrawTextExt) { GR_Text_Draw(Real(a[0]), Real(a[1]), Shown(a[2]), Int64(a[3]), Int64(a[4])); }
BUILTIN_ROUTINE(F_DrawTextTransformed) {
    // a[3] to a[5] are forwarded in order. The _ext form moves them to a[5] to a[7], because a[3]
    // and a[4] hold its two extra values.
    GR_Text_DrawTransformed(Real(a[0]), Real(a[1]), Shown(a[2]), -1, -1, Real(a[3]), Real(a[4]), Real(a[5]));
}
BUILTIN_ROUTINE(F_DrawTextExtTransformed) {
    GR_Text_DrawTransformed(Real(a[0]), Real(a[1]), Shown(a[2]), Int64(a[3]), Int64(a[4]), Real(a[5]), Real(a[6]),
                            Real(a[7]));
}
BUILTIN_ROUTINE(F_DrawTextColor) {
    // Four colours a[3] to a[6] are followed by one real, a[7]. The _ext colour form shifts the
    // same group up by two.
    GR_Text_DrawColor(Real(a[0]), Real(a[1]), Shown(a[2]), -1, -1, Color(a[3]), Color(a[4]), Color(a[5]), Color(a[6]),
                      Real(a[7]));
}
BUILTIN_ROUTINE(F_DrawTextTransformedColor) {
    GR_Text_DrawTransformedColor(Real(a[0]), Real(a[1]), Shown(a[2]), -1, -1, Real(a[3]), Real(a[4]), Real(a[5]),
                                 Color(a[6]), Color(a[7]), Color(a[8]), Color(a[9]), Real(a[10]));
}
BUILTIN_ROUTINE(F_DrawTextExtColor) {
    GR_Text_DrawColor(Real(a[0]), Real(a[1]), Shown(a[2]), Int64(a[3]), Int64(a[4]), Color(a[5]), Color(a[6]),
                      Color(a[7]), Color(a[8]), Real(a[9]));
}
BUILTIN_ROUTINE(F_DrawTextExtTransformedColor) {
    GR_Text_DrawTransformedColor(Real(a[0]), Real(a[1]), Shown(a[2]), Int64(a[3]), Int64(a[4]), Real(a[5]), Real(a[6]),
                                 Real(a[7]), Color(a[8]), Color(a[9]), Color(a[10]), Color(a[11]), Real(a[12]));
}

// --- sprites ---

// The sprite of argument 0, or the report and null.
const CSprite* DrawnSprite(const RValue& v) {
    // The id is read as a 64-bit value. A null result comes with the report, and every caller
    // tests the pointer before drawing.
    const CSprite* spr = Sprite_Get(Int64(v));
    if (!spr) Error_Runtime("Trying to draw non-existing sprite.", false);
    return spr;
}
// The image number of argument 1: a negative one is the instance's image.
int64_t Image(CInstance* self, const RValue& v) {
    int64_t img = Int64(v);
    // A negative image takes the instance's image index, floored and then truncated. For example,
    // an index of 2.7 gives image 2, and with no instance the image is 0. An image of 0 or more is
    // passed as given.
    if (img < 0) img = self ? Value_TruncInt64(std::floor(self->i_imageindex)) : 0;
    return img;
}

bool SpriteArea(const CSprite& spr, double xs, double ys, double& x, double& y, double& w, double& h) {
    // Each axis gets the scaled origin plus the scaled size plus 2, each term made positive with
    // fabs. For example, origin 16, width 32 and xscale -1 give 16 + 32 + 2 = 50.
    double mx = std::fabs(spr.XOrigin() * xs) + std::fabs(spr.Width() * xs) + 2;
    double my = std::fabs(spr.YOrigin() * ys) + std::fabs(spr.Height() * ys) + 2;
    return Function_Graphics_TiledArea(mx, my, x, y, w, h);
}

BUILTIN_ROUTINE(F_DrawSelf) {
    // Without an instance, draw_self does nothing and raises no report.
    if (!self) return;
    const CSprite* spr = Sprite_Get(self->i_spriteindex);
    // The sprite id here is the instance's own, not an argument, so DrawnSprite is not used.
    if (!spr) return Error_Runtime("Trying to draw non-existing sprite.", false);
    // Every value drawn comes from the instance's image variables, with the image index floored
    // the same way Image does it.
    spr->Draw(Value_TruncInt64(std::floor(self->i_imageindex)), self->i_x, self->i_y, self->i_imagescalex,
              self->i_imagescaley, self->i_imageangle, self->i_imageblend, self->i_imagealpha);
}
BUILTIN_ROUTINE(F_DrawSprite) {
    // a[1] goes through Image, so -1 draws the calling instance's current image; a[2] and a[3] are
    // the position.
    if (const CSprite* spr = DrawnSprite(a[0])) spr->DrawSimple(Image(self, a[1]), Real(a[2]), Real(a[3]));
}
BUILTIN_ROUTINE(F_DrawSpritePos) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawSpritePos(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]),
                           Real(a[8]), Real(a[9]), Real(a[10]));
}
BUILTIN_ROUTINE(F_DrawSpriteExt) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->Draw(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Color(a[7]),
                  Real(a[8]));
}
BUILTIN_ROUTINE(F_DrawSpriteStretched) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawStretched(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), kWhite, 1);
}
BUILTIN_ROUTINE(F_DrawSpriteStretchedExt) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawStretched(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Color(a[6]), Real(a[7]));
}
BUILTIN_ROUTINE(F_DrawSpritePart) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawPart(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]), 1, 1,
                      kWhite, 1);
}
BUILTIN_ROUTINE(F_DrawSpritePartExt) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawPart(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]),
                      Real(a[8]), Real(a[9]), Color(a[10]), Real(a[11]));
}
BUILTIN_ROUTINE(F_DrawSpriteGeneral) {
    if (const CSprite* spr = DrawnSprite(a[0]))
        spr->DrawGeneral(Image(self, a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]),
                         Real(a[8]), Real(a[9]), Real(a[10]), Color(a[11]), Color(a[12]), Color(a[13]), Color(a[14]),
                         Real(a[15]));
}
void SpriteTiled(CInstance* self, const RValue* a, double xs, double ys, TColor col, double alpha) {
    // The sprite is tested before the area is worked out, so a missing sprite gives one report and
    // no drawing. The image is resolved only if something is drawn.
    const CSprite* spr = DrawnSprite(a[0]);
    double x, y, w, h;
    if (spr && SpriteArea(*spr, xs, ys, x, y, w, h))
        spr->DrawTiled(Image(self, a[1]), Real(a[2]), Real(a[3]), xs, ys, true, true, x, y, w, h, col, alpha);
}
BUILTIN_ROUTINE(F_DrawSpriteTiled) { SpriteTiled(self, a, 1, 1, kWhite, 1); }
// Each index is one higher than in the surface and background tiled forms, because a[1] is the
// image.
BUILTIN_ROUTINE(F_DrawSpriteTiledExt) { SpriteTiled(self, a, Real(a[4]), Real(a[5]), Color(a[6]), Real(a[7])); }

// --- backgrounds ---

const CBackground* DrawnBackground(const RValue& v) {
    // Backgrounds follow the same lookup-and-report pattern as sprites, with their own message.
    const CBackground* back = Background_Get(Int64(v));
    if (!back) Error_Runtime("Trying to draw non-existing background.", false);
    return back;
}

BUILTIN_ROUTINE(F_DrawBackground) {
    // Backgrounds take no image argument, so each index is one lower than in the matching sprite
    // routine. For example, the _ext colour is a[6] here and a[7] for sprites.
    if (const CBackground* b = DrawnBackground(a[0])) b->DrawSimple(Real(a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(F_DrawBackgroundExt) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->Draw(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Color(a[6]), Real(a[7]));
}
BUILTIN_ROUTINE(F_DrawBackgroundStretched) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->DrawStretched(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), kWhite, 1);
}
BUILTIN_ROUTINE(F_DrawBackgroundStretchedExt) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->DrawStretched(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Color(a[5]), Real(a[6]));
}
BUILTIN_ROUTINE(F_DrawBackgroundPart) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->DrawPart(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), 1, 1, kWhite, 1);
}
BUILTIN_ROUTINE(F_DrawBackgroundPartExt) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->DrawPart(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]), Real(a[8]),
                    Color(a[9]), Real(a[10]));
}
BUILTIN_ROUTINE(F_DrawBackgroundGeneral) {
    if (const CBackground* b = DrawnBackground(a[0]))
        b->DrawGeneral(Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), Real(a[7]), Real(a[8]),
                       Real(a[9]), Color(a[10]), Color(a[11]), Color(a[12]), Color(a[13]), Real(a[14]));
}
void BackgroundTiled(const RValue* a, double xs, double ys, TColor col, double alpha) {
    const CBackground* b = DrawnBackground(a[0]);
    if (!b) return;
    double x, y, w, h;
    // Unlike SpriteArea, no origin term is added. The margin is the scaled size plus 2, so a
    // background 100 wide at xscale 0.5 gives 52.
    if (Function_Graphics_TiledArea(std::fabs(b->Width() * xs) + 2, std::fabs(b->Height() * ys) + 2, x, y, w, h))
        b->DrawTiled(Real(a[1]), Real(a[2]), xs, ys, true, true, x, y, w, h, col, alpha);
}
BUILTIN_ROUTINE(F_DrawBackgroundTiled) { BackgroundTiled(a, 1, 1, kWhite, 1); }
BUILTIN_ROUTINE(F_DrawBackgroundTiledExt) { BackgroundTiled(a, Real(a[3]), Real(a[4]), Color(a[5]), Real(a[6])); }

// As in the tile and surface table, each count is the highest a[] index its handler reads plus
// one. draw_self has 0 because it reads only the calling instance.
const RFunctionRow kTextRows[] = {
    // fonts and text
    {"draw_set_font", F_SetFont, 1},
    {"draw_set_halign", F_SetHAlign, 1},
    {"draw_set_valign", F_SetVAlign, 1},
    {"string_width", F_StringWidth, 1},
    {"string_height", F_StringHeight, 1},
    {"string_width_ext", F_StringWidthExt, 3},
    {"string_height_ext", F_StringHeightExt, 3},
    {"draw_text", F_DrawText, 3},
    {"draw_text_ext", F_DrawTextExt, 5},
    {"draw_text_transformed", F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
    {"draw_text_color", F_DrawTextColor, 8},
    {"draw_text_transformed_color", F_DrawTextTransformedColor, 11},
    {"draw_text_ext_color", F_DrawTextExtColor, 10},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColor, 13},
    // sprites
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    // backgrounds
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
};

}  // namespace

// Adds this file's rows to the function table through Function_AddRows.
void Function_Graphics_AddText() { Function_AddRows(kTextRows); }
