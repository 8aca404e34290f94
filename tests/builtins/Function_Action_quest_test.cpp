// The question, score, lives, health, caption and drawing actions, performed
// the way the action performer performs them (constant arguments, the
// relative box) and called from code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Action_TestWorld.h"
#include "Function_Graphics_Fixture.h"
#include "builtins/Function_Families.h"
#include "core/Action_Class.h"
#include "core/Event_Action.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Object_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Ini.h"
#include "script/Code_Function.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

namespace {

// At gives colours with red in the low byte and blue in the high one.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// Wraps a C string in a string-valued RValue.
RValue Str(const char* s) {
    RValue v;
    v.SetString(s);
    return v;
}

// Calls the named row as the performer does, with the relative flag given,
// and gives back its result.
RValue Call(const std::string& name, const Args& args, bool relative, CInstance* self) {
    int id = -1;
    EXPECT_TRUE(Function_Find(name, id)) << name;
    // A row that is not found fails the test and gives an empty result instead of calling
    // anything.
    if (id < 0) return RValue{};
    // Arguments are copied into a full-size array, so slots past the given count hold default
    // values.
    RValue a[kMaxFunctionArgs];
    for (std::size_t i = 0; i < args.size(); ++i) a[i] = args[i];
    RValue r;
    // The relative flag is saved and put back after the call, so the next call starts from the
    // flag it had before.
    const bool saved = ArgumentRelative;
    ArgumentRelative = relative;
    // self is passed as both self and other.
    Function_Get(id).f_routine(self, self, static_cast<int>(args.size()), a, r);
    ArgumentRelative = saved;
    return r;
}

class Questions : public ActionWorld {
protected:
    void SetUp() override {
        ActionWorld::SetUp();
        // An 8 by 8 sprite for the objects that need a collision box.
        box8_ = AddSprite(8, 8);
    }
    // An object with, optionally, code for one event.
    int AddObject(int sprite, bool solid, int type = -1, int number = 0, const std::string& code = "") {
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        if (type >= 0) obj->CreateEvent(type, number)->AddAction(CAction::CreateCode(code));
        EXPECT_TRUE(obj->Compile());
        int index = Object_Append(std::move(obj), "obj" + std::to_string(Object_Count()));
        Event_ListsChanged();
        return index;
    }
    double Ask(const std::string& name, const Args& args, bool relative = false, CInstance* self = nullptr) {
        // Without a self, a throwaway instance answers, and only the real part of the result is
        // kept.
        return Call(name, args, relative, self ? self : world_->Throwaway()).val;
    }

