#pragma once
// A small world for the action functions' tests: the function table with the
// math, action and game families, empty registries and one room, and the
// actions performed the way the action performer performs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "core/Action_Class.h"
#include "core/Event_Action.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "graphics/Background_Main.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Function.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

using Args = std::vector<RValue>;

// The shared generator written out once more: seed × 134775813 + 1, and a
// draw below n is the upper half of seed × n.
struct Lcg {
    uint32_t seed;
    uint32_t Below(uint32_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<uint32_t>((static_cast<uint64_t>(seed) * n) >> 32);
    }
};

class ActionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        Function_Clear();
        Function_Math_Register();
        Function_Action_Register();
        Function_Game_Register();
        Variable_Instance_Register();  // once per process
        Object_InstallHooks();
        world_ = std::make_unique<ScriptWorld>();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
    }
    void TearDown() override {
        world_.reset();
        testrun::ResetRuntime();
    }
    static int AddSprite(int w, int h) {
        auto spr = std::make_unique<CSprite>();
        spr->AppendFrame(TBitmap32(w, h, 0xFF000000u));
        spr->ComputeMask(false, 1, TRect{0, 0, 0, 0}, 1, 0);
        return Sprite_Registry().Append(std::move(spr), "spr");
    }
    // Performs the named action function once for self, as the performer
    // does: constant arguments, the relative box offered and set as given.
    void Act(const std::string& name, const Args& args, bool relative, CInstance* self, CInstance* other = nullptr) {
        CAction act;
        act.act_exetype = 1;
        ASSERT_TRUE(Function_Find(name, act.act_functionid)) << name;
        act.act_userelative = true;
        act.act_relative = relative;
        act.act_argumentcount = static_cast<int>(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            act.act_argtype[i] = -1;
            act.act_argvalue[i] = args[i];
        }
        Action_Perform(self, other ? other : self, &act);
    }
    ScriptWorld::Result Run(const std::string& code, CInstance* self = nullptr) {
        auto r = world_->Run(code, self);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
        return r;
    }
    std::string Log() { return world_->Global("log").str; }
    // The message of the last report, without the event context before it.
    static std::string Reported() {
        const std::size_t at = Error_Last.rfind("\r\n\r\n");
        return at == std::string::npos ? Error_Last : Error_Last.substr(at + 4);
    }
    CRoom& Room() { return world_->Room(); }

    std::unique_ptr<ScriptWorld> world_;
};
