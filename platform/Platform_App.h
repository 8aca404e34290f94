#pragma once
// The application object: the SDL event loop, our own timers (checked by the
// pump, no timer threads) and the list of windows that receive events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

// A timer checked by the application's pump. A one-shot timer is simply one
// whose handler disables it.
class TTimer {
public:
    TTimer(int intervalMs, std::function<void()> handler, bool enabled = false);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int interval;  // milliseconds
    std::function<void()> OnTimer;

    bool Enabled() const { return t_enabled; }
    void SetEnabled(bool on);  // (re)starts the interval when switched on

private:
    friend class TApplication;
    bool t_enabled = false;
    long long t_due = 0;  // monotonic microseconds
};

// Something that wants the SDL events of its window (a form, the game window).
class TEventSink {
public:
    virtual ~TEventSink() = default;
    // The SDL window id this sink owns, or 0 for "all events without a window".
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

    // Runs the message loop until Terminate is called.
    void Run();
    void Terminate() { a_terminated = true; }
    bool Terminated() const { return a_terminated; }

    // Takes every waiting event off the queue and dispatches it, fires due
    // timers; returns as soon as the queue is empty, never waits.
    void ProcessMessages();
    // Blocks until an event arrives, the next timer is due, or timeoutMs pass;
    // then processes like ProcessMessages.
    void WaitMessages(int timeoutMs);

    void AddSink(TEventSink* sink);
    void RemoveSink(TEventSink* sink);
    // Handler for events that no sink claimed (SDL_QUIT and the like).
    std::function<void(const SDL_Event&)> OnUnhandledEvent;

private:
    friend class TTimer;
    void Dispatch(const SDL_Event& ev);
    void FireTimers();
    long long NextTimerDue() const;
    void RegisterTimer(TTimer* t);
    void UnregisterTimer(TTimer* t);

    bool a_terminated = false;
    bool a_video = false;
    bool a_videoTried = false;
    std::vector<TTimer*> a_timers;
    std::vector<TEventSink*> a_sinks;
};

// The one application object of the process (created on first use).
TApplication& Application();
