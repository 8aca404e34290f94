// Motion-planning grids: ids, refused sizes, marking cells, rectangles and
// instances, and the path search, checked on ASCII maps against a
// breadth-first search written here.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Motion_Grid.h"
#include "core/Object_Main.h"
#include "core/Path_Class.h"
#include "graphics/Sprite_Main.h"
#include "tests/graphics/Graphics_TestDevice.h"
#include "tests/support/Test_Reset.h"

namespace {

// Fixture that resets the runtime before and after each test, so every test starts with an empty
// grid list, as the id numbers and the empty-list check below rely on; the helpers read the cells
// of a grid directly.
struct Grid : ::testing::Test {
    void SetUp() override { testrun::ResetRuntime(); }
    void TearDown() override { testrun::ResetRuntime(); }
    static bool Forbidden(int id, int i, int j) {
        const CGrid* g = MotionGrid_Get(id);
        // Cells are stored column by column: column i, row j sits at j + i * i_vcells, and -1
        // marks a forbidden cell. In a 5 x 4 grid, cell (4, 3) is at 3 + 4 * 4 = 19.
        return g->i_cells[static_cast<std::size_t>(j + i * g->i_vcells)] == -1;
    }
    // The forbidden cells as rows of '#' and '.'.
    static std::vector<std::string> Picture(int id) {
        const CGrid* g = MotionGrid_Get(id);
        // One string per row, each as wide as the grid, so the picture reads like the grid on
        // screen: rows top to bottom, columns left to right.
        std::vector<std::string> rows(static_cast<std::size_t>(g->i_vcells), std::string(g->i_hcells, '.'));
        for (int j = 0; j < g->i_vcells; ++j)
            for (int i = 0; i < g->i_hcells; ++i)
                if (Forbidden(id, i, j)) rows[j][i] = '#';
        return rows;
    }
};

// --- ids and sizes ---

TEST_F(Grid, IdsReuseTheFirstEmptySlotAndBadIdsDoNothing) {
    // Ids count up from 0; once 0 is destroyed, the next create fills slot 0 again, and the one
    // after gets 2 because 1 is still taken.
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 0);
    EXPECT_EQ(MotionGrid_Create(0, 0, 4, 4, 8, 8), 1);
    EXPECT_TRUE(MotionGrid_Destroy(0));
    EXPECT_FALSE(MotionGrid_Destroy(0));
    EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(MotionGrid_Create(0, 0, 2, 2, 8, 8), 2);
    CPath p;
    // -1, 3 (just past the three grids 0..2) and 100 are all unknown ids, and every call returns
    // false for them.
    for (int id : {-1, 3, 100}) {
        EXPECT_FALSE(MotionGrid_ClearAll(id));
        EXPECT_FALSE(MotionGrid_AddCell(id, 0, 0));
        EXPECT_FALSE(MotionGrid_AddRectangle(id, 0, 0, 10, 10));
        EXPECT_FALSE(MotionGrid_FindPath(id, &p, 1, 1, 2, 2, true));
        EXPECT_FALSE(MotionGrid_Draw(id));
    }
}

TEST_F(Grid, CellSizesOfZeroOrLessAndOversizedGridsAreRefused) {
    struct Case {
        int32_t h, v, w, hgt;
    } refused[] = {{4, 4, 0, 8},
                   {4, 4, 8, 0},
                   {4, 4, -8, 8},
                   {4, 4, 8, -1},
                   {-1, 4, 8, 8},
                   {4, -1, 8, 8},
                   {65536, 65536, 1, 1},
                   {2147483647, 2147483647, 1, 1},
                   {1 << 13, (1 << 12) + 1, 1, 1}};
    // Each refused size returns -1 and adds no grid, which the empty list then confirms.
    for (const Case& c : refused) EXPECT_EQ(MotionGrid_Create(0, 0, c.h, c.v, c.w, c.hgt), -1) << c.h << "x" << c.v;
    EXPECT_TRUE(MotionGrid_List.empty());
    // A grid with no columns is accepted; a search on it finds nothing, and a rectangle over it
    // reports success with nothing to mark.
    EXPECT_EQ(MotionGrid_Create(0, 0, 0, 5, 8, 8), 0);  // no cells at all: harmless
    CPath p;
    EXPECT_FALSE(MotionGrid_FindPath(0, &p, 0, 0, 0, 0, false));
    EXPECT_TRUE(MotionGrid_AddRectangle(0, -100, -100, 100, 100));
}