    int box8_ = -1;
};

TEST_F(Questions, ComparingQuestionsFollowTheOperationCode) {
    const double obj = AddObject(-1, false);
    // Three instances of the object exist, and the counts are compared against them.
    for (int k = 0; k < 3; ++k) world_->Add(static_cast<int>(obj));
    Run_Score = 10;
    Run_Lives = 3;
    Run_Health = 50.5;
    struct Case {
        const char* name;
        Args args;
        double result;
    };
    // The last argument chooses the comparison: 0 is equal, 1 is smaller than and 2 is larger than
    // the given value, and here 5 and -1 answer as equal does. The operation is rounded (1.4 acts
    // as 1), but the compared value is not, so 10 < 10.5 and 50.5 > 50 both hold.
    const Case cases[] = {
        {"action_if_number", {obj, 3, 1}, 0},   {"action_if_number", {obj, 3, 5}, 1},
        {"action_if_number", {obj, 3, 0}, 1},   {"action_if_number", {obj, 2, 2}, 1},
        {"action_if_number", {obj, 4, 1}, 1},   {"action_if_number", {obj, 3, 2.5}, 0},  // 2.5 rounds to 2
        {"action_if_number", {obj, 3.5, 0}, 0},                                          // the number is not rounded
        {"action_if_score", {10, 0}, 1},        {"action_if_score", {10.5, 1}, 1},
        {"action_if_score", {10, 2}, 0},        {"action_if_score", {9.5, 2}, 1},
        {"action_if_score", {10, -1}, 1},       {"action_if_life", {3, 0}, 1},
        {"action_if_life", {4, 1}, 1},          {"action_if_life", {2, 1}, 0},
        {"action_if_health", {50.5, 0}, 1},     {"action_if_health", {50, 0}, 0},
        {"action_if_health", {50, 2}, 1},       {"action_if_health", {51, 1.4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[1].val) + " op " +
                     std::to_string(c.args.back().val));
        EXPECT_EQ(Ask(c.name, c.args), c.result);
    }
}

TEST_F(Questions, VariablesCompareByKindAndTextsByTheirUtf16Units) {
    struct Case {
        RValue value, with;
        double op;
        double result;
    };
    // Strings compare unit by unit, so ab is below abc as its prefix and B (0x42) is below a
    // (0x61). Op 7 on equal strings answers 1. Numbers compare exactly, so 0.1 + 0.2 is not equal
    // to 0.3.
    const Case cases[] = {
        {Str("abc"), Str("abd"), 1, 1},
        {Str("abc"), Str("abd"), 2, 0},
        {Str("abc"), Str("abd"), 0, 0},
        {Str("abc"), Str("abc"), 7, 1},
        {Str("ab"), Str("abc"), 1, 1},
        {Str("B"), Str("a"), 1, 1},
        // U+1F600 is a surrogate pair (0xD83D ...), below U+FF61 as UTF-16.
        {Str("\xF0\x9F\x98\x80"), Str("\xEF\xBD\xA1"), 1, 1},
        {RValue(3.0), RValue(3.0), 0, 1},
        {RValue(2.0), RValue(3.0), 1, 1},
        {RValue(2.0), RValue(3.0), 2, 0},
        {RValue(0.1 + 0.2), RValue(0.3), 0, 0},  // exact equality
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.kind == 1 ? c.value.str + " / " + c.with.str : std::to_string(c.value.val));
        // Each comparison must leave no report.
        Error_Last.clear();
        EXPECT_EQ(Ask("action_if_variable", {c.value, c.with, c.op}), c.result);
        EXPECT_EQ(Error_Last, "");
    }
    // A number and a string never compare: the answer is 0 with a report, whichever side holds the
    // string.
    EXPECT_EQ(Ask("action_if_variable", {RValue(3.0), Str("3"), 0}), 0);
    EXPECT_EQ(Reported(), "Cannot compare arguments.");
    Error_Last.clear();
    EXPECT_EQ(Ask("action_if_variable", {Str("3"), RValue(3.0), 0}), 0);
    EXPECT_EQ(Reported(), "Cannot compare arguments.");
}

TEST_F(Questions, IfCopiesItsValueAndThePerformerDecidesByItsReal) {
    // action_if hands back its argument unchanged, and a string stays a string.
    const RValue s = Call("action_if", {Str("yes")}, false, world_->Throwaway());
    EXPECT_EQ(s.kind, 1);
    EXPECT_EQ(s.str, "yes");
    EXPECT_EQ(Ask("action_if", {0.7}), 0.7);
    // As a question of the performer: at least 0.5 is true, negation inverts.
    CInstance* self = world_->Add(AddObject(-1, false));
    // A question action that calls action_if with one argument, whose value is set for each case.
    CAction q;
    q.act_exetype = 1;
    ASSERT_TRUE(Function_Find("action_if", q.act_functionid));
    q.act_argumentcount = 1;
    q.act_argtype[0] = -1;
    for (double v : {0.49, 0.5, 2.0}) {
        SCOPED_TRACE(v);
        q.act_argvalue[0] = v;
        q.act_isnot = false;
        // 0.49 is false, while 0.5 and 2 are true; with act_isnot the answers flip.
        EXPECT_EQ(Action_Question(self, self, &q), v >= 0.5);
        q.act_isnot = true;
        EXPECT_EQ(Action_Question(self, self, &q), v < 0.5);
    }
}

