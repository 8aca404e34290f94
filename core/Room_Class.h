#pragma once
// CRoom: a room: its size, speed, colour and creation code, eight background
// layers, eight views, its instances (active and deactivated), per-object
// lists of the active instances, and its tiles. The same class serves the
// room resources of the game data and the rooms that are played (a deep copy
// of a resource room). A room owns its instances.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Instance_Class.h"

class CStream;

// The id of the last instance created (ids of instances start above 100000).
extern int Room_LastInstanceId;

// Counts every change of any room's active instances or lists (instances
// added, removed, moved between the lists, reordered, rooms cleared or read).
// Caches of the instance queries compare it to know they are still valid.
extern uint64_t Room_InstanceListVersion;

// The object model's parent chain, used for the recursive per-object lists:
// the parent index of an object (negative for none) and the object count.
// Installed by the object registry; without it objects have no parents and
// the lists grow to the highest object index seen.
struct RRoomObjectHooks {
    int (*parent)(int objectind) = nullptr;
    int (*count)() = nullptr;
};
extern RRoomObjectHooks Room_ObjectHooks;

// One background layer.
struct CBack {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;  // background resource, -1 none
    double x = 0, y = 0;
    bool htiled = true, vtiled = true;
    double hspeed = 0, vspeed = 0;  // added to x and y each step
    double xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    double alpha = 1;
};

// One view: the area of the room shown and where in the window.
struct CView {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    double angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;  // -1 unlimited
    int32_t index = -1;                // object followed, -1 none
};

// One tile, cut from a background; covers (x, y) to
// (x + w * xscale, y + h * yscale).
struct RTile {
    double x = 0, y = 0;
    int32_t index = -1;
    int32_t xo = 0, yo = 0, w = 0, h = 0;
    double depth = 0;
    int32_t id = 0;
    double xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    double alpha = 1;
    bool visible = true;
};

// Whether tile t contains (px, py) half-open: x <= px < x + w * xscale, and
// the same down.
inline bool Tile_ContainsHalfOpen(const RTile& t, double px, double py) {
    return t.x <= px && px < t.x + t.w * t.xscale && t.y <= py && py < t.y + t.h * t.yscale;
}

// Where a room's tiles lie, for finding the first tile (lowest slot) that
// contains a point half-open without walking them all. A grid of square cells
// holds, per cell, the slots of the tiles whose area meets it, ascending;
// tiles meeting many cells (or too far out for the grid) are kept in a list
// walked on every query. It is built on the first query after a change it was
// not told of, and follows tiles appended at the end. Slots of tiles deleted
// in place stay in it; the caller's accept() turns them down.
class CTileIndex {
public:
    // Forgets everything: built again on the next query.
    void Forget() { built_ = false; }
    // The tile at the end of `tiles` was appended.
    void Appended(const std::vector<RTile>& tiles);
    // The lowest index of a tile containing (px, py) for which accept(tile)
    // holds, -1 for none: the answer of a walk over all tiles in order.
    template <class Accept>
    int Find(const std::vector<RTile>& tiles, double px, double py, Accept accept);

private:
    void Build(const std::vector<RTile>& tiles);
    void Enter(const RTile& t, int32_t ind);
    bool built_ = false;
    const RTile* data_ = nullptr;  // the array built for, and its size
    std::size_t count_ = 0;
    double cell_ = 64;
    int64_t left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;  // the grid, in cells
    std::vector<std::vector<int32_t>> cells_;
    std::vector<int32_t> wide_;  // ascending
    std::size_t outside_ = 0;    // narrow tiles in wide_ (beyond the grid)
};