// --- marking ---

TEST_F(Grid, CellsAndRectanglesMarkTheCellsTheyTouch) {
    int id = MotionGrid_Create(100, 50, 5, 4, 10, 8);  // x 100..149, y 50..81
    MotionGrid_AddCell(id, 4, 3);
    MotionGrid_AddCell(id, 5, 0);  // outside: ignored
    MotionGrid_AddCell(id, -1, 0);
    MotionGrid_AddRectangle(id, 95, 49, 99, 50);    // 5 pixels left: column 0 by truncation towards zero
    MotionGrid_AddRectangle(id, 129, 65, 120, 58);  // corners in any order: columns 2, rows 1..1
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"#....", "..#..", ".....", "....#"}));
    MotionGrid_AddRectangle(id, 150, 0, 400, 400);  // right of the grid: nothing
    MotionGrid_AddRectangle(id, 0, 90, 400, 400);   // below: nothing
    MotionGrid_AddRectangle(id, 0, 0, 80, 400);     // (80 - 100) div 10 = -2: nothing
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"#....", "..#..", ".....", "....#"}));
    // x 140 gives column 4 and y 74 gives row (74 - 50) / 8 = 3, which is already marked; the far
    // corner at 1000 is clipped to the grid.
    MotionGrid_AddRectangle(id, 140, 74, 1000, 1000);
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"#....", "..#..", ".....", "....#"}));
    // Both ends of this row lie far beyond the grid, and y 66 gives row (66 - 50) / 8 = 2, so the
    // whole of row 2 is marked.
    MotionGrid_AddRectangle(id, -(int64_t(1) << 62), 66, int64_t(1) << 62, 66);
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"#....", "..#..", "#####", "....#"}));
    // Columns (111 - 100) / 10 = 1 to (139 - 100) / 10 = 3 and rows (60 - 50) / 8 = 1 to (70 - 50)
    // / 8 = 2 are cleared. That removes (2, 1) and the middle of row 2, which leaves "#...#".
    MotionGrid_ClearRectangle(id, 111, 60, 139, 70);
    MotionGrid_ClearCell(id, 4, 3);
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"#....", ".....", "#...#", "....."}));
    MotionGrid_ClearAll(id);
    EXPECT_EQ(Picture(id), (std::vector<std::string>{".....", ".....", ".....", "....."}));
}

TEST_F(Grid, InstancesMarkTheirBoxOrPreciselyTheirMask) {
    // A 20 x 20 sprite whose mask is a diagonal line from top-left to
    // bottom-right.
    auto spr = std::make_unique<CSprite>();
    TBitmap32 bm(20, 20);
    for (int k = 0; k < 20; ++k) bm.SetPixel(k, k, 0xFF000000u);
    spr->AppendFrame(bm);
    spr->ComputeMask(false, 0, TRect{}, 0, 0);
    int sprite = Sprite_Registry().Append(std::move(spr), "diag");
    auto obj = std::make_unique<CObject>();
    obj->o_spriteindex = sprite;
    int object = Object_Append(std::move(obj), "o");

    // At (10, 10) with origin 0, mask pixel (k, k) lands at world (10 + k, 10 + k), in cell (1 + k
    // / 10) on both axes.
    CInstance inst(10, 10, 100001, object);  // box 10..29 by 10..29
    ASSERT_EQ(inst.BBox().Left, 10);
    ASSERT_EQ(inst.BBox().Bottom, 29);
    int id = MotionGrid_Create(0, 0, 4, 4, 10, 10);
    MotionGrid_AddInstance(id, &inst, false);
    // The box 10..29 covers columns and rows 1..2, so without precision all four cells are marked.
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
    MotionGrid_ClearAll(id);
    MotionGrid_AddInstance(id, &inst, true);
    // Precisely, only the cells the diagonal passes through, (1, 1) and (2, 2), are marked.
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"....", ".#..", "..#.", "...."}));
    // A null instance leaves the grid as it was.
    MotionGrid_AddInstance(id, nullptr, true);
    EXPECT_EQ(Picture(id), (std::vector<std::string>{"....", ".#..", "..#.", "...."}));
}

