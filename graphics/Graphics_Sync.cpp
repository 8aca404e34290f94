/*
 * Waits for the next vertical blank, which is taken as the next tick of the display's refresh rate
 * measured from the steady clock's epoch.
 */
#include "graphics/Graphics_Sync.h"

#include <thread>

#include "graphics/Graphics_Display.h"

std::chrono::steady_clock::time_point GR_Sync_NextBlank(std::chrono::steady_clock::time_point now, int hz) {
    if (hz <= 0) hz = 60;
    const std::chrono::steady_clock::duration period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(1000000000LL / hz));
    const auto since = now.time_since_epoch();
    // Integer division plus one gives the next tick, even when now falls exactly on one: at 60 Hz
    // the period is 16666666 ns, and now at 50 ms gives (3 + 1) * period, 66666664 ns.
    return std::chrono::steady_clock::time_point((since / period + 1) * period);
}

void GR_Sync_WaitVerticalBlank() {
    std::this_thread::sleep_until(GR_Sync_NextBlank(std::chrono::steady_clock::now(), Display_GetFrequency()));
}
