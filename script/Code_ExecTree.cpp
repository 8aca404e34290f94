// The tree executor, kept beside the instruction executor while the two are
// compared: one switch over the compact node array for statements (Exec,
// giving a result code) and one for expressions (Eval, giving a value).
// Result codes: 0 normal, -1 error (pending), -2 exit, -3 break, -4 continue.
#include "script/Code_ExecState.h"

#include <pthread.h>

#include <array>
#include <memory>
#include <utility>

#include "core/Instance_Class.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "script/Code_Error.h"
#include "script/Code_ExecProgram.h"
#include "script/Code_Function.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"
#include "script/Variable_Main.h"

namespace {
using code_state::ScriptGeneration;

// Result codes of Exec. Any code other than rcNormal stops the enclosing block and is passed
// outward. Loops, switch and with turn rcBreak into rcNormal where they end. rcExit (exit or
// return) runs all the way out, so RunProgram ends with the result already set. Callers of the
// executor only test for rcError.
enum : int { rcNormal = 0, rcError = -1, rcExit = -2, rcBreak = -3, rcContinue = -4 };

// Makes v the real d. The string is cleared only when it is not already empty, so a real never
// carries stale text that CopyValue or a string comparison could pick up.
inline void SetReal(RValue& v, double d) {
    v.kind = 0;
    v.val = d;
    if (!v.str.empty()) v.str.clear();
}

// Copies kind, real and string. A real source goes through SetReal, so a destination that held a
// string drops its text instead of being assigned an empty one. A string source copies val as well
// as str.
[[gnu::always_inline]] inline void CopyValue(RValue& dst, const RValue& src) {
    if (src.kind == 0) {
        SetReal(dst, src.val);
    } else {
        dst.kind = 1;
        dst.val = src.val;
        dst.str = src.str;
    }
}

// --- the call state of scripts (shared with the instruction executor) ---
RValue*& g_argumentValues = code_state::argumentValues;
// These are references into code_state, so the instruction executor and this one read and write
// the same argument frame, count, name, depth and written flag. A script called from either side
// sees the state the other set.
int& g_argumentCount = code_state::argumentCount;
const std::string*& g_scriptName = code_state::scriptName;
int& g_callDepth = code_state::callDepth;
bool& g_argumentsWritten = code_state::argumentsWritten;  // the running script wrote one of its arguments

// --- pooled storage: argument frames, local slots, with snapshots ---
// Argument frames of 16 values live in fixed chunks so that a frame never
// moves while a call runs; unused values are kept at real 0.
constexpr std::size_t kFramesPerChunk = 64;
// This file only appends chunks and never frees them, so a frame's values stay at the same address
// while any call using them runs. A chunk reached again after PrevArgChunk is reused, not
// reallocated.
std::vector<std::unique_ptr<RValue[]>> g_argChunks;
std::size_t g_argChunk = 0;   // the chunk frames are taken from
RValue* g_argNext = nullptr;  // its next free frame
RValue* g_argEnd = nullptr;   // its end

// A new chunk of frames when the current one is full (or none is taken yet).
[[gnu::noinline]] RValue* NextArgChunk() {
    // A null g_argNext means no frame was ever taken, so the first chunk is 0. Otherwise the next
    // index is used, and its array is allocated only if the vector does not hold it yet. The
    // values of a new chunk come from RValue's default constructor.
    std::size_t chunk = g_argNext ? g_argChunk + 1 : 0;
    if (chunk >= g_argChunks.size())
        g_argChunks.push_back(std::make_unique<RValue[]>(kFramesPerChunk * kMaxFunctionArgs));
    g_argChunk = chunk;
    g_argNext = g_argChunks[chunk].get();
    g_argEnd = g_argNext + kFramesPerChunk * kMaxFunctionArgs;
    return g_argNext;
}
// The frame that began a chunk ends: back to the previous chunk, which was
// full; the first chunk stays current, empty.
[[gnu::noinline]] void PrevArgChunk(RValue* values) {
    // In chunk 0 the ending frame is the chunk's first frame, so the next free frame goes back to
    // the chunk's start. g_argEnd stays as it is.
    if (g_argChunk == 0) {
        g_argNext = values;
        return;
    }
    // The previous chunk was full when this frame moved on, so its next free frame is its end. The
    // next ArgFrame there sees values == g_argEnd and moves forward again into the chunk already
    // allocated.
    --g_argChunk;
    g_argEnd = g_argChunks[g_argChunk].get() + kFramesPerChunk * kMaxFunctionArgs;
    g_argNext = g_argEnd;
}

// A frame of 16 values for one call; released in reverse order.
struct ArgFrame {
    RValue* values;
    int used = 0;
    bool newChunk = false;  // the frame began a chunk

    // At startup g_argNext and g_argEnd are both null and therefore equal, so the very first frame
    // also goes through NextArgChunk, which then picks chunk 0.
    [[gnu::always_inline]] ArgFrame() : values(g_argNext) {
        if (values == g_argEnd) [[unlikely]] {
            newChunk = true;
            values = NextArgChunk();
        }
        // Each frame takes kMaxFunctionArgs consecutive values (the 16 that the header's argument
        // API exposes).
        g_argNext = values + kMaxFunctionArgs;
    }
    [[gnu::always_inline]] ~ArgFrame() {
        // Only the first `used` values are reset to real 0. This keeps the rule that unused values
        // are real 0 for the next call, so any code that writes past `used` must raise it
        // (ScriptCall sets it to all 16 when the script wrote its arguments).
        for (int k = 0; k < used; ++k) SetReal(values[k], 0);
        // A frame that began a chunk hands the position back to the previous chunk. Any other
        // frame just moves g_argNext back to itself.
        if (newChunk) [[unlikely]]
            PrevArgChunk(values);
        else g_argNext = values;
    }
    ArgFrame(const ArgFrame&) = delete;
    ArgFrame& operator=(const ArgFrame&) = delete;
};

// A local variable of one run. `defined` false means the code has not assigned it yet in this run,
// and readers treat the slot as missing. `var` holds the simple value and any array elements.
struct LocalSlot {
    bool defined = false;
    RVariable var;
};
// Local slots come from fixed chunks (a frame never moves while its code
// runs); a code with more locals than a chunk holds gets its own array.
constexpr std::size_t kLocalChunk = 256;
// Executors take consecutive runs of slots from the current chunk. When a run does not fit, they
// move to the next chunk and leave the rest of the current one unused until they return.
std::vector<std::unique_ptr<LocalSlot[]>> g_localChunks;
std::size_t g_localChunk = 0;  // the chunk frames are taken from
std::size_t g_localUsed = 0;   // slots in use in it

// The rare storage of a running executor: the slots of a code with more
// locals than a chunk holds, and locals reached only through a computed
// qualifier. Executors nest, so their spills form a stack, innermost last.
struct RSpill {
    // Set only when the code has more than kLocalChunk locals; those slots live here instead of a
    // chunk.
    std::unique_ptr<LocalSlot[]> own;
    // Locals found by id through a computed qualifier that are not among the code's own slots.
    // They are created on first write and searched linearly by id.
    std::vector<LocalSlot> extra;
};
// Each executor that needs a spill pushes one here. DropSpill pops the last entry, which relies on
// executors being destroyed in reverse order of creation.
std::vector<std::unique_ptr<RSpill>> g_spills;
[[gnu::noinline]] void DropSpill() { g_spills.pop_back(); }

// A shared snapshot stack for with statements. Each with appends its instances above its base and
// truncates back to that base when done, so a with nested in the body stacks its own snapshot
// above the outer one.
std::vector<CInstance*> g_withStack;

// The value a number read goes through (getters never run code).
RValue g_scratch;

// Forwards to code_state, so both executors use the same stack floor.
inline bool StackLow() { return code_state::StackLow(); }

// Declared here because Executor::ScriptCall and Call use it. It is defined after Tree_Execute.
[[gnu::always_inline]] inline bool CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc,
                                              RValue* values, bool check, RValue& result);

