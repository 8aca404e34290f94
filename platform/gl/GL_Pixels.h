#pragma once
// Which pixels a primitive covers, worked out without GL.
//
// Target pixels are counted as Direct3D 8 counts them: pixel (i, j) has its
// centre at the whole coordinates (i, j), and a pixel is inside a triangle
// when its centre is; a centre exactly on an edge is inside when the edge is
// a left or a top one (the top-left rule). GL fixes only the rule for
// centres clearly inside or outside: where a centre lies on an edge, or
// within the step to which a rasteriser snaps vertices (OpenGL asks for at
// least 4 bits below the pixel), drivers decide differently. So the device
// never hands GL an edge there: upright edges near a centre go to the pixel
// boundary on the same side of it (SafeEdge), points and lines become the
// quads of the pixels Direct3D gives them, and every remaining vertex on a
// centre moves off it towards the top left (NudgeVertex).
#include <cstdint>
#include <vector>

#include "platform/gl/D3D_Types.h"

// a * b, row vectors times matrices as Direct3D multiplies them.
D3DMATRIX GL_MatrixProduct(const D3DMATRIX& a, const D3DMATRIX& b);

// How vertex coordinates reach target pixels under the world, view and
// projection transforms and the viewport.
struct RPixelMap {
    // Target x and y are affine in the vertex (no perspective divide):
    // px = xx * x + xy * y + xz * z + x0, py = yx * x + yy * y + yz * z + y0.
    bool affine = false;
    // Affine and axis-aligned: px depends on x alone, py on y alone, and
    // neither scale is 0 (either may be negative: a mirror).
    bool upright = false;
    // Upright, both scales positive and equal: squares stay squares.
    bool square = false;
    double xx = 0, xy = 0, xz = 0, x0 = 0;
    double yx = 0, yy = 0, yz = 0, y0 = 0;

    double X(double x, double y, double z) const { return xx * x + xy * y + xz * z + x0; }
    double Y(double x, double y, double z) const { return yx * x + yy * y + yz * z + y0; }
    // The vertex x and y (at depth z) that land on target (px, py); the map
    // is affine and its x-y part invertible.
    bool Invert(double px, double py, double z, double& x, double& y) const;
};

// The map of `world` * `view` * `proj` and the viewport.
RPixelMap GL_PixelMap(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& proj, const D3DVIEWPORT8& vp);

namespace GLPixels {

// A coordinate this close to a pixel centre is on it: what the float
// transforms leave of a whole number.
constexpr double kOnCentre = 1.0 / 1024;
// The coarsest step a conformant rasteriser may snap a vertex to (4 bits
// below the pixel): an edge or vertex nearer than this to a pixel centre may
// land on either side of it, depending on the driver.
constexpr double kSubpixelStep = 1.0 / 16;
// How far NudgeVertex moves a vertex off a centre, left and up: more than
// half a 4-bit step, so no snapping brings it back; x twice y, so that a
// centre on an edge through the vertex falls where the top-left rule puts
// it for every edge steeper than one in two.
constexpr double kNudgeX = 2.0 / 16, kNudgeY = 1.0 / 16;

// Whether `v` is finite and not huge: the checks below hold for it.
inline bool Finite(double v) { return v < 1e15 && v > -1e15; }
// The whole number nearest `v` (without a call into the maths library:
// these run for every vertex drawn); `v` is Finite.
inline double Nearest(double v) { return static_cast<double>(static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5)); }

// Two coordinates at a time, for the checks below that run on every corner
// or edge drawn.
using RTwo = double __attribute__((vector_size(16)));
using RTwoMask = long long __attribute__((vector_size(16)));
inline RTwo TwoOf(double v) { return RTwo{v, v}; }
inline RTwo TwoAbs(RTwo v) { return reinterpret_cast<RTwo>(reinterpret_cast<RTwoMask>(v) & 0x7FFFFFFFFFFFFFFFLL); }
// For each of two coordinates, whether it is Finite, and how far it lies
// from the nearest pixel centre: adding and taking away 1.5 * 2^52 rounds a
// coordinate below 2^51 to a whole number (ties to even, where Nearest takes
// them away from zero: a fraction of exactly one half lies far from every
// test here), with no conversion and no branch.
inline RTwoMask TwoFinite(RTwo v) { return TwoAbs(v) < TwoOf(1e15); }
inline RTwo TwoFromCentre(RTwo v) { return TwoAbs(v - ((v + TwoOf(6755399441055744.0)) - TwoOf(6755399441055744.0))); }

// Whether one of the N coordinates at `v` (N even) is Finite and lies within
// `within` of a pixel centre (`within` at most 1/4): OnCentre for kOnCentre,
// NearCentre for kSubpixelStep.
template <int N>
inline bool AnyWithin(const double (&v)[N], double within) {
    static_assert(N % 2 == 0);
    RTwoMask any{0, 0};
    for (int i = 0; i < N; i += 2) {
        RTwo t;
        __builtin_memcpy(&t, v + i, sizeof t);
        any |= TwoFinite(t) & (TwoFromCentre(t) < TwoOf(within));
    }
    return (any[0] | any[1]) != 0;
}

