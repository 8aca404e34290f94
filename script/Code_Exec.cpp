// The executor: one dispatch loop over a code's instructions (Code_Bytecode.h),
// with computed goto where the compiler has it and a switch otherwise. Each
// instruction takes the common case (reals, a variable found where it was
// last time) inline and everything else through the general routines below,
// which give the same values and the same first error as the language
// defines. Scripts called from code run in the same loop, in frames above
// the caller's; errors unwind those frames, each adding its "In script" line.
#include "script/Code_Exec.h"

#include <pthread.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/Instance_Class.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Support_Limits.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"
#include "script/Variable_Main.h"

namespace {
const uint64_t kNoStamp = 0;
uint64_t g_scriptGeneration = 1;  // what script call sites found is valid while this stays
ScriptLookup g_scriptLookup = nullptr;
}  // namespace
const ScriptLookup& Code_ScriptLookup = g_scriptLookup;
const uint64_t* Code_ScriptStamp = &kNoStamp;
void Code_ScriptsChanged() { ++g_scriptGeneration; }
void Code_SetScriptLookup(ScriptLookup lookup) {
    g_scriptLookup = lookup;
    ++g_scriptGeneration;
}
ExtensionCaller Code_ExtensionCall = nullptr;

namespace {
std::array<RValue, kMaxFunctionArgs> g_noArguments;
const std::string kUnknownScript = "<unknown>";
// Both counters only grow, so their sum changes with either.
uint64_t ScriptGeneration() { return g_scriptGeneration + *Code_ScriptStamp; }
}  // namespace

namespace {

// --- values ---
[[gnu::always_inline]] inline void SetReal(RValue& v, double d) {
    v.kind = 0;
    v.val = d;
    if (!v.str.empty()) [[unlikely]]
        v.str.clear();
}

[[gnu::always_inline]] inline void Copy(RValue& dst, const RValue& src) {
    if (src.kind == 0) {
        SetReal(dst, src.val);
    } else {
        dst.kind = 1;
        dst.facts = src.facts;
        dst.val = src.val;
        dst.str = src.str;
    }
}

const RValue kZero;

// Messages the loop gives as they are (no text built there).
const std::string kRepeatCountMessage = "Repeat count must be a number";
const std::string kDeepMessage = "Script calls nested too deeply.";

// The register at a byte offset of the frame (the instructions' register
// fields), and the number of a register given by its offset.
[[gnu::always_inline]] inline RValue& Reg(RValue* R, int32_t offset) {
    return *reinterpret_cast<RValue*>(reinterpret_cast<char*>(R) + offset);
}
[[gnu::always_inline]] inline const RValue& Reg(const RValue* R, int32_t offset) {
    return *reinterpret_cast<const RValue*>(reinterpret_cast<const char*>(R) + offset);
}
inline int Num(int32_t offset) { return offset / kSlotBytes; }
// The instruction a jump goes to: its distance is held in bytes.
[[gnu::always_inline]] inline const RByteIns* JumpBy(const RByteIns* pc, int32_t bytes) {
    return reinterpret_cast<const RByteIns*>(reinterpret_cast<const char*>(pc) + bytes);
}

bool Fail(const CCode* code, int pos, const std::string& message) {
    Error_InCode(code, pos, message);
    return false;
}

// --- the stack guard: deep recursion reports an error instead of overflowing ---
// Code runs on the main thread only; the limit is that thread's.
const char* StackLimit() {
    static const char* limit = [] {
        char here = 0;
        return Code_StackFloorBelow(&here);
    }();
    return limit;
}
inline bool StackLow() {
    char here = 0;
    return &here < Code_StackFloor;
}

// --- the slots of frames: chunks that never move while a frame uses them ---
constexpr std::size_t kChunkSlots = std::size_t(1) << 15;
struct RChunk {
    std::unique_ptr<RValue[]> slots;
    std::size_t size = 0;
};

// --- with statements: the instances of each open one ---
struct RWith {
    std::size_t base, end, next;  // its instances in the with list
    CInstance* self;              // self and other when it began
    CInstance* other;
    bool single;  // it runs once (self, other, an instance id)
};

// --- script frames running in the loop above the frame that called them ---
// What a call keeps of its caller, only what the callee changes. The
// caller's first free slot is the end of its registers; its call state
// (argument values, count, name) is that of the frame below it (or of the
// loop's entry). The caller's self and other are those the script began
// with (a with it leaves by returning kept them).
// The call instruction (ret[-1]) holds the rest: the caller's register for
// the result (a, a byte offset) and the number of arguments given (x).
// The caller's code is the owner of its instructions (P), the call site
// that of the call instruction.
struct RFrame {
    const RByteIns* ret;  // the caller's next instruction
    RValue* R;
    const RByteCode* P;
    CVariableList* locals;
    uint32_t withs;  // the with stack's height at the call
    uint32_t chunk;  // the chunk in use before the call
    int32_t dirty;   // the caller's first argument slot not yet cleared
};

// The script call site of a frame's call.
const RByteScript& SiteOfCall(const RFrame& f) {
    return *reinterpret_cast<const RByteScript*>(reinterpret_cast<const char*>(f.P->calls.data()) + f.ret[-1].b);
}

// Everything the executor keeps between instructions: the slots of frames,
// the script frames, the array rows of locals, the with statements and the
// call state the argument variables read.
struct RExecutor {
    std::vector<RChunk> chunks;
    std::size_t chunkBytes = 0;  // of all chunks
    std::size_t chunk = 0;       // the chunk in use
    RValue* top = nullptr;       // its first free slot (nullptr: none taken yet)
    RValue* end = nullptr;       // its end
    // The script frames of the loops running, in a block that grows.
    std::unique_ptr<RFrame[]> frames;
    RFrame* frameTop = nullptr;  // the first unused one
    RFrame* frameEnd = nullptr;
    // one list of local array rows per frame that has any
    std::vector<std::unique_ptr<CVariableList>> localLists;
    std::size_t localListsUsed = 0;
    std::vector<RWith> withs;
    uint32_t withCount = 0;  // withs.size(), read with every script call
    std::vector<CInstance*> withList;
    // The 16 argument values of the running script, their count and its
    // name; the depth of with statements and of scripts called through
    // Code_CallScript.
    RValue* argumentValues = g_noArguments.data();
    int argumentCount = 0;
    const std::string* scriptName = &kUnknownScript;
    // The loop running left those three as they were before its last script
    // call or return (they are set where code outside the loop could read them).
    bool stale = false;
    // with statements and script calls running, and runs nested through
    // Code_NestEnter (Code_CallDepth stands for it outside)
    int callDepth = 0;
    int shares = 0;  // the texts lent to built-in calls that have not returned (see RByteLend)
};
RExecutor g_exec;

struct RStackMark {
    std::size_t chunk;
    RValue* top;
    RValue* end;
};
inline RStackMark Mark() { return {g_exec.chunk, g_exec.top, g_exec.end}; }
inline void Restore(const RStackMark& m) {
    g_exec.chunk = m.chunk;
    g_exec.top = m.top;
    g_exec.end = m.end;
}

// The chunk after the one in use, with room for n slots (chunks after the
// one in use hold no live frame).
[[gnu::noinline]] RValue* NextChunk(std::size_t n) {
    const std::size_t k = g_exec.top ? g_exec.chunk + 1 : 0;
    const std::size_t size = n > kChunkSlots ? n : kChunkSlots;
    if (k >= g_exec.chunks.size()) g_exec.chunks.emplace_back();
    RChunk& c = g_exec.chunks[k];
    if (c.size < n) {
        g_exec.chunkBytes -= c.size * sizeof(RValue);
        c.slots.reset();
        c.slots = std::make_unique<RValue[]>(size);
        c.size = size;
        g_exec.chunkBytes += size * sizeof(RValue);
    }
    g_exec.chunk = k;
    g_exec.end = c.slots.get() + c.size;
    return c.slots.get();
}
// n slots from `at` in the chunk in use, else from the start of the next one.
[[gnu::always_inline]] inline RValue* Place(RValue* at, std::size_t n) {
    if (at && reinterpret_cast<uintptr_t>(g_exec.end) - reinterpret_cast<uintptr_t>(at) >= n * sizeof(RValue))
        [[likely]]
        return at;
    return NextChunk(n);
}
// The first chunk is made on first use and then always in use below the
// frames, so the first free slot is known from then on.
[[gnu::always_inline]] inline void FirstChunk() {
    if (!g_exec.top) [[unlikely]]
        g_exec.top = NextChunk(kChunkSlots);
}

// The memory of script frames and their slots together, where script calls
// nested in the loop stop.
constexpr std::size_t kScriptStackBytes = std::size_t(1) << 29;
std::size_t FrameBytes() { return static_cast<std::size_t>(g_exec.frameEnd - g_exec.frames.get()) * sizeof(RFrame); }
// Room for one more script frame (the block doubles); false at the bound.
[[gnu::noinline]] bool GrowFrames() {
    const std::size_t used = static_cast<std::size_t>(g_exec.frameTop - g_exec.frames.get());
    const std::size_t size = used < 256 ? 256 : used * 2;
    if (size * sizeof(RFrame) + g_exec.chunkBytes > kScriptStackBytes) return false;
    auto grown = std::make_unique<RFrame[]>(size);
    for (std::size_t k = 0; k < used; ++k) grown[k] = g_exec.frames[k];
    g_exec.frames = std::move(grown);
    g_exec.frameTop = g_exec.frames.get() + used;
    g_exec.frameEnd = g_exec.frames.get() + size;
    return true;
}
// The n slots of a script frame from `at`, else from the next chunk;
// nullptr when a new chunk would pass the bound.
[[gnu::noinline]] RValue* CallChunk(std::size_t n) {
    const std::size_t k = g_exec.chunk + 1;
    if ((k >= g_exec.chunks.size() || g_exec.chunks[k].size < n) &&
        g_exec.chunkBytes + (n > kChunkSlots ? n : kChunkSlots) * sizeof(RValue) + FrameBytes() > kScriptStackBytes)
        return nullptr;
    return NextChunk(n);
}

// A frame's locals start unset; a script frame's arguments after the given
// ones and its result start as real 0.
// (those its first instructions assign before any read are left as they are)
[[gnu::always_inline]] inline void UnsetLocals(RValue* R, const RByteCode* P) {
    for (int32_t k = P->unsetFrom; k < P->unsetTo; ++k) R[kLocalBase + k].kind = kUndefined;
}
[[gnu::always_inline]] inline void ClearArguments(RValue* R, int from, int to = kArgSlots) {
    for (int k = from; k < to; ++k) SetReal(R[k], 0);
}

// --- the array rows of locals, one list per frame that has any ---
[[gnu::noinline]] CVariableList* TakeLocals() {
    if (g_exec.localListsUsed == g_exec.localLists.size())
        g_exec.localLists.push_back(std::make_unique<CVariableList>());
    return g_exec.localLists[g_exec.localListsUsed++].get();
}
inline void DropLocals(CVariableList* l) {
    if (!l) return;
    l->Clear();
    --g_exec.localListsUsed;
}

[[gnu::noinline]] void PopWiths(std::size_t height) {
    while (g_exec.withs.size() > height) {
        g_exec.withList.resize(g_exec.withs.back().base);
        g_exec.withs.pop_back();
        --g_exec.withCount;
        --g_exec.callDepth;
    }
}
[[gnu::always_inline]] inline void PopWithsTo(std::size_t height) {
    if (g_exec.withCount > height) [[unlikely]]
        PopWiths(height);
}

// The stack as it was before a frame's call: its caller's registers end it.
[[gnu::always_inline]] inline void RestoreStack(const RFrame& f) {
    g_exec.top = reinterpret_cast<RValue*>(reinterpret_cast<char*>(f.R) + f.P->frameBytes);
    if (g_exec.chunk != f.chunk) [[unlikely]] {
        g_exec.chunk = f.chunk;
        g_exec.end = g_exec.chunks[f.chunk].slots.get() + g_exec.chunks[f.chunk].size;
    }
}

// A script called with the wrong number of arguments: the error pending, false.
[[gnu::noinline]] bool ArgumentCountError(const std::string& name, int need, bool array, int argc) {
    ErrorText = "Illegal argument count calling script \"" + name + "\".\rScript requires " +
                (array ? "at least " : "") + std::to_string(need) + " arguments, " + std::to_string(argc) +
                " have been supplied.";
    ErrorPending = true;
    return false;
}

// A script ends: its result (or "ERROR") to `result`, the "In script" line
// on a failure, the argument check. The call's outcome.
bool ScriptEnds(const std::string& name, int need, bool array, bool check, int argc, RValue& value, bool ok,
                RValue& result) {
    if (ok) {
        result = std::move(value);
    } else {
        result.SetString("ERROR");
        ErrorText = "In script " + name + ":\r" + ErrorText;
    }
    if (check && GameSettings.argumenterrors && (array ? argc < need : argc != need)) [[unlikely]]
        ok = ArgumentCountError(name, need, array, argc);
    return ok;
}

// The operand in a register: an unset local is "Unknown variable" at `pos`
// (real 0 under undefinedzero). nullptr with the error pending.
[[gnu::noinline]] const RValue* Unset(const CCode* code, const RByteCode* P, int reg, int pos) {
    if (GameSettings.undefinedzero) return &kZero;
    const std::size_t k = static_cast<std::size_t>(reg - kLocalBase);
    const int id = k < P->localIds.size() ? P->localIds[k] : -1;
    Error_InCode(code, pos, "Unknown variable " + Variable_GetName(id));
    return nullptr;
}
[[gnu::always_inline]] inline const RValue* Operand(const CCode* code, const RByteCode* P, const RValue* R, int reg,
                                                    int pos) {
    const RValue& v = R[reg];
    if (v.kind != kUndefined) [[likely]]
        return &v;
    return Unset(code, P, reg, pos);
}

// A real computed inline, or none (ok false) where the general routine must
// answer. (Returned, not stored through a reference: a variable whose address
// is taken keeps a slot of its own in the executor's frame under the sanitizer.)
struct RReal {
    double val;
    bool ok;
};
// a op b on two reals; none where the general routine must answer (a zero
// divisor, so that it reports the error).
[[gnu::always_inline]] inline RReal ApplyReal(int op, double a, double b) {
    switch (op) {
    case opPlus: return {a + b, true};
    case opMinus: return {a - b, true};
    case opMul: return {a * b, true};
    case opDiv:
        if (b == 0) return {0, false};
        return {a / b, true};
    case opIntDiv:
        if (b == 0) return {0, false};
        return {Operator_IntDivQuotient(a, b), true};
    case opMod:
        if (b == 0) return {0, false};
        return {a - Operator_IntDivQuotient(a, b) * b, true};
    case opAnd: return {(a >= 0.5 && b >= 0.5) ? 1.0 : 0.0, true};
    case opOr: return {(a >= 0.5 || b >= 0.5) ? 1.0 : 0.0, true};
    case opXor: return {((a >= 0.5) != (b >= 0.5)) ? 1.0 : 0.0, true};
    case opBitOr: return {static_cast<double>(Value_RoundInt64(a) | Value_RoundInt64(b)), true};
    case opBitAnd: return {static_cast<double>(Value_RoundInt64(a) & Value_RoundInt64(b)), true};
    case opBitXor: return {static_cast<double>(Value_RoundInt64(a) ^ Value_RoundInt64(b)), true};
    case opShl: return {Operator_Shift(a, b, true), true};
    case opShr: return {Operator_Shift(a, b, false), true};
    case tkAssign:
    case opLess:
    case opLessEqual:
    case opEqual:
    case opNotEqual:
    case opGreaterEqual:
    case opGreater: return {Operator_Compare(op, a - b) ? 1.0 : 0.0, true};
    default: return {0, false};
    }
}

// An unqualified variable is not declared global: one compare while no
// flag was set since the site last looked.
[[gnu::always_inline]] inline bool NotGlobal(const RByteVar& s) {
    if (s.notGlobal == DeclaredGlobalGen) [[likely]]
        return true;
    if (Variable_IsGlobal(s.id)) return false;
    s.notGlobal = DeclaredGlobalGen;
    return true;
}

// x op= y: += and -= (most of them) before the switch of the others.
[[gnu::always_inline]] inline RReal ApplyAssign(int op, double a, double b) {
    if (op == opPlus) [[likely]]
        return {a + b, true};
    if (op == opMinus) return {a - b, true};
    return ApplyReal(op, a, b);
}

// The variable site of an instruction that names one (its b: the site's
// offset in bytes).
[[gnu::always_inline]] inline const RByteVar& SiteOf(const RByteCode* P, const RByteIns* pc) {
    return *reinterpret_cast<const RByteVar*>(reinterpret_cast<const char*>(P->vars.data()) + pc->b);
}

inline const RBytePos& PosOf(const RByteCode* P, const RByteIns* pc) {
    return P->pos[static_cast<std::size_t>(pc - P->code.data())];
}

// Two texts of the same bytes. Up to 16 bytes in two loads of each, which may
// overlap (never past the end), else memcmp.
[[gnu::always_inline]] inline bool SameText(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    auto load8 = [](const char* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    auto load4 = [](const char* at) {
        uint32_t v;
        std::memcpy(&v, at, 4);
        return v;
    };
    if (n >= 8) {
        if (n > 16) return std::memcmp(p, q, n) == 0;
        return ((load8(p) ^ load8(q)) | (load8(p + n - 8) ^ load8(q + n - 8))) == 0;
    }
    if (n >= 4) return ((load4(p) ^ load4(q)) | (load4(p + n - 4) ^ load4(q + n - 4))) == 0;
    if (n == 0) return true;
    // 1 to 3 bytes: the first, the middle and the last
    return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
}

// The order of two texts as the comparisons see it (String_CompareUtf16),
// the same bytes at once.
[[gnu::noinline]] int TextOrder(const std::string& a, const std::string& b) {
    return SameText(a, b) ? 0 : String_CompareUtf16(a, b);
}
// SameText out of the loop (a case label); up to 3 bytes in it.
[[gnu::noinline]] bool TextsSame(const std::string& a, const std::string& b) { return SameText(a, b); }
[[gnu::always_inline]] inline bool SameShortText(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 3) return TextsSame(a, b);
    const char* p = a.data();
    const char* q = b.data();
    return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// A lent text: the slot takes the bytes of the local's value, its text
// shared, not copied (see RByteLend). What the slot held goes first.
[[gnu::always_inline]] inline void Share(RValue& slot, const RValue& v) {
    slot.str.~basic_string();
    std::memcpy(static_cast<void*>(&slot), &v, sizeof(RValue));
}
// The slot of a shared text forgets the share: an empty text of its own, the
// local untouched but for what the function found out about the text.
[[gnu::always_inline]] inline void EndShare(RValue& slot, RValue& local) {
    // a handler never writes its arguments
    assert(slot.kind == 1 && local.kind == 1 && slot.str.data() == local.str.data() &&
           slot.str.size() == local.str.size());
    local.facts = slot.facts;
    new (&slot.str) std::string();
}
// The shares still open at instruction `at` of a frame (an error or an
// interrupt leaves the calls there). A lent real is no share.
[[gnu::noinline]] void EndSharesAt(const RByteCode* P, RValue* R, const RByteIns* at) {
    const auto k = static_cast<int32_t>(at - P->code.data());
    for (const RByteLend& l : P->lends)
        if (l.from < k && k <= l.to && Reg(R, l.slot).kind == 1) {
            EndShare(Reg(R, l.slot), Reg(R, l.local));
            --g_exec.shares;
        }
}

// An exception left the loops with texts still lent: every slot of the
// chunks that shares another's bytes forgets the share, so that no two slots
// own one text (the frames in the chunks are left as they stand: nothing runs
// them again). A short text's share points into the local's record, in a
// chunk; a long one's is a second slot with the same bytes, either of which
// may keep them. Where memory for the search is short, every text that is not
// its slot's own short one is forgotten (the memory of the rest is lost).
[[gnu::noinline]] void ForgetSharesAfterException() {
    auto forget = [](RValue& v) {
        new (&v.str) std::string();
        v.facts = 0;
    };
    auto own = [](const RValue& v) {
        const char* p = v.str.data();
        const char* self = reinterpret_cast<const char*>(&v.str);
        return p >= self && p < self + sizeof(std::string);
    };
    try {
        std::vector<std::pair<const char*, const char*>> chunks;
        std::vector<std::pair<const char*, RValue*>> texts;
        for (RChunk& c : g_exec.chunks) {
            if (!c.slots) continue;
            chunks.emplace_back(reinterpret_cast<const char*>(c.slots.get()),
                                reinterpret_cast<const char*>(c.slots.get() + c.size));
            for (std::size_t k = 0; k < c.size; ++k)
                if (RValue& v = c.slots[k]; v.kind == 1 && !own(v)) texts.emplace_back(v.str.data(), &v);
        }
        std::sort(chunks.begin(), chunks.end());
        std::sort(texts.begin(), texts.end());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            const char* p = texts[k].first;
            auto c = std::upper_bound(chunks.begin(), chunks.end(), std::make_pair(p, p + 1));
            const bool inChunk = c != chunks.begin() && p < (c - 1)->second;
            if (inChunk || (k > 0 && p == texts[k - 1].first)) forget(*texts[k].second);
        }
    } catch (const std::bad_alloc&) {
        for (RChunk& c : g_exec.chunks)
            for (std::size_t k = 0; c.slots && k < c.size; ++k)
                if (RValue& v = c.slots[k]; v.kind == 1 && !own(v)) forget(v);
    }
    g_exec.shares = 0;
}

// The shares of the texts lent to the call at pc end: how many.
[[gnu::noinline]] int EndShares(const RByteCode* P, RValue* R, const RByteIns* pc) {
    const RByteLend* l = &P->lends[(static_cast<uint32_t>(pc->b) >> 16) - 1];
    const RByteLend* const end = l + pc->f;
    int ended = 0;
    do {
        if (RValue& slot = Reg(R, l->slot); slot.kind == 1) {
            EndShare(slot, Reg(R, l->local));
            ++ended;
        }
    } while (++l != end);
    return ended;
}
// R[a] = the text of the temporary R[b], a call's result read no more: it
// moves (the temporary takes the old one).
// (and into `result` as well, unless null)
[[gnu::noinline]] void TakeText(RValue& d, RValue& t, RValue* result) {
    d.kind = 1;
    d.facts = t.facts;
    d.val = t.val;
    d.str.swap(t.str);
    if (result) Copy(*result, d);
}

// R[a] = R[b] op right, the general way (strings, unset locals, errors).
[[gnu::noinline]] bool BinarySlow(const CCode* code, const RByteCode* P, RValue* R, const RByteIns* pc, int op,
                                  const RValue* right) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* l = Operand(code, P, R, Num(pc->b), pos.p0);
    if (!l) return false;
    if (!right) {
        right = Operand(code, P, R, Num(pc->c), pos.p1);
        if (!right) return false;
    }
    RValue& d = Reg(R, pc->a);
    if (l->kind == 1 && right->kind == 1 && (op == tkAssign || (op >= opLess && op <= opGreater))) {
        // two texts compare without a copy of either
        SetReal(d, Operator_Compare(op, static_cast<double>(TextOrder(l->str, right->str))) ? 1.0 : 0.0);
        if (pc->f & fResult) Copy(R[kResultSlot], d);
        return true;
    }
    if (&d == l) {
        // in place: a string grows without a copy
        if (!Operator_Binary(code, pos.p2, op, *right, d)) return false;
    } else if (op == opPlus && &d != right && l->kind == 1 && right->kind == 1 &&
               Operator_StringResultBytes(op, *right, *l) <= Limit_String.most) {
        // two texts joined in the destination's own buffer, sized once
        d.str.reserve(l->str.size() + right->str.size());
        Copy(d, *l);
        if (!Operator_Binary(code, pos.p2, op, *right, d)) return false;
    } else {
        RValue t = *l;
        if (!Operator_Binary(code, pos.p2, op, *right, t)) return false;
        d = std::move(t);
    }
    if (pc->f & fResult) Copy(R[kResultSlot], d);
    return true;
}
// R[a] = K[c] op R[b], the general way.
[[gnu::noinline]] bool BinarySlowKL(const CCode* code, const RByteCode* P, RValue* R, const RByteIns* pc, int op) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* right = Operand(code, P, R, Num(pc->b), pos.p1);
    if (!right) return false;
    RValue t(P->k[static_cast<std::size_t>(pc->c)]);
    if (!Operator_Binary(code, pos.p2, op, *right, t)) return false;
    Reg(R, pc->a) = std::move(t);
    return true;
}
[[gnu::noinline]] bool BinarySlowK(const CCode* code, const RByteCode* P, RValue* R, const RByteIns* pc, int op) {
    const RValue right(P->k[static_cast<std::size_t>(pc->c)]);
    return BinarySlow(code, P, R, pc, op, &right);
}

