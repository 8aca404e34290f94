// gamepack: the model kinds: triggers, time lines and objects with their
// events and actions.
#include <set>

#include "core/Object_Record.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Constant.h"
#include "tools/gamepack/Gamepack.h"

namespace {

const char* const kEventTypeNames[kEventTypeCount] = {"create",    "destroy",  "alarm",      "step",
                                                      "collision", "keyboard", "mouse",      "other",
                                                      "draw",      "keypress", "keyrelease", "trigger"};

// An event type by number, by name ("step") or by its constant ("ev_step").
int EventType(const JValue& v, const std::string& path) {
    if (v.kind == JValue::Kind::String) {
        const std::string_view name = std::string_view(v.text).substr(v.text.rfind("ev_", 0) == 0 ? 3 : 0);
        for (int t = 0; t < kEventTypeCount; ++t)
            if (name == kEventTypeNames[t]) return t;
        throw EGamepack(path, "unknown event type \"" + v.text + "\"");
    }
    return Json_ToIntIn(v, path, 0, kEventTypeCount - 1);
}

bool IsKeyEvent(int type) { return type == kEvKeyboard || type == kEvKeyPress || type == kEvKeyRelease; }

// An event number given as a built-in constant's name: key constants (vk_)
// for the key events, step constants (ev_step_) for step events, the other
// event constants (ev_, not the event types) for mouse and other events. A
// key event also takes a single letter or digit: the key's code, which is
// the capital's or the digit's character code ("S" and "s" 83, "7" 55).
int32_t EventNumberConstant(int type, const std::string& name, const std::string& path) {
    if (IsKeyEvent(type) && name.size() == 1) {
        const char c = name[0];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    }
    bool fits = false;
    if (IsKeyEvent(type)) fits = name.rfind("vk_", 0) == 0;
    else if (type == kEvStep) fits = name.rfind("ev_step_", 0) == 0;
    else if (type == kEvMouse || type == kEvOther) {
        fits = name.rfind("ev_", 0) == 0 && name.rfind("ev_step_", 0) != 0;
        for (const char* t : kEventTypeNames)
            if (name == std::string("ev_") + t) fits = false;
    }
    RValue value;
    Constant_InitBuiltIns();
    if (!fits || !Constant_FindInTable(name, value) || value.kind != 0) {
        const char* wanted = IsKeyEvent(type)  ? "a key constant (vk_left), a letter or a digit (\"S\")"
                             : type == kEvStep ? "a step constant (ev_step_begin)"
                             : type == kEvMouse || type == kEvOther
                                 ? "an event number constant (ev_user0, ev_left_press)"
                                 : "nothing but a number";
        throw EGamepack(path, "\"" + name + "\" is not an event number here: this event takes " + std::string(wanted));
    }
    return static_cast<int32_t>(value.val);
}

// An event number: an integer, a built-in constant's name, an object name
// for collision events, a trigger name for trigger events.
int32_t EventNumber(RPackContext& ctx, int type, const JValue& v, const std::string& path) {
    int32_t number = 0;
    if (v.kind != JValue::Kind::String) number = Json_ToInt(v, path);
    else if (type == kEvCollision) number = ctx.ResolveIndex("objects", v, path);
    else if (type == kEvTrigger) number = ctx.ResolveIndex("triggers", v, path);
    else number = EventNumberConstant(type, v.text, path);
    if (number < 0) throw EGamepack(path, "an event number of 0 or more was expected");
    return number;
}

// One action record. A string is a code action applying to self (kind 7,
// execution type 2, the code as its only argument, of type 1); so is an
// object with `code` or `code_file`, whose other keys may change the record.
RActionRecord ReadAction(RPackContext& ctx, const JValue& v, const std::string& path) {
    static const JValue kNoKeys = [] {
        JValue o;
        o.kind = JValue::Kind::Object;
        return o;
    }();
    const bool text = v.kind == JValue::Kind::String;
    JObjectReader r(text ? kNoKeys : v, path);
    const bool code = text || v.Find("code") || v.Find("code_file");
    RActionRecord a;
    if (code) a.args.push_back(text ? v.text : ctx.ReadCode(r));
    else ctx.ReadCode(r);  // the code keys are known, absent
    a.libid = r.Int("libid", 1);
    a.id = r.Int("id", code ? 603 : 0);  // 603: the code action of the library
    a.kind = r.Int("kind", code ? 7 : 0, 0, 7);
    a.userelative = r.Bool("userelative", false);
    a.isquestion = r.Bool("isquestion", false);
    a.useapplyto = r.Bool("useapplyto", code);
    a.exetype = r.Int("exetype", code ? 2 : 0, 0, 2);
    a.function = r.String("function", "");
    if (!a.function.empty()) ctx.actionFunctions.emplace_back(r.PathOf("function"), a.function);
    a.codestring = r.String("codestring", "");
    if (const JValue* args = r.Array("args")) {
        if (code) throw EGamepack(r.PathOf("args"), "give either code or args, not both");
        if (args->items.size() > 8) throw EGamepack(r.PathOf("args"), "at most 8 arguments");
        for (std::size_t i = 0; i < args->items.size(); ++i)
            a.args.push_back(Json_ToString(args->items[i], r.PathOf("args") + "[" + std::to_string(i) + "]"));
    }
    a.argtypes.assign(a.args.size(), code ? 1 : 0);
    if (const JValue* t = r.Array("argtypes")) {
        if (t->items.size() > 8) throw EGamepack(r.PathOf("argtypes"), "at most 8 argument types");
        a.argtypes.clear();
        for (std::size_t i = 0; i < t->items.size(); ++i)
            a.argtypes.push_back(Json_ToInt(t->items[i], r.PathOf("argtypes") + "[" + std::to_string(i) + "]"));
    }
    a.argumentcount = r.Int("argumentcount", static_cast<int32_t>(a.args.size()), 0, 8);
    const JValue* who = r.Get("who");
    a.who = who ? (who->kind == JValue::Kind::String ? ctx.ResolveIndex("objects", *who, r.PathOf("who"))
                                                     : Json_ToInt(*who, r.PathOf("who")))
                : -1;
    a.relative = r.Bool("relative", false);
    a.isnot = r.Bool("isnot", false);
    r.Done();  // a misspelt key is named before what it leaves missing
    if (a.exetype == 1 && a.function.empty()) throw EGamepack(r.PathOf("function"), "a function name was expected");
    return a;
}

REventRecord ReadEvent(RPackContext& ctx, const JValue* actions, const std::string& path) {
    REventRecord e;
    for (std::size_t i = 0, n = actions ? actions->items.size() : 0; i < n; ++i)
        e.actions.push_back(ReadAction(ctx, actions->items[i], path + "[" + std::to_string(i) + "]"));
    return e;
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
        ctx, out, "triggers", kVersionSection,
        [](RPackContext& c, JObjectReader& r, CStream& rec) {
            rec.WriteInteger(kVersionTrigger);
            rec.WriteString(c.names["triggers"][SlotOf(r)]);
            rec.WriteString(c.ReadCode(r, "condition"));
            rec.WriteInteger(r.Int("moment", 1, 0, 2));
            rec.WriteString(r.String("constname", ""));
        },
        false);
}

