/*
 * Immediate 2D drawing of points, lines, triangles, rectangles, ellipses, rounded rectangles,
 * buttons, health bars and user-built primitives on the Direct3D device, plus conversions between
 * TColor (0x00BBGGRR) and device ARGB (0xAARRGGBB). Each shape writes its vertices into the shared
 * g_shape buffer with Put, taking z from GR_3D_Depth, and Send then draws them untextured in one
 * DrawPrimitiveUP call, so shapes are drawn one at a time. The current colour is kept in ARGB with
 * the draw alpha in its top byte, and the colour-taking variants add the current alpha through
 * WithDrawAlpha. Circle shapes read cosine and sine tables built for GR_Draw_CirclePrecision; user
 * primitives collect in g_prim between GR_Draw_PrimitiveBegin and GR_Draw_PrimitiveEnd.
 */
#include "graphics/Graphics_Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "platform/gl/GL_Device.h"

// Current colour in device ARGB with the draw alpha already in the top byte; starts as opaque
// black.
uint32_t GR_Draw_Color = 0xFF000000u;
double GR_Draw_Alpha = 1.0;
int GR_Draw_CirclePrecision = 24;

namespace {

// Upper bound of GR_Draw_CirclePrecision; it sizes the tables (one extra entry for the closing
// angle) and g_shape (room for a round rectangle's n + 6 vertices).
constexpr int kMaxPrecision = 64;
double g_cos[kMaxPrecision + 1], g_sin[kMaxPrecision + 1];
bool g_tablesMade = false;
GR_VertexColor g_shape[kMaxPrecision + 6];

// Vertices collected between GR_Draw_PrimitiveBegin and GR_Draw_PrimitiveEnd; kind goes to the
// device as a D3DPRIMITIVETYPE value.
struct RPrimitive {
    int kind = 0;
    int texture = -1;
    int count = 0;
    GR_VertexTexture verts[1001];
};
RPrimitive g_prim;

// Entry k holds the angle 2πk/n, so entry n repeats entry 0 and closes a full turn.
void MakeTables() {
    int n = GR_Draw_CirclePrecision;
    for (int k = 0; k <= n; ++k) {
        g_cos[k] = std::cos(2.0 * M_PI * k / n);
        g_sin[k] = std::sin(2.0 * M_PI * k / n);
    }
    g_tablesMade = true;
}

void Tables() {
    if (!g_tablesMade) MakeTables();
}

// NaN and values at or below 0 give 0, values at 1 and above give 255; e.g. 0.5 gives
// nearbyint(127.5) = 128 under the default rounding.
uint32_t AlphaByte(double alpha) {
    if (std::isnan(alpha)) return 0;
    double a = std::nearbyint(alpha * 255.0);
    return a <= 0 ? 0u : a >= 255 ? 255u : static_cast<uint32_t>(a);
}

// A TColor with the current draw alpha.
uint32_t WithDrawAlpha(uint32_t c) { return GR_ColorToARGB(c, GR_Draw_Alpha); }

// Writes into the shared vertex buffer that the next Send draws; z is read from GR_3D_Depth at the
// time of the call.
void Put(int i, double x, double y, uint32_t color) {
    g_shape[i].x = static_cast<float>(x);
    g_shape[i].y = static_cast<float>(y);
    g_shape[i].z = static_cast<float>(GR_3D_Depth);
    g_shape[i].color = color;
}

// Unbinding the texture leaves the shape with only its vertex colours; with no device nothing is
// drawn.
void Send(D3DPRIMITIVETYPE type, uint32_t count) {
    if (!GR_D3D_Device) return;
    GR_D3D_Device->SetTexture(0, nullptr);
    GR_D3D_Device->SetVertexShader(GR_FVF_VertexColor);
    GR_D3D_Device->DrawPrimitiveUP(type, count, g_shape, sizeof(GR_VertexColor));
}

bool IsWhole(double v) { return v == std::floor(v); }

// Orders the corners and moves a whole-number right or bottom edge 0.01 further; e.g. (10,10,0,0)
// gives l=t=0 and r=b=10.01.
void RectCorners(double x1, double y1, double x2, double y2, double& l, double& t, double& r, double& b) {
    l = std::min(x1, x2);
    r = std::max(x1, x2);
    t = std::min(y1, y2);
    b = std::max(y1, y2);
    if (IsWhole(r)) r += 0.01;
    if (IsWhole(b)) b += 0.01;
}

// Corners run clockwise from top-left with colours c1..c4; the outline repeats the first corner as
// a fifth vertex to close the line strip, and the fill is two fan triangles.
void RectGeneral(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                 bool outline) {
    double l, t, r, b;
    RectCorners(x1, y1, x2, y2, l, t, r, b);
    Put(0, l, t, c1);
    Put(1, r, t, c2);
    Put(2, r, b, c3);
    Put(3, l, b, c4);
    if (outline) {
        Put(4, l, t, c1);
        Send(D3DPT_LINESTRIP, 4);
    } else {
        Send(D3DPT_TRIANGLEFAN, 2);
    }
}

}  // namespace

