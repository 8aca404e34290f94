#include "core/Event_Main.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "core/Event_Action.h"
#include "core/Event_Name.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/TimeLine_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Interrupt.h"

int Event_Object = -1;
int Event_Type = 0;
int Event_Number = 0;
int Event_Action = 0;

void Event_ResetContext() {
    Event_Object = -1;
    Event_Type = 0;
    Event_Number = 0;
    Event_Action = 0;
    ArgumentRelative = false;
}

namespace {

struct RFound {
    CEvent* event;
    int owner;
};
std::unordered_map<uint64_t, RFound> g_cache;
bool g_cacheValid = true;
// Counts the changes of the lists: a lookup's answer holds while it stays.
uint64_t g_listsChanges = 0;
// The lookups made last, tried before the map, each in the place its key's
// hash gives: a step performs the same event for every instance of an object
// in a row, and the events its code performs meanwhile (create, destroy,
// alarm, collision) keep theirs. A place holds its key inverted, so that an
// empty place (0) stands for the key ~0, which no valid lookup has.
constexpr int kRecentBits = 5;
struct RRecent {
    uint64_t inverted;
    RFound found;
};
std::array<RRecent, std::size_t(1) << kRecentBits> g_recent{};
inline RRecent& RecentPlace(uint64_t key) {
    return g_recent[static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kRecentBits))];
}

// Nested blocks, questions and repeats of an action list deeper than this end
// the event (a damaged list must not exhaust the stack).
constexpr int kMaxNesting = 2000;
int g_nesting = 0;

// Events being performed, and what was retired while they ran.
int g_performing = 0;
std::vector<std::shared_ptr<void>> g_retired;

bool RoomPending() { return Run_NewRoom != -1; }

// Along the chain from `start` (index `startIndex`, -1 when unknown).
CEvent* FindAlongChain(const CObject* start, int startIndex, int type, int number, int* owner) {
    const CObject* o = start;
    int index = startIndex;
    for (int guard = 0; o && guard <= Object_Count(); ++guard) {
        if (CEvent* ev = o->GetEventDirect(type, number)) {
            if (owner) *owner = index;
            return ev;
        }
        index = o->o_parent;
        o = Object_Get(index);
    }
    return nullptr;
}

CEvent* FindUncached(const CObject* obj, int objIndex, int type, int number, int* owner) {
    if (CEvent* ev = FindAlongChain(obj, objIndex, type, number, owner)) return ev;
    if (type == kEvCollision && Object_Exists(number)) {
        int a = Object_Get(number)->o_parent;
        for (int guard = 0; Object_Exists(a) && guard <= Object_Count(); ++guard) {
            if (CEvent* ev = FindAlongChain(obj, objIndex, type, a, owner)) return ev;
            a = Object_Get(a)->o_parent;
        }
    }
    return nullptr;
}

struct NestingGuard {
    bool ok;
    NestingGuard() : ok(++g_nesting <= kMaxNesting) {}
    ~NestingGuard() { --g_nesting; }
};

// Performs the action for self and other, or for every unmarked instance of
// the object `who` and its descendants.
void ApplyPerform(CInstance* self, CInstance* other, const CAction* a) {
    if (!a->act_useapplyto || a->act_who == kSelf) {
        Action_Perform(self, other, a);
    } else if (a->act_who == kOther) {
        Action_Perform(other, self, a);
    } else if (a->act_who >= 0 && a->act_who < Object_Count()) {
        CRoom* room = Run_CurrentRoom;
        if (!room) return;
        int n = room->Obj_Number_Recursive(a->act_who);
        for (int i = 0; i < n; ++i) {
            CInstance* inst = room->Obj_Instance_Recursive(a->act_who, i);
            if (!inst) break;
            if (inst->i_marked) continue;
            Action_Perform(inst, other, a);
            if (RoomPending()) return;
        }
    }
}

bool ApplyQuestion(CInstance* self, CInstance* other, const CAction* a) {
    if (!a->act_useapplyto || a->act_who == kSelf) return Action_Question(self, other, a);
    if (a->act_who == kOther) return Action_Question(other, self, a);
    if (a->act_who >= 0 && a->act_who < Object_Count()) {
        CRoom* room = Run_CurrentRoom;
        if (!room) return true;
        int n = room->Obj_Number_Recursive(a->act_who);
        for (int i = 0; i < n; ++i) {
            CInstance* inst = room->Obj_Instance_Recursive(a->act_who, i);
            if (!inst) break;
            if (inst->i_marked) continue;
            if (!Action_Question(inst, other, a)) return false;
        }
        return true;
    }
    return true;
}

