#pragma once
// Ending code that runs for long (a loop without end, a wait of hours) from
// outside: a request (a termination signal, the window's close button while
// the game is busy) raises Code_Interrupt, which the executor looks at at
// every backward jump and call; what it then finds decides whether the
// running code stops.
#include <atomic>

// Raised from anywhere: a signal handler, another thread.
extern std::atomic<bool> Code_Interrupt;
static_assert(std::atomic<bool>::is_always_lock_free);

// Asked when the executor finds Code_Interrupt raised (after lowering it);
// it calls Code_Stop when the code is to stop. None where only code runs.
extern void (*Code_InterruptHandler)();

// The executor found Code_Interrupt raised: lowers it and asks the handler.
// True when the running code stops, with an error pending that is never
// reported.
bool Code_Interrupted();

// For built-in work whose length only a count or distance of the game bounds
// (moving step by step, searching a path): asked at each round, true when it
// is to stop as running code would, its call then answering as if it had
// done nothing more.
inline bool Code_ShouldStop() { return Code_Interrupt.load(std::memory_order_relaxed) && Code_Interrupted(); }

// Stops all code until Code_StopEnded: running code ends at its next check
// (and so does any code started meanwhile), waits inside code give up and
// errors are not reported.
extern bool Code_StopAll;
inline bool Code_Stopping() { return Code_StopAll; }
void Code_Stop();
void Code_StopEnded();
