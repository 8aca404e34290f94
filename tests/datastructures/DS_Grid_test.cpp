// Grids: cells, regions, disks, statistics, searches, grid-to-grid
// operations, resizing and shuffling.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Support_Various.h"
#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"

namespace {

// Builds a text value from a C string.
RValue S(const char* s) { return RValue(std::string(s)); }

// The grid as rows of cells, "." for real 0, the number, or a quoted text.
std::string Picture(const CDS_Grid& g) {
    // Rows are joined with "/" and the cells of a row with spaces, so the picture reads from y 0
    // down. A real 0 shows as ".", kind 1 cells are quoted, and other reals use %g.
    std::string out;
    for (int y = 0; y < g.Height(); ++y) {
        if (y) out += "/";
        for (int x = 0; x < g.Width(); ++x) {
            const RValue& v = g.Cell(x, y);
            if (x) out += " ";
            if (v.kind == 1) out += "'" + v.str + "'";
            else if (v.val == 0) out += ".";
            else {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", v.val);
                out += buf;
            }
        }
    }
    return out;
}

// A w × h grid whose cell (x, y) holds 10 × x + y + 1.
CDS_Grid Numbered(int w, int h) {
    // The tens digit gives the column and the units digit the row plus one: in Numbered(3, 3),
    // cell (1, 2) holds 13.
    CDS_Grid g(w, h);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) g.SetCell(x, y, RValue(10.0 * x + y + 1));
    return g;
}

