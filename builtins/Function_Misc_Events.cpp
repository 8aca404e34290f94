// The event, external-library, code-execution, variable-by-name, window,
// debug-message, priority, title and clipboard built-ins: the first rows of
// the miscellaneous family.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/Function_Args.h"
#include "builtins/Function_Misc.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Class.h"
#include "core/Object_Main.h"
#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "core/Support_Text.h"
#include "extensions/Support_DLL.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Clipboard.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_Window.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Variable_Main.h"
#include "ui/Debug_Main.h"

namespace {

using namespace arg;
using Args = RValue*;

// --- events ---

BUILTIN_ROUTINE(F_EventInherited) {
    // The object named by Event_Object is looked up, and its parent's handler for the current
    // Event_Type and Event_Number runs with the same self and other. Nothing runs when that object
    // or its parent does not exist.
    const CObject* obj = Object_Get(Event_Object);
    if (!obj || !Object_Exists(obj->o_parent)) return;
    Event_PerformObject(self, other, obj->o_parent, Event_Type, Event_Number);
}

BUILTIN_ROUTINE(F_EventPerform) { Event_Perform(self, other, Int32(a[0]), Int32(a[1])); }

// User event n is the other-event number kEvUser0 + n, so event_user(0) performs kEvUser0.
BUILTIN_ROUTINE(F_EventUser) { Event_Perform(self, other, kEvOther, Int32(a[0]) + kEvUser0); }

BUILTIN_ROUTINE(F_EventPerformObject) {
    // An unknown object index does nothing and leaves r unchanged.
    if (!Object_Exists(Int32(a[0]))) return;
    Event_PerformObject(self, other, Int32(a[0]), Int32(a[1]), Int32(a[2]));
}

// --- external library functions ---

bool Refused() {
    // Every external routine asks this first. In secure mode it reports a non-fatal runtime error,
    // and the caller returns without touching r.
    if (!SecureMode) return false;
    Error_Runtime("In secure mode you cannot use DLLs", false);
    return true;
}

// Defines a function and reports a failure; the id or -1.
double Define(const RValue& dll, const RValue& name, int calltype, const RValue& restype, const int* types,
              int argnumb) {
    // A restype of 1 asks for a string result, and any other value asks for a real. A negative id
    // is still returned as the result after the error is reported.
    const int id =
        DLL_Define(Text(dll), Text(name), calltype, Int32(restype) == 1 ? kDLLString : kDLLReal, types, argnumb);
    if (id < 0) Error_Runtime("Error defining an external function.", false);
    return id;
}

// Calls function `id` and reports what the call left pending.
void Call(const RValue& id, const RValue* values, int count, RValue& r) {
    // On failure the pending error text is copied before ErrorPending is cleared, then reported
    // again through Error_Runtime.
    if (!DLL_Call(Int32(id), values, count, r)) {
        const std::string text = ErrorText;
        ErrorPending = false;
        Error_Runtime(text, false);
    }
}

// Uses the same coding as restype in Define: 1 is a string and any other value is a real.
int ArgType(const RValue& v) { return Int32(v) == 1 ? kDLLString : kDLLReal; }

BUILTIN_ROUTINE(F_ExternalDefine) {
    if (Refused()) return;
    // The arguments are dll, name, calltype, restype, argnumb and then argnumb type codes, so argc
    // must be exactly argnumb + 5; argnumb 2 needs 7 arguments. Testing argc < 5 first means a[4]
    // is read only when it is present.
    if (argc < 5 || argc != Int32(a[4]) + 5) {
        Error_Runtime("Wrong number of arguments to external_define()", false);
        return;
    }
    const int argnumb = Int32(a[4]);
    if (argnumb < 0 || argnumb > kDLLMaxArgs) {
        Error_Runtime("DLL functions can have at most 16 arguments", false);
        return;
    }
    // The array is zero-filled, so slots past argnumb hold 0 and become kDLLReal in the conversion
    // below.
    std::array<int, kDLLMaxArgs> types{};
    for (int i = 0; i < argnumb; ++i) types[static_cast<std::size_t>(i)] = Int32(a[5 + i]);
    // With more than four arguments every type code must be 0. Any nonzero code is refused, not
    // only 1.
    if (argnumb > 4)
        for (int i = 0; i < argnumb; ++i)
            if (types[static_cast<std::size_t>(i)] != 0) {
                Error_Runtime("DLL functions with more than 4 arguments cannot have string arguments", false);
                return;
            }
    // Converts the whole array, unused slots included, from script codes to DLL type constants.
    for (int& t : types) t = t == 1 ? kDLLString : kDLLReal;
    // The calltype given by the script is passed on, while the numbered forms always use
    // kDLLCdecl.
    r = Define(a[0], a[1], Int32(a[2]), a[3], types.data(), argnumb);
}

BUILTIN_ROUTINE(F_ExternalCall) {
    if (Refused()) return;
    // Without arguments the id is real 0, as every missing argument.
    Call(argc > 0 ? a[0] : RValue(), a + 1, argc - 1, r);
}

BUILTIN_ROUTINE(F_ExternalFree) {
    if (Refused()) return;
    // The library is freed by its file name as text.
    DLL_Free(Text(a[0]));
}

// external_define0 .. external_define4: dll, name, the argument types, restype.
template <int N>
BUILTIN_ROUTINE(F_ExternalDefineTyped) {
    // The arguments are a[0] dll, a[1] name, a[2] .. a[N+1] types and a[2+N] restype. For N 2 the
    // types come from a[2] and a[3] and restype from a[4], which matches the row's count of 5.
    if (Refused()) return;
    std::array<int, kDLLMaxArgs> types{};
    for (int i = 0; i < N; ++i) types[static_cast<std::size_t>(i)] = ArgType(a[2 + i]);
    r = Define(a[0], a[1], kDLLCdecl, a[2 + N], types.data(), N);
}

// external_define5 .. external_define8: dll, name, restype; real arguments.
template <int N>
BUILTIN_ROUTINE(F_ExternalDefineReals) {
    // Only restype at a[2] is read. The zero-filled types array is passed without conversion.
    if (Refused()) return;
    const std::array<int, kDLLMaxArgs> types{};
    r = Define(a[0], a[1], kDLLCdecl, a[2], types.data(), N);
}

template <int N>
BUILTIN_ROUTINE(F_ExternalCallN) {
    if (Refused()) return;
    // a[0] is the id and the next N values are the arguments, so each row's count is N + 1.
    Call(a[0], a + 1, N, r);
}

// --- code given as text ---

// Runs `text` as a program with argument0.. set to the values after the
// first argument; the 16 argument values are restored afterwards.
void ExecuteText(CInstance* self, CInstance* other, int argc, Args a, const std::string& text, const char* failure,
                 RValue& r) {
    // Code that runs itself this way nests on the native stack.
    RCodeNesting nest;
    // When the nesting limit is reached, an error is reported and nothing runs. The argument slots
    // stay untouched.
    if (!nest.ok) {
        Error_Runtime("Script calls nested too deeply.", false);
        return;
    }
    // a[0] is the code itself, so after this clamp at most kMaxFunctionArgs - 1 values reach the
    // slots, and later ones are dropped.
    if (argc > kMaxFunctionArgs) argc = kMaxFunctionArgs;
    RValue* slots = Script_ArgumentValues();
    // The caller's argument values are saved so that they are back in place after the executed
    // code returns.
    std::array<RValue, kMaxFunctionArgs> saved;
    for (int i = 0; i < kMaxFunctionArgs; ++i) saved[static_cast<std::size_t>(i)] = slots[i];
    // Slot i gets a[i + 1]. execute_string(code, 5, "x") sets argument0 to 5 and argument1 to "x",
    // and every other slot to real 0.
    for (int i = 0; i < kMaxFunctionArgs; ++i) slots[i] = i + 1 < argc ? a[i + 1] : RValue();
    {
        // The CCode lives in an inner block, so it is destroyed before the slots are restored.
        CCode code(text, false);
        if (code.Compile()) {
            Code_ExecuteAndReport(self, other, &code, r);
        } else {
            // The caller's heading and the compiler's ErrorText are joined by a carriage return.
            // The pending flag is cleared before Error_Show, and r is left unchanged.
            const std::string message = std::string(failure) + "\r" + ErrorText;
            ErrorPending = false;
            Error_Show(message, false);
        }
    }
    // The slot pointer is fetched again after the run instead of reusing the earlier one.
    slots = Script_ArgumentValues();
    for (int i = 0; i < kMaxFunctionArgs; ++i) slots[i] = saved[static_cast<std::size_t>(i)];
}

BUILTIN_ROUTINE(F_ExecuteString) {
    // Without arguments nothing runs and r is left as it is.
    if (argc <= 0) return;
    ExecuteText(self, other, argc, a, Text(a[0]), "COMPILATION ERROR in string to be executed", r);
}

BUILTIN_ROUTINE(F_ExecuteFile) {
    if (argc <= 0) return;
    // An empty mapped path, a missing file and an unreadable file all report the same error.
    const std::string path = FS_MapPath(Text(a[0]));
    auto bytes = path.empty() || !FS_FileExists(path) ? std::nullopt : FS_ReadFile(path);
    if (!bytes) {
        Error_Runtime("Trying to execute non-existing file.", false);
        return;
    }
    // Each line (ended by CR LF, LF or CR) followed by a carriage return.
    std::string text;
    std::string_view all(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t i = 0;
    // Each line is converted from the ANSI code page. "a\r\nb\n" becomes "a\rb\r": CR LF is one
    // line end, and a final line end adds no empty line. "\n\r" counts as two line ends.
    while (i < all.size()) {
        std::size_t j = all.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = all.size();
        text += Text_FromCodePage(all.substr(i, j - i), kTextAnsiCodePage);
        text += '\r';
        if (j < all.size() && all[j] == '\r' && j + 1 < all.size() && all[j + 1] == '\n') ++j;
        i = j + 1;
    }
    ExecuteText(self, other, argc, a, text, "COMPILATION ERROR in file to be executed", r);
}

// --- variables by name ---

// The combined index of (i) or (i, j); false after reporting a bad index.
bool Index(const RValue* i, const RValue* j, int& arr) {
    // A missing index counts as 0. The upper bound is checked before the sign, so any index of
    // kArrayDim or more reports the first error.
    const int32_t first = i ? Int32(*i) : 0;
    const int32_t second = j ? Int32(*j) : 0;
    if (first >= kArrayDim || second >= kArrayDim) {
        Error_Runtime("Array index >= 32000", false);
        return false;
    }
    if (first < 0 || second < 0) {
        Error_Runtime("Negative array index", false);
        return false;
    }
    // Two indices combine row-major: (3, 5) gives 3 * kArrayDim + 5.
    arr = j ? first * kArrayDim + second : first;
    return true;
}

int VariableId(const RValue& name) { return Variable_GetIndex(Text(name)); }

// Reads the global (or with `local`, self's) variable; real 0 when it has none.
bool Read(CInstance* self, bool local, int id, int arr, RValue& r) {
    RValue v;
    bool ok =
        id < kBuiltInVariableLimit || local ? self && Variable_Get(self, id, arr, v) : Variable_GetGlobal(id, arr, v);
    r = ok ? v : RValue();
    return ok;
}

void Write(CInstance* self, bool local, int id, int arr, const RValue& v) {
    // The same choice as in Read. A local or built-in write without self does nothing.
    if (id < kBuiltInVariableLimit || local) {
        if (self) Variable_Set(self, id, arr, v);
    } else {
        Variable_SetGlobal(id, arr, v);
    }
}

template <bool Local>
BUILTIN_ROUTINE(F_VariableExists) {
    RValue v;
    // Only the success of the read counts, so a variable that holds real 0 still exists. v is
    // scratch.
    r = Read(self, Local, VariableId(a[0]), 0, v) ? 1.0 : 0.0;
}

template <bool Local, int Dims>
BUILTIN_ROUTINE(F_VariableGet) {
    int arr = 0;
    // With Dims 0, element 0 is read. With Dims 1 the index is a[1], and with Dims 2 it is a[1]
    // and a[2]. A bad index leaves r unchanged.
    if (Dims > 0 && !Index(&a[1], Dims == 2 ? &a[2] : nullptr, arr)) return;
    Read(self, Local, VariableId(a[0]), arr, r);
}

template <bool Local, int Dims>
BUILTIN_ROUTINE(F_VariableSet) {
    int arr = 0;
    if (Dims > 0 && !Index(&a[1], Dims == 2 ? &a[2] : nullptr, arr)) return;
    // The value follows the indices: a[1] with no index, a[2] with one and a[3] with two.
    Write(self, Local, VariableId(a[0]), arr, a[1 + Dims]);
}

// --- miscellaneous ---

BUILTIN_ROUTINE(F_WindowHandle) {
    const TGameWindow* w = GR_Window_GetForm();
    // Without a game window the result is 0.
    r = w ? static_cast<double>(w->WindowId()) : 0.0;
}

BUILTIN_ROUTINE(F_ShowDebugMessage) { Debug_AddMessage(Function_DebugText(a[0])); }

BUILTIN_ROUTINE(F_SetProgramPriority) {
    // The process can be raised (above normal, high) or kept normal; the
    // real-time class is taken as high, and the lowered classes as normal,
    // because a lowered process could not return to normal later.
    switch (Int32(a[0])) {
    // Any value other than 1, 2 or 3, negatives included, selects level 0.
    case 1: Process_SetPriority(1); break;
    case 2:
    case 3: Process_SetPriority(2); break;
    default: Process_SetPriority(0); break;
    }
}

BUILTIN_ROUTINE(F_SetApplicationTitle) {
    // A non-string argument leaves the title unchanged and is not converted.
    if (a[0].IsString()) Application().Title = a[0].str;
}

BUILTIN_ROUTINE(F_ClipboardHasText) { r = Clipboard_HasText() ? 1.0 : 0.0; }
BUILTIN_ROUTINE(F_ClipboardSetText) { Clipboard_SetText(Text(a[0])); }
BUILTIN_ROUTINE(F_ClipboardGetText) { r.SetString(Clipboard_GetText()); }

BUILTIN_ROUTINE(F_GetFunctionAddress) {
    int id = -1;
    r = -1.0;
    // r stays -1 for an unknown name, for ids at or above kScriptCallableBase and for rows without
    // a routine. Otherwise the routine pointer itself is returned as a real.
    if (!Function_Find(Text(a[0]), id) || id < 0 || id >= kScriptCallableBase) return;
    if (TRoutine routine = Function_Get(id).f_routine) r = static_cast<double>(reinterpret_cast<uintptr_t>(routine));
}

// The number after each routine matches the arguments it reads. It is -1 for the four routines
// that read argc themselves.
const RFunctionRow kRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"get_function_address", F_GetFunctionAddress, 1},
    {"external_define0", F_ExternalDefineTyped<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineTyped<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineTyped<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineTyped<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineTyped<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineReals<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineReals<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineReals<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineReals<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
    {"execute_string", F_ExecuteString, -1},
    {"execute_file", F_ExecuteFile, -1},
    {"window_handle", F_WindowHandle, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"variable_global_exists", F_VariableExists<false>, 1},
    {"variable_global_get", F_VariableGet<false, 0>, 1},
    {"variable_global_array_get", F_VariableGet<false, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_global_set", F_VariableSet<false, 0>, 2},
    {"variable_global_array_set", F_VariableSet<false, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<false, 2>, 4},
    {"variable_local_exists", F_VariableExists<true>, 1},
    {"variable_local_get", F_VariableGet<true, 0>, 1},
    {"variable_local_array_get", F_VariableGet<true, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_local_set", F_VariableSet<true, 0>, 2},
    {"variable_local_array_set", F_VariableSet<true, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<true, 2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};
// Fails the build when a row is added or dropped without updating the family's count.
static_assert(sizeof kRows / sizeof kRows[0] == 49);

}  // namespace

std::string Function_DebugText(const RValue& v) {
    if (v.IsString()) return v.str;
    const double x = v.val;
    // Whole reals below 9.2e18 in magnitude fit an int64 and print as integers: 3.0 gives "3" and
    // -0.0 gives "0".
    if (std::isfinite(x) && std::nearbyint(x) == x && std::fabs(x) < 9.2e18) return std::to_string(Value_RoundInt64(x));
    if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
    char buf[64];
    if (std::fabs(x) >= 1e10) {
        // Ten significant digits in exponent form, trailing zeros dropped.
        std::snprintf(buf, sizeof buf, "%.9E", x);
        std::string s(buf);
        const std::size_t e = s.find('E');
        std::string mant = s.substr(0, e);
        while (!mant.empty() && mant.back() == '0') mant.pop_back();
        if (!mant.empty() && mant.back() == '.') mant.pop_back();
        // 12345678901.5 prints as "1.234567890E+10". The mantissa trims to "1.23456789" and the
        // exponent reads as 10, giving "1.23456789E10".
        const int exponent = std::stoi(s.substr(e + 1));
        return mant + "E" + std::to_string(exponent);
    }
    // Rounded to ten significant digits, then to two decimals, each time
    // with halves away from zero, on the decimal digits.
    std::snprintf(buf, sizeof buf, "%.9e", std::fabs(x));
    std::string digits;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    // 2.675 prints as "2.675000000e+00", so digits is "2675000000" and the exponent is 0. Because
    // rounding works on these printed digits rather than the binary value, 2.675 gives "2.68".
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // digits d0 d1 ... stand for d0.d1... x 10^exponent; keep the integer
    // digits and two decimals.
    int keep = exponent + 3;
    std::string kept;
    // keep is negative when the exponent is -4 or less, that is below 0.001 in magnitude, and the
    // result is "0.00". At exponent -3, 0.005 keeps no digit, but the carry below makes it "0.01".
    if (keep < 0) {
        kept = "";
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
        while (static_cast<int>(kept.size()) < keep) kept += '0';
        if (keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5') {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (kept[static_cast<std::size_t>(i)] == '9') {
                    kept[static_cast<std::size_t>(i)] = '0';
                } else {
                    ++kept[static_cast<std::size_t>(i)];
                    break;
                }
            }
            // A carry past the leading digit adds one: 9.995 keeps "999", carries to "1000" and
            // prints "10.00".
            if (i < 0) kept.insert(kept.begin(), '1');
        }
    }
    while (kept.size() < 3) kept.insert(kept.begin(), '0');
    std::string out = kept.substr(0, kept.size() - 2) + "." + kept.substr(kept.size() - 2);
    // The minus sign is added only when a nonzero digit remains, so -0.001 prints "0.00", not
    // "-0.00".
    if (x < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

void Function_Misc_Events_Register() { Function_AddRows(kRows); }