[[gnu::noinline]] bool UnarySlow(const CCode* code, const RByteCode* P, RValue* R, const RByteIns* pc) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* v = Operand(code, P, R, Num(pc->b), pos.p0);
    if (!v) return false;
    RValue t = *v;
    if (!Operator_Unary(code, pos.p2, pc->x, t)) return false;
    Reg(R, pc->a) = std::move(t);
    if (pc->f & fResult) Copy(R[kResultSlot], Reg(R, pc->a));
    return true;
}

// The truth of a tested value: a string fails with the statement's message.
[[gnu::noinline]] bool TruthSlow(const CCode* code, const RByteCode* P, const RValue* R, const RByteIns* pc,
                                 bool& truth) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* v = Operand(code, P, R, Num(pc->a), pos.p0);
    if (!v) return false;
    if (v->kind != 0) return Fail(code, pos.p2, Byte_Message(pc->x));
    truth = v->val >= 0.5;
    return true;
}

// A comparison the general way: R[a] op R[c] (or K[c]).
[[gnu::noinline]] bool CompareSlow(const CCode* code, const RByteCode* P, const RValue* R, const RByteIns* pc, int op,
                                   bool constant, bool& truth) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* l = Operand(code, P, R, Num(pc->a), pos.p0);
    if (!l) return false;
    RValue k;
    const RValue* r;
    if (constant) {
        k.val = P->k[static_cast<std::size_t>(pc->c)];
        r = &k;
    } else {
        r = Operand(code, P, R, Num(pc->c), pos.p1);
        if (!r) return false;
    }
    if (l->kind == 1 && r->kind == 1) {
        // two texts compare in place
        truth = Operator_Compare(op, static_cast<double>(TextOrder(l->str, r->str)));
        return true;
    }
    RValue t = *l;
    if (!Operator_Binary(code, pos.p2, op, *r, t)) return false;
    truth = t.val >= 0.5;
    return true;
}

