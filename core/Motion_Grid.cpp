/*
 * Keeps motion-planning grids of cells laid over the room, each cell 0 (free) or -1 (forbidden),
 * and finds paths through them. A grid is created into a slot and addressed by that id; cells are
 * then blocked or cleared one at a time, by room rectangle, or by an instance's box or mask.
 * FindPath runs a breadth-first search that writes distances into the grid's own cell array. It
 * traces back from the goal to the start and replaces the given CPath with the resulting points.
 * The search object puts those cells back to 0 when it goes away, so between calls only 0 and -1
 * remain.
 */
#include "core/Motion_Grid.h"

#include <algorithm>

#include "core/Instance_Class.h"
#include "core/Path_Class.h"
#include "core/Support_Limits.h"
#include "graphics/Graphics_Draw.h"

// A destroyed grid leaves a null slot, which the next Create fills; the ids of living grids
// therefore never shift.
std::vector<std::unique_ptr<CGrid>> MotionGrid_List;

namespace {

// 0 marks a free cell; positive values are distances and exist only while a search runs.
constexpr int32_t kForbidden = -1;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kGreen = 0x008000;

// Room coordinates far beyond any grid behave alike; limiting them keeps the
// cell arithmetic inside 64 bits.
int64_t Limit(int64_t v) {
    constexpr int64_t kMax = int64_t(1) << 52;
    return std::clamp(v, -kMax, kMax);
}

struct RRange {
    int64_t i1, i2, j1, j2;
    bool Empty() const { return i2 < i1 || j2 < j1; }
};

// The cells that the room rectangle touches, limited to the grid.
RRange CellRange(const CGrid& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    x1 = Limit(x1), y1 = Limit(y1), x2 = Limit(x2), y2 = Limit(y2);
    RRange r;
    // Example: left 16 and cellw 32 with x from 40 to 100 give (40-16)/32 = 0 and (100-16)/32 = 2,
    // so columns 0 to 2.
    r.i1 = std::max<int64_t>(0, (std::min(x1, x2) - g.i_left) / g.i_cellw);
    r.i2 = std::min<int64_t>(g.i_hcells - 1, (std::max(x1, x2) - g.i_left) / g.i_cellw);
    r.j1 = std::max<int64_t>(0, (std::min(y1, y2) - g.i_top) / g.i_cellh);
    r.j2 = std::min<int64_t>(g.i_vcells - 1, (std::max(y1, y2) - g.i_top) / g.i_cellh);
    return r;
}

// The cells are stored column by column, at j + i * vcells. The search queue uses the same index
// and decodes it with / and % vcells.
int32_t& Cell(CGrid& g, int64_t i, int64_t j) { return g.i_cells[static_cast<std::size_t>(j + i * g.i_vcells)]; }

void MarkRectangle(CGrid& g, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t value) {
    RRange r = CellRange(g, x1, y1, x2, y2);
    if (r.Empty()) return;
    for (int64_t i = r.i1; i <= r.i2; ++i)
        for (int64_t j = r.j1; j <= r.j2; ++j) Cell(g, i, j) = value;
}

// Cell indices outside the grid are ignored but still return true; false only when no grid has
// that id.
bool MarkCell(int id, int64_t h, int64_t v, int32_t value) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    if (h >= 0 && h < g->i_hcells && v >= 0 && v < g->i_vcells) Cell(*g, h, v) = value;
    return true;
}

// The cell of a room point; false outside the grid.
bool CellOf(const CGrid& g, int64_t x, int64_t y, int64_t& i, int64_t& j) {
    x = Limit(x) - g.i_left;
    y = Limit(y) - g.i_top;
    // Negative offsets are refused before dividing, because truncating division would put them in
    // cell 0.
    if (x < 0 || y < 0) return false;
    i = x / g.i_cellw;
    j = y / g.i_cellh;
    return i < g.i_hcells && j < g.i_vcells;
}

// The search over the cells. Moves in their order of preference: left,
// right, up, down, then the diagonals.
struct RMove {
    int di, dj;
};
// The search and trace tables differ only in the order of the diagonals, which decides which of
// several equally short paths gets traced.
constexpr RMove kSearchMoves[8] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
constexpr RMove kTraceMoves[8] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

class TGridSearch {
public:
    // With four moves only the axial entries, the first four of each table, are used.
    TGridSearch(CGrid& g, bool allowdiag) : g_(g), moves_(allowdiag ? 8 : 4) {}
    // Visit only marks cells that were 0, so resetting every queued cell restores the grid on
    // every way out of FindPath.
    ~TGridSearch() {
        for (int32_t c : queue_) g_.i_cells[static_cast<std::size_t>(c)] = 0;
    }
    TGridSearch(const TGridSearch&) = delete;
    TGridSearch& operator=(const TGridSearch&) = delete;

