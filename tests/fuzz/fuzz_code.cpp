// Code text: compiled as a program and as an expression; what compiles is run
// when it cannot loop (no loop or with statement) and calls only functions without outside effects (the
// arithmetic, text and data-structure families, dates from given values,
// variable access), in a room with a few instances, so that every input runs
// a bounded time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "script/Code_Exec.h"
#include "script/Code_Main.h"
#include "script/Constant_Main.h"
#include "script/Variable_Main.h"
#include "tests/fuzz/Fuzz_Support.h"

namespace {

// Whether code may call a built-in. A name with one of the four prefixes passes unless it is one
// of the listed exclusions; any other name passes only if it is in the arithmetic set. For
// example, "ds_list_add" passes, "date_current_time" fails, and "instance_create" fails.
bool Allowed(const std::string& name) {
    // These names carry an allowed prefix, so they must be refused here, before the prefix test
    // returns true for them.
    static const std::unordered_set<std::string> kExcluded = {"date_current_datetime", "date_current_date",
                                                              "date_current_time", "date_is_today", "randomize"};
    // rfind at position 0 is a prefix test. The first prefix that matches decides, so the
    // arithmetic set is never consulted for these families.
    for (const char* family : {"ds_", "string", "date_", "variable_"})
        if (name.rfind(family, 0) == 0) return !kExcluded.count(name);
    // The arithmetic family, a row at a time.
    static const std::unordered_set<std::string> kMath = {"is_real",
                                                          "is_string",
                                                          "random",
                                                          "random_range",
                                                          "irandom",
                                                          "irandom_range",
                                                          "random_set_seed",
                                                          "abs",
                                                          "round",
                                                          "floor",
                                                          "ceil",
                                                          "sign",
                                                          "frac",
                                                          "sqrt",
                                                          "sqr",
                                                          "exp",
                                                          "ln",
                                                          "log2",
                                                          "log10",
                                                          "sin",
                                                          "cos",
                                                          "tan",
                                                          "arcsin",
                                                          "arccos",
                                                          "arctan",
                                                          "arctan2",
                                                          "degtorad",
                                                          "radtodeg",
                                                          "power",
                                                          "logn",
                                                          "min",
                                                          "max",
                                                          "min3",
                                                          "max3",
                                                          "mean",
                                                          "median",
                                                          "choose",
                                                          "real",
                                                          "chr",
                                                          "ansi_char",
                                                          "ord",
                                                          "dot_product",
                                                          "point_distance",
                                                          "point_direction",
                                                          "lengthdir_x",
                                                          "lengthdir_y",
                                                          "dot_product_3d",
                                                          "point_distance_3d"};
    // Names with no allowed prefix that are outside this set are refused.
    return kMath.count(name) != 0;
}

// Whether the tree holds no loop and no call outside the allowed rows; counts
// the calls that make a container.
bool Runnable(const RToken& t, int& creates) {
    // Checks the node's own kind first, then every child. One refused node anywhere refuses the
    // whole tree. The count may then be partial, but nothing runs.
    switch (t.kind) {
    case tkWhile:
    case tkDo:
    case tkFor:
    case tkRepeat:
    case tkWith: return false;  // a with statement loops over instances, nested ones multiply
    case tkCall: {
        // Indexes outside the built-in table are refused, because their code is not in that table.
        if (t.ind < 0 || t.ind >= Function_Count()) return false;  // scripts and extension functions
        const std::string& name = Function_Get(t.ind).f_name;
        if (!Allowed(name)) return false;
        // One call such as ds_map_create adds 1. With loops refused, each call in the tree runs at
        // most once, so the count bounds how many containers a run can make. It is a total over
        // all kinds.
        if (name.rfind("ds_", 0) == 0 && (name.find("_create") != std::string::npos)) ++creates;
        break;
    }
    default: break;
    }
    // A child's refusal propagates upward unchanged.
    for (const RToken& c : t.items)
        if (!Runnable(c, creates)) return false;
    return true;
}

// Destroys the containers a run may have made (ids below `count` of each kind).
void DestroyContainers(int count) {
    // Each kind is spliced into "ds_<kind>_destroy". A kind without such a function is skipped at
    // the next step.
    static const char* kKinds[] = {"stack", "queue", "list", "map", "priority", "grid"};
    for (const char* kind : kKinds) {
        int id = -1;
        if (!Function_Find(std::string("ds_") + kind + "_destroy", id) || id < 0) continue;
        const RFunction& f = Function_Get(id);
        // Every id from 0 to count-1 is destroyed for each kind, because `count` is a total over
        // all kinds. When nothing was created, the count is 0 and no call is made.
        for (int i = 0; i < count; ++i) {
            RValue args[kMaxFunctionArgs];
            args[0] = RValue(static_cast<double>(i));
            RValue result;
            f.f_routine(nullptr, nullptr, 1, args, result);
        }
    }
    // Clears any error the destroy calls left, so the next run starts without one pending.
    ErrorPending = false;
}

// Compiles the text, then runs it only if Runnable accepts the tree, and afterwards destroys the
// containers the run may have made.
void CompileAndRun(const std::string& text, bool expression, CInstance* self, CInstance* other) {
    CCode code(text, expression);
    if (!code.Compile()) {
        // A compile failure sets the pending error, which is cleared so that the second compile of
        // the same input is not affected.
        ErrorPending = false;
        return;
    }
    int creates = 0;
    // A refused tree is neither run nor followed by destroys, since it made nothing.
    if (!Runnable(code.Token(), creates)) return;
    RValue result;
    if (expression) Code_Evaluate(self, other, &code, result);
    else Code_Execute(self, other, &code, result);
    // Runtime errors from the code are expected and cleared, so they do not carry over to the next
    // run.
    ErrorPending = false;
    DestroyContainers(creates);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fuzz::TInFolder in;
    fuzz::Start();
    // The constant hooks are installed only on the first input; a static initialiser runs once per
    // program.
    static bool hooks = [] {
        Constant_InstallHooks();
        return true;
    }();
    (void)hooks;
    // Globals are reset so that one input's global variables never reach the next.
    Variable_ResetGlobals();
    auto room = std::make_unique<CRoom>();
    // The room is current only during the runs. It is set back to null before `room` is destroyed
    // at the end of the function, so the pointer never outlives it.
    Run_CurrentRoom = room.get();
    // The first two instances serve as self and other. The third only adds another instance to the
    // room.
    CInstance* self = room->AddInstance(10, 20, 0);
    CInstance* other = room->AddInstance(30, 40, 1);
    room->AddInstance(50, 60, 0);
    const std::string text(fuzz::Text(data, size));
    // The same text is compiled twice: once as a program and then once as an expression.
    CompileAndRun(text, false, self, other);
    CompileAndRun(text, true, self, other);
    Run_CurrentRoom = nullptr;
    return 0;
}