int ExecNormal(CInstance* self, CInstance* other, const CAction* a, int index) {
    Event_Action = index;
    if (a->act_kind == 4) return kEventStop;
    ApplyPerform(self, other, a);
    return index + 1;
}

int ExecQuestion(CInstance* self, CInstance* other, const CEvent* event, const CAction* a, int index) {
    Event_Action = index;
    bool answer = ApplyQuestion(self, other, a);
    if (RoomPending()) return kEventStop;
    int next = answer ? Event_ExecuteAction(self, other, event, index + 1) : Event_SkipAction(event, index + 1);
    const CAction* after = event->GetAction(next);
    if (after && after->act_kind == 3)
        next = answer ? Event_SkipAction(event, next + 1) : Event_ExecuteAction(self, other, event, next + 1);
    return next;
}

int ExecRepeat(CInstance* self, CInstance* other, const CEvent* event, const CAction* a, int index) {
    Event_Action = index;
    RValue v;
    Action_ArgumentValue(self, other, a, 0, v);
    int64_t count = v.IsReal() ? Value_RoundInt64(v.val) : 0;
    for (int64_t i = 0; i < count; ++i) {
        int r = Event_ExecuteAction(self, other, event, index + 1);
        if (r == kEventStop || RoomPending()) return kEventStop;
        // A repeat of actions that run no code would never reach the
        // executor's check: a request to end the game from outside is
        // looked at here too.
        if (Code_Interrupt.load(std::memory_order_relaxed)) [[unlikely]] {
            if (Code_Interrupted() || RoomPending()) return kEventStop;
        }
    }
    return Event_SkipAction(event, index + 1);
}

int ExecBlock(CInstance* self, CInstance* other, const CEvent* event, int index) {
    int i = index + 1;
    while (i < event->Count() && event->GetAction(i)->act_kind != 2) {
        i = Event_ExecuteAction(self, other, event, i);
        if (i == kEventStop || RoomPending()) return kEventStop;
    }
    return i + 1;
}

// Events that perform events without end (a create event that creates an
// instance of its own object) stop with an error at the depth bound that all
// code running code shares, before the stack runs out.
[[gnu::noinline]] void ReportTooDeep() { Error_Runtime("Events nested too deeply.", false); }

std::string TimeLineNameHook(int index) { return TimeLine_GetName(index); }
std::string ObjectNameHook(int index) { return Object_GetName(index); }

// The error context's object, type and number.
struct RContext {
    int object, type, number;
};
inline RContext Context() { return {Event_Object, Event_Type, Event_Number}; }
inline void SetContext(const RContext& c) {
    Event_Object = c.object;
    Event_Type = c.type;
    Event_Number = c.number;
}

// The common action: code without argument values, run for self.
inline bool PlainCode(const CAction* a) {
    return a->act_exetype == 2 && a->act_kind == 0 && !a->act_isquestion &&
           (!a->act_useapplyto || a->act_who == kSelf) && a->act_argumentcount <= 0;
}

// Event_ExecuteAction, inlined into the loop over an event's actions.
[[gnu::always_inline]] inline int ExecuteAction(CInstance* self, CInstance* other, const CEvent* event, int index) {
    if (index < 0 || index >= event->Count() || RoomPending()) return kEventStop;
    const CAction* a = event->e_actions[static_cast<std::size_t>(index)].get();
    if (!a) return kEventStop;
    NestingGuard nest;
    if (!nest.ok) return kEventStop;
    int r;
    if (PlainCode(a)) [[likely]] {
        Event_Action = index;
        Action_RunCodeOnly(self, other, a);
        r = index + 1;
    } else if (a->act_kind == 1) r = ExecBlock(self, other, event, index);
    else if (a->act_kind == 5) r = ExecRepeat(self, other, event, a, index);
    else if (a->act_isquestion) r = ExecQuestion(self, other, event, a, index);
    else r = ExecNormal(self, other, a, index);
    return RoomPending() ? kEventStop : r;
}

}  // namespace

void Event_InstallHooks() {
    Error_Hooks.context = [](int& object, int& type, int& number, int& action) {
        object = Event_Object;
        type = Event_Type;
        number = Event_Number;
        action = Event_Action;
    };
    Error_Hooks.eventName = &Event_GetName;
    Error_Hooks.objectName = &ObjectNameHook;
    Error_Hooks.timeLineName = &TimeLineNameHook;
}

