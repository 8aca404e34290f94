// The rooms section (rooms with their layers, views, instances and tiles) and
// the paths section of the game description.
#include <algorithm>
#include <cstdint>

#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// The id given, or the one after the largest so far; `last` follows it.
int32_t NextId(JObjectReader& e, int32_t& last) {
    if (!e.Get("id") && last == INT32_MAX) throw EGamepack(e.PathOf("id"), "no id is left after 2147483647");
    const int32_t id = e.Int("id", last == INT32_MAX ? last : last + 1);
    last = std::max(last, id);
    return id;
}

std::string At(const std::string& path, const char* key, std::size_t i) {
    return path + "." + key + "[" + std::to_string(i) + "]";
}

int32_t Index(RPackContext& ctx, JObjectReader& r, std::string_view key, std::string_view kind) {
    const JValue* v = r.Get(key);
    return v ? ctx.ResolveIndex(kind, *v, r.PathOf(key)) : -1;
}

void WriteLayer(RPackContext& ctx, const JValue* v, const std::string& path, CStream& rec) {
    if (!v) {
        rec.WriteBoolean(false);
        rec.WriteBoolean(false);
        rec.WriteInteger(-1);
        rec.WriteInteger(0);
        rec.WriteInteger(0);
        rec.WriteBoolean(true);
        rec.WriteBoolean(true);
        rec.WriteInteger(0);
        rec.WriteInteger(0);
        rec.WriteBoolean(false);
        return;
    }
    JObjectReader r(*v, path);
    rec.WriteBoolean(r.Bool("visible", false));
    rec.WriteBoolean(r.Bool("foreground", false));
    rec.WriteInteger(Index(ctx, r, "background", "backgrounds"));
    rec.WriteInteger(r.Int("x", 0));
    rec.WriteInteger(r.Int("y", 0));
    rec.WriteBoolean(r.Bool("htiled", true));
    rec.WriteBoolean(r.Bool("vtiled", true));
    rec.WriteInteger(r.Int("hspeed", 0));
    rec.WriteInteger(r.Int("vspeed", 0));
    rec.WriteBoolean(r.Bool("stretch", false));
    r.Done();
}

void WriteView(RPackContext& ctx, const JValue* v, const std::string& path, CStream& rec) {
    static const struct {
        const char* key;
        int32_t def;
    } kInts[] = {{"xview", 0},   {"yview", 0},   {"wview", 640},  {"hview", 480},  {"xport", 0},   {"yport", 0},
                 {"wport", 640}, {"hport", 480}, {"hborder", 32}, {"vborder", 32}, {"hspeed", -1}, {"vspeed", -1}};
    if (!v) {
        rec.WriteBoolean(false);
        for (const auto& k : kInts) rec.WriteInteger(k.def);
        rec.WriteInteger(-1);
        return;
    }
    JObjectReader r(*v, path);
    rec.WriteBoolean(r.Bool("visible", false));
    for (const auto& k : kInts) rec.WriteInteger(r.Int(k.key, k.def));
    rec.WriteInteger(Index(ctx, r, "object", "objects"));
    r.Done();
}

const JValue* Item(const JValue* list, std::size_t i) {
    return list && i < list->items.size() ? &list->items[i] : nullptr;
}

}  // namespace

