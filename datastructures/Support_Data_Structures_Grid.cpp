/*
 * Keeps a two-dimensional grid of values in one TDS_Values store and runs cell, rectangle, disk
 * and grid-to-grid operations and statistics over it. Rectangles and disks become clipped column
 * and row ranges, and ForRegion or ForDisk walks the covered cells column by column, passing each
 * cell's index to a callback. Writing callbacks apply an operation code through Apply, while
 * RStats and RSearch only read cells. i_w and i_h must match the store's size, which the
 * constructor, Assign and Resize keep together.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "core/Support_Various.h"
#include "datastructures/Support_Data_Structures.h"

namespace {

// Column and row ranges are computed in 64 bits: corners and positions come
// from scripts and may lie anywhere in the 32-bit range.
struct RRange {
    int64_t lo, hi;  // empty when hi < lo
};

// Orders two corner coordinates and clips them to [0, size - 1]; e.g. Clip(-5, 3, 10) gives {0,
// 3}, and Clip(12, 15, 10) gives {12, 9}, an empty range.
RRange Clip(int64_t p1, int64_t p2, int64_t size) {
    return {std::max<int64_t>(0, std::min(p1, p2)), std::min(size - 1, std::max(p1, p2))};
}

// floor and ceil of a disk's bounds as integers (NaN gives 0, saturating).
int64_t Floor64(double v) { return Value_TruncInt64(std::floor(v)); }
int64_t Ceil64(double v) { return Value_TruncInt64(std::ceil(v)); }

}  // namespace

// Negative sizes become 0, and the cell count is multiplied in size_t so a large width times
// height cannot overflow int.
CDS_Grid::CDS_Grid(int w, int h) : i_w(std::max(0, w)), i_h(std::max(0, h)) {
    i_val.Fill(static_cast<std::size_t>(i_w) * static_cast<std::size_t>(i_h), RValue());
}

void CDS_Grid::Assign(const CDS_Grid* data) {
    // Self-assignment returns at once; a null source leaves an empty 0 by 0 grid.
    if (data == this) return;
    if (!data) {
        i_w = i_h = 0;
        i_val.clear();
        return;
    }
    i_w = data->i_w;
    i_h = data->i_h;
    i_val = data->i_val;
}

// Keeps the top-left overlap of the old and new sizes and fills the rest with default values.
void CDS_Grid::Resize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    TDS_Values cells;
    cells.Fill(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), RValue());
    const int keepW = std::min(w, i_w), keepH = std::min(h, i_h);
    RValue v;
    // Old cells are read with At before i_w, i_h and i_val change, and each is written at x * h +
    // y using the new height; keepH > 0 skips the copy when either height is 0.
    for (int x = 0; keepH > 0 && x < keepW; ++x)
        for (int y = 0; y < keepH; ++y) {
            i_val.CopyTo(At(x, y), v);
            cells.Set(static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y), v);
        }
    i_w = w;
    i_h = h;
    i_val = std::move(cells);
}

void CDS_Grid::Clear(const RValue& val) { i_val.Fill(i_val.size(), val); }

// --- visiting cells ---

namespace {

// Calls fn(x, y, cell) for each cell of the region, column by column; stops
// when fn returns true.
template <class G, class F>
void ForRegion(G& grid, int x1, int y1, int x2, int y2, F fn) {
    // Corners may come in either order; an empty row range, as in a zero-height grid, ends the
    // visit before any column is walked.
    RRange cols = Clip(x1, x2, grid.i_w), rows = Clip(y1, y2, grid.i_h);
    if (rows.hi < rows.lo) return;
    for (int64_t x = cols.lo; x <= cols.hi; ++x)
        for (int64_t y = rows.lo; y <= rows.hi; ++y)
            if (fn(int(x), int(y), grid.At(int(x), int(y)))) return;
}

// Visits, column by column, each cell whose integer coordinates lie within distance r of (xm, ym),
// edge included, and stops when fn returns true. e.g. centre (2.5, 2.5) with r = 1 gives the box 1
// to 4 in both directions; (2, 2) is at squared distance 0.5 and is visited, (1, 2) is at 2.5 and
// is not.
template <class G, class F>
void ForDisk(G& grid, double xm, double ym, double r, F fn) {
    RRange cols{std::max<int64_t>(0, Floor64(xm - r)), std::min<int64_t>(grid.i_w - 1, Ceil64(xm + r))};
    RRange rows{std::max<int64_t>(0, Floor64(ym - r)), std::min<int64_t>(grid.i_h - 1, Ceil64(ym + r))};
    if (rows.hi < rows.lo) return;
    const double r2 = r * r;
    for (int64_t x = cols.lo; x <= cols.hi; ++x) {
        const double dx = double(x) - xm;
        for (int64_t y = rows.lo; y <= rows.hi; ++y) {
            const double dy = double(y) - ym;
            if (dx * dx + dy * dy <= r2 && fn(int(x), int(y), grid.At(int(x), int(y)))) return;
        }
    }
}

// Statistics: which = 0 sum, 1 max, 2 min, 3 mean.
struct RStats {
    const TDS_Values& cells;
    // A range with no numeric cell reports max -100000000 and min 100000000, these starting
    // values.
    double sum = 0, max = -100000000, min = 100000000;
    int64_t count = 0;
    bool operator()(int, int, std::size_t k) {
        // Only cells of kind 0 count; other cells are skipped and never stop the visit.
        if (cells.Kind(k) != 0) return false;
        const double v = cells.Number(k);
        sum += v;
        if (v >= max) max = v;
        if (v <= min) min = v;
        ++count;
        return false;
    }
    // A count of 0 gives a mean of 0 instead of dividing by zero.
    RValue Mean() const { return RValue(count > 0 ? sum / double(count) : 0.0); }
};

// Stops at the first matching cell in column order; if nothing matches, found stays false and x
// and y stay 0, so Value_X and Value_Y then give 0.
struct RSearch {
    const TDS_Values& cells;
    RValueMatch match;
    bool found = false;
    int x = 0, y = 0;
    bool operator()(int cx, int cy, std::size_t k) {
        if (!cells.Matches(k, match)) return false;
        found = true;
        x = cx;
        y = cy;
        return true;
    }
};

}  // namespace

void CDS_Grid::Cell_Operation(int op, int x, int y, const RValue& val) {
    if (x < 0 || x >= i_w || y < 0 || y >= i_h) return;
    i_val.Apply(At(x, y), op, val);
}

void CDS_Grid::Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue& val) {
    ForRegion(*this, x1, y1, x2, y2, [&](int, int, std::size_t k) {
        i_val.Apply(k, op, val);
        return false;
    });
}

void CDS_Grid::Disk_Operation(int op, double x, double y, double r, const RValue& val) {
    ForDisk(*this, x, y, r, [&](int, int, std::size_t k) {
        i_val.Apply(k, op, val);
        return false;
    });
}

void CDS_Grid::Grid_Operation(int op, const CDS_Grid& source, int x1, int y1, int x2, int y2, int xpos, int ypos) {
    RRange cols = Clip(x1, x2, source.i_w), rows = Clip(y1, y2, source.i_h);
    int64_t a = cols.lo, b = cols.hi, c = rows.lo, d = rows.hi;
    int64_t px = xpos, py = ypos;
    if (px < 0) {
        a -= px;
        px = 0;
    }
    if (py < 0) {
        c -= py;
        py = 0;
    }
    if (b + px - a > int64_t(i_w) - 1) b = int64_t(i_w) + a - px - 1;
    if (d + py - c > int64_t(i_h) - 1) d = int64_t(i_h) + c - py - 1;
    if (b < a || d < c) return;
    // Visiting against the direction of the shift reads every source cell
    // before it is overwritten when source and destination are one grid.
    const bool colsDown = a < px, rowsDown = c < py;
    // Each value is copied out of the source before Apply writes, so a cell that is both read and
    // written in one step is read first.
    RValue value;
    for (int64_t k = 0; k <= b - a; ++k) {
        const int64_t i = colsDown ? b - k : a + k;
        for (int64_t m = 0; m <= d - c; ++m) {
            const int64_t j = rowsDown ? d - m : c + m;
            source.CopyCell(int(i), int(j), value);
            i_val.Apply(At(int(px + i - a), int(py + j - c)), op, value);
        }
    }
}

RValue CDS_Grid::Get_Cell(int x, int y) const {
    RValue v;
    CopyCell(x, y, v);
    return v;
}

// std::ref makes ForRegion, which takes its callback by value, add its totals into s and not into
// a copy.
RValue CDS_Grid::Get_Sum(int x1, int y1, int x2, int y2) const {
    RStats s{i_val};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(s.sum);
}

RValue CDS_Grid::Get_Max(int x1, int y1, int x2, int y2) const {
    RStats s{i_val};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(s.max);
}

RValue CDS_Grid::Get_Min(int x1, int y1, int x2, int y2) const {
    RStats s{i_val};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(s.min);
}

RValue CDS_Grid::Get_Mean(int x1, int y1, int x2, int y2) const {
    RStats s{i_val};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return s.Mean();
}

RValue CDS_Grid::Get_Disk_Sum(double x, double y, double r) const {
    RStats s{i_val};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(s.sum);
}

RValue CDS_Grid::Get_Disk_Max(double x, double y, double r) const {
    RStats s{i_val};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(s.max);
}

RValue CDS_Grid::Get_Disk_Min(double x, double y, double r) const {
    RStats s{i_val};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(s.min);
}

RValue CDS_Grid::Get_Disk_Mean(double x, double y, double r) const {
    RStats s{i_val};
    ForDisk(*this, x, y, r, std::ref(s));
    return s.Mean();
}

// Gives 1 when some cell matches val, else 0; the search stops at the first match.
RValue CDS_Grid::Value_Exists(int x1, int y1, int x2, int y2, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(s.found ? 1.0 : 0.0);
}

RValue CDS_Grid::Value_X(int x1, int y1, int x2, int y2, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(double(s.x));
}

RValue CDS_Grid::Value_Y(int x1, int y1, int x2, int y2, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForRegion(*this, x1, y1, x2, y2, std::ref(s));
    return RValue(double(s.y));
}

RValue CDS_Grid::Value_Disk_Exists(double x, double y, double r, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(s.found ? 1.0 : 0.0);
}

RValue CDS_Grid::Value_Disk_X(double x, double y, double r, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(double(s.x));
}

RValue CDS_Grid::Value_Disk_Y(double x, double y, double r, const RValue& val) const {
    RSearch s{i_val, RValueMatch(val)};
    ForDisk(*this, x, y, r, std::ref(s));
    return RValue(double(s.y));
}

// Makes width times height times 8 swaps between cells at random positions; an empty grid makes no
// draws because the count is then 0.
void CDS_Grid::Shuffle() {
    const uint32_t w = static_cast<uint32_t>(i_w), h = static_cast<uint32_t>(i_h);
    const int64_t times = int64_t(i_w) * int64_t(i_h) * 8;
    for (int64_t k = 0; k < times; ++k) {
        uint32_t x1 = Random_Below(w);
        uint32_t x2 = Random_Below(w);
        uint32_t y1 = Random_Below(h);
        uint32_t y2 = Random_Below(h);
        i_val.Swap(At(int(x1), int(y1)), At(int(x2), int(y2)));
    }
}