void Event_ListsChanged() {
    g_cacheValid = false;
    ++g_listsChanges;
    g_recent.fill(RRecent{});
}

namespace {
// Event_Find past the recent lookups.
[[gnu::noinline]] CEvent* FindRemembered(int object, int type, int number, uint64_t key, RRecent& place, int* owner) {
    if (!g_cacheValid) {
        g_cache.clear();
        g_cacheValid = true;
    }
    if (!Object_Exists(object)) return nullptr;
    auto it = g_cache.find(key);
    if (it == g_cache.end()) {
        RFound f{nullptr, -1};
        f.event = FindUncached(Object_Get(object), object, type, number, &f.owner);
        it = g_cache.emplace(key, f).first;
    }
    place = RRecent{~key, it->second};
    if (owner) *owner = it->second.owner;
    return it->second.event;
}
}  // namespace

namespace {
// Event_Find for a valid type and number.
[[gnu::always_inline]] inline CEvent* FindValid(int object, int type, int number, int* owner) {
    if (object < 0) return nullptr;
    // Only keys of valid arguments are remembered (the object existed when
    // it was found; a change to the registry forgets them all).
    const uint64_t key = (uint64_t(uint32_t(object)) << 36) | (uint64_t(type) << 32) | uint32_t(number);
    RRecent& place = RecentPlace(key);
    if (place.inverted == ~key) [[likely]] {
        if (owner) *owner = place.found.owner;
        return place.found.event;
    }
    return FindRemembered(object, type, number, key, place, owner);
}
}  // namespace

CEvent* Event_Find(int object, int type, int number, int* owner) {
    if (type < 0 || type >= kEventTypeCount || number < 0) return nullptr;
    return FindValid(object, type, number, owner);
}

CEvent* Event_FindFrom(const CObject* obj, int type, int number, int* owner) {
    if (!obj) return nullptr;
    return FindUncached(obj, -1, type, number, owner);
}

void Event_Retire(std::shared_ptr<void> item) {
    if (item) g_retired.push_back(std::move(item));
}

void Event_FreeRetired() {
    if (g_performing > 0) return;
    std::vector<std::shared_ptr<void>> gone;
    gone.swap(g_retired);
}

namespace {
[[gnu::always_inline]] inline void PerformActions(CInstance* self, CInstance* other, const CEvent* event) {
    ++g_performing;
    int index = 0;
    // The common event, one plain code action, without the general step.
    if (event->e_actions.size() == 1) [[likely]] {
        const CAction* a = event->e_actions[0].get();
        if (a && PlainCode(a) && !RoomPending()) [[likely]] {
            {
                NestingGuard nest;
                if (nest.ok) [[likely]] {
                    Event_Action = 0;
                    Action_RunCodeOnly(self, other, a);
                    index = 1;
                } else {
                    index = kEventStop;
                }
            }
            if (RoomPending()) index = kEventStop;
        }
    }
    while (index < event->Count()) index = ExecuteAction(self, other, event, index);
    --g_performing;
}
}  // namespace

void Event_PerformEvent(CInstance* self, CInstance* other, const CEvent* event) { PerformActions(self, other, event); }

void Event_PerformObject(CInstance* self, CInstance* other, int object, int type, int number) {
    if (RoomPending() || !self) return;
    int owner = -1;
    CEvent* ev = Event_Find(object, type, number, &owner);
    if (!ev) return;
    RCodeNesting nest;
    if (!nest.ok) [[unlikely]] {
        ReportTooDeep();
        return;
    }
    const RContext outer = Context();
    SetContext({owner, type, number});
    PerformActions(self, other, ev);
    SetContext(outer);
}

void Event_Perform(CInstance* self, CInstance* other, int type, int number) {
    if (!self) return;
    Event_PerformObject(self, other, self->i_objectindex, type, number);
}