TEST_F(Questions, DiceDrawsBelowAThousandTimesTheSides) {
    struct Case {
        double sides;
        uint32_t below;  // 0: always true without a draw
    };
    // Sides are multiplied by 1000 and rounded to give the draw bound: 2 gives 2000, and 1.0015
    // gives 1001.5, rounded to 1002. Sides of 1 or less, here 1, 0.5 and -3, answer 1 with no
    // draw.
    for (const Case& c : {Case{1, 0}, Case{0.5, 0}, Case{-3, 0}, Case{2, 2000}, Case{6, 6000}, Case{1.0005, 1000},
                          Case{1.0015, 1002}}) {
        SCOPED_TRACE(c.sides);
        // The runtime seed and the local model start equal, so each answer can be predicted from
        // the model's next draw.
        Random_Seed = 4242;
        Lcg model{4242};
        for (int k = 0; k < 40; ++k) {
            // A draw of at most 1000 is a yes.
            const bool expect = c.below == 0 || model.Below(c.below) <= 1000;
            ASSERT_EQ(Ask("action_if_dice", {c.sides}), expect ? 1 : 0) << k;
        }
        // The seed must end where the model's does. Cases without a draw leave it unchanged, and
        // every other answer uses one draw.
        EXPECT_EQ(Random_Seed, model.seed);
    }
    // One side with 1000 draws of 1000 is always true: 1000 itself counts.
    Random_Seed = 1;
    int yes = 0;
    for (int k = 0; k < 2000; ++k) yes += Ask("action_if_dice", {1.0005}) == 1;  // round(1000.5) = 1000
    EXPECT_EQ(yes, 2000);
}

TEST_F(Questions, AlignedWithinAThousandthAndSnapsOfZeroAlign) {
    int obj = AddObject(-1, false);
    struct Case {
        double x, y, hsnap, vsnap, result;
    };
    // Instances sit at x, y. A position within a thousandth of a multiple counts as aligned:
    // 32.0004 yes, 32.002 no, -16.0002 yes. A snap of 0 or -1 leaves that axis aligned. Snaps are
    // not rounded, so 7.5 is three times 2.5.
    const Case cases[] = {
        {7, 32.0004, 0, 16, 1}, {7, 32.002, 0, 16, 0}, {7, 31.9995, -1, 16, 1}, {7, 32, 8, 16, 0},
        {24, 40, 8, 16, 0},     {24, 48, 8, 16, 1},    {-16.0002, 0, 16, 0, 1}, {12, 0, 8, 0, 0},
        {20, 0, 8, 0, 0},       {7.5, 0, 2.5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        CInstance* a = world_->Add(obj, c.x, c.y);
        EXPECT_EQ(Ask("action_if_aligned", {c.hsnap, c.vsnap}, true, a), c.result);
    }
}

TEST_F(Questions, PlacesEmptyFreeAndMeetingRelativeToSelf) {
    const double wall = AddObject(box8_, true);
    const double thing = AddObject(box8_, false);
    int mover = AddObject(box8_, false);
    // The solid wall sits at 100, 0 and the non-solid thing at 0, 100; the mover at 50, 50 asks
    // about other places.
    world_->Add(static_cast<int>(wall), 100, 0);
    world_->Add(static_cast<int>(thing), 0, 100);
    CInstance* m = world_->Add(mover, 50, 50);
    struct Case {
        Args xy;
        bool relative;
        double objects;
        double empty;
    };
    // An object choice rounding to 0 (0 and 0.4) looks only at solid instances, so the thing's
    // place counts as empty. 1, 2 and -0.6, which rounds to -1, count the non-solid thing as well.
    // Relative places are offsets from the mover: 50, -50 is the wall's place, and 0, 100 relative
    // is 50, 150, where nothing is.
    const Case cases[] = {
        {{100, 0}, false, 0, 0}, {{100, 0}, false, 1, 0},   {{50, -50}, true, 0, 0},    {{0, 100}, false, 0, 1},
        {{0, 100}, false, 1, 0}, {{0, 100}, false, 0.4, 1}, {{0, 100}, false, -0.6, 0},  // round(-0.6) = -1
        {{-50, 50}, true, 2, 0}, {{200, 200}, false, 1, 1}, {{0, 100}, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xy[0].val) + "," + std::to_string(c.xy[1].val) + " objects " +
                     std::to_string(c.objects) + (c.relative ? " relative" : ""));
        EXPECT_EQ(Ask("action_if_empty", {c.xy[0], c.xy[1], c.objects}, c.relative, m), c.empty);
        // action_if_collision answers the opposite of action_if_empty for the same place in every
        // case.
        EXPECT_EQ(Ask("action_if_collision", {c.xy[0], c.xy[1], c.objects}, c.relative, m), 1 - c.empty);
    }
    EXPECT_EQ(m->i_x, 50);  // the questions never move self
    // action_if_object takes an object index, which is rounded (thing + 0.4 is the thing), and a
    // place that is relative when the flag is set: -50, 50 from the mover is the thing's place.
    EXPECT_EQ(Ask("action_if_object", {thing, 0, 100}, false, m), 1);
    EXPECT_EQ(Ask("action_if_object", {thing + 0.4, -50, 50}, true, m), 1);
    EXPECT_EQ(Ask("action_if_object", {thing, 100, 0}, false, m), 0);
    EXPECT_EQ(Ask("action_if_object", {wall, 50, -50}, true, m), 1);
    EXPECT_EQ(Ask("action_if_object", {-3, 100, 0}, false, m), 1);  // all
}