TEST(DSGrid, RegionsClipAndTakeCornersInAnyOrder) {
    struct Case {
        int x1, y1, x2, y2;
        const char* want;
    };
    // Corners are put in order and clipped. (5, 5)-(-3, 2) covers rows 2..3 across the whole
    // width; a region whose left edge is 4 on a width-4 grid touches nothing; the full int range
    // covers everything without overflow.
    const Case cases[] = {
        {5, 5, -3, 2, ". . . ./. . . ./1 1 1 1/1 1 1 1"},
        {1, 1, 1, 1, ". . . ./. 1 . ./. . . ./. . . ."},
        {2, 0, 1, 1, ". 1 1 ./. 1 1 ./. . . ./. . . ."},
        {4, 0, 9, 3, ". . . ./. . . ./. . . ./. . . ."},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, "1 1 1 1/1 1 1 1/1 1 1 1/1 1 1 1"},
    };
    for (const Case& c : cases) {
        CDS_Grid g(4, 4);
        g.Region_Operation(1, c.x1, c.y1, c.x2, c.y2, RValue(1.0));
        EXPECT_EQ(Picture(g), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(DSGrid, DisksCoverCellsWithinTheRadius) {
    struct Case {
        double x, y, r;
        const char* want;  // rows 3..7, columns 3..7 of a 10 × 10 grid
    };
    // A cell is covered when its squared distance from the centre is at most r squared. Radius 1
    // gives a plus, and radius 1.5 a 3 × 3 block, since the corners sit at 2 ≤ 2.25. Centred at
    // (5.5, 5.5) with radius 0.5, the nearest cells lie at squared distance 0.5, over 0.25, so
    // none is covered. A negative radius marks nothing even though its square is positive.
    const Case cases[] = {
        {5, 5, 1, ". . . . ./. . 1 . ./. 1 1 1 ./. . 1 . ./. . . . ."},
        {5, 5, 1.5, ". . . . ./. 1 1 1 ./. 1 1 1 ./. 1 1 1 ./. . . . ."},
        {5, 5, 0, ". . . . ./. . . . ./. . 1 . ./. . . . ./. . . . ."},
        {5.5, 5.5, 0.5, ". . . . ./. . . . ./. . . . ./. . . . ./. . . . ."},
        {5.5, 5, 0.5, ". . . . ./. . . . ./. . 1 1 ./. . . . ./. . . . ."},
        {5, 5, -1, ". . . . ./. . . . ./. . . . ./. . . . ./. . . . ."},
    };
    for (const Case& c : cases) {
        CDS_Grid g(10, 10);
        g.Disk_Operation(1, c.x, c.y, c.r, RValue(1.0));
        CDS_Grid part(5, 5);
        // Operation 1 copies the 5 × 5 window (3, 3)-(7, 7) of g to the top-left of part.
        part.Grid_Operation(1, g, 3, 3, 7, 7, 0, 0);
        EXPECT_EQ(Picture(part), c.want) << c.x << "," << c.y << " r " << c.r;
    }
    // A disk at the corner is clipped to the grid.
    CDS_Grid g(3, 3);
    // Operation 2 adds 4 to the four cells within 1.5 of the corner. Operation 3 then multiplies
    // every cell by 0.5 through a disk large enough to cover the grid, halving the 4s and leaving
    // the zeros as they are.
    g.Disk_Operation(2, 0, 0, 1.5, RValue(4.0));
    EXPECT_EQ(Picture(g), "4 4 ./4 4 ./. . .");
    g.Disk_Operation(3, -100, -100, 1e9, RValue(0.5));
    EXPECT_EQ(Picture(g), "2 2 ./2 2 ./. . .");
}

TEST(DSGrid, StatisticsSkipStrings) {
    CDS_Grid g(3, 2);
    g.SetCell(0, 0, RValue(4.0));
    g.SetCell(1, 0, S("x"));
    g.SetCell(2, 0, RValue(-2.0));
    g.SetCell(0, 1, RValue(1.0));
    g.SetCell(1, 1, S("y"));
    g.SetCell(2, 1, RValue(3.0));
    struct Case {
        RValue got;
        double want;
    };
    // Strings are skipped. The sum is 4 − 2 + 1 + 3 = 6, and the mean divides by the four reals,
    // not the six cells, giving 1.5. With no reals, max and min return their start values of
    // −100000000 and 100000000, and the mean is 0. The disk at (2, 0.5) with radius 0.5 covers (2,
    // 0) and (2, 1), whose mean is (−2 + 3) / 2 = 0.5.
    const Case cases[] = {
        {g.Get_Sum(0, 0, 2, 1), 6},
        {g.Get_Max(0, 0, 2, 1), 4},
        {g.Get_Min(0, 0, 2, 1), -2},
        {g.Get_Mean(0, 0, 2, 1), 1.5},
        // Only strings: the start values.
        {g.Get_Sum(1, 0, 1, 1), 0},
        {g.Get_Max(1, 0, 1, 1), -100000000},
        {g.Get_Min(1, 0, 1, 1), 100000000},
        {g.Get_Mean(1, 0, 1, 1), 0},
        // Outside the grid.
        {g.Get_Max(5, 5, 9, 9), -100000000},
        {g.Get_Disk_Sum(0, 0, 1), 5},
        {g.Get_Disk_Max(2, 1, 1), 3},
        {g.Get_Disk_Min(2, 1, 1), -2},
        {g.Get_Disk_Mean(2, 0.5, 0.5), 0.5},
        {g.Get_Disk_Mean(1, 0, 0), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.kind, 0);
        EXPECT_EQ(c.got.val, c.want);
    }
    // Reals beyond the start values are not taken.
    CDS_Grid big(2, 1);
    big.SetCell(0, 0, RValue(-5e8));
    big.SetCell(1, 0, RValue(-3e8));
    // Max starts at −100000000, above both cells, so it keeps the start value. Min takes −5e8,
    // since that is below its start.
    EXPECT_EQ(big.Get_Max(0, 0, 1, 0).val, -100000000);
    EXPECT_EQ(big.Get_Min(0, 0, 1, 0).val, -5e8);
}

TEST(DSGrid, SearchesReportTheFirstCellColumnByColumn) {
    CDS_Grid g(4, 4);
    g.SetCell(0, 3, S("v"));
    g.SetCell(2, 1, S("v"));
    g.SetCell(0, 0, RValue(7.0));
    struct Case {
        RValue got;
        double want;
    };
    // The scan goes column by column, x outer and y inner, so (0, 3) is found before (2, 1), and
    // starting from column 1 finds (2, 1). A missing value gives 0 for x, y and existence, and
    // 7.000000001 counts as 7. The disk of radius 0.9 round (1, 1) covers only that cell, so it
    // holds no "v".
    const Case cases[] = {
        {g.Value_Exists(0, 0, 3, 3, S("v")), 1},
        {g.Value_X(0, 0, 3, 3, S("v")), 0},
        {g.Value_Y(0, 0, 3, 3, S("v")), 3},
        {g.Value_X(1, 0, 3, 3, S("v")), 2},
        {g.Value_Y(1, 0, 3, 3, S("v")), 1},
        {g.Value_X(0, 0, 3, 3, RValue(7.0)), 0},
        {g.Value_Exists(0, 0, 3, 3, RValue(7.0)), 1},
        {g.Value_X(0, 0, 3, 3, S("w")), 0},
        {g.Value_Y(0, 0, 3, 3, S("w")), 0},
        {g.Value_Exists(0, 0, 3, 3, S("w")), 0},
        {g.Value_Exists(0, 0, 3, 3, RValue(7.000000001)), 1},
        {g.Value_Disk_Exists(2, 2, 1, S("v")), 1},
        {g.Value_Disk_X(2, 2, 1, S("v")), 2},
        {g.Value_Disk_Y(2, 2, 1, S("v")), 1},
        {g.Value_Disk_Exists(1, 1, 0.9, S("v")), 0},
        {g.Value_Disk_X(0, 3, 0.2, S("v")), 0},
    };
    // Counts the cases so a failure names its row.
    int row = 0;
    for (const Case& c : cases) EXPECT_EQ(c.got.val, c.want) << "row " << row++;
}

TEST(DSGrid, GridRegionOperations) {
    struct Case {
        int w, h;  // destination size
        int x1, y1, x2, y2, xpos, ypos;
        const char* want;
    };
    // The source is a 3 × 3 numbered grid: 1 11 21 / 2 12 22 / 3 13 23.
    const Case cases[] = {
        {3, 3, 0, 0, 2, 2, 0, 0, "1 11 21/2 12 22/3 13 23"},
        {3, 3, 0, 0, 2, 2, 1, 1, ". . ./. 1 11/. 2 12"},
        {3, 3, 2, 2, 0, 0, -2, 0, "21 . ./22 . ./23 . ."},
        {3, 3, 0, 0, 2, 2, 0, -1, "2 12 22/3 13 23/. . ."},
        {3, 3, 1, 1, 1, 1, 2, 2, ". . ./. . ./. . 12"},
        {3, 3, 0, 0, 2, 2, 3, 0, ". . ./. . ./. . ."},
        {3, 3, 0, 0, 2, 2, -3, 0, ". . ./. . ./. . ."},
        {2, 1, -5, -5, 9, 9, 0, 0, "1 11"},
        {4, 4, 0, 0, 2, 2, INT_MAX, INT_MAX, ". . . ./. . . ./. . . ./. . . ."},
        {4, 4, 0, 0, 2, 2, INT_MIN, INT_MIN, ". . . ./. . . ./. . . ./. . . ."},
    };
    // The source region, corners in any order and clipped to the source, is laid down with its
    // first cell at (xpos, ypos), and cells falling outside the destination are dropped. Corners
    // (2, 2)-(0, 0) placed at x −2 leave only column 2 (21, 22, 23) at x 0. Positions at the int
    // limits place nothing, without overflow.
    CDS_Grid source = Numbered(3, 3);
    for (const Case& c : cases) {
        CDS_Grid g(c.w, c.h);
        g.Grid_Operation(1, source, c.x1, c.y1, c.x2, c.y2, c.xpos, c.ypos);
        EXPECT_EQ(Picture(g), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.xpos << ","
                                      << c.ypos;
    }
    // Add and multiply apply cell by cell.
    CDS_Grid g = Numbered(2, 2);
    // Adding the 2 × 2 corner of the source doubles each cell: 1 + 1 = 2, 11 + 11 = 22, 2 + 2 = 4,
    // 12 + 12 = 24. The multiply then scales cell (1, 1) by source cell (0, 0), which is 1, so
    // nothing changes.
    g.Grid_Operation(2, source, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(Picture(g), "2 22/4 24");
    g.Grid_Operation(3, source, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Picture(g), "2 22/4 24");
}

TEST(DSGrid, OverlappingRegionsOfOneGridReadBeforeWriting) {
    struct Case {
        int x1, y1, x2, y2, xpos, ypos;
        const char* want;
    };
    // A 4 × 4 numbered grid: row y holds 10x + y + 1.
    const Case cases[] = {
        {0, 0, 2, 0, 1, 0, "1 1 11 21/2 12 22 32/3 13 23 33/4 14 24 34"},
        {1, 0, 3, 0, 0, 0, "11 21 31 31/2 12 22 32/3 13 23 33/4 14 24 34"},
        {0, 0, 0, 2, 0, 1, "1 11 21 31/1 12 22 32/2 13 23 33/3 14 24 34"},
        {0, 1, 0, 3, 0, 0, "2 11 21 31/3 12 22 32/4 13 23 33/4 14 24 34"},
        {0, 0, 2, 2, 1, 1, "1 11 21 31/2 1 11 21/3 2 12 22/4 3 13 23"},
        {1, 1, 3, 3, 0, 0, "12 22 32 31/13 23 33 32/14 24 34 33/4 14 24 34"},
    };
    for (const Case& c : cases) {
        CDS_Grid g = Numbered(4, 4);
        // With the grid as its own source, the result matches a copy from a snapshot. Shifting row
        // 0's first three cells right by one gives 1 1 11 21, where a plain left-to-right copy
        // would spread the 1 across the row.
        g.Grid_Operation(1, g, c.x1, c.y1, c.x2, c.y2, c.xpos, c.ypos);
        EXPECT_EQ(Picture(g), c.want) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.xpos << ","
                                      << c.ypos;
    }
    // Adding a string cell to itself doubles it.
    CDS_Grid t(1, 1);
    t.SetCell(0, 0, S("ab"));
    // Operation 2 on texts concatenates, so the cell added to itself gives "abab".
    t.Grid_Operation(2, t, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Picture(t), "'abab'");
}

TEST(DSGrid, CellsResizeClearAndCopy) {
    CDS_Grid g = Numbered(3, 3);
    // Cell operations outside the grid are ignored, and Get_Cell outside reads real 0. Inside,
    // adding 100 to 12 gives 112.
    g.Cell_Operation(1, 3, 0, RValue(99.0));
    g.Cell_Operation(1, 0, -1, RValue(99.0));
    g.Cell_Operation(2, 1, 1, RValue(100.0));
    EXPECT_EQ(g.Get_Cell(1, 1).val, 112);
    EXPECT_EQ(g.Get_Cell(3, 0).val, 0);
    EXPECT_EQ(g.Get_Cell(-1, 0).val, 0);
    // Resize keeps the overlapping cells and fills new ones with real 0.
    g.Resize(2, 5);
    EXPECT_EQ(Picture(g), "1 11/2 112/3 13/. ./. .");
    CDS_Grid copy(1, 1);
    // copy takes its size and cells from g, so the changes to g below leave it untouched.
    copy.Assign(&g);
    // A negative width becomes 0 while the height is kept, so the region operation that follows
    // has no cell to touch.
    g.Resize(-4, 2);
    EXPECT_EQ(g.Width(), 0);
    EXPECT_EQ(g.Height(), 2);
    g.Region_Operation(1, 0, 0, 5, 5, RValue(1.0));  // nothing to touch
    EXPECT_EQ(Picture(copy), "1 11/2 112/3 13/. ./. .");
    copy.Clear(S("z"));
    EXPECT_EQ(Picture(copy), "'z' 'z'/'z' 'z'/'z' 'z'/'z' 'z'/'z' 'z'");
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Width(), 0);
    EXPECT_EQ(copy.Height(), 0);
    // A grid built with a negative width also gets width 0, sums to 0, and can be shuffled with no
    // cells.
    CDS_Grid negative(-3, 4);
    EXPECT_EQ(negative.Width(), 0);
    EXPECT_EQ(negative.Get_Sum(0, 0, 9, 9).val, 0);
    negative.Shuffle();
}

TEST(DSGrid, ShuffleDrawsFourNumbersPerSwap) {
    // Shuffle makes eight swaps per cell, 48 here. Each swap draws x1 and x2 below the width, then
    // y1 and y2 below the height, and the replay on want depends on this order.
    CDS_Grid g = Numbered(3, 2), want = Numbered(3, 2);
    Random_Seed = 1234;
    g.Shuffle();
    Random_Seed = 1234;
    for (int k = 0; k < 3 * 2 * 8; ++k) {
        uint32_t x1 = Random_Below(3), x2 = Random_Below(3), y1 = Random_Below(2), y2 = Random_Below(2);
        const RValue first = want.Cell(int(x1), int(y1));
        want.SetCell(int(x1), int(y1), want.Cell(int(x2), int(y2)));
        want.SetCell(int(x2), int(y2), first);
    }
    EXPECT_EQ(Picture(g), Picture(want));
    // With seed 1234 the shuffle moves something, and since it only swaps, the six cells still sum
    // to 69.
    EXPECT_NE(Picture(g), Picture(Numbered(3, 2)));
    double sum = g.Get_Sum(0, 0, 2, 1).val;
    EXPECT_EQ(sum, 1 + 2 + 11 + 12 + 21 + 22);
}

// A grid as plain values worked by DS_ApplyOperation, column by column, for
// the model tests: regions clipped to the grid with their corners in any
// order, and a region of another grid (or a snapshot of this one) applied
// with its first cell at (px, py).
struct RGridModel {
    // The model's size. cells holds w × h values column by column, at index x × h + y, as At
    // computes.
    int w, h;
    std::vector<RValue> cells;
    RGridModel(int width, int height) : w(width), h(height), cells(std::size_t(width) * std::size_t(height)) {}
    RValue& At(int x, int y) { return cells[std::size_t(x) * std::size_t(h) + std::size_t(y)]; }
    const RValue& At(int x, int y) const { return cells[std::size_t(x) * std::size_t(h) + std::size_t(y)]; }
    bool Inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    void Resize(int nw, int nh) {
        // Builds a fresh model, copies the overlap of the old and new sizes, and replaces this
        // one, so new cells start as a default RValue.
        RGridModel n(nw, nh);
        for (int x = 0; x < std::min(nw, w); ++x)
            for (int y = 0; y < std::min(nh, h); ++y) n.At(x, y) = At(x, y);
        *this = n;
    }
    void Cell(int op, int x, int y, const RValue& v) {
        if (Inside(x, y)) DS_ApplyOperation(op, At(x, y), v);
    }
    void Region(int op, int x1, int y1, int x2, int y2, const RValue& v) {
        // Orders the corners and clips them to 0..w−1 and 0..h−1 before looping, so a region
        // wholly outside runs no iteration.
        for (int x = std::max(0, std::min(x1, x2)); x <= std::min(w - 1, std::max(x1, x2)); ++x)
            for (int y = std::max(0, std::min(y1, y2)); y <= std::min(h - 1, std::max(y1, y2)); ++y)
                DS_ApplyOperation(op, At(x, y), v);
    }
    void FromGrid(int op, const RGridModel& source, int x1, int y1, int x2, int y2, int px, int py) {
        // a and c are the source region's first column and row after clipping to 0. Source cell
        // (i, j) goes to (px + i − a, py + j − c), so clipping the start shifts the whole region
        // rather than leaving a gap: corners from x −1 to 1 with px 0 put source column 0 at x 0.
        // Callers pass a snapshot to model reading before writing.
        const int a = std::max(0, std::min(x1, x2)), c = std::max(0, std::min(y1, y2));
        for (int i = a; i <= std::min(source.w - 1, std::max(x1, x2)); ++i)
            for (int j = c; j <= std::min(source.h - 1, std::max(y1, y2)); ++j)
                if (Inside(px + i - a, py + j - c)) DS_ApplyOperation(op, At(px + i - a, py + j - c), source.At(i, j));
    }
};

}  // namespace

TEST(DSGrid, CellsAgreeWithPlainValuesThroughEveryOperation) {
    // The grid against a plain array of values worked by DS_ApplyOperation:
    // cells set, added to and multiplied, by cell, region and disk, with
    // reals (some carrying a stale text), texts and empty texts; regions of
    // the grid applied to itself, resizes, clears and a text form read back;
    // every field of every cell compared, and the text forms.
    dstest::RDraw d{41};
    auto draw = [&d]() {
        static const char* const texts[] = {"", "a", "bc", "\xC3\xA9", "long text of some length"};
        // Picks 0..2 give a real from −2 to 4, with pick 2 also setting str so the real carries a
        // stale text. Picks 3..5 give a text, sometimes empty.
        const uint32_t pick = d.Below(6);
        if (pick < 3) {
            RValue r(double(d.Below(7)) - 2);
            if (pick == 2) r.str = texts[d.Below(5)];
            return r;
        }
        return RValue(std::string(texts[d.Below(5)]));
    };
    for (int trial = 0; trial < 20; ++trial) {
        // Each trial draws a grid from 1 × 1 to 6 × 6. Coordinates below run from −1 to 6, so many
        // operations fall partly or wholly outside.
        int w = 1 + int(d.Below(6)), h = 1 + int(d.Below(6));
        CDS_Grid g(w, h);
        RGridModel m(w, h);
        for (int step = 0; step < 300; ++step) {
            // Operation 1 sets, 2 adds and 3 multiplies.
            const int op = 1 + int(d.Below(3));
            const RValue v = draw();
            const int x1 = int(d.Below(8)) - 1, y1 = int(d.Below(8)) - 1, x2 = int(d.Below(8)) - 1,
                      y2 = int(d.Below(8)) - 1;
            // Of the twenty outcomes, one resizes, one clears, one applies a region of the grid to
            // itself, one round-trips the text form, two apply a region, and the remaining
            // fourteen a single cell.
            switch (d.Below(20)) {
            case 0: {
                const int nw = int(d.Below(7)), nh = int(d.Below(7));
                g.Resize(nw, nh);
                m.Resize(nw, nh);
                break;
            }
            case 1:
                g.Clear(v);
                std::fill(m.cells.begin(), m.cells.end(), v);
                break;
            case 2: {
                const int px = int(d.Below(5)) - 1, py = int(d.Below(5)) - 1;
                g.Grid_Operation(op, g, x1, y1, x2, y2, px, py);
                // Every source cell is read before it is written: as from a snapshot.
                const RGridModel before = m;
                m.FromGrid(op, before, x1, y1, x2, y2, px, py);
                CDS_Grid copy(0, 0);
                // After the self-application, a copy's text form must equal the original's.
                copy.Assign(&g);
                ASSERT_EQ(copy.WriteToString(), g.WriteToString());
                break;
            }
            case 3: {
                // The text read back into a separate grid replaces g, and the comparisons below
                // then require it to hold the same cells as the model.
                const std::string text = g.WriteToString();
                CDS_Grid back(1, 1);
                ASSERT_TRUE(back.ReadFromString(text));
                g.Assign(&back);
                break;
            }
            case 4:
            case 5:
                g.Region_Operation(op, x1, y1, x2, y2, v);
                m.Region(op, x1, y1, x2, y2, v);
                break;
            default: g.Cell_Operation(op, x1, y1, v); m.Cell(op, x1, y1, v);
            }
            ASSERT_EQ(g.Width(), m.w);
            ASSERT_EQ(g.Height(), m.h);
            // The ShowAll text of each cell must agree with that of the model's value.
            for (int x = 0; x < m.w; ++x)
                for (int y = 0; y < m.h; ++y)
                    ASSERT_EQ(dstest::ShowAll(g.Get_Cell(x, y)), dstest::ShowAll(m.At(x, y)))
                        << "trial " << trial << " step " << step << " cell " << x << "," << y;
            // A grid filled from the model by SetCell must write the same text as g, so the text
            // form depends only on the cell contents.
            CDS_Grid plain(m.w, m.h);
            for (int x = 0; x < m.w; ++x)
                for (int y = 0; y < m.h; ++y) plain.SetCell(x, y, m.At(x, y));
            ASSERT_EQ(g.WriteToString(), plain.WriteToString()) << "trial " << trial << " step " << step;
        }
    }
}

TEST(DSGrid, CellsKeepEveryFieldAndEveryNumberBitForBit) {
    // Values of every sort (minus zero, infinities, NaNs with a payload,
    // reals with a stale text or facts, texts with a NaN number) through cell,
    // region, disk and grid-to-grid operations, resizes, clears, shuffles and
    // text forms, against plain values worked by DS_ApplyOperation; every
    // field compared, the numbers by their bits.
    uint64_t payloadBits = 0xFFF0000000000123u;
    double payloadNan;
    // Copies the bits into a double so the NaN keeps its payload.
    std::memcpy(&payloadNan, &payloadBits, sizeof payloadNan);
    using dstest::MakeValue;
    const RValue values[] = {RValue(1.0),
                             RValue(-0.0),
                             RValue(1e308),
                             RValue(HUGE_VAL),
                             RValue(-HUGE_VAL),
                             RValue(0.0),
                             RValue(payloadNan),
                             MakeValue(0, 3.0, "stale", 0),
                             MakeValue(0, 2.0, "", 6),
                             MakeValue(1, payloadNan, "", 0),
                             MakeValue(1, 1.0, "t\xC3\xA9", 2),
                             S("x")};
    // The number of values to draw from.
    const uint32_t n = sizeof values / sizeof values[0];
    using dstest::AllFields;
    dstest::RDraw d{7};
    for (int trial = 0; trial < 12; ++trial) {
        CDS_Grid g(4, 3);
        RGridModel m(4, 3);
        for (int step = 0; step < 200; ++step) {
            const int op = int(d.Below(5));  // 0 and 4 change nothing
            const RValue& v = values[d.Below(n)];
            const int x1 = int(d.Below(7)) - 1, y1 = int(d.Below(6)) - 1, x2 = int(d.Below(7)) - 1,
                      y2 = int(d.Below(6)) - 1;
            // Outcomes: 0 resize, 1 clear, 2 text round trip, 3 shuffle of a copy, 4 grid-to-grid
            // from a copy, 5 disk, 6–7 region, 8 SetCell, and 9–15 single-cell operation.
            switch (d.Below(16)) {
            case 0: {
                const int nw = int(d.Below(6)), nh = int(d.Below(5));
                g.Resize(nw, nh);
                m.Resize(nw, nh);
                break;
            }
            case 1:
                g.Clear(v);
                std::fill(m.cells.begin(), m.cells.end(), v);
                break;
            case 2: {
                // the text form holds no facts
                CDS_Grid back(1, 1);
                ASSERT_TRUE(back.ReadFromString(g.WriteToString()));
                g.Assign(&back);
                for (RValue& c : m.cells) c.facts = 0;
                break;
            }
            case 3: {
                CDS_Grid other(0, 0);
                other.Assign(&g);
                std::vector<std::string> before, after;
                // Shuffle may only permute, so sorting the full-field texts of g and of its
                // shuffled copy must give the same list.
                other.Shuffle();
                for (int x = 0; x < m.w; ++x)
                    for (int y = 0; y < m.h; ++y) {
                        before.push_back(AllFields(g.Get_Cell(x, y)));
                        after.push_back(AllFields(other.Get_Cell(x, y)));
                    }
                std::sort(before.begin(), before.end());
                std::sort(after.begin(), after.end());
                ASSERT_EQ(after, before);
                break;
            }
            case 4: {
                CDS_Grid source(0, 0);
                // Here the source is a separate copy of g, and the model applies a snapshot, which
                // equals that copy since both start from the same cells.
                source.Assign(&g);
                const int px = int(d.Below(4)) - 1, py = int(d.Below(4)) - 1;
                g.Grid_Operation(op, source, x1, y1, x2, y2, px, py);
                const RGridModel before = m;
                m.FromGrid(op, before, x1, y1, x2, y2, px, py);
                break;
            }
            case 5: {
                // Integer centres and radii 0..2. The model covers a cell when its squared
                // distance is at most r squared.
                const double cx = double(d.Below(5)), cy = double(d.Below(4)), r = double(d.Below(3));
                g.Disk_Operation(op, cx, cy, r, v);
                for (int x = 0; x < m.w; ++x)
                    for (int y = 0; y < m.h; ++y)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) DS_ApplyOperation(op, m.At(x, y), v);
                break;
            }
            case 6:
            case 7:
                g.Region_Operation(op, x1, y1, x2, y2, v);
                m.Region(op, x1, y1, x2, y2, v);
                break;
            case 8:
                // SetCell is only used inside the grid, and the model stores v with all its
                // fields.
                if (x1 >= 0 && x1 < m.w && y1 >= 0 && y1 < m.h) {
                    g.SetCell(x1, y1, v);
                    m.At(x1, y1) = v;
                }
                break;
            default: g.Cell_Operation(op, x1, y1, v); m.Cell(op, x1, y1, v);
            }
            ASSERT_EQ(g.Width(), m.w);
            ASSERT_EQ(g.Height(), m.h);
            for (int x = 0; x < m.w; ++x)
                for (int y = 0; y < m.h; ++y) {
                    // got starts as a text, so any field CopyCell left unwritten would show in the
                    // comparison. CopyCell must report success for every cell inside.
                    RValue got = S("before");
                    ASSERT_TRUE(g.CopyCell(x, y, got));
                    ASSERT_EQ(AllFields(got), AllFields(m.At(x, y)))
                        << "trial " << trial << " step " << step << " cell " << x << "," << y;
                }
        }
    }
}
