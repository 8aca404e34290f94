// The index of where a room's tiles lie (CTileIndex in core/Room_Class.h).
#include <algorithm>
#include <cmath>

#include "core/Room_Class.h"

namespace {
// A tile meeting more cells than this is kept in the wide list.
constexpr double kMostCells = 16;
// Cell numbers beyond this are not entered into a grid.
constexpr double kFarthestCell = 1e12;

// Whether any point lies in the tile's half-open area.
bool Usable(const RTile& t) { return t.x < t.x + t.w * t.xscale && t.y < t.y + t.h * t.yscale; }

// The cells the tile's area meets, first and last in each direction; false
// when they are too far out or too many.
bool CellSpan(const RTile& t, double cell, double& x0, double& y0, double& x1, double& y1) {
    x0 = std::floor(t.x / cell);
    y0 = std::floor(t.y / cell);
    x1 = std::floor((t.x + t.w * t.xscale) / cell);
    y1 = std::floor((t.y + t.h * t.yscale) / cell);
    for (double v : {x0, y0, x1, y1})
        if (!(std::fabs(v) <= kFarthestCell)) return false;
    return (x1 - x0 + 1) * (y1 - y0 + 1) <= kMostCells;
}
}  // namespace

void CTileIndex::Build(const std::vector<RTile>& tiles) {
    built_ = true;
    data_ = tiles.data();
    count_ = tiles.size();
    for (auto& list : cells_) list.clear();  // kept for a grid of the same size
    wide_.clear();
    outside_ = 0;
    columns_ = rows_ = 0;

    // Cells about as large as the tiles, then larger while the grid would be
    // mostly empty.
    double sum = 0;
    std::size_t n = 0;
    for (const RTile& t : tiles) {
        const double e = std::max(t.w * t.xscale, t.h * t.yscale);
        if (Usable(t) && e < 1e6) {
            sum += e;
            ++n;
        }
    }
    cell_ = 16;
    while (n > 0 && cell_ < sum / static_cast<double>(n) && cell_ < 65536) cell_ *= 2;
    for (int attempt = 0; attempt < 48 && n > 0; ++attempt, cell_ *= 2) {
        double left = 0, top = 0, right = -1, bottom = -1;
        bool any = false;
        for (const RTile& t : tiles) {
            double x0, y0, x1, y1;
            if (!Usable(t) || !CellSpan(t, cell_, x0, y0, x1, y1)) continue;
            if (!any) {
                left = x0, top = y0, right = x1, bottom = y1;
                any = true;
            }
            left = std::min(left, x0);
            top = std::min(top, y0);
            right = std::max(right, x1);
            bottom = std::max(bottom, y1);
        }
        if (!any) break;
        const double columns = right - left + 1, rows = bottom - top + 1;
        if (columns * rows <= 4.0 * static_cast<double>(count_) + 4096) {
            left_ = static_cast<int64_t>(left);
            top_ = static_cast<int64_t>(top);
            columns_ = static_cast<int64_t>(columns);
            rows_ = static_cast<int64_t>(rows);
            break;
        }
    }
    if (cells_.size() != static_cast<std::size_t>(columns_ * rows_))
        cells_.assign(static_cast<std::size_t>(columns_ * rows_), {});
    for (std::size_t i = 0; i < tiles.size(); ++i) Enter(tiles[i], static_cast<int32_t>(i));
    outside_ = 0;
}

void CTileIndex::Enter(const RTile& t, int32_t ind) {
    if (!Usable(t)) return;  // contains no point
    double x0, y0, x1, y1;
    if (CellSpan(t, cell_, x0, y0, x1, y1)) {
        const double left = static_cast<double>(left_), top = static_cast<double>(top_);
        if (columns_ > 0 && x0 >= left && y0 >= top && x1 < left + static_cast<double>(columns_) &&
            y1 < top + static_cast<double>(rows_)) {
            for (int64_t cx = static_cast<int64_t>(x0) - left_; cx <= static_cast<int64_t>(x1) - left_; ++cx)
                for (int64_t cy = static_cast<int64_t>(y0) - top_; cy <= static_cast<int64_t>(y1) - top_; ++cy)
                    cells_[static_cast<std::size_t>(cx * rows_ + cy)].push_back(ind);
            return;
        }
        ++outside_;  // a grid made now would take it
    }
    wide_.push_back(ind);
}

void CTileIndex::Appended(const std::vector<RTile>& tiles) {
    if (!built_ || count_ + 1 != tiles.size()) {
        built_ = false;
        return;
    }
    data_ = tiles.data();
    count_ = tiles.size();
    Enter(tiles.back(), static_cast<int32_t>(count_ - 1));
    // Many tiles beyond the grid: a new one is made on the next query.
    if (outside_ > 64 + count_ / 8) built_ = false;
}