uint32_t GR_ColorToARGB(uint32_t color, double alpha) {
    return (AlphaByte(alpha) << 24) | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// Keeps the colour bits and replaces only the alpha byte; NaN or a non-positive alpha gives 0.
uint32_t GR_SetARGBAlpha(uint32_t argb, double alpha) {
    uint32_t a = 0;
    if (alpha > 0) {
        double r = std::nearbyint(alpha * 255.0);
        a = r >= 255 ? 255u : static_cast<uint32_t>(r);
    }
    return (argb & 0xFFFFFFu) | (a << 24);
}

// Undoes GR_ColorToARGB's channel swap; the alpha byte is dropped.
uint32_t GR_ARGBToColor(uint32_t argb) { return ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF); }

// Mixes the blue, green and red bytes separately with weight f on c2, clamping each to 0..255, so
// f outside 0..1 still gives valid bytes; the top byte is 0. E.g. black and 0x0000FF at f 0.5 give
// 0x000080.
uint32_t GR_MergeColor(uint32_t c1, uint32_t c2, double f) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        double a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        double v = std::nearbyint((1 - f) * a + f * b);
        uint32_t ch = std::isnan(v) ? 0u : v <= 0 ? 0u : v >= 255 ? 255u : static_cast<uint32_t>(v);
        out |= ch << shift;
    }
    return out;
}

// The alpha comes from GR_Draw_Alpha now; a later GR_Draw_SetAlpha rewrites only the top byte.
void GR_Draw_SetColor(uint32_t color) { GR_Draw_Color = GR_ColorToARGB(color, GR_Draw_Alpha); }

// NaN counts as fully opaque; other values are clamped to 0..1.
void GR_Draw_SetAlpha(double alpha) {
    if (std::isnan(alpha)) alpha = 1.0;
    GR_Draw_Alpha = std::clamp(alpha, 0.0, 1.0);
    GR_Draw_Color = GR_SetARGBAlpha(GR_Draw_Color, GR_Draw_Alpha);
}

uint32_t GR_Draw_GetColor() { return GR_ARGBToColor(GR_Draw_Color); }
double GR_Draw_GetAlpha() { return GR_Draw_Alpha; }
uint32_t GR_Draw_GetColorARGB() { return GR_Draw_Color; }

// The clear colour is always opaque, and the depth buffer is reset to 1 together with the target.
void GR_Draw_Clear(uint32_t color) {
    if (!GR_D3D_Device) return;
    uint32_t c = 0xFF000000u | ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    GR_D3D_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c, 1.0f, 0);
}

void GR_Draw_ClearAlpha(uint32_t color, double alpha) {
    if (!GR_D3D_Device) return;
    GR_D3D_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, GR_ColorToARGB(color, alpha), 1.0f, 0);
}

void GR_Draw_Point(double x, double y) {
    Put(0, x, y, GR_Draw_Color);
    Send(D3DPT_POINTLIST, 1);
}

void GR_Draw_PointColor(double x, double y, uint32_t c) {
    Put(0, x + 0.01, y + 0.01, WithDrawAlpha(c));
    Send(D3DPT_POINTLIST, 1);
}

// Both ends are moved 0.01 right and down before drawing.
void GR_Draw_Line(double x1, double y1, double x2, double y2) {
    Put(0, x1 + 0.01, y1 + 0.01, GR_Draw_Color);
    Put(1, x2 + 0.01, y2 + 0.01, GR_Draw_Color);
    Send(D3DPT_LINELIST, 1);
}

