#pragma once
// Loads a game made from a description text into the running program as
// start-up does (resources read, settings defaulted, errors neither shown nor
// logged, constants, scripts and objects compiled), for tests that drive a
// game's parts directly instead of running the runner.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "tools/gamepack/Gamepack.h"

namespace testrun {

// Use inside ASSERT_NO_FATAL_FAILURE: a part that does not load fails the test.
inline void LoadGameText(const char* description) {
    std::vector<uint8_t> content = Gamepack_BuildContentFromText(description, ".");
    CStream s(content);
    // The fields the game data holds before its resources.
    s.ReadInteger();
    s.ReadBoolean();
    s.ReadInteger();
    s.ReadStreamC();
    s.ReadString();
    s.ReadStreamC();
    ASSERT_TRUE(Runner_ReadResources(s));
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    ASSERT_TRUE(Constant_PrepareAll());
    ASSERT_TRUE(Script_CompileAll());
    ASSERT_TRUE(Object_CompileAll());
}

}  // namespace testrun