    // Marks every cell reached with its distance (1 at the start) until the
    // goal is taken from the queue; false when it is never reached.
    bool Run(int64_t si, int64_t sj, int64_t gi, int64_t gj) {
        queue_.reserve(64);
        Visit(si, sj, 1);
        // The queue grows while it is read, so it is walked by index: push_back may reallocate and
        // invalidate iterators.
        for (std::size_t head = 0; head < queue_.size(); ++head) {
            int64_t i = queue_[head] / g_.i_vcells, j = queue_[head] % g_.i_vcells;
            // The goal is tested when it is taken from the queue. Breadth-first order makes its
            // mark one more than the fewest moves to it.
            if (i == gi && j == gj) return true;
            int32_t n = At(i, j) + 1;
            for (int k = 0; k < moves_; ++k) {
                int64_t ni = i + kSearchMoves[k].di, nj = j + kSearchMoves[k].dj;
                if (Allowed(i, j, ni, nj) && At(ni, nj) == 0) Visit(ni, nj, n);
            }
        }
        return false;
    }

    // From a reached cell, a neighbour one move nearer to the start.
    bool StepBack(int64_t& i, int64_t& j) const {
        // The search marked this cell from a neighbour with one less. Allowed gives the same
        // answer in both directions, so such a neighbour is found.
        int32_t want = At(i, j) - 1;
        for (int k = 0; k < moves_; ++k) {
            int64_t ni = i + kTraceMoves[k].di, nj = j + kTraceMoves[k].dj;
            if (Allowed(i, j, ni, nj) && At(ni, nj) == want) {
                i = ni;
                j = nj;
                return true;
            }
        }
        return false;
    }

private:
    bool Free(int64_t i, int64_t j) const {
        return i >= 0 && j >= 0 && i < g_.i_hcells && j < g_.i_vcells && At(i, j) != kForbidden;
    }
    // A move to a free cell; a diagonal one only past two free cells.
    bool Allowed(int64_t i, int64_t j, int64_t ni, int64_t nj) const {
        if (!Free(ni, nj)) return false;
        // Example: a move from (2,2) to (3,3) needs (3,2) and (2,3) free, so no path cuts a
        // blocked corner. Cells holding distances count as free.
        return ni == i || nj == j || (Free(ni, j) && Free(i, nj));
    }
    int32_t At(int64_t i, int64_t j) const { return g_.i_cells[static_cast<std::size_t>(j + i * g_.i_vcells)]; }
    void Visit(int64_t i, int64_t j, int32_t n) {
        Cell(g_, i, j) = n;
        queue_.push_back(static_cast<int32_t>(j + i * g_.i_vcells));
    }

    CGrid& g_;
    int moves_;
    std::vector<int32_t> queue_;  // every cell marked, in the order of the search
};

}  // namespace

int MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh) {
    // A grid with zero cells is accepted; FindPath on it fails because no point lies inside.
    if (cellw <= 0 || cellh <= 0 || hcells < 0 || vcells < 0) return -1;
    // The product is taken in 64 bits so two large int32 counts cannot overflow before the limit
    // test.
    if (int64_t(hcells) * vcells > Limit_MotionGrid.most) return -1;
    auto g = std::make_unique<CGrid>();
    g->i_left = left;
    g->i_top = top;
    g->i_cellw = cellw;
    g->i_cellh = cellh;
    g->i_hcells = hcells;
    g->i_vcells = vcells;
    g->i_cells.assign(static_cast<std::size_t>(int64_t(hcells) * vcells), 0);
    for (std::size_t k = 0; k < MotionGrid_List.size(); ++k)
        if (!MotionGrid_List[k]) {
            MotionGrid_List[k] = std::move(g);
            return static_cast<int>(k);
        }
    MotionGrid_List.push_back(std::move(g));
    return static_cast<int>(MotionGrid_List.size()) - 1;
}

CGrid* MotionGrid_Get(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= MotionGrid_List.size()) return nullptr;
    return MotionGrid_List[static_cast<std::size_t>(id)].get();
}

bool MotionGrid_Destroy(int id) {
    if (!MotionGrid_Get(id)) return false;
    MotionGrid_List[static_cast<std::size_t>(id)].reset();
    return true;
}

void MotionGrid_DestroyAll() { MotionGrid_List.clear(); }

