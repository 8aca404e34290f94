// The tile and surface rows of the graphics family.
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "builtins/Function_Graphics.h"
#include "builtins/Function_Args.h"
#include "core/Room_Class.h"
#include "core/Support_File.h"
#include "core/Support_Limits.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_PNG.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Surface.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"
#include "script/Code_Error.h"

using namespace arg;

namespace {

// Blend colour stored in every new tile by the add routine. The plain surface draw routines also
// pass it where their _ext forms read a colour from the script.
constexpr uint32_t kWhite = 16777215;

// --- tiles ---

// The index in the current room of the tile with the id of argument 0, or
// the report and -1.
int TileIndex(const RValue& v) {
    // With no current room the lookup is skipped and the index is -1. The "Tile does not exist."
    // report therefore also covers the no-room case. Id(v) turns the script value into the id that
    // FindTile searches for.
    int ind = Run_CurrentRoom ? Run_CurrentRoom->FindTile(Id(v)) : -1;
    // The report does not stop the function, which still returns the negative index. Each caller
    // must test for ind < 0 itself before touching Run_CurrentRoom.
    if (ind < 0) Error_Runtime("Tile does not exist.", false);
    return ind;
}

// A getter: the field of the tile, or the report and `missing`.
template <typename Field>
void TileGet(const RValue* a, RValue& r, Field field, double missing = 0) {
    // A missing tile makes the getter answer `missing` without calling the field lambda.
    // Run_CurrentRoom is only dereferenced once an index of 0 or more shows that the room exists.
    int ind = TileIndex(a[0]);
    r.SetReal(ind < 0 ? missing : field(Run_CurrentRoom->GetTile(ind)));
}

// A setter: reads the tile, changes it and writes it back.
template <typename Change>
void TileSet(const RValue* a, Change change) {
    int ind = TileIndex(a[0]);
    if (ind < 0) return;
    // The tile is held as a local value. Changes reach the room only through the SetTile call
    // after the lambda; without that call the room's tile would be left as it was.
    RTile t = Run_CurrentRoom->GetTile(ind);
    change(t);
    Run_CurrentRoom->SetTile(ind, t);
}

// The id of the tile at an index of the current room, -1 for none.
double TileId(int ind) { return ind < 0 ? -1 : Run_CurrentRoom->GetTile(ind).id; }

BUILTIN_ROUTINE(F_TileGetX) {
    TileGet(a, r, [](const RTile& t) { return t.x; });
}
BUILTIN_ROUTINE(F_TileGetY) {
    TileGet(a, r, [](const RTile& t) { return t.y; });
}
BUILTIN_ROUTINE(F_TileGetLeft) {
    TileGet(a, r, [](const RTile& t) { return t.xo; });
}
BUILTIN_ROUTINE(F_TileGetTop) {
    TileGet(a, r, [](const RTile& t) { return t.yo; });
}
BUILTIN_ROUTINE(F_TileGetWidth) {
    TileGet(a, r, [](const RTile& t) { return t.w; });
}
BUILTIN_ROUTINE(F_TileGetHeight) {
    TileGet(a, r, [](const RTile& t) { return t.h; });
}
BUILTIN_ROUTINE(F_TileGetDepth) {
    TileGet(a, r, [](const RTile& t) { return t.depth; });
}
BUILTIN_ROUTINE(F_TileGetVisible) {
    // The flag is given back as 1 or 0 because the result slot only takes a real.
    TileGet(a, r, [](const RTile& t) { return t.visible ? 1 : 0; });
}
BUILTIN_ROUTINE(F_TileGetXScale) {
    TileGet(a, r, [](const RTile& t) { return t.xscale; });
}
BUILTIN_ROUTINE(F_TileGetYScale) {
    TileGet(a, r, [](const RTile& t) { return t.yscale; });
}
BUILTIN_ROUTINE(F_TileGetBlend) {
    TileGet(a, r, [](const RTile& t) { return t.blend; });
}
BUILTIN_ROUTINE(F_TileGetAlpha) {
    TileGet(a, r, [](const RTile& t) { return t.alpha; });
}
BUILTIN_ROUTINE(F_TileGetBackground) {
    // The -1 default means a missing tile reads as background -1, while the other getters fall
    // back to 0.
    TileGet(
        a, r, [](const RTile& t) { return t.index; }, -1);
}
BUILTIN_ROUTINE(F_TileSetVisible) {
    // [&] captures `a`, so the lambda can read argument 1 after TileSet has located the tile
    // through argument 0.
    TileSet(a, [&](RTile& t) { t.visible = Bool(a[1]); });
}
BUILTIN_ROUTINE(F_TileSetBackground) {
    // This does not go through TileSet because the background id must be tested after the tile is
    // found and before the tile is changed. A missing tile gives only the tile report, and the
    // background is then not checked at all.
    int ind = TileIndex(a[0]);
    if (ind < 0) return;
    // The background's existence is tested with the 64-bit value, but the tile stores it cut to 32
    // bits by Int32.
    if (!Background_Exists(Int64(a[1]))) return Error_Runtime("Background does not exist.", false);
    RTile t = Run_CurrentRoom->GetTile(ind);
    t.index = Int32(a[1]);
    Run_CurrentRoom->SetTile(ind, t);
}
BUILTIN_ROUTINE(F_TileSetRegion) {
    // a[1] and a[2] land in xo and yo, and a[3] and a[4] in w and h. These are the same fields
    // that tile_get_left, tile_get_top, tile_get_width and tile_get_height read back.
    TileSet(a, [&](RTile& t) {
        t.xo = Int32(a[1]);
        t.yo = Int32(a[2]);
        t.w = Int32(a[3]);
        t.h = Int32(a[4]);
    });
}
BUILTIN_ROUTINE(F_TileSetPosition) {
    TileSet(a, [&](RTile& t) {
        t.x = Real(a[1]);
        t.y = Real(a[2]);
    });
}
BUILTIN_ROUTINE(F_TileSetDepth) {
    TileSet(a, [&](RTile& t) { t.depth = Real(a[1]); });
}
BUILTIN_ROUTINE(F_TileSetScale) {
    TileSet(a, [&](RTile& t) {
        t.xscale = Real(a[1]);
        t.yscale = Real(a[2]);
    });
}
BUILTIN_ROUTINE(F_TileSetBlend) {
    TileSet(a, [&](RTile& t) { t.blend = Int32(a[1]); });
}
BUILTIN_ROUTINE(F_TileSetAlpha) {
    TileSet(a, [&](RTile& t) { t.alpha = Real(a[1]); });
}

BUILTIN_ROUTINE(F_TileAdd) {
    // The result is set to -1 first, so each early return (bad background, no room) leaves -1 as
    // the answer.
    r.SetReal(-1);
    // The background is checked before the room. A bad id is therefore reported even when there is
    // no current room.
    if (!Background_Exists(Int64(a[0]))) return Error_Runtime("Background does not exist.", false);
    if (!Run_CurrentRoom) return;
    RTile t;
    t.index = Int32(a[0]);
    t.xo = Int32(a[1]);
    t.yo = Int32(a[2]);
    t.w = Int32(a[3]);
    t.h = Int32(a[4]);
    t.x = Real(a[5]);
    t.y = Real(a[6]);
    t.depth = Real(a[7]);
    // Only the eight arguments vary. Scale and alpha start at 1, blend is kWhite and the tile is
    // visible, matching what the getters will then read back.
    t.xscale = t.yscale = t.alpha = 1;
    t.blend = static_cast<int32_t>(kWhite);
    t.visible = true;
    // AddTile gives an index, and TileId turns it into the script id; a negative index from
    // AddTile comes back as -1.
    r.SetReal(TileId(Run_CurrentRoom->AddTile(t)));
}
BUILTIN_ROUTINE(F_TileFind) {
    // a[0] and a[1] are a point, and a[2] is a flag passed on to FindTileAt. The found index is
    // mapped to an id; the result is -1 when nothing is found or there is no room.
    r.SetReal(Run_CurrentRoom ? TileId(Run_CurrentRoom->FindTileAt(Int32(a[0]), Int32(a[1]), Bool(a[2]))) : -1);
}
// No report is raised here. A missing tile or missing room is an ordinary 0 result, unlike the
// lookups that go through TileIndex.
BUILTIN_ROUTINE(F_TileExists) { r.SetReal(Run_CurrentRoom && Run_CurrentRoom->FindTile(Id(a[0])) >= 0 ? 1 : 0); }
BUILTIN_ROUTINE(F_TileDelete) {
    int ind = TileIndex(a[0]);
    // DeleteTile takes the index from the lookup, not the script id.
    if (ind >= 0) Run_CurrentRoom->DeleteTile(ind);
}
BUILTIN_ROUTINE(F_TileDeleteAt) {
    // Takes the same point and flag as tile_find and leaves the matching to DeleteTilesAt. With no
    // room it does nothing and reports nothing.
    if (Run_CurrentRoom) Run_CurrentRoom->DeleteTilesAt(Int32(a[0]), Int32(a[1]), Bool(a[2]));
}

// The layer routines select tiles by a depth passed as a real. Like tile_delete_at, each one
// quietly does nothing without a current room.
BUILTIN_ROUTINE(F_TileLayerHide) {
    if (Run_CurrentRoom) Run_CurrentRoom->HideTilesDepth(Real(a[0]));
}
BUILTIN_ROUTINE(F_TileLayerShow) {
    if (Run_CurrentRoom) Run_CurrentRoom->ShowTilesDepth(Real(a[0]));
}
BUILTIN_ROUTINE(F_TileLayerDelete) {
    if (Run_CurrentRoom) Run_CurrentRoom->DeleteTilesDepth(Real(a[0]));
}
BUILTIN_ROUTINE(F_TileLayerShift) {
    // The three reals go to ShiftTilesDepth in script order, the depth first.
    if (Run_CurrentRoom) Run_CurrentRoom->ShiftTilesDepth(Real(a[0]), Real(a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(F_TileLayerFind) {
    // a[0] is the depth and a[1], a[2] the point. The index found is mapped to an id, giving -1
    // when nothing matches or there is no room.
    r.SetReal(Run_CurrentRoom ? TileId(Run_CurrentRoom->FindTileAtDepth(Real(a[0]), Real(a[1]), Real(a[2]))) : -1);
}
BUILTIN_ROUTINE(F_TileLayerDeleteAt) {
    if (Run_CurrentRoom) Run_CurrentRoom->DeleteTilesAtDepth(Real(a[0]), Real(a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(F_TileLayerDepth) {
    // Both depths are forwarded as reals in script order.
    if (Run_CurrentRoom) Run_CurrentRoom->ChangeTilesDepth(Real(a[0]), Real(a[1]));
}

// --- surfaces ---

// The surface of an argument, or the report and -1.
int UsedSurface(const RValue& v) {
    // Every draw, save, pixel and copy routine goes through here. A missing surface therefore
    // produces the report and a -1 that the caller tests before any GR_Surface call.
    int id = Id(v);
    if (GR_Surface_Exists(id)) return id;
    Error_Runtime("Trying to use non-existing surface.", false);
    return -1;
}

BUILTIN_ROUTINE(F_SurfaceCreate) {
    // The width times height product is checked against Limit_Surface before anything is created.
    // If the check fails, -1 is returned and GR_Surface_Create is not called. For example, a 4096
    // by 4096 request asks Limit_Check about 16777216.
    if (!Limit_Check(Limit_Surface, Limit_Product(Int32(a[0]), Int32(a[1])))) return r.SetReal(-1);
    r.SetReal(GR_Surface_Create(Int32(a[0]), Int32(a[1])));
}
// The free, exists, size, texture and target routines pass the id straight on. A missing surface
// here is left to the GR_Surface call, with no report from UsedSurface.
BUILTIN_ROUTINE(F_SurfaceFree) { GR_Surface_Free(Id(a[0])); }
BUILTIN_ROUTINE(F_SurfaceExists) { r.SetReal(GR_Surface_Exists(Id(a[0])) ? 1 : 0); }
BUILTIN_ROUTINE(F_SurfaceGetWidth) { r.SetReal(GR_Surface_GetWidth(Id(a[0]))); }
BUILTIN_ROUTINE(F_SurfaceGetHeight) { r.SetReal(GR_Surface_GetHeight(Id(a[0]))); }
BUILTIN_ROUTINE(F_SurfaceGetTexture) { r.SetReal(GR_Surface_GetTexture(Id(a[0]))); }
// Whether setting or resetting the target succeeded is returned as 1 or 0.
BUILTIN_ROUTINE(F_SurfaceSetTarget) { r.SetReal(GR_Surface_SetTarget(Id(a[0])) ? 1 : 0); }
BUILTIN_ROUTINE(F_SurfaceResetTarget) { r.SetReal(GR_Surface_ResetTarget() ? 1 : 0); }

BUILTIN_ROUTINE(F_DrawSurface) {
    int s = UsedSurface(a[0]);
    if (s >= 0) GR_Surface_Draw(s, Real(a[1]), Real(a[2]));
}
BUILTIN_ROUTINE(F_DrawSurfaceExt) {
    int s = UsedSurface(a[0]);
    if (s >= 0)
        GR_Surface_DrawExt(s, Color(a[6]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[7]));
}
BUILTIN_ROUTINE(F_DrawSurfaceStretched) {
    int s = UsedSurface(a[0]);
    // The plain form fixes the colour to kWhite and the last value to 1. The _ext form reads those
    // two from a[5] and a[6].
    if (s >= 0) GR_Surface_DrawStretched(s, kWhite, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), 1);
}
BUILTIN_ROUTINE(F_DrawSurfaceStretchedExt) {
    int s = UsedSurface(a[0]);
    if (s >= 0) GR_Surface_DrawStretched(s, Color(a[5]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[6]));
}
BUILTIN_ROUTINE(F_DrawSurfacePart) {
    int s = UsedSurface(a[0]);
    if (s >= 0)
        GR_Surface_DrawPart(s, kWhite, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]), 1, 1, 1);
}
BUILTIN_ROUTINE(F_DrawSurfacePartExt) {
    int s = UsedSurface(a[0]);
    if (s >= 0)
        GR_Surface_DrawPart(s, Color(a[9]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Real(a[5]), Real(a[6]),
                            Real(a[7]), Real(a[8]), Real(a[10]));
}
BUILTIN_ROUTINE(F_DrawSurfaceGeneral) {
    int s = UsedSurface(a[0]);
    if (s >= 0)
        GR_Surface_DrawGeneral(s, Color(a[10]), Color(a[11]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]),
                               Real(a[5]), Real(a[6]), Real(a[7]), Real(a[8]), Real(a[9]), Color(a[12]), Color(a[13]),
                               Real(a[14]));
}
// Tiled in both directions over the current room, cut to what the view shows.
void SurfaceTiled(const RValue* a, double xs, double ys, uint32_t col, double alpha) {
    // The surface is checked first, so a missing surface never reaches the size and area work.
    int s = UsedSurface(a[0]);
    if (s < 0) return;
    double x, y, w, h;
    // Each axis gets the scaled size plus 2, made positive with fabs so negative scales still give
    // a positive size. For example, a 64 by 32 surface at scales -2 and 1 gives 130 by 34.
    if (Function_Graphics_TiledArea(std::fabs(GR_Surface_GetWidth(s) * xs) + 2,
                                    std::fabs(GR_Surface_GetHeight(s) * ys) + 2, x, y, w, h))
        GR_Surface_DrawTiled(s, true, true, Real(a[1]), Real(a[2]), xs, ys, x, y, w, h, col, alpha);
}
BUILTIN_ROUTINE(F_DrawSurfaceTiled) { SurfaceTiled(a, 1, 1, kWhite, 1); }
// The position a[1], a[2] is read inside SurfaceTiled, then a[3] and a[4] are the scales, a[5] the
// colour and a[6] the alpha.
BUILTIN_ROUTINE(F_DrawSurfaceTiledExt) { SurfaceTiled(a, Real(a[3]), Real(a[4]), Color(a[5]), Real(a[6])); }

bool IsPngName(const std::string& name) {
    // Both slash kinds are searched, so a dot in a folder name is not taken for the extension. In
    // "a.png/img", for example, the dot comes before the slash and the result is false.
    const std::size_t slash = name.find_last_of("\\/");
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = name.substr(dot);
    // Each byte is lowered through unsigned char so values above 127 do not reach tolower as
    // negatives. ".PNG" and ".Png" both match.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// Writes the image that `capture` reads back: PNG for a ".png" name, with
// the alpha the surface holds; a Windows bitmap under any other name. In
// secure mode a name with a folder part is refused, as for the screen.
template <typename Capture>
void SurfaceSave(const std::string& name, Capture capture) {
    // The order of checks matters. An empty name is reported before File_MayWrite is asked,
    // File_MayWrite gets its own message with the name appended, and the surface is read back only
    // after both checks pass.
    if (name.empty()) return Error_Runtime("Trying to save surface to empty image file name.", false);
    if (!File_MayWrite(name, "In secure mode you cannot save surface to file " + name)) return;
    std::unique_ptr<TBitmap> image = capture();
    // A capture that returns null or an empty bitmap ends the save with no file and no report.
    if (!image || image->Empty()) return;
    // The extension test below uses the name as the script gave it; only the write uses the mapped
    // path.
    const std::string path = FS_MapPath(name);
    try {
        if (IsPngName(name)) {
            // A TBitmap32 is built from the captured bitmap for the PNG encoder. An empty encoding
            // writes no file.
            const std::vector<uint8_t> file = BM32_PNG_Encode(TBitmap32(image.get(), false));
            if (!file.empty()) File_WriteFile(path, file.data(), file.size());
        } else {
            // Any name not ending in ".png", including one with no extension, gets the bytes from
            // Bitmap_WriteBMP.
            const std::vector<uint8_t> file = Bitmap_WriteBMP(*image);
            File_WriteFile(path, file.data(), file.size());
        }
    } catch (const std::exception&) {
        // A failed write is dropped without a message.
    }
}
BUILTIN_ROUTINE(F_SurfaceSave) {
    int s = UsedSurface(a[0]);
    // The capture lambda runs inside SurfaceSave after the name checks, so a refused name never
    // reads the surface back.
    if (s >= 0) SurfaceSave(Text(a[1]), [&] { return GR_Surface_GetBitmap(s); });
}
BUILTIN_ROUTINE(F_SurfaceSavePart) {
    int s = UsedSurface(a[0]);
    if (s >= 0)
        SurfaceSave(Text(a[1]),
                    [&] { return GR_Surface_GetBitmapPart(s, Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5])); });
}
BUILTIN_ROUTINE(F_SurfaceGetPixel) {
    int s = UsedSurface(a[0]);
    if (s >= 0) r.SetReal(GR_Surface_GetPixel(s, Int32(a[1]), Int32(a[2])));
}
BUILTIN_ROUTINE(F_SurfaceCopy) {
    int d = UsedSurface(a[0]);
    // The source in a[3] is checked only when the destination a[0] exists, so one call raises at
    // most one report. a[1] and a[2] are the place in the destination.
    int s = d < 0 ? -1 : UsedSurface(a[3]);
    if (s >= 0) GR_Surface_Copy(d, Int32(a[1]), Int32(a[2]), s);
}
BUILTIN_ROUTINE(F_SurfaceCopyPart) {
    int d = UsedSurface(a[0]);
    int s = d < 0 ? -1 : UsedSurface(a[3]);
    // a[4] to a[7] are forwarded after the source id as the part of the source to copy.
    if (s >= 0) GR_Surface_CopyPart(d, Int32(a[1]), Int32(a[2]), s, Int32(a[4]), Int32(a[5]), Int32(a[6]), Int32(a[7]));
}

// Each row gives the script name, its handler and an argument count. In this table the count is
// the highest a[] index the handler reads plus one; for example tile_add reads a[0] to a[7] and
// has 8, and surface_reset_target reads none and has 0.
const RFunctionRow kTileSurfaceRows[] = {
    // tiles, single
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXScale, 1},
    {"tile_get_yscale", F_TileGetYScale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    // tiles, adding, finding and removing
    {"tile_add", F_TileAdd, 8},
    {"tile_find", F_TileFind, 3},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_delete_at", F_TileDeleteAt, 3},
    // tile layers
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
    // surfaces
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

// The table sits in the anonymous namespace, so this call is the only way it reaches
// Function_AddRows.
void Function_Graphics_AddTileSurface() { Function_AddRows(kTileSurfaceRows); }
