#include "core/Run_Interrupt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/IO_Main.h"
#include "core/Option_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Main.h"
#include "core/Support_File.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Window.h"
#include "script/Code_Interrupt.h"

namespace {

constexpr long long kBusyMicroseconds = 1000000;
// How long code may go on after an end was asked before it is stopped: what
// returns by itself meanwhile (the rest of an event after a wait gave up)
// ends as it always did.
constexpr long long kGraceMicroseconds = 1000000;
constexpr auto kWatchInterval = std::chrono::milliseconds(200);
// How long a termination signal may wait, not taken, before the program is
// ended by it as if it had not been caught: the one thread is then stuck
// where no check is made (a system call that blocks, an outside library's
// loop), and only the run's temporary folder is removed first.
constexpr long long kStuckMicroseconds = 5000000;

// When the last round ended (monotonic microseconds); read by the watch.
std::atomic<long long> g_roundEnded{0};
bool g_loopWaiting = false;
// An end asked from outside, and since when; the watch reads the first.
std::atomic<bool> g_ending{false};
long long g_endAsked = 0;

std::mutex g_watchLock;
std::condition_variable g_watchWake;
bool g_watchEnds = false;
std::thread g_watch;

bool RoundIsLong() {
    return System_MonotonicMicroseconds() - g_roundEnded.load(std::memory_order_relaxed) > kBusyMicroseconds;
}

unsigned GameWindow() {
    const TGameWindow* window = GR_Window_GetForm();
    return window && window->Valid() ? window->WindowId() : 0;
}

// Esc, as the game's key map makes it.
bool EndsTheGame(int key) { return IO_KeyboardGetMap(key) == 27; }

// The executor found its interrupt raised: a signal not yet passed on ends
// the game; so does a close of the window queued while the round is long,
// or Esc pressed in it meanwhile when Esc ends the game.
void OnInterrupt() {
    Application().DeliverTermination();
    if (Code_Stopping()) return;
    if (g_ending.load(std::memory_order_relaxed)) {
        if (System_MonotonicMicroseconds() - g_endAsked >= kGraceMicroseconds) Code_Stop();
        return;
    }
    if (!Run_InGame() || !RoundIsLong()) return;
    const unsigned window = GameWindow();
    if (Application().CloseQueued(window) || (GameSettings.keyesc && Application().KeyQueued(window, EndsTheGame)))
        Run_EndFromOutside();
}

// From the watch thread, while the main thread is stuck.
[[noreturn]] void EndStuck(int sig) {
    File_DeleteTempDirectory();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

}  // namespace

void Run_InterruptStart() {
    Code_InterruptHandler = OnInterrupt;
    Application().CatchTermination(&Code_Interrupt);
    Run_RoundEnded();
    g_watch = std::thread([] {
        std::unique_lock<std::mutex> lock(g_watchLock);
        while (!g_watchWake.wait_for(lock, kWatchInterval, [] { return g_watchEnds; })) {
            if (RoundIsLong() || g_ending.load(std::memory_order_relaxed))
                Code_Interrupt.store(true, std::memory_order_relaxed);
            if (const int sig = TApplication::TerminationWaiting(kStuckMicroseconds)) EndStuck(sig);
        }
    });
}

void Run_InterruptFinish() {
    if (!g_watch.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(g_watchLock);
        g_watchEnds = true;
    }
    g_watchWake.notify_all();
    g_watch.join();
    Code_InterruptHandler = nullptr;
}

void Run_EndFromOutside() {
    Game_RequestEnd();
    // A box the game shows (a message, a question, the error form) gives up
    // too, as it does for a termination signal.
    Application().GiveUpWaits();
    if (!g_ending.load(std::memory_order_relaxed)) {
        g_endAsked = System_MonotonicMicroseconds();
        g_ending.store(true, std::memory_order_relaxed);
    }
    Code_Interrupt.store(true, std::memory_order_relaxed);
}

bool Run_EndingFromOutside() { return g_ending.load(std::memory_order_relaxed); }

void Run_EndBegins() {
    g_ending.store(false, std::memory_order_relaxed);
    Code_StopEnded();
}

void Run_RoundEnded() { g_roundEnded.store(System_MonotonicMicroseconds(), std::memory_order_relaxed); }

void Run_LoopWaiting(bool waiting) { g_loopWaiting = waiting; }

bool Run_Busy() { return Run_InGame() && !g_loopWaiting && RoundIsLong(); }