namespace {
// The action of an event that is its only one, plain code that compiled;
// nullptr otherwise.
[[gnu::always_inline]] inline const CAction* LoneCode(const CEvent* ev) {
    if (ev->e_actions.size() != 1) return nullptr;
    const CAction* a = ev->e_actions[0].get();
    return a && PlainCode(a) && a->act_codecode && a->act_codecode->Compiled() ? a : nullptr;
}

// Where a step's loop takes its instances from: the room's list, in the
// room's order, or the room's list of one object's own instances. Both are
// read afresh at every instance (code may create and destroy instances).
// Due says whether an instance performs the event at its turn; for the
// alarms it counts the instance's timer down (Counts), so the loop asks it
// once per instance and only after everything that does not change state.
struct RRoomOrder {
    static constexpr bool Counts = false;
    static std::size_t Size(const CRoom* room, int) { return room->r_instance.size(); }
    static CInstance* At(const CRoom* room, int, std::size_t j) { return room->r_instance[j].get(); }
    static bool Due(CInstance*, int) { return true; }
};
struct RObjectOrder {
    static constexpr bool Counts = false;
    static std::size_t Size(const CRoom* room, int object) {
        const auto k = static_cast<std::size_t>(object);
        return k < room->r_obj_instance.size() ? room->r_obj_instance[k].size() : 0;
    }
    // (j below Size: an object out of range has no instances to ask for)
    static CInstance* At(const CRoom* room, int object, std::size_t j) {
        return room->r_obj_instance[static_cast<std::size_t>(object)][j];
    }
    static bool Due(CInstance*, int) { return true; }
};
// An object's own instances for alarm `number`: an instance whose timer is
// set counts it down, and performs the event when it reaches 0.
struct RAlarmOrder : RObjectOrder {
    static constexpr bool Counts = true;
    static bool Due(CInstance* inst, int number) {
        int32_t& timer = inst->i_timer[static_cast<std::size_t>(number)];
        return timer >= 0 && --timer == 0;
    }
    // Due would be true (and nothing else changes before it is asked).
    static bool Fires(const CInstance* inst, int number) {
        return inst->i_timer[static_cast<std::size_t>(number)] == 1;
    }
};

// The instances of a step's loop that perform one lone code action in a row.
struct REach : RCodeEach {
    CRoom* room;
    int list;          // the object whose instances the loop takes (RObjectOrder)
    std::size_t i, n;  // the instance that ran last; the loop's end
    CInstance* last;   // that instance
    const CEvent* event;
    const CAction* action;
    const CCode* code;
    int owner, type, number;
    bool relative;  // the action's relative setting
    // an object whose lookup gave event and owner, while the lists stay as
    // they were then (its next instances need no lookup)
    int object;
    uint64_t changes;
};

// After instance i ran the action: the next one to perform, when it is the
// same action of the same event (as the loop would find it), its context set
// as the loop would set it; else nullptr, and the loop goes on from after i.
template <class Order>
CInstance* NextOfEach(RCodeEach& base) {
    REach& e = static_cast<REach&>(base);
    if (RoomPending()) return nullptr;
    const std::size_t size = Order::Size(e.room, e.list);
    const std::size_t end = e.n < size ? e.n : size;
    for (std::size_t j = e.i + 1; j < end; ++j) {
        CInstance* inst = Order::At(e.room, e.list, j);
        if (!inst || inst->i_marked) continue;
        if constexpr (Order::Counts) {
            // a turn that performs nothing is taken without a lookup
            if (!Order::Fires(inst, e.number)) {
                Order::Due(inst, e.number);
                e.i = j;
                continue;
            }
        }
        int owner = e.owner;
        const CEvent* ev = e.event;
        if (inst->i_objectindex != e.object || e.changes != g_listsChanges) [[unlikely]] {
            owner = -1;
            ev = FindValid(inst->i_objectindex, e.type, e.number, &owner);
            if (ev == e.event && owner == e.owner) {
                e.object = inst->i_objectindex;
                e.changes = g_listsChanges;
            }
        }
        if (!ev && !Order::Counts) continue;
        // An action stays as it was made (only the event's list changes).
        if (ev && (ev != e.event || owner != e.owner || ev->e_actions.size() != 1 ||
                   ev->e_actions[0].get() != e.action || e.action->act_codecode.get() != e.code))
            return nullptr;  // (the loop takes this instance from its start)
        if constexpr (Order::Counts) {
            // its turn is taken here: the loop goes on after it
            const bool due = Order::Due(inst, e.number);
            e.i = j;
            if (!due || !ev) continue;
        }
        e.i = j;
        e.last = inst;
        SetContext({owner, e.type, e.number});
        Event_Action = 0;
        ArgumentRelative = e.relative;
        return inst;
    }
    return nullptr;
}

// For every unmarked instance of the order that is there when the loop
// starts, its own object's event with the instance as self and other, as
// Event_Perform would perform it; the common event, one lone code action,
// runs for the instances after it that perform the same one in one run of
// its code.
template <class Order>
void PerformEach(CRoom* room, int list, int type, int number) {
    // The outer context is put back once at the end: between two instances
    // nothing runs that reads it (a report of too deep nesting gets it back
    // first).
    const RContext outer = Context();
    // Instances the events create are not performed here; the list may
    // also shrink under the loop.
    const std::size_t n = Order::Size(room, list);
    for (std::size_t i = 0; i < n && i < Order::Size(room, list); ++i) {
        if (RoomPending()) break;
        CInstance* inst = Order::At(room, list, i);
        if (!inst || inst->i_marked || !Order::Due(inst, number)) continue;
        int owner = -1;
        CEvent* ev = FindValid(inst->i_objectindex, type, number, &owner);
        if (!ev) continue;
        RCodeNesting nest;
        if (!nest.ok) [[unlikely]] {
            SetContext(outer);
            ReportTooDeep();
            continue;
        }
        SetContext({owner, type, number});
        if (const CAction* a = LoneCode(ev); a && !RoomPending()) [[likely]] {
            // This instance and the ones after it that perform the same
            // action, one after the other in one run of its code.
            REach each;
            each.next = NextOfEach<Order>;
            each.room = room;
            each.list = list;
            each.i = i;
            each.n = n;
            each.last = inst;
            each.event = ev;
            each.action = a;
            each.code = a->act_codecode.get();
            each.owner = owner;
            each.object = inst->i_objectindex;
            each.changes = g_listsChanges;
            each.type = type;
            each.number = number;
            each.relative = a->act_userelative ? a->act_relative : false;
            ++g_performing;
            {
                NestingGuard nest;
                if (nest.ok) [[likely]] {
                    Event_Action = 0;
                    const bool savedRelative = ArgumentRelative;
                    ArgumentRelative = each.relative;
                    Code_RunEachAndReport(inst, each.code, each);
                    ArgumentRelative = savedRelative;
                    i = each.i;
                }
            }
            // Actions the code added to the event run for the instance that added them.
            if (each.event->Count() > 1 && !RoomPending()) {
                for (int index = 1; index < each.event->Count();)
                    index = ExecuteAction(each.last, each.last, each.event, index);
            }
            --g_performing;
            continue;
        }
        PerformActions(inst, inst, ev);
    }
    SetContext(outer);
}
}  // namespace

