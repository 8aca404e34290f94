#pragma once
// What every extension test starts from: the misc family's first rows as the
// only built-in functions, errors reported without the error form or the
// log, no abort under way, secure mode off.
#include "builtins/Function_Misc.h"
#include "core/Option_Main.h"
#include "core/Support_File.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"

inline void Ext_ResetWorld() {
    testrun::ResetRuntime();
    Function_Clear();
    Function_Misc_Events_Register();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    SecureMode = false;
}