// A script called with the wrong number of arguments: the error pending, false.
[[gnu::noinline]] bool ArgumentCountError(const std::string& name, int need, bool array, int argc) {
    // Example: a script needing 2 arguments, not by index, called with 3 reads "Script requires 2
    // arguments, 3 have been supplied." With array set it reads "at least 2". The \r separates
    // lines of the message.
    ErrorText = "Illegal argument count calling script \"" + name + "\".\rScript requires " +
                (array ? "at least " : "") + std::to_string(need) + " arguments, " + std::to_string(argc) +
                " have been supplied.";
    ErrorPending = true;
    return false;
}

// Runs one compact program for one self, other and result slot. It owns its local slots from
// construction to destruction, and its statement and expression switches call each other
// recursively on the machine stack.
class Executor {
public:
    [[gnu::always_inline]] Executor(CInstance* self, CInstance* other, const CCode* code, const RExecProgram& p,
                                    RValue& result)
        : e_self(self), e_other(other), e_code(code), e_p(p), e_kids(p.kidp.data()), e_result(&result) {
        // One slot per entry of localIds. Code without locals takes no slots, and the destructor
        // then restores nothing.
        e_nlocals = e_p.localIds.size();
        if (!e_nlocals) return;
        // Too many locals for a chunk: the slots go in a spill array of their own. The chunk
        // position is not saved, and the destructor skips clearing because the array is freed with
        // the spill.
        if (e_nlocals > kLocalChunk) {
            Spill().own = std::make_unique<LocalSlot[]>(e_nlocals);
            e_locals = e_spill->own.get();
            return;
        }
        // The chunk and its use count are saved so the destructor can give back exactly these
        // slots. That rewind is only right because executors end in reverse order.
        e_savedChunk = g_localChunk;
        e_savedUsed = g_localUsed;
        // Example: 200 slots used and 100 needed gives 300 > 256, so the frame starts at slot 0 of
        // the next chunk.
        if (g_localUsed + e_nlocals > kLocalChunk) {
            ++g_localChunk;
            g_localUsed = 0;
        }
        // At most one chunk is appended here, since a frame holding up to kLocalChunk slots always
        // fits an empty chunk.
        if (g_localChunk >= g_localChunks.size()) g_localChunks.push_back(std::make_unique<LocalSlot[]>(kLocalChunk));
        e_locals = g_localChunks[g_localChunk].get() + g_localUsed;
        g_localUsed += e_nlocals;
    }
    [[gnu::always_inline]] ~Executor() {
        // Returned slots are reset to undefined, real 0, no array elements, so the next frame
        // using them starts as if fresh. Slots from a spill's own array need no reset; they are
        // freed with it.
        if (e_nlocals && !(e_spill && e_spill->own)) {
            for (std::size_t k = 0; k < e_nlocals; ++k) {
                LocalSlot& s = e_locals[k];
                s.defined = false;
                SetReal(s.var.simplevalue, 0);
                s.var.value.clear();
            }
            g_localChunk = e_savedChunk;
            g_localUsed = e_savedUsed;
        }
        // A spill is created either for the own array or lazily for extra locals, and is popped
        // here in both cases.
        if (e_spill) [[unlikely]]
            DropSpill();
    }

    // Runs statement code. The empty program does nothing, and a root that is not a block fails
    // with a positioned error. Exit and return give rcExit, which callers treat as success.
    [[gnu::always_inline]] int RunProgram() {
        const XNode& root = e_p.nodes[static_cast<std::size_t>(e_p.root)];
        if (root.op == xEmptyProgram) return rcNormal;
        if (root.op != xBlock) return Fail(root.pos, "This is not a program.");
        return Exec(root);
    }
    // Runs expression code: the root's value goes straight into the result.
    bool RunExpression() { return Eval(e_p.nodes[static_cast<std::size_t>(e_p.root)], *e_result); }

private:
    // Records the error against the code and position through Error_InCode. Fail returns rcError
    // for statements, FailB returns false for expressions and conditions.
    int Fail(int pos, const std::string& message) {
        Error_InCode(e_code, pos, message);
        return rcError;
    }
    bool FailB(int pos, const std::string& message) {
        Error_InCode(e_code, pos, message);
        return false;
    }
    // Reads children through the kidp pointer array, one load instead of looking up kids and then
    // nodes.
    const XNode& Kid(const XNode& n, int k) const { return *e_kids[n.first + k]; }
    LocalSlot& Local(int slot) { return e_locals[slot]; }

    // A condition: a real into d, or the message for a string. The common
    // test, a local or an argument compared with a constant, inline.
    [[gnu::always_inline]] bool Condition(const XNode& n, const char* message, bool& truth) {
        // shape >= shLocalRC covers both shLocalRC and shArgRC by the enum's order. Example: local
        // i = 3 tested as i < 10 gives ApplyNum(opLess, 3, 10) > 0 with a = 1, so truth is true.
        // An undefined local, a string value or a zero divisor goes the slow way.
        if (n.shape >= shLocalRC) {
            const RValue* v = nullptr;
            if (n.shape == shLocalRC) {
                const LocalSlot& s = e_locals[n.slot];
                if (s.defined) v = &s.var.simplevalue;
            } else {
                v = &g_argumentValues[n.slot];
            }
            if (v && v->kind == 0) {
                double a = v->val;
                if (ApplyNum(n.sub, a, n.d) > 0) {
                    truth = a >= 0.5;
                    return true;
                }
            }
        }
        return ConditionSlow(n, message, truth);
    }
    [[gnu::noinline]] bool ConditionSlow(const XNode& n, const char* message, bool& truth) {
        // A built-in variable compared with a constant. BuiltinNum -1 means the error is already
        // pending; 0 (a string) falls through to the general evaluation.
        if (n.op == xBinaryRC) {
            const XNode& l = Kid(n, 0);
            if (l.op == xBuiltin) {
                double a;
                int r = BuiltinNum(l, a);
                if (r < 0) return false;
                if (r > 0 && ApplyNum(n.sub, a, n.d) > 0) {
                    truth = a >= 0.5;
                    return true;
                }
            }
        }
        // Pure subtrees have no side effects, so a 0 from Num (not all reals) can safely be
        // evaluated again below.
        if (n.pure) {
            double d;
            int r = Num(n, d);
            if (r < 0) return false;
            if (r > 0) {
                truth = d >= 0.5;
                return true;
            }
        }
        // The general way. Only a string value fails, with the caller's message; a real counts as
        // true at 0.5 or above.
        RValue v;
        if (!Eval(n, v)) return false;
        if (v.kind != 0) return FailB(n.pos, message);
        truth = v.val >= 0.5;
        return true;
    }

    // --- statements ---
    // Statements: a thin dispatcher, each statement kind in its own routine.
    [[gnu::always_inline]] int Exec(const XNode& n) {
        // Call and script statements write into e_result, which is how the last call statement
        // becomes the code's result. Return evaluates into e_result and then gives rcExit, so no
        // later statement overwrites it.
        switch (n.op) {
        case xBlock: return ExecBlock(n);
        case xAssign: return Assign(n);
        case xAsgLocal: return ExecAsgLocal(n);
        case xAsgSelf: return ExecAsgSelf(n);
        case xCall: return Call(n, *e_result) ? rcNormal : rcError;
        case xScript: return ScriptCall(n, *e_result) ? rcNormal : rcError;
        case xIf: return ExecIf(n);
        case xWhile: return ExecWhile(n);
        case xDo: return ExecDo(n);
        case xFor: return ExecFor(n);
        case xRepeat: return ExecRepeat(n);
        case xExit: return rcExit;
        case xReturn: return Operand(Kid(n, 0), *e_result) ? rcExit : rcError;
        case xBreak: return rcBreak;
        case xContinue: return rcContinue;
        case xWith: return With(n);
        case xSwitch: return Switch(n);
        case xVarDecl:
        case xEmpty: return rcNormal;
        default: return ExecOther(n);
        }
    }

