#pragma once
// The resource family's test world: the family's rows (with the math family
// for string helpers), empty registries, one running room, and code run in
// it with the last report captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "core/Event_Main.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/TimeLine_Main.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

class ResourceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        Function_Clear();
        Function_Math_Register();
        Function_Resource_Register();
        Variable_Instance_Register();
        ClearRegistries();
        Object_InstallHooks();
        world_ = std::make_unique<ScriptWorld>();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        Forget();
    }
    void TearDown() override {
        world_.reset();
        ClearRegistries();
        testrun::ResetRuntime();
        Event_FreeRetired();
    }
    static void ClearRegistries() {
        Object_ClearAll();
        Sprite_ClearAll();
        Background_ClearAll();
        Font_ClearAll();
        Path_ClearAll();
        TimeLine_ClearAll();
        Room_ClearAll();
        Script_Registry.Clear();
        ObjectLists_Build();
    }
    static void Forget() { Error_Reset(false); }
    // The message of the last report, without the event context before it.
    static std::string Reported() {
        const std::size_t at = Error_Last.rfind("\r\n\r\n");
        return at == std::string::npos ? Error_Last : Error_Last.substr(at + 4);
    }
    // The value of an expression (compiling and running must succeed).
    RValue Eval(const std::string& expr, CInstance* self = nullptr) {
        auto r = world_->Eval(expr, self);
        EXPECT_TRUE(r.ok) << expr << ": " << r.error;
        return r.value;
    }
    double Num(const std::string& expr) { return Eval(expr).val; }
    std::string Str(const std::string& expr) { return Eval(expr).str; }
    void Run(const std::string& code, CInstance* self = nullptr) {
        auto r = world_->Run(code, self);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
    }

    // One expression, what it gives and the message it reports ("" none).
    struct Case {
        const char* expr;
        RValue want;
        const char* report;
    };
    void Check(const Case& c) {
        Forget();
        const RValue got = Eval(c.expr);
        EXPECT_EQ(got.kind, c.want.kind) << c.expr;
        if (c.want.kind == 1) EXPECT_EQ(got.str, c.want.str) << c.expr;
        else EXPECT_DOUBLE_EQ(got.val, c.want.val) << c.expr;
        EXPECT_EQ(Reported(), c.report) << c.expr;
    }

    std::unique_ptr<ScriptWorld> world_;
};

inline RValue S(const char* s) { return RValue(std::string(s)); }
