// The rooms section (rooms with their layers, views, instances and tiles) and
// the paths section of the game description.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Path_Class.h"
#include "core/Room_Record.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// The id given, or the one after the largest so far; `last` follows it.
int32_t NextId(JObjectReader& e, int32_t& last) {
    // With no explicit id left, the entry is given last + 1. Once last has reached INT32_MAX no
    // such default exists, so an entry without an id fails here.
    if (!e.Get("id") && last == INT32_MAX) throw EGamepack(e.PathOf("id"), "no id is left after 2147483647");
    // At INT32_MAX the default is last itself, which only avoids the overflow of last + 1. That
    // default is never taken, because an entry without an id already failed above.
    const int32_t id = e.Int("id", last == INT32_MAX ? last : last + 1);
    // last tracks the largest id seen. If ids 10 and then 5 are given, last stays 10, and the next
    // entry without an id gets 11, not 6.
    last = std::max(last, id);
    return id;
}

// Builds nested paths for error messages. For example, At("rooms[2]", "tiles", 0) gives
// "rooms[2].tiles[0]".
std::string At(const std::string& path, const char* key, std::size_t i) {
    return path + "." + key + "[" + std::to_string(i) + "]";
}

// A missing key gives -1. A present value is resolved through the context for that resource kind.
int32_t Index(RPackContext& ctx, JObjectReader& r, std::string_view key, std::string_view kind) {
    const JValue* v = r.Get(key);
    return v ? ctx.ResolveIndex(kind, *v, r.PathOf(key)) : -1;
}

// A layer from its JSON object; an absent layer keeps the defaults.
void ReadLayer(RPackContext& ctx, const JValue* v, const std::string& path, CBack& b, bool& stretch) {
    // When no layer object is given, both b and stretch are left as they were. When one is given,
    // any key it omits falls back to the defaults below (for example, hidden and tiled both ways).
    if (!v) return;
    JObjectReader r(*v, path);
    b.visible = r.Bool("visible", false);
    b.foreground = r.Bool("foreground", false);
    b.index = Index(ctx, r, "background", "backgrounds");
    b.x = r.Int("x", 0);
    b.y = r.Int("y", 0);
    b.htiled = r.Bool("htiled", true);
    b.vtiled = r.Bool("vtiled", true);
    b.hspeed = r.Int("hspeed", 0);
    b.vspeed = r.Int("vspeed", 0);
    stretch = r.Bool("stretch", false);
    // Done is called only after every key a layer knows has been read.
    r.Done();
}

void ReadView(RPackContext& ctx, const JValue* v, const std::string& path, CView& view) {
    if (!v) return;
    JObjectReader r(*v, path);
    view.visible = r.Bool("visible", false);
    // A default-constructed view supplies each integer's default, so a key that is left out keeps
    // the CView value.
    const CView def;
    // Pairs each JSON key with a pointer to its member, so one loop reads all twelve integers.
    for (auto [key, field] : {std::pair{"xview", &CView::xview},
                              {"yview", &CView::yview},
                              {"wview", &CView::wview},
                              {"hview", &CView::hview},
                              {"xport", &CView::xport},
                              {"yport", &CView::yport},
                              {"wport", &CView::wport},
                              {"hport", &CView::hport},
                              {"hborder", &CView::hborder},
                              {"vborder", &CView::vborder},
                              {"hspeed", &CView::hspeed},
                              {"vspeed", &CView::vspeed}})
        view.*field = r.Int(key, def.*field);
    // "object" is resolved as an object index, and is -1 when absent.
    view.index = Index(ctx, r, "object", "objects");
    r.Done();
}

// A null list or an index past the end yields nullptr, which ReadLayer and ReadView treat as
// absent. This lets the callers always visit all eight slots.
const JValue* Item(const JValue* list, std::size_t i) {
    return list && i < list->items.size() ? &list->items[i] : nullptr;
}

}  // namespace

