#pragma once
// Motion-planning grids: a rectangle of cells over the room, each free or
// forbidden, and a breadth-first search for the shortest path of cell moves
// between two room points. Scripts name grids by their index in
// MotionGrid_List; every operation with an index outside the list or of an
// empty slot does nothing and answers false.
#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CPath;

class CGrid {
public:
    int32_t i_left = 0, i_top = 0;     // room position of the top-left corner
    int32_t i_cellw = 1, i_cellh = 1;  // cell size in pixels (always above 0)
    int32_t i_hcells = 0, i_vcells = 0;
    // Cell (i, j) (column i, row j) is entry j + i * vcells: 0 free,
    // -1 forbidden; during a search a visited cell holds its distance from
    // the start (1 at the start). No visit mark remains after a search.
    std::vector<int32_t> i_cells;
};

// The grids by id; an empty slot is a destroyed grid.
extern std::vector<std::unique_ptr<CGrid>> MotionGrid_List;

// Creates a grid of free cells in the first empty slot (else a new one) and
// returns its id. Refused, with -1 and no grid made, when a cell size is 0
// or less, a count is negative, or hcells * vcells exceeds
// Limit_MotionGrid (core/Support_Limits.h).
int MotionGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
bool MotionGrid_Destroy(int id);
void MotionGrid_DestroyAll();
// The grid of an id; nullptr for a bad id or an empty slot.
CGrid* MotionGrid_Get(int id);

bool MotionGrid_ClearAll(int id);
// Cell (h, v) free or forbidden; a cell outside the grid is ignored.
bool MotionGrid_ClearCell(int id, int64_t h, int64_t v);
bool MotionGrid_AddCell(int id, int64_t h, int64_t v);
// Every cell that the room rectangle (corners in any order) touches, free or
// forbidden. Cell columns are (x - left) divided by the cell width,
// truncating towards zero, then limited to the grid.
bool MotionGrid_ClearRectangle(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
bool MotionGrid_AddRectangle(int id, int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// Forbids the cells of the instance's bounding box; with prec only the cells
// whose rectangle the instance meets precisely. nullptr is ignored.
bool MotionGrid_AddInstance(int id, const CInstance* inst, bool prec);
// The shortest path in cell moves from (xs, ys) to (xg, yg), diagonal moves
// (one move each) allowed when allowdiag and both cells beside the corner are
// free. On success the path becomes straight and open: the exact start, the
// centres of the cells in between, the exact goal. False, with the path
// untouched, for nullptr, a point outside the grid, a forbidden start or
// goal cell, or no path.
bool MotionGrid_FindPath(int id, CPath* path, int64_t xs, int64_t ys, int64_t xg, int64_t yg, bool allowdiag);
// Every cell as a filled rectangle, red when forbidden and green otherwise,
// in the current drawing alpha.
bool MotionGrid_Draw(int id);