// TruthSlow and CompareSlow as 1 true, 0 false, -1 an error (no truth in
// memory for the loop's own tests).
[[gnu::noinline]] int Truth(const CCode* code, const RByteCode* P, const RValue* R, const RByteIns* pc) {
    bool t = false;
    return TruthSlow(code, P, R, pc, t) ? t : -1;
}
[[gnu::noinline]] int Compare(const CCode* code, const RByteCode* P, const RValue* R, const RByteIns* pc, int op,
                              bool constant) {
    if (!constant) {
        // two texts: straight to their order
        const RValue& l = Reg(R, pc->a);
        const RValue& r = Reg(R, pc->c);
        if (l.kind == 1 && r.kind == 1) return Operator_Compare(op, TextOrder(l.str, r.str)) ? 1 : 0;
    }
    bool t = false;
    return CompareSlow(code, P, R, pc, op, constant, t) ? t : -1;
}

// The tolerance of the comparisons of reals.
constexpr double kEps = 1e-13;

// --- variables the general way ---
struct RVarCtx {
    const CCode* code;
    const RByteCode* P;
    RValue* R;
    CInstance* self;
    CInstance* other;
    CVariableList** locals;  // the frame's array rows of locals, made on first use
};

// An array index: false with the error pending.
bool IndexOf(const CCode* code, const RValue& v, int pos, int64_t& i) {
    if (v.kind != 0) return Fail(code, pos, "Wrong type of array index");
    i = Value_RoundInt64(v.val);
    if (i < 0) return Fail(code, pos, "Negative array index");
    if (i >= kArrayDim) return Fail(code, pos, "Array index >= 32000");
    return true;
}

// The qualifier and the combined array index of a site (of its first
// `indexes` indexes; all when negative).
bool Target(const RVarCtx& c, const RByteVar& s, int32_t& q, int32_t& arr, int indexes = -1) {
    q = s.q;
    if (q == kComputed) {
        const RValue* v = Operand(c.code, c.P, c.R, s.qreg, s.qpos);
        if (!v) return false;
        if (v->kind != 0) return Fail(c.code, s.qpos, "Wrong type of variable index");
        q = Value_RoundInt32(v->val);
    }
    arr = 0;
    const int n = indexes < 0 || indexes > s.nidx ? s.nidx : indexes;
    for (int k = 0; k < n; ++k) {
        const RValue* v = Operand(c.code, c.P, c.R, s.idx[k], s.ipos[k]);
        if (!v) return false;
        int64_t i;
        if (!IndexOf(c.code, *v, s.ipos[k], i)) return false;
        arr = k == 0 ? static_cast<int32_t>(i) : arr * kArrayDim + static_cast<int32_t>(i);
    }
    return true;
}

// Where a variable's value is stored: its plain value or an array element
// (none: both nullptr).
struct RPlace {
    RValue* plain = nullptr;
    RElement* element = nullptr;
    explicit operator bool() const { return plain || element; }
};
inline void Store(const RPlace& p, const RValue& v) {
    if (p.plain) Copy(*p.plain, v);
    else Element_Set(*p.element, v);
}
inline void Load(const RPlace& p, RValue& out) {
    if (p.plain) Copy(out, *p.plain);
    else Element_Get(*p.element, out);
}
// The place of combined index arr in a variable, made when missing.
inline RPlace PlaceIn(RVariable& var, int32_t arr) {
    if (arr == 0) return {&var.simplevalue, nullptr};
    return {nullptr, &Variable_Element(var, arr)};
}
// The place when the variable and its element exist.
inline RPlace ExistingIn(const RVariable* var, int32_t arr) {
    if (!var) return {};
    RVariable* v = const_cast<RVariable*>(var);
    if (arr == 0) return {&v->simplevalue, nullptr};
    return {nullptr, const_cast<RElement*>(Variable_ElementIfAny(*v, arr))};
}

// A local variable: its register holds the plain value, the frame's list its
// array rows (and the whole of a local that has no register, reached through
// a computed qualifier). None when it does not exist.
RPlace FindLocal(const RVarCtx& c, const RByteVar& s, int32_t arr) {
    const int reg = s.slot >= 0 ? s.slot : c.P->LocalSlot(s.id);
    if (reg >= 0) {
        RValue& v = c.R[reg];
        if (v.kind == kUndefined) return {};
        if (arr == 0) return {&v, nullptr};
    }
    if (!*c.locals) return {};
    int cache = -1;
    return ExistingIn((*c.locals)->FindVar(s.id, cache), arr);
}
RPlace MakeLocal(const RVarCtx& c, const RByteVar& s, int32_t arr) {
    const int reg = s.slot >= 0 ? s.slot : c.P->LocalSlot(s.id);
    if (reg >= 0) {
        RValue& v = c.R[reg];
        if (v.kind == kUndefined) SetReal(v, 0);
        if (arr == 0) return {&v, nullptr};
    }
    if (!*c.locals) *c.locals = TakeLocals();
    int cache = -1;
    return PlaceIn((*c.locals)->Make(s.id, cache), arr);
}

bool ReadList(const CVariableList& list, const RByteVar& s, int32_t arr, RValue& out) {
    const RPlace p = ExistingIn(list.FindVar(s.id, s.cache), arr);
    if (!p) return false;
    Load(p, out);
    return true;
}
bool ReadInstance(CInstance* inst, const RByteVar& s, int32_t arr, RValue& out) {
    if (s.id < kBuiltInVariableLimit) {
        if (s.id < 0 || s.id >= Variable_BuiltInCount()) return false;
        const RBuiltInVariable& row = Variable_BuiltIn(s.id);
        return row.getter && row.getter(inst, arr, out);
    }
    return ReadList(inst->i_vars, s, arr, out);
}
// Reads without the undefinedzero rule; false when not found.
bool Read(const RVarCtx& c, const RByteVar& s, int32_t q, int32_t arr, RValue& out) {
    switch (q) {
    case kLocal: {
        const RPlace p = FindLocal(c, s, arr);
        if (!p) return false;
        Load(p, out);
        return true;
    }
    case kUnqualified:
        if (Variable_IsGlobal(s.id)) return ReadList(GlobalVariables, s, arr, out);
        return ReadInstance(c.self, s, arr, out);
    case kGlobal: return ReadList(GlobalVariables, s, arr, out);
    case kNoone: return false;
    case kOther: return ReadInstance(c.other, s, arr, out);
    case kSelf: return ReadInstance(c.self, s, arr, out);
    default: return Variable_GetById(q, s.id, arr, out);
    }
}
bool Missing(const RVarCtx& c, const RByteVar& s, int32_t arr) {
    std::string message = "Unknown variable " + Variable_GetName(s.id);
    if (arr != 0) message += " or array index out of bounds";
    return Fail(c.code, s.pos, message);
}
bool ReadOrReport(const RVarCtx& c, const RByteVar& s, int32_t q, int32_t arr, RValue& out) {
    if (Read(c, s, q, arr, out)) return true;
    if (!GameSettings.undefinedzero) return Missing(c, s, arr);
    SetReal(out, 0);
    return true;
}

// The storage of a variable in a list this code writes directly (locals,
// globals, user variables of self or other), made when missing; else none.
RPlace Direct(const RVarCtx& c, const RByteVar& s, int32_t q, int32_t arr) {
    const int id = s.id;
    switch (q) {
    case kLocal: return MakeLocal(c, s, arr);
    case kUnqualified:
        if (Variable_IsGlobal(id)) return PlaceIn(GlobalVariables.Make(id, s.cache), arr);
        if (id < kBuiltInVariableLimit) return {};
        return PlaceIn(c.self->i_vars.Make(id, s.cache), arr);
    case kGlobal: return PlaceIn(GlobalVariables.Make(id, s.cache), arr);
    case kSelf:
        if (id < kBuiltInVariableLimit) return {};
        return PlaceIn(c.self->i_vars.Make(id, s.cache), arr);
    case kOther:
        if (id < kBuiltInVariableLimit) return {};
        return PlaceIn(c.other->i_vars.Make(id, s.cache), arr);
    default: return {};
    }
}
// The same storage when it exists (not made).
RPlace Existing(const RVarCtx& c, const RByteVar& s, int32_t q, int32_t arr) {
    const int id = s.id;
    switch (q) {
    case kLocal: return FindLocal(c, s, arr);
    case kUnqualified:
        if (Variable_IsGlobal(id)) return ExistingIn(GlobalVariables.FindVar(id, s.cache), arr);
        if (id < kBuiltInVariableLimit) return {};
        return ExistingIn(c.self->i_vars.FindVar(id, s.cache), arr);
    case kGlobal: return ExistingIn(GlobalVariables.FindVar(id, s.cache), arr);
    case kSelf:
        if (id < kBuiltInVariableLimit) return {};
        return ExistingIn(c.self->i_vars.FindVar(id, s.cache), arr);
    case kOther:
        if (id < kBuiltInVariableLimit) return {};
        return ExistingIn(c.other->i_vars.FindVar(id, s.cache), arr);
    default: return {};
    }
}
bool StoreIndirect(const RVarCtx& c, const RByteVar& s, int32_t q, int32_t arr, const RValue& v) {
    switch (q) {
    case kUnqualified:
    case kSelf: return Variable_Set(c.self, s.id, arr, v);
    case kOther: return Variable_Set(c.other, s.id, arr, v);
    case kNoone: return false;
    default:
        if (q < kLocal) return false;
        return Variable_SetById(q, s.id, arr, v);
    }
}

// The array index a real stands for (rounded to the nearest whole number as
// every index is, in the rounding mode the general way's rounding follows)
// when it is from 0 to kArrayDim - 1, else -1: one conversion and one
// compare of the integer (-0 gives 0).
[[gnu::always_inline]] inline int32_t SmallIndex(double d) {
#if defined(__SSE2__)
    const int32_t i = _mm_cvtsd_si32(_mm_set_sd(d));  // NaN and reals out of range give INT32_MIN
#else
    const int64_t r = d > -1 && d < kArrayDim ? Value_RoundInt64(d) : -1;
    const int32_t i = static_cast<int32_t>(r);
#endif
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(kArrayDim) ? i : -1;
}

// A site of one index (N 1) or two (N 2); N 0: as the site says.
template <int N>
[[gnu::always_inline]] inline bool OneIndex(const RByteVar& s) {
    return N == 1 || (N == 0 && s.nidx == 1);
}
// The row of a variable's array when it exists: the bound in bytes, one
// compare.
[[gnu::always_inline]] inline const CArrayRow* RowIfAny(const RVariable& var, uint32_t row) {
    const char* first = reinterpret_cast<const char*>(var.value.data());
    const char* last = reinterpret_cast<const char*>(std::to_address(var.value.end()));
    const std::size_t at = static_cast<std::size_t>(row) * sizeof(CArrayRow);
    if (at < static_cast<std::size_t>(last - first)) [[likely]] {
        const auto* line = reinterpret_cast<const CArrayRow*>(first + at);
        if (!line) __builtin_unreachable();  // within the rows: no test of the pointer where it is used
        return line;
    }
    return nullptr;
}
// The element at row, column (not both 0) of a variable when it exists.
[[gnu::always_inline]] inline const RElement* ElementIfAny(const RVariable& var, uint32_t row, uint32_t col) {
    const CArrayRow* line = RowIfAny(var, row);
    if (line && col < line->size()) [[likely]] {
        const RElement* e = &(*line)[col];
        if (!e) __builtin_unreachable();  // within the row
        return e;
    }
    return nullptr;
}
// The value of a variable at row, column into out, when it is there.
[[gnu::always_inline]] inline bool ReadHeld(const RVariable& var, uint32_t row, uint32_t col, RValue& out) {
    if ((row | col) == 0) {
        Copy(out, var.simplevalue);
        return true;
    }
    if (const RElement* e = ElementIfAny(var, row, col)) [[likely]] {
        Element_Get(*e, out);
        return true;
    }
    return false;
}
// The element at row, column (not both 0), made when missing.
[[gnu::always_inline]] inline RElement& Element(RVariable& var, uint32_t row, uint32_t col) {
    if (CArrayRow* line = const_cast<CArrayRow*>(RowIfAny(var, row))) [[likely]] {
        if (col < line->size()) [[likely]]
            return (*line)[col];
        // the next element of a row that has room for it, within the limit
        if (col == line->size() && col < line->capacity() && var.elements < Limit_ArrayElements) {
            ++var.elements;
            return line->AppendInPlace();
        }
    }
    // Growing the array counts against its element limit.
    return Variable_Element(var, static_cast<int32_t>(row) * kArrayDim + static_cast<int32_t>(col));
}
// Stores v at row, column of a variable (the plain value at 0, 0).
[[gnu::always_inline]] inline void StoreHeld(RVariable& var, uint32_t row, uint32_t col, const RValue& v) {
    if ((row | col) == 0) Copy(var.simplevalue, v);
    else Element_Set(Element(var, row, col), v);
}
// The global variable of a site, when it exists: the one it found last
// while the global list kept its stamp.
[[gnu::noinline]] RVariable* FindGlobal(const RByteVar& s) {
    RVariable* var = GlobalVariables.FindVar(s.id, s.cache);
    if (var) {
        s.global = var;
        s.globalStamp = GlobalVariables.Stamp();
    }
    return var;
}
[[gnu::always_inline]] inline RVariable* GlobalOf(const RByteVar& s) {
    if (s.globalStamp == GlobalVariables.Stamp()) [[likely]] {
        // a site takes a stamp only with the variable it found
        if (!s.global) __builtin_unreachable();
        return const_cast<RVariable*>(s.global);
    }
    return FindGlobal(s);
}
// The variable of a site in a list, when it exists.
[[gnu::always_inline]] inline RVariable* VariableIn(CVariableList& list, const RByteVar& s) {
    return &list == &GlobalVariables ? GlobalOf(s) : list.FindVar(s.id, s.cache);
}
[[gnu::noinline]] RVariable& MakeVariable(CVariableList& list, const RByteVar& s) { return list.Make(s.id, s.cache); }
// The list a site with a fixed qualifier reads and writes directly: the
// global variables, the user variables of self or other (an unqualified
// name declared global is a global one); else nullptr.
// A local's array rows are in the frame's list once it has one and the
// local is set; its element [0, 0] is the register itself (not in the list).
// With an object or instance qualifier (held in a register or fixed):
// the user variables of the instance it names when that is one instance
// (a read: also the first of an object); a write to an object's instances
// goes the general way.
[[gnu::noinline]] CVariableList* NamedList(const RByteVar& s, const RValue* R, bool read) {
    int32_t q = s.q;
    if (q == kComputed) {
        const RValue& v = R[s.qreg];
        if (v.kind != 0) return nullptr;
        q = Value_RoundInt32(v.val);
    }
    CInstance* inst = nullptr;
    if (q >= kInstanceIdBase) {
        inst = Variable_FindInstance(q);
        if (inst && inst->i_marked) inst = nullptr;
    } else if (read && q >= 0) {
        inst = Variable_InstanceRead(q);
    }
    return inst ? &inst->i_vars : nullptr;
}
template <bool Read = false>
[[gnu::always_inline]] inline CVariableList* FixedList(const RByteVar& s, CInstance* self, CInstance* other,
                                                       const RValue* R, CVariableList* locals) {
    if (s.q == kGlobal) return &GlobalVariables;
    if (s.q == kLocal)
        return s.nidx > 0 && s.slot >= 0 && locals && Reg(R, s.soff).kind != kUndefined ? locals : nullptr;
    if (s.id < kBuiltInVariableLimit) return nullptr;
    switch (s.q) {
    case kUnqualified: return Variable_IsGlobal(s.id) ? &GlobalVariables : &self->i_vars;
    case kSelf: return &self->i_vars;
    case kOther: return &other->i_vars;
    case kNoone:
    case kAll: return nullptr;
    default: return NamedList(s, R, Read);
    }
}