void Gamepack_WriteRooms(RPackContext& ctx, CStream& out) {
    // Captured by reference in the lambda below, so instance and tile ids keep counting across
    // every room rather than restarting per room.
    int32_t nextInstance = kInstanceIdBase, nextTile = kTileIdBase;
    Gamepack_WriteGenericSection(
        ctx, out, "rooms", kVersionSection, [&](RPackContext& c, JObjectReader& r, CStream& rec) {
            CRoom room;
            RRoomGameParts parts;
            room.r_caption = r.String("caption", "");
            room.r_width = r.Int("width", 640);
            room.r_height = r.Int("height", 480);
            room.r_speed = r.Int("speed", 30);
            room.r_persistent = r.Bool("persistent", false);
            room.r_color = r.Int("color", 0xC0C0C0);
            room.r_showcolor = r.Bool("showcolor", true);
            room.r_clearViewBackground = r.Bool("clearViewBackground", true);
            room.r_code = c.ReadCode(r);
            c.startCode.emplace_back(c.CodeKey(r.Path()), room.r_code);
            const JValue* layers = r.Array("backgrounds");
            // At most eight layers are allowed, one for each r_background slot filled below.
            if (layers && layers->items.size() > 8) throw EGamepack(r.PathOf("backgrounds"), "at most 8 layers");
            // All eight slots are visited. Slots past the given list receive nullptr and keep
            // their constructed values.
            for (std::size_t i = 0; i < 8; ++i)
                ReadLayer(c, Item(layers, i), At(r.Path(), "backgrounds", i), room.r_background[i], parts.stretch[i]);
            room.r_enableviews = r.Bool("enableviews", false);
            const JValue* views = r.Array("views");
            if (views && views->items.size() > 8) throw EGamepack(r.PathOf("views"), "at most 8 views");
            for (std::size_t i = 0; i < 8; ++i) ReadView(c, Item(views, i), At(r.Path(), "views", i), room.r_view[i]);
            const JValue* insts = r.Array("instances");
            for (std::size_t i = 0, n = insts ? insts->items.size() : 0; i < n; ++i) {
                JObjectReader e(insts->items[i], At(r.Path(), "instances", i));
                RInstancePlacement& p = parts.instances.emplace_back();
                p.x = e.Int("x", 0);
                p.y = e.Int("y", 0);
                const JValue* obj = e.Get("object");
                // Unlike x and y, which default to 0, "object" has no default and must be present.
                if (!obj) throw EGamepack(e.PathOf("object"), "an instance needs its object");
                p.object = c.ResolveIndex("objects", *obj, e.PathOf("object"));
                p.id = NextId(e, nextInstance);
                p.code = c.ReadCode(e);
                c.startCode.emplace_back(c.CodeKey(e.Path()), p.code);
                e.Done();
            }
            const JValue* tiles = r.Array("tiles");
            for (std::size_t i = 0, n = tiles ? tiles->items.size() : 0; i < n; ++i) {
                JObjectReader e(tiles->items[i], At(r.Path(), "tiles", i));
                RTile& t = room.r_tile.emplace_back();
                t.x = e.Int("x", 0);
                t.y = e.Int("y", 0);
                t.index = Index(c, e, "background", "backgrounds");
                t.xo = e.Int("xo", 0);
                t.yo = e.Int("yo", 0);
                t.w = e.Int("w", 16);
                t.h = e.Int("h", 16);
                t.depth = e.Int("depth", 0);
                t.id = NextId(e, nextTile);
                e.Done();
            }
            CRecordWriter io(rec);
            RoomFields(io, room, parts, kVersionRoom);
        });
    // Written after the whole section. Because NextId takes the maximum, each value is the largest
    // id handed out, or the base itself if the rooms placed no instances or tiles.
    out.WriteInteger(nextInstance);  // last instance id
    out.WriteInteger(nextTile);      // last tile id
}

void Gamepack_WritePaths(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "paths", kVersionSection, [](RPackContext&, JObjectReader& r, CStream& rec) {
        CPath path;
        path.i_kind = r.Int("kind", 0, 0, 1);
        path.i_closed = r.Bool("closed", true);
        // precision is limited to the range 0 to 8, and kind to 0 or 1.
        path.i_precision = r.Int("precision", 4, 0, 8);
        const JValue* pts = r.Array("points");
        for (std::size_t i = 0, n = pts ? pts->items.size() : 0; i < n; ++i) {
            std::string at = At(r.Path(), "points", i);
            const JValue& p = pts->items[i];
            // A point must be an array of two or three entries. Any other shape fails with the
            // path of that point.
            if (p.kind != JValue::Kind::Array || p.items.size() < 2 || p.items.size() > 3)
                throw EGamepack(at, "a point [x, y] or [x, y, speed] was expected");
            // Speed defaults to 100 when a point has two entries. For example, [32, 48] becomes x
            // 32, y 48, speed 100.
            double xyspeed[3] = {0, 0, 100};
            for (std::size_t k = 0; k < p.items.size(); ++k) {
                const JValue& v = p.items[k];
                if (v.kind != JValue::Kind::Number)
                    throw EGamepack(at + "[" + std::to_string(k) + "]", "a number was expected");
                xyspeed[k] = v.number;
            }
            path.i_points.push_back({xyspeed[0], xyspeed[1], xyspeed[2]});
        }
        // i_count is set from the points actually read, just before the path is saved.
        path.i_count = static_cast<int32_t>(path.i_points.size());
        path.SaveToStream(rec);
    });
}
