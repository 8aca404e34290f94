// The application's pump, timers and the headless message boxes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_System.h"
#include "ui/Support_Menu.h"

namespace {

// The 10 ms timer falls due at 10, 20, 30 ms and so on, and the 60 ms one once; the 150 ms of
// pumping should give roughly 14 B around a single A. The checks ask for less so that a slow
// machine still passes.
TEST(Timers, OneShotAndRepeatingFireInOrderThroughThePump) {
    std::vector<char> fired;
    TTimer once(60, [&] { fired.push_back('A'); });
    // oneShot is set before SetEnabled, so the first firing already sees it and the timer turns
    // itself off.
    once.oneShot = true;
    TTimer every(10, [&] { fired.push_back('B'); });
    once.SetEnabled(true);
    every.SetEnabled(true);
    long long start = System_MonotonicMicroseconds();
    while (System_MonotonicMicroseconds() - start < 150000) Application().WaitMessages(20);
    ASSERT_EQ(std::count(fired.begin(), fired.end(), 'A'), 1);
    EXPECT_FALSE(once.Enabled());
    EXPECT_TRUE(every.Enabled());
    auto a = std::find(fired.begin(), fired.end(), 'A');
    EXPECT_GE(a - fired.begin(), 2);  // at least two repeats fell due before it
    EXPECT_NE(a + 1, fired.end());    // and the repeating one went on after it
    EXPECT_GE(std::count(fired.begin(), fired.end(), 'B'), 4);
}

// The third constructor argument of true starts a timer at once: no SetEnabled follows here. After
// the 60 ms sleep, early (due at 5 ms) is about 12 periods late but fires only once, and before
// late (due at 30 ms), which gives exactly "EL".
TEST(Timers, DueTogetherFireByDueTimeAndHandlersMayDisableThemselves) {
    std::string order;
    TTimer late(
        30, [&] { order += 'L'; }, true);
    // The handler needs the timer that owns it, so the pointer is filled in after construction; it
    // is only read once Support_ProcessMessages runs.
    TTimer* selfRef = nullptr;
    TTimer early(
        5,
        [&] {
            order += 'E';
            selfRef->SetEnabled(false);
        },
        true);
    selfRef = &early;
    System_SleepMilliseconds(60);
    Support_ProcessMessages();  // both are due: the earlier first
    EXPECT_EQ(order, "EL");
    // By now late is due again, while early switched itself off from inside its own handler.
    System_SleepMilliseconds(40);
    Support_ProcessMessages();
    EXPECT_EQ(order, "ELL");  // the disabled one stays quiet
}

TEST(Timers, WaitMessagesSleepsUntilTheNextTimerAndProcessMessagesNeverWaits) {
    bool fired = false;
    TTimer t(
        40, [&] { fired = true; }, true);
    t.oneShot = true;
    long long start = System_MonotonicMicroseconds();
    Support_ProcessMessages();
    EXPECT_FALSE(fired);
    EXPECT_LT(System_MonotonicMicroseconds() - start, 30000);
    while (!fired && System_MonotonicMicroseconds() - start < 3000000) Application().WaitMessages(2000);
    EXPECT_TRUE(fired);
    EXPECT_GE(System_MonotonicMicroseconds() - start, 39000);
    // 1.5 s is below the 2 s WaitMessages timeout, so passing shows the wait ended because the
    // timer fell due.
    EXPECT_LT(System_MonotonicMicroseconds() - start, 1500000);  // woke for the timer, not the timeout
}

// Idle work runs only inside a wait. The second item sleeps 60 ms, past the 50 ms timer, so the
// timer fires after it within the same WaitMessages call.
TEST(Timers, IdleWorkRunsOnceInOrderAtTheNextWaitBeforeTheTimerItOutlasts) {
    std::string order;
    TTimer t(
        50, [&] { order += 'T'; }, true);
    t.oneShot = true;
    Application().WhenIdle([&] { order += '1'; });
    Application().WhenIdle([&] {
        order += '2';
        System_SleepMilliseconds(60);  // longer than the timer's wait
    });
    Support_ProcessMessages();  // no wait: the work waits too
    EXPECT_EQ(order.find_first_of("12"), std::string::npos);
    // On a loaded machine the timer may already have fired in the call above, so the expected
    // order is chosen now, before the wait.
    const bool late = order == "T";  // (a machine under load)
    Application().WaitMessages(1000);
    EXPECT_EQ(order, late ? "T12" : "12T");
    // Each idle item ran once, so a second wait adds nothing.
    Application().WaitMessages(10);  // nothing left: a plain wait
    EXPECT_EQ(order, late ? "T12" : "12T");
}

TEST(Timers, ExceptionsFromHandlersGoToTheApplicationAndThePumpGoesOn) {
    std::string caught;
    // Application() is shared by every test and this handler captures a local, so it is cleared at
    // the end.
    Application().OnException = [&](const Exception& e) { caught = e.what(); };
    int ticks = 0;
    TTimer bad(
        1, [] { throw EInOutError("disk gone"); }, true);
    bad.oneShot = true;
    TTimer good(
        1, [&] { ++ticks; }, true);
    System_SleepMilliseconds(5);
    // Both timers are due after the 5 ms sleep; the throw from bad must not stop good from ticking
    // in the same call.
    Support_ProcessMessages();
    EXPECT_EQ(caught, "disk gone");
    EXPECT_EQ(ticks, 1);
    Application().OnException = nullptr;
}

// A sink whose WindowId is 0 is expected to receive events for every window, as the all sink does
// below.
struct RecordingSink : TEventSink {
    unsigned id;
    std::vector<Uint32> types;
    explicit RecordingSink(unsigned i) : id(i) {}
    unsigned WindowId() const override { return id; }
    void HandleEvent(const SDL_Event& ev) override { types.push_back(ev.type); }
};

SDL_Event Click(unsigned window) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEBUTTONDOWN;
    ev.button.windowID = window;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = SDL_PRESSED;
    return ev;
}

