#pragma once
// The stored room records, each described once (see core/Support_Record.h):
// the room with its layers, views and tiles in both stored forms (the game
// data's kVersionRoom and the saved game's kVersionSavedRoom), the game
// data's instance placements and the saved game's instance state. The room
// reader and writer of the runtime and gamepack's room writer all go
// through these descriptions.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Support_Numbers.h"
#include "core/Support_Record.h"

// An instance as the game data place it in a room; the runtime makes the
// instance from it once the room is read.
struct RInstancePlacement {
    int32_t x = 0, y = 0;
    int32_t object = -1;
    int32_t id = 0;
    std::string code;
};

// What the game data's room record holds besides the room it makes: each
// layer's stretch flag (the runtime turns it into the layer's scales) and the
// instance placements.
struct RRoomGameParts {
    std::array<bool, 8> stretch{};
    std::vector<RInstancePlacement> instances;
};

// A number kept as a double: a Real in the saved form, an Integer in the
// game data.
template <class IO, class Number>
void RecordNumber(IO& io, Number& v, bool saved) {
    if (saved) io.Real(v);
    else io.Integer(v);
}

// One background layer. The game data store position and speeds as Integers
// and end with the stretch flag; the saved form keeps the scales, the blend
// colour and the alpha.
template <class IO, class Back, class Flag>
bool LayerFields(IO& io, Back& b, Flag& stretch, bool saved) {
    io.Boolean(b.visible);
    io.Boolean(b.foreground);
    io.Integer(b.index);
    RecordNumber(io, b.x, saved);
    RecordNumber(io, b.y, saved);
    io.Boolean(b.htiled);
    io.Boolean(b.vtiled);
    if (saved) {
        io.Real(b.xscale);
        io.Real(b.yscale);
    }
    RecordNumber(io, b.hspeed, saved);
    RecordNumber(io, b.vspeed, saved);
    if (saved) {
        io.Integer(b.blend);
        io.Real(b.alpha);
    } else {
        io.Boolean(stretch);
    }
    return true;
}

// One view; only the saved form keeps its angle.
template <class IO, class View>
bool ViewFields(IO& io, View& v, bool saved) {
    io.Boolean(v.visible);
    for (auto* k : {&v.xview, &v.yview, &v.wview, &v.hview, &v.xport, &v.yport, &v.wport, &v.hport}) io.Integer(*k);
    if (saved) io.Real(v.angle);
    for (auto* k : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.index}) io.Integer(*k);
    return true;
}

// One tile. The game data store Integers; the saved form keeps position and
// depth as Reals and adds the scales, blend colour, alpha and visibility.
template <class IO, class Tile>
bool TileFields(IO& io, Tile& t, bool saved) {
    RecordNumber(io, t.x, saved);
    RecordNumber(io, t.y, saved);
    for (auto* k : {&t.index, &t.xo, &t.yo, &t.w, &t.h}) io.Integer(*k);
    RecordNumber(io, t.depth, saved);
    io.Integer(t.id);
    if (saved) {
        io.Real(t.xscale);
        io.Real(t.yscale);
        io.Integer(t.blend);
        io.Real(t.alpha);
        io.Boolean(t.visible);
    }
    return true;
}

template <class IO, class Placement>
bool PlacementFields(IO& io, Placement& p) {
    io.Integer(p.x);
    io.Integer(p.y);
    io.Integer(p.object);
    io.Integer(p.id);
    io.String(p.code);
    return true;
}