TEST_F(Questions, PreviousAndNextRoomByTheRoomOrder) {
    // With rooms played in the order 4, 1, 2, the first has no previous room and the last has no
    // next one.
    Room_Order = {4, 1, 2};
    struct Case {
        int room;
        double previous, next;
    };
    for (const Case& c : {Case{4, 0, 1}, Case{1, 1, 1}, Case{2, 1, 0}}) {
        SCOPED_TRACE(c.room);
        Run_CurrentRoomIndex = c.room;
        EXPECT_EQ(Ask("action_if_previous_room", {}), c.previous);
        EXPECT_EQ(Ask("action_if_next_room", {}), c.next);
    }
    // A single room has neither.
    Room_Order = {3};
    Run_CurrentRoomIndex = 3;
    EXPECT_EQ(Ask("action_if_previous_room", {}), 0);
    EXPECT_EQ(Ask("action_if_next_room", {}), 0);
}

TEST_F(Questions, MouseHeldOrReleasedThisStepAndNoneHeld) {
    IO_Clear();
    auto ask = [&](double b) { return Ask("action_if_mouse", {b}); };
    // With nothing held, button 0 answers 1 and button 1 answers 0.
    EXPECT_EQ(ask(0), 1);
    EXPECT_EQ(ask(1), 0);
    IO::TCallback::FormMouseDown(1);
    // With button 1 down, 1 and 1.4 (rounded to 1) answer 1. Other buttons answer 0, and so does
    // 0, now that a button is held.
    EXPECT_EQ(ask(1), 1);
    EXPECT_EQ(ask(1.4), 1);
    EXPECT_EQ(ask(2), 0);
    EXPECT_EQ(ask(0), 0);
    EXPECT_EQ(ask(4), 0);
    IO::TCallback::FormMouseUp(1);
    EXPECT_EQ(ask(1), 1);   // released during this step
    EXPECT_EQ(ask(-1), 1);  // none held
    // Clearing the step state drops the release, so button 1 no longer answers.
    IO_ClearStepState();
    EXPECT_EQ(ask(1), 0);
    IO::TCallback::FormMouseDown(3);
    EXPECT_EQ(ask(3), 1);
    EXPECT_EQ(ask(2.5), 0);  // rounds to 2
    // The input is cleared again so the next test sees no held button.
    IO_Clear();
}