void GR_Draw_LineColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
    Put(0, x1 + 0.01, y1 + 0.01, WithDrawAlpha(c1));
    Put(1, x2 + 0.01, y2 + 0.01, WithDrawAlpha(c2));
    Send(D3DPT_LINELIST, 1);
}

// The four corners lie half the width to each side, perpendicular to the line; e.g. (0,0)-(10,0)
// with w 4 gives (0,2), (10,2), (10,-2), (0,-2). A zero-length line draws nothing.
static void WideLine(double x1, double y1, double x2, double y2, double w, uint32_t c1, uint32_t c2) {
    double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return;
    double ox = dy * w / 2 / len, oy = dx * w / 2 / len;
    Put(0, x1 - ox, y1 + oy, c1);
    Put(1, x2 - ox, y2 + oy, c2);
    Put(2, x2 + ox, y2 - oy, c2);
    Put(3, x1 + ox, y1 - oy, c1);
    Send(D3DPT_TRIANGLEFAN, 2);
}

void GR_Draw_LineWidth(double x1, double y1, double x2, double y2, double w) {
    WideLine(x1, y1, x2, y2, w, GR_Draw_Color, GR_Draw_Color);
}

void GR_Draw_LineWidthColor(double x1, double y1, double x2, double y2, double w, uint32_t c1, uint32_t c2) {
    WideLine(x1, y1, x2, y2, w, WithDrawAlpha(c1), WithDrawAlpha(c2));
}

// The outline closes by repeating the first corner as a fourth vertex of a three-segment strip.
static void TriangleGeneral(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, bool outline) {
    Put(0, x1, y1, c1);
    Put(1, x2, y2, c2);
    Put(2, x3, y3, c3);
    if (outline) {
        Put(3, x1, y1, c1);
        Send(D3DPT_LINESTRIP, 3);
    } else {
        Send(D3DPT_TRIANGLELIST, 1);
    }
}

void GR_Draw_Triangle(double x1, double y1, double x2, double y2, double x3, double y3, bool outline) {
    TriangleGeneral(x1, y1, x2, y2, x3, y3, GR_Draw_Color, GR_Draw_Color, GR_Draw_Color, outline);
}

void GR_Draw_TriangleColor(double x1, double y1, double x2, double y2, double x3, double y3, uint32_t c1, uint32_t c2,
                           uint32_t c3, bool outline) {
    TriangleGeneral(x1, y1, x2, y2, x3, y3, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline);
}

void GR_Draw_Rectangle(double x1, double y1, double x2, double y2, bool outline) {
    uint32_t c = GR_Draw_Color;
    RectGeneral(x1, y1, x2, y2, c, c, c, c, outline);
}

void GR_Draw_RectangleColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, bool outline) {
    RectGeneral(x1, y1, x2, y2, WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4), outline);
}

// The outline starts at the point before angle 0 (index n-1), so its strip of n segments ends
// where it began; the fill is a fan around the centre through n+1 edge points, entry n repeating
// entry 0. The centre colour is used only when filled.
void GR_Draw_EllipseGeneral(uint32_t centre, uint32_t edge, bool outline, double x1, double y1, double x2, double y2) {
    Tables();
    int n = GR_Draw_CirclePrecision;
    double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    if (outline) {
        Put(0, cx + rx * g_cos[n - 1], cy + ry * g_sin[n - 1], edge);
        for (int k = 0; k < n; ++k) Put(k + 1, cx + rx * g_cos[k], cy + ry * g_sin[k], edge);
        Send(D3DPT_LINESTRIP, static_cast<uint32_t>(n));
    } else {
        Put(0, cx, cy, centre);
        for (int k = 0; k <= n; ++k) Put(k + 1, cx + rx * g_cos[k], cy + ry * g_sin[k], edge);
        Send(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(n));
    }
}

void GR_Draw_Circle(double x, double y, double r, bool outline) {
    GR_Draw_EllipseGeneral(GR_Draw_Color, GR_Draw_Color, outline, x - r, y - r, x + r, y + r);
}

void GR_Draw_CircleColor(double x, double y, double r, uint32_t c1, uint32_t c2, bool outline) {
    GR_Draw_EllipseGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x - r, y - r, x + r, y + r);
}

void GR_Draw_Ellipse(double x1, double y1, double x2, double y2, bool outline) {
    GR_Draw_EllipseGeneral(GR_Draw_Color, GR_Draw_Color, outline, x1, y1, x2, y2);
}