    // Stops at the first statement giving anything but rcNormal, so break, continue, exit and
    // errors reach the statement that handles them.
    [[gnu::noinline]] int ExecBlock(const XNode& n) {
        for (int k = 0; k < n.n; ++k) {
            int r = Exec(Kid(n, k));
            if (r != rcNormal) return r;
        }
        return rcNormal;
    }

    [[gnu::noinline]] int ExecAsgLocal(const XNode& n) {
        // vk marks a value known without evaluation. This path only serves compound operators,
        // applying the binary operator in n.c to the target's real in place. Example: i += 1 with
        // i = 4 and vk 1 sets i and the result to 5.
        if (n.vk != 0) {
            double d;
            bool have = true;
            if (n.vk == 1) {
                d = n.d;
            } else {
                const LocalSlot& v = e_locals[n.v];
                // vk 2 reads another local. An undefined or string source clears `have`, and the
                // general path then handles it.
                have = v.defined && v.var.simplevalue.kind == 0;
                d = v.var.simplevalue.val;
            }
            LocalSlot& s = e_locals[n.slot];
            RValue& t = s.var.simplevalue;
            if (have && s.defined && t.kind == 0 && n.sub != tkAssign && ApplyNum(n.c, t.val, d) > 0) {
                SetReal(*e_result, t.val);
                return rcNormal;
            }
        }
        // A pure numeric value of any shape. Num has no side effects, so when this path declines,
        // Assign can evaluate the value again.
        const XNode& vn = Kid(n, 1);
        double d;
        int r = vn.pure ? Num(vn, d) : 0;
        if (r < 0) return rcError;
        if (r > 0) {
            const XNode& target = Kid(n, 0);
            LocalSlot& s = Local(target.b);
            // A plain assignment defines the slot and records its variable id, so a later
            // LocalById search by id finds it.
            if (n.sub == tkAssign) {
                s.defined = true;
                s.var.ind = target.a;
                SetReal(s.var.simplevalue, d);
                SetReal(*e_result, d);
                return rcNormal;
            }
            RValue& v = s.var.simplevalue;
            // A compound assignment in place needs the target defined and real. An undefined
            // target goes to Assign, which reports the unknown variable or applies undefinedzero.
            if (s.defined && v.kind == 0 && ApplyNum(n.c, v.val, d) > 0) {
                SetReal(*e_result, v.val);
                return rcNormal;
            }
        }
        return Assign(n);
    }

    // Fast assignment to an unqualified user variable of self. Globals are left to Assign. Slot
    // creates the variable for a plain assignment; Lookup leaves a missing one for Assign to
    // report.
    [[gnu::noinline]] int ExecAsgSelf(const XNode& n) {
        const XNode& vn = Kid(n, 1);
        double d;
        int r = vn.pure ? Num(vn, d) : 0;
        if (r < 0) return rcError;
        const XNode& target = Kid(n, 0);
        if (r > 0 && !Variable_IsGlobal(target.a)) {
            if (n.sub == tkAssign) {
                SetReal(e_self->i_vars.Slot(target.a, 0, target.cache), d);
                SetReal(*e_result, d);
                return rcNormal;
            }
            RValue* v = e_self->i_vars.Lookup(target.a, 0, target.cache);
            if (v && v->kind == 0 && ApplyNum(n.c, v->val, d) > 0) {
                SetReal(*e_result, v->val);
                return rcNormal;
            }
        }
        return Assign(n);
    }

    // The else statement exists only when the node has a third child.
    [[gnu::noinline]] int ExecIf(const XNode& n) {
        bool t;
        if (!Condition(Kid(n, 0), "Expression expected", t)) return rcError;
        if (t) return Exec(Kid(n, 1));
        if (n.n > 2) return Exec(Kid(n, 2));
        return rcNormal;
    }

    // rcContinue from the body is ignored here, so the loop tests the condition again. Break ends
    // the loop normally; errors and exit are passed on.
    [[gnu::noinline]] int ExecWhile(const XNode& n) {
        for (;;) {
            bool t;
            if (!Condition(Kid(n, 0), "Boolean expression expected", t)) return rcError;
            if (!t) return rcNormal;
            int r = Exec(Kid(n, 1));
            if (r == rcBreak) return rcNormal;
            if (r == rcError || r == rcExit) return r;
        }
    }

    // Do ... until: the body runs at least once, and the loop ends when the condition becomes
    // true. Continue goes straight to the condition.
    [[gnu::noinline]] int ExecDo(const XNode& n) {
        for (;;) {
            int r = Exec(Kid(n, 0));
            if (r == rcBreak) return rcNormal;
            if (r == rcError || r == rcExit) return r;
            bool t;
            if (!Condition(Kid(n, 1), "Boolean expression expected", t)) return rcError;
            if (t) return rcNormal;
        }
    }

    // The initial and step statements write a scratch value, not the result.
    [[gnu::noinline]] int ExecFor(const XNode& n) {
        // The initial and step statements write into a scratch value, so the code's result keeps
        // what the condition and body set. e_result is restored right after each, before any
        // return.
        RValue scratch;
        RValue* saved = e_result;
        e_result = &scratch;
        int r = Exec(Kid(n, 0));
        e_result = saved;
        if (r != rcNormal) return r;
        const XNode& cond = Kid(n, 1);
        const XNode& step = Kid(n, 2);
        const XNode& body = Kid(n, 3);
        for (;;) {
            bool t;
            if (!Condition(cond, "Expression expected", t)) return rcError;
            if (!t) return rcNormal;
            r = Exec(body);
            if (r == rcBreak) return rcNormal;
            if (r == rcError || r == rcExit) return r;
            e_result = &scratch;
            r = Exec(step);
            e_result = saved;
            if (r != rcNormal) return r;
        }
    }

    // The count is evaluated once and rounded; a count of zero or less runs the body never. Break
    // ends the loop and continue goes to the next round.
    [[gnu::noinline]] int ExecRepeat(const XNode& n) {
        RValue v;
        const XNode& cn = Kid(n, 0);
        if (!Eval(cn, v)) return rcError;
        if (v.kind != 0) return Fail(cn.pos, "Repeat count must be a number");
        int32_t count = Value_RoundInt32(v.val);
        for (int32_t k = 0; k < count; ++k) {
            int r = Exec(Kid(n, 1));
            if (r == rcBreak) return rcNormal;
            if (r == rcError || r == rcExit) return r;
        }
        return rcNormal;
    }

    // Labels met outside a switch, and globalvar, which declares each listed variable id as global
    // when the statement runs.
    [[gnu::noinline]] int ExecOther(const XNode& n) {
        switch (n.op) {
        case xCase: return Fail(n.pos, "Case statement only allowed inside switch statement.");
        case xDefault: return Fail(n.pos, "Default statement only allowed inside switch statement.");
        case xGlobalVar:
            for (int k = 0; k < n.n; ++k) Variable_DeclareGlobal(Kid(n, k).a);
            return rcNormal;
        default: return Fail(n.pos, "Statement expected.");
        }
    }