// R[a] = the variable of site b.
[[gnu::noinline]] bool GetVar(const RVarCtx& c, const RByteIns* pc) {
    const RByteVar& s = SiteOf(c.P, pc);
    int32_t q, arr;
    if (!Target(c, s, q, arr)) return false;
    return ReadOrReport(c, s, q, arr, Reg(c.R, pc->a));
}

// The variable of site b = R[a].
[[gnu::noinline]] bool SetVar(const RVarCtx& c, const RByteIns* pc) {
    const RByteVar& s = SiteOf(c.P, pc);
    const RBytePos& pos = PosOf(c.P, pc);
    int32_t q, arr;
    if (!Target(c, s, q, arr)) return false;
    const RValue* v = Operand(c.code, c.P, c.R, Num(pc->a), pos.p0);
    if (!v) return false;
    if (pc->f & fResult) Copy(c.R[kResultSlot], *v);
    if (const RPlace p = Direct(c, s, q, arr)) {
        Store(p, *v);
        return true;
    }
    if (!StoreIndirect(c, s, q, arr, *v)) return Fail(c.code, pos.p2, "Cannot assign to the variable");
    return true;
}

// The variable of site b op= R[c].
[[gnu::noinline]] bool OpVar(const RVarCtx& c, const RByteIns* pc) {
    const RByteVar& s = SiteOf(c.P, pc);
    const RBytePos& pos = PosOf(c.P, pc);
    int32_t q, arr;
    if (!Target(c, s, q, arr)) return false;
    const RValue* v = Operand(c.code, c.P, c.R, Num(pc->c), pos.p0);
    if (!v) return false;
    if (const RPlace p = Existing(c, s, q, arr)) {
        // in place: a string grows without a copy
        if (p.plain) {
            if (!Operator_Binary(c.code, pos.p2, pc->x, *v, *p.plain)) return false;
            if (pc->f & fResult) Copy(c.R[kResultSlot], *p.plain);
            return true;
        }
        RValue current;
        Element_Take(*p.element, current);
        const bool ok = Operator_Binary(c.code, pos.p2, pc->x, *v, current);
        if (ok && (pc->f & fResult)) Copy(c.R[kResultSlot], current);
        Element_Set(*p.element, std::move(current));
        return ok;
    }
    RValue current;
    if (!Read(c, s, q, arr, current)) {
        if (!GameSettings.undefinedzero) return Missing(c, s, arr);
        SetReal(current, 0);
    }
    if (!Operator_Binary(c.code, pos.p2, pc->x, *v, current)) return false;
    if (pc->f & fResult) Copy(c.R[kResultSlot], current);
    if (const RPlace p = Direct(c, s, q, arr)) {
        if (p.plain) *p.plain = std::move(current);
        else Element_Set(*p.element, std::move(current));
        return true;
    }
    if (!StoreIndirect(c, s, q, arr, current)) return Fail(c.code, pos.p2, "Cannot assign to the variable");
    return true;
}

// The built-in variable of a site of self = v through its row's setter.
[[gnu::always_inline]] inline bool StoreBuiltin(const CCode* code, const RByteCode* P, const RByteIns* pc,
                                                const RByteVar& s, CInstance* self, const RValue& v) {
    if (s.setter(self, 0, v)) [[likely]]
        return true;
    return Fail(code, PosOf(P, pc).p2, "Cannot assign to the variable");
}
// Self's real member at a byte offset (GetField).
[[gnu::always_inline]] inline double Field(const CInstance* self, int32_t offset) {
    return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(self) + offset);
}
// What the setters of x and y do (SetBuiltin, OpBuiltin with s.axis).
[[gnu::always_inline]] inline void MoveAxis(CInstance* self, int32_t axis, double d) {
    if (axis == 1) self->SetPosition(d, self->i_y);
    else self->SetPosition(self->i_x, d);
}
// The built-in variable of site b of self op= R[c], past the inline case.
[[gnu::noinline]] bool OpBuiltinSlow(const RVarCtx& c, const RByteIns* pc) {
    const RByteVar& s = SiteOf(c.P, pc);
    const RValue& r = Reg(c.R, pc->c);
    RValue scratch;  // the variable's value between its getter and setter
    if (r.kind == 0 && (s.field || (s.getter(c.self, 0, scratch) && scratch.kind == 0))) [[likely]] {
        if (const RReal d = ApplyAssign(pc->x, s.field ? c.self->*s.field : scratch.val, r.val); d.ok) [[likely]] {
            SetReal(scratch, d.val);
            if (pc->f & fResult) SetReal(c.R[kResultSlot], d.val);
            return StoreBuiltin(c.code, c.P, pc, s, c.self, scratch);
        }
    }
    return OpVar(c, pc);
}

// R[a] = the qualifier R[b] as an integer.
[[gnu::noinline]] bool CheckQual(const RVarCtx& c, const RByteIns* pc) {
    const RBytePos& pos = PosOf(c.P, pc);
    const RValue* v = Operand(c.code, c.P, c.R, Num(pc->b), pos.p0);
    if (!v) return false;
    if (v->kind != 0) return Fail(c.code, pos.p0, "Wrong type of variable index");
    SetReal(Reg(c.R, pc->a), static_cast<double>(Value_RoundInt32(v->val)));
    return true;
}
// R[a] (and R[a + 1]) = the array indexes R[b] (and R[c]) as integers.
[[gnu::noinline]] bool CheckIndex(const RVarCtx& c, const RByteIns* pc) {
    const RBytePos& pos = PosOf(c.P, pc);
    for (int k = 0; k < pc->x; ++k) {
        const int p = k == 0 ? pos.p0 : pos.p1;
        const RValue* v = Operand(c.code, c.P, c.R, Num(k == 0 ? pc->b : pc->c), p);
        if (!v) return false;
        int64_t i;
        if (!IndexOf(c.code, *v, p, i)) return false;
        SetReal(Reg(c.R, pc->a + k * kSlotBytes), static_cast<double>(i));
    }
    return true;
}
// The general way of a variable instruction and of the checks of a
// qualifier or index, by its op (the context in parts: the executor keeps
// none in its frame for it).
[[gnu::noinline]] bool VariableSlow(const RByteCode* P, RValue* R, CInstance* self, CInstance* other,
                                    CVariableList** locals, const RByteIns* pc) {
    const RVarCtx c{P->owner, P, R, self, other, locals};
    switch (pc->op) {
    case opGetSelf:
    case opGetSelfA:
    case opGetSelfA1:
    case opGetGlobalA:
    case opGetGlobal1:
    case opGetLocalA:
    case opGetLocal1:
    case opGetVar: return GetVar(c, pc);
    case opOpSelf:
    case opOpSelfA:
    case opOpVar: return OpVar(c, pc);
    case opOpBuiltin: return OpBuiltinSlow(c, pc);
    case opCheckQual: return CheckQual(c, pc);
    case opCheckIndex: return CheckIndex(c, pc);
    default: return SetVar(c, pc);
    }
}

// R[a] = the result of the script the site finds, the general way (a script
// that is not a compiled program).
bool CallScriptGeneral(const RScriptRef& script, CInstance* self, CInstance* other, int argc, RValue* values,
                       RValue& result);

[[gnu::noinline]] bool FindScript(RByteScript& site, int argc) {
    const int index = site.index;
    const int pos = site.pos;
    site = RByteScript();
    site.index = index;
    site.pos = pos;
    if (!g_scriptLookup || !g_scriptLookup(index, site.ref)) return false;
    site.gen = ScriptGeneration();
    const CCode* code = site.ref.code;
    if (code->Compiled() && code->Kind() == 1 && code->Bytecode()) {
        site.prog = code->Bytecode();
        site.need = code->Args();
        site.array = code->ArgsArray();
        site.named = site.array ? kArgSlots : site.need > argc ? site.need : argc;
        site.mismatch = site.array ? argc < site.need : argc != site.need;
        site.bare = site.named <= argc && site.prog->unsetFrom == site.prog->unsetTo;
        if (!site.mismatch) site.direct = site.prog;
    }
    return true;
}

// An instruction failed: when it computes a value that comes after a
// variable site checked later (an assignment's target, the indexes before
// it), the errors of those checks come first, the outermost site's first.
// (Ranges are listed inner ones first: a site's after the sites inside it.)
[[gnu::noinline]] void CheckDeferred(const RVarCtx& c, const RByteIns* pc) {
    const int32_t at = static_cast<int32_t>(pc - c.P->code.data());
    for (auto d = c.P->deferred.rbegin(); d != c.P->deferred.rend(); ++d) {
        if (at < d->from || at >= d->to) continue;
        std::string failure = std::move(ErrorText);
        ErrorPending = false;
        int32_t q, arr;
        if (!Target(c, c.P->vars[static_cast<std::size_t>(d->site)], q, arr, d->indexes)) return;
        ErrorText = std::move(failure);
        ErrorPending = true;
    }
}

// with: the instances of the object expression; 1 with self and other set
// for the first, 0 when there is none (or the with names nothing), -1 on an
// error.
[[gnu::noinline]] int WithBegin(const CCode* code, const RByteCode* P, const RValue* R, const RByteIns* pc,
                                CInstance*& self, CInstance*& other) {
    const RBytePos& pos = PosOf(P, pc);
    const RValue* v = Operand(code, P, R, Num(pc->a), pos.p0);
    if (!v) return -1;
    const char* message = nullptr;
    int32_t q = 0;
    if (v->kind != 0) {
        message = "Object id expected";
    } else {
        q = Value_RoundInt32(v->val);
        if (q == kLocal) message = "Cannot use local in with statement.";
        else if (q == kGlobal) message = "Cannot use global in with statement.";
        else if (q == kNoone || q < kLocal) return 0;
        else if (g_exec.callDepth >= kMaxCallDepth || StackLow()) message = "With statements nested too deeply.";
    }
    if (message) {
        Fail(code, v->kind != 0 ? pos.p0 : pos.p2, message);
        return -1;
    }
    if (q == kAll || (q >= 0 && q < kInstanceIdBase)) {
        CRoom* room = Run_CurrentRoom;
        if (!room) return 0;
        // Walk a snapshot: the body may create, destroy or deactivate
        // instances and the room's lists change at once.
        const std::size_t base = g_exec.withList.size();
        if (q == kAll) {
            for (auto& p : room->r_instance) g_exec.withList.push_back(p.get());
        } else if (const auto* list = room->Obj_List_Recursive(q)) {
            g_exec.withList.insert(g_exec.withList.end(), list->begin(), list->end());
        }
        const std::size_t end = g_exec.withList.size();
        for (std::size_t k = base; k < end; ++k) {
            CInstance* inst = g_exec.withList[k];
            if (inst->i_marked || inst->i_deactivated) continue;
            g_exec.withs.push_back({base, end, k + 1, self, other, false});
            ++g_exec.withCount;
            ++g_exec.callDepth;
            other = self;
            self = inst;
            return 1;
        }
        g_exec.withList.resize(base);
        return 0;
    }
    CInstance* inst = nullptr;
    if (q == kOther) inst = other;
    else if (q == kSelf || q == kUnqualified) inst = self;
    else if (q >= kInstanceIdBase) inst = Variable_FindInstance(q);
    if (!inst || inst->i_marked) return 0;
    // No instances of its own: its WithNext ends it (not those of an
    // enclosing with below it in the list).
    const std::size_t at = g_exec.withList.size();
    g_exec.withs.push_back({at, at, at, self, other, true});
    ++g_exec.withCount;
    ++g_exec.callDepth;
    other = self;
    self = inst;
    return 1;
}