TEST_F(Questions, QuestionAnswersYesOrNoAndClearsTheInput) {
    // Answers are taken in turn from RUNNER_DIALOG_ANSWERS, and once the four are used up each
    // question answers 1.
    ASSERT_EQ(setenv("RUNNER_DIALOG_ANSWERS", "no,yes,1,0", 1), 0);
    IO_Clear();
    for (double expect : {0.0, 1.0, 0.0, 1.0, 1.0}) {  // then nothing scripted: Yes
        // A button and a key are held before each question, and the question must release both.
        IO::TCallback::FormMouseDown(1);
        IO::TCallback::FormKeyDown(65, 0);
        EXPECT_EQ(Ask("action_if_question", {Str("Sure?#Really?")}), expect);
        EXPECT_FALSE(IO_MouseCheckButton(1));
        EXPECT_FALSE(IO_KeyboardCheck(65));
    }
    unsetenv("RUNNER_DIALOG_ANSWERS");
}

TEST_F(Questions, ScoreLivesAndHealthWithTheirEvents) {
    // Each object's code adds a letter to the log: the lives object on event 7, 6 and the health
    // object on event 7, 9. The two lives instances add LL for each lives event.
    const int lives = AddObject(-1, false, 7, 6, "global.log += 'L';");
    const int health = AddObject(-1, false, 7, 9, "global.log += 'H';");
    CInstance* self = world_->Add(lives);
    world_->Add(lives);
    world_->Add(health);
    Run("global.log = ''");
    EXPECT_EQ(Run_Score, 0);
    // Scores are rounded ties to even: 2.5 gives 2, a relative 3.5 adds 4 for 6, and a relative
    // -10 then gives -4.
    Act("action_set_score", {2.5}, false, self);
    EXPECT_EQ(Run_Score, 2);
    Act("action_set_score", {3.5}, true, self);
    EXPECT_EQ(Run_Score, 6);
    Act("action_set_score", {-10}, true, self);
    EXPECT_EQ(Run_Score, -4);
    Run_Score = 2147483000;
    Act("action_set_score", {1000}, true, self);  // saturates rather than wraps
    EXPECT_EQ(Run_Score, 2147483647);

    struct Step {
        double value;
        bool relative;
        int lives;
        const char* log;
    };
    // Lives are rounded too, and the lives event runs when lives drop from above 0 to 0. It runs
    // going from 1 to 0, but not from 0 to -1. -2.5 rounds to -2, taking 3 to 1. 0.4 rounds to 0
    // and runs the event again, while setting 0 when lives are already 0 does not.
    Run_Lives = 1;
    for (const Step& s : {Step{-1, true, 0, "LL"}, Step{-1, true, -1, "LL"}, Step{3, false, 3, "LL"},
                          Step{-2.5, true, 1, "LL"}, Step{0.4, false, 0, "LLLL"}, Step{0, false, 0, "LLLL"}}) {
        SCOPED_TRACE(s.value);
        Act("action_set_life", {s.value}, s.relative, self);
        EXPECT_EQ(Run_Lives, s.lives);
        EXPECT_EQ(Log(), s.log);
    }
    Run("global.log = ''");
    EXPECT_EQ(Run_Health, 100);
    struct HStep {
        double value;
        bool relative;
        double health;
        const char* log;
    };
    // Health is not rounded, so 0.25 stays. The health event runs when health goes from above 0 to
    // 0 or below (0 from 100, -0.25 from 0.25). It does not run when health is set to 0 again or
    // lowered from -0.25 to -5.
    for (const HStep& s : {HStep{0, false, 0, "H"}, HStep{0, false, 0, "H"}, HStep{0.25, true, 0.25, "H"},
                           HStep{-0.5, true, -0.25, "HH"}, HStep{-5, false, -5, "HH"}}) {
        SCOPED_TRACE(s.value);
        Act("action_set_health", {s.value}, s.relative, self);
        EXPECT_EQ(Run_Health, s.health);
        EXPECT_EQ(Log(), s.log);
    }
    // Code sees the same values.
    EXPECT_EQ(world_->Eval("health", self).value.val, -5);
    EXPECT_EQ(world_->Eval("lives", self).value.val, 0);
}