void Gamepack_WriteTimeLines(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(
        ctx, out, "timelines", kVersionSection, [](RPackContext& c, JObjectReader& r, CStream& rec) {
            rec.WriteInteger(kVersionTimeLine);
            const JValue* moments = r.Array("moments");
            std::size_t n = moments ? moments->items.size() : 0;
            rec.WriteInteger(static_cast<int32_t>(n));
            bool first = true;
            int32_t last = 0;
            for (std::size_t i = 0; i < n; ++i) {
                JObjectReader m(moments->items[i], r.PathOf("moments") + "[" + std::to_string(i) + "]");
                int32_t step = m.Int("step", 0);
                if (!first && step <= last)
                    throw EGamepack(m.PathOf("step"), "steps must increase from moment to moment");
                first = false;
                last = step;
                const REventRecord event = ReadEvent(c, m.Array("actions"), m.PathOf("actions"));
                m.Done();
                c.eventPaths[{"timelines", static_cast<int>(SlotOf(r)), kEventTimeLine, step}] = m.Path();
                CRecordWriter io(rec);
                io.Integer(step);
                EventFields(io, event);
            }
        });
}

void Gamepack_WriteObjects(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(
        ctx, out, "objects", kVersionSection, [](RPackContext& c, JObjectReader& r, CStream& rec) {
            RObjectRecord o;
            o.sprite = ResourceOrInt(c, r, "sprite", "sprites");
            o.solid = r.Bool("solid", false);
            o.visible = r.Bool("visible", true);
            o.depth = r.Int("depth", 0);
            o.persistent = r.Bool("persistent", false);
            o.parent = ResourceOrInt(c, r, "parent", "objects");
            o.mask = ResourceOrInt(c, r, "mask", "sprites");
            // The events grouped by type, each type in the order given.
            struct REventJson {
                int number;
                const JValue* actions;
                std::string path;
            };
            std::vector<REventJson> byType[kEventTypeCount];
            std::set<std::pair<int, int>> seen;
            if (const JValue* events = r.Array("events")) {
                for (std::size_t i = 0; i < events->items.size(); ++i) {
                    JObjectReader e(events->items[i], r.PathOf("events") + "[" + std::to_string(i) + "]");
                    const JValue* tv = e.Get("type");
                    if (!tv) throw EGamepack(e.PathOf("type"), "an event type is required");
                    int type = EventType(*tv, e.PathOf("type"));
                    const JValue* nv = e.Get("number");
                    const int number = nv ? EventNumber(c, type, *nv, e.PathOf("number")) : 0;
                    if (!seen.emplace(type, number).second)
                        throw EGamepack(e.Path(), "the object already has this event");
                    byType[type].push_back({number, e.Array("actions"), e.PathOf("actions")});
                    e.Done();
                    c.eventPaths[{"objects", static_cast<int>(SlotOf(r)), type, number}] = e.Path();
                }
            }
            // The actions are read type by type, after every event's keys.
            for (std::size_t t = 0; t < o.events.size(); ++t)
                for (const REventJson& ev : byType[t])
                    o.events[t].push_back({ev.number, ReadEvent(c, ev.actions, ev.path)});
            CRecordWriter io(rec);
            ObjectFields(io, o);
        });
}