// The call state of the code running in a loop whose script frames start
// at `base`: the script of the innermost frame above it, in its slots R; else
// the state the loop began with.
[[gnu::noinline]] void CallState(std::size_t base, RValue* R, RValue* entryValues, int entryCount,
                                 const std::string* entryName) {
    if (g_exec.frameTop != g_exec.frames.get() + base) {
        const RFrame& f = g_exec.frameTop[-1];
        g_exec.argumentValues = R;
        g_exec.argumentCount = f.ret[-1].x;
        g_exec.scriptName = SiteOfCall(f).ref.name;
    } else {
        g_exec.argumentValues = entryValues;
        g_exec.argumentCount = entryCount;
        g_exec.scriptName = entryName;
    }
    g_exec.stale = false;
}

// An error unwinds every script frame above `base` (locals that of the
// innermost): each call's result becomes "ERROR" and each script adds
// its "In script" line in front of the message, all lines joined once (a
// call failing by its argument count takes no frame here). The list of
// local array rows of the frame at `base` is returned.
[[gnu::noinline]] CVariableList* Unwind(std::size_t base, CVariableList* locals) {
    RFrame* const bottom = g_exec.frames.get() + base;
    std::vector<const std::string*> names;  // the lines to add, innermost first
    std::size_t bytes = 0;
    while (g_exec.frameTop > bottom) {
        const RFrame& f = *--g_exec.frameTop;
        if (!f.P->lends.empty()) [[unlikely]]
            EndSharesAt(f.P, f.R, f.ret - 1);
        PopWithsTo(f.withs);
        const RByteScript& site = SiteOfCall(f);
        Reg(f.R, f.ret[-1].a).SetString("ERROR");
        names.push_back(site.ref.name);
        bytes += site.ref.name->size() + 12;
        DropLocals(locals);
        RestoreStack(f);
        locals = f.locals;
    }
    if (!names.empty()) {
        std::string text;
        text.reserve(bytes + ErrorText.size());
        for (auto k = names.rbegin(); k != names.rend(); ++k) text.append("In script ").append(**k).append(":\r");
        ErrorText = std::move(text.append(ErrorText));
    }
    return locals;
}

// An instruction failed: the deferred checks around it, then the texts lent
// to the calls the frame leaves end their shares (the frames below: Unwind).
[[gnu::noinline]] void AtError(const RVarCtx& c, const RByteIns* pc) {
    if (!c.P->deferred.empty()) CheckDeferred(c, pc);
    if (g_exec.shares) EndSharesAt(c.P, c.R, pc);
}

// The loop. `locals` is the entry frame's list of local array rows when it
// made one (the caller drops it).
struct REntry {
    const CCode* code;
    const RByteCode* P;
    RValue* R;
    CInstance* self;
    CInstance* other;
    CVariableList* locals = nullptr;
    // A sequence of instances to run a program for (Code_RunEachAndReport):
    // the with stack's height at the entry, and the instance the sequence
    // gave when the code changed under it (the caller runs it afresh).
    RCodeEach* each = nullptr;
    std::size_t withs = 0;
    CInstance* pending = nullptr;
};

#if defined(__GNUC__)
#define VM_GOTO 1
#else
#define VM_GOTO 0
#endif

bool MachineLoop(REntry& entry) {
    // The code running is always the one its instructions were built from.
#define VM_CODE (P->owner)
    const RByteCode* P = entry.P;
    RValue* R = entry.R;
    CInstance* self = entry.self;
    CInstance* other = entry.other;
    CVariableList* locals = nullptr;
    // A script frame's argument slots from here on may still hold what the
    // caller left there: its code does not read them, and they are cleared
    // before anything else could (a built-in function, a getter or setter).
    int dirty = kArgSlots;
    const double* K = P->k.data();
    const RByteIns* pc = P->code.data();
    // The frames of the scripts this loop calls start here (an index: the
    // block of frames may move as it grows).
    const std::size_t base = static_cast<std::size_t>(g_exec.frameTop - g_exec.frames.get());
    // The call state at the entry, which a script returning to it gives back.
    RValue* const entryValues = g_exec.argumentValues;
    const int entryCount = g_exec.argumentCount;
    const std::string* const entryName = g_exec.scriptName;
    const bool entryStale = g_exec.stale;  // a loop below left it stale (nothing reads it before that loop sets it)
    g_exec.stale = false;
    // Scripts called in the loop take no stack of their own: the stack is
    // as low at every call as it is here.
    const bool stackLow = StackLow();

// The general way of a variable instruction (no context object: the frame
// keeps no slot for one at each instruction).
#define VM_VARIABLE_SLOW()                                                                                             \
    do {                                                                                                               \
        VM_EXPOSE();                                                                                                   \
        VM_TRY(VariableSlow(P, R, self, other, &locals, pc));                                                          \
        VM_NEXT();                                                                                                     \
    } while (0)
// Whether both indexes of the element of site s (one: its column in row 0)
// are reals in range, with its row and column then in row and col; else the
// general routine checks them and reports. N as OneIndex. (A macro: it takes
// no address of row and col, which would give each a slot of its own in
// this frame under the sanitizer.)
#define VM_ELEMENT(N, s, row, col)                                                                                     \
    ({                                                                                                                 \
        const RValue& i_ = Reg(R, (s).ioff[0]);                                                                        \
        const int32_t a_ = SmallIndex(i_.val); /* a string's val is never read as its index */                         \
        bool ok_ = !((i_.kind != 0) | (a_ < 0));                                                                       \
        if (N == 2) { /* both kinds in one test */                                                                     \
            const RValue& j_ = Reg(R, (s).ioff[1]);                                                                    \
            const int32_t b_ = SmallIndex(j_.val);                                                                     \
            ok_ = !(((i_.kind | j_.kind) != 0) | (a_ < 0) | (b_ < 0));                                                 \
            row = static_cast<uint32_t>(a_);                                                                           \
            col = static_cast<uint32_t>(b_);                                                                           \
        } else if (ok_ && OneIndex<N>(s)) {                                                                            \
            row = 0;                                                                                                   \
            col = static_cast<uint32_t>(a_);                                                                           \
        } else if (ok_) {                                                                                              \
            const RValue& j_ = Reg(R, (s).ioff[1]);                                                                    \
            const int32_t b_ = SmallIndex(j_.val);                                                                     \
            ok_ = !((j_.kind != 0) | (b_ < 0));                                                                        \
            row = static_cast<uint32_t>(a_);                                                                           \
            col = static_cast<uint32_t>(b_);                                                                           \
        }                                                                                                              \
        ok_;                                                                                                           \
    })
#define VM_CTX                                                                                                         \
    RVarCtx { VM_CODE, P, R, self, other, &locals }
#if VM_GOTO
#define VM_LABEL(name) &&L_##name,
    static const void* const kLabels[] = {BYTECODE_OPS(VM_LABEL)};
#undef VM_LABEL
#define VM_DISPATCH() goto* kLabels[pc->op]
#define VM_CASE(name) L_##name:
    VM_DISPATCH();
#else
#define VM_DISPATCH() continue
#define VM_CASE(name) case op##name:
    for (;;) switch (pc->op) {
#endif
#define VM_NEXT()                                                                                                      \
    do {                                                                                                               \
        ++pc;                                                                                                          \
        VM_DISPATCH();                                                                                                 \
    } while (0)
// A request to end the game from outside is looked at on every jump and call.
#define VM_POLL()                                                                                                      \
    do {                                                                                                               \
        if (Code_Interrupt.load(std::memory_order_relaxed)) [[unlikely]] {                                             \
            VM_STATE();                                                                                                \
            if (Code_Interrupted()) goto unwind;                                                                       \
        }                                                                                                              \
    } while (0)
// The calls look as well: texts lent in this frame may be open there.
#define VM_POLL_CALL()                                                                                                 \
    do {                                                                                                               \
        if (Code_Interrupt.load(std::memory_order_relaxed)) [[unlikely]] {                                             \
            VM_STATE();                                                                                                \
            if (Code_Interrupted()) {                                                                                  \
                if (g_exec.shares) EndSharesAt(P, R, pc);                                                              \
                goto unwind;                                                                                           \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)
// (going on to the next instruction is no jump: only a jump taken looks)
#define VM_JUMP(cond)                                                                                                  \
    do {                                                                                                               \
        if (cond) {                                                                                                    \
            pc = JumpBy(pc, pc->b);                                                                                    \
            VM_POLL();                                                                                                 \
            VM_DISPATCH();                                                                                             \
        }                                                                                                              \
        VM_NEXT();                                                                                                     \
    } while (0)
#define VM_TRY(call)                                                                                                   \
    do {                                                                                                               \
        if (!(call)) goto error;                                                                                       \
    } while (0)
#define VM_STATE()                                                                                                     \
    do {                                                                                                               \
        if (g_exec.stale) [[unlikely]]                                                                                 \
            CallState(base, R, entryValues, entryCount, entryName);                                                    \
    } while (0)
#define VM_EXPOSE()                                                                                                    \
    do {                                                                                                               \
        VM_STATE();                                                                                                    \
        if (dirty < kArgSlots) [[unlikely]] {                                                                          \
            ClearArguments(R, dirty);                                                                                  \
            dirty = kArgSlots;                                                                                         \
        }                                                                                                              \
    } while (0)
    VM_CASE(LoadK) {
        SetReal(Reg(R, pc->a), K[pc->b]);
        if (pc->f & fResult) SetReal(R[kResultSlot], K[pc->b]);
        VM_NEXT();
    }
    VM_CASE(LoadS) {
        Copy(Reg(R, pc->a), P->s[static_cast<std::size_t>(pc->b)]);
        if (pc->f & fResult) Copy(R[kResultSlot], Reg(R, pc->a));
        VM_NEXT();
    }
    VM_CASE(Move) {
        if (const RValue& r = Reg(R, pc->b); r.kind == 0) [[likely]] {
            SetReal(Reg(R, pc->a), r.val);
            VM_NEXT();
        }
        goto moveSlow;
    }
    VM_CASE(MoveRes) {
        if (const RValue& r = Reg(R, pc->b); r.kind == 0) [[likely]] {
            const double d = r.val;
            SetReal(Reg(R, pc->a), d);
            SetReal(R[kResultSlot], d);
            VM_NEXT();
        }
        // the general way of both (Move comes here)
    moveSlow:
        const RValue* v = &Reg(R, pc->b);
        if (v->kind == kUndefined) [[unlikely]] {
            v = Unset(VM_CODE, P, Num(pc->b), PosOf(P, pc).p0);
            if (!v) goto error;
        }
        if (pc->f & fTake) {
            TakeText(Reg(R, pc->a), Reg(R, pc->b), pc->f & fResult ? &R[kResultSlot] : nullptr);
            VM_NEXT();
        }
        if (pc->a != pc->b) Copy(Reg(R, pc->a), *v);
        if (pc->f & fResult) Copy(R[kResultSlot], *v);
        VM_NEXT();
    }

#define VM_ARITH(name, expr, guard, guardK)                                                                            \
    VM_CASE(name##RR) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0) [[likely]] {                                                                       \
            const double a = l.val, b = r.val;                                                                         \
            if (guard) {                                                                                               \
                const double v = (expr);                                                                               \
                SetReal(Reg(R, pc->a), v);                                                                             \
                VM_NEXT();                                                                                             \
            }                                                                                                          \
        }                                                                                                              \
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));                                                         \
        VM_NEXT();                                                                                                     \
    }                                                                                                                  \
    VM_CASE(name##RK) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        if (l.kind == 0) [[likely]] {                                                                                  \
            const double a = l.val, b = K[pc->c];                                                                      \
            if (guardK) {                                                                                              \
                const double v = (expr);                                                                               \
                SetReal(Reg(R, pc->a), v);                                                                             \
                VM_NEXT();                                                                                             \
            }                                                                                                          \
        }                                                                                                              \
        VM_TRY(BinarySlowK(VM_CODE, P, R, pc, pc->x));                                                                 \
        VM_NEXT();                                                                                                     \
    }
    VM_ARITH(Add, a + b, true, true)
    VM_ARITH(Sub, a - b, true, true)
    VM_ARITH(Mul, a * b, true, true)
    VM_ARITH(Div, a / b, b != 0, true)
    VM_ARITH(Mod, a - Operator_IntDivQuotient(a, b) * b, b != 0, true)
#undef VM_ARITH

    // a constant and a register
#define VM_ARITH_K(name, op, guard)                                                                                    \
    VM_CASE(name##KR) {                                                                                                \
        const RValue& r = Reg(R, pc->b);                                                                               \
        if (r.kind == 0 && (guard)) [[likely]] {                                                                       \
            SetReal(Reg(R, pc->a), K[pc->c] op r.val);                                                                 \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        goto constantLeftSlow;                                                                                         \
    }
    VM_ARITH_K(Add, +, true)
    VM_ARITH_K(Sub, -, true)
    VM_ARITH_K(Mul, *, true)
    VM_ARITH_K(Div, /, r.val != 0)
#undef VM_ARITH_K
constantLeftSlow:
    VM_TRY(BinarySlowKL(VM_CODE, P, R, pc, pc->x));
    VM_NEXT();

    // The general way of the plain variable instructions, shared (the array
    // ones have theirs in place).
variableSlow:
    VM_VARIABLE_SLOW();

    // div, and with IDivMod also the mod after it from the same quotient
#define VM_IDIV(name, next)                                                                                            \
    VM_CASE(name##RR) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0 && r.val != 0) [[likely]] {                                                         \
            const double a = l.val, b = r.val;                                                                         \
            const double q = Operator_IntDivQuotient(a, b);                                                            \
            SetReal(Reg(R, pc->a), q);                                                                                 \
            next;                                                                                                      \
        }                                                                                                              \
        goto arithSlow;                                                                                                \
    }                                                                                                                  \
    VM_CASE(name##RK) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        if (l.kind == 0) [[likely]] {                                                                                  \
            const double a = l.val, b = K[pc->c];                                                                      \
            const double q = Operator_IntDivQuotient(a, b);                                                            \
            SetReal(Reg(R, pc->a), q);                                                                                 \
            next;                                                                                                      \
        }                                                                                                              \
        goto arithSlowK;                                                                                               \
    }
    VM_IDIV(IDiv, VM_NEXT())
    VM_IDIV(IDivMod, SetReal(Reg(R, pc[1].a), a - q * b); pc += 2; VM_DISPATCH())
