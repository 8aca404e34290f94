/*
 * Holds the helpers the graphics handler groups share, and the family's registration.
 * Function_Graphics_TiledArea asks Function_Graphics_VisibleRect for the area the device's
 * transforms show and intersects it with the room. Function_Graphics_ValueText builds the text
 * shown for a value. Registration first installs the current-font code-page hook that text
 * conversion calls, then adds the four row groups.
 */
#include "builtins/Function_Graphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "builtins/Function_Families.h"
#include "core/Room_Class.h"
#include "core/Support_Text.h"
#include "graphics/Font_Class.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Text.h"
#include "platform/gl/GL_Device.h"
#include "script/Code_Value.h"

namespace {

// The code page of the font text drawing uses now: a sprite font's codes are
// read in the ANSI code page, a rasterised font's in its character set's.
int CurrentFontCodePage() {
    CFont* font = GR_Text_GetFont();
    // With no font set, sprite-font rules apply: ANSI is used.
    if (!font || font->IsSpriteFont()) return kTextAnsiCodePage;
    return font->CodePage();
}

}  // namespace

std::string Function_Graphics_ValueText(const RValue& v, char separator) {
    // Kind 1 is a string value, which is returned unchanged.
    if (v.kind == 1) return v.str;
    // An integral real is written in full, however many digits it has.
    if (std::isfinite(v.val) && v.val == std::nearbyint(v.val)) {
        char buf[400];
        // A 400-byte buffer holds any integral double in fixed form, since the largest has 309
        // digits plus a sign; mapping -0.0 to 0.0 keeps "-0" from appearing.
        auto res = std::to_chars(buf, buf + sizeof buf, v.val == 0 ? 0.0 : v.val, std::chars_format::fixed, 0);
        return std::string(buf, res.ptr);
    }
    std::string s = Value_RealToString(v.val);
    // For example, with ',' as the separator, 3.25 is written "3,25".
    if (separator != '.') std::replace(s.begin(), s.end(), '.', separator);
    return s;
}

bool Function_Graphics_VisibleRect(double& x1, double& y1, double& x2, double& y2) {
    if (!GR_D3D_Device) return false;
    D3DMATRIX w, v, p;
    if (D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_WORLD, &w)) ||
        D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_VIEW, &v)) ||
        D3D_Failed(GR_D3D_Device->GetTransform(D3DTS_PROJECTION, &p)))
        return false;
    double wv[4][4], m[4][4];
    // The loops build m = world × view × projection in the device's row-vector order, in doubles,
    // so a point is the row (x, y, z, 1) times m.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            wv[i][j] = 0;
            for (int k = 0; k < 4; ++k) wv[i][j] += static_cast<double>(w.m[i][k]) * v.m[k][j];
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = 0;
            for (int k = 0; k < 4; ++k) m[i][j] += wv[i][k] * static_cast<double>(p.m[k][j]);
        }
    // A point (x, y, depth) lands at clip (x m00 + y m10 + c0, x m01 + y m11 + c1) / cw.
    double z = GR_3D_Depth;
    double cw = z * m[2][3] + m[3][3];
    double scale = std::fabs(m[0][0]) + std::fabs(m[1][0]) + std::fabs(m[0][1]) + std::fabs(m[1][1]);
    // The clip w must not depend on x or y (m[0][3] and m[1][3] near 0 relative to the 2D scale),
    // or the mapping is perspective; cw must be nonzero to divide by.
    if (!(std::fabs(m[0][3]) <= 1e-9 * scale) || !(std::fabs(m[1][3]) <= 1e-9 * scale) || !(std::fabs(cw) > 0))
        return false;
    double c0 = z * m[2][0] + m[3][0], c1 = z * m[2][1] + m[3][1];
    double det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    // A near-singular 2×2 block, for example a view seen edge-on, could not be inverted, so it
    // counts as not flat.
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-12 * scale * scale)) return false;
    x1 = y1 = INFINITY;
    x2 = y2 = -INFINITY;
    // Each clip corner (±cw, ±cw) is solved back to room x, y by Cramer's rule. Example: with
    // m00=0.01, m11=-0.01, c0=-1, c1=1 and cw=1, corner 0 gives (0, 200) and corner 3 gives (200,
    // 0), so the rectangle is 0..200 on both axes.
    for (int corner = 0; corner < 4; ++corner) {
        double bx = ((corner & 1) ? 1.0 : -1.0) * cw - c0;
        double by = ((corner & 2) ? 1.0 : -1.0) * cw - c1;
        double x = (bx * m[1][1] - by * m[1][0]) / det;
        double y = (by * m[0][0] - bx * m[0][1]) / det;
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
    // Overflow in the divisions can give infinities, and those are refused.
    return std::isfinite(x1) && std::isfinite(x2) && std::isfinite(y1) && std::isfinite(y2);
}

bool Function_Graphics_TiledArea(double mx, double my, double& x, double& y, double& w, double& h) {
    int rw = 0, rh = 0;
    if (Run_CurrentRoom) {
        rw = Run_CurrentRoom->r_width;
        rh = Run_CurrentRoom->r_height;
    } else {
        // Before the first room, the drawing region's size stands in for the room.
        GR_D3D_Get_Region_Size(rw, rh);
    }
    double left = 0, top = 0, right = rw, bottom = rh;
    double vx1, vy1, vx2, vy2;
    // When no flat view is known, the whole room is used.
    if (Function_Graphics_VisibleRect(vx1, vy1, vx2, vy2)) {
        left = std::max(left, vx1 - mx);
        top = std::max(top, vy1 - my);
        right = std::min(right, vx2 + mx);
        bottom = std::min(bottom, vy2 + my);
    }
    // The negated tests also refuse NaN edges.
    if (!(right > left) || !(bottom > top)) return false;
    x = left;
    y = top;
    w = right - left;
    h = bottom - top;
    return true;
}

void Function_Graphics_Register() {
    // The hook is set before any rows are added.
    Text_CurrentFontCodePage = &CurrentFontCodePage;
    Function_Graphics_AddWindow();
    Function_Graphics_AddDrawing();
    Function_Graphics_AddText();
    Function_Graphics_AddTileSurface();
}