    // Labels are searched in body order, and the search stops at the first case that matches or
    // the first default, whichever comes first. Case values after that point are never evaluated.
    // A case matches only with the same kind and an exactly equal real or string.
    int Switch(const XNode& n) {
        RValue sv;
        if (!Eval(Kid(n, 0), sv)) return rcError;
        int found = -1;
        for (int k = 1; k < n.n && found < 0; ++k) {
            const XNode& c = Kid(n, k);
            if (c.op == xDefault) {
                found = k;
            } else if (c.op == xCase) {
                RValue cv;
                if (!Eval(Kid(c, 0), cv)) return rcError;
                if (cv.kind == sv.kind && (sv.kind == 0 ? cv.val == sv.val : cv.str == sv.str)) found = k;
            }
        }
        if (found < 0) return rcNormal;
        // Runs every statement after the chosen label, passing over later labels (falling
        // through). Break ends the switch; continue, exit and errors go to the enclosing
        // statement.
        for (int k = found + 1; k < n.n; ++k) {
            const XNode& c = Kid(n, k);
            if (c.op == xCase || c.op == xDefault) continue;
            int r = Exec(c);
            if (r == rcBreak) return rcNormal;
            if (r != rcNormal) return r;
        }
        return rcNormal;
    }

    // Runs the body with `inst` as self and the previous self as other.
    int WithBody(const XNode& body, CInstance* inst) {
        CInstance* savedSelf = e_self;
        CInstance* savedOther = e_other;
        e_other = e_self;
        e_self = inst;
        int r = Exec(body);
        e_self = savedSelf;
        e_other = savedOther;
        return r;
    }

    // Rounds the object value. noone and values below kLocal do nothing, and the depth check
    // shares the script call depth.
    int With(const XNode& n) {
        RValue v;
        const XNode& on = Kid(n, 0);
        if (!Eval(on, v)) return rcError;
        if (v.kind != 0) return Fail(on.pos, "Object id expected");
        int32_t q = Value_RoundInt32(v.val);
        if (q == kLocal) return Fail(n.pos, "Cannot use local in with statement.");
        if (q == kGlobal) return Fail(n.pos, "Cannot use global in with statement.");
        if (q == kNoone || q < kLocal) return rcNormal;
        if (g_callDepth >= kMaxCallDepth || StackLow()) return Fail(n.pos, "With statements nested too deeply.");
        const XNode& body = Kid(n, 1);
        struct DepthGuard {
            DepthGuard() { ++g_callDepth; }
            ~DepthGuard() { --g_callDepth; }
        } guard;
        // All instances, or an object index below 100000, runs the body once for each instance in
        // the room's list taken now. With no current room nothing runs.
        if (q == kAll || (q >= 0 && q < 100000)) {
            CRoom* room = Run_CurrentRoom;
            if (!room) return rcNormal;
            // Walk a snapshot: the body may create, destroy or deactivate
            // instances and the room's lists change at once.
            const std::size_t base = g_withStack.size();
            if (q == kAll) {
                for (auto& p : room->r_instance) g_withStack.push_back(p.get());
            } else if (const auto* list = room->Obj_List_Recursive(q)) {
                g_withStack.insert(g_withStack.end(), list->begin(), list->end());
            }
            const std::size_t end = g_withStack.size();
            int result = rcNormal;
            for (std::size_t k = base; k < end; ++k) {
                CInstance* inst = g_withStack[k];
                // Instances marked or deactivated before their turn, including by an earlier body
                // run, are skipped.
                if (inst->i_marked || inst->i_deactivated) continue;
                int r = WithBody(body, inst);
                // Continue moves on to the next instance and break ends the loop normally. An
                // error or exit stops it and is passed on after the snapshot is dropped.
                if (r == rcNormal || r == rcContinue) continue;
                result = r == rcBreak ? rcNormal : r;
                break;
            }
            g_withStack.resize(base);
            return result;
        }
        // A single instance: other, self, or an instance id from 100000 up. Other values give
        // none, and the body does not run. Here only continue is turned into rcNormal, so a break
        // is passed on to the enclosing statement.
        CInstance* inst = nullptr;
        if (q == kOther) inst = e_other;
        else if (q == kSelf || q == kUnqualified) inst = e_self;
        else if (q >= 100000) inst = Variable_FindInstance(q);
        if (!inst || inst->i_marked) return rcNormal;
        int r = WithBody(body, inst);
        return r == rcContinue ? rcNormal : r;
    }

    // --- variables ---
    // The qualifier and combined array index of a variable node.
    bool Target(const XNode& n, int32_t& q, int32_t& arr) {
        if (n.op == xLocal) {
            q = kLocal;
            arr = 0;
            return true;
        }
        if (n.op == xFixed || n.op == xBuiltin || n.op == xArg) {
            q = n.b;
            arr = 0;
            return true;
        }
        const XNode& qn = Kid(n, 0);
        if (n.vk == 1) {
            q = n.v;
        } else if (qn.op == xConstReal) {
            q = Value_RoundInt32(qn.d);
        } else {
            RValue v;
            if (!Eval(qn, v)) return false;
            if (v.kind != 0) return FailB(qn.pos, "Wrong type of variable index");
            q = Value_RoundInt32(v.val);
        }
        arr = 0;
        for (int k = 1; k < n.n; ++k) {
            const XNode& in = Kid(n, k);
            double d;
            int fast = 0;
            if (in.op == xLocal) {
                const LocalSlot& ls = e_locals[in.b];
                if (ls.defined && ls.var.simplevalue.kind == 0) {
                    d = ls.var.simplevalue.val;
                    fast = 1;
                }
            }
            if (!fast && in.pure) fast = Num(in, d);
            if (fast < 0) return false;
            // Num or the defined local already gave d.
            if (fast > 0) {
            } else if (in.op == xConstReal) {
                d = in.d;
            } else {
                RValue v;
                if (!Eval(in, v)) return false;
                if (v.kind != 0) return FailB(in.pos, "Wrong type of array index");
                d = v.val;
            }
            // Indexes are rounded to 64 bits before the range checks, so a huge real is refused
            // rather than wrapped.
            int64_t i = Value_RoundInt64(d);
            if (i < 0) return FailB(in.pos, "Negative array index");
            if (i >= kArrayDim) return FailB(in.pos, "Array index >= 32000");
            arr = k == 1 ? static_cast<int32_t>(i) : arr * kArrayDim + static_cast<int32_t>(i);
        }
        return true;
    }

    // The slot of a local variable by id: the code's own slots, then the
    // locals reached only through a computed qualifier.
    LocalSlot* LocalById(const XNode& n, int id, bool create) {
        // The node names its slot when it is a plain local, or an xVar with b >= 0. Otherwise the
        // code's slots are searched by id, and the last match wins.
        int slot = n.op == xLocal || (n.op == xVar && n.b >= 0) ? n.b : -1;
        if (slot < 0)
            for (std::size_t k = 0; k < e_p.localIds.size(); ++k)
                if (e_p.localIds[k] == id) slot = static_cast<int>(k);
        // An undefined slot counts as missing for a read; a write defines it here and records the
        // id.
        if (slot >= 0) {
            LocalSlot& s = Local(slot);
            if (!s.defined && !create) return nullptr;
            if (create && !s.defined) {
                s.defined = true;
                s.var.ind = id;
            }
            return &s;
        }
        // Locals not among the code's slots live in the spill's extra list, which is created only
        // on the first write.
        if (!e_spill) {
            if (!create) return nullptr;
            Spill();
        }
        std::vector<LocalSlot>& extra = e_spill->extra;
        for (LocalSlot& s : extra)
            if (s.var.ind == id) return &s;
        if (!create) return nullptr;
        extra.emplace_back();
        extra.back().defined = true;
        extra.back().var.ind = id;
        return &extra.back();
    }