template <class Accept>
int CTileIndex::Find(const std::vector<RTile>& tiles, double px, double py, Accept accept) {
    if (!built_ || data_ != tiles.data() || count_ != tiles.size()) Build(tiles);
    int best = -1;
    if (std::isfinite(px) && std::isfinite(py) && columns_ > 0) {
        const double cx = std::floor(px / cell_) - static_cast<double>(left_);
        const double cy = std::floor(py / cell_) - static_cast<double>(top_);
        if (cx >= 0 && cy >= 0 && cx < static_cast<double>(columns_) && cy < static_cast<double>(rows_)) {
            const std::size_t c =
                static_cast<std::size_t>(cx) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(cy);
            for (int32_t i : cells_[c]) {
                const RTile& t = tiles[static_cast<std::size_t>(i)];
                if (Tile_ContainsHalfOpen(t, px, py) && accept(t)) {
                    best = i;
                    break;
                }
            }
        }
    }
    for (int32_t i : wide_) {
        if (best >= 0 && i > best) break;
        const RTile& t = tiles[static_cast<std::size_t>(i)];
        if (Tile_ContainsHalfOpen(t, px, py) && accept(t)) return i;
    }
    return best;
}

class CRoom {
public:
    CRoom() = default;
    virtual ~CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Every default; frees all instances (active and deactivated) and tiles.
    void Clear();
    // A deep copy of obj (settings, layers, views, instances with the same
    // ids, tiles); Clear() for nullptr. Assigning a room to itself leaves it
    // as it is.
    void Assign(const CRoom* obj);
    // The room record of the game data (kVersionRoom, described in
    // core/Room_Record.h). False on another version or more than 8 layers or views. Instances of objects that do
    // not exist are not created. The stream's EReadError when data end early.
    bool LoadFromStream(CStream& s);
    // The room record of a saved game (kVersionSavedRoom). Reading clears the
    // room first (and again on a failure); false on another version, more than 8 layers or views, or an
    // instance that fails (an object index beyond the object registry).
    void SaveGameToStream(CStream& s) const;
    bool LoadGameFromStream(CStream& s);

    int Number() const { return static_cast<int>(r_instance.size()); }
    int Number_Deact() const { return static_cast<int>(r_instance_deact.size()); }
    // The active instance of a number 0..Number()-1, nullptr outside.
    CInstance* Instance(int numb) const {
        return numb >= 0 && numb < Number() ? r_instance[static_cast<std::size_t>(numb)].get() : nullptr;
    }
    CInstance* Instance_Deact(int numb) const;
    // The layer and the view of a number 0 to 7, nullptr outside.
    CBack* Back(int numb);
    CView* View(int numb);

    // Creates an instance with the next id at (x, y), appends it to the active
    // array and the per-object lists, and returns it. No event is performed.
    // Callers make sure the object exists (the lists grow to any index).
    CInstance* AddInstance(double x, double y, int objectind);
    // Frees every active instance; the deactivated ones stay.
    void ClearInstances();
    // Frees every marked active instance, keeping the order of the rest.
    void RemoveMarked();
    // Moves instances between the active and deactivated arrays by their flags.
    void UpdateActive();
    // Orders the active instances by depth, largest first, keeping the order
    // of equal depths; nothing when the order already holds.
    void SortInstances();
    // Moves every layer by its speeds.
    void ScrollBackground();

    // Active instances of exactly that object (count, entry), and of it or any
    // of its descendants; 0 and nullptr outside the lists.
    int Obj_Number(int objind) const {
        const auto k = static_cast<std::size_t>(objind);
        return k < r_obj_instance.size() ? static_cast<int>(r_obj_instance[k].size()) : 0;
    }
    CInstance* Obj_Instance(int objind, int numb) const {
        return numb >= 0 && numb < Obj_Number(objind)
                   ? r_obj_instance[static_cast<std::size_t>(objind)][static_cast<std::size_t>(numb)]
                   : nullptr;
    }
    int Obj_Number_Recursive(int objind) const;
    CInstance* Obj_Instance_Recursive(int objind, int numb) const;
    const std::vector<CInstance*>* Obj_List_Recursive(int objind) const;
    void Obj_Update();
    void Obj_Update_Recursive();