// --- the search ---

// A map: '#' forbidden, 'S' start, 'G' goal, anything else free.
struct RMap {
    std::vector<std::string> rows;
    int W() const { return static_cast<int>(rows[0].size()); }
    int H() const { return static_cast<int>(rows.size()); }
    bool Free(int i, int j) const { return i >= 0 && j >= 0 && i < W() && j < H() && rows[j][i] != '#'; }
    void Find(char c, int& i, int& j) const {
        for (j = 0; j < H(); ++j)
            for (i = 0; i < W(); ++i)
                if (rows[j][i] == c) return;
    }
};

// Whether one move from cell a to cell b is allowed: a neighbour that is
// free, a diagonal one only past two free cells.
bool LegalMove(const RMap& m, int ai, int aj, int bi, int bj, bool diag) {
    int di = bi - ai, dj = bj - aj;
    if (!m.Free(bi, bj) || (di == 0 && dj == 0) || di < -1 || di > 1 || dj < -1 || dj > 1) return false;
    // A diagonal move needs both cells beside it free, so a path never slips past the corner of a
    // forbidden cell.
    if (di != 0 && dj != 0) return diag && m.Free(ai + di, aj) && m.Free(ai, aj + dj);
    return true;
}

// The shortest number of moves from S to G, -1 when G cannot be reached.
int ReferenceDistance(const RMap& m, bool diag) {
    int si, sj, gi, gj;
    m.Find('S', si, sj);
    m.Find('G', gi, gj);
    std::vector<int> dist(static_cast<std::size_t>(m.W() * m.H()), -1);
    std::deque<std::pair<int, int>> q{{si, sj}};
    dist[static_cast<std::size_t>(sj * m.W() + si)] = 0;
    while (!q.empty()) {
        auto [i, j] = q.front();
        q.pop_front();
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                int ni = i + di, nj = j + dj;
                if (!LegalMove(m, i, j, ni, nj, diag) || dist[static_cast<std::size_t>(nj * m.W() + ni)] >= 0) continue;
                dist[static_cast<std::size_t>(nj * m.W() + ni)] = dist[static_cast<std::size_t>(j * m.W() + i)] + 1;
                q.push_back({ni, nj});
            }
    }
    return dist[static_cast<std::size_t>(gj * m.W() + gi)];
}

// A negative left edge and unequal cell sizes make a mix-up of axes or origin show in the point
// checks.
constexpr int kLeft = -7, kTop = 13, kCellW = 6, kCellH = 4;

int MakeGrid(const RMap& m) {
    int id = MotionGrid_Create(kLeft, kTop, m.W(), m.H(), kCellW, kCellH);
    for (int j = 0; j < m.H(); ++j)
        for (int i = 0; i < m.W(); ++i)
            if (!m.Free(i, j)) MotionGrid_AddCell(id, i, j);
    return id;
}

