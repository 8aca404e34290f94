// gamepack: the model kinds: triggers, time lines and objects with their
// events and actions.
#include <set>

#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

const char* const kEventTypeNames[12] = {"create", "destroy", "alarm", "step",     "collision",  "keyboard",
                                         "mouse",  "other",   "draw",  "keypress", "keyrelease", "trigger"};

int EventType(const JValue& v, const std::string& path) {
    if (v.kind == JValue::Kind::String) {
        for (int t = 0; t < 12; ++t)
            if (v.text == kEventTypeNames[t]) return t;
        throw EGamepack(path, "unknown event type \"" + v.text + "\"");
    }
    int t = Json_ToInt(v, path);
    if (t < 0 || t > 11) throw EGamepack(path, "an event type from 0 to 11 was expected");
    return t;
}

// One action record. A string is a code action applying to self.
void WriteAction(RPackContext& ctx, const JValue& v, const std::string& path, CStream& s) {
    if (v.kind == JValue::Kind::String) {
        s.WriteInteger(440);
        s.WriteInteger(1);    // library
        s.WriteInteger(603);  // the code action of the library
        s.WriteInteger(7);
        s.WriteBoolean(false);
        s.WriteBoolean(false);
        s.WriteBoolean(true);
        s.WriteInteger(2);
        s.WriteString("");
        s.WriteString("");
        s.WriteInteger(1);
        s.WriteInteger(1);
        s.WriteInteger(1);
        s.WriteInteger(-1);
        s.WriteBoolean(false);
        s.WriteInteger(1);
        s.WriteString(v.text);
        s.WriteBoolean(false);
        return;
    }
    JObjectReader r(v, path);
    s.WriteInteger(440);
    s.WriteInteger(r.Int("libid", 1));
    s.WriteInteger(r.Int("id", 0));
    int kind = r.Int("kind", 0);
    if (kind < 0 || kind > 7) throw EGamepack(r.PathOf("kind"), "an action kind from 0 to 7 was expected");
    s.WriteInteger(kind);
    s.WriteBoolean(r.Bool("userelative", false));
    s.WriteBoolean(r.Bool("isquestion", false));
    s.WriteBoolean(r.Bool("useapplyto", false));
    int exetype = r.Int("exetype", 0);
    if (exetype < 0 || exetype > 2) throw EGamepack(r.PathOf("exetype"), "an execution type from 0 to 2 was expected");
    s.WriteInteger(exetype);
    std::string function = r.String("function", "");
    s.WriteString(function);
    s.WriteString(r.String("codestring", ""));
    std::vector<std::string> args;
    if (const JValue* a = r.Array("args")) {
        if (a->items.size() > 8) throw EGamepack(r.PathOf("args"), "at most 8 arguments");
        for (std::size_t i = 0; i < a->items.size(); ++i)
            args.push_back(Json_ToString(a->items[i], r.PathOf("args") + "[" + std::to_string(i) + "]"));
    }
    std::vector<int32_t> types(args.size(), 0);
    if (const JValue* t = r.Array("argtypes")) {
        if (t->items.size() > 8) throw EGamepack(r.PathOf("argtypes"), "at most 8 argument types");
        types.clear();
        for (std::size_t i = 0; i < t->items.size(); ++i)
            types.push_back(Json_ToInt(t->items[i], r.PathOf("argtypes") + "[" + std::to_string(i) + "]"));
    }
    int count = r.Int("argumentcount", static_cast<int32_t>(args.size()));
    if (count < 0 || count > 8)
        throw EGamepack(r.PathOf("argumentcount"), "an argument count from 0 to 8 was expected");
    s.WriteInteger(count);
    s.WriteInteger(static_cast<int32_t>(types.size()));
    for (int32_t t : types) s.WriteInteger(t);
    const JValue* who = r.Get("who");
    s.WriteInteger(who ? (who->kind == JValue::Kind::String ? ctx.ResolveIndex("objects", *who, r.PathOf("who"))
                                                            : Json_ToInt(*who, r.PathOf("who")))
                       : -1);
    s.WriteBoolean(r.Bool("relative", false));
    s.WriteInteger(static_cast<int32_t>(args.size()));
    for (const std::string& a : args) s.WriteString(a);
    s.WriteBoolean(r.Bool("isnot", false));
    r.Done();  // a misspelt key is named before what it leaves missing
    if (exetype == 1 && function.empty()) throw EGamepack(r.PathOf("function"), "a function name was expected");
}

