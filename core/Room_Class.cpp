/*
 * Implements a room: its settings, its active and deactivated instances, and its tiles. The
 * instances are owned by two arrays. Per-object lists of raw pointers, one for each object alone
 * and one that also holds its descendants, are rebuilt from the active array by
 * Obj_Update_Recursive and patched in place by AddInstance and RemoveMarked.
 * Room_InstanceListVersion rises whenever those lists or the array order change. A tile deleted by
 * index stays in the array as a hole listed in the sorted r_tileHoles; tile numbers skip holes,
 * and bulk tile operations first call TileNumber, noted as closing them. A spatial tile index and
 * a cached flag telling whether ids ascend are dropped when tiles move or change id.
 */
#include "core/Room_Class.h"

#include <algorithm>
#include <cmath>

#include "core/Object_Main.h"
#include "core/Room_Main.h"
#include "core/Room_Record.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/Background_Main.h"

// Each new instance takes the next value, so ids made while the game runs follow kInstanceIdBase.
int Room_LastInstanceId = kInstanceIdBase;
// Raised on every change to the instance lists or their order. Comparing it with an earlier value
// tells whether they changed.
uint64_t Room_InstanceListVersion = 0;
// When set, its count and parent functions replace Object_Count and the objects' o_parent in the
// list code.
RRoomObjectHooks Room_ObjectHooks;
CRoom* Run_CurrentRoom = nullptr;

namespace {
// Orders by depth, largest first, keeping the order of equal depths: the
// result of an insertion sort in which an entry moves forward while its depth
// is strictly greater than that of the one before it. A NaN depth compares
// false with everything and so stops the entries behind it; only then is the
// insertion sort run as such, as the comparison is no strict weak order.
// False when the order already held (nothing moved).
template <class T, class Depth>
bool StableDepthSort(std::vector<T>& v, Depth depth) {
    // Strictly greater depth goes first: depths 5, 10, 10, 3 become 10, 10, 5, 3, with the two 10s
    // in their old order.
    auto before = [&](const T& a, const T& b) { return depth(a) > depth(b); };
    // Already ordered: nothing moves, and the caller sees false and records no change.
    if (std::is_sorted(v.begin(), v.end(), before)) return false;
    if (std::none_of(v.begin(), v.end(), [&](const T& e) { return std::isnan(depth(e)); })) {
        std::stable_sort(v.begin(), v.end(), before);
        return true;
    }
    for (std::size_t i = 1; i < v.size(); ++i)
        for (std::size_t j = i; j > 0 && before(v[j], v[j - 1]); --j) std::swap(v[j], v[j - 1]);
    return true;
}

bool ContainsClosed(const RTile& t, double px, double py) {
    // Both edges count: a tile at x 0 with width 16 and scale 1 holds px 0 and px 16.
    return t.x <= px && px <= t.x + t.w * t.xscale && t.y <= py && py <= t.y + t.h * t.yscale;
}

bool SamePlace(const RTile& a, const RTile& b) {
    // Only position and size count, so a change of depth, visibility or image keeps the spatial
    // index.
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.xscale == b.xscale && a.yscale == b.yscale;
}

}  // namespace

void CRoom::Clear() {
    r_caption.clear();
    r_speed = 30;
    r_width = 640;
    r_height = 480;
    r_persistent = false;
    r_color = 0xC0C0C0;
    r_showcolor = true;
    r_background.fill(CBack{});
    r_enableviews = false;
    r_clearViewBackground = true;
    r_view.fill(CView{});
    r_code.clear();
    r_instance.clear();
    r_instance_deact.clear();
    r_tile.clear();
    r_tileHoles.clear();
    r_lasttile = -1;
    TilesChanged();
    ClearObjLists();
}