// Searches the map from a point inside S to a point inside G and checks the
// path against the reference: found exactly when reachable, as many moves as
// the shortest, every move legal, exact ends, cell centres in between, and no
// visit mark left in the grid.
void CheckMap(const RMap& m, bool diag) {
    SCOPED_TRACE(::testing::PrintToString(m.rows) + (diag ? " diagonal" : " straight"));
    int id = MakeGrid(m);
    std::vector<int32_t> before = MotionGrid_Get(id)->i_cells;
    int si, sj, gi, gj;
    m.Find('S', si, sj);
    m.Find('G', gi, gj);
    // The start and goal lie inside their cells but off the centres; S in cell (0, 0) gives (-6,
    // 16). Ends that equal these points show the path keeps the given points rather than cell
    // centres.
    int64_t xs = kLeft + si * kCellW + 1, ys = kTop + sj * kCellH + 3;
    int64_t xg = kLeft + gi * kCellW + 5, yg = kTop + gj * kCellH;
    CPath path;
    // A marker point with speed 50: after a failed search it must still be the only point, proving
    // the path was left untouched.
    path.AddPoint(-1, -1, 50);
    bool found = MotionGrid_FindPath(id, &path, xs, ys, xg, yg, diag);
    int want = ReferenceDistance(m, diag);
    // The cells must match their state before the search, so no visit marks may be left behind.
    EXPECT_EQ(MotionGrid_Get(id)->i_cells, before);
    MotionGrid_Destroy(id);
    ASSERT_EQ(found, want >= 0);
    if (!found) {
        ASSERT_EQ(path.Count(), 1);  // untouched
        EXPECT_EQ(path.GetPoint(0).speed, 50);
        return;
    }
    EXPECT_EQ(path.Kind(), 0);
    EXPECT_FALSE(path.Closed());
    // The path holds the start, one cell centre for each cell in between, and the goal, which is
    // moves + 1 points; "SG" takes one move and gives 2 points.
    ASSERT_EQ(path.Count(), want == 0 ? 2 : want + 1);
    EXPECT_EQ(path.GetPoint(0).x, xs);
    EXPECT_EQ(path.GetPoint(0).y, ys);
    EXPECT_EQ(path.GetPoint(path.Count() - 1).x, xg);
    EXPECT_EQ(path.GetPoint(path.Count() - 1).y, yg);
    int ci = si, cj = sj;
    for (int k = 1; k < path.Count(); ++k) {
        RWayPoint p = path.GetPoint(k);
        EXPECT_EQ(p.speed, 100);
        // This maps a point back to its cell; x = -7 + 2 * 6 + 3 = 8 gives (8 + 7) / 6 = 2.
        int ni = (static_cast<int>(p.x) - kLeft) / kCellW, nj = (static_cast<int>(p.y) - kTop) / kCellH;
        if (k < path.Count() - 1) {
            // Intermediate points sit at the cell centre, offset by 6 / 2 = 3 across and 4 / 2 = 2
            // down.
            EXPECT_EQ(p.x, kLeft + ni * kCellW + kCellW / 2);
            EXPECT_EQ(p.y, kTop + nj * kCellH + kCellH / 2);
        }
        if (want > 0) {
            EXPECT_TRUE(LegalMove(m, ci, cj, ni, nj, diag)) << "move " << k;
        }
        ci = ni, cj = nj;
    }
}

TEST_F(Grid, SearchOnMapsIsShortestAndNeverCutsACorner) {
    const std::vector<std::vector<std::string>> maps = {
        {"SG"},
        {"S#.", "##.", "..G"},
        {"S#", "#G"},
        {"S.#.G"},
        {"S....", ".###.", ".#G#.", ".#.#.", "....."},
        // A field where the diagonal moves must pass cells reached first.
        {".......", ".......", "...S...", ".......", ".......", "......G"},
        {"S.....", "#####.", "......", ".#####", "......", "#####G"},
        {"S#....", ".#.##.", ".#..#.", ".##.#.", "....#G"},
        {"..#...", "S.#.#.", "..#.#.", "....#G"},
        {"S.", ".#", "#G"},
        // A search that refuses diagonals past visited cells takes five moves here.
        {".S.", ".#.", "...", "#G."},
        // A path rebuilt without looking at corners cuts the one left of G.
        {"....", "G.#S", "#..."},
    };
    // Every map is searched both without and with diagonal moves.
    for (const auto& rows : maps)
        for (bool diag : {false, true}) {
            CheckMap(RMap{rows}, diag);
        }
}

TEST_F(Grid, StartAndGoalInOneCellGiveTwoExactPoints) {
    int id = MotionGrid_Create(kLeft, kTop, 1, 1, kCellW, kCellH);
    CPath path;
    // With start and goal in the same cell, the path is just the two given points, with no centre
    // between them.
    ASSERT_TRUE(MotionGrid_FindPath(id, &path, kLeft + 1, kTop + 1, kLeft + 4, kTop + 2, true));
    ASSERT_EQ(path.Count(), 2);
    EXPECT_EQ(path.GetPoint(0).x, kLeft + 1);
    EXPECT_EQ(path.GetPoint(0).y, kTop + 1);
    EXPECT_EQ(path.GetPoint(1).x, kLeft + 4);
    EXPECT_EQ(path.GetPoint(1).y, kTop + 2);
}

