#pragma once
// Running compiled code for an instance (self) and another one (other).
// Errors are not exceptions: the first one is the pending error (ErrorText)
// and the run returns false.
#include <cstdint>
#include <string>

#include "script/Code_Main.h"

class CInstance;

// Runs the code; the result value is that of the last return, call statement
// or assignment executed (or what the caller preset). False on an error.
bool Code_Execute(CInstance* self, CInstance* other, const CCode* code, RValue& result);
// Code_Execute; on failure reports ErrorText through Error_Runtime (not
// fatal) and clears the pending error.
bool Code_ExecuteAndReport(CInstance* self, CInstance* other, const CCode* code, RValue& result);
// Code_ExecuteAndReport where nobody reads the result (an action's code).
void Code_RunAndReport(CInstance* self, CInstance* other, const CCode* code);
// One piece of code run for a sequence of instances (an event's code for
// each instance in turn): after each run, next gives the instance to run it
// for next (as self and other), nullptr when the sequence ends.
struct RCodeEach {
    CInstance* (*next)(RCodeEach& each) = nullptr;
};
// Code_RunAndReport for `first`, then for every instance each.next gives, in
// order (code that is not compiled runs for none of them); a program runs
// them all in one frame.
void Code_RunEachAndReport(CInstance* first, const CCode* code, RCodeEach& each);
// Code_Execute; on failure the result is the string "ERROR" and the error
// stays pending for the caller to report.
bool Code_Evaluate(CInstance* self, CInstance* other, const CCode* code, RValue& result);

// Brings the executor's state back to how the program starts (its stacks
// of slots and frames and what they hold freed, the argument values outside
// any script real 0) when no code runs; while code runs, nothing.
void Code_ResetExecutor();

// --- script calls ---
// The deepest nesting of with statements and of script calls made through
// Code_CallScript (or run the general way), which recurse on the machine's
// stack. Scripts called from compiled code nest until their frames and
// slots take 512 MiB ("Script calls nested too deeply.").
constexpr int kMaxCallDepth = 1000;
// True when the main thread's stack is nearly used up: code that recurses
// through built-in functions (events performed by instance creation) stops
// there instead of overflowing.
// The lowest address the stack may reach (set on the first check).
extern const char* Code_StackFloor;
bool Code_StackLowFirst();
inline bool Code_StackLow() {
    char here = 0;
    if (Code_StackFloor) [[likely]]
        return &here < Code_StackFloor;
    return Code_StackLowFirst();
}
// The floor for a thread whose stack holds `now`: what is left below it to
// the stack's end, less a reserve for what runs past the last check (a
// built-in's own calls, an error's report and its window).
const char* Code_StackFloorBelow(const char* now);

// Every way code runs code through the native stack (execute_string and
// execute_file, events performed from code, a script called outside the
// executor's loop) takes a step of the call depth that script calls and with
// statements take, for the time of the run: Code_NestEnter is false (and
// takes no step) when the depth is at kMaxCallDepth or the stack is low, and
// the caller then reports its error instead of running the code.
// The depth now: with statements and script calls running, and the runs
// nested through Code_NestEnter (the executor's record holds it).
extern int& Code_CallDepth;
inline bool Code_NestEnter() {
    if (Code_CallDepth >= kMaxCallDepth || Code_StackLow()) [[unlikely]]
        return false;
    ++Code_CallDepth;
    return true;
}
inline void Code_NestLeave() { --Code_CallDepth; }
struct RCodeNesting {
    const bool ok = Code_NestEnter();
    RCodeNesting() = default;
    RCodeNesting(const RCodeNesting&) = delete;
    RCodeNesting& operator=(const RCodeNesting&) = delete;
    ~RCodeNesting() {
        if (ok) Code_NestLeave();
    }
};

// What a call needs of a script: its compiled code and its name.
struct RScriptRef {
    const CCode* code = nullptr;
    const std::string* name = nullptr;
};
// The script registry answers for an index (false for a bad index or an
// empty slot). Installed by the script registry (Code_SetScriptLookup); the
// test world installs its own. Read-only here: installing goes through the
// setter.
using ScriptLookup = bool (*)(int index, RScriptRef& out);
extern const ScriptLookup& Code_ScriptLookup;
// Installs the lookup (nullptr: none); counts as Code_ScriptsChanged.
void Code_SetScriptLookup(ScriptLookup lookup);
// Call sites remember what the lookup found for them. Whoever changes what it
// answers for an index it answered before (a script replaced, recompiled or
// removed, the registry cleared or grown) calls Code_ScriptsChanged; the
// sites look again on their next call. Installing another lookup counts as a
// change by itself.
void Code_ScriptsChanged();
// A counter of changes the lookup's provider keeps (its registry's), read
// with every call: a change to it counts as Code_ScriptsChanged. Points at a
// zero unless a provider sets it.
extern const uint64_t* Code_ScriptStamp;

// Calls a script: saves and sets the call state (arguments, count, name),
// evaluates the code with `self` and `other`, wraps a failure as "In script
// <name>:", applies the argument-count check (with `check` and the
// argumenterrors setting), and restores the call state. `args` holds at
// least `argc` values (at most 16 are used).
bool Code_CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args,
                     bool check, RValue& result);

// The call state the argument variables read: the 16 argument values of the
// running script (real 0 outside any script), their count and the name.
// The argument variables' setters write through Script_SetArgument, so that
// the call clears what the script wrote when it returns; a caller that
// writes the values directly restores them itself.
RValue* Script_ArgumentValues();
void Script_SetArgument(int index, const RValue& value);  // index 0..15
int Script_ArgumentCount();
// The getter of the built-in variable argument<N>: value N of the running
// script. The executor reads variables registered with these getters
// directly (Script_ArgumentGetter(n) is Script_GetArgument<n>, nullptr
// outside 0..15).
template <int N>
bool Script_GetArgument(CInstance*, int, RValue& val) {
    static_assert(N >= 0 && N < 16);
    val = Script_ArgumentValues()[N];
    return true;
}
using TArgumentGetter = bool (*)(CInstance* inst, int arr, RValue& val);
TArgumentGetter Script_ArgumentGetter(int n);
const std::string& Script_CurrentName();  // "<unknown>" outside any script

// --- extension functions ---
using ExtensionCaller = bool (*)(int id, CInstance* self, CInstance* other, int argc, RValue* args, RValue& result);
extern ExtensionCaller Code_ExtensionCall;