TEST_F(Questions, CaptionShowsOnlyWhatRoundsToOne) {
    struct Case {
        double show;
        bool shown;
    };
    for (const Case& c : {Case{0.6, true}, Case{1.4, true}, Case{1, true}, Case{2, false}, Case{0.5, false},
                          Case{1.5, false}, Case{0, false}}) {
        SCOPED_TRACE(c.show);
        // Globals are reset for each case, so the set flag starts false and the action must set
        // it.
        Run_ResetGlobals();
        ASSERT_FALSE(Run_ShowScoreSet);
        Ask("action_set_caption", {c.show, Str("S:"), c.show, Str("L:"), c.show, Str("H:")});
        EXPECT_EQ(Run_ShowScore, c.shown);
        EXPECT_EQ(Run_ShowLives, c.shown);
        EXPECT_EQ(Run_ShowHealth, c.shown);
        EXPECT_TRUE(Run_ShowScoreSet);
        EXPECT_EQ(Run_CaptionScore, "S:");
        EXPECT_EQ(Run_CaptionLives, "L:");
        EXPECT_EQ(Run_CaptionHealth, "H:");
    }
    // Each of the three shows is chosen on its own: here the score is shown and the lives are
    // hidden.
    Ask("action_set_caption", {1, Str("Score: "), 0, Str(""), 1, Str("")});
    EXPECT_TRUE(Run_ShowScore);
    EXPECT_FALSE(Run_ShowLives);
    // Code reads the same score caption.
    EXPECT_EQ(world_->Eval("caption_score").value.str, "Score: ");
}

TEST_F(Questions, NonQuestionsAnswerZeroAndMissingResourcesAreReported) {
    CInstance* self = world_->Add(AddObject(-1, false));
    // Without a device the drawing does nothing, but the reports are made.
    Error_Last.clear();
    // Drawing actions answer 0 like every non-question, even when the sprite or background is
    // missing.
    EXPECT_EQ(Ask("action_draw_sprite", {77, 0, 0, 0}, false, self), 0);
    EXPECT_EQ(Reported(), "Trying to draw a non-existing sprite.");
    Error_Last.clear();
    EXPECT_EQ(Ask("action_draw_background", {77, 0, 0, 1}, false, self), 0);
    EXPECT_EQ(Reported(), "Trying to draw a non-existing background.");
    Error_Last.clear();
    for (const char* name : {"action_draw_life_images", "action_draw_score", "action_set_score"}) {
        SCOPED_TRACE(name);
        // With sprite 77 missing, the life images draw nothing. action_set_score here sets the
        // score to 0 and answers 0.
        EXPECT_EQ(Ask(name, {0, 0, 77}, false, self), 0);
    }
    EXPECT_EQ(Error_Last, "");  // a missing life image is silent
    // Called from code the report is non-fatal.
    auto r = world_->Run("action_draw_sprite(77, 0, 0, 0); after = 1;", self);
    EXPECT_TRUE(r.ok);
    // Code goes on past the report, so after is set to 1.
    EXPECT_EQ(world_->Get(self, "after").val, 1);
}

// --- drawing, on a real device ---

class ActionDrawing : public GraphicsDraw {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        GraphicsDraw::SetUp();
        // The action rows are registered after the base fixture has set up the device. self is an
        // instance of object 0 at 100, 200, the origin of relative coordinates.
        Function_Action_Register();
        self_ = world_->Add(0, 100, 200);
    }
    void TearDown() override {
        testrun::ResetRuntime();
        GraphicsDraw::TearDown();
    }
    // Runs code as self with the relative flag of its action set or not.
    void Draw(const std::string& code, bool relative) {
        // The flag is set only for this code and then put back to false, not to any earlier value.
        ArgumentRelative = relative;
        Run(code, self_);
        ArgumentRelative = false;
    }
    CInstance* self_ = nullptr;
};

