// The pixel decisions of the GL device, without GL: which pixel centres an
// edge, a point or a line covers by Direct3D's rules, and where the device
// puts the geometry so that every rasteriser covers the same ones.
#include "platform/gl/GL_Pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace GLPixels;

D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    return m;
}

// The room-to-region projection of the 2D drawing: x, y, width and height of
// the room rectangle onto a viewport of the same size at (vx, vy).
D3DMATRIX Ortho(float w, float h, float x = 0, float y = 0) {
    D3DMATRIX m{};
    m.m[0][0] = 2 / w;
    m.m[1][1] = -2 / h;
    m.m[2][2] = 1;
    m.m[3][0] = -1 - 2 * x / w;
    m.m[3][1] = 1 + 2 * y / h;
    m.m[3][3] = 1;
    return m;
}

// The distance from v to the nearest pixel centre.
double FromCentre(double v) { return std::abs(v - std::nearbyint(v)); }

TEST(GLPixels, SafeEdgesKeepEveryCentreOnItsSideAndStayClearOfCentres) {
    // Edges on centres, within a 4-bit step of one either side, the +0.01
    // of rectangles, the -0.5 of textured quads, float remains of whole
    // numbers, negative ones.
    const double edges[] = {10,   10.01, 20.01,  9.99,         9.5,        -0.5, 0,          -3,   -2.99,
                            7.06, 7.07,  6.9375, 100.0 + 1e-6, 100 - 1e-6, 3.25, 1e6 + 0.01, -1e6, 12.5 + 1e-7};
    for (double e : edges) {
        const double s = SafeEdge(e);
        // A centre on an upright edge is on its far side (inside a left or
        // top edge, outside a right or bottom one); float remains count as on.
        const double first = std::nearbyint(e) >= e - kOnCentre ? std::nearbyint(e) : std::nearbyint(e) + 1;
        EXPECT_EQ(FirstCentre(e), first) << e;
        EXPECT_EQ(FirstCentre(s), first) << e << " -> " << s;
        EXPECT_GE(FromCentre(s), kSubpixelStep) << e << " -> " << s;
        if (FromCentre(e) >= kSubpixelStep) {  // clear already: stays
            EXPECT_EQ(s, e);
        }
    }
    EXPECT_EQ(SafeEdge(10), 9.5);
    EXPECT_EQ(SafeEdge(20.01), 20.5);
    EXPECT_EQ(SafeEdge(9.99), 9.5);
    EXPECT_EQ(SafeEdge(9.5), 9.5);
}

TEST(GLPixels, RectanglesOfVaryingColoursKeepTheirEdgePixelsColoursInStrips) {
    struct RCase {
        double pa, pb;  // the edges
        bool colours;   // corners of different colours
        std::vector<RSpan> want;
    } cases[] = {
        // One colour: one piece between the placed edges, fractions from
        // beyond the old ones.
        {10, 20.01, false, {{9.5, 20.5, -0.5 / 10.01, 10.5 / 10.01}}},
        // Colours: the first and last pixels (centres 10 and 20) are strips
        // of the colour at their centre, the rest between them.
        {10,
         20.01,
         true,
         {{9.5, 10.5, 0, 0}, {19.5, 20.5, 10 / 10.01, 10 / 10.01}, {10.5, 19.5, 0.5 / 10.01, 9.5 / 10.01}}},
        // Edges that move inwards (10.01 and 19.99) need no strip.
        {10.01, 19.99, true, {{10.5, 19.5, 0.49 / 9.98, 9.49 / 9.98}}},
        // Drawn the other way round (a mirror): the same from the right.
        {20.01,
         10,
         true,
         {{20.5, 19.5, 0.01 / 10.01, 0.01 / 10.01}, {10.5, 9.5, 1, 1}, {19.5, 10.5, 0.51 / 10.01, 9.51 / 10.01}}},
        // One pixel wide: one strip.
        {10, 10.01, true, {{9.5, 10.5, 0, 0}}},
    };
    for (const RCase& c : cases) {
        RSpan got[3];
        const int n = AxisSpans(c.pa, c.pb, SafeEdge(c.pa), SafeEdge(c.pb), c.colours, got);
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.pa << ".." << c.pb;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(got[i].from, c.want[i].from, 1e-9) << c.pa << ".." << c.pb << " piece " << i;
            EXPECT_NEAR(got[i].to, c.want[i].to, 1e-9) << c.pa << ".." << c.pb << " piece " << i;
            EXPECT_NEAR(got[i].sFrom, c.want[i].sFrom, 1e-9) << c.pa << ".." << c.pb << " piece " << i;
            EXPECT_NEAR(got[i].sTo, c.want[i].sTo, 1e-9) << c.pa << ".." << c.pb << " piece " << i;
        }
    }
}

