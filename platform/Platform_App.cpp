/*
 * Runs the program's single-threaded message loop. Each pass passes on a caught termination
 * signal, drains SDL's queue through Dispatch to the registered sinks, pumps the desktop toolkit
 * and fires due timers. Timers and sinks are only listed by raw pointer in the Application()
 * singleton. The loop copies those lists before calling out and skips entries removed meanwhile,
 * so handlers may create or destroy timers and sinks. The signal handler touches only lock-free
 * atomics; the loop notices a signal later by comparing a running count.
 */
#include "platform/Platform_App.h"

#include <SDL.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_System.h"

TTimer::TTimer(int intervalMs, std::function<void()> handler, bool enabled)
    : interval(intervalMs), OnTimer(std::move(handler)) {
    // The timer is listed by its address, so copying is deleted and the destructor must unlist it
    // before the pointer dangles.
    Application().RegisterTimer(this);
    SetEnabled(enabled);
}

TTimer::~TTimer() { Application().UnregisterTimer(this); }

void TTimer::SetEnabled(bool on) {
    t_enabled = on;
    // With an interval of 250 the timer falls due 250000 µs from now. Enabling an enabled timer
    // restarts its count. Disabling keeps t_due, which FireTimers and NextTimerDue ignore for
    // disabled timers.
    if (on) t_due = System_MonotonicMicroseconds() + static_cast<long long>(interval) * 1000;
}

namespace {
// Termination signals caught, and the flag each one raises.
std::atomic<int> g_signals{0};
std::atomic<bool>* g_signalRaises = nullptr;
static_assert(std::atomic<int>::is_always_lock_free);
// The first signal not yet passed on: its number and when it came
// (monotonic microseconds); 0 when none waits.
std::atomic<int> g_waitingSignal{0};
std::atomic<long long> g_waitingSince{0};
static_assert(std::atomic<long long>::is_always_lock_free);

// Counts every signal but records the number and time only while no signal waits, so
// TerminationWaiting measures from the oldest signal not yet passed on. The number is stored with
// release after the time, so a reader that sees it nonzero with acquire also sees its time.
extern "C" void OnTerminationSignal(int sig) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
    if (g_waitingSignal.load(std::memory_order_relaxed) == 0) {
        // clock_gettime is safe in a signal handler.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        g_waitingSince.store(static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000,
                             std::memory_order_relaxed);
        g_waitingSignal.store(sig, std::memory_order_release);
    }
    // The pointer is read once into a local, so a single load decides both the test and the store.
    if (std::atomic<bool>* raise = g_signalRaises) raise->store(true, std::memory_order_relaxed);
}
}  // namespace

// With waitUs 2000000 and a signal caught at 10 s, asking at 12.5 s returns the signal number, and
// asking at 11 s returns 0.
int TApplication::TerminationWaiting(long long waitUs) {
    const int sig = g_waitingSignal.load(std::memory_order_acquire);
    if (sig == 0) return 0;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long now = static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    return now - g_waitingSince.load(std::memory_order_relaxed) > waitUs ? sig : 0;
}

TApplication::TApplication() = default;