TEST_F(ActionDrawing, ShapesAreRelativeToSelfWhenTheFlagIsSet) {
    // With the flag set, every place is offset by self's 100, 200. The first rectangle covers 110
    // to 130 by 210 to 230 and is filled with 0.4, while the second covers 40 to 60 and is only
    // outlined with 0.5. The line runs along y 70 from x 0 to 40, and the ellipse spans 300 to 340
    // by 40 to 80, filled with 0. Colour 255.4 is cut to 255.
    Draw("action_color(255.4); action_draw_rectangle(10, 10, 30, 30, 0.4);"
         "action_draw_rectangle(-60, -160, -40, -140, 0.5);"
         "action_draw_line(-100, -130, -60, -130);"
         "action_draw_ellipse(200, -160, 240, -120, 0);",
         true);
    EXPECT_EQ(At(120, 220), kRed);  // filled, relative
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(40, 40), kRed);  // outline
    EXPECT_EQ(At(50, 50), 0u);
    EXPECT_EQ(At(20, 70), kRed);   // line
    EXPECT_EQ(At(320, 60), kRed);  // ellipse centre
    // These places are absolute. A horizontal gradient goes from 255 to 16711680 across x 0 to 99,
    // and a vertical one from 65280 to 255 down y 300 to 399. An elliptical one runs from white at
    // the centre to black.
    Draw("action_draw_gradient_hor(0, 300, 99, 339, 255, 16711680);"
         "action_draw_gradient_vert(200, 300, 239, 399, 65280, 255);"
         "action_draw_ellipse_gradient(300, 300, 340, 340, 16777215, 0);",
         false);
    // Channel helpers for the layout of At, with red in the low byte.
    auto red = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
    auto blue = [](uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); };
    auto green = [](uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); };
    EXPECT_GT(red(At(2, 320)), 240);
    EXPECT_LT(blue(At(2, 320)), 15);
    EXPECT_GT(blue(At(97, 320)), 240);
    EXPECT_LT(red(At(97, 320)), 15);
    EXPECT_GT(green(At(220, 302)), 240);
    EXPECT_GT(red(At(220, 397)), 240);
    EXPECT_LT(green(At(220, 397)), 15);
    EXPECT_GT(red(At(320, 320)), 200);  // a white centre
    EXPECT_GT(blue(At(320, 320)), 200);
    EXPECT_EQ(At(300, 300), 0u);  // outside the filled ellipse
}

TEST_F(ActionDrawing, HealthBarTakesTheChosenColours) {
    struct Case {
        double health, back, bar;
        uint32_t left, right;
    };
    // Left quarter: the bar (when health reaches it); right quarter: the back.
    const Case cases[] = {
        {50, 4, 13, 0x00FF00, 0xFFFFFF}, {50, 0, 13, 0x00FF00, 0},          {100, 11, 0, 0x00FF00, 0x00FF00},
        {50, 16, 2, 0, 0xFFFF00},        {50, 14, 1.4, 0x808080, 0xFF0000}, {50, 15, 17, 0xFFFF00, 0xFF00FF},
    };
    // Relative to self the bar spans x 10 to 110 and y 10 to 30. At health 50 it fills the left
    // half, so x 35 shows the bar and x 85 the back; at 100 both show the bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.health) + " " + std::to_string(c.back) + " " + std::to_string(c.bar));
        Run_Health = c.health;
        Draw("draw_clear(0); action_draw_health(-90, -190, 10, -170, " + std::to_string(c.back) + ", " +
                 std::to_string(c.bar) + ");",
             true);
        EXPECT_EQ(At(35, 20), c.left);
        EXPECT_EQ(At(85, 20), c.right);
        EXPECT_EQ(At(10, 10), 0u);  // the black border
    }
}