TEST(GLPixels, SpansMoveClearOfCentresASnappingRasteriserMayCross) {
    // A step of 8 bits and one of 4; edges clear of centres, on them (float
    // remains too), within the step of one on either side, at both ends.
    struct RCase {
        double a, b, step;
        bool ok;
    } cases[] = {
        {10.3, 22.6, 1.0 / 256, true},
        {10, 20, 1.0 / 256, true},
        {10 + 1e-4, 20 - 1e-4, 1.0 / 256, true},
        {10.003, 22.6, 1.0 / 256, true},
        {9.997, 22.6, 1.0 / 256, true},
        {10.3, 22.003, 1.0 / 256, true},
        {10.3, 21.998, 1.0 / 256, true},
        {10.003, 22.002, 1.0 / 256, true},
        {9.998, 21.999, 1.0 / 256, true},
        {-3.002, 4.4, 1.0 / 256, true},
        {10.02, 22.6, 1.0 / 16, true},
        {10.003, 21.998, 1.0 / 256, false},
        {9.997, 22.002, 1.0 / 256, false},
        {10.003, 22, 1.0 / 256, false},
        {10, 21.998, 1.0 / 256, false},
        {10.02, 21.97, 1.0 / 16, false},
        {10.3, 10.3 + 1e-3, 1.0 / 256, true},
        // One edge 1.5/1024 off a centre, the other just beyond the step from
        // one: the shift would bring it near that centre, from either side;
        // a little further off, it stays clear.
        {10 + 1.5 / 1024, 22 - 4.25 / 1024, 1.0 / 256, false},
        {10 - 1.5 / 1024, 22 + 4.25 / 1024, 1.0 / 256, false},
        {10 + 1.5 / 1024, 22 - 8.0 / 1024, 1.0 / 256, true},
        {-3 - 1.5 / 1024, 5 + 8.0 / 1024, 1.0 / 256, true},
    };
    // The centres strictly inside a span or on its first edge, counted one by one.
    auto inside = [](double a, double b) {
        std::vector<double> in;
        for (double c = std::floor(a) - 1; c <= std::ceil(b) + 1; ++c)
            if (c >= a - kOnCentre && c < b - kOnCentre) in.push_back(c);
        return in;
    };
    for (const RCase& c : cases) {
        double shift = 99;
        ASSERT_EQ(ClearOfSnapping(c.a, c.b, c.step, shift), c.ok) << c.a << ".." << c.b;
        if (!c.ok) continue;
        const double a = c.a + shift, b = c.b + shift;
        EXPECT_EQ(inside(a, b), inside(c.a, c.b)) << c.a << ".." << c.b << " + " << shift;
        for (double e : {a, b}) {
            // On a centre (as the rounding leaves it, unmoved) or clear of the step.
            EXPECT_TRUE((shift == 0 && FromCentre(e) < kOnCentre) || FromCentre(e) > c.step)
                << c.a << ".." << c.b << " + " << shift;
            EXPECT_FALSE(SnapsOntoCentre(e, c.step));
        }
        EXPECT_LE(std::abs(shift), 2 * c.step) << c.a << ".." << c.b;
        const bool clear = !SnapsOntoCentre(c.a, c.step) && !SnapsOntoCentre(c.b, c.step);
        if (clear) {
            EXPECT_EQ(shift, 0.0) << c.a << ".." << c.b;  // nothing to mend: stays
        } else {
            EXPECT_NE(shift, 0.0) << c.a << ".." << c.b;
        }
    }
    double shift = 0;
    EXPECT_FALSE(ClearOfSnapping(1e300, 1e300 + 1, 1.0 / 256, shift));
}

