// Event dispatch: every step asks, for every instance, for the event its
// object answers to along the parent chain (collisions also along the other
// object's ancestors). Cached lookups against the walk done afresh each time.
#include <chrono>
#include <cstdio>

#include "core/Event_Main.h"
#include "core/Object_Main.h"

int main() {
    // 200 objects in chains of 8: only each chain's root has the events.
    constexpr int kObjects = 200, kChain = 8, kInstances = 2000, kSteps = 200;
    for (int i = 0; i < kObjects; ++i) {
        auto o = std::make_unique<CObject>();
        if (i % kChain != 0) o->o_parent = i - 1;
        else {
            o->CreateEvent(kEvStep, kEvStepNormal)->AddCodeAction("x = 1;");
            o->CreateEvent(kEvCollision, i)->AddCodeAction("x = 1;");
        }
        Object_Append(std::move(o), "obj" + std::to_string(i));
    }
    auto run = [&](bool invalidate) {
        auto t0 = std::chrono::steady_clock::now();
        long found = 0;
        for (int step = 0; step < kSteps; ++step) {
            if (invalidate) Event_ListsChanged();
            for (int k = 0; k < kInstances; ++k) {
                int obj = k % kObjects;
                if (invalidate) Event_ListsChanged();
                found += Event_Find(obj, kEvStep, kEvStepNormal) != nullptr;
                if (invalidate) Event_ListsChanged();
                // a collision with a descendant of another chain's root
                found += Event_Find(obj, kEvCollision, (obj / kChain) * kChain + kChain - 1) != nullptr;
            }
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return std::make_pair(ms, found);
    };
    auto [cached, f1] = run(false);
    auto [fresh, f2] = run(true);
    std::printf("event lookups: %d steps x %d instances x 2\n", kSteps, kInstances);
    std::printf("  cached: %.1f ms  walked afresh: %.1f ms  ratio %.2f  (found %ld / %ld)\n", cached, fresh,
                fresh / cached, f1, f2);
    return f1 == f2 ? 0 : 1;
}
