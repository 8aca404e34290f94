#pragma once
// Performing single actions: calling an action's function (a built-in row, a
// script, an extension function) or running its code for self and other, and
// the library initialisation code run at game start.
#include <string>
#include <vector>

#include "core/Action_Class.h"
#include "script/Code_Exec.h"
#include "script/Code_Main.h"

class CAction;
class CInstance;
class CStream;

// The relative box of the action being performed (argument_relative).
extern bool ArgumentRelative;

// Argument i of the action: its constant, or its expression evaluated for
// self and other (an evaluation error is reported as a non-fatal run-time
// error and the value is used as it came out).
void Action_ArgumentValue(CInstance* self, CInstance* other, const CAction* a, int i, RValue& out);
// Performs one action once (its function, or its code); the result is dropped.
void Action_Perform(CInstance* self, CInstance* other, const CAction* a);
// The code form: for execution type 2 only; the script argument values and
// the relative flag are set from the action around the run and restored.
void Action_PerformCode(CInstance* self, CInstance* other, const CAction* a, RValue& result);
// Runs the action's code for self and other with the action's relative
// setting (the argument values are left as they are); a run-time error is
// reported.
inline void Action_RunCode(CInstance* self, CInstance* other, const CAction* a, RValue& result) {
    const bool savedRelative = ArgumentRelative;
    ArgumentRelative = a->act_userelative ? a->act_relative : false;
    if (a->act_codecode && a->act_codecode->Compiled()) [[likely]]
        Code_ExecuteAndReport(self, other, a->act_codecode.get(), result);
    ArgumentRelative = savedRelative;
}
// Action_RunCode where the result is not wanted (a plain code action).
inline void Action_RunCodeOnly(CInstance* self, CInstance* other, const CAction* a) {
    const bool savedRelative = ArgumentRelative;
    ArgumentRelative = a->act_userelative ? a->act_relative : false;
    if (a->act_codecode && a->act_codecode->Compiled()) [[likely]]
        Code_RunAndReport(self, other, a->act_codecode.get());
    ArgumentRelative = savedRelative;
}
// Performs a question action once; its answer (a real of at least 0.5,
// inverted when the action's not is set).
bool Action_Question(CInstance* self, CInstance* other, const CAction* a);

// The library initialisation code, one piece of code per text.
extern std::vector<std::string> Library_InitCode;
// Reads the library initialisation code section: Integer version 500 (else
// false), Integer count, count Strings.
bool Library_LoadInitCode(CStream& s);
// Compiles and runs every non-empty piece in order with a temporary instance
// as self and other; a piece that does not compile is reported as an error
// that aborts the game ("COMPILATION ERROR in library initialization code"),
// and the next piece is tried.
void Library_RunInitCode();