TEST(GLPixels, OnePassChecksAgreeWithTheChecksOfEachCoordinate) {
    // Centres, just inside and outside each bound, halves (where the two
    // ways of rounding differ), negatives, the limits of Finite, numbers past
    // 2^51 and 2^52, and what is not finite.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values = {0,
                                  -0.0,
                                  3,
                                  -7,
                                  2 + 0.9 / 1024,
                                  2 + 1.0 / 1024,
                                  2 - 1.1 / 1024,
                                  -5 + 0.5 / 1024,
                                  4 + 1.0 / 16,
                                  4 - 0.99 / 16,
                                  4 + 1.01 / 16,
                                  6 + 1.0 / 256,
                                  6 - 1.01 / 256,
                                  0.5,
                                  -0.5,
                                  7.5,
                                  -8.5,
                                  123456.0625,
                                  2.2,
                                  2.8,
                                  3 - 0.5 / 1024,
                                  1e15 - 0.125,
                                  -1e15 + 0.125,
                                  1e15,
                                  -1e15,
                                  0x1p51 + 0.5,
                                  0x1p52,
                                  3e15,
                                  1e300,
                                  -1e300,
                                  inf,
                                  -inf,
                                  nan};
    for (int i = 0; i < 200; ++i) values.push_back(std::ldexp(std::sin(i * 12.9898) * 43758.5453, i % 7 - 3));
    for (double v : values)
        for (int at = 0; at < 4; ++at) {
            // v among coordinates far from every centre, in each place of the pass.
            double four[4] = {0.5, 10.25, -3.75, 8.5};
            four[at] = v;
            EXPECT_EQ(AnyWithin(four, kOnCentre), OnCentre(v)) << v;
            EXPECT_EQ(AnyWithin(four, kSubpixelStep), NearCentre(v)) << v;
            for (double step : {1.0 / 256, 1.0 / 16}) {
                const bool clear = Finite(v) && std::abs(v - Nearest(v)) > step;
                EXPECT_EQ(AllClearOfSnapping(four, step), clear) << v;
                double shift = 99;
                if (clear) EXPECT_TRUE(ClearOfSnapping(v, v, step, shift) && shift == 0) << v;
            }
        }
    // Both spans at once, each pair of values in either lane beside a span
    // that holds centres.
    for (double a : values)
        for (double b : values) {
            const bool none = NoCentreBetween(a, b);
            EXPECT_EQ(NoCentreBetweenEither(RTwo{a, 0.5}, RTwo{b, 10.25}), none) << a << " " << b;
            EXPECT_EQ(NoCentreBetweenEither(RTwo{-3.75, a}, RTwo{8.5, b}), none) << a << " " << b;
        }
}

TEST(GLPixels, PointsTakeThePixelOfTheSquareAroundThem) {
    const std::pair<double, double> cases[] = {{5, 5},   {5.01, 5}, {5.49, 5},  {5.5, 5},   {5.51, 6},
                                               {4.5, 4}, {4.51, 5}, {-0.5, -1}, {-0.49, 0}, {4.999999, 5}};
    for (auto [p, pixel] : cases) EXPECT_EQ(PointPixel(p), pixel) << p;
}