TEST_F(Grid, SearchOnRandomMapsMatchesTheReference) {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        // A fixed-seed linear congruential generator, so the 2000 maps are the same on every run;
        // the high bits are taken for the random numbers.
        seed = seed * 134775813u + 1;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        // Maps are 2 to 9 cells wide and high, with 15 to 49 percent of their cells forbidden.
        int w = 2 + static_cast<int>(next(8)), h = 2 + static_cast<int>(next(8));
        uint32_t density = 15 + next(35);
        RMap m;
        m.rows.assign(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
        for (auto& row : m.rows)
            for (char& c : row)
                if (next(100) < density) c = '#';
        int si = static_cast<int>(next(w)), sj = static_cast<int>(next(h));
        int gi, gj;
        do {
            gi = static_cast<int>(next(w)), gj = static_cast<int>(next(h));
        } while (gi == si && gj == sj);
        m.rows[sj][si] = 'S';
        m.rows[gj][gi] = 'G';
        // Odd rounds allow diagonal moves and even rounds do not.
        CheckMap(m, round % 2 == 1);
        // The test stops at the first failing map, so one bad case does not bury its report under
        // many more.
        if (HasFailure()) return;
    }
}

TEST_F(Grid, PointsOutsideTheGridOrOnForbiddenCellsFindNothing) {
    int id = MotionGrid_Create(10, 20, 3, 3, 10, 10);  // x 10..39, y 20..49
    MotionGrid_AddCell(id, 2, 2);
    CPath path;
    // Without a path to fill, the search reports nothing found.
    EXPECT_FALSE(MotionGrid_FindPath(id, nullptr, 15, 25, 25, 25, true));
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 9, 25, 25, 25, true));
    // x = 40 is 10 + 3 * 10, the first column past the grid.
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 15, 25, 40, 25, true));  // right edge exclusive
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 15, 19, 25, 25, true));
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 15, 25, 25, 50, true));
    // (35, 45) lies in cell (2, 2), which is forbidden, so starting there finds nothing; so does
    // ending there, on the next line.
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 35, 45, 15, 25, true));
    EXPECT_FALSE(MotionGrid_FindPath(id, &path, 15, 25, 35, 45, true));
    // None of the refused searches added a point to the path.
    EXPECT_EQ(path.Count(), 0);
    // From cell (0, 0) to cell (2, 0) in straight moves takes two moves, which gives three points.
    EXPECT_TRUE(MotionGrid_FindPath(id, &path, 10, 20, 39, 20, false));
    EXPECT_EQ(path.Count(), 3);
}

// --- drawing ---

struct GridDraw : GraphicsDeviceTest {
    void TearDown() override {
        // The runtime is reset before the device fixture tears down.
        testrun::ResetRuntime();
        GraphicsDeviceTest::TearDown();
    }
};

TEST_F(GridDraw, ForbiddenCellsAreRedAndOthersGreenAlsoAfterASearch) {
    int id = MotionGrid_Create(20, 10, 3, 2, 10, 10);
    MotionGrid_AddCell(id, 1, 0);
    CPath path;
    // The search runs first, so the drawing shows the grid unchanged by it.
    ASSERT_TRUE(MotionGrid_FindPath(id, &path, 21, 11, 45, 11, false));
    GR_Draw_SetColor(0xFFFFFF);
    MotionGrid_Draw(id);
    // As the pixel reads here show, red sits in the low byte and green in the middle byte.
    constexpr uint32_t kRed = 0x0000FF, kGreen = 0x008000;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(Px(25 + 10 * i, 15 + 10 * j), i == 1 && j == 0 ? kRed : kGreen) << i << j;
    // Points left of the grid (x 15 < 20) or below it (y 35 > 29) stay clear.
    EXPECT_EQ(Px(15, 15), 0u);
    EXPECT_EQ(Px(25, 35), 0u);
    // In the drawing alpha.
    GR_Draw_Clear(0);
    GR_Draw_SetAlpha(0.5);
    MotionGrid_Draw(id);
    uint32_t half = Px(35, 15);
    // Green at half alpha over a clear background gives about 128 in the low byte, with the other
    // colour bytes at 0.
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 2);
    EXPECT_EQ(half & 0xFFFF00, 0u);
}

}  // namespace
