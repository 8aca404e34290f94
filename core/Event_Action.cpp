/*
 * Performs one action for self and other. Execution type 1 calls a routine chosen by callable id;
 * every other type goes to Action_PerformCode, which runs code only for type 2. Argument values
 * come from Action_ArgumentValue. Errors that calls and evaluations leave pending are reported as
 * non-fatal run-time errors through ReportPending. The file also stores and runs the library
 * initialisation code.
 */
#include "core/Event_Action.h"

#include <array>
#include <memory>

#include "core/Action_Class.h"
#include "core/Instance_Class.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"

// This is set from the action before each call or code run. CallFunction leaves it set afterwards,
// while Action_RunCode puts the previous value back.
bool ArgumentRelative = false;
std::vector<std::string> Library_InitCode;

namespace {

using TArgs = std::array<RValue, kMaxFunctionArgs>;

// The text is copied before the flag is cleared, so Error_Runtime already sees no error pending.
// When no error is pending, nothing is reported.
void ReportPending() {
    if (!ErrorPending) return;
    std::string text = ErrorText;
    ErrorPending = false;
    Error_Runtime(text, false);
}

int FillArguments(CInstance* self, CInstance* other, const CAction* a, TArgs& args) {
    int n = a->act_argumentcount;
    // Only the first n slots of args are filled; the remaining slots keep their default values.
    if (n > kActionMaxArgs) n = kActionMaxArgs;
    for (int i = 0; i < n; ++i) Action_ArgumentValue(self, other, a, i, args[static_cast<std::size_t>(i)]);
    return n;
}

// Calls the action's function by callable id.
void CallFunction(CInstance* self, CInstance* other, const CAction* a, RValue& result) {
    ArgumentRelative = a->act_userelative ? a->act_relative : false;
    TArgs args;
    int argc = FillArguments(self, other, a, args);
    int id = a->act_functionid;
    // Zero is the result whenever nothing gets called: an unknown id, no extension hook, or a
    // built-in row without a routine.
    result.SetReal(0);
    // The ranges are checked from the highest base down. For example, kScriptCallableBase + 3
    // fails the extension test and calls script 3.
    if (id >= kExtensionCallableBase) {
        if (Code_ExtensionCall &&
            !Code_ExtensionCall(id - kExtensionCallableBase, self, other, argc, args.data(), result))
            ReportPending();
    } else if (id >= kScriptCallableBase) {
        if (!Script_Call(id - kScriptCallableBase, self, other, argc, args.data(), true, result)) ReportPending();
    } else if (id >= 0 && id < Function_Count()) {
        if (TRoutine routine = Function_Get(id).f_routine) routine(self, other, argc, args.data(), result);
    }
}

}  // namespace

void Action_ArgumentValue(CInstance* self, CInstance* other, const CAction* a, int i, RValue& out) {
    // An index outside 0..kActionMaxArgs-1 yields a default RValue rather than reading the arrays.
    if (i < 0 || i >= kActionMaxArgs) {
        out = RValue();
        return;
    }
    const CCode* code = a->act_argcode[static_cast<std::size_t>(i)].get();
    if (!code) {
        out = a->act_argvalue[static_cast<std::size_t>(i)];
        return;
    }
    // The value is reset first, so a failed evaluation yields whatever Code_Evaluate left in it.
    out = RValue();
    if (!Code_Evaluate(self, other, code, out)) ReportPending();
}

namespace {
// The code form with n argument values swapped in around the run.
[[gnu::noinline]] void PerformCodeWithArguments(CInstance* self, CInstance* other, const CAction* a, int n,
                                                RValue& result) {
    std::array<RValue, kActionMaxArgs> saved, given;
    // All the given values are evaluated before any slot is swapped, so argument expressions still
    // see the caller's argument values.
    for (int i = 0; i < n; ++i) Action_ArgumentValue(self, other, a, i, given[static_cast<std::size_t>(i)]);
    RValue* values = Script_ArgumentValues();
    for (int i = 0; i < n; ++i) {
        saved[static_cast<std::size_t>(i)] = std::move(values[i]);
        values[i] = std::move(given[static_cast<std::size_t>(i)]);
    }
    Action_RunCode(self, other, a, result);
    values = Script_ArgumentValues();
    // Slots 0..n-1 get their saved values back after the run, whatever the code stored in them.
    for (int i = 0; i < n; ++i) values[i] = std::move(saved[static_cast<std::size_t>(i)]);
}
}  // namespace

void Action_PerformCode(CInstance* self, CInstance* other, const CAction* a, RValue& result) {
    // Any execution type other than 2 does nothing and leaves result untouched.
    if (a->act_exetype != 2) return;
    int n = a->act_argumentcount;
    if (n > kActionMaxArgs) n = kActionMaxArgs;
    // the common code action: no argument values to swap in and out
    if (n <= 0) Action_RunCode(self, other, a, result);
    else PerformCodeWithArguments(self, other, a, n, result);
}

void Action_Perform(CInstance* self, CInstance* other, const CAction* a) {
    RValue result;
    if (a->act_exetype == 1) CallFunction(self, other, a, result);
    else Action_PerformCode(self, other, a, result);
}

bool Action_Question(CInstance* self, CInstance* other, const CAction* a) {
    RValue result;
    if (a->act_exetype == 1) CallFunction(self, other, a, result);
    else Action_PerformCode(self, other, a, result);
    bool answer = Value_IsTrue(result);
    // With act_isnot set, a true result becomes false, and the reverse.
    return a->act_isnot ? !answer : answer;
}

bool Library_LoadInitCode(CStream& s) {
    // The list is cleared first, so a wrong version leaves it empty.
    Library_InitCode.clear();
    if (s.ReadInteger() != kVersionInitCode) return false;
    int32_t count = s.ReadInteger();
    s.Require(int64_t(count) * 4);
    Library_InitCode.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) Library_InitCode.push_back(s.ReadString());
    return true;
}

void Library_RunInitCode() {
    for (const std::string& text : Library_InitCode) {
        if (text.empty()) continue;
        auto code = std::make_unique<CCode>(text, false);
        // On a failed compile, the error text is copied and the pending flag cleared before
        // Error_Show, and the loop moves on to the next piece.
        if (!code->Compile()) {
            std::string err = ErrorText;
            ErrorPending = false;
            Error_Show("COMPILATION ERROR in library initialization code\r" + err, true);
            continue;
        }
        // Each piece gets its own temporary instance as both self and other; the instance is freed
        // at the end of that iteration.
        auto temp = std::make_unique<CInstance>(0, 0, 0, 0);
        RValue result;
        Code_ExecuteAndReport(temp.get(), temp.get(), code.get(), result);
    }
}