TEST(GLPixels, NudgedVerticesLeaveCentresTheTopLeftRuleWay) {
    struct RCase {
        double x, y, ex, ey;
    } cases[] = {
        {10, 20, 10 - kNudgeX, 20 - kNudgeY},       // on a centre
        {10, 20.7, 10 - kNudgeX, 20.7},             // on a column of centres only
        {10.3, 20, 10.3, 20 - kNudgeY},             // on a row only
        {10.02, 19.97, 10.02, 19.97},               // near, not on: stays
        {-4, -4.0001, -4 - kNudgeX, -4 - kNudgeY},  // negative, float remains
    };
    for (const RCase& c : cases) {
        double x = c.x, y = c.y;
        NudgeVertex(x, y);
        EXPECT_DOUBLE_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(y, c.ey) << c.x << "," << c.y;
        if (c.ex != c.x) {
            EXPECT_GE(FromCentre(x), kSubpixelStep);
        }
        if (c.ey != c.y) {
            EXPECT_GE(FromCentre(y), kSubpixelStep);
        }
    }
    // A centre on an edge through a vertex on a centre: inside exactly when
    // the edge is a left one, or a top one, for edges steeper than one in
    // two (and those of one in two but for one way round). The vertex is
    // the origin, the edge goes along (dx, dy), the triangle lies to its
    // right (screen rows grow downwards).
    const int dirs[][2] = {{1, 0},  {-1, 0}, {0, 1},  {0, -1}, {1, 1}, {-1, -1}, {1, -1},
                           {-1, 1}, {1, 2},  {2, -1}, {-2, 1}, {3, 5}, {-5, 3},  {-1, -2}};
    for (const auto& d : dirs) {
        // The inward normal of the edge (x right, y down, interior to the
        // right of the direction of travel, clockwise on the screen).
        const double nx = -d[1], ny = d[0];
        const bool topLeft = nx > 0 || (nx == 0 && ny > 0);
        double x = 0, y = 0;
        NudgeVertex(x, y);
        // The edge moved with its vertex: the centre (0, 0) is inside when
        // it lies on the inner side of the moved edge.
        const double side = nx * (0 - x) + ny * (0 - y);
        EXPECT_NE(side, 0) << d[0] << "," << d[1];
        EXPECT_EQ(side > 0, topLeft) << d[0] << "," << d[1];
    }
}

// The pixels of a line, from the quads LinePixels gives: every centre
// inside one of them, by the rule for rectangles.
std::set<std::pair<int, int>> LineSet(double x1, double y1, double x2, double y2) {
    std::vector<RPixelQuad> quads;
    LinePixels(x1, y1, x2, y2, quads);
    std::set<std::pair<int, int>> pixels;
    for (const RPixelQuad& q : quads) {
        const double x0 = std::min(q.x[0], q.x[2]), x1q = std::max(q.x[0], q.x[2]);
        const double y0 = std::min(q.y[0], q.y[2]), y1q = std::max(q.y[0], q.y[2]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(FromCentre(q.x[i]), kSubpixelStep);
            EXPECT_GE(FromCentre(q.y[i]), kSubpixelStep);
        }
        for (double x = FirstCentre(x0); x < x1q; ++x)
            for (double y = FirstCentre(y0); y < y1q; ++y)
                EXPECT_TRUE(pixels.emplace(static_cast<int>(x), static_cast<int>(y)).second) << x << "," << y;
    }
    return pixels;
}

std::set<std::pair<int, int>> Pixels(std::initializer_list<std::pair<int, int>> list) { return {list}; }

