/*
 * Tests TMask, the collision mask built from ARGB pixels: how its cells and bounding box follow
 * from alpha, shape kind and box mode, how a second frame merges in, the integer record it loads
 * and saves, and its collision queries against another mask, a point, a rectangle, an ellipse and
 * a segment. Images are written as rows of characters through Image and masks are read back as
 * rows through Cells, so expected results read as small pictures. Every collision call takes, per
 * side, a room box, a position, an origin, x and y scales and an angle in degrees; a scale of -1
 * mirrors and a positive angle turns counter-clockwise.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Mask.h"
#include "platform/Platform_Exception.h"

namespace {

// An image from rows of characters: '#' opaque, '+' alpha 100, '.' transparent.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // Width comes from the first row, so there must be at least one row and all rows must have its
    // length.
    explicit Image(const std::vector<std::string>& rows) : w(int(rows[0].size())), h(int(rows.size())) {
        for (const auto& r : rows)
            for (char c : r) px.push_back(c == '#' ? 0xFF102030u : c == '+' ? 0x64102030u : 0x00102030u);
    }
};

// Turns a mask back into '#' and '.' rows, so whole masks compare as strings and show up readably
// in failure messages.
std::vector<std::string> Cells(const TMask& m) {
    std::vector<std::string> out;
    for (int y = 0; y < m.Height(); ++y) {
        std::string row;
        for (int x = 0; x < m.Width(); ++x) row += m.Cell(x, y) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

TMask Full(int w, int h) {
    std::vector<uint32_t> px(std::size_t(w) * h, 0xFFFFFFFFu);
    // Every pixel opaque, a full-image box (mode 1) and the rectangle shape (kind 1) set every
    // cell.
    return TMask(w, h, px.data(), 1, TRect{}, 1, 0);
}

TEST(SpriteMask, ShapesAndBoxModesFillTheHandComputedCells) {
    const Image img({".+#..", "#####", "..+.."});
    struct Case {
        const char* what;
        int bbmode;
        TRect box;
        int kind;
        int tolerance;
        TRect expectBox;
        std::vector<std::string> cells;
    } cases[] = {
        {"precise, automatic box, tolerance 0", 0, {}, 0, 0, {0, 0, 4, 2}, {".##..", "#####", "..#.."}},
        {"precise, tolerance 100 drops the half-transparent pixels",
         0,
         {},
         0,
         100,
         {0, 0, 4, 1},
         {"..#..", "#####", "....."}},
        {"rectangle, automatic box at tolerance 100", 0, {}, 1, 100, {0, 0, 4, 1}, {"#####", "#####", "....."}},
        {"rectangle, full image", 1, {}, 1, 0, {0, 0, 4, 2}, {"#####", "#####", "#####"}},
        {"ellipse, full image: rx 2.5, ry 1.5", 1, {}, 2, 0, {0, 0, 4, 2}, {".###.", "#####", ".###."}},
        {"diamond, full image", 1, {}, 3, 0, {0, 0, 4, 2}, {"..#..", "#####", "..#.."}},
        {"manual box clipped to the image", 2, {-3, 1, 3, 10}, 1, 0, {0, 1, 3, 2}, {".....", "####.", "####."}},
        {"a manual box beyond the image is clipped into it",
         2,
         {50, -4, 60, -1},
         1,
         0,
         {4, 0, 4, 0},
         {"....#", ".....", "....."}},
        {"any mode above 2 is manual", 7, {1, 0, 1, 2}, 2, 0, {1, 0, 1, 2}, {".#...", ".#...", ".#..."}},
        {"an unknown kind sets nothing", 1, {}, 4, 0, {0, 0, 4, 2}, {".....", ".....", "....."}},
    };
    // Read across the cases: bbmode 0 fits the box to the cells kept, 1 takes the whole image and
    // any other value uses the given box clipped into the image; kind 0 keeps pixels whose alpha
    // exceeds the tolerance (alpha 100 stays at tolerance 0 and drops at 100), kinds 1 to 3 fill a
    // rectangle, ellipse or diamond over the box, and other kinds set nothing.
    for (const auto& c : cases) {
        // Clipping clamps each edge into columns 0..4 and rows 0..2: {50, -4, 60, -1} becomes {4,
        // 0, 4, 0}, a box of the single cell (4, 0).
        const TMask m(img.w, img.h, img.px.data(), c.bbmode, c.box, c.kind, c.tolerance);
        EXPECT_EQ(Cells(m), c.cells) << c.what;
        EXPECT_EQ(m.BoundingBox().Left, c.expectBox.Left) << c.what;
        EXPECT_EQ(m.BoundingBox().Top, c.expectBox.Top) << c.what;
        EXPECT_EQ(m.BoundingBox().Right, c.expectBox.Right) << c.what;
        EXPECT_EQ(m.BoundingBox().Bottom, c.expectBox.Bottom) << c.what;
    }
}

TEST(SpriteMask, TransparentImageHasAnEmptyAutomaticBoxAndNoCells) {
    const Image img({"....", "...."});
    const TMask m(img.w, img.h, img.px.data(), 0, TRect{}, 1, 0);
    // With no opaque pixel the automatic box is left inverted, Left beyond Right, which marks it
    // as empty.
    EXPECT_GT(m.BoundingBox().Left, m.BoundingBox().Right);
    EXPECT_EQ(Cells(m), (std::vector<std::string>{"....", "...."}));
    TBitmap32 bm(3, 2, 0xFF000000u);
    bm.SetPixel(0, 0, 0);
    // The bitmap form reads the pixels of a TBitmap32; the cleared pixel (0, 0) is its only clear
    // cell.
    const TMask fromBitmap(&bm, 0, TRect{}, 0, 0);
    EXPECT_EQ(Cells(fromBitmap), (std::vector<std::string>{".##", "###"}));
    TMask merged(&bm, 0, TRect{}, 0, 0);
    // Merging with no bitmap leaves the cells as they were.
    merged.Merge(nullptr, 0, TRect{}, 0, 0);
    EXPECT_EQ(Cells(merged), Cells(fromBitmap));
    // A mask made from no bitmap has size 0 x 0.
    const TMask none(nullptr, 0, TRect{}, 1, 0);
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.Height(), 0);
}

TEST(SpriteMask, MergeUnitesCellsOrRedrawsTheShapeOverTheUnionBox) {
    const Image a({"#....", ".....", "....."});
    const Image b({".....", ".....", "....#"});
    // Precise masks merge cell by cell, and the box grows to cover the set cells of both frames.
    TMask precise(a.w, a.h, a.px.data(), 0, TRect{}, 0, 0);
    precise.Merge(b.w, b.h, b.px.data(), 0, TRect{}, 0, 0);
    EXPECT_EQ(Cells(precise), (std::vector<std::string>{"#....", ".....", "....#"}));
    EXPECT_EQ(precise.BoundingBox().Right, 4);
    EXPECT_EQ(precise.BoundingBox().Bottom, 2);

    // Shape masks instead redraw the shape over the union of both boxes, here (0, 0)..(4, 2), the
    // whole image.
    TMask rect(a.w, a.h, a.px.data(), 0, TRect{}, 1, 0);
    rect.Merge(b.w, b.h, b.px.data(), 0, TRect{}, 1, 0);
    EXPECT_EQ(Cells(rect), (std::vector<std::string>{"#####", "#####", "#####"}));

    TMask ell(a.w, a.h, a.px.data(), 0, TRect{}, 2, 0);
    ell.Merge(b.w, b.h, b.px.data(), 0, TRect{}, 2, 0);
    EXPECT_EQ(Cells(ell), (std::vector<std::string>{".###.", "#####", ".###."}));

    // A wider second frame: cells beyond this mask's size are ignored.
    const Image wide({"......#", "......."});
    TMask narrow(a.w, a.h, a.px.data(), 0, TRect{}, 0, 0);
    narrow.Merge(wide.w, wide.h, wide.px.data(), 0, TRect{}, 0, 0);
    EXPECT_EQ(Cells(narrow), (std::vector<std::string>{"#....", ".....", "....."}));
}

// Writes a record in stream order: version, width, height, the four box values, then one integer
// per cell; rewound for reading.
CStream MaskRecord(int32_t version, int32_t w, int32_t h, std::vector<int32_t> box, std::vector<int32_t> cells) {
    CStream s;
    s.WriteInteger(version);
    s.WriteInteger(w);
    s.WriteInteger(h);
    for (int32_t v : box) s.WriteInteger(v);
    for (int32_t v : cells) s.WriteInteger(v);
    s.SetPosition(0);
    return s;
}

TEST(SpriteMask, StreamFormReadsBoxAsLeftRightBottomTopAndCellsRowByRow) {
    // The box {1, 2, 1, 0} reads as Left 1, Right 2, Bottom 1, Top 0, and any nonzero cell value,
    // such as 5 or -1, sets its cell.
    CStream s = MaskRecord(800, 3, 2, {1, 2, 1, 0}, {0, 1, 0, 5, -1, 1});
    TMask m;
    ASSERT_TRUE(m.LoadFromStream(s));
    // All 13 integers were read: three header values, four box values and six cells.
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(Cells(m), (std::vector<std::string>{".#.", "#.#"}));
    EXPECT_EQ(m.BoundingBox().Left, 1);
    EXPECT_EQ(m.BoundingBox().Right, 2);
    EXPECT_EQ(m.BoundingBox().Bottom, 1);
    EXPECT_EQ(m.BoundingBox().Top, 0);

    CStream out;
    // Saving writes each set cell as 1, so this record differs from the loaded one only where 5
    // and -1 stood.
    m.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), MaskRecord(800, 3, 2, {1, 2, 1, 0}, {0, 1, 0, 1, 0, 1}).Bytes());
}

TEST(SpriteMask, StreamFormRejectsWrongVersionAndSizesBeyondTheData) {
    TMask m = Full(2, 2);
    CStream wrong = MaskRecord(799, 1, 1, {0, 0, 0, 0}, {1});
    // A wrong version returns false and leaves the mask's size and cells as they were.
    EXPECT_FALSE(m.LoadFromStream(wrong));
    EXPECT_EQ(m.Width(), 2);
    EXPECT_TRUE(m.Cell(1, 1));

    struct Case {
        int32_t w, h;
        std::size_t cells;
    } bad[] = {{3, 2, 5}, {-1, 4, 0}, {4, -1, 0}, {0x7FFFFFFF, 0x7FFFFFFF, 4}, {65536, 65536, 0}};
    for (const auto& c : bad) {
        CStream s = MaskRecord(800, c.w, c.h, {0, 0, 0, 0}, std::vector<int32_t>(c.cells, 1));
        TMask t;
        EXPECT_THROW(t.LoadFromStream(s), EReadError) << c.w << " x " << c.h;
    }
    // No cells to read: a huge width with height 0 is an empty mask.
    CStream wide = MaskRecord(800, 0x7FFFFFFF, 0, {0, 0, 0, 0}, {});
    TMask t;
    EXPECT_TRUE(t.LoadFromStream(wide));
    EXPECT_FALSE(t.Cell(5, 0));
    // This record stops halfway through the box.
    CStream cut = MaskRecord(800, 2, 2, {0, 0}, {});
    EXPECT_THROW(m.LoadFromStream(cut), EReadError);
}

TEST(SpriteMask, PlainMasksTouchingAtOnePixelCollideOnlyWhenBothCellsAreSet) {
    TMask a = Full(3, 3);
    TMask b = Full(3, 3);
    // The two boxes share only room pixel (2, 2), which is cell (2, 2) of a and cell (0, 0) of b.
    const TRect bb1{0, 0, 2, 2}, bb2{2, 2, 4, 4};
    EXPECT_TRUE(a.CollisionMask(bb1, 0, 0, 0, 0, 1, 1, 0, &b, bb2, 2, 2, 0, 0, 1, 1, 0));
    b.SetCell(0, 0, false);
    EXPECT_FALSE(a.CollisionMask(bb1, 0, 0, 0, 0, 1, 1, 0, &b, bb2, 2, 2, 0, 0, 1, 1, 0));
    // With no other mask there is no collision.
    EXPECT_FALSE(a.CollisionMask(bb1, 0, 0, 0, 0, 1, 1, 0, nullptr, bb2, 2, 2, 0, 0, 1, 1, 0));
    // Even the same mask misses when the two boxes do not overlap.
    EXPECT_FALSE(a.CollisionMask(bb1, 0, 0, 0, 0, 1, 1, 0, &a, TRect{3, 3, 5, 5}, 3, 3, 0, 0, 1, 1, 0));
}

// The plain form, one room pixel at a time, straight from the cells.
bool ReferencePlain(const TMask& a, const TRect& bb1, int x1, int y1, int xo1, int yo1, const TMask& b,
                    const TRect& bb2, int x2, int y2, int xo2, int yo2) {
    // Only room pixels inside both boxes count, and each is turned into cell coordinates by
    // subtracting the position and adding the origin; since bb1 may reach past the image, Cell is
    // also asked about coordinates outside the mask.
    for (int x = std::max(bb1.Left, bb2.Left); x <= std::min(bb1.Right, bb2.Right); ++x)
        for (int y = std::max(bb1.Top, bb2.Top); y <= std::min(bb1.Bottom, bb2.Bottom); ++y)
            if (a.Cell(x - x1 + xo1, y - y1 + yo1) && b.Cell(x - x2 + xo2, y - y2 + yo2)) return true;
    return false;
}

TEST(SpriteMask, WordwisePlainTestAgreesWithPixelByPixelAcrossWordBoundaries) {
    // A fixed seed gives the same 400 rounds on every run; widths up to 150 put the overlap at
    // many column offsets, and about one pixel in 12 is opaque.
    std::mt19937 rng(5);
    int hits = 0;
    for (int round = 0; round < 400; ++round) {
        const int w1 = 1 + int(rng() % 150), h1 = 1 + int(rng() % 4);
        const int w2 = 1 + int(rng() % 150), h2 = 1 + int(rng() % 4);
        std::vector<uint32_t> p1(std::size_t(w1) * h1), p2(std::size_t(w2) * h2);
        for (auto& p : p1) p = (rng() % 12 == 0) ? 0xFF000000u : 0;
        for (auto& p : p2) p = (rng() % 12 == 0) ? 0xFF000000u : 0;
        const TMask a(w1, h1, p1.data(), 1, TRect{}, 0, 0);
        const TMask b(w2, h2, p2.data(), 1, TRect{}, 0, 0);
        const int x1 = int(rng() % 100) - 50, x2 = int(rng() % 100) - 50, y1 = int(rng() % 4), y2 = int(rng() % 4);
        const int xo1 = int(rng() % 70) - 20, xo2 = int(rng() % 70) - 20, yo1 = int(rng() % 3), yo2 = int(rng() % 3);
        // bb1 starts up to two columns left of the image and ends between one column short of its
        // right edge and one column past it, while bb2 matches its image exactly.
        const TRect bb1{x1 - xo1 - int(rng() % 3), y1 - yo1, x1 - xo1 + w1 + int(rng() % 3) - 2, y1 - yo1 + h1 - 1};
        const TRect bb2{x2 - xo2, y2 - yo2, x2 - xo2 + w2 - 1, y2 - yo2 + h2 - 1};
        const bool expect = ReferencePlain(a, bb1, x1, y1, xo1, yo1, b, bb2, x2, y2, xo2, yo2);
        hits += expect;
        EXPECT_EQ(a.CollisionMask(bb1, x1, y1, xo1, yo1, 1, 1, 0, &b, bb2, x2, y2, xo2, yo2, 1, 1, 0), expect)
            << "round " << round;
    }
    EXPECT_GT(hits, 40);
    EXPECT_LT(hits, 360);  // the cases exercise both answers
}

TEST(SpriteMask, ScaledAndRotatedPlacementsMapRoomPixelsIntoCells) {
    const TRect any{-1000, -1000, 1000, 1000};
    // 4 x 4 solid at (10, 10), scale 2: covers room 10..17.
    TMask a = Full(4, 4);
    // A single set cell, placed with a box of one pixel at the room pixel under test.
    TMask dot = Full(1, 1);
    struct Case {
        int x2, y2;
        double sx, sy, angle;
        bool hit;
    } cases[] = {
        {17, 17, 2, 2, 0, true},
        {18, 17, 2, 2, 0, false},
        {10, 10, 2, 2, 0, true},
        {9, 10, 2, 2, 0, false},
        {13, 10, 0.5, 1, 0, false},
        {11, 10, 0.5, 1, 0, true},
        // rotated 180 degrees about the origin: the image covers room 7..10
        {8, 8, 1, 1, 180, true},
        {11, 8, 1, 1, 180, false},
        {12, 12, 1, 1, 180, false},
    };
    // At scale 0.5 the four cells cover room x 10..11, so 11 hits and 13 misses; at scale 2 the
    // last covered pixel is 17, so 18 misses.
    for (const auto& c : cases)
        EXPECT_EQ(a.CollisionMask(any, 10, 10, 0, 0, c.sx, c.sy, c.angle, &dot, TRect{c.x2, c.y2, c.x2, c.y2}, c.x2,
                                  c.y2, 0, 0, 1, 1, 0),
                  c.hit)
            << c.x2 << "," << c.y2 << " scale " << c.sx << " angle " << c.angle;

    // A 10 x 3 bar with its origin at (0, 1), turned 90 degrees counter-clockwise, points up.
    TMask bar = Full(10, 3);
    // Turned 90 degrees the bar runs from the origin up to y 41, so (50, 45) hits while points
    // below or right of the origin miss; unturned it runs right, and (55, 50) hits.
    EXPECT_TRUE(bar.CollisionPoint(any, 50, 50, 0, 1, 1, 1, 90, 50, 45));
    EXPECT_FALSE(bar.CollisionPoint(any, 50, 50, 0, 1, 1, 1, 90, 50, 55));
    EXPECT_FALSE(bar.CollisionPoint(any, 50, 50, 0, 1, 1, 1, 90, 55, 50));
    EXPECT_TRUE(bar.CollisionPoint(any, 50, 50, 0, 1, 1, 1, 0, 55, 50));
}

TEST(SpriteMask, MirroredPointMapsOneRightToTheCellLeftOfTheOrigin) {
    TMask m(4, 1, std::vector<uint32_t>{0, 0, 0, 0}.data(), 1, TRect{}, 0, 0);
    m.SetCell(1, 0, true);
    // The origin is at column 2: mirrored, room x 21 maps to cell 2 - 1 = 1, the set one;
    // unmirrored, 21 maps to cell 3 and 19 to cell 1.
    EXPECT_TRUE(m.CollisionPoint(TRect{}, 20, 5, 2, 0, -1, 1, 0, 21, 5));
    EXPECT_FALSE(m.CollisionPoint(TRect{}, 20, 5, 2, 0, 1, 1, 0, 21, 5));
    EXPECT_TRUE(m.CollisionPoint(TRect{}, 20, 5, 2, 0, 1, 1, 0, 19, 5));
}

TEST(SpriteMask, RectangleEllipseAndSegmentTests) {
    TMask full = Full(20, 20);
    const TRect bb{0, 0, 19, 19};
    struct Shape {
        TRect rr;
        bool rect, ellipse;
    } shapes[] = {
        {{30, 30, 40, 40}, false, false},
        {{15, 15, 25, 25}, true, true},
        {{17, 17, 27, 27}, true, true},
        {{18, 18, 28, 28}, true, false},  // only the ellipse's corner square meets the mask
    };
    for (const auto& s : shapes) {
        EXPECT_EQ(full.CollisionRectangle(bb, 0, 0, 0, 0, 1, 1, 0, s.rr), s.rect) << s.rr.Left;
        EXPECT_EQ(full.CollisionEllipse(bb, 0, 0, 0, 0, 1, 1, 0, s.rr), s.ellipse) << s.rr.Left;
        // A scale just off 1 must give the same answers as a scale of exactly 1.
        EXPECT_EQ(full.CollisionEllipse(bb, 0, 0, 0, 0, 1.0000001, 1, 0, s.rr), s.ellipse) << s.rr.Left;
    }

    // A 10 x 10 mask with only cell (5, 5) set, placed at the room origin with origin 0, so room
    // and cell coordinates agree.
    TMask dot(10, 10, std::vector<uint32_t>(100, 0).data(), 1, TRect{}, 0, 0);
    dot.SetCell(5, 5, true);
    const TRect bb10{0, 0, 9, 9};
    struct Seg {
        int xl, yl, xr, yr;
        bool hit;
    } segs[] = {
        {0, 0, 10, 10, true},  {0, 1, 10, 11, false}, {10, 10, 0, 0, true},  // shallow or diagonal
        {5, 0, 6, 10, true},   {6, 0, 7, 10, false},  {6, 10, 5, 0, true},   // steep, either direction
        {0, 5, 9, 5, true},    {0, 4, 9, 4, false},   {5, 0, 5, 9, true},    // horizontal and vertical
        {0, 20, 9, 20, false},                                               // a row outside bb1
    };
    // A segment hits only when it passes through (5, 5), and swapping its ends must not change the
    // answer.
    for (const auto& s : segs)
        EXPECT_EQ(dot.CollisionLine(bb10, 0, 0, 0, 0, 1, 1, 0, s.xl, s.yl, s.xr, s.yr), s.hit)
            << s.xl << "," << s.yl << " " << s.xr << "," << s.yr;
}

}  // namespace
