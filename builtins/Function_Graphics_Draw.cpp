// The drawing rows of the graphics family: screen and frame, colours,
// blending and clearing, shapes, primitives and textures.
#include <cmath>
#include <memory>

#include "builtins/Function_File.h"
#include "builtins/Function_Graphics.h"
#include "builtins/Function_Args.h"
#include "core/Instance_Class.h"
#include "core/Path_Class.h"
#include "core/Path_Main.h"
#include "core/Run_Global.h"
#include "core/Run_Save.h"
#include "core/Support_Text.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Color.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Sync.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Room_Draw.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"
#include "script/Code_Error.h"

using namespace arg;

namespace {

// --- screen and frame ---

BUILTIN_ROUTINE(F_SetSynchronization) { GR_D3D_Set_Synchronization(Bool(a[0])); }
// This only stores the flag; it draws nothing.
BUILTIN_ROUTINE(F_SetAutomaticDraw) { Run_AutomaticDraw = Bool(a[0]); }
// A redraw asked for while the room is being redrawn (from a draw event)
// is ignored: it would draw the room inside itself without end.
bool g_redrawing = false;
BUILTIN_ROUTINE(F_ScreenRedraw) {
    if (g_redrawing) return;
    g_redrawing = true;
    try {
        Room_DrawAll();
    } catch (...) {
        g_redrawing = false;
        throw;
    }
    g_redrawing = false;
    // The finished frame is presented and a new one opened, so drawing after the call goes into a
    // fresh frame.
    GR_D3D_Finish_Frame();
    GR_D3D_Start_Frame();
}
BUILTIN_ROUTINE(F_ScreenRefresh) { GR_D3D_Refresh(); }
BUILTIN_ROUTINE(F_ScreenWaitVsync) { GR_Sync_WaitVerticalBlank(); }

// Sizes and positions of a captured part, kept far from int overflow.
int Coord(const RValue& v) {
    int64_t i = Int64(v);
    // The limit is 2^30 (1073741824); for example, 5e9 becomes 1073741824 and -5e9 becomes
    // -1073741824.
    constexpr int64_t lim = 1 << 30;
    return static_cast<int>(i < -lim ? -lim : i > lim ? lim : i);
}

// The captures go through the snapshot writer: its empty-name report, its
// secure-mode refusal of a name with a folder part, its file formats.
BUILTIN_ROUTINE(F_ScreenSave) { Screen_Save(Text(a[0])); }
BUILTIN_ROUTINE(F_ScreenSavePart) {
    const int x = Coord(a[1]), y = Coord(a[2]), w = Coord(a[3]), h = Coord(a[4]);
    // The lambda copies the clamped ints, so the capture does not depend on the argument array
    // when the writer runs it.
    Screen_SaveCapture(Text(a[0]), [=] { return GR_D3D_Capture_Screen_Part(x, y, w, h); });
}
BUILTIN_ROUTINE(F_DrawGetPixel) {
    int x = 0, y = 0;
    // Room coordinates are mapped through the current view to region pixels before the pixel is
    // read.
    GR_Window_RoomToRegion(Room_ViewCurrent, Real(a[0]), Real(a[1]), x, y);
    r.SetReal(GR_D3D_Get_Pixel(x, y));
}

// --- colours ---

BUILTIN_ROUTINE(F_DrawSetColor) { GR_Draw_SetColor(Color(a[0])); }
BUILTIN_ROUTINE(F_DrawSetAlpha) { GR_Draw_SetAlpha(Real(a[0])); }
BUILTIN_ROUTINE(F_DrawGetColor) { r.SetReal(GR_Draw_GetColor()); }
BUILTIN_ROUTINE(F_DrawGetAlpha) { r.SetReal(GR_Draw_GetAlpha()); }
// red + green * 256 + blue * 65536 in 64-bit integers, unclamped; sums
// beyond the 64-bit range wrap instead of overflowing.
BUILTIN_ROUTINE(F_MakeColor) {
    // Each channel is shifted as unsigned so that negative or large inputs wrap; for example,
    // (255, 128, 0) gives 255 + 32768 = 33023.
    uint64_t red = static_cast<uint64_t>(Int64(a[0])), green = static_cast<uint64_t>(Int64(a[1])),
             blue = static_cast<uint64_t>(Int64(a[2]));
    r.SetReal(static_cast<double>(static_cast<int64_t>(red + (green << 8) + (blue << 16))));
}
BUILTIN_ROUTINE(F_MakeColorHSV) {
    // Casting to uint8_t keeps the low 8 bits of each component: 300 becomes 44, and -1 becomes
    // 255.
    r.SetReal(BM32_MakeColorHSV(static_cast<uint8_t>(Int64(a[0])), static_cast<uint8_t>(Int64(a[1])),
                                static_cast<uint8_t>(Int64(a[2]))));
}
// The getters take the bytes of the integer by division and remainder: 33023 gives red 255, green
// 128 and blue 0.
BUILTIN_ROUTINE(F_ColorGetRed) { r.SetReal(static_cast<double>(Int64(a[0]) % 256)); }
BUILTIN_ROUTINE(F_ColorGetGreen) { r.SetReal(static_cast<double>((Int64(a[0]) / 256) % 256)); }
BUILTIN_ROUTINE(F_ColorGetBlue) { r.SetReal(static_cast<double>((Int64(a[0]) / 65536) % 256)); }
// The HSV getters go through Color, which keeps the low 32 bits, unlike the RGB getters that use
// the full 64-bit integer.
void Hsv(const RValue& v, uint8_t& h, uint8_t& s, uint8_t& val) { BM32_ColorToHSV(Color(v), h, s, val); }
BUILTIN_ROUTINE(F_ColorGetHue) {
    uint8_t h, s, v;
    Hsv(a[0], h, s, v);
    r.SetReal(h);
}
BUILTIN_ROUTINE(F_ColorGetSaturation) {
    uint8_t h, s, v;
    Hsv(a[0], h, s, v);
    r.SetReal(s);
}
BUILTIN_ROUTINE(F_ColorGetValue) {
    uint8_t h, s, v;
    Hsv(a[0], h, s, v);
    r.SetReal(v);
}
// a[2] is the mixing amount between the two colours.
BUILTIN_ROUTINE(F_MergeColor) { r.SetReal(BM32_MergeColor(Color(a[0]), Color(a[1]), Real(a[2]))); }

// --- blending and clearing ---

BUILTIN_ROUTINE(F_SetBlendMode) { GR_D3D_Set_Blend_Mode(Int32(a[0])); }
BUILTIN_ROUTINE(F_SetBlendModeExt) { GR_D3D_Set_Blend_Mode_Ext(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_DrawClear) { GR_Draw_Clear(Color(a[0])); }
BUILTIN_ROUTINE(F_DrawClearAlpha) { GR_Draw_ClearAlpha(Color(a[0]), Real(a[1])); }

// --- shapes ---

double X(const RValue* a, int i) { return Real(a[i]); }

BUILTIN_ROUTINE(F_DrawPoint) { GR_Draw_Point(X(a, 0), X(a, 1)); }
BUILTIN_ROUTINE(F_DrawLine) { GR_Draw_Line(X(a, 0), X(a, 1), X(a, 2), X(a, 3)); }
BUILTIN_ROUTINE(F_DrawLineWidth) { GR_Draw_LineWidth(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4)); }
BUILTIN_ROUTINE(F_DrawRectangle) { GR_Draw_Rectangle(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Bool(a[4])); }
// The corner radius is fixed at 10 by 10; scripts cannot set it.
BUILTIN_ROUTINE(F_DrawRoundRect) { GR_Draw_RoundRect(X(a, 0), X(a, 1), X(a, 2), X(a, 3), 10, 10, Bool(a[4])); }
BUILTIN_ROUTINE(F_DrawTriangle) { GR_Draw_Triangle(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4), X(a, 5), Bool(a[6])); }
BUILTIN_ROUTINE(F_DrawCircle) { GR_Draw_Circle(X(a, 0), X(a, 1), X(a, 2), Bool(a[3])); }
BUILTIN_ROUTINE(F_DrawEllipse) { GR_Draw_Ellipse(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Bool(a[4])); }
BUILTIN_ROUTINE(F_DrawArrow) { GR_Draw_Arrow(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4)); }
BUILTIN_ROUTINE(F_DrawButton) { GR_Draw_Button(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Bool(a[4])); }
BUILTIN_ROUTINE(F_DrawHealthbar) {
    uint32_t minc = Color(a[6]), maxc = Color(a[7]);
    // a[5] is the background colour, and the middle colour is the halfway merge of the minimum and
    // maximum colours. a[8] is passed as an integer and a[9] and a[10] as flags.
    GR_Draw_Healthbar(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4), Color(a[5]), minc, BM32_MergeColor(minc, maxc, 0.5),
                      maxc, Int32(a[8]), Bool(a[9]), Bool(a[10]));
}
BUILTIN_ROUTINE(F_DrawPath) {
    const CPath* path = Path_Get(Int64(a[0]));
    if (!path) return Error_Runtime("Trying to drawn non-existing path.", false);
    bool absolute = Bool(a[3]);
    // When drawn absolute, the offsets are replaced by 0, so the path is drawn at its own
    // coordinates.
    path->Draw(absolute ? 0 : X(a, 1), absolute ? 0 : X(a, 2), absolute);
}
BUILTIN_ROUTINE(F_DrawPointColor) { GR_Draw_PointColor(X(a, 0), X(a, 1), Color(a[2])); }
BUILTIN_ROUTINE(F_DrawLineColor) { GR_Draw_LineColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Color(a[4]), Color(a[5])); }
BUILTIN_ROUTINE(F_DrawLineWidthColor) {
    GR_Draw_LineWidthColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4), Color(a[5]), Color(a[6]));
}
BUILTIN_ROUTINE(F_DrawRectangleColor) {
    GR_Draw_RectangleColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Color(a[4]), Color(a[5]), Color(a[6]), Color(a[7]),
                           Bool(a[8]));
}
BUILTIN_ROUTINE(F_DrawRoundRectColor) {
    // The same fixed 10 by 10 radius as draw_roundrect is used, with the two colours in a[4] and
    // a[5].
    GR_Draw_RoundRectColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), 10, 10, Color(a[4]), Color(a[5]), Bool(a[6]));
}
BUILTIN_ROUTINE(F_DrawTriangleColor) {
    GR_Draw_TriangleColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), X(a, 4), X(a, 5), Color(a[6]), Color(a[7]), Color(a[8]),
                          Bool(a[9]));
}
BUILTIN_ROUTINE(F_DrawCircleColor) {
    GR_Draw_CircleColor(X(a, 0), X(a, 1), X(a, 2), Color(a[3]), Color(a[4]), Bool(a[5]));
}
BUILTIN_ROUTINE(F_DrawEllipseColor) {
    GR_Draw_EllipseColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Color(a[4]), Color(a[5]), Bool(a[6]));
}
BUILTIN_ROUTINE(F_SetCirclePrecision) { GR_Draw_SetCirclePrecision(Int32(a[0])); }

