#pragma once
// The shared message pump of code that runs long or waits.

// Takes every waiting window message off the queue and dispatches it (key
// presses also produce their text input), fires the timers that are due, and
// returns as soon as the queue is empty; never waits. Handlers run inside the
// call, so game state may change across it.
void Support_ProcessMessages();