    // Reads without the undefinedzero rule; false when not found.
    bool Read(const XNode& n, int32_t q, int32_t arr, RValue& out) {
        const int id = n.a;
        switch (q) {
        case kLocal: {
            LocalSlot* s = LocalById(n, id, false);
            if (!s) return false;
            const RValue* v = Variable_ElementIfAny(s->var, arr);
            if (!v) return false;
            CopyValue(out, *v);
            return true;
        }
        case kUnqualified:
            if (Variable_IsGlobal(id)) return ReadList(GlobalVariables, n, arr, out);
            return ReadInstance(e_self, n, arr, out);
        case kGlobal: return ReadList(GlobalVariables, n, arr, out);
        case kNoone: return false;
        case kOther: return ReadInstance(e_other, n, arr, out);
        case kSelf: return ReadInstance(e_self, n, arr, out);
        default: return Variable_GetById(q, id, arr, out);
        }
    }
    bool ReadList(const CVariableList& list, const XNode& n, int32_t arr, RValue& out) {
        const RValue* v = list.Lookup(n.a, arr, n.cache);
        if (!v) return false;
        CopyValue(out, *v);
        return true;
    }
    bool ReadInstance(CInstance* inst, const XNode& n, int32_t arr, RValue& out) {
        // Ids below 10000 are rows of the built-in table. Ids out of range, and rows without a
        // getter or with a failing getter, read as missing.
        if (n.a < 10000) {
            if (n.a < 0 || n.a >= Variable_BuiltInCount()) return false;
            const RBuiltInVariable& row = Variable_BuiltIn(n.a);
            return row.getter && row.getter(inst, arr, out);
        }
        return ReadList(inst->i_vars, n, arr, out);
    }
    // Read failed: undefinedzero gives real 0, otherwise an error naming the variable. When the
    // index is nonzero the message adds " or array index out of bounds".
    bool ReadOrReport(const XNode& n, int32_t q, int32_t arr, RValue& out) {
        if (Read(n, q, arr, out)) return true;
        if (GameSettings.undefinedzero) {
            SetReal(out, 0);
            return true;
        }
        std::string message = "Unknown variable " + Variable_GetName(n.a);
        if (arr != 0) message += " or array index out of bounds";
        return FailB(n.pos, message);
    }

    // The storage of a variable when it lives in a list this code may write
    // directly (locals, globals, user variables of self/other), else nullptr.
    RValue* DirectSlot(const XNode& n, int32_t q, int32_t arr) {
        const int id = n.a;
        switch (q) {
        case kLocal: return &Variable_Element(LocalById(n, id, true)->var, arr);
        case kUnqualified:
            if (Variable_IsGlobal(id)) return &GlobalVariables.Slot(id, arr, n.cache);
            if (id < 10000) return nullptr;
            return &e_self->i_vars.Slot(id, arr, n.cache);
        case kGlobal: return &GlobalVariables.Slot(id, arr, n.cache);
        case kSelf: return id < 10000 ? nullptr : &e_self->i_vars.Slot(id, arr, n.cache);
        case kOther: return id < 10000 ? nullptr : &e_other->i_vars.Slot(id, arr, n.cache);
        default: return nullptr;
        }
    }
    // Stores for targets DirectSlot declined. noone and qualifiers below kLocal fail, and the
    // caller reports "Cannot assign to the variable".
    bool StoreIndirect(const XNode& n, int32_t q, int32_t arr, const RValue& v) {
        switch (q) {
        case kUnqualified:
        case kSelf: return Variable_Set(e_self, n.a, arr, v);
        case kOther: return Variable_Set(e_other, n.a, arr, v);
        case kNoone: return false;
        default:
            if (q < kLocal) return false;
            return Variable_SetById(q, n.a, arr, v);
        }
    }

    // The binary operator of a compound assignment token; 0 for anything else.
    static int BinaryOf(int assignOp) {
        switch (assignOp) {
        case tkAddAssign: return opPlus;
        case tkSubAssign: return opMinus;
        case tkMulAssign: return opMul;
        case tkDivAssign: return opDiv;
        case tkOrAssign: return opBitOr;
        case tkAndAssign: return opBitAnd;
        case tkXorAssign: return opBitXor;
        default: return 0;
        }
    }

    // The qualifiers and ids for which DirectSlot gives storage for user variables: locals,
    // globals, and user variables (ids from 10000) of self, other or unqualified.
    bool StoredDirectly(const XNode& target, int32_t q) const {
        return q == kLocal || q == kGlobal || ((q == kSelf || q == kOther || q == kUnqualified) && target.a >= 10000);
    }

    // An assignment of a real d to a directly stored variable; false when the
    // general path must do it (another store, or a value that is not real).
    bool AssignReal(const XNode& n, const XNode& target, int32_t q, int32_t arr, double d) {
        if (!StoredDirectly(target, q)) return false;
        const int op = n.sub;
        if (op == tkAssign) {
            RValue* slot = DirectSlot(target, q, arr);
            SetReal(*slot, d);
            SetReal(*e_result, d);
            return true;
        }
        RValue* slot = nullptr;
        if (q == kLocal) {
            LocalSlot* s = LocalById(target, target.a, false);
            if (s) slot = const_cast<RValue*>(Variable_ElementIfAny(s->var, arr));
        } else {
            CVariableList& list = (q == kGlobal || (q == kUnqualified && Variable_IsGlobal(target.a)))
                                      ? GlobalVariables
                                      : (q == kOther ? e_other->i_vars : e_self->i_vars);
            slot = list.Lookup(target.a, arr, target.cache);
        }
        if (!slot || slot->kind != 0) return false;
        double a = slot->val;
        if (ApplyNum(BinaryOf(op), a, d) <= 0) return false;
        slot->val = a;
        SetReal(*e_result, a);
        return true;
    }

    // --- numbers first ---
    // Applies a binary operator to two reals; 0 when the general path must
    // (a zero divisor, so that it reports the error).
    [[gnu::always_inline]] static inline int ApplyNum(int op, double& a, double b) {
        switch (op) {
        case opPlus: a += b; return 1;
        case opMinus: a -= b; return 1;
        case opMul: a *= b; return 1;
        case opDiv:
            if (b == 0) return 0;
            a /= b;
            return 1;
        case opIntDiv:
            if (b == 0) return 0;
            a = Operator_IntDivQuotient(a, b);
            return 1;
        case opMod:
            if (b == 0) return 0;
            // The remainder is taken from the same quotient that opIntDiv uses, so a div b and a
            // mod b stay consistent.
            a = a - Operator_IntDivQuotient(a, b) * b;
            return 1;
        case opAnd: a = (a >= 0.5 && b >= 0.5) ? 1.0 : 0.0; return 1;
        case opOr: a = (a >= 0.5 || b >= 0.5) ? 1.0 : 0.0; return 1;
        case opXor: a = ((a >= 0.5) != (b >= 0.5)) ? 1.0 : 0.0; return 1;
        case opBitOr: a = static_cast<double>(Value_RoundInt64(a) | Value_RoundInt64(b)); return 1;
        case opBitAnd: a = static_cast<double>(Value_RoundInt64(a) & Value_RoundInt64(b)); return 1;
        case opBitXor: a = static_cast<double>(Value_RoundInt64(a) ^ Value_RoundInt64(b)); return 1;
        case opShl: a = Operator_Shift(a, b, true); return 1;
        case opShr: a = Operator_Shift(a, b, false); return 1;
        case tkAssign:
        case opLess:
        case opLessEqual:
        case opEqual:
        case opNotEqual:
        case opGreaterEqual:
        case opGreater: a = Operator_Compare(op, a - b) ? 1.0 : 0.0; return 1;
        default: return 0;
        }
    }