// --- primitives ---

BUILTIN_ROUTINE(F_PrimitiveBegin) { GR_Draw_PrimitiveBegin(Int32(a[0]), -1); }
// Id turns an id outside the int range into -1, the same value the untextured begin passes.
BUILTIN_ROUTINE(F_PrimitiveBeginTexture) { GR_Draw_PrimitiveBegin(Int32(a[0]), Id(a[1])); }
BUILTIN_ROUTINE(F_PrimitiveEnd) { GR_Draw_PrimitiveEnd(); }
BUILTIN_ROUTINE(F_Vertex) { GR_Draw_Vertex(X(a, 0), X(a, 1)); }
BUILTIN_ROUTINE(F_VertexColor) { GR_Draw_VertexColor(X(a, 0), X(a, 1), Color(a[2]), X(a, 3)); }
BUILTIN_ROUTINE(F_VertexTexture) { GR_Draw_VertexTexture(X(a, 0), X(a, 1), X(a, 2), X(a, 3)); }
BUILTIN_ROUTINE(F_VertexTextureColor) {
    GR_Draw_VertexTextureColor(X(a, 0), X(a, 1), X(a, 2), X(a, 3), Color(a[4]), X(a, 5));
}

// --- textures ---

// A missing sprite or background is reported and the result stays 0.
BUILTIN_ROUTINE(F_SpriteGetTexture) {
    CSprite* spr = Sprite_Get(Int64(a[0]));
    if (!spr) return Error_Runtime("Trying to get texture from non-existing sprite.", false);
    int64_t img = Int64(a[1]);
    // A negative image index takes the calling instance's current image, floored (2.7 gives 2);
    // with no instance, image 0 is used.
    if (img < 0) img = self ? Value_TruncInt64(std::floor(self->i_imageindex)) : 0;
    r.SetReal(spr->GetTexture(img));
}
BUILTIN_ROUTINE(F_BackgroundGetTexture) {
    CBackground* back = Background_Get(Int64(a[0]));
    if (!back) return Error_Runtime("Trying to get texture from non-existing background.", false);
    r.SetReal(back->GetTexture());
}
// The result is 1 or 0.
BUILTIN_ROUTINE(F_TextureExists) { r.SetReal(GR_Texture_Exists(Id(a[0])) ? 1 : 0); }
BUILTIN_ROUTINE(F_TextureSetInterpolation) { GR_D3D_Set_Interpolation(Bool(a[0])); }
BUILTIN_ROUTINE(F_TextureSetBlending) { GR_D3D_Set_Texture_Blending(Bool(a[0])); }
BUILTIN_ROUTINE(F_TextureSetRepeat) { GR_D3D_Set_Texture_Repeat(Bool(a[0])); }
// Id maps an out-of-range id to -1 before the lookup.
BUILTIN_ROUTINE(F_TextureGetWidth) { r.SetReal(GR_Texture_GetWidth(Id(a[0]))); }
BUILTIN_ROUTINE(F_TextureGetHeight) { r.SetReal(GR_Texture_GetHeight(Id(a[0]))); }
BUILTIN_ROUTINE(F_TexturePreload) { GR_Texture_Preload(Id(a[0])); }
BUILTIN_ROUTINE(F_TextureSetPriority) { GR_Texture_SetPriority(Id(a[0]), Int32(a[1])); }