void TApplication::CatchTermination(std::atomic<bool>* raise) {
    // Stored before the handlers are installed, so a signal arriving right after sigaction already
    // finds the flag.
    g_signalRaises = raise;
    struct sigaction sa = {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts rather than letting them fail
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void TApplication::DeliverTermination() {
    // The count is compared with the count last seen rather than reset, so a signal arriving
    // during handling is not lost. Each call that finds new signals makes one OnQuitRequest call,
    // however many arrived. Clearing the waiting signal lets the handler record the next one's
    // time afresh.
    const int caught = g_signals.load(std::memory_order_relaxed);
    if (caught == a_signalsSeen) return;
    a_signalsSeen = caught;
    g_waitingSignal.store(0, std::memory_order_relaxed);
    a_quitRequested = true;
    if (OnQuitRequest) OnQuitRequest();
}

bool TApplication::CloseQueued(unsigned windowId) {
    if (!a_video) return false;
    SDL_PumpEvents();
    SDL_Event evs[64];
    // Only peeks, leaving the events queued, and looks at no more than the first 64 events in the
    // type range SDL_QUIT to SDL_WINDOWEVENT. SDL_QUIT counts whatever the window.
    const int n = SDL_PeepEvents(evs, 64, SDL_PEEKEVENT, SDL_QUIT, SDL_WINDOWEVENT);
    for (int k = 0; k < n; ++k) {
        if (evs[k].type == SDL_QUIT) return true;
        if (evs[k].type == SDL_WINDOWEVENT && evs[k].window.event == SDL_WINDOWEVENT_CLOSE &&
            evs[k].window.windowID == windowId)
            return true;
    }
    return false;
}

bool TApplication::KeyQueued(unsigned windowId, bool (*wanted)(int virtualKey)) {
    if (!a_video) return false;
    SDL_PumpEvents();
    SDL_Event evs[256];
    // Up to 256 queued key presses are inspected in place. Of the modifiers, only NumLock is
    // passed to Keys_VirtualKey.
    const int n = SDL_PeepEvents(evs, 256, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int k = 0; k < n; ++k) {
        const SDL_KeyboardEvent& key = evs[k].key;
        unsigned mods = 0;
        if (key.keysym.mod & KMOD_NUM) mods |= kKeysNumLock;
        if (key.windowID == windowId && wanted(Keys_VirtualKey(key.keysym.scancode, key.keysym.sym, mods))) return true;
    }
    return false;
}

TApplication::~TApplication() {
    // The singleton is destroyed at static teardown. Video is shut down only if InitVideo started
    // it.
    if (a_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TApplication& Application() {
    // A function-local static is built on first call, with initialisation serialised by the
    // language.
    static TApplication app;
    return app;
}

void TApplication::SetScreenSaverAllowed(bool allowed) {
    if (!a_video) return;
    if (allowed) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
}

bool TApplication::InitVideo() {
    // Later calls return the first outcome without retrying.
    if (a_videoTried) return a_video;
    a_videoTried = true;
    // The hints are set before SDL_InitSubSystem because SDL reads them when the subsystem starts.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Closing a window is the window's own event; a quit event then only
    // comes from the system (a termination signal).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Termination signals are the program's own (CatchTermination).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Forms copy their own pixel buffer to the window; the driver's plain
    // framebuffer does that without starting a renderer for each window.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) {
        a_video = true;
    } else {
        // No display: fall back to the offscreen driver so that windows and
        // OpenGL still work headless.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        a_video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    return a_video;
}

void TApplication::RegisterTimer(TTimer* t) { a_timers.push_back(t); }

void TApplication::UnregisterTimer(TTimer* t) {
    // Erase-remove drops every copy of the pointer. An unknown pointer leaves the list unchanged.
    a_timers.erase(std::remove(a_timers.begin(), a_timers.end(), t), a_timers.end());
}

void TApplication::AddSink(TEventSink* sink) { a_sinks.push_back(sink); }

void TApplication::RemoveSink(TEventSink* sink) {
    a_sinks.erase(std::remove(a_sinks.begin(), a_sinks.end(), sink), a_sinks.end());
    // Also clearing it from the modal stack keeps ModalSink from returning a removed sink.
    a_modal.erase(std::remove(a_modal.begin(), a_modal.end(), sink), a_modal.end());
}

void TApplication::PushModal(TEventSink* sink) { a_modal.push_back(sink); }

void TApplication::PopModal(TEventSink* sink) {
    // Searching from the back pops the most recent push of a sink pushed more than once.
    // next(it).base() is the forward iterator to that same element.
    auto it = std::find(a_modal.rbegin(), a_modal.rend(), sink);
    if (it != a_modal.rend()) a_modal.erase(std::next(it).base());
}

void TApplication::HandleException(const Exception& e) {
    if (OnException) OnException(e);
    else Dialog_Message(e.what());
}

void TApplication::FireTimers() {
    long long now = System_MonotonicMicroseconds();
    // Copy: a handler may create or destroy timers.
    std::vector<TTimer*> due;
    for (TTimer* t : a_timers)
        if (t->t_enabled && now >= t->t_due) due.push_back(t);
    // Due timers fire earliest-due first. stable_sort keeps registration order for equal due
    // times.
    std::stable_sort(due.begin(), due.end(), [](const TTimer* a, const TTimer* b) { return a->t_due < b->t_due; });
    for (TTimer* t : due) {
        // An earlier handler in this pass may have destroyed or disabled this timer, so it is
        // checked again against the live list.
        if (std::find(a_timers.begin(), a_timers.end(), t) == a_timers.end() || !t->t_enabled) continue;
        // The next due time counts from now, not from the missed due time, so a late timer fires
        // once instead of catching up. It is set before the handler so that a SetEnabled(true)
        // inside the handler overrides it.
        t->t_due = now + static_cast<long long>(t->interval) * 1000;
        if (t->oneShot) t->t_enabled = false;
        try {
            if (t->OnTimer) t->OnTimer();
        } catch (const Exception& e) {
            HandleException(e);
        }
    }
}

long long TApplication::NextTimerDue() const {
    long long next = -1;
    for (const TTimer* t : a_timers)
        if (t->t_enabled && (next < 0 || t->t_due < next)) next = t->t_due;
    return next;
}

static bool IsInputEvent(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return true;
    default: return false;
    }
}

static unsigned EventWindowId(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_WINDOWEVENT: return ev.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return ev.key.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEWHEEL: return ev.wheel.windowID;
    default: return 0;
    }
}

// A sink gets an event whose window id equals its own, and a sink with id 0 gets every event. For
// example, an event for window 3 reaches sinks 3 and 0. A keyboard or mouse event withheld by a
// modal sink still counts as handled, so it reaches neither OnQuitRequest nor OnUnhandledEvent.
void TApplication::Dispatch(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT) a_quitRequested = true;
    unsigned id = EventWindowId(ev);
    std::vector<TEventSink*> sinks = a_sinks;
    TEventSink* modal = ModalSink();
    bool input = IsInputEvent(ev);
    bool handled = false;
    for (TEventSink* s : sinks) {
        // Iterates a copy, but an earlier handler may have removed this sink, so it is checked
        // against the live list.
        if (std::find(a_sinks.begin(), a_sinks.end(), s) == a_sinks.end()) continue;
        unsigned sid = s->WindowId();
        if ((id != 0 && sid == id) || (sid == 0)) {
            handled = true;
            if (input && modal && s != modal) continue;
            try {
                s->HandleEvent(ev);
            } catch (const Exception& e) {
                HandleException(e);
            }
        }
    }
    if (!handled && ev.type == SDL_QUIT && OnQuitRequest) OnQuitRequest();
    if (!handled && OnUnhandledEvent) OnUnhandledEvent(ev);
}

void TApplication::ProcessMessages() {
    // Signals come first, so OnQuitRequest runs before this pass's events and timers.
    DeliverTermination();
    if (a_video) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) Dispatch(ev);
    }
    Desktop_Pump();
    FireTimers();
}

