#pragma once
// The stored object records, each described once (see core/Support_Record.h):
// an object with its events by type, an event with its actions, an action,
// and a path. The runtime's readers and gamepack's writers go through these
// descriptions; objects, events and actions are read into the plain records
// below and then made into the runtime's classes, which keep less than is
// stored (an object's events by number, at most 8 argument types and texts).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Object_Class.h"
#include "core/Path_Class.h"
#include "core/Support_Limits.h"
#include "core/Support_Numbers.h"
#include "core/Support_Record.h"

struct RActionRecord {
    int32_t libid = 1, id = 0, kind = 0;
    bool userelative = false, isquestion = false, useapplyto = false;
    int32_t exetype = 0;  // 0 nothing, 1 function, 2 code
    std::string function, codestring;
    int32_t argumentcount = 0;
    std::vector<int32_t> argtypes;
    int32_t who = -1;
    bool relative = false;
    std::vector<std::string> args;
    bool isnot = false;
};

struct REventRecord {
    std::vector<RActionRecord> actions;
};

struct RObjectEvent {
    int32_t number = 0;
    REventRecord event;
};

// An object's events are stored by type, each type's in the order stored and
// ended by a negative number; `lastType` is the last type stored.
struct RObjectRecord {
    int32_t sprite = -1;
    bool solid = false, visible = true;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1, mask = -1;
    int32_t lastType = kEventTypeCount - 1;
    std::array<std::vector<RObjectEvent>, kEventTypeCount> events;
};

// Argument types and texts beyond kActionMaxArgs are read and dropped.
template <class IO, class Action>
bool ActionFields(IO& io, Action& a) {
    if (!io.Version(kVersionAction)) return false;
    io.Integer(a.libid);
    io.Integer(a.id);
    io.Integer(a.kind);
    io.Boolean(a.userelative);
    io.Boolean(a.isquestion);
    io.Boolean(a.useapplyto);
    io.Integer(a.exetype);
    io.String(a.function);
    io.String(a.codestring);
    io.Integer(a.argumentcount);
    io.Entries(
        a.argtypes, 4,
        [&](auto& t) {
            io.Integer(t);
            return true;
        },
        kActionMaxArgs);
    io.Integer(a.who);
    io.Boolean(a.relative);
    io.Entries(
        a.args, 4,
        [&](auto& t) {
            io.String(t);
            return true;
        },
        kActionMaxArgs);
    io.Boolean(a.isnot);
    return true;
}

template <class IO, class Event>
bool EventFields(IO& io, Event& e) {
    if (!io.Version(kVersionEvent)) return false;
    // Every action record begins with its version.
    return io.Entries(e.actions, 4, [&](auto& a) { return ActionFields(io, a); });
}

// False for a last type beyond the model or an event number beyond its type's.
template <class IO, class Object>
bool ObjectFields(IO& io, Object& o) {
    if (!io.Version(kVersionObject)) return false;
    io.Integer(o.sprite);
    io.Boolean(o.solid);
    io.Boolean(o.visible);
    io.Integer(o.depth);
    io.Boolean(o.persistent);
    io.Integer(o.parent);
    io.Integer(o.mask);
    io.Integer(o.lastType);
    if (o.lastType >= kEventTypeCount) return false;
    for (int32_t t = 0; t <= o.lastType; ++t) {
        auto& list = o.events[static_cast<std::size_t>(t)];
        if constexpr (IO::kReading) {
            for (;;) {
                RObjectEvent ev;
                io.Integer(ev.number);
                if (ev.number < 0) break;
                if (ev.number > Event_MaxNumber(t) || !EventFields(io, ev.event)) return false;
                list.push_back(std::move(ev));
            }
        } else {
            for (const auto& ev : list) {
                io.Integer(ev.number);
                EventFields(io, ev.event);
            }
            const int32_t end = -1;
            io.Integer(end);
        }
    }
    return true;
}

// The way points (x, y, speed) follow kind, closed and precision; more than
// the path limit's points throw EReadError.
template <class IO, class Path>
bool PathFields(IO& io, Path& p) {
    if (!io.Version(kVersionPath)) return false;
    io.Integer(p.i_kind);
    io.Boolean(p.i_closed);
    io.Integer(p.i_precision);
    int32_t n = p.i_count;
    io.Integer(n);
    if constexpr (IO::kReading) {
        if (n > Limit_Path.most) throw EReadError("Stream read error");
        io.Stream().Require(int64_t(n) * 24);
        p.i_points.resize(static_cast<std::size_t>(n));
        p.i_count = n;
    }
    for (int32_t i = 0; i < n; ++i) {
        auto& w = p.i_points[static_cast<std::size_t>(i)];
        io.Real(w.x);
        io.Real(w.y);
        io.Real(w.speed);
    }
    return true;
}