// The target pixels of four corners (x, y, z) under `m` into `out`, x of
// each then y of each: the sums of RPixelMap::X and Y in their order, two
// corners at a time, so each comes out to the bit as those give it.
inline void MapCorners(const RPixelMap& m, const float x[4], const float y[4], const float z[4], double out[8]) {
    const RTwo xx = TwoOf(m.xx), xy = TwoOf(m.xy), xz = TwoOf(m.xz), x0 = TwoOf(m.x0);
    const RTwo yx = TwoOf(m.yx), yy = TwoOf(m.yy), yz = TwoOf(m.yz), y0 = TwoOf(m.y0);
    for (int i = 0; i < 4; i += 2) {
        const RTwo xs{x[i], x[i + 1]}, ys{y[i], y[i + 1]}, zs{z[i], z[i + 1]};
        const RTwo px = xx * xs + xy * ys + xz * zs + x0, py = yx * xs + yy * ys + yz * zs + y0;
        __builtin_memcpy(out + i, &px, sizeof px);
        __builtin_memcpy(out + 4 + i, &py, sizeof py);
    }
}

// Whether no corner of the quad `v` (each corner's first bytes its x, y and
// z as floats) that MapCorners gives under `m` lies on a pixel centre in x
// or y (OnCentre) without a doubt, worked out on the way, x and y of a
// corner at once, without testing for Finite: false also for some corners
// not Finite (then the placing decides). An upright map leaves out the
// terms it has as zeros, which give the same sums for finite corners.
inline bool CornersOffCentres(const RPixelMap& m, const uint8_t* const v[4]) {
    using RTwoFloats = float __attribute__((vector_size(8)));
    RTwoMask on{0, 0};
    auto test = [&](RTwo p) { on |= TwoFromCentre(p) < TwoOf(kOnCentre); };
    if (m.upright) {
        const RTwo c{m.xx, m.yy}, c0{m.x0, m.y0};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            RTwoFloats xy;
            __builtin_memcpy(&xy, v[i], sizeof xy);
            test(__builtin_convertvector(xy, RTwo) * c + c0);
        }
    } else {
        const RTwo cx{m.xx, m.yx}, cy{m.xy, m.yy}, cz{m.xz, m.yz}, c0{m.x0, m.y0};
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            float f[3];
            __builtin_memcpy(f, v[i], sizeof f);
            test(TwoOf(f[0]) * cx + TwoOf(f[1]) * cy + TwoOf(f[2]) * cz + c0);
        }
    }
    return (on[0] | on[1]) == 0;
}

// The first pixel centre at or after `edge` along its axis (a centre on the
// edge counts).
inline double FirstCentre(double edge) {
    // ceil(edge - kOnCentre) without the maths library.
    const double e = edge - kOnCentre;
    if (!Finite(e)) return e;
    const double n = static_cast<double>(static_cast<int64_t>(e));  // towards zero
    return n < e ? n + 1 : n;
}
// Whether `v` lies on a pixel centre (within kOnCentre of it).
inline bool OnCentre(double v) {
    if (!Finite(v)) return false;
    const double d = v - Nearest(v);
    return d < kOnCentre && d > -kOnCentre;
}
// Whether `v` lies within kSubpixelStep of a pixel centre.
inline bool NearCentre(double v) {
    if (!Finite(v)) return false;
    const double d = v - Nearest(v);
    return d < kSubpixelStep && d > -kSubpixelStep;
}
// An upright edge at `edge` (target pixels), moved onto the pixel boundary
// beside it when it lies near a centre, with that centre on the side the
// top-left rule puts it: the same centres lie on each side of the result as
// of the edge, and none near it. Elsewhere the edge stays.
inline double SafeEdge(double edge) { return NearCentre(edge) ? FirstCentre(edge) - 0.5 : edge; }
// Whether no pixel centre lies between the upright edges at `a` and `b`
// (either way round), both clear of centres (SafeEdge): a rectangle between
// them covers no pixel on any driver. False where either is not finite.
inline bool NoCentreBetween(double a, double b) {
    const double lo = a < b ? a : b, hi = a < b ? b : a;
    return Finite(lo) && Finite(hi) && !(FirstCentre(lo) < hi);
}
// A triangle vertex (target pixels) moved off a pixel centre it lies on in
// either axis: left by kNudgeX and up by kNudgeY from it, so that a centre
// on an edge through the vertex falls inside when the top-left rule says so.
// A vertex merely near a centre stays: moving it would move the texels of
// everything it maps (a rasteriser with finer steps than 4 bits, as every
// one in use here, places it right as it is).
void NudgeVertex(double& px, double& py);