void TApplication::WhenIdle(std::function<void()> task) { a_idle.push_back(std::move(task)); }

void TApplication::WaitMessages(int timeoutMs) {
    long long next = NextTimerDue();
    if (next >= 0) {
        long long now = System_MonotonicMicroseconds();
        // Rounds up to whole milliseconds so the wake is never early: a timer 1500 µs away gives
        // (1500+999)/1000 = 2 ms. An overdue timer gives 0.
        long long until = (next - now + 999) / 1000;
        if (until < timeoutMs) timeoutMs = static_cast<int>(std::max(0LL, until));
    }
    if (!a_idle.empty()) {
        std::vector<std::function<void()>> tasks;
        // Swapping out the list means tasks queued by a running task wait for the next call. The
        // tasks then replace the wait entirely.
        tasks.swap(a_idle);
        for (const auto& task : tasks) task();
        ProcessMessages();
        return;
    }
    if (a_video && Desktop_Started()) {
        // SDL cannot wait for the toolkit's events as well: short slices.
        const long long until = System_MonotonicMicroseconds() + static_cast<long long>(timeoutMs) * 1000;
        SDL_Event ev;
        while (true) {
            const long long left = (until - System_MonotonicMicroseconds() + 999) / 1000;
            // Waits in slices of at most 5 ms and stops on an SDL event, pending toolkit events or
            // the end of the time. For example, 12 ms is waited as 5, 5 and 2.
            if (SDL_WaitEventTimeout(&ev, static_cast<int>(std::clamp(left, 0LL, 5LL)))) {
                Dispatch(ev);
                break;
            }
            if (Desktop_Pending() || left <= 0) break;
        }
    } else if (a_video) {
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, timeoutMs)) Dispatch(ev);
    } else {
        // Without video, nothing can wake the wait early, so it sleeps the full time.
        System_SleepMilliseconds(timeoutMs);
    }
    ProcessMessages();
}

void TApplication::Run() {
    while (!a_terminated) WaitMessages(a_timers.empty() ? 100 : 50);
}
