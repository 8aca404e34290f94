#pragma once
// The application object: the SDL event loop, our own timers (checked by the
// pump, no timer threads) and the list of windows that receive events.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

class Exception;

// A timer checked by the application's pump (ProcessMessages, WaitMessages,
// Run): once enabled, its handler runs each time `interval` milliseconds have
// passed, counted from when it was enabled and then from each firing. Timers
// due in the same pump fire in the order they fell due. A one-shot timer
// (oneShot set, or a handler that disables it) fires once.
class TTimer {
public:
    TTimer(int intervalMs, std::function<void()> handler, bool enabled = false);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int interval;  // milliseconds
    std::function<void()> OnTimer;
    bool oneShot = false;  // disabled just before its handler runs

    bool Enabled() const { return t_enabled; }
    void SetEnabled(bool on);  // (re)starts the interval when switched on

private:
    friend class TApplication;
    bool t_enabled = false;
    long long t_due = 0;  // monotonic microseconds
};

// Something that wants the SDL events of its window (the game window).
class TEventSink {
public:
    virtual ~TEventSink() = default;
    // The SDL window id this sink owns, or 0 to receive every event.
    virtual unsigned WindowId() const = 0;
    virtual void HandleEvent(const SDL_Event& ev) = 0;
};

class TApplication {
public:
    TApplication();
    ~TApplication();

    std::string Title;

    // Initialises SDL's video subsystem once (offscreen when no display).
    // Returns false when SDL cannot start; dialogs then fall back to stderr.
    bool InitVideo();
    bool VideoAvailable() const { return a_video; }
    // Lets the screen saver and monitor power-down start, or holds them off
    // while the program runs (needs video; otherwise nothing happens).
    void SetScreenSaverAllowed(bool allowed);

    // Runs the message loop until Terminate is called.
    void Run();
    void Terminate() { a_terminated = true; }
    bool Terminated() const { return a_terminated; }

    // Takes every waiting event off the queue and dispatches it, fires due
    // timers; returns as soon as the queue is empty, never waits.
    void ProcessMessages();
    // Blocks until an event arrives, the next timer is due, or timeoutMs pass;
    // then processes like ProcessMessages. Work left for an idle moment
    // (WhenIdle) runs in place of the wait.
    void WaitMessages(int timeoutMs);
    // Work that can be done ahead of its need while the loop waits for its
    // first timer (loading a library before its first use): the tasks run
    // once, in the order given, at the next wait, before the timers that
    // come due meanwhile fire (late by what the tasks take beyond the wait).
    void WhenIdle(std::function<void()> task);

    void AddSink(TEventSink* sink);
    void RemoveSink(TEventSink* sink);
    // Handler for events that no sink claimed (SDL_QUIT and the like).
    std::function<void(const SDL_Event&)> OnUnhandledEvent;
    // Called when the system asks the program to stop (a termination signal).
    std::function<void()> OnQuitRequest;
    // The system has asked the program to stop: modal waits give up, so
    // that the game can end.
    bool QuitRequested() const { return a_quitRequested; }
    // The program is being ended some other way (the close button of a game
    // busy in its code, or in a box it shows): modal waits give up from now
    // on as for a termination signal.
    void GiveUpWaits() { a_quitRequested = true; }
    // Termination signals (SIGTERM, SIGINT) are caught from now on: each is
    // a request to stop, passed to OnQuitRequest by the next processing of
    // messages (or DeliverTermination), and raises `raise` at once for code
    // that runs for long without processing messages. Call before InitVideo.
    void CatchTermination(std::atomic<bool>* raise);
    // Passes a termination signal not yet passed on to OnQuitRequest.
    void DeliverTermination();
    // The signal caught longest ago that has waited for more than `waitUs`
    // microseconds without being passed on (the program is stuck where
    // nothing looks: a blocked system call, a loop in an outside library),
    // or 0. Safe to ask from any thread.
    static int TerminationWaiting(long long waitUs);
    // A close of window `windowId` or a request to stop waits in the system's
    // queue, not yet dispatched (it stays there).
    bool CloseQueued(unsigned windowId);
    // A press of a key for window `windowId` whose virtual-key code `wanted`
    // accepts waits in the system's queue, not yet dispatched (it stays).
    bool KeyQueued(unsigned windowId, bool (*wanted)(int virtualKey));

    // While a modal sink is set (a window beside the game shown modally),
    // keyboard and mouse events of every other sink are dropped; window
    // events still go to all. Modal waits nest: PushModal / PopModal.
    void PushModal(TEventSink* sink);
    void PopModal(TEventSink* sink);
    TEventSink* ModalSink() const { return a_modal.empty() ? nullptr : a_modal.back(); }

    // An exception of the runtime's hierarchy (class Exception) thrown by an
    // event handler or a timer handler is caught by the pump and passed here;
    // the default shows its text in a message box and the program goes on.
    // Other exceptions pass through.
    std::function<void(const Exception&)> OnException;
    void HandleException(const Exception& e);

private:
    friend class TTimer;
    void Dispatch(const SDL_Event& ev);
    void FireTimers();
    long long NextTimerDue() const;
    void RegisterTimer(TTimer* t);
    void UnregisterTimer(TTimer* t);

    bool a_terminated = false;
    bool a_quitRequested = false;
    int a_signalsSeen = 0;
    bool a_video = false;
    bool a_videoTried = false;
    std::vector<TTimer*> a_timers;
    std::vector<std::function<void()>> a_idle;
    std::vector<TEventSink*> a_sinks;
    std::vector<TEventSink*> a_modal;
};

// The one application object of the process (created on first use).
TApplication& Application();