void CRoom::Assign(const CRoom* obj) {
    // The check comes before Clear, which would otherwise empty the source.
    if (obj == this) return;
    Clear();
    if (!obj) return;
    r_caption = obj->r_caption;
    r_speed = obj->r_speed;
    r_width = obj->r_width;
    r_height = obj->r_height;
    r_persistent = obj->r_persistent;
    r_color = obj->r_color;
    r_showcolor = obj->r_showcolor;
    r_background = obj->r_background;
    r_enableviews = obj->r_enableviews;
    r_clearViewBackground = obj->r_clearViewBackground;
    r_view = obj->r_view;
    r_code = obj->r_code;
    auto copy = [](const std::vector<std::unique_ptr<CInstance>>& src, std::vector<std::unique_ptr<CInstance>>& dst) {
        dst.reserve(src.size());
        for (const auto& p : src) {
            // Each copy is a new instance filled by Assign, so the two rooms never share one.
            auto inst = std::make_unique<CInstance>(0, 0, 0, -1);
            inst->Assign(*p);
            dst.push_back(std::move(inst));
        }
    };
    copy(obj->r_instance, r_instance);
    copy(obj->r_instance_deact, r_instance_deact);
    // The source's holes are closed first, so r_tile copies only live tiles. This room's
    // r_tileHoles, emptied by Clear, then fit the copy.
    obj->TileNumber();  // closes its holes
    r_tile = obj->r_tile;
    TilesChanged();
    // The lists are built from the copied array, since Clear left them empty.
    Obj_Update_Recursive();
}

bool CRoom::LoadFromStream(CStream& s) {
    Clear();
    RRoomGameParts parts;
    CRecordReader io(s);
    if (!RoomFields(io, *this, parts, kVersionRoom)) return false;
    for (std::size_t i = 0; i < r_background.size(); ++i) {
        CBack& b = r_background[i];
        // A stretched background fills the room: a room 640 wide over a background 320 wide gives
        // xscale 2. A size of 0 leaves the scale as read.
        if (!parts.stretch[i]) continue;
        if (const CBackground* bg = Background_Get(b.index)) {
            if (bg->Width() > 0) b.xscale = static_cast<double>(r_width) / bg->Width();
            if (bg->Height() > 0) b.yscale = static_cast<double>(r_height) / bg->Height();
        }
    }
    for (RInstancePlacement& p : parts.instances) {
        // An instance of an object that does not exist is not created.
        if (!Object_Exists(p.object)) continue;
        auto inst = std::make_unique<CInstance>(p.x, p.y, p.id, p.object);
        // The instance keeps the id and creation code stored in the room.
        inst->i_initcode = std::move(p.code);
        r_instance.push_back(std::move(inst));
    }
    // The lists are built once, after all instances are in the array.
    Obj_Update_Recursive();
    return true;
}

void CRoom::SaveGameToStream(CStream& s) const {
    // Saved games carry no stretch flags or placements. The version alone selects the saved-room
    // form in RoomFields.
    const RRoomGameParts unused;
    CRecordWriter io(s);
    RoomFields(io, *this, unused, kVersionSavedRoom);
}

bool CRoom::LoadGameFromStream(CStream& s) {
    Clear();
    RRoomGameParts unused;
    CRecordReader io(s);
    if (!RoomFields(io, *this, unused, kVersionSavedRoom)) {
        // Clearing again means a failed read leaves an empty room, not a partly read one.
        Clear();
        return false;
    }
    Obj_Update_Recursive();
    return true;
}

CInstance* CRoom::Instance_Deact(int numb) const {
    if (numb < 0 || numb >= Number_Deact()) return nullptr;
    return r_instance_deact[static_cast<std::size_t>(numb)].get();
}

// A room has exactly 8 backgrounds and 8 views. Other numbers give nullptr.
CBack* CRoom::Back(int numb) { return numb >= 0 && numb < 8 ? &r_background[static_cast<std::size_t>(numb)] : nullptr; }
CView* CRoom::View(int numb) { return numb >= 0 && numb < 8 ? &r_view[static_cast<std::size_t>(numb)] : nullptr; }