// InitVideo must succeed before SDL_PushEvent is used. The sinks are locals, so they are removed
// before the test returns.
TEST(Pump, EventsGoToTheSinkOfTheirWindowAndModalSinksTakeAllInput) {
    ASSERT_TRUE(Application().InitVideo());
    RecordingSink a(7), b(8), all(0);
    Application().AddSink(&a);
    Application().AddSink(&b);
    Application().AddSink(&all);
    SDL_Event ev = Click(7);
    SDL_PushEvent(&ev);
    Support_ProcessMessages();
    EXPECT_EQ(a.types.size(), 1u);
    EXPECT_TRUE(b.types.empty());
    EXPECT_EQ(all.types.size(), 1u);

    Application().PushModal(&b);
    SDL_PushEvent(&ev);
    SDL_Event win{};
    win.type = SDL_WINDOWEVENT;
    win.window.windowID = 7;
    win.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&win);
    Support_ProcessMessages();
    // While b is modal, the click on window 7 skips a, but the window event still reaches it.
    EXPECT_EQ(a.types.size(), 2u);  // the window event only
    EXPECT_EQ(a.types.back(), static_cast<Uint32>(SDL_WINDOWEVENT));
    Application().PopModal(&b);
    SDL_PushEvent(&ev);
    Support_ProcessMessages();
    EXPECT_EQ(a.types.size(), 3u);
    Application().RemoveSink(&a);
    Application().RemoveSink(&b);
    Application().RemoveSink(&all);
}

// Headless, each dialog prints its text as one line prefixed with "runner: " and returns the
// default it was given.
TEST(Dialogs, HeadlessPrintOneLineAndTakeTheDefault) {
    EXPECT_FALSE(Dialog_HaveDisplay());
    testing::internal::CaptureStderr();
    Dialog_Message("Error: Not a valid game file.");
    bool yes = Dialog_YesNo("Switch?", true);
    bool no = Dialog_YesNo("Switch again?", false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(err, "runner: Error: Not a valid game file.\nrunner: Switch?\nrunner: Switch again?\n");
}

TEST(Dialogs, ScriptedAnswersAreTakenInOrderThenDefaultsAgain) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "no,2,yes,bogus", 1);
    const std::string three[] = {"a", "b", "c"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Dialog_YesNo("one", true));
    EXPECT_EQ(Dialog_Buttons("t", "two", three, 3, 0), 2);
    EXPECT_TRUE(Dialog_YesNo("three", false));
    EXPECT_EQ(Dialog_Buttons("t", "four", three, 3, 1), 1);  // not an answer: the default
    EXPECT_FALSE(Dialog_YesNo("five", false));               // list used up
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "runner: one\nrunner: two\nrunner: three\nrunner: four\nrunner: five\n");
    ::unsetenv("RUNNER_DIALOG_ANSWERS");
}

}  // namespace