// An event record: version 400, the action count, the actions.
void WriteEvent(RPackContext& ctx, const JValue* actions, const std::string& path, CStream& s) {
    s.WriteInteger(400);
    std::size_t n = actions ? actions->items.size() : 0;
    s.WriteInteger(static_cast<int32_t>(n));
    for (std::size_t i = 0; i < n; ++i) WriteAction(ctx, actions->items[i], path + "[" + std::to_string(i) + "]", s);
}

int32_t ResourceOrInt(RPackContext& ctx, JObjectReader& r, std::string_view key, std::string_view kind) {
    const JValue* v = r.Get(key);
    return v ? ctx.ResolveIndex(kind, *v, r.PathOf(key)) : -1;
}

}  // namespace

// The slot index of a generic section's entry, from its path ("triggers[3]").
static std::size_t SlotOf(const JObjectReader& r) {
    const std::string& p = r.Path();
    return static_cast<std::size_t>(std::stoul(p.substr(p.rfind('[') + 1)));
}

void Gamepack_WriteTriggers(RPackContext& ctx, CStream& out) {
    // The item holds no name: the record carries it.
    Gamepack_WriteGenericSection(
        ctx, out, "triggers", 800,
        [](RPackContext& c, JObjectReader& r, CStream& rec) {
            rec.WriteInteger(800);
            rec.WriteString(c.names["triggers"][SlotOf(r)]);
            rec.WriteString(r.String("condition", ""));
            int moment = r.Int("moment", 1);
            if (moment < 0 || moment > 2) throw EGamepack(r.PathOf("moment"), "a moment from 0 to 2 was expected");
            rec.WriteInteger(moment);
            rec.WriteString(r.String("constname", ""));
        },
        false);
}

void Gamepack_WriteTimeLines(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "timelines", 800, [](RPackContext& c, JObjectReader& r, CStream& rec) {
        rec.WriteInteger(500);
        const JValue* moments = r.Array("moments");
        std::size_t n = moments ? moments->items.size() : 0;
        rec.WriteInteger(static_cast<int32_t>(n));
        bool first = true;
        int32_t last = 0;
        for (std::size_t i = 0; i < n; ++i) {
            JObjectReader m(moments->items[i], r.PathOf("moments") + "[" + std::to_string(i) + "]");
            int32_t step = m.Int("step", 0);
            if (!first && step <= last) throw EGamepack(m.PathOf("step"), "steps must increase from moment to moment");
            first = false;
            last = step;
            rec.WriteInteger(step);
            WriteEvent(c, m.Array("actions"), m.PathOf("actions"), rec);
            m.Done();
        }
    });
}

void Gamepack_WriteObjects(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "objects", 800, [](RPackContext& c, JObjectReader& r, CStream& rec) {
        rec.WriteInteger(430);
        rec.WriteInteger(ResourceOrInt(c, r, "sprite", "sprites"));
        rec.WriteBoolean(r.Bool("solid", false));
        rec.WriteBoolean(r.Bool("visible", true));
        rec.WriteInteger(r.Int("depth", 0));
        rec.WriteBoolean(r.Bool("persistent", false));
        rec.WriteInteger(ResourceOrInt(c, r, "parent", "objects"));
        rec.WriteInteger(ResourceOrInt(c, r, "mask", "sprites"));
        // The events grouped by type, each type in the order given.
        struct REventJson {
            int number;
            const JValue* actions;
            std::string path;
        };
        std::vector<REventJson> byType[12];
        std::set<std::pair<int, int>> seen;
        if (const JValue* events = r.Array("events")) {
            for (std::size_t i = 0; i < events->items.size(); ++i) {
                JObjectReader e(events->items[i], r.PathOf("events") + "[" + std::to_string(i) + "]");
                const JValue* tv = e.Get("type");
                if (!tv) throw EGamepack(e.PathOf("type"), "an event type is required");
                int type = EventType(*tv, e.PathOf("type"));
                int number = 0;
                if (const JValue* nv = e.Get("number")) {
                    number = type == 4 ? c.ResolveIndex("objects", *nv, e.PathOf("number"))
                                       : Json_ToInt(*nv, e.PathOf("number"));
                }
                if (number < 0) throw EGamepack(e.PathOf("number"), "an event number of 0 or more was expected");
                if (!seen.emplace(type, number).second) throw EGamepack(e.Path(), "the object already has this event");
                byType[type].push_back({number, e.Array("actions"), e.PathOf("actions")});
                e.Done();
            }
        }
        rec.WriteInteger(11);
        for (const auto& list : byType) {
            for (const REventJson& ev : list) {
                rec.WriteInteger(ev.number);
                WriteEvent(c, ev.actions, ev.path, rec);
            }
            rec.WriteInteger(-1);
        }
    });
}
