#include "platform/gl/GL_Pixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

D3DMATRIX GL_MatrixProduct(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

namespace {

using GLPixels::Finite;
using GLPixels::Nearest;

// Whether v lies within a thousandth of a whole number.
bool NearWhole(double v) { return Finite(v) && std::abs(v - Nearest(v)) < 1e-3; }

}  // namespace

RPixelMap GL_PixelMap(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& proj, const D3DVIEWPORT8& vp) {
    RPixelMap m;
    const D3DMATRIX t = GL_MatrixProduct(GL_MatrixProduct(world, view), proj);
    // Target pixel = (ndc x + 1) / 2 * width + left, (1 - ndc y) / 2 * height + top.
    const double hw = vp.Width / 2.0, hh = vp.Height / 2.0;
    m.affine = t.m[0][3] == 0 && t.m[1][3] == 0 && t.m[2][3] == 0 && t.m[3][3] == 1;
    m.xx = t.m[0][0] * hw, m.xy = t.m[1][0] * hw, m.xz = t.m[2][0] * hw, m.x0 = (t.m[3][0] + 1) * hw + vp.X;
    m.yx = -t.m[0][1] * hh, m.yy = -t.m[1][1] * hh, m.yz = -t.m[2][1] * hh, m.y0 = (1 - t.m[3][1]) * hh + vp.Y;
    m.upright = m.affine && m.xy == 0 && m.yx == 0 && m.xz == 0 && m.yz == 0 && m.xx != 0 && m.yy != 0;
    m.square = m.upright && m.xx > 0 && std::abs(m.xx - m.yy) <= 1e-6 * m.xx;
    return m;
}

bool RPixelMap::Invert(double px, double py, double z, double& x, double& y) const {
    const double det = xx * yy - xy * yx;
    if (!affine || !(std::abs(det) > 1e-12)) return false;
    const double rx = px - xz * z - x0, ry = py - yz * z - y0;
    x = (yy * rx - xy * ry) / det;
    y = (xx * ry - yx * rx) / det;
    return true;
}

namespace GLPixels {

void NudgeVertex(double& px, double& py) {
    // A vertex on a centre in one axis only lies on a line of centres, which
    // edges through it may meet there too.
    const bool onX = OnCentre(px), onY = OnCentre(py);
    if (onX) px = Nearest(px) - kNudgeX;
    if (onY) py = Nearest(py) - kNudgeY;
}

bool SnapsOntoCentre(double v, double step) {
    if (!Finite(v)) return false;
    const double d = std::abs(v - Nearest(v));
    return d >= kOnCentre && d <= step;
}

bool ClearOfSnapping(double a, double b, double step, double& shift) {
    shift = 0;
    if (!Finite(a) || !Finite(b)) return false;
    // Each edge near a centre goes a little further from it than `step`
    // (by kOnCentre, which also covers the float rounding of the result).
    auto away = [&](double e) {
        const double d = e - Nearest(e), ad = std::abs(d);
        if (ad < kOnCentre || ad > step) return 0.0;
        return (d > 0 ? 1 : -1) * (step + kOnCentre - ad);
    };
    const double sa = away(a), sb = away(b);
    if (sa == 0 && sb == 0) return true;
    if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) return false;
    // Both edges end clear: the far one may have lain just beyond the step
    // from a centre it now comes near, even onto it, where the rasteriser's
    // rule for ties would decide a pixel that was plainly in or out.
    const double s = std::abs(sa) >= std::abs(sb) ? sa : sb;
    for (double e : {a, b})
        if (!(std::abs(e + s - Nearest(e + s)) > step) || FirstCentre(e + s) != FirstCentre(e)) return false;
    shift = s;
    return true;
}

int AxisSpans(double pa, double pb, double spa, double spb, bool colours, RSpan out[3]) {
    const double dir = pb > pa ? 1 : -1, length = (spb - spa) * dir;
    auto at = [&](double u) { return spa + u * dir; };
    auto frac = [&](double u) { return (at(u) - pa) / (pb - pa); };
    const bool outA = colours && (spa - pa) * dir < 0, outB = colours && (spb - pb) * dir > 0;
    int n = 0;
    double a = 0, b = length;
    if (outA) {
        a = std::min(1.0, length);
        out[n++] = {at(0), at(a), frac(0.5), frac(0.5)};
    }
    if (outB && length - a > 0) {
        b = std::max(a, length - 1);
        out[n++] = {at(b), at(length), frac(length - 0.5), frac(length - 0.5)};
    }
    if (b > a) out[n++] = {at(a), at(b), frac(a), frac(b)};
    return n;
}

void LinePixels(double x1, double y1, double x2, double y2, std::vector<RPixelQuad>& out) {
    out.clear();
    const double dx = x2 - x1, dy = y2 - y1;
    if (!Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2) || (dx == 0 && dy == 0)) return;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Along the major axis a (minor b): the pixels from the start's to the
    // one before the end's, whichever way the line runs.
    const double a1 = xMajor ? x1 : y1, a2 = xMajor ? x2 : y2, b1 = xMajor ? y1 : x1;
    const double da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    double first, last;
    if (da > 0) {
        first = PointPixel(a1);
        last = PointPixel(a2) - 1;
    } else {
        first = FirstCentre(a2 + 0.5);
        last = FirstCentre(a1 + 0.5) - 1;
    }
    // Across: at each step the pixel whose span holds the line there. Steps
    // of one pixel across make one run.
    auto across = [&](double a) { return PointPixel(b1 + (a - a1) * db / da); };
    auto add = [&](double from, double to, double b) {
        const double lo = from - 0.5, hi = to + 0.5;
        const double as[4] = {lo, hi, hi, lo}, bs[4] = {b - 0.5, b - 0.5, b + 0.5, b + 0.5};
        RPixelQuad q;
        for (int i = 0; i < 4; ++i) {
            q.x[i] = xMajor ? as[i] : bs[i];
            q.y[i] = xMajor ? bs[i] : as[i];
            q.t[i] = (as[i] - a1) / da;
        }
        out.push_back(q);
    };
    if (!(last >= first) || last - first > 1e6) return;
    double runFrom = first, runB = across(first);
    for (double a = first + 1; a <= last; ++a) {
        const double b = across(a);
        if (b == runB) continue;
        add(runFrom, a - 1, runB);
        runFrom = a;
        runB = b;
    }
    add(runFrom, last, runB);
}

bool TexelEdgesOnPixelEdges(double edge, double pixels, double t0, double t1, double size) {
    const double first = t0 * size, texels = (t1 - t0) * size;
    if (!(texels >= 1) || !NearWhole(first) || !NearWhole(texels)) return false;
    const double per = pixels / Nearest(texels);
    return NearWhole(edge + 0.5) && per >= 1 - 1e-3 && NearWhole(per);
}

bool WholePixelMove(const RPixelMap& m, double x, double y) {
    if (!m.upright || x != Nearest(x) || y != Nearest(y)) return false;
    if (std::abs(m.xx - 1) > 1e-6 || std::abs(m.yy - 1) > 1e-6) return false;
    return NearWhole(m.x0) && NearWhole(m.y0);
}

}  // namespace GLPixels