void Event_PerformAll(int type, int number) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    if (type < 0 || type >= kEventTypeCount || number < 0) return;  // no event has such a type or number
    PerformEach<RRoomOrder>(room, -1, type, number);
}

void Event_PerformInstancesOf(int object, int type, int number) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    if (type < 0 || type >= kEventTypeCount || number < 0) return;
    PerformEach<RObjectOrder>(room, object, type, number);
}

void Event_PerformAlarmsOf(int object, int alarm) {
    CRoom* room = Run_CurrentRoom;
    if (!room || alarm < 0 || alarm >= kAlarmCount) return;
    PerformEach<RAlarmOrder>(room, object, kEvAlarm, alarm);
}

void Event_PerformMoment(CInstance* self, CInstance* other, int timeline, int moment) {
    if (RoomPending()) return;
    CTimeLine* tl = TimeLine_Get(timeline);
    if (!tl) return;
    const CEvent* ev = tl->Event(moment);
    if (!ev) return;
    RCodeNesting nest;
    if (!nest.ok) [[unlikely]] {
        ReportTooDeep();
        return;
    }
    const RContext outer = Context();
    SetContext({timeline, kEventTimeLine, tl->Step(moment)});
    Event_PerformEvent(self, other, ev);
    SetContext(outer);
}

int Event_ExecuteAction(CInstance* self, CInstance* other, const CEvent* event, int index) {
    return ExecuteAction(self, other, event, index);
}

int Event_SkipAction(const CEvent* event, int index) {
    const CAction* a = event->GetAction(index);
    if (!a) return kEventStop;
    NestingGuard nest;
    if (!nest.ok) return kEventStop;
    if (a->act_kind == 1) return Event_SkipBlock(event, index);
    if (a->act_isquestion || a->act_kind == 5) return Event_SkipAction(event, index + 1);
    return index + 1;
}

int Event_SkipBlock(const CEvent* event, int index) {
    int i = index + 1;
    while (i < event->Count() && event->GetAction(i)->act_kind != 2) {
        i = Event_SkipAction(event, i);
        if (i == kEventStop) return kEventStop;
    }
    return i + 1;
}
