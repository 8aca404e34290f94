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

}  // namespace

const std::vector<int>& ObjectLists_Get(int type, int number) {
    if (type < 0 || type >= kEventTypeCount || number < 0) return kNoObjects;
    const auto& lists = Object_EventLists[static_cast<std::size_t>(type)];
    if (static_cast<std::size_t>(number) >= lists.size()) return kNoObjects;
    return lists[static_cast<std::size_t>(number)];
}

void ObjectLists_Build() {
    // The dispatch loops of the step may be walking the old lists.
    Event_Retire(std::make_shared<decltype(Object_EventLists)>(std::move(Object_EventLists)));
    Event_Retire(std::make_shared<decltype(Object_CollisionPairs)>(std::move(Object_CollisionPairs)));
    const int count = Object_Count();
    for (int type = 0; type < kEventTypeCount; ++type) {
        auto& lists = Object_EventLists[static_cast<std::size_t>(type)];
        lists.assign(static_cast<std::size_t>(std::max(0, HighestNumber(type) + 1)), {});
        for (int number = 0; number < static_cast<int>(lists.size()); ++number)
            for (int obj = 0; obj < count; ++obj)
                if (const CObject* o = Object_Get(obj); o && o->GetEventRecursive(type, number))
                    lists[static_cast<std::size_t>(number)].push_back(obj);
    }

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