#undef VM_IDIV
    // the general way of an operator on a register and a register or a constant
arithSlow:
    VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));
    VM_NEXT();
arithSlowK:
    VM_TRY(BinarySlowK(VM_CODE, P, R, pc, pc->x));
    VM_NEXT();

    // a comparison's value: 1 or 0
#define VM_CMPV(name, test)                                                                                            \
    VM_CASE(name##RR) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0) [[likely]] {                                                                       \
            const double d = l.val - r.val;                                                                            \
            SetReal(Reg(R, pc->a), (test) ? 1.0 : 0.0);                                                                \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));                                                         \
        VM_NEXT();                                                                                                     \
    }                                                                                                                  \
    VM_CASE(name##RK) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        if (l.kind == 0) [[likely]] {                                                                                  \
            const double d = l.val - K[pc->c];                                                                         \
            SetReal(Reg(R, pc->a), (test) ? 1.0 : 0.0);                                                                \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_TRY(BinarySlowK(VM_CODE, P, R, pc, pc->x));                                                                 \
        VM_NEXT();                                                                                                     \
    }
    VM_CMPV(Lt, d < -kEps)
    VM_CMPV(Le, d <= kEps)
    VM_CMPV(Gt, d > kEps)
    VM_CMPV(Ge, d >= -kEps)
    VM_CMPV(Eq, std::fabs(d) < kEps)  // NaN is neither equal nor not equal
    VM_CMPV(Ne, std::fabs(d) > kEps)
#undef VM_CMPV
#define VM_LOGIC(name, test)                                                                                           \
    VM_CASE(name##RR) {                                                                                                \
        const RValue& l = Reg(R, pc->b);                                                                               \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0) [[likely]] {                                                                       \
            const double a = l.val, b = r.val;                                                                         \
            SetReal(Reg(R, pc->a), (test) ? 1.0 : 0.0);                                                                \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));                                                         \
        VM_NEXT();                                                                                                     \
    }
    VM_LOGIC(And, a >= 0.5 && b >= 0.5)
    VM_LOGIC(Or, a >= 0.5 || b >= 0.5)
#undef VM_LOGIC

    // in place: the target is already a real
#define VM_ACC(name, expr)                                                                                             \
    VM_CASE(name##Acc) {                                                                                               \
        RValue& l = Reg(R, pc->a);                                                                                     \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0) [[likely]] {                                                                       \
            const double a = l.val, b = r.val;                                                                         \
            const double v = (expr);                                                                                   \
            l.val = v;                                                                                                 \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));                                                         \
        VM_NEXT();                                                                                                     \
    }
    VM_ACC(Add, a + b)
    VM_ACC(Sub, a - b)
    VM_ACC(Mul, a * b)
#undef VM_ACC
#define VM_ACCK(name, expr)                                                                                            \
    VM_CASE(name##AccK) {                                                                                              \
        RValue& l = Reg(R, pc->a);                                                                                     \
        if (l.kind == 0) [[likely]] {                                                                                  \
            const double a = l.val, b = K[pc->c];                                                                      \
            l.val = (expr);                                                                                            \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_TRY(BinarySlowK(VM_CODE, P, R, pc, pc->x));                                                                 \
        VM_NEXT();                                                                                                     \
    }
    VM_ACCK(Add, a + b)
    VM_ACCK(Sub, a - b)
#undef VM_ACCK

    VM_CASE(BinRR) {
        const RValue& l = Reg(R, pc->b);
        const RValue& r = Reg(R, pc->c);
        if (l.kind == 0 && r.kind == 0) [[likely]] {
            if (const RReal v = ApplyReal(pc->x, l.val, r.val); v.ok) [[likely]] {
                SetReal(Reg(R, pc->a), v.val);
                VM_NEXT();
            }
        }
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, nullptr));
        VM_NEXT();
    }
    VM_CASE(BinRK) {
        const RValue& l = Reg(R, pc->b);
        if (l.kind == 0) [[likely]] {
            if (const RReal v = ApplyReal(pc->x, l.val, K[pc->c]); v.ok) [[likely]] {
                SetReal(Reg(R, pc->a), v.val);
                VM_NEXT();
            }
        }
        VM_TRY(BinarySlowK(VM_CODE, P, R, pc, pc->x));
        VM_NEXT();
    }
    VM_CASE(BinRS) {
        VM_TRY(BinarySlow(VM_CODE, P, R, pc, pc->x, &P->s[static_cast<std::size_t>(pc->c)]));
        VM_NEXT();
    }
    VM_CASE(Unary) {
        const RValue& v = Reg(R, pc->b);
        if (v.kind == 0) [[likely]] {
            double d = v.val;
            bool known = true;
            switch (pc->x) {
            case opNot: d = d < 0.5 ? 1.0 : 0.0; break;
            case opMinus: d = -d; break;
            case opBitNot: d = static_cast<double>(~Value_RoundInt64(d)); break;
            case opPlus: break;
            default: known = false; break;
            }
            if (known) {
                SetReal(Reg(R, pc->a), d);
                VM_NEXT();
            }
        }
        VM_TRY(UnarySlow(VM_CODE, P, R, pc));
        VM_NEXT();
    }

    VM_CASE(Jmp) {
        pc = JumpBy(pc, pc->b);
        VM_POLL();
        VM_DISPATCH();
    }
    VM_CASE(JTrue) {
        const RValue& v = Reg(R, pc->a);
        if (v.kind == 0) [[likely]]
            VM_JUMP((v.val >= 0.5));
        const int t = Truth(VM_CODE, P, R, pc);
        if (t < 0) goto error;
        VM_JUMP(t);
    }
    VM_CASE(JFalse) {
        const RValue& v = Reg(R, pc->a);
        if (v.kind == 0) [[likely]]
            VM_JUMP(!(v.val >= 0.5));
        const int t = Truth(VM_CODE, P, R, pc);
        if (t < 0) goto error;
        VM_JUMP(!t);
    }

    // (x holds the operator for the general way, shared by all)
#define VM_COMPARE(name, test)                                                                                         \
    VM_CASE(name##RR) {                                                                                                \
        const RValue& l = Reg(R, pc->a);                                                                               \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if ((l.kind | r.kind) == 0) [[likely]] {                                                                       \
            const double d = l.val - r.val;                                                                            \
            VM_JUMP(test);                                                                                             \
        }                                                                                                              \
        goto compareSlow;                                                                                              \
    }                                                                                                                  \
    VM_CASE(name##RK) {                                                                                                \
        const RValue& l = Reg(R, pc->a);                                                                               \
        if (l.kind == 0) [[likely]] {                                                                                  \
            const double d = l.val - K[pc->c];                                                                         \
            VM_JUMP(test);                                                                                             \
        }                                                                                                              \
        goto compareSlowK;                                                                                             \
    }
    VM_COMPARE(JLt, d < -kEps)
    VM_COMPARE(JLe, d <= kEps)
    VM_COMPARE(JGt, d > kEps)
    VM_COMPARE(JGe, d >= -kEps)
    VM_COMPARE(JEq, std::fabs(d) < kEps)  // NaN is neither equal nor not equal
    VM_COMPARE(JNe, std::fabs(d) > kEps)
    // the same comparisons jumping when false
    VM_COMPARE(JNotLt, !(d < -kEps))
    VM_COMPARE(JNotLe, !(d <= kEps))
    VM_COMPARE(JNotGt, !(d > kEps))
    VM_COMPARE(JNotGe, !(d >= -kEps))
    VM_COMPARE(JNotEq, !(std::fabs(d) < kEps))
    VM_COMPARE(JNotNe, !(std::fabs(d) > kEps))
#undef VM_COMPARE
#define VM_COMPARE_SLOW(constant)                                                                                      \
    do {                                                                                                               \
        const int t = Compare(VM_CODE, P, R, pc, pc->x, constant);                                                     \
        if (t < 0) goto error;                                                                                         \
        VM_JUMP((t != 0) == (pc->f != 0));                                                                             \
    } while (0)
compareSlow:
    VM_COMPARE_SLOW(false);
compareSlowK:
    VM_COMPARE_SLOW(true);
#undef VM_COMPARE_SLOW

    VM_CASE(RepInit) {
        const RBytePos& pos = PosOf(P, pc);
        const RValue* v = Operand(VM_CODE, P, R, Num(pc->c), pos.p0);
        if (!v) goto error;
        if (v->kind != 0) {
            Fail(VM_CODE, pos.p2, kRepeatCountMessage);
            goto error;
        }
        // A count keeps the low 32 bits of its rounding, as every count does.
        const int32_t n = Value_RoundInt32(v->val);
        SetReal(Reg(R, pc->a), n);
        VM_JUMP(n <= 0);
    }
    VM_CASE(RepLoop) {
        RValue& n = Reg(R, pc->a);
        n.val -= 1;
        VM_JUMP(n.val > 0);
    }
    VM_CASE(JCase) {
        const RValue& v = Reg(R, pc->a);
        bool match;
        if (pc->x == 1) {
            match = v.kind == 0 && v.val == K[pc->c];
        } else {
            const RValue& c = pc->x == 2 ? P->s[static_cast<std::size_t>(pc->c)] : Reg(R, pc->c);
            match = v.kind == c.kind && (v.kind == 0 ? v.val == c.val : SameShortText(v.str, c.str));
        }
        VM_JUMP(match);
    }

    VM_CASE(JTable) {
        const RValue& v = Reg(R, pc->a);
        const RByteTable& table = P->tables[static_cast<std::size_t>(pc->b)];
        int32_t by = pc->c;
        // only a whole real in the table's range has an entry
        if (v.kind == 0 && v.val >= table.lo && v.val < static_cast<double>(table.lo) + table.to.size()) {
            const auto i = static_cast<int32_t>(v.val);
            if (static_cast<double>(i) == v.val) by = table.to[static_cast<std::size_t>(i - table.lo)];
        }
        pc = JumpBy(pc, by);
        VM_POLL();
        VM_DISPATCH();
    }
    VM_CASE(WithBegin) {
        const int r = WithBegin(VM_CODE, P, R, pc, self, other);
        if (r < 0) goto error;
        VM_JUMP(r == 0);
    }
    VM_CASE(WithNext) {
        RWith& w = g_exec.withs.back();
        for (std::size_t k = w.next; k < w.end; ++k) {
            CInstance* inst = g_exec.withList[k];
            if (inst->i_marked || inst->i_deactivated) continue;
            w.next = k + 1;
            self = inst;
            pc = JumpBy(pc, pc->b);
            VM_POLL();
            VM_DISPATCH();
        }
        self = w.self;
        other = w.other;
        PopWithsTo(g_exec.withs.size() - 1);
        VM_NEXT();
    }
    VM_CASE(WithBreak) {
        const RWith& w = g_exec.withs.back();
        const bool single = w.single;
        self = w.self;
        other = w.other;
        PopWithsTo(g_exec.withs.size() - 1);
        VM_JUMP(!single);
    }
    VM_CASE(GlobalVar) {
        for (int k = 0; k < pc->c; ++k) Variable_DeclareGlobal(P->g[static_cast<std::size_t>(pc->b + k)]);
        VM_NEXT();
    }

    VM_CASE(CallB) {
        VM_POLL_CALL();
        VM_EXPOSE();
        // A handler reads only the arguments it is given: the slots after
        // them keep what they held.
        RValue* args = &Reg(R, pc->c);
        RValue& d = Reg(R, pc->a);
        SetReal(d, 0);
        Function_Routine(pc->b & 0xffff)(self, other, pc->x, args, d);
        // the slots of the texts lent to this call forget their shares (no
        // text lent anywhere: nothing to look at)
        if (g_exec.shares && pc->f) [[unlikely]]
            g_exec.shares -= EndShares(P, R, pc);
        VM_NEXT();
    }
    VM_CASE(CallX) {
        VM_POLL_CALL();
        VM_EXPOSE();
        RValue* args = &Reg(R, pc->c);
        if (!Code_ExtensionCall) goto error;
        VM_TRY(Code_ExtensionCall(pc->b, self, other, pc->x, args, Reg(R, pc->a)));
        VM_NEXT();
    }
    VM_CASE(CallS) {
        VM_POLL_CALL();
        RByteScript& site = *reinterpret_cast<RByteScript*>(reinterpret_cast<char*>(P->calls.data()) + pc->b);
        if (site.gen != ScriptGeneration()) [[unlikely]]
            VM_TRY(FindScript(site, pc->x));
        const int argc = pc->x;
        if (!site.direct) [[unlikely]] {
            // A call that fails by its argument count when the script ends
            // goes the general way as well: a frame here never fails on return.
            if (!site.prog || GameSettings.argumenterrors) {
                // the general way recurses on the machine's stack
                if (stackLow || g_exec.callDepth >= kMaxCallDepth) goto deep;
                VM_EXPOSE();
                // it copies the arguments given and clears the rest of its own
                RValue* args = &Reg(R, pc->c);
                VM_TRY(CallScriptGeneral(site.ref, self, other, argc, args, Reg(R, pc->a)));
                VM_NEXT();
            }
        }
        // (a low stack takes no script frame either: one test for both)
        if ((g_exec.frameTop == g_exec.frameEnd) | stackLow) [[unlikely]] {
            if (stackLow || !GrowFrames()) goto deep;
        }
        const RByteCode* Q = site.prog;
        RValue* nb = &Reg(R, pc->c);
        const auto chunk = static_cast<uint32_t>(g_exec.chunk);
        if (reinterpret_cast<uintptr_t>(g_exec.end) - reinterpret_cast<uintptr_t>(nb) < Q->frameBytes) [[unlikely]] {
            RValue* placed = CallChunk(static_cast<std::size_t>(Q->nregs));
            if (!placed) goto deep;
            for (int k = 0; k < argc; ++k) placed[k] = std::move(nb[k]);
            nb = placed;
        }
        RFrame& f = *g_exec.frameTop++;
        f.ret = pc + 1;
        f.R = R;
        f.P = P;
        f.locals = locals;
        f.withs = g_exec.withCount;
        f.chunk = chunk;
        f.dirty = dirty;
        // Only the slots the script's code names are cleared now.
        if (!site.bare) {
            ClearArguments(nb, argc, site.named);
            UnsetLocals(nb, Q);
        }
        dirty = site.named;
        SetReal(nb[kResultSlot], 0);
        g_exec.top = reinterpret_cast<RValue*>(reinterpret_cast<char*>(nb) + Q->frameBytes);
        g_exec.stale = true;
        ErrorPending = false;
        R = nb;
        P = Q;
        K = Q->k.data();
        locals = nullptr;
        pc = Q->code.data();
        VM_DISPATCH();
    }

    // A user variable of an instance (Name Self, inst self): plain, an
    // element (1 or 2 indexes, whole reals in range) and op= a real,
    // inline; everything else the general way.