// The saved state of an instance, its variables last (their own record).
template <class IO, class Inst>
bool InstanceFields(IO& io, Inst& i) {
    io.Integer(i.i_id);
    io.Integer(i.i_spriteindex);
    for (auto* v :
         {&i.i_imageindex, &i.i_imagespeed, &i.i_imagescalex, &i.i_imagescaley, &i.i_imageangle, &i.i_imagealpha})
        io.Real(*v);
    io.Integer(i.i_imageblend);
    io.Integer(i.i_maskindex);
    for (auto* v : {&i.i_depth, &i.i_x, &i.i_y, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious,
                    &i.i_direction, &i.i_speed, &i.i_friction, &i.i_gravitydir, &i.i_gravity, &i.i_hspeed, &i.i_vspeed})
        io.Real(*v);
    // written as it is read now, read back as stored
    auto& box = [&i]() -> auto& {
        if constexpr (std::is_const_v<Inst>) return i.BBox();
        else return i.StoredBox();
    }
    ();
    for (auto* v : {&box.Left, &box.Right, &box.Top, &box.Bottom}) io.Integer(*v);
    io.Boolean(i.i_visible);
    io.Boolean(i.i_solid);
    io.Boolean(i.i_persistent);
    io.Integer(i.i_objectindex);
    for (auto& t : i.i_timer) io.Integer(t);
    {
        bool marked = i.i_marked;
        io.Boolean(marked);
        if constexpr (!std::is_const_v<Inst>) i.i_marked = marked;
    }
    io.Boolean(i.i_deactivated);
    io.Integer(i.i_pathindex);
    for (auto* v : {&i.i_pathposition, &i.i_pathpositionprevious, &i.i_pathspeed, &i.i_pathscale, &i.i_pathorientation})
        io.Real(*v);
    io.Integer(i.i_pathend);
    io.Real(i.i_pathxstart);
    io.Real(i.i_pathystart);
    io.Integer(i.i_timelineindex);
    io.Real(i.i_timelineposition);
    io.Real(i.i_timelinespeed);
    io.Boolean(i.i_timelinerunning);
    io.Boolean(i.i_timelineloop);
    io.String(i.i_initcode);
    return io.Record(i.i_vars);
}

// A whole room in either form (version kVersionRoom or kVersionSavedRoom):
// header, layers (at most 8 stored, 8 written), views (the same), the
// instances (the game data's placements in `parts`; the saved form's active
// and deactivated instances, each through CInstance's own record, which
// refuses an object index beyond the object registry) and the tiles.
// `parts` serves only the game data's form. Reading appends to the room's
// lists: readers clear the room first.
template <class IO, class Room, class Parts>
bool RoomFields(IO& io, Room& r, Parts& parts, int version) {
    if (!io.Version(version)) return false;
    const bool saved = version == kVersionSavedRoom;
    io.String(r.r_caption);
    io.Integer(r.r_width);
    io.Integer(r.r_height);
    io.Integer(r.r_speed);
    io.Boolean(r.r_persistent);
    io.Integer(r.r_color);
    int32_t flags = (r.r_showcolor ? 1 : 0) | (r.r_clearViewBackground ? 0 : 2);
    io.Integer(flags);
    if constexpr (IO::kReading) {
        r.r_showcolor = (flags & 1) != 0;
        r.r_clearViewBackground = (flags & 2) == 0;
    }
    io.String(r.r_code);
    std::size_t layer = 0;
    if (!io.Slots(r.r_background, [&](auto& b) { return LayerFields(io, b, parts.stretch[layer++], saved); }))
        return false;
    io.Boolean(r.r_enableviews);
    if (!io.Slots(r.r_view, [&](auto& v) { return ViewFields(io, v, saved); })) return false;
    if (saved) {
        for (auto* list : {&r.r_instance, &r.r_instance_deact}) {
            // Each instance holds at least its id.
            if (!io.Entries(*list, 4, [&](auto& p) {
                    if constexpr (IO::kReading) p = std::make_unique<CInstance>(0, 0, 0, -1);
                    return io.Record(*p);
                }))
                return false;
        }
    } else {
        // Four Integers and a string length each.
        if (!io.Entries(parts.instances, 20, [&](auto& p) { return PlacementFields(io, p); })) return false;
    }
    r.TileNumber();  // closes the holes deleted tiles leave
    return io.Entries(r.r_tile, saved ? 4 : 36, [&](auto& t) { return TileFields(io, t, saved); });
}
