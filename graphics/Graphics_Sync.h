#pragma once
// The vertical-blank wait. OpenGL offers no way to wait for the blank outside
// a buffer swap, so the blanks are taken as the ticks of the display's refresh
// rate (60 Hz when the display reports none) on the steady clock. Presenting
// with synchronisation on does not call this: its buffer swap waits for the
// real blank (the swap interval).
#include <chrono>

// Returns when the next blank begins.
void GR_Sync_WaitVerticalBlank();
// The first blank strictly after now, for a display of hz (<= 0: 60) frames
// per second.
std::chrono::steady_clock::time_point GR_Sync_NextBlank(std::chrono::steady_clock::time_point now, int hz);