#define VM_MEMBER(Name, inst)                                                                                          \
    VM_CASE(Get##Name) {                                                                                               \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        if (!(pc->f & fUnqualified) || NotGlobal(s)) [[likely]] {                                                      \
            if (const RVariable* v = (inst)->i_vars.FindVar(s.id, s.cache)) [[likely]] {                               \
                Copy(Reg(R, pc->a), v->simplevalue);                                                                   \
                VM_NEXT();                                                                                             \
            }                                                                                                          \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }                                                                                                                  \
    VM_CASE(Set##Name) {                                                                                               \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        const RValue& v = Reg(R, pc->a);                                                                               \
        if (v.kind != kUndefined && (!(pc->f & fUnqualified) || NotGlobal(s))) [[likely]] {                            \
            RVariable* var = (inst)->i_vars.FindVar(s.id, s.cache);                                                    \
            Copy(var ? var->simplevalue : MakeVariable((inst)->i_vars, s).simplevalue, v);                             \
            if (pc->f & fResult) Copy(R[kResultSlot], v);                                                              \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }                                                                                                                  \
    VM_CASE(Op##Name) {                                                                                                \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        const RValue& r = Reg(R, pc->c);                                                                               \
        if (r.kind == 0 && (!(pc->f & fUnqualified) || NotGlobal(s))) [[likely]] {                                     \
            RVariable* var = (inst)->i_vars.FindVar(s.id, s.cache);                                                    \
            if (var && var->simplevalue.kind == 0) {                                                                   \
                if (const RReal d = ApplyAssign(pc->x, var->simplevalue.val, r.val); d.ok) {                           \
                    var->simplevalue.val = d.val;                                                                      \
                    if (pc->f & fResult) SetReal(R[kResultSlot], d.val);                                               \
                    VM_NEXT();                                                                                         \
                }                                                                                                      \
            }                                                                                                          \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }                                                                                                                  \
    VM_MEMBER_ARRAY(Name##A, 2, inst)                                                                                  \
    VM_MEMBER_ARRAY(Name##A1, 1, inst)                                                                                 \
    VM_CASE(Op##Name##A) {                                                                                             \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        const RValue& r = Reg(R, pc->c);                                                                               \
        uint32_t row, col;                                                                                             \
        if (r.kind == 0 && VM_ELEMENT(0, s, row, col) && (row | col) != 0 &&                                           \
            (!(pc->f & fUnqualified) || NotGlobal(s))) [[likely]] {                                                    \
            if (const RVariable* var = (inst)->i_vars.FindVar(s.id, s.cache)) [[likely]] {                             \
                if (RElement* e = const_cast<RElement*>(ElementIfAny(*var, row, col)); e && !e->str) [[likely]] {      \
                    if (const RReal d = ApplyAssign(pc->x, e->val, r.val); d.ok) [[likely]] {                          \
                        e->val = d.val;                                                                                \
                        if (pc->f & fResult) SetReal(R[kResultSlot], d.val);                                           \
                        VM_NEXT();                                                                                     \
                    }                                                                                                  \
                }                                                                                                      \
            }                                                                                                          \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }
// An element of a variable (1 or 2 indexes), its indexes whole reals in
// range, inline where `fits` holds; everything else the general way. `find`
// is the variable or null, `list` where a new one goes.
#define VM_ELEMENT_ACCESS(name, n, fits, find, list)                                                                   \
    VM_CASE(Get##name) {                                                                                               \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        uint32_t row, col;                                                                                             \
        if (VM_ELEMENT(n, s, row, col) && (fits)) [[likely]] {                                                         \
            if (const RVariable* var = (find); var && ReadHeld(*var, row, col, Reg(R, pc->a))) [[likely]]              \
                VM_NEXT();                                                                                             \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }                                                                                                                  \
    VM_CASE(Set##name) {                                                                                               \
        const RByteVar& s = SiteOf(P, pc);                                                                             \
        const RValue& v = Reg(R, pc->a);                                                                               \
        uint32_t row, col;                                                                                             \
        if (v.kind != kUndefined && VM_ELEMENT(n, s, row, col) && (fits)) [[likely]] {                                 \
            RVariable* var = (find);                                                                                   \
            StoreHeld(var ? *var : MakeVariable(list, s), row, col, v);                                                \
            if (pc->f & fResult) Copy(R[kResultSlot], v);                                                              \
            VM_NEXT();                                                                                                 \
        }                                                                                                              \
        VM_VARIABLE_SLOW();                                                                                            \
    }
#define VM_MEMBER_ARRAY(name, n, inst)                                                                                 \
    VM_ELEMENT_ACCESS(name, n, !(pc->f & fUnqualified) || NotGlobal(s), (inst)->i_vars.FindVar(s.id, s.cache),         \
                      (inst)->i_vars)
    VM_MEMBER(Self, self)
#undef VM_MEMBER
#undef VM_MEMBER_ARRAY
    VM_CASE(GetBuiltin) {
        const RByteVar& s = SiteOf(P, pc);
        if (s.field) {
            SetReal(Reg(R, pc->a), self->*s.field);
            VM_NEXT();
        }
        VM_EXPOSE();
        if (s.getter(self, 0, Reg(R, pc->a))) [[likely]]
            VM_NEXT();
        if (!GameSettings.undefinedzero) {
            Fail(VM_CODE, s.pos, "Unknown variable " + Variable_GetName(s.id));
            goto error;
        }
        SetReal(Reg(R, pc->a), 0);
        VM_NEXT();
    }
    VM_CASE(GetField) {
        SetReal(Reg(R, pc->a), Field(self, pc->c));
        VM_NEXT();
    }
    VM_CASE(OtherField) {
        SetReal(Reg(R, pc->a), Field(other, pc->c));
        VM_NEXT();
    }
    VM_CASE(GetRoom) {
        const RByteVar& s = SiteOf(P, pc);
        const CRoom* room = Run_CurrentRoom;
        SetReal(Reg(R, pc->a), room ? static_cast<double>(room->*s.room) : 0.0);
        VM_NEXT();
    }
    VM_CASE(SetBuiltin) {
        const RByteVar& s = SiteOf(P, pc);
        const RValue& v = Reg(R, pc->a);
        if (s.axis && v.kind == 0) [[likely]] {
            if (pc->f & fResult) SetReal(R[kResultSlot], v.val);
            MoveAxis(self, s.axis, v.val);
            VM_NEXT();
        }
        VM_EXPOSE();
        if (v.kind != kUndefined) [[likely]] {
            if (pc->f & fResult) Copy(R[kResultSlot], v);
            VM_TRY(StoreBuiltin(VM_CODE, P, pc, s, self, v));
            VM_NEXT();
        }
        goto variableSlow;
    }
    VM_CASE(OpBuiltin) {
        const RByteVar& s = SiteOf(P, pc);
        const RValue& r = Reg(R, pc->c);
        if (s.axis && r.kind == 0) [[likely]] {
            if (const RReal d = ApplyAssign(pc->x, self->*s.field, r.val); d.ok) [[likely]] {
                if (pc->f & fResult) SetReal(R[kResultSlot], d.val);
                MoveAxis(self, s.axis, d.val);
                VM_NEXT();
            }
        }
        goto variableSlow;
    }
    // An element of a global variable.
#define VM_GLOBAL_ARRAY(name, n) VM_ELEMENT_ACCESS(name, n, true, GlobalOf(s), GlobalVariables)
    VM_GLOBAL_ARRAY(GlobalA, 2)
    VM_GLOBAL_ARRAY(Global1, 1)
#undef VM_GLOBAL_ARRAY
    // An element of a local that is set, once the frame has array rows; its
    // element [0, 0] is the register (the general way).
#define VM_LOCAL_ARRAY(name, n)                                                                                        \
    VM_ELEMENT_ACCESS(name, n, locals && (row | col) != 0 && Reg(R, s.soff).kind != kUndefined,                        \
                      locals->FindVar(s.id, s.cache), *locals)
    VM_LOCAL_ARRAY(LocalA, 2)
    VM_LOCAL_ARRAY(Local1, 1)
#undef VM_LOCAL_ARRAY
#undef VM_ELEMENT_ACCESS
    // A global or user variable of self or other, its indexes whole reals
    // in range, inline; everything else the general way.
    VM_CASE(GetVar) {
        const RByteVar& s = SiteOf(P, pc);
        uint32_t row = 0, col = 0;
        if (CVariableList* list = FixedList<true>(s, self, other, R, locals);
            list && (s.nidx == 0 || VM_ELEMENT(0, s, row, col)) && ((row | col) != 0 || s.q != kLocal)) [[likely]] {
            if (const RVariable* var = VariableIn(*list, s); var && ReadHeld(*var, row, col, Reg(R, pc->a))) [[likely]]
                VM_NEXT();
        }
        goto variableSlow;
    }
    VM_CASE(SetVar) {
        const RByteVar& s = SiteOf(P, pc);
        const RValue& v = Reg(R, pc->a);
        uint32_t row = 0, col = 0;
        if (CVariableList* list = FixedList(s, self, other, R, locals);
            list && v.kind != kUndefined && (s.nidx == 0 || VM_ELEMENT(0, s, row, col)) &&
            ((row | col) != 0 || s.q != kLocal)) [[likely]] {
            if (pc->f & fResult) Copy(R[kResultSlot], v);
            RVariable* var = VariableIn(*list, s);
            if (!var) var = &MakeVariable(*list, s);
            if ((row | col) == 0) Copy(var->simplevalue, v);
            else Element_Set(Element(*var, row, col), v);
            VM_NEXT();
        }
        goto variableSlow;
    }
    VM_CASE(OpVar) {
        const RByteVar& s = SiteOf(P, pc);
        const RValue& r = Reg(R, pc->c);
        uint32_t row = 0, col = 0;
        if (CVariableList* list = FixedList(s, self, other, R, locals);
            list && r.kind == 0 && (s.nidx == 0 || VM_ELEMENT(0, s, row, col)) && ((row | col) != 0 || s.q != kLocal))
            [[likely]] {
            if (RVariable* var = VariableIn(*list, s)) [[likely]] {
                if ((row | col) == 0) {
                    if (var->simplevalue.kind == 0) {
                        if (const RReal d = ApplyAssign(pc->x, var->simplevalue.val, r.val); d.ok) {
                            var->simplevalue.val = d.val;
                            if (pc->f & fResult) SetReal(R[kResultSlot], d.val);
                            VM_NEXT();
                        }
                    }
                } else if (RElement* e = const_cast<RElement*>(ElementIfAny(*var, row, col)); e && !e->str) {
                    if (const RReal d = ApplyAssign(pc->x, e->val, r.val); d.ok) {
                        e->val = d.val;
                        if (pc->f & fResult) SetReal(R[kResultSlot], d.val);
                        VM_NEXT();
                    }
                }
            }
        }
        goto variableSlow;
    }
    VM_CASE(CheckQual) {
        VM_TRY(VariableSlow(P, R, self, other, &locals, pc));
        VM_NEXT();
    }
    VM_CASE(CheckIndex) {
        // reals in range stand as the indexes they round to
        const RValue& i = Reg(R, pc->b);
        const int32_t ia = SmallIndex(i.val);
        if (i.kind == 0 && ia >= 0) [[likely]] {
            const double a = ia;  // -0 as 0, as the general way gives
            if (pc->x == 1) {
                SetReal(Reg(R, pc->a), a);
                VM_NEXT();
            }
            const RValue& j = Reg(R, pc->c);
            const int32_t jb = SmallIndex(j.val);
            if (j.kind == 0 && jb >= 0) [[likely]] {
                const double b = jb;
                SetReal(Reg(R, pc->a), a);
                SetReal(Reg(R, pc->a + kSlotBytes), b);
                VM_NEXT();
            }
        }
        VM_TRY(VariableSlow(P, R, self, other, &locals, pc));
        VM_NEXT();
    }
    VM_CASE(Lend) {
    lend:
        const RValue* v = &Reg(R, pc->b);
        RValue& d = Reg(R, pc->a);
        // (a real, an id or a number, is what most calls are given)
        if (v->kind == 0) {
            SetReal(d, v->val);
            VM_NEXT();
        }
        if (v->kind == 1) {
            Share(d, *v);
            ++g_exec.shares;
            VM_NEXT();
        }
        v = Unset(VM_CODE, P, Num(pc->b), PosOf(P, pc).p0);  // (an unset local reads as real 0)
        if (!v) goto error;
        SetReal(d, v->val);
        VM_NEXT();
    }
    VM_CASE(Lend2) {
        // Two reals into slots without a text, or a real and a text: this and
        // the Lend after it at once. Else this lends as Lend does, and the
        // Lend after it goes on.
        RValue* const d = &Reg(R, pc->a);
        const RValue& v = Reg(R, pc->b);
        const RValue& w = Reg(R, pc->c);
        if ((v.kind | w.kind) == 0 && d[0].str.empty() && d[1].str.empty()) {
            d[0].kind = 0;
            d[0].val = v.val;
            d[1].kind = 0;
            d[1].val = w.val;
            pc += 2;
            VM_DISPATCH();
        }
        // A real and a text (an id and a key, mostly): both at once too. (The
        // kinds read anew here, so that the test above needs no registers.)
        asm volatile("" ::: "memory");
        if (v.kind == 0 && w.kind == 1) {
            SetReal(d[0], v.val);
            Share(d[1], w);
            ++g_exec.shares;
            pc += 2;
            VM_DISPATCH();
        }
        goto lend;
    }
    VM_CASE(Fail) {
        Fail(VM_CODE, PosOf(P, pc).p0, Byte_Message(pc->x));
        goto error;
    }

    VM_CASE(Ret) {
        RFrame* const bottom = g_exec.frames.get() + base;
        if (g_exec.frameTop == bottom) {
            VM_STATE();
            if (entry.each) [[unlikely]] {
                // the next instance of the sequence, in the same frame
                PopWithsTo(entry.withs);
                if (locals) [[unlikely]] {
                    DropLocals(locals);
                    locals = nullptr;
                }
                if (CInstance* next = entry.each->next(*entry.each)) {
                    if (entry.code->Bytecode() != P || !entry.code->Compiled()) [[unlikely]] {
                        entry.pending = next;
                        entry.locals = nullptr;
                        g_exec.stale = entryStale;
                        return true;
                    }
                    self = other = next;
                    UnsetLocals(R, P);
                    SetReal(R[kResultSlot], 0);
                    ErrorPending = false;
                    pc = P->code.data();
                    VM_DISPATCH();
                }
            }
            entry.locals = locals;
            g_exec.stale = entryStale;
            return true;
        }
        // a script called from this loop returns to its caller
        const RFrame& f = *--g_exec.frameTop;
        if (g_exec.withCount > f.withs) [[unlikely]] {
            // returned inside a with: the self and other the script began with
            const std::size_t height = f.withs;
            self = g_exec.withs[height].self;
            other = g_exec.withs[height].other;
            PopWithsTo(height);
        }
        RValue& value = R[kResultSlot];
        RValue& d = Reg(f.R, f.ret[-1].a);
        if (value.kind == 0) SetReal(d, value.val);
        else d = std::move(value);
        g_exec.stale = true;
        if (locals) [[unlikely]]
            DropLocals(locals);
        RestoreStack(f);
        R = f.R;
        P = f.P;
        locals = f.locals;
        dirty = f.dirty;
        K = P->k.data();
        pc = f.ret;
        VM_DISPATCH();
    }
#if !VM_GOTO
default: goto error;
}
#endif

deep : Fail(VM_CODE, PosOf(P, pc).p0, kDeepMessage);
error : if (!P->deferred.empty() || g_exec.shares) [[unlikely]] AtError(VM_CTX, pc);
unwind : if (g_exec.frameTop > g_exec.frames.get() + base) [[unlikely]] locals = Unwind(base, locals);
g_exec.argumentValues = entryValues;
g_exec.argumentCount = entryCount;
g_exec.scriptName = entryName;
g_exec.stale = entryStale;
entry.locals = locals;
return false;
#undef VM_CTX
#undef VM_ELEMENT
#undef VM_VARIABLE_SLOW
#undef VM_CODE
#undef VM_DISPATCH
#undef VM_CASE
#undef VM_NEXT
#undef VM_JUMP
#undef VM_POLL
#undef VM_POLL_CALL
#undef VM_TRY
}

// The loop; an exception out of a built-in function (memory run out) passes
// through it with no text left lent.
bool Machine(REntry& entry) {
    try {
        return MachineLoop(entry);
    } catch (...) {
        if (g_exec.shares) ForgetSharesAfterException();
        throw;
    }
}

// Runs a program or expression code as the code of an event (not a script):
// its result starts as what the caller preset.
bool RunCode(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    const RByteCode* P = code->Bytecode();
    FirstChunk();
    const RStackMark mark = Mark();
    RValue* R = Place(g_exec.top, static_cast<std::size_t>(P->nregs));
    g_exec.top = R + P->nregs;
    UnsetLocals(R, P);
    Copy(R[kResultSlot], result);
    // A code that names the argument variables reads them in its own slots.
    RValue* outer = nullptr;
    if (P->usesArgs) {
        outer = g_exec.argumentValues;
        for (int k = 0; k < kArgSlots; ++k) Copy(R[k], outer[k]);
        g_exec.argumentValues = R;
    }
    const std::size_t withs = g_exec.withs.size();
    REntry e{code, P, R, self, other};
    const bool ok = Machine(e);
    PopWithsTo(withs);
    if (R[kResultSlot].kind == 0) SetReal(result, R[kResultSlot].val);
    else result = std::move(R[kResultSlot]);
    if (outer) {
        for (int k = 0; k < kArgSlots; ++k) outer[k] = std::move(R[k]);
        g_exec.argumentValues = outer;
    }
    DropLocals(e.locals);
    Restore(mark);
    return ok;
}

// Calls a script in a frame of its own: arguments, call state, "In script",
// the argument check.
bool RunScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args, bool check,
               RValue& result) {
    const CCode* code = script.code;
    RValue* savedValues = g_exec.argumentValues;
    const int savedCount = g_exec.argumentCount;
    const std::string* savedName = g_exec.scriptName;
    const int given = argc < kArgSlots ? argc : kArgSlots;
    bool ok;
    if (code->Compiled() && code->Kind() == 1 && self && other) {
        const RByteCode* P = code->Bytecode();
        FirstChunk();
        const RStackMark mark = Mark();
        RValue* R = Place(g_exec.top, static_cast<std::size_t>(P->nregs));
        g_exec.top = R + P->nregs;
        for (int k = 0; k < given; ++k) R[k] = args[k];
        ClearArguments(R, given);
        SetReal(R[kResultSlot], 0);
        UnsetLocals(R, P);
        g_exec.argumentValues = R;
        g_exec.argumentCount = argc;
        g_exec.scriptName = script.name;
        ++g_exec.callDepth;
        ErrorPending = false;
        const std::size_t withs = g_exec.withs.size();
        REntry e{code, P, R, self, other};
        ok = Machine(e);
        PopWithsTo(withs);
        ok = ScriptEnds(*script.name, code->Args(), code->ArgsArray(), check, argc, R[kResultSlot], ok, result);
        DropLocals(e.locals);
        Restore(mark);
    } else {
        std::array<RValue, kArgSlots> values;
        for (int k = 0; k < given; ++k) values[static_cast<std::size_t>(k)] = args[k];
        g_exec.argumentValues = values.data();
        g_exec.argumentCount = argc;
        g_exec.scriptName = script.name;
        ++g_exec.callDepth;
        RValue value;
        ok = Code_Evaluate(self, other, code, value);
        ok = ScriptEnds(*script.name, code->Args(), code->ArgsArray(), check, argc, value, ok, result);
    }
    --g_exec.callDepth;
    g_exec.argumentValues = savedValues;
    g_exec.argumentCount = savedCount;
    g_exec.scriptName = savedName;
    return ok;
}

bool CallScriptGeneral(const RScriptRef& script, CInstance* self, CInstance* other, int argc, RValue* values,
                       RValue& result) {
    return RunScript(script, self, other, argc, values, true, result);
}

}  // namespace

const char* Code_StackFloor = nullptr;
int& Code_CallDepth = g_exec.callDepth;
bool Code_StackLowFirst() {
    if (!Code_StackFloor) Code_StackFloor = StackLimit();
    return StackLow();
}

bool Code_Execute(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    ErrorPending = false;
    if (!Code_StackFloor) Code_StackFloor = StackLimit();
    if (!code || !code->Compiled()) {
        Error_InCode(code, 0, "Internal Error: Executing non-compiled code.");
        return false;
    }
    if (code->Kind() == 3) {
        Copy(result, code->Value());
        return true;
    }
    if (!self || !other) {
        Error_InCode(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    return RunCode(self, other, code, result);
}

void Code_ResetExecutor() {
    RExecutor& x = g_exec;
    const bool idle = x.frameTop == x.frames.get() && x.withs.empty() && x.localListsUsed == 0 && x.callDepth == 0 &&
                      x.argumentValues == g_noArguments.data() &&
                      (!x.top || (x.chunk == 0 && x.top == x.chunks[0].slots.get()));
    if (!idle) return;
    x = RExecutor{};
    for (RValue& v : g_noArguments) v = RValue();
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    if (Code_Execute(self, other, code, result)) return true;
    Error_Runtime(ErrorText, false);
    ErrorPending = false;
    return false;
}

namespace {

// Whether `P` can run in a frame of its own on the stack as it stands: a
// plain program, the stack in place and room for its registers.
inline bool FitsPlainFrame(const RByteCode* P) {
    return P && P->plainProgram && g_exec.top && Code_StackFloor &&
           reinterpret_cast<uintptr_t>(g_exec.end) - reinterpret_cast<uintptr_t>(g_exec.top) >=
               static_cast<std::size_t>(P->nregs) * sizeof(RValue);
}

// Runs `P` (FitsPlainFrame) in a frame of its own; with `each`, for one
// instance after another (`e.pending` then holds where the sequence stopped).
inline bool RunPlainFrame(REntry& e) {
    ErrorPending = false;
    const RStackMark mark = Mark();
    e.R = g_exec.top;
    g_exec.top = e.R + e.P->nregs;
    UnsetLocals(e.R, e.P);
    SetReal(e.R[kResultSlot], 0);
    e.withs = g_exec.withs.size();
    const bool ok = Machine(e);
    PopWithsTo(e.withs);
    DropLocals(e.locals);
    Restore(mark);
    return ok;
}

}  // namespace

void Code_RunAndReport(CInstance* self, CInstance* other, const CCode* code) {
    // The usual case goes straight to the loop: a compiled program with both
    // instances, no argument variables of its own, room for its frame.
    const RByteCode* P = code ? code->Bytecode() : nullptr;
    if (P && self && other && code->Compiled() && FitsPlainFrame(P)) [[likely]] {
        REntry e{code, P, nullptr, self, other};
        if (RunPlainFrame(e)) [[likely]]
            return;
    } else {
        RValue result;
        if (Code_Execute(self, other, code, result)) return;
    }
    Error_Runtime(ErrorText, false);
    ErrorPending = false;
}

void Code_RunEachAndReport(CInstance* first, const CCode* code, RCodeEach& each) {
    CInstance* inst = first;
    while (inst) {
        if (!code || !code->Compiled()) [[unlikely]] {
            inst = each.next(each);
            continue;
        }
        const RByteCode* P = code->Bytecode();
        if (!FitsPlainFrame(P)) {
            Code_RunAndReport(inst, inst, code);
            inst = each.next(each);
            continue;
        }
        REntry e{code, P, nullptr, inst, inst};
        e.each = &each;
        if (RunPlainFrame(e)) {
            inst = e.pending;
            continue;
        }
        Error_Runtime(ErrorText, false);
        ErrorPending = false;
        inst = each.next(each);
    }
}

bool Code_Evaluate(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    if (Code_Execute(self, other, code, result)) return true;
    result.SetString("ERROR");
    return false;
}

RValue* Script_ArgumentValues() { return g_exec.argumentValues; }
void Script_SetArgument(int index, const RValue& value) {
    if (index < 0 || index >= kMaxFunctionArgs) return;
    g_exec.argumentValues[index] = value;
}
int Script_ArgumentCount() { return g_exec.argumentCount; }

namespace {
template <int... N>
constexpr std::array<TArgumentGetter, sizeof...(N)> ArgumentGetters(std::integer_sequence<int, N...>) {
    return {Script_GetArgument<N>...};
}
constexpr auto kArgumentGetters = ArgumentGetters(std::make_integer_sequence<int, kMaxFunctionArgs>());
}  // namespace

TArgumentGetter Script_ArgumentGetter(int n) {
    return n >= 0 && n < kMaxFunctionArgs ? kArgumentGetters[static_cast<std::size_t>(n)] : nullptr;
}
const std::string& Script_CurrentName() { return *g_exec.scriptName; }

bool Code_CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args,
                     bool check, RValue& result) {
    if (!script.code || !script.name) return false;
    if (!Code_StackFloor) Code_StackFloor = StackLimit();
    if (g_exec.callDepth >= kMaxCallDepth || StackLow()) {
        ErrorPending = true;
        ErrorText = "Script calls nested too deeply.";
        return false;
    }
    if (argc < 0) argc = 0;
    return RunScript(script, self, other, argc, args, check, result);
}