void GR_Draw_EllipseColor(double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2, bool outline) {
    GR_Draw_EllipseGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x1, y1, x2, y2);
}

// Corner sizes are cut to the rectangle's size; each quarter ellipse of radii cw/2 and ch/2 is
// shifted from the centre by mx, my toward its corner, so neighbouring quarters are joined by
// straight segments. With n a multiple of 4 each quarter gives q+1 points (n+4 in all), and
// copying point 1 to the end closes the ring.
void GR_Draw_RoundRectGeneral(uint32_t centre, uint32_t edge, bool outline, double left, double top, double right,
                              double bottom, double cornerW, double cornerH) {
    Tables();
    double l, t, r, b;
    RectCorners(left, top, right, bottom, l, t, r, b);
    double width = r - l, height = b - t;
    double cw = std::min(cornerW, width), ch = std::min(cornerH, height);
    double cx = (l + r) / 2, cy = (t + b) / 2;
    double mx = (width - cw) / 2, my = (height - ch) / 2;
    int n = GR_Draw_CirclePrecision, q = n / 4;
    // The ring: four quarter ellipses joined by the straight edges, closed.
    int i = 1;
    auto ring = [&](int from, int to, double sx, double sy) {
        for (int k = from; k <= to; ++k) Put(i++, cx + sx + cw / 2 * g_cos[k], cy + sy + ch / 2 * g_sin[k], edge);
    };
    ring(0, q, mx, my);
    ring(q, 2 * q, -mx, my);
    ring(2 * q, 3 * q, -mx, -my);
    ring(3 * q, n, mx, -my);
    g_shape[i++] = g_shape[1];
    // i - 1 == n + 5 ring points
    if (outline) {
        // The outline drops the centre slot by shifting the ring down one place, leaving n+5
        // points for n+4 line segments.
        for (int k = 0; k < n + 5; ++k) g_shape[k] = g_shape[k + 1];
        Send(D3DPT_LINESTRIP, static_cast<uint32_t>(n + 4));
    } else {
        // The fill uses slot 0 as the fan's centre: n+6 vertices give n+4 triangles.
        Put(0, cx, cy, centre);
        Send(D3DPT_TRIANGLEFAN, static_cast<uint32_t>(n + 4));
    }
}

void GR_Draw_RoundRect(double x1, double y1, double x2, double y2, double cornerW, double cornerH, bool outline) {
    GR_Draw_RoundRectGeneral(GR_Draw_Color, GR_Draw_Color, outline, x1, y1, x2, y2, cornerW, cornerH);
}

void GR_Draw_RoundRectColor(double x1, double y1, double x2, double y2, double cornerW, double cornerH, uint32_t c1,
                            uint32_t c2, bool outline) {
    GR_Draw_RoundRectGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x1, y1, x2, y2, cornerW, cornerH);
}

// The head is size long, but no longer than the line, and its base reaches h/3 to each side; e.g.
// (0,0)-(10,0) with size 6 gives the head (4,2), (10,0), (4,-2). A zero-length arrow draws
// nothing.
void GR_Draw_Arrow(double x1, double y1, double x2, double y2, double size) {
    double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) return;
    GR_Draw_Line(x1, y1, x2, y2);
    double h = std::min(size, len), hx = dx * h / len, hy = dy * h / len;
    GR_Draw_Triangle(x2 - hx - hy / 3, y2 - hy + hx / 3, x2, y2, x2 - hx + hy / 3, y2 - hy - hx / 3, false);
}