    // Reads a variable of a pure node as a number: 1 with d, 0 when it is a
    // string (the general path reads it again), -1 with the error pending.
    int ReadNum(const XNode& n, int32_t q, double& d) {
        if (q == kUnqualified && n.a >= 10000 && !Variable_IsGlobal(n.a)) {
            if (const RValue* v = e_self->i_vars.Lookup(n.a, 0, n.cache)) {
                if (v->kind != 0) return 0;
                d = v->val;
                return 1;
            }
        }
        if ((q == kUnqualified || q == kSelf) && n.a >= 0 && n.a < 10000 && n.a < Variable_BuiltInCount()) {
            const RBuiltInVariable& row = Variable_BuiltIn(n.a);
            if (row.getter && row.getter(e_self, 0, g_scratch)) {
                if (g_scratch.kind != 0) return 0;
                d = g_scratch.val;
                return 1;
            }
        }
        if (!ReadOrReport(n, q, 0, g_scratch)) return -1;
        if (g_scratch.kind != 0) return 0;
        d = g_scratch.val;
        return 1;
    }

    // A built-in variable whose getter failed: real 0 under undefinedzero,
    // else the executor's message (the getter is not asked again).
    bool BuiltinMissing(const XNode& n) {
        if (GameSettings.undefinedzero) return true;
        return FailB(n.pos, "Unknown variable " + Variable_GetName(n.a));
    }
    // The getter comes from the program's getter table by n.c. A failing getter is not asked
    // again, and BuiltinMissing decides between 0 and the error.
    inline int BuiltinNum(const XNode& n, double& d) {
        if (e_p.getters[static_cast<std::size_t>(n.c)](e_self, 0, g_scratch)) {
            if (g_scratch.kind != 0) return 0;
            d = g_scratch.val;
            return 1;
        }
        if (!BuiltinMissing(n)) return -1;
        d = 0;
        return 1;
    }

    // n.v is the argument number; a string argument gives 0 so the general path copies it.
    static int ArgNum(const XNode& n, double& d) {
        const RValue& v = g_argumentValues[n.v];
        if (v.kind != 0) return 0;
        d = v.val;
        return 1;
    }

    // A real leaf (a constant, a defined local, an argument) without a call:
    // its address, else nullptr.
    [[gnu::always_inline]] const double* RealLeaf(const XNode& n) const {
        if (n.op == xConstReal) return &n.d;
        const RValue* v;
        if (n.op == xLocal) {
            const LocalSlot& s = e_locals[n.b];
            if (!s.defined) return nullptr;
            v = &s.var.simplevalue;
        } else if (n.op == xArg) {
            v = &g_argumentValues[n.v];
        } else {
            return nullptr;
        }
        return v->kind == 0 ? &v->val : nullptr;
    }

    // The common leaves and a leaf with a constant operand inline, the rest
    // through TryNum.
    [[gnu::always_inline]] int Num(const XNode& n, double& d) {
        const unsigned shape = n.shape;
        if (shape == shNone) return TryNum(n, d);
        if (shape == shConst) {
            d = n.d;
            return 1;
        }
        const RValue* v;
        if (shape == shLocal || shape == shLocalRC) {
            const LocalSlot& s = e_locals[n.slot];
            if (!s.defined) return TryNum(n, d);
            v = &s.var.simplevalue;
        } else {
            v = &g_argumentValues[n.slot];
        }
        if (v->kind != 0) return TryNum(n, d);
        d = v->val;
        if (shape < shLocalRC || ApplyNum(n.sub, d, n.d) > 0) return 1;
        return TryNum(n, d);
    }

    // Evaluates a pure subtree as a number: 1 with d; 0 when an operand is
    // not a real or an operator needs the general path (nothing has changed,
    // so the caller evaluates it again the general way); -1 on an error.
    [[gnu::noinline]] int TryNum(const XNode& n, double& d) {
        switch (n.op) {
        case xConstReal: d = n.d; return 1;
        case xLocal: {
            const LocalSlot& s = Local(n.b);
            // An undefined local goes through ReadNum, so undefinedzero or the unknown variable
            // error applies just as a general read would.
            if (!s.defined) return ReadNum(n, kLocal, d);
            if (s.var.simplevalue.kind != 0) return 0;
            d = s.var.simplevalue.val;
            return 1;
        }
        case xFixed: return ReadNum(n, n.b, d);
        case xBuiltin: return BuiltinNum(n, d);
        case xArg: return ArgNum(n, d);
        case xBinaryRC: {
            int r = Num(Kid(n, 0), d);
            if (r <= 0) return r;
            return ApplyNum(n.sub, d, n.d);
        }
        case xBinary: {
            int r = Num(Kid(n, 0), d);
            if (r <= 0) return r;
            double b;
            r = Num(Kid(n, 1), b);
            if (r <= 0) return r;
            return ApplyNum(n.sub, d, b);
        }
        case xUnary: {
            int r = Num(Kid(n, 0), d);
            if (r <= 0) return r;
            // Unary minus negates, and not gives 1 for values below 0.5, else 0.
            if (n.sub == opMinus) d = -d;
            else if (n.sub == opNot) d = d < 0.5 ? 1.0 : 0.0;
            return 1;
        }
        default: return 0;
        }
    }

    // The target is resolved first, so index and qualifier errors come before the value is
    // evaluated.
    int Assign(const XNode& n) {
        const XNode& target = Kid(n, 0);
        int32_t q, arr;
        if (!Target(target, q, arr)) return rcError;
        const XNode& vn = Kid(n, 1);
        const int op = n.sub;
        RValue value;
        int fast = 0;
        if (vn.pure) {
            double d;
            fast = Num(vn, d);
            if (fast < 0) return rcError;
            if (fast > 0) {
                if (AssignReal(n, target, q, arr, d)) return rcNormal;
                // AssignReal declined, so the real is kept as the value for the general path.
                value.val = d;
            }
        }
        if (fast == 0 && !Eval(vn, value)) return rcError;
        if (op == tkAssign) {
            CopyValue(*e_result, value);
            // The result is copied before the value is moved into storage. A direct slot takes the
            // value by move, and any other target goes through StoreIndirect.
            if (RValue* slot = DirectSlot(target, q, arr)) {
                *slot = std::move(value);
                return rcNormal;
            }
            if (!StoreIndirect(target, q, arr, value)) return Fail(n.pos, "Cannot assign to the variable");
            return rcNormal;
        }
        // A compound assignment changes a directly stored value in place.
        if (StoredDirectly(target, q) || q == kGlobal ||
            ((q == kSelf || q == kOther || q == kUnqualified) && target.a >= 10000)) {
            RValue* slot = nullptr;
            if (q == kLocal) {
                LocalSlot* s = LocalById(target, target.a, false);
                if (s) slot = const_cast<RValue*>(Variable_ElementIfAny(s->var, arr));
            } else {
                CVariableList& list = (q == kGlobal || (q == kUnqualified && Variable_IsGlobal(target.a)))
                                          ? GlobalVariables
                                          : (q == kOther ? e_other->i_vars : e_self->i_vars);
                slot = list.Lookup(target.a, arr, target.cache);
            }
            if (slot) {
                // Division is left to Operator_Binary, so a zero divisor is reported there. Any
                // other real pair is combined in place.
                if (slot->kind == 0 && value.kind == 0 && op != tkDivAssign) {
                    double a = slot->val, b = value.val;
                    switch (op) {
                    case tkAddAssign: a += b; break;
                    case tkSubAssign: a -= b; break;
                    case tkMulAssign: a *= b; break;
                    case tkOrAssign: a = static_cast<double>(Value_RoundInt64(a) | Value_RoundInt64(b)); break;
                    case tkAndAssign: a = static_cast<double>(Value_RoundInt64(a) & Value_RoundInt64(b)); break;
                    case tkXorAssign: a = static_cast<double>(Value_RoundInt64(a) ^ Value_RoundInt64(b)); break;
                    default: break;
                    }
                    slot->val = a;
                    SetReal(*e_result, a);
                    return rcNormal;
                }
                // Strings and division: the slot is the left operand and receives the result, and
                // value is the right operand.
                if (!Operator_Binary(e_code, n.pos, BinaryOf(op), value, *slot)) return rcError;
                CopyValue(*e_result, *slot);
                return rcNormal;
            }
        }
        // No slot was found: read the current value (real 0 under undefinedzero, else the unknown
        // variable error), combine, then store the way a plain assignment would.
        RValue current;
        if (!Read(target, q, arr, current)) {
            if (!GameSettings.undefinedzero) {
                std::string message = "Unknown variable " + Variable_GetName(target.a);
                if (arr != 0) message += " or array index out of bounds";
                return Fail(target.pos, message);
            }
            SetReal(current, 0);
        }
        if (!Operator_Binary(e_code, n.pos, BinaryOf(op), value, current)) return rcError;
        CopyValue(*e_result, current);
        if (RValue* slot = DirectSlot(target, q, arr)) {
            *slot = std::move(current);
            return rcNormal;
        }
        if (!StoreIndirect(target, q, arr, current)) return Fail(n.pos, "Cannot assign to the variable");
        return rcNormal;
    }

