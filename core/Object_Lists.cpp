#include "core/Object_Lists.h"

#include <algorithm>

#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Support_Numbers.h"
#include "core/Trigger_Main.h"

std::array<std::vector<std::vector<int>>, kEventTypeCount> Object_EventLists;
std::vector<TColPair> Object_CollisionPairs;

namespace {

const std::vector<int> kNoObjects;

int HighestNumber(int type) {
    switch (type) {
    case kEvCreate:
    case kEvDestroy:
    case kEvDraw: return 0;
    case kEvAlarm: return 12;
    case kEvStep: return 16;
    case kEvCollision: return -1;
    case kEvTrigger: return Trigger_Count() - 1;
    default: return 128;
    }
}

// The object's ancestors, nearest first, guarded against a damaged chain.
std::vector<int> Ancestors(int obj) {
    std::vector<int> chain;
    const int count = Object_Count();
    for (const CObject* o = Object_Get(obj); o && static_cast<int>(chain.size()) < count;) {
        int p = o->o_parent;
        o = Object_Get(p);
        if (!o) break;
        chain.push_back(p);
    }
    return chain;
}

// The objects that have the event, in increasing index.
std::vector<int> ListOf(int type, int number) {
    std::vector<int> list;
    const int count = Object_Count();
    for (int obj = 0; obj < count; ++obj)
        if (const CObject* o = Object_Get(obj); o && o->GetEventRecursive(type, number)) list.push_back(obj);
    return list;
}

void BuildPairs() {
    const int count = Object_Count();
    // Per object: the objects it has a collision event with along its own
    // chain (a target stands for itself and its descendants), and the object
    // with its ancestors, so a pair test is a short intersection.
    std::vector<std::vector<int>> targets(static_cast<std::size_t>(std::max(0, count)));
    std::vector<std::vector<int>> selfAndAncestors(static_cast<std::size_t>(std::max(0, count)));
    for (int obj = 0; obj < count; ++obj) {
        if (!Object_Get(obj)) continue;
        std::vector<int> chain = Ancestors(obj);
        chain.insert(chain.begin(), obj);
        auto& t = targets[static_cast<std::size_t>(obj)];
        for (int holder : chain) {
            const CObject* h = Object_Get(holder);
            const auto& events = h->o_events[kEvCollision];
            for (int number = 0; number < static_cast<int>(events.size()); ++number)
                if (h->GetEventDirect(kEvCollision, number)) t.push_back(number);
        }
        std::sort(t.begin(), t.end());
        t.erase(std::unique(t.begin(), t.end()), t.end());
        selfAndAncestors[static_cast<std::size_t>(obj)] = std::move(chain);
    }
    auto hits = [&](int a, int b) {
        const auto& t = targets[static_cast<std::size_t>(a)];
        if (t.empty()) return false;
        for (int x : selfAndAncestors[static_cast<std::size_t>(b)])
            if (std::binary_search(t.begin(), t.end(), x)) return true;
        return false;
    };
    Object_CollisionPairs.clear();
    for (int a = 0; a < count; ++a) {
        if (!Object_Get(a)) continue;
        for (int b = a; b < count; ++b) {
            if (!Object_Get(b)) continue;
            if (hits(a, b) || hits(b, a)) Object_CollisionPairs.push_back({a, b});
        }
    }
}

// Lists (and the pairs) whose events changed since they were made: they are
// made again when next asked for, once however many events changed.
std::array<std::vector<char>, kEventTypeCount> g_stale;
bool g_pairsStale = false;

}  // namespace

const std::vector<int>& ObjectLists_Get(int type, int number) {
    if (type < 0 || type >= kEventTypeCount || number < 0) return kNoObjects;
    auto& lists = Object_EventLists[static_cast<std::size_t>(type)];
    const auto n = static_cast<std::size_t>(number);
    if (n >= lists.size()) return kNoObjects;
    if (auto& stale = g_stale[static_cast<std::size_t>(type)]; n < stale.size() && stale[n]) {
        // A dispatch loop of the step may be walking the old list.
        Event_Retire(std::make_shared<std::vector<int>>(std::move(lists[n])));
        lists[n] = ListOf(type, number);
        stale[n] = 0;
    }
    return lists[n];
}

const std::vector<TColPair>& ObjectLists_Pairs() {
    if (g_pairsStale) {
        Event_Retire(std::make_shared<decltype(Object_CollisionPairs)>(std::move(Object_CollisionPairs)));
        BuildPairs();
        g_pairsStale = false;
    }
    return Object_CollisionPairs;
}

void ObjectLists_EventChanged(int type, int number) {
    if (type == kEvCollision) g_pairsStale = true;
    if (type < 0 || type >= kEventTypeCount || number < 0) return;
    auto& stale = g_stale[static_cast<std::size_t>(type)];
    if (static_cast<std::size_t>(number) < stale.size()) stale[static_cast<std::size_t>(number)] = 1;
}

void ObjectLists_Build() {
    // The dispatch loops of the step may be walking the old lists.
    Event_Retire(std::make_shared<decltype(Object_EventLists)>(std::move(Object_EventLists)));
    Event_Retire(std::make_shared<decltype(Object_CollisionPairs)>(std::move(Object_CollisionPairs)));
    for (int type = 0; type < kEventTypeCount; ++type) {
        auto& lists = Object_EventLists[static_cast<std::size_t>(type)];
        const auto numbers = static_cast<std::size_t>(std::max(0, HighestNumber(type) + 1));
        lists.assign(numbers, {});
        g_stale[static_cast<std::size_t>(type)].assign(numbers, 0);
        for (std::size_t number = 0; number < numbers; ++number) lists[number] = ListOf(type, static_cast<int>(number));
    }
    BuildPairs();
    g_pairsStale = false;
}