void CRoom::ResizeObjLists(int atLeast) {
    int n = Room_ObjectHooks.count ? Room_ObjectHooks.count() : Object_Count();
    // The lists never shrink: an index made room for earlier keeps its list even if the object
    // count falls.
    n = std::max({n, atLeast, static_cast<int>(r_obj_instance.size())});
    r_obj_instance.resize(static_cast<std::size_t>(n));
    r_obj_instance_recursive.resize(static_cast<std::size_t>(n));
}

void CRoom::ClearObjLists() {
    r_objListsInOrder = true;  // emptied with the array, or made again from it
    ++Room_InstanceListVersion;
    ResizeObjLists(0);
    for (auto& l : r_obj_instance) l.clear();
    for (auto& l : r_obj_instance_recursive) l.clear();
}

namespace {
// The object obj itself, then each ancestor below n, while f (given each)
// says go on (the chain has no cycles; the bound guards against a broken
// one). The walk stops at an empty slot of the registry (a deleted object);
// indexes beyond the registry only occur in worlds without one.
template <class F>
void ForEachInChain(int obj, int n, F f) {
    const int registered = Room_ObjectHooks.count ? Room_ObjectHooks.count() : Object_Count();
    // The walk stops at a negative index, at n, after n + 1 steps, or at a deleted object within
    // the registry. For example, object 5 with parent 2, whose parent is -1, visits 5 and then 2.
    for (int k = obj, guard = 0; k >= 0 && k < n && guard <= n && (k >= registered || Object_Exists(k)); ++guard) {
        if (!f(k)) return;
        if (Room_ObjectHooks.parent) {
            k = Room_ObjectHooks.parent(k);
        } else {
            const CObject* o = Object_Get(k);
            k = o ? o->o_parent : -1;
        }
    }
}
}  // namespace

void CRoom::AddToObjLists(CInstance* inst) {
    int obj = inst->i_objectindex;
    // An instance with a negative object index joins no list.
    if (obj < 0) return;
    ResizeObjLists(obj + 1);
    r_obj_instance[static_cast<std::size_t>(obj)].push_back(inst);
    ForEachInChain(obj, static_cast<int>(r_obj_instance_recursive.size()), [&](int k) {
        r_obj_instance_recursive[static_cast<std::size_t>(k)].push_back(inst);
        return true;
    });
}

CInstance* CRoom::AddInstance(double x, double y, int objectind) {
    // The instance is owned by the array first. The unique_ptr target does not move when the
    // vector grows, so the raw pointer in the lists stays valid.
    r_instance.push_back(std::make_unique<CInstance>(x, y, ++Room_LastInstanceId, objectind));
    CInstance* inst = r_instance.back().get();
    ++Room_InstanceListVersion;
    AddToObjLists(inst);
    return inst;
}

void CRoom::ClearInstances() {
    r_instance.clear();
    // The lists are emptied right after the instances they point to are destroyed.
    ClearObjLists();
}

void CRoom::Obj_Update() { Obj_Update_Recursive(); }

void CRoom::Obj_Update_Recursive() {
    ClearObjLists();
    for (auto& inst : r_instance) AddToObjLists(inst.get());
}

void CRoom::RemoveMarked() {
    auto marked = [](const auto& p) { return p->i_marked; };
    auto first = std::find_if(r_instance.begin(), r_instance.end(), marked);
    // Nothing marked: no change, and the version is not raised.
    if (first == r_instance.end()) return;
    // After SortInstances the lists no longer follow the array, so they are rebuilt.
    if (!r_objListsInOrder) {
        // The lists are made again from the array, in its order.
        r_instance.erase(std::remove_if(first, r_instance.end(), marked), r_instance.end());
        Obj_Update_Recursive();
        return;
    }
    // The lists follow the array: taking the marked ones out of the lists
    // that hold them leaves what making them again would give.
    ++Room_InstanceListVersion;
    const std::size_t nobj = r_obj_instance.size();
    std::vector<char>& touched = r_touched;
    // The first nobj flags are for the direct lists and the rest for the recursive ones.
    touched.assign(nobj + r_obj_instance_recursive.size(), 0);
    const int n = static_cast<int>(r_obj_instance_recursive.size());
    for (auto p = first; p != r_instance.end(); ++p) {
        if (!(*p)->i_marked) continue;
        const int obj = (*p)->i_objectindex;
        if (obj < 0) continue;
        if (obj < static_cast<int>(nobj)) touched[static_cast<std::size_t>(obj)] = 1;
        // The chain AddToObjLists walks; from a noted ancestor on it is noted.
        ForEachInChain(obj, n, [&](int k) {
            char& t = touched[nobj + static_cast<std::size_t>(k)];
            // An ancestor already noted had its own ancestors noted too, so the walk stops there.
            if (t) return false;
            t = 1;
            return true;
        });
    }
    for (std::size_t k = 0; k < nobj; ++k)
        if (touched[k]) std::erase_if(r_obj_instance[k], marked);
    for (std::size_t k = 0; k < r_obj_instance_recursive.size(); ++k)
        if (touched[nobj + k]) std::erase_if(r_obj_instance_recursive[k], marked);
    // The array is filtered last: the list filters read i_marked through raw pointers, which must
    // still point at live instances.
    r_instance.erase(std::remove_if(first, r_instance.end(), marked), r_instance.end());
}

