/*
 * Draws the current room once per step. Room_DrawAll moves followed views, records them in the
 * window's view table for mouse mapping, sorts instances and tiles, and draws each visible view
 * through its own viewport and projection, or the whole room when views are off. It then sets the
 * caption and resets the current view to 0. Room_DrawView merges instances, tiles and
 * particle-system depths into one pass from larger depth to smaller, between backgrounds at 12000,
 * foregrounds at -12000 and the cursor at -13000. Room_UpdateWindowSize takes the region size from
 * the room or its view ports, capped to the display, and resizes the window and device only when
 * it changes.
 */
#include "graphics/Room_Draw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Global.h"
#include "core/Support_Numbers.h"
#include "graphics/Background_Class.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "particles/Particle_Main.h"
#include "script/Code_Main.h"
#include "script/Code_Main.h"

int Room_ViewCurrent = 0;

namespace {

// a + b for view and port extents a game may set to anything: saturating
// rather than overflowing.
int Extent(int64_t a, int64_t b) { return static_cast<int>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX)); }

// The depth of the 2D drawing that follows: 0 outside 3D mode, clamped in it.
void SetDepth(double d) { GR_3D_SetDepth(d); }

// Indexes at or above kInstanceIdBase are instance ids. Lower ones are objects, where the first
// unmarked instance of the object or its descendants is followed. Marked instances are skipped in
// both cases.
CInstance* FollowedInstance(CRoom* room, int index) {
    if (index >= kInstanceIdBase) {
        for (int i = 0; i < room->Number(); ++i) {
            CInstance* inst = room->Instance(i);
            if (inst->i_id == index && !inst->i_marked) return inst;
        }
        return nullptr;
    }
    if (!Object_Exists(index)) return nullptr;
    const int n = room->Obj_Number_Recursive(index);
    for (int i = 0; i < n; ++i) {
        CInstance* inst = room->Obj_Instance_Recursive(index, i);
        if (inst && !inst->i_marked) return inst;
    }
    return nullptr;
}

// One axis of following: the view's position, its size, the border, the
// speed limit, the instance's coordinate and the room's size. Worked in 64
// bits so that far-away instances and huge borders cannot overflow.
int Follow(int view, int size, int border, int speed, double coord, int roomSize) {
    // The coordinate is rounded and clamped to 32 bits before any 64-bit sums.
    const int64_t p = std::clamp<int64_t>(Value_RoundInt64(coord), INT32_MIN, INT32_MAX);
    const int64_t v = view, w = size, b = border;
    int64_t n;
    // A border under half the view moves it only when the instance comes within the border of an
    // edge: view 0, width 640, border 64 and instance x 600 give 640 < 664, so n = 24. A larger
    // border centres the view on the instance.
    if (2 * b < w) {
        if (p - b < v) n = p - b;
        else if (v + w < p + b) n = p + b - w;
        else n = v;
    } else {
        n = p - w / 2;
    }
    // Clamped to the left edge first, then the right, so a view wider than the room ends negative:
    // room 500 and view 640 give -140.
    if (n < 0) n = 0;
    if (n + w > roomSize) n = roomSize - w;
    // A negative speed means no limit; otherwise the view moves at most speed per call.
    if (speed >= 0) n = std::clamp<int64_t>(n, v - speed, v + speed);
    return static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

// Draws only backgrounds whose foreground flag matches; the drawn room rectangle goes in as left,
// top, width and height.
void DrawBackgrounds(CRoom* room, bool foreground, int left, int top, int right, int bottom) {
    for (const CBack& b : room->r_background) {
        if (!b.visible || b.foreground != foreground) continue;
        const CBackground* bg = Background_Get(b.index);
        if (!bg) continue;
        bg->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, left, top, double(right) - left,
                      double(bottom) - top, static_cast<TColor>(b.blend), b.alpha);
    }
}