// When up, the top-left triangle is light and the bottom-right dark (swapped when down); the inner
// rectangle, 2 units in, is then filled with the current draw colour.
void GR_Draw_Button(double x1, double y1, double x2, double y2, bool up) {
    uint32_t light = WithDrawAlpha(up ? 0xFFFFFF : 0x808080), dark = WithDrawAlpha(up ? 0x808080 : 0xFFFFFF);
    TriangleGeneral(x1, y1, x2, y1, x1, y2, light, light, light, false);
    TriangleGeneral(x1, y2, x2, y1, x2, y2, dark, dark, dark, false);
    GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

// The back and its border are drawn only with showback; the filled part gets its own border
// whenever showborder is set.
void GR_Draw_Healthbar(double x1, double y1, double x2, double y2, double amount, uint32_t backColor, uint32_t minColor,
                       uint32_t midColor, uint32_t maxColor, int direction, bool showback, bool showborder) {
    uint32_t black = WithDrawAlpha(0);
    if (showback) {
        uint32_t c = WithDrawAlpha(backColor);
        RectGeneral(x1, y1, x2, y2, c, c, c, c, false);
        if (showborder) RectGeneral(x1, y1, x2, y2, black, black, black, black, true);
    }
    // NaN counts as empty; amounts are percentages clamped to 0..100.
    if (std::isnan(amount)) amount = 0;
    amount = std::clamp(amount, 0.0, 100.0);
    double f = amount / 100;
    double l = x1, t = y1, r = x2, b = y2;
    // Direction 1 fills from the right edge, 2 from the top down, 3 from the bottom up, and any
    // other value from the left.
    switch (direction) {
    case 1: l = x2 - (x2 - x1) * f; break;
    case 2: b = y1 + (y2 - y1) * f; break;
    case 3: t = y2 - (y2 - y1) * f; break;
    default: r = x1 + (x2 - x1) * f; break;
    }
    // The colour goes from min to mid over 0..50 and from mid to max over 50..100; e.g. amount 75
    // mixes mid and max at 0.5.
    uint32_t col = amount <= 50 ? GR_MergeColor(minColor, midColor, amount / 50)
                                : GR_MergeColor(midColor, maxColor, (amount - 50) / 50);
    uint32_t c = WithDrawAlpha(col);
    RectGeneral(l, t, r, b, c, c, c, c, false);
    if (showborder) RectGeneral(l, t, r, b, black, black, black, black, true);
}

// Clamped to 4..64 and rounded down to a multiple of 4, so the round rectangle's quarters split
// evenly; e.g. 30 becomes 28. The tables are rebuilt at once.
void GR_Draw_SetCirclePrecision(int n) {
    n = std::clamp(n, 4, kMaxPrecision);
    n -= n % 4;
    GR_Draw_CirclePrecision = n;
    MakeTables();
}

// Starts a new primitive, discarding any vertices not yet drawn.
void GR_Draw_PrimitiveBegin(int kind, int texture) {
    g_prim.kind = kind;
    g_prim.texture = texture;
    g_prim.count = 0;
}

// Vertices beyond the 1001st are dropped without notice.
static void AddVertex(double x, double y, uint32_t color, double u, double v) {
    if (g_prim.count > 1000) return;
    GR_VertexTexture& p = g_prim.verts[g_prim.count++];
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.z = static_cast<float>(GR_3D_Depth);
    p.color = color;
    p.u = static_cast<float>(u);
    p.v = static_cast<float>(v);
}

void GR_Draw_Vertex(double x, double y) { AddVertex(x, y, GR_Draw_Color, 0, 0); }
// Uses the given alpha, not the draw alpha.
void GR_Draw_VertexColor(double x, double y, uint32_t c, double alpha) {
    AddVertex(x, y, GR_ColorToARGB(c, alpha), 0, 0);
}
void GR_Draw_VertexTexture(double x, double y, double u, double v) { AddVertex(x, y, GR_Draw_Color, u, v); }
void GR_Draw_VertexTextureColor(double x, double y, double u, double v, uint32_t c, double alpha) {
    AddVertex(x, y, GR_ColorToARGB(c, alpha), u, v);
}

// The primitive count follows from the vertex count per kind: a point list takes 1 vertex each, a
// line list 2, a line strip n-1, a triangle list 3, strips and fans n-2; e.g. 7 vertices in a
// triangle list draw 2 triangles and the last vertex is ignored. Unknown kinds or too few vertices
// draw nothing.
void GR_Draw_PrimitiveEnd() {
    int n = g_prim.count, count;
    switch (g_prim.kind) {
    case 1: count = n; break;
    case 2: count = n / 2; break;
    case 3: count = n - 1; break;
    case 4: count = n / 3; break;
    case 5:
    case 6: count = n - 2; break;
    default: return;
    }
    if (count < 1 || !GR_D3D_Device) return;
    // The texture is bound only for this draw and unbound afterwards.
    GR_Texture_Set(g_prim.texture);
    GR_D3D_Device->SetVertexShader(GR_FVF_VertexTexture);
    GR_D3D_Device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(g_prim.kind), static_cast<uint32_t>(count),
                                   g_prim.verts, sizeof(GR_VertexTexture));
    GR_D3D_Device->SetTexture(0, nullptr);
}