    // Tiles. Positions "contain" a point closed (x <= px <= x + w * xscale)
    // for DeleteTilesAt, half-open (x <= px < x + w * xscale) for the finds
    // and DeleteTilesAtDepth. Depths compare exactly. Indices count the
    // tiles in order; DeleteTile leaves a hole in r_tile, and TileNumber()
    // closes the holes (one pass) before it answers, so r_tile then holds
    // exactly the tiles in order.
    int TileNumber() const {
        if (!r_tileHoles.empty()) CloseTileHoles();
        return static_cast<int>(r_tile.size());
    }
    // A copy of tile numb (a default tile outside); writes outside are ignored.
    RTile GetTile(int numb) const;
    void SetTile(int numb, const RTile& t);
    // Appends a copy with the next tile id; the index.
    int AddTile(const RTile& val);
    void ClearTiles();
    void DeleteTilesAt(int x, int y, bool foreground);
    int FindTile(int id);
    int FindTileAt(int x, int y, bool foreground);
    void DeleteTile(int ind);
    void SortTiles();
    void HideTilesDepth(double depth);
    void ShowTilesDepth(double depth);
    void DeleteTilesDepth(double depth);
    void ShiftTilesDepth(double depth, double x, double y);
    int FindTileAtDepth(double depth, double x, double y);
    void DeleteTilesAtDepth(double depth, double x, double y);
    void ChangeTilesDepth(double olddepth, double newdepth);

    std::string r_caption;
    int32_t r_speed = 30;
    int32_t r_width = 640, r_height = 480;
    bool r_persistent = false;
    int32_t r_color = 0xC0C0C0;
    bool r_showcolor = true;
    std::array<CBack, 8> r_background;
    bool r_enableviews = false;
    bool r_clearViewBackground = true;
    std::array<CView, 8> r_view;
    std::string r_code;

    std::vector<std::unique_ptr<CInstance>> r_instance;        // active, in processing order
    std::vector<std::unique_ptr<CInstance>> r_instance_deact;  // deactivated
    std::vector<std::vector<CInstance*>> r_obj_instance;
    std::vector<std::vector<CInstance*>> r_obj_instance_recursive;
    // Whether the object lists hold their instances in the active array's
    // order: so since they were made from it (instances added go to the end
    // of both), until a depth sort reorders the array.
    bool r_objListsInOrder = true;
    // Code that reads or writes r_tile other than through the methods above
    // asks TileNumber() first (closing the holes), and calls TilesChanged()
    // after changing tiles' places or order (the finds keep an index of them).
    mutable std::vector<RTile> r_tile;
    int32_t r_lasttile = -1;  // the tile last found or added
    void TilesChanged() {
        r_tileIndex.Forget();
        r_tileIdsAscending = -1;
    }

private:
    void ResizeObjLists(int atLeast);
    void AddToObjLists(CInstance* inst);
    void ClearObjLists();
    std::vector<char> r_touched;  // lists RemoveMarked takes from
    // The tiles in order and their count, holes left in place.
    int LiveTiles() const { return static_cast<int>(r_tile.size() - r_tileHoles.size()); }
    // The slot in r_tile of the tile of an index below LiveTiles(), and the
    // index of a live slot.
    std::size_t TileSlot(int numb) const;
    int TileIndexOfSlot(std::size_t slot) const;
    bool IsTileHole(std::size_t slot) const {
        return !r_tileHoles.empty() && std::binary_search(r_tileHoles.begin(), r_tileHoles.end(), slot);
    }
    // Moves the tiles past the holes down over them, in order.
    void CloseTileHoles() const;
    mutable CTileIndex r_tileIndex;
    // Slots of r_tile whose tiles were deleted, ascending.
    mutable std::vector<std::size_t> r_tileHoles;
    // Whether the tiles' ids ascend through the array (as tiles added at run
    // time do), so that FindTile may search by halves: -1 not known yet.
    int8_t r_tileIdsAscending = -1;
};

// The room being played (set by the main loop; tests set it directly).
extern CRoom* Run_CurrentRoom;