void CRoom::UpdateActive() {
    // Something moved when an active instance is now deactivated or a deactivated one is no longer
    // so.
    bool change =
        std::any_of(r_instance.begin(), r_instance.end(), [](const auto& p) { return p->i_deactivated; }) ||
        std::any_of(r_instance_deact.begin(), r_instance_deact.end(), [](const auto& p) { return !p->i_deactivated; });
    if (!change) return;
    std::vector<std::unique_ptr<CInstance>> active, deact;
    const std::size_t all = r_instance.size() + r_instance_deact.size();
    active.reserve(all);
    deact.reserve(all);
    // New order: active is the still-active ones, then the reactivated ones; deactivated is the
    // still-deactivated ones, then the newly deactivated ones. Active [A, B] and deactivated [C,
    // D], with B turned off and D turned on, become [A, D] and [C, B].
    for (auto& p : r_instance)
        if (!p->i_deactivated) active.push_back(std::move(p));
    for (auto& p : r_instance_deact)
        if (p->i_deactivated) deact.push_back(std::move(p));
    // Moved-from pointers are null, so the test picks the entries the first two loops left.
    for (auto& p : r_instance_deact)
        if (p) active.push_back(std::move(p));
    for (auto& p : r_instance)
        if (p) deact.push_back(std::move(p));
    r_instance = std::move(active);
    r_instance_deact = std::move(deact);
    Obj_Update_Recursive();
}

void CRoom::SortInstances() {
    if (StableDepthSort(r_instance, [](const std::unique_ptr<CInstance>& p) { return p->i_depth; })) {
        ++Room_InstanceListVersion;
        // Depth order differs from the order the lists were built in, so RemoveMarked will rebuild
        // them.
        r_objListsInOrder = false;
    }
}