// Whether an edge at `v` lies within `step` of a pixel centre without lying
// on it: a rasteriser that snaps edges to `step` may put that centre on
// either side of it.
bool SnapsOntoCentre(double v, double step);
// The shift along one axis that takes both edges of an upright span, at `a`
// and `b` (target pixels), clear of the pixel centres a rasteriser snapping
// edges to `step` may move across (SnapsOntoCentre), each edge away from the
// centre it lies near, with the same centres inside the span as before and
// both edges further than `step` from every centre after it: into `shift`
// (0 where neither edge is near one). False where no one shift does (edges
// near centres on opposite sides, an edge on a centre that the shift would
// move, or one that the shift would bring near a centre). A square keeps
// its size and pixels this way; what it shows moves with it by the same
// amount.
bool ClearOfSnapping(double a, double b, double step, double& shift);
// Whether the N edges at `v` (N even) are all Finite and further than
// `step` from every pixel centre: ClearOfSnapping then keeps a span between
// two of them where it is.
template <int N>
inline bool AllClearOfSnapping(const double (&v)[N], double step) {
    static_assert(N % 2 == 0);
    RTwoMask all{-1, -1};
    for (int i = 0; i < N; i += 2) {
        RTwo t;
        __builtin_memcpy(&t, v + i, sizeof t);
        all &= TwoFinite(t) & (TwoFromCentre(t) > TwoOf(step));
    }
    return (all[0] & all[1]) != 0;
}

// NoCentreBetween(a[0], b[0]) || NoCentreBetween(a[1], b[1]), both spans in
// one pass: the first centre from the lower edge comes from rounding as in
// TwoFromCentre, exact for Finite coordinates.
inline bool NoCentreBetweenEither(RTwo a, RTwo b) {
    const RTwoMask less = a < b;  // as NoCentreBetween orders them, a NaN too
    const RTwoMask ra = reinterpret_cast<RTwoMask>(a), rb = reinterpret_cast<RTwoMask>(b);
    const RTwo lo = reinterpret_cast<RTwo>((less & ra) | (~less & rb));
    const RTwo hi = reinterpret_cast<RTwo>((less & rb) | (~less & ra));
    const RTwo e = lo - TwoOf(kOnCentre);
    const RTwo r = (e + TwoOf(6755399441055744.0)) - TwoOf(6755399441055744.0);
    const RTwo first = r + reinterpret_cast<RTwo>((r < e) & reinterpret_cast<RTwoMask>(TwoOf(1.0)));
    const RTwoMask none = TwoFinite(lo) & TwoFinite(hi) & ~(first < hi);
    return (none[0] | none[1]) != 0;
}

// The pixel of a point at (px, py): Direct3D draws a point as the one-pixel
// square around it, so its pixel is the first centre of the square's span.
inline double PointPixel(double p) { return FirstCentre(p - 0.5); }

// A quad of target pixels: corners (x, y) in order round it, each with its
// fraction t of the way along the line it belongs to.
struct RPixelQuad {
    double x[4], y[4], t[4];
};
// A piece of one axis of an upright rectangle: from `from` to `to` in
// target pixels (in the direction from its first edge to its second), with
// the fractions of the way across the rectangle (0 at its first edge, 1 at
// its second) whose colours and texture coordinates it has there.
struct RSpan {
    double from, to, sFrom, sTo;
};
// The pieces into `out` (at most 3; the count returned) of one axis of an
// upright rectangle whose edges lie at target pixels pa and pb and go to GL
// at spa and spb (SafeEdge). `colours`: the corners' colours differ. Where
// such an edge moved outwards, the pixels beyond the old edge would take
// colours from beyond the corners, which a colour cannot hold: the
// outermost pixel becomes a strip of one colour, that of its centre, which
// lies inside.
int AxisSpans(double pa, double pb, double spa, double spb, bool colours, RSpan out[3]);

// The pixels Direct3D's rule gives a line from (x1, y1) to (x2, y2) (target
// pixels): along its major axis from the pixel of the start (included) to
// the pixel of the end (left out), whichever way it runs, and at each step
// the pixel across whose span holds the line. Into `out` as upright quads
// with their edges on pixel boundaries, one for each run of pixels in a row
// (or column); empty for a line that covers nothing.
void LinePixels(double x1, double y1, double x2, double y2, std::vector<RPixelQuad>& out);

// Whether a square's texels along one axis begin and end on pixel edges:
// its first edge at target pixel `edge`, `pixels` long, showing texture
// coordinates t0 to t1 of a texture `size` texels long, a whole number of
// pixels to each texel.
bool TexelEdgesOnPixelEdges(double edge, double pixels, double t0, double t1, double size);
// The same with one pixel to each texel: every pixel centre on a texel
// centre. Inline: it runs for every rectangle that may be sampled unfiltered.
inline bool PixelCentresOnTexelCentres(double edge, double pixels, double t0, double t1, double size) {
    // Whether v lies within a thousandth of a whole number.
    auto nearWhole = [](double v) {
        if (!Finite(v)) return false;
        const double d = v - Nearest(v);
        return d < 1e-3 && d > -1e-3;
    };
    const double texels = (t1 - t0) * size, off = pixels - texels;
    return texels >= 1 && off < 1e-3 && off > -1e-3 && nearWhole(texels) && nearWhole(t0 * size) &&
           nearWhole(edge + 0.5);
}
// Whether drawing at (x, y) under `map` moves by whole pixels only, one
// target pixel to a unit both ways: each pixel then shows what it shows at
// the origin of the target.
bool WholePixelMove(const RPixelMap& map, double x, double y);

}  // namespace GLPixels