void DrawTile(const RTile& t, int left, int top, int right, int bottom) {
    // Depths above 11000 are capped, which keeps tiles short of the backgrounds' 12000.
    SetDepth(std::min(t.depth, 11000.0));
    const double x1 = t.x, x2 = t.x + t.w * t.xscale;
    const double y1 = t.y, y2 = t.y + t.h * t.yscale;
    const double tl = std::min(x1, x2), tr = std::max(x1, x2), tt = std::min(y1, y2), tb = std::max(y1, y2);
    // The tile's box is normalised for negative scales and skipped when it misses the drawn
    // rectangle.
    if (!(right >= tl && bottom >= tt && left <= tr && top <= tb)) return;
    const CBackground* bg = Background_Get(t.index);
    if (!bg) return;
    bg->DrawPart(t.xo, t.yo, t.w, t.h, t.x, t.y, t.xscale, t.yscale, static_cast<TColor>(t.blend), t.alpha);
}

void DrawInstance(CInstance* inst) {
    SetDepth(std::min(inst->i_depth, 11000.0));
    // An object with a draw event draws itself; only objects without one get the default sprite
    // drawing.
    if (Event_HasType(inst->i_objectindex, kEvDraw)) {
        Event_Perform(inst, inst, kEvDraw, 0);
        return;
    }
    const CSprite* spr = Sprite_Get(inst->i_spriteindex);
    if (!spr) return;
    // Fractional image indexes are floored.
    const int64_t image = Value_TruncInt64(std::floor(inst->i_imageindex));
    // Untransformed, opaque, white-blended instances take the simple draw.
    if (inst->i_imagescalex == 1 && inst->i_imagescaley == 1 && inst->i_imageangle == 0 &&
        inst->i_imageblend == 0xFFFFFF && inst->i_imagealpha == 1)
        spr->DrawSimple(image, inst->i_x, inst->i_y);
    else
        spr->Draw(image, inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                  inst->i_imageblend, inst->i_imagealpha);
}

}  // namespace

void Room_UpdateViews() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // With views off, the eight slots are cleared so that mouse mapping falls back to region
    // coordinates.
    if (!room->r_enableviews) {
        for (int v = 0; v < 8; ++v) GR_Window_ClearView(v);
        return;
    }
    // The followed positions are written back into the room's views, so they carry into the next
    // step.
    for (CView& view : room->r_view) {
        if (!view.visible || view.index < 0) continue;
        const CInstance* inst = FollowedInstance(room, view.index);
        if (!inst) continue;
        view.xview = Follow(view.xview, view.wview, view.hborder, view.hspeed, inst->i_x, room->r_width);
        view.yview = Follow(view.yview, view.hview, view.vborder, view.vspeed, inst->i_y, room->r_height);
    }
    for (int v = 0; v < 8; ++v) {
        // Clearing before setting keeps the window's view count right, and it removes views that
        // became hidden.
        GR_Window_ClearView(v);
        const CView& view = room->r_view[static_cast<std::size_t>(v)];
        if (view.visible)
            GR_Window_SetView(v, view.xport, view.yport, view.wport, view.hport, view.xview, view.yview, view.wview,
                              view.hview, view.angle);
    }
}

void Room_DrawView(int left, int top, int right, int bottom) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    GR_3D_ClearDepthBuffer();
    if (room->r_showcolor) GR_Draw_Clear(static_cast<uint32_t>(room->r_color));

    SetDepth(12000);
    DrawBackgrounds(room, false, left, top, right, bottom);

    // Particle depths at or below -1e8 mean no more particle systems are pending.
    double ps = ParticleSystem_FirstDrawDepth();
    int i = 0, j = 0;
    while (j < room->TileNumber() || i < room->Number() || ps > -1e8) {
        CInstance* inst = i < room->Number() ? room->Instance(i) : nullptr;
        const RTile* tile = j < room->TileNumber() ? &room->r_tile[static_cast<std::size_t>(j)] : nullptr;
        // Marked or invisible instances and hidden tiles are stepped over before any depth is
        // compared.
        if (inst && (inst->i_marked || !inst->i_visible)) {
            ++i;
            continue;
        }
        if (tile && !tile->visible) {
            ++j;
            continue;
        }
        // Particles draw when their depth is not below either pending head, so ties go to
        // particles.
        if (ps > -1e8 && (!inst || ps >= inst->i_depth) && (!tile || ps >= tile->depth)) {
            SetDepth(std::min(ps, 11000.0));
            ParticleSystem_DrawAtDepth(ps);
            ps = ParticleSystem_NextDrawDepth(ps);
            continue;
        }
        if (!inst && !tile) break;
        // A tile draws first only when strictly deeper; ties go to the instance.
        if (!inst || (tile && tile->depth > inst->i_depth)) {
            DrawTile(*tile, left, top, right, bottom);
            ++j;
        } else {
            DrawInstance(inst);
            ++i;
        }
    }

    SetDepth(-12000);
    DrawBackgrounds(room, true, left, top, right, bottom);

    SetDepth(-13000);
    // The cursor sprite is drawn at the mouse's room position.
    if (const CSprite* cursor = Sprite_Get(Run_CursorSprite))
        cursor->Draw(Run_CursorImageCounter, GR_Window_GetViewsMouseX(), GR_Window_GetViewsMouseY(), 1, 1, 0, 0xFFFFFF,
                     1);
    SetDepth(0);
}