void CRoom::ScrollBackground() {
    for (CBack& b : r_background) {
        // Each call moves every background by its speed once.
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

int CRoom::Obj_Number_Recursive(int objind) const {
    // An object without a list counts 0 instances.
    if (objind < 0 || objind >= static_cast<int>(r_obj_instance_recursive.size())) return 0;
    return static_cast<int>(r_obj_instance_recursive[static_cast<std::size_t>(objind)].size());
}

CInstance* CRoom::Obj_Instance_Recursive(int objind, int numb) const {
    if (numb < 0 || numb >= Obj_Number_Recursive(objind)) return nullptr;
    return r_obj_instance_recursive[static_cast<std::size_t>(objind)][static_cast<std::size_t>(numb)];
}

const std::vector<CInstance*>* CRoom::Obj_List_Recursive(int objind) const {
    if (objind < 0 || objind >= static_cast<int>(r_obj_instance_recursive.size())) return nullptr;
    return &r_obj_instance_recursive[static_cast<std::size_t>(objind)];
}

// --- tiles ---

std::size_t CRoom::TileSlot(int numb) const {
    // h[k] - k is the number of live tiles before hole k. With holes at slots 1 and 2 both give 1,
    // so tile 0 is at slot 0 and tile 1, passing both holes, is at slot 1 + 2 = 3.
    const auto n = static_cast<std::size_t>(numb);
    if (r_tileHoles.empty()) return n;
    // The holes before the slot: those at h[k] with h[k] - k <= numb (that
    // difference never falls along the list).
    std::size_t lo = 0, hi = r_tileHoles.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (r_tileHoles[mid] - mid <= n) lo = mid + 1;
        else hi = mid;
    }
    return n + lo;
}

int CRoom::TileIndexOfSlot(std::size_t slot) const {
    // Subtracts the holes before the slot: slot 3 with holes {1, 2} is tile 3 - 2 = 1.
    const auto before = std::lower_bound(r_tileHoles.begin(), r_tileHoles.end(), slot) - r_tileHoles.begin();
    return static_cast<int>(slot - static_cast<std::size_t>(before));
}

void CRoom::CloseTileHoles() const {
    // Needs at least one hole, because front() is read. One pass moves the live tiles down over
    // the holes, whose sorted order lets a single cursor skip them.
    std::size_t to = r_tileHoles.front(), hole = 0;
    for (std::size_t from = to; from < r_tile.size(); ++from) {
        if (hole < r_tileHoles.size() && r_tileHoles[hole] == from) {
            ++hole;
            continue;
        }
        r_tile[to++] = r_tile[from];
    }
    r_tile.resize(to);
    r_tileHoles.clear();
    // Tiles have moved to other slots, so the spatial index no longer fits.
    r_tileIndex.Forget();
}

RTile CRoom::GetTile(int numb) const {
    if (numb < 0 || numb >= LiveTiles()) return RTile{};
    return r_tile[TileSlot(numb)];
}

void CRoom::SetTile(int numb, const RTile& t) {
    if (numb < 0 || numb >= LiveTiles()) return;
    RTile& old = r_tile[TileSlot(numb)];
    // A moved or resized tile drops the spatial index. A new id leaves it unknown whether ids
    // ascend, so FindTile checks again.
    if (!SamePlace(old, t)) r_tileIndex.Forget();
    if (old.id != t.id) r_tileIdsAscending = -1;
    old = t;
}

int CRoom::AddTile(const RTile& val) {
    r_tile.push_back(val);
    r_tile.back().id = ++Room_LastTileId;
    // The index is updated for the new tile instead of being dropped.
    r_tileIndex.Appended(r_tile);
    // An id above the one before it keeps the ascending flag. Otherwise the flag becomes unknown.
    if (r_tile.size() > 1 && !(r_tile[r_tile.size() - 2].id < r_tile.back().id)) r_tileIdsAscending = -1;
    r_lasttile = LiveTiles() - 1;
    return r_lasttile;
}

void CRoom::ClearTiles() {
    r_tile.clear();
    r_tileHoles.clear();
    // Releases the array's memory as well as its tiles.
    r_tile.shrink_to_fit();
    TilesChanged();
}

void CRoom::DeleteTilesAt(int x, int y, bool foreground) {
    TileNumber();  // closes the holes
    std::erase_if(
        r_tile, [&](const RTile& t) { return ContainsClosed(t, x, y) && (foreground ? t.depth <= 0 : t.depth >= 0); });
    r_tileIndex.Forget();
}

int CRoom::FindTile(int id) {
    // The tile found last is checked first, as it is often asked for again.
    if (r_lasttile >= 0 && r_lasttile < LiveTiles() && r_tile[TileSlot(r_lasttile)].id == id) return r_lasttile;
    // The ids of the holes stay in the order checked: the live tiles' ids
    // ascend when all do.
    if (r_tileIdsAscending < 0)
        r_tileIdsAscending = std::adjacent_find(r_tile.begin(), r_tile.end(), [](const RTile& a, const RTile& b) {
                                 return !(a.id < b.id);
                             }) == r_tile.end();
    if (r_tileIdsAscending) {
        // Each id at most once, in order: the search finds what the walk would.
        auto it =
            std::lower_bound(r_tile.begin(), r_tile.end(), id, [](const RTile& t, int value) { return t.id < value; });
        const auto slot = static_cast<std::size_t>(it - r_tile.begin());
        // The id found in a hole is not there to find. With ids ascending no other slot holds it.
        if (it == r_tile.end() || it->id != id || IsTileHole(slot)) return -1;
        return r_lasttile = TileIndexOfSlot(slot);
    }
    // A linear walk that passes holes by moving a cursor through the sorted hole list.
    for (std::size_t i = 0, hole = 0; i < r_tile.size(); ++i) {
        if (hole < r_tileHoles.size() && r_tileHoles[hole] == i) {
            ++hole;
            continue;
        }
        if (r_tile[i].id == id) return r_lasttile = TileIndexOfSlot(i);
    }
    return -1;
}

int CRoom::FindTileAt(int x, int y, bool foreground) {
    const int slot = r_tileIndex.Find(r_tile, x, y, [&](const RTile& t) {
        // Holes stay in the spatial index, so they are ruled out here by their slot. A depth below
        // 0 counts as foreground.
        return (t.depth < 0) == foreground && !IsTileHole(static_cast<std::size_t>(&t - r_tile.data()));
    });
    if (slot < 0) return -1;
    return r_lasttile = TileIndexOfSlot(static_cast<std::size_t>(slot));
}

void CRoom::DeleteTile(int ind) {
    if (ind < 0 || ind >= LiveTiles()) return;
    const std::size_t slot = TileSlot(ind);
    // The tile stays in its slot and only its slot is listed, in order, as a hole.
    r_tileHoles.insert(std::lower_bound(r_tileHoles.begin(), r_tileHoles.end(), slot), slot);
    // Mostly holes: closed now, so that walks and finds pass few of them.
    if (r_tileHoles.size() > 32 + r_tile.size() / 2) CloseTileHoles();
}

void CRoom::SortTiles() {
    TileNumber();  // closes the holes
    // Only a sort that moved something marks the tiles as changed.
    if (StableDepthSort(r_tile, [](const RTile& t) { return t.depth; })) TilesChanged();
}

void CRoom::HideTilesDepth(double depth) {
    TileNumber();  // closes the holes
    // Hiding moves no tile, so the spatial index is kept.
    for (RTile& t : r_tile)
        if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTilesDepth(double depth) {
    TileNumber();  // closes the holes
    for (RTile& t : r_tile)
        if (t.depth == depth) t.visible = true;
}

void CRoom::DeleteTilesDepth(double depth) {
    TileNumber();  // closes the holes
    std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth; });
    r_tileIndex.Forget();
}