    // --- expressions ---
    // An operand: a call goes to Call without the dispatch.
    [[gnu::always_inline]] bool Operand(const XNode& n, RValue& out) {
        return n.op == xScript ? ScriptCall(n, out) : n.op == xCall ? Call(n, out) : Eval(n, out);
    }
    // Gives true with out set, or false with the error pending. Calls write their result straight
    // into out.
    [[gnu::noinline]] bool Eval(const XNode& n, RValue& out) {
        switch (n.op) {
        case xConstReal: SetReal(out, n.d); return true;
        case xConst: CopyValue(out, e_p.consts[static_cast<std::size_t>(n.c)]); return true;
        case xLocal: {
            LocalSlot& s = Local(n.b);
            if (s.defined) {
                CopyValue(out, s.var.simplevalue);
                return true;
            }
            return ReadOrReport(n, kLocal, 0, out);
        }
        case xFixed:
            // An unqualified user variable of self is read through the node's cache first, and the
            // general read is used only when that finds nothing.
            if (n.b == kUnqualified && n.a >= 10000 && !Variable_IsGlobal(n.a)) {
                if (const RValue* v = e_self->i_vars.Lookup(n.a, 0, n.cache)) {
                    CopyValue(out, *v);
                    return true;
                }
            }
            return ReadOrReport(n, n.b, 0, out);
        case xArg: CopyValue(out, g_argumentValues[n.v]); return true;
        case xBuiltin:
            if (e_p.getters[static_cast<std::size_t>(n.c)](e_self, 0, out)) return true;
            if (!BuiltinMissing(n)) return false;
            SetReal(out, 0);
            return true;
        case xVar: {
            int32_t q, arr;
            if (!Target(n, q, arr)) return false;
            return ReadOrReport(n, q, arr, out);
        }
        // Pure nodes try the numeric path first. Otherwise the left operand is evaluated into out,
        // and + - * and comparisons with the real constant are done inline.
        case xBinaryRC: {
            if (n.pure) {
                double d;
                int r = TryNum(n, d);
                if (r < 0) return false;
                if (r > 0) {
                    SetReal(out, d);
                    return true;
                }
            }
            if (!Eval(Kid(n, 0), out)) return false;
            if (out.kind == 0) {
                const double b = n.d;
                double& a = out.val;
                switch (n.sub) {
                case opPlus: a += b; return true;
                case opMinus: a -= b; return true;
                case opMul: a *= b; return true;
                case opLess:
                case opLessEqual:
                case opEqual:
                case tkAssign:
                case opNotEqual:
                case opGreaterEqual:
                case opGreater: a = Operator_Compare(n.sub, a - b) ? 1.0 : 0.0; return true;
                default: break;
                }
            }
            // Other operators and strings go to Operator_Binary with the constant as the right
            // operand. out is the left operand and receives the result.
            RValue r(n.d);
            return Operator_Binary(e_code, n.c, n.sub, r, out);
        }
        case xBinary: {
            if (n.pure) {
                double d;
                int r = TryNum(n, d);
                if (r < 0) return false;
                if (r > 0) {
                    SetReal(out, d);
                    return true;
                }
            }
            // The left operand goes into out and the right into r. For errors, Operator_Binary is
            // given the right operand's position.
            if (!Operand(Kid(n, 0), out)) return false;
            const XNode& rn = Kid(n, 1);
            RValue r;
            if (!Operand(rn, r)) return false;
            if (out.kind == 0 && r.kind == 0) {
                const double b = r.val;
                double& a = out.val;
                switch (n.sub) {
                case opPlus: a += b; return true;
                case opMinus: a -= b; return true;
                case opMul: a *= b; return true;
                case opLess:
                case opLessEqual:
                case opEqual:
                case tkAssign:
                case opNotEqual:
                case opGreaterEqual:
                case opGreater: a = Operator_Compare(n.sub, a - b) ? 1.0 : 0.0; return true;
                default: break;
                }
            }
            return Operator_Binary(e_code, rn.pos, n.sub, r, out);
        }
        case xUnary: {
            const XNode& on = Kid(n, 0);
            if (!Eval(on, out)) return false;
            return Operator_Unary(e_code, on.pos, n.sub, out);
        }
        case xCall: return Call(n, out);
        case xScript: return ScriptCall(n, out);
        default: return FailB(n.pos, "(Sub-)expression expected.");
        }
    }

    // The arguments of a call into its frame.
    [[gnu::always_inline]] bool Arguments(const XNode& n, ArgFrame& frame) {
        RValue* args = frame.values;
        for (int k = 0; k < n.n; ++k) {
            frame.used = k + 1;
            const XNode& a = Kid(n, k);
            if (a.pure) {
                double d;
                int r = Num(a, d);
                if (r < 0) return false;
                if (r > 0) {
                    SetReal(args[k], d);
                    continue;
                }
            }
            if (!Eval(a, args[k])) return false;
        }
        return true;
    }