TEST_F(ActionDrawing, SpritesLifeImagesAndBackgrounds) {
    int spr = Sprite_AddEmpty();
    // Frame 0 is green and frame 1 blue, each 4 by 4.
    Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF00FF00u));
    Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF0000FFu));
    Sprite_Get(spr)->InitTexture();
    // The image choice -1 uses self's image 1.7.
    self_->i_imageindex = 1.7;
    const std::string s = std::to_string(spr);
    Draw("action_draw_sprite(" + s + ", 10, 10, 0); action_draw_sprite(" + s + ", 20, 10, 1.9);" +
             "action_draw_sprite(" + s + ", 30, 10, -1);",
         false);
    EXPECT_EQ(At(11, 11), kGreen);
    EXPECT_EQ(At(21, 11), kBlue);  // floor(1.9)
    EXPECT_EQ(At(31, 11), kBlue);  // self's image 1.7
    // Relative -60, -190 from 100, 200 is 40, 10, and 0.2 is frame 0.
    Draw("action_draw_sprite(" + s + ", -60, -190, 0.2);", true);
    EXPECT_EQ(At(41, 11), kGreen);
    Run_Lives = 3;
    // Three lives draw three images side by side from 0, 50, each 4 pixels wide, so x 1, 5 and 9
    // are green and x 13 is empty.
    Draw("draw_clear(0); action_draw_life_images(-100, -150, " + s + ");", true);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(At(1 + 4 * k, 51), kGreen) << k;
    EXPECT_EQ(At(13, 51), 0u);
    Run_Lives = 0;
    // With 0 lives nothing is drawn.
    Draw("draw_clear(0); action_draw_life_images(0, 50, " + s + ");", false);
    EXPECT_EQ(At(1, 51), 0u);
}

TEST_F(ActionDrawing, TextOfValuesScoreAndLives) {
    // The widths of what is drawn show which text it was.
    auto width = [](const std::string& text) { return GR_Text_Width(text, -1, -1); };
    // The rightmost lit pixel in the top-left 300 by 40, plus one, is the drawn width.
    auto drawnWidth = [&]() {
        int right = -1;
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 40; ++y)
                if (At(x, y) != 0u) right = x;
        return right + 1;
    };
    GR_Draw_SetColor(16777215);
    // Reals are written with the locale's decimal separator.
    const std::string sep(1, Ini_LocaleDecimalSeparator());
    struct Case {
        std::string code, text;
    };
    Run_Score = 1234;
    Run_Lives = 7;
    // Every place is relative to self, so -100, -200 is the window's corner. 2.5 is drawn with two
    // decimals and 3 with none, and the # in a variable stays a #. The score and lives follow
    // their captions.
    const Case cases[] = {
        {"action_draw_variable(2.5, -100, -200)", "2" + sep + "50"},
        {"action_draw_variable(3, -100, -200)", "3"},
        {"action_draw_variable('a#b', -100, -200)", "a#b"},
        {"action_draw_text('Hello', -100, -200)", "Hello"},
        {"action_draw_score(-100, -200, 'Score: ')", "Score: 1234"},
        {"action_draw_life(-100, -200, 'Lives ')", "Lives 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Draw("draw_clear(0); " + c.code + ";", true);
        const int w = static_cast<int>(width(c.text));
        // The drawn width must be within 2 pixels of the measured text width.
        EXPECT_NEAR(drawnWidth(), w, 2);
    }
    Draw("action_font(-1, 2.5)", false);
    // Under ties to even, alignment 2.5 rounds to 2 and 0.5 rounds to 0.
    EXPECT_EQ(GR_Text_GetHAlign(), 2);
    Draw("action_font(-1, 0.5)", false);
    EXPECT_EQ(GR_Text_GetHAlign(), 0);
}

TEST_F(ActionDrawing, FullScreenChoices) {
    struct Case {
        double choice;
        bool before, after;
    };
    // Choice 0 turns full screen on from off and off from on. 1 gives windowed, 2 and 2.5 (rounded
    // to 2) give full screen, and 3 from on gives windowed.
    for (const Case& c : {Case{0, false, true}, Case{0, true, false}, Case{1, true, false}, Case{1, false, false},
                          Case{2, false, true}, Case{2, true, true}, Case{2.5, false, true}, Case{3, true, false}}) {
        SCOPED_TRACE(c.choice);
        GR_Window_SetFullScreen(c.before);
        Draw("action_fullscreen(" + std::to_string(c.choice) + ")", false);
        EXPECT_EQ(GR_Window_GetFullScreen(), c.after);
    }
    // The window goes back to windowed so later tests start that way.
    GR_Window_SetFullScreen(false);
}

}  // namespace