// make_color and make_color_rgb share one handler, so they behave the same.
const RFunctionRow kDrawingRows[] = {
    // screen and frame
    {"set_synchronization", F_SetSynchronization, 1},
    {"set_automatic_draw", F_SetAutomaticDraw, 1},
    {"screen_redraw", F_ScreenRedraw, 0},
    {"screen_refresh", F_ScreenRefresh, 0},
    {"screen_wait_vsync", F_ScreenWaitVsync, 0},
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetPixel, 2},
    // colours
    {"draw_set_color", F_DrawSetColor, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColor, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColor, 3},
    {"make_color_rgb", F_MakeColor, 3},
    {"make_color_hsv", F_MakeColorHSV, 3},
    {"color_get_red", F_ColorGetRed, 1},
    {"color_get_green", F_ColorGetGreen, 1},
    {"color_get_blue", F_ColorGetBlue, 1},
    {"color_get_hue", F_ColorGetHue, 1},
    {"color_get_saturation", F_ColorGetSaturation, 1},
    {"color_get_value", F_ColorGetValue, 1},
    {"merge_color", F_MergeColor, 3},
    // blending and clearing
    {"draw_set_blend_mode", F_SetBlendMode, 1},
    {"draw_set_blend_mode_ext", F_SetBlendModeExt, 2},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    // shapes
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_path", F_DrawPath, 4},
    {"draw_point_color", F_DrawPointColor, 3},
    {"draw_line_color", F_DrawLineColor, 6},
    {"draw_line_width_color", F_DrawLineWidthColor, 7},
    {"draw_rectangle_color", F_DrawRectangleColor, 9},
    {"draw_roundrect_color", F_DrawRoundRectColor, 7},
    {"draw_triangle_color", F_DrawTriangleColor, 10},
    {"draw_circle_color", F_DrawCircleColor, 6},
    {"draw_ellipse_color", F_DrawEllipseColor, 7},
    {"draw_set_circle_precision", F_SetCirclePrecision, 1},
    // primitives
    {"draw_primitive_begin", F_PrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_PrimitiveEnd, 0},
    {"draw_vertex", F_Vertex, 2},
    {"draw_vertex_color", F_VertexColor, 4},
    {"draw_vertex_texture", F_VertexTexture, 4},
    {"draw_vertex_texture_color", F_VertexTextureColor, 6},
    // textures
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"background_get_texture", F_BackgroundGetTexture, 1},
    {"texture_exists", F_TextureExists, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1},
    {"texture_set_blending", F_TextureSetBlending, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
};

}  // namespace

// These rows enter the table only when this is called, in the drawing group's place in the
// registration order.
void Function_Graphics_AddDrawing() { Function_AddRows(kDrawingRows); }