bool MotionGrid_ClearAll(int id) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    std::fill(g->i_cells.begin(), g->i_cells.end(), 0);
    return true;
}

bool MotionGrid_ClearCell(int id, int64_t h, int64_t v) { return MarkCell(id, h, v, 0); }
bool MotionGrid_AddCell(int id, int64_t h, int64_t v) { return MarkCell(id, h, v, kForbidden); }

bool MotionGrid_ClearRectangle(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    MarkRectangle(*g, x1, y1, x2, y2, 0);
    return true;
}

bool MotionGrid_AddRectangle(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    MarkRectangle(*g, x1, y1, x2, y2, kForbidden);
    return true;
}

bool MotionGrid_AddInstance(int id, const CInstance* inst, bool prec) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    // A null instance blocks nothing but still counts as success.
    if (!inst) return true;
    const RBBox& b = inst->BBox();
    if (!prec) {
        MarkRectangle(*g, b.Left, b.Top, b.Right, b.Bottom, kForbidden);
        return true;
    }
    RRange r = CellRange(*g, b.Left, b.Top, b.Right, b.Bottom);
    if (r.Empty()) return true;
    for (int64_t i = r.i1; i <= r.i2; ++i)
        for (int64_t j = r.j1; j <= r.j2; ++j) {
            int32_t& c = Cell(*g, i, j);
            // Cells already forbidden skip the costlier mask test.
            if (c == kForbidden) continue;
            // The cell's room rectangle is inclusive; i 2, cellw 32 and left 0 give 64 to 95.
            double x1 = double(i * g->i_cellw + g->i_left), y1 = double(j * g->i_cellh + g->i_top);
            if (inst->Collision_Rectangle(x1, y1, x1 + g->i_cellw - 1, y1 + g->i_cellh - 1, true)) c = kForbidden;
        }
    return true;
}

bool MotionGrid_FindPath(int id, CPath* path, int64_t xs, int64_t ys, int64_t xg, int64_t yg, bool allowdiag) {
    CGrid* g = MotionGrid_Get(id);
    if (!g || !path) return false;
    int64_t si, sj, gi, gj;
    if (!CellOf(*g, xs, ys, si, sj) || !CellOf(*g, xg, yg, gi, gj)) return false;
    // A blocked start or goal fails before the search, and the path is left untouched.
    if (Cell(*g, si, sj) == kForbidden || Cell(*g, gi, gj) == kForbidden) return false;

    TGridSearch search(*g, allowdiag);
    if (!search.Run(si, sj, gi, gj)) return false;

    // Backwards from the goal; the start is the only cell marked 1.
    std::vector<RWayPoint> back;
    // The exact goal and start points are the ends of the path. Between them come the centres of
    // intermediate cells; the start and goal cells add no centre.
    back.push_back({double(xg), double(yg), 100});
    int64_t i = gi, j = gj;
    // Example: when start and goal share a cell, the goal is marked 1, the loop is skipped and the
    // path has two points, start then goal.
    while (Cell(*g, i, j) > 1) {
        if (!search.StepBack(i, j)) return false;  // cannot happen: every mark has a nearer neighbour
        // The centre uses integer halves; cellw 32, left 0 and i 3 give 96 + 16 = 112.
        if (Cell(*g, i, j) > 1)
            back.push_back({double(i * g->i_cellw + g->i_left + g->i_cellw / 2),
                            double(j * g->i_cellh + g->i_top + g->i_cellh / 2), 100});
    }
    back.push_back({double(xs), double(ys), 100});

    CPath built;
    built.i_kind = 0;
    built.i_closed = false;
    // The path keeps its precision, but its kind, closed flag and points are replaced, only once a
    // path was found.
    built.i_precision = path->Precision();
    built.i_points.assign(back.rbegin(), back.rend());
    built.i_count = static_cast<int32_t>(built.i_points.size());
    path->Assign(built);
    return true;
}

bool MotionGrid_Draw(int id) {
    CGrid* g = MotionGrid_Get(id);
    if (!g) return false;
    for (int64_t i = 0; i < g->i_hcells; ++i)
        for (int64_t j = 0; j < g->i_vcells; ++j) {
            // Every cell is drawn, forbidden in one colour and free in the other.
            uint32_t c = Cell(*g, i, j) == kForbidden ? kRed : kGreen;
            double x1 = double(i * g->i_cellw + g->i_left), y1 = double(j * g->i_cellh + g->i_top);
            GR_Draw_RectangleColor(x1, y1, x1 + g->i_cellw, y1 + g->i_cellh, c, c, c, c, false);
        }
    return true;
}