void CRoom::ShiftTilesDepth(double depth, double x, double y) {
    TileNumber();  // closes the holes
    // Shifted tiles are no longer where the spatial index places them.
    for (RTile& t : r_tile)
        if (t.depth == depth) {
            t.x += x;
            t.y += y;
        }
    r_tileIndex.Forget();
}

int CRoom::FindTileAtDepth(double depth, double x, double y) {
    const int slot = r_tileIndex.Find(r_tile, x, y, [&](const RTile& t) {
        return t.depth == depth && !IsTileHole(static_cast<std::size_t>(&t - r_tile.data()));
    });
    if (slot < 0) return -1;
    return r_lasttile = TileIndexOfSlot(static_cast<std::size_t>(slot));
}

void CRoom::DeleteTilesAtDepth(double depth, double x, double y) {
    TileNumber();  // closes the holes
    // Deleted tiles shift the slots after them, so the spatial index is dropped.
    std::erase_if(r_tile, [&](const RTile& t) { return t.depth == depth && Tile_ContainsHalfOpen(t, x, y); });
    r_tileIndex.Forget();
}

void CRoom::ChangeTilesDepth(double olddepth, double newdepth) {
    TileNumber();  // closes the holes
    // The depth changes in place: the tiles are not sorted again, and the spatial index is kept.
    for (RTile& t : r_tile)
        if (t.depth == olddepth) t.depth = newdepth;
}