    // A script call: the site remembers the script until the scripts change.
    [[gnu::noinline]] bool ScriptCall(const XNode& n, RValue& out) {
        ArgFrame guard;
        if (!Arguments(n, guard)) return false;
        RScriptSite& site = e_p.sites[static_cast<std::size_t>(n.c)];
        // The site is looked up again when the scripts' generation has moved or another lookup is
        // installed.
        if (site.gen != ScriptGeneration() || site.lookup != Code_ScriptLookup) [[unlikely]]
            if (!FindScript(n.a - 100000, site)) return false;
        if (g_callDepth >= kMaxCallDepth || StackLow()) return FailB(n.pos, "Script calls nested too deeply.");
        // The written flag is saved and cleared around the call, so it records only what the
        // called script writes, and the outer script's own flag comes back afterwards.
        const bool written = g_argumentsWritten;
        g_argumentsWritten = false;
        const bool ok = site.prog ? RunScript(site, n.n, guard.values, out)
                                  : CallScript(site.ref, e_self, e_other, n.n, guard.values, true, out);
        // A script that wrote its arguments may have set any of the 16.
        if (g_argumentsWritten) guard.used = kMaxFunctionArgs;
        g_argumentsWritten = written;
        return ok;
    }
    // Resets the site (gen 0) before asking, so a failed lookup leaves nothing remembered. Only a
    // compiled program (kind 1) with a compact form gets prog; anything else is run by CallScript.
    [[gnu::noinline]] static bool FindScript(int index, RScriptSite& site) {
        site = RScriptSite();
        if (!Code_ScriptLookup || !Code_ScriptLookup(index, site.ref)) return false;
        site.gen = ScriptGeneration();
        site.lookup = Code_ScriptLookup;
        const CCode* code = site.ref.code;
        if (code->Compiled() && code->Kind() == 1 && code->Exec()) {
            site.prog = code->Exec();
            site.need = code->Args();
            site.array = code->ArgsArray();
        }
        return true;
    }
    // Runs a compiled script program found by a site (as CallScript does).
    [[gnu::always_inline]] bool RunScript(const RScriptSite& site, int argc, RValue* values, RValue& result) {
        RValue* savedValues = g_argumentValues;
        const int savedCount = g_argumentCount;
        const std::string* savedName = g_scriptName;
        g_argumentValues = values;
        g_argumentCount = argc;
        g_scriptName = site.ref.name;
        ++g_callDepth;

        // The result starts as real 0, so a script without return gives 0 unless one of its
        // statements sets it.
        SetReal(result, 0);
        ErrorPending = false;
        bool ok;
        {
            Executor e(e_self, e_other, site.ref.code, *site.prog, result);
            ok = e.RunProgram() != rcError;
        }
        if (!ok) [[unlikely]] {
            // A failed script gives the string "ERROR", and the message gets the prefix "In script
            // <name>:\r".
            result.SetString("ERROR");
            ErrorText = "In script " + *site.ref.name + ":\r" + ErrorText;
        }
        if (GameSettings.argumenterrors && (site.array ? argc < site.need : argc != site.need)) [[unlikely]]
            ok = ArgumentCountError(*site.ref.name, site.need, site.array, argc);

        --g_callDepth;
        g_argumentValues = savedValues;
        g_argumentCount = savedCount;
        g_scriptName = savedName;
        return ok;
    }

    // Function ids are split by range: 500000 and up are extension functions, 100000 and up script
    // indexes, and the rest built-in functions.
    [[gnu::noinline]] bool Call(const XNode& n, RValue& out) {
        ArgFrame guard;
        if (!Arguments(n, guard)) return false;
        RValue* args = guard.values;
        const int id = n.a;
        if (id >= 500000) {
            // Without an installed extension caller the call fails without setting an error.
            if (!Code_ExtensionCall) return false;
            return Code_ExtensionCall(id - 500000, e_self, e_other, n.n, args, out);
        }
        if (id >= 100000) {
            RScriptRef script;
            if (!Code_ScriptLookup || !Code_ScriptLookup(id - 100000, script)) return false;
            if (g_callDepth >= kMaxCallDepth || StackLow()) return FailB(n.pos, "Script calls nested too deeply.");
            const bool written = g_argumentsWritten;
            g_argumentsWritten = false;
            const bool ok = CallScript(script, e_self, e_other, n.n, args, true, out);
            // A script that wrote its arguments may have set any of the 16.
            if (g_argumentsWritten) guard.used = kMaxFunctionArgs;
            g_argumentsWritten = written;
            return ok;
        }
        // Built-in functions start from real 0 and always count as success here. A missing routine
        // leaves the result at 0.
        SetReal(out, 0);
        if (TRoutine routine = Function_Get(id).f_routine) routine(e_self, e_other, n.n, args, out);
        return true;
    }

    CInstance* e_self;
    CInstance* e_other;
    const CCode* e_code;
    const RExecProgram& e_p;
    // Points at the program's kidp array, which Kid indexes by first + k.
    const XNode* const* e_kids;
    // A pointer so ExecFor can point it at its scratch value for the initial and step statements.
    RValue* e_result;
    LocalSlot* e_locals = nullptr;
    std::size_t e_savedChunk = 0, e_savedUsed = 0;
    std::size_t e_nlocals = 0;
    // The rare storage (one of g_spills while the executor runs).
    RSpill* e_spill = nullptr;
    // Creates the spill on first need and pushes it on g_spills, where the destructor's DropSpill
    // pops it.
    RSpill& Spill() {
        if (!e_spill) {
            g_spills.push_back(std::make_unique<RSpill>());
            e_spill = g_spills.back().get();
        }
        return *e_spill;
    }
};

}  // namespace

// Needs code->Exec() to be non-null. Kind 2 code is an expression; any other kind runs as a
// program, and exit or return still count as success.
bool Tree_Execute(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    Executor e(self, other, code, *code->Exec(), result);
    if (code->Kind() == 2) return e.RunExpression();
    return e.RunProgram() != rcError;
}

namespace {
// A script call with `values` already a frame of 16 values (real 0 after
// the arguments).
[[gnu::always_inline]] inline bool CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc,
                                              RValue* values, bool check, RValue& result) {
    // The call state is saved, replaced for the call and restored afterwards on every path.
    RValue* savedValues = g_argumentValues;
    int savedCount = g_argumentCount;
    const std::string* savedName = g_scriptName;
    g_argumentValues = values;
    g_argumentCount = argc;
    g_scriptName = script.name;
    ++g_callDepth;

    SetReal(result, 0);
    bool ok;
    // Compiled program code with both self and other runs in this executor. Anything else goes
    // through Code_Evaluate, which per its header sets "ERROR" on failure itself.
    if (script.code->Compiled() && script.code->Kind() == 1 && self && other) {
        ErrorPending = false;
        Executor e(self, other, script.code, *script.code->Exec(), result);
        ok = e.RunProgram() != rcError;
        if (!ok) result.SetString("ERROR");
    } else {
        ok = Code_Evaluate(self, other, script.code, result);
    }
    if (!ok) ErrorText = "In script " + *script.name + ":\r" + ErrorText;
    // The count check runs only when the caller asks for it and the argumenterrors setting is on.
    // As in RunScript it comes after the run.
    if (check && GameSettings.argumenterrors) {
        const int need = script.code->Args();
        const bool array = script.code->ArgsArray();
        if ((array && argc < need) || (!array && argc != need))
            ok = ArgumentCountError(*script.name, need, array, argc);
    }

    --g_callDepth;
    g_argumentValues = savedValues;
    g_argumentCount = savedCount;
    g_scriptName = savedName;
    return ok;
}
}  // namespace

// Null code or name fails without setting an error. Too deep a nesting fails with the error
// pending.
bool Tree_CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args,
                     bool check, RValue& result) {
    if (!script.code || !script.name) return false;
    if (g_callDepth >= kMaxCallDepth || StackLow()) {
        ErrorPending = true;
        ErrorText = "Script calls nested too deeply.";
        return false;
    }
    // Example: argc 20 copies 16 values, but the script still sees a count of 20 and the count
    // check compares against 20. A negative count becomes 0.
    if (argc < 0) argc = 0;
    const int used = argc < kMaxFunctionArgs ? argc : kMaxFunctionArgs;
    ArgFrame frame;
    // All 16 values are reset when the frame ends, because the script may write any argument.
    frame.used = kMaxFunctionArgs;
    for (int k = 0; k < used; ++k) frame.values[k] = args[k];
    bool written = g_argumentsWritten;
    bool ok = CallScript(script, self, other, argc, frame.values, check, result);
    // Puts back the caller's written flag. Writes made by this script are covered by the full
    // reset of the frame.
    g_argumentsWritten = written;
    return ok;
}