void Gamepack_WriteRooms(RPackContext& ctx, CStream& out) {
    int32_t nextInstance = 100000, nextTile = 10000000;
    Gamepack_WriteGenericSection(ctx, out, "rooms", 800, [&](RPackContext& c, JObjectReader& r, CStream& rec) {
        rec.WriteInteger(541);
        rec.WriteString(r.String("caption", ""));
        rec.WriteInteger(r.Int("width", 640));
        rec.WriteInteger(r.Int("height", 480));
        rec.WriteInteger(r.Int("speed", 30));
        rec.WriteBoolean(r.Bool("persistent", false));
        rec.WriteInteger(r.Int("color", 0xC0C0C0));
        bool show = r.Bool("showcolor", true), clear = r.Bool("clearViewBackground", true);
        rec.WriteInteger((show ? 1 : 0) | (clear ? 0 : 2));
        rec.WriteString(c.ReadCode(r));
        const JValue* layers = r.Array("backgrounds");
        if (layers && layers->items.size() > 8) throw EGamepack(r.PathOf("backgrounds"), "at most 8 layers");
        rec.WriteInteger(8);
        for (std::size_t i = 0; i < 8; ++i) WriteLayer(c, Item(layers, i), At(r.Path(), "backgrounds", i), rec);
        rec.WriteBoolean(r.Bool("enableviews", false));
        const JValue* views = r.Array("views");
        if (views && views->items.size() > 8) throw EGamepack(r.PathOf("views"), "at most 8 views");
        rec.WriteInteger(8);
        for (std::size_t i = 0; i < 8; ++i) WriteView(c, Item(views, i), At(r.Path(), "views", i), rec);
        const JValue* insts = r.Array("instances");
        std::size_t n = insts ? insts->items.size() : 0;
        rec.WriteInteger(static_cast<int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            JObjectReader e(insts->items[i], At(r.Path(), "instances", i));
            rec.WriteInteger(e.Int("x", 0));
            rec.WriteInteger(e.Int("y", 0));
            const JValue* obj = e.Get("object");
            if (!obj) throw EGamepack(e.PathOf("object"), "an instance needs its object");
            rec.WriteInteger(c.ResolveIndex("objects", *obj, e.PathOf("object")));
            rec.WriteInteger(NextId(e, nextInstance));
            rec.WriteString(c.ReadCode(e));
            e.Done();
        }
        const JValue* tiles = r.Array("tiles");
        std::size_t t = tiles ? tiles->items.size() : 0;
        rec.WriteInteger(static_cast<int32_t>(t));
        for (std::size_t i = 0; i < t; ++i) {
            JObjectReader e(tiles->items[i], At(r.Path(), "tiles", i));
            rec.WriteInteger(e.Int("x", 0));
            rec.WriteInteger(e.Int("y", 0));
            rec.WriteInteger(Index(c, e, "background", "backgrounds"));
            rec.WriteInteger(e.Int("xo", 0));
            rec.WriteInteger(e.Int("yo", 0));
            rec.WriteInteger(e.Int("w", 16));
            rec.WriteInteger(e.Int("h", 16));
            rec.WriteInteger(e.Int("depth", 0));
            rec.WriteInteger(NextId(e, nextTile));
            e.Done();
        }
    });
    out.WriteInteger(nextInstance);  // last instance id
    out.WriteInteger(nextTile);      // last tile id
}

void Gamepack_WritePaths(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "paths", 800, [](RPackContext&, JObjectReader& r, CStream& rec) {
        rec.WriteInteger(530);
        rec.WriteInteger(r.Int("kind", 0, 0, 1));
        rec.WriteBoolean(r.Bool("closed", true));
        rec.WriteInteger(r.Int("precision", 4, 0, 8));
        const JValue* pts = r.Array("points");
        std::size_t n = pts ? pts->items.size() : 0;
        rec.WriteInteger(static_cast<int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            std::string path = At(r.Path(), "points", i);
            const JValue& p = pts->items[i];
            if (p.kind != JValue::Kind::Array || p.items.size() < 2 || p.items.size() > 3)
                throw EGamepack(path, "a point [x, y] or [x, y, speed] was expected");
            for (std::size_t k = 0; k < 3; ++k) {
                if (k == 2 && p.items.size() == 2) {
                    rec.WriteReal(100);
                    continue;
                }
                const JValue& v = p.items[k];
                if (v.kind != JValue::Kind::Number)
                    throw EGamepack(path + "[" + std::to_string(k) + "]", "a number was expected");
                rec.WriteReal(v.number);
            }
        }
    });
}