TEST(GLPixels, LinesCoverTheirStartPixelAndStopBeforeTheirEnd) {
    // The lines of the 2D drawing carry +0.01 at both ends.
    EXPECT_EQ(LineSet(10.01, 20.01, 14.01, 20.01), Pixels({{10, 20}, {11, 20}, {12, 20}, {13, 20}}));
    EXPECT_EQ(LineSet(14.01, 20.01, 10.01, 20.01), Pixels({{14, 20}, {13, 20}, {12, 20}, {11, 20}}));
    EXPECT_EQ(LineSet(3.01, 7.01, 3.01, 4.01), Pixels({{3, 7}, {3, 6}, {3, 5}}));
    // Diagonals: one pixel a step, on the line.
    EXPECT_EQ(LineSet(0.01, 0.01, 3.01, 3.01), Pixels({{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(LineSet(3.01, 0.01, 0.01, 3.01), Pixels({{3, 0}, {2, 1}, {1, 2}}));
    // Slope one in two: the row whose span holds the line at each column.
    EXPECT_EQ(LineSet(0.01, 0.01, 6.01, 3.01), Pixels({{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}));
    // Steep: one pixel a row.
    EXPECT_EQ(LineSet(0.01, 0.01, 1.01, 4.01), Pixels({{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
    // The corners of an outlined rectangle: the right and bottom at +0.01.
    EXPECT_EQ(LineSet(50, 60, 53.01, 60), Pixels({{50, 60}, {51, 60}, {52, 60}}));
    EXPECT_EQ(LineSet(53.01, 63.01, 50, 63.01), Pixels({{53, 63}, {52, 63}, {51, 63}}));
    // Nothing: no length, or start and end in one pixel.
    EXPECT_TRUE(LineSet(5, 5, 5, 5).empty());
    EXPECT_TRUE(LineSet(5.01, 5.01, 5.3, 5.2).empty());
    // Fractions of the way along for colours: 0 at the start, 1 at the end.
    std::vector<RPixelQuad> q;
    LinePixels(10, 0, 20, 0, q);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_DOUBLE_EQ(q[0].t[0], -0.05);
    EXPECT_DOUBLE_EQ(q[0].t[1], 0.95);
}

TEST(GLPixels, MapsOfTheTransformsAndTheViewport) {
    const D3DMATRIX id = Identity();
    // A room view 320 x 240 from (100, 50) onto a port of 640 x 480 at (10, 20).
    RPixelMap m = GL_PixelMap(id, id, Ortho(320, 240, 100, 50), D3DVIEWPORT8{10, 20, 640, 480, 0, 1});
    EXPECT_TRUE(m.affine && m.upright && m.square);
    EXPECT_NEAR(m.X(100, 50, 0), 10, 1e-4);
    EXPECT_NEAR(m.Y(100, 50, 0), 20, 1e-4);
    EXPECT_NEAR(m.X(420, 290, 0), 650, 1e-3);
    double x = 0, y = 0;
    ASSERT_TRUE(m.Invert(650, 500, 0, x, y));
    EXPECT_NEAR(x, 420, 1e-3);
    EXPECT_NEAR(y, 290, 1e-3);
    // Turned a quarter: affine, not upright; stretched: upright, not square.
    D3DMATRIX turn{};
    turn.m[0][1] = 1, turn.m[1][0] = -1, turn.m[2][2] = 1, turn.m[3][3] = 1;
    m = GL_PixelMap(turn, id, Ortho(640, 480), D3DVIEWPORT8{0, 0, 640, 480, 0, 1});
    EXPECT_TRUE(m.affine);
    EXPECT_FALSE(m.upright);
    m = GL_PixelMap(id, id, Ortho(320, 480), D3DVIEWPORT8{0, 0, 640, 480, 0, 1});
    EXPECT_TRUE(m.upright);
    EXPECT_FALSE(m.square);
    // Perspective: not affine.
    D3DMATRIX persp = id;
    persp.m[2][3] = 1, persp.m[3][3] = 0;
    EXPECT_FALSE(GL_PixelMap(id, id, persp, D3DVIEWPORT8{0, 0, 640, 480, 0, 1}).affine);
}

TEST(GLPixels, CornersMapToTheBitAsOneByOne) {
    // The placement decides on corners mapped four at a time: they must be
    // what X and Y give, or a corner near a centre could be judged apart
    // from where it is moved from. Maps with each term, negative zeros, and
    // corners near centres, past every bound and not finite.
    const D3DMATRIX id = Identity();
    D3DMATRIX turn{}, tilt = id;
    turn.m[0][0] = 0.8f, turn.m[0][1] = 0.6f, turn.m[1][0] = -0.6f, turn.m[1][1] = 0.8f;
    turn.m[2][2] = 1, turn.m[3][3] = 1;
    tilt.m[2][0] = 0.25f, tilt.m[2][1] = -0.375f, tilt.m[1][0] = -0.0f;
    const RPixelMap maps[] = {
        GL_PixelMap(id, id, Ortho(640, 480), D3DVIEWPORT8{0, 0, 640, 480, 0, 1}),
        GL_PixelMap(id, id, Ortho(333, 250, 17.3f, -4.1f), D3DVIEWPORT8{7, 9, 640, 480, 0, 1}),
        GL_PixelMap(turn, id, Ortho(640, 480, 1.5f, 2), D3DVIEWPORT8{0, 0, 640, 480, 0, 1}),
        GL_PixelMap(tilt, turn, Ortho(300, 700), D3DVIEWPORT8{3, 0, 800, 600, 0, 1}),
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0,
                            -0.0f,
                            0.5f,
                            99.75f,
                            -31.2f,
                            7 + 1.0f / 1024,
                            7 - 0.99f / 1024,
                            -1e14f,
                            1e7f,
                            -3e38f,
                            1e30f - 1e23f,
                            1e30f + 1e23f,
                            inf,
                            -inf,
                            nan};
    const int n = sizeof values / sizeof values[0];
    for (const RPixelMap& m : maps)
        for (int k = 0; k < n * n; ++k) {
            float x[4], y[4], z[4];
            for (int i = 0; i < 4; ++i) {
                x[i] = values[(k + 3 * i) % n], y[i] = values[(k / n + i) % n], z[i] = values[(k + 5 * i) % n];
            }
            double c[8];
            MapCorners(m, x, y, z, c);
            // The quick test says "off" only where the one-by-one test does,
            // and everywhere it does for corners short of its bound.
            float corners[4][4];
            const uint8_t* v[4];
            for (int i = 0; i < 4; ++i) {
                corners[i][0] = x[i], corners[i][1] = y[i], corners[i][2] = z[i], corners[i][3] = 0;
                v[i] = reinterpret_cast<const uint8_t*>(corners[i]);
            }
            bool small = true;
            for (double p : c) small = small && std::abs(p) < 1e15;
            if (CornersOffCentres(m, v) || small) EXPECT_EQ(CornersOffCentres(m, v), !AnyWithin(c, kOnCentre)) << k;
            for (int i = 0; i < 4; ++i) {
                const double px = m.X(x[i], y[i], z[i]), py = m.Y(x[i], y[i], z[i]);
                EXPECT_TRUE(std::memcmp(&c[i], &px, sizeof px) == 0 || (px != px && c[i] != c[i]))
                    << x[i] << "," << y[i] << "," << z[i] << ": " << c[i] << " for " << px;
                EXPECT_TRUE(std::memcmp(&c[4 + i], &py, sizeof py) == 0 || (py != py && c[4 + i] != c[4 + i]))
                    << x[i] << "," << y[i] << "," << z[i] << ": " << c[4 + i] << " for " << py;
            }
        }
}

TEST(GLPixels, WholePixelMovesAndTexelsOnPixels) {
    const D3DMATRIX id = Identity();
    const RPixelMap one = GL_PixelMap(id, id, Ortho(640, 480), D3DVIEWPORT8{0, 0, 640, 480, 0, 1});
    const RPixelMap half = GL_PixelMap(id, id, Ortho(640, 480, 0.5f, 0), D3DVIEWPORT8{0, 0, 640, 480, 0, 1});
    const RPixelMap twice = GL_PixelMap(id, id, Ortho(320, 240), D3DVIEWPORT8{0, 0, 640, 480, 0, 1});
    EXPECT_TRUE(WholePixelMove(one, 12, -7));
    EXPECT_FALSE(WholePixelMove(one, 12.5, 7));
    EXPECT_FALSE(WholePixelMove(half, 12, 7));
    EXPECT_FALSE(WholePixelMove(twice, 12, 7));
    // A texture of 4 texels shown from 0.25 to 0.75 (texels 1 and 2).
    EXPECT_TRUE(PixelCentresOnTexelCentres(9.5, 2, 0.25, 0.75, 4));
    EXPECT_FALSE(PixelCentresOnTexelCentres(10, 2, 0.25, 0.75, 4));   // edge on a centre
    EXPECT_FALSE(PixelCentresOnTexelCentres(9.5, 4, 0.25, 0.75, 4));  // two pixels a texel
    EXPECT_TRUE(TexelEdgesOnPixelEdges(9.5, 4, 0.25, 0.75, 4));
    EXPECT_FALSE(TexelEdgesOnPixelEdges(9.5, 3, 0.25, 0.75, 4));  // a pixel and a half a texel
    EXPECT_FALSE(TexelEdgesOnPixelEdges(9.5, 4, 0.2, 0.7, 4));    // off texel edges
}

}  // namespace