std::string Room_Caption() {
    CRoom* room = Run_CurrentRoom;
    std::string caption = room ? room->r_caption : std::string();
    // The score is shown only once it was set or is positive.
    if (Run_ShowScore && (Run_ShowScoreSet || Run_Score > 0))
        caption += " " + Run_CaptionScore + std::to_string(Run_Score);
    if (Run_ShowLives) caption += " " + Run_CaptionLives + std::to_string(Run_Lives);
    if (Run_ShowHealth) caption += " " + Run_CaptionHealth + std::to_string(Value_RoundInt64(Run_Health));
    return caption;
}

void Room_DrawAll() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    Room_UpdateViews();
    room->SortInstances();
    room->SortTiles();
    if (room->r_enableviews) {
        // Clears the whole target with the window colour once, before any view.
        if (room->r_clearViewBackground) GR_Draw_Clear(GR_Window_GetColor());
        for (int v = 0; v < 8; ++v) {
            Room_ViewCurrent = v;
            const CView& view = room->r_view[static_cast<std::size_t>(v)];
            if (!view.visible) continue;
            GR_D3D_Set_Viewport(view.xport, view.yport, view.wport, view.hport);
            GR_D3D_Set_Projection(view.xview, view.yview, view.wview, view.hview, view.angle);
            // A rotated view's rectangle widens by half the other dimension on each side to cover
            // its corners: a 640x480 view at 0,0 draws -240, -320 to 880, 800.
            if (std::fabs(view.angle) < 0.01)
                Room_DrawView(view.xview, view.yview, Extent(view.xview, view.wview), Extent(view.yview, view.hview));
            else
                Room_DrawView(Extent(view.xview, -(view.hview / 2)), Extent(view.yview, -(view.wview / 2)),
                              Extent(int64_t{view.xview} + view.wview, view.hview / 2),
                              Extent(int64_t{view.yview} + view.hview, view.wview / 2));
        }
        // Resets the viewport and projection to the whole region for any drawing after the views.
        int w = 0, h = 0;
        GR_D3D_Get_Region_Size(w, h);
        GR_D3D_Set_Viewport(0, 0, w, h);
        GR_D3D_Set_Projection(0, 0, w, h, 0);
    } else {
        Room_ViewCurrent = 0;
        GR_D3D_Set_Viewport(0, 0, room->r_width, room->r_height);
        GR_D3D_Set_Projection(0, 0, room->r_width, room->r_height, 0);
        Room_DrawView(0, 0, room->r_width, room->r_height);
    }
    GR_Window_SetCaption(Room_Caption());
    Room_ViewCurrent = 0;
}

void Room_UpdateWindowSize() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    int w = room->r_width, h = room->r_height;
    if (room->r_enableviews) {
        // With views, the region is the bounding extent of the visible ports from the origin, at
        // least 8x8.
        w = h = 8;
        for (const CView& view : room->r_view) {
            if (!view.visible) continue;
            w = std::max(w, Extent(view.xport, view.wport));
            h = std::max(h, Extent(view.yport, view.hport));
        }
    }
    w = std::min(w, Display_GetWidth());
    h = std::min(h, Display_GetHeight());
    // Only on a change, so the window is not re-centred every room. The region size is set first,
    // so GR_Window_Default centres the new size.
    if (w != GR_Window_GetRegionWidth() || h != GR_Window_GetRegionHeight()) {
        GR_Window_SetRegionSize(w, h, true);
        GR_Window_Default();
        GR_D3D_Set_Region_Size(w, h);
    }
}
