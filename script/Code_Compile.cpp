// Lowers a post-passed tree into instructions: one routine per node kind.
// Statements keep the tree's order of evaluation and of errors: a variable's
// qualifier and indexes are checked as soon as something that may fail or
// change state comes after them, and an assignment's target before its value.
#include <bit>
#include <unordered_map>

#include "core/Support_Numbers.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Variable_Instance.h"

int32_t RByteCode::LocalSlot(int id) const {
    for (std::size_t k = 0; k < localIds.size(); ++k)
        if (localIds[k] == id) return kLocalBase + static_cast<int32_t>(k);
    return -1;
}

const char* Byte_Message(int message) {
    switch (message) {
    case msgExpression: return "Expression expected";
    case msgBoolean: return "Boolean expression expected";
    case msgCase: return "Case statement only allowed inside switch statement.";
    case msgDefault: return "Default statement only allowed inside switch statement.";
    case msgStatement: return "Statement expected.";
    case msgSubExpression: return "(Sub-)expression expected.";
    default: return "This is not a program.";
    }
}

namespace {

// The instructions that go on to the next one or jump by b (opJmp only jumps,
// opJTable jumps by its table and c).
bool Code_JumpsByB(uint8_t op) {
    switch (op) {
    case opJTrue:
    case opJFalse:
    case opRepInit:
    case opRepLoop:
    case opJCase:
    case opWithBegin:
    case opWithNext:
    case opWithBreak: return true;
    default: return (op >= opJLtRR && op <= opJNeRK) || (op >= opJNotLtRR && op <= opJNotNeRK);
    }
}

bool IsRealConst(const RToken& t) { return t.kind == tkConst && t.value.kind == 0; }
bool IsComparison(int op) { return op == tkAssign || (op >= opLess && op <= opGreater); }

int BinaryOf(int assignOp) {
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

class Compiler {
public:
    Compiler(const CCode* code, RByteCode& p) : c_code(code), c_p(p) {}

    // program: empty | block of statements; anything else fails when run
    void Program(const RToken& root) {
        c_ctx.push_back({ctxTop, {}, {}});
        Locals(root);
        if (root.kind == tkBlock) Statements(root);
        else if (root.kind != tkEnd) Emit(opFail, 0, msgNotAProgram, 0, 0, 0, {root.position, 0, 0});
        Emit(opRet);
        Finish();
    }

    // expression: its value becomes the result
    void Expression(const RToken& root) {
        c_ctx.push_back({ctxTop, {}, {}});
        Locals(root);
        ExprTo(root, kResultSlot);
        Emit(opRet);
        Finish();
    }

private:
    enum CtxKind { ctxTop, ctxLoop, ctxSwitch, ctxWith };
    // A statement that break and continue may leave: the jumps to patch.
    struct Ctx {
        CtxKind kind;
        std::vector<int> breaks, continues;
    };

    // --- emitting ---
    int Emit(TByteOp op, uint8_t f = 0, int x = 0, int32_t a = 0, int32_t b = 0, int32_t c = 0, RBytePos pos = {}) {
        c_p.code.push_back({op, f, static_cast<uint16_t>(x), a, b, c});
        c_p.pos.push_back(pos);
        return static_cast<int>(c_p.code.size()) - 1;
    }
    int Here() const { return static_cast<int>(c_p.code.size()); }
    // Jump targets are relative to the instruction that jumps.
    void PatchB(int at, int target) { c_p.code[static_cast<std::size_t>(at)].b = target - at; }
    void PatchAll(const std::vector<int>& at, int target) {
        for (int k : at) PatchB(k, target);
    }
    int Real(double d) {
        c_p.k.push_back(d);
        return static_cast<int>(c_p.k.size()) - 1;
    }
    int Value(const RValue& v) {
        c_p.s.push_back(v);
        return static_cast<int>(c_p.s.size()) - 1;
    }
    int Temp() {
        const int r = c_top++;
        if (c_top > c_max) c_max = c_top;
        return r;
    }
    int Want(int want) { return want >= 0 ? want : Temp(); }

    void Finish() {
        c_p.nregs = c_max;
        c_p.nlocals = static_cast<int32_t>(c_p.localIds.size());
        for (const RByteIns& i : c_p.code)
            if (i.op >= opCallB && i.op <= opCallX && i.c + kCallWindow > c_p.nregs) c_p.nregs = i.c + kCallWindow;
        c_p.frameBytes = static_cast<std::size_t>(c_p.nregs) * sizeof(RValue);
        DropDeadResults();
        EntryUnset();
        for (RByteIns& i : c_p.code) {
            const unsigned fields = RegisterFields(i);
            if (fields & 1) i.a *= kSlotBytes;
            if (fields & 2) i.b *= kSlotBytes;
            if (fields & 4) i.c *= kSlotBytes;
            if (i.op >= opGetSelf && i.op <= opOpVar) i.b *= static_cast<int32_t>(sizeof(RByteVar));
            if (i.op == opCallS) i.b *= static_cast<int32_t>(sizeof(RByteScript));
        }
        // Each record's Lend and CallB, where the instructions stand now.
        for (std::size_t k = 0; k < c_p.code.size(); ++k) {
            const RByteIns& call = c_p.code[k];
            if (call.op != opCallB || call.f == 0) continue;
            const std::size_t first = (static_cast<uint32_t>(call.b) >> 16) - 1;
            for (std::size_t r = first; r < first + call.f; ++r) {
                RByteLend& l = c_p.lends[r];
                l.slot *= kSlotBytes;
                l.local *= kSlotBytes;
                l.to = static_cast<int32_t>(k);
                std::size_t j = k;
                while (!LendsTo(c_p.code[--j], l.slot)) {
                }
                l.from = static_cast<int32_t>(j);
            }
        }
        for (RByteVar& v : c_p.vars) {
            for (int k = 0; k < v.nidx && k < 2; ++k) v.ioff[k] = v.idx[k] * kSlotBytes;
            if (v.slot >= 0) v.soff = v.slot * kSlotBytes;
        }
    }

    // The instruction is the Lend (or the Lend2) of a record's slot.
    static bool LendsTo(const RByteIns& i, int32_t slot) { return (i.op == opLend || i.op == opLend2) && i.a == slot; }
    // The fields of an instruction that name registers (1 a, 2 b, 4 c): the
    // executor reads them as byte offsets into the frame.
    // The locals that must be unset when a frame begins. The code runs from
    // its first instruction on: a local that an instruction of the leading
    // run of plain register instructions (no jump, call, variable site or
    // end; one that fails ends the code) writes, with nothing reading it
    // before, holds a value from then on wherever it is read, as no
    // instruction makes a local unset again. The range of the others is
    // unset (those inside it that are assigned first may be as well).
    void EntryUnset() {
        const int n = c_p.nlocals;
        std::vector<char> set(static_cast<std::size_t>(n), 0);
        const auto unset = [&](int32_t r) {
            return r >= kLocalBase && r < kLocalBase + n && !set[static_cast<std::size_t>(r - kLocalBase)];
        };
        for (const RByteIns& i : c_p.code) {
            const bool plain = i.op == opLoadK || i.op == opLoadS || i.op == opMove || i.op == opUnary ||
                               (i.op >= opAddRR && i.op <= opOrRR) || (i.op >= opBinRR && i.op <= opBinRS);
            if (!plain) break;
            const unsigned fields = RegisterFields(i);
            if (((fields & 2) && unset(i.b)) || ((fields & 4) && unset(i.c))) break;
            if ((fields & 1) && unset(i.a)) set[static_cast<std::size_t>(i.a - kLocalBase)] = 1;
        }
        int from = 0, to = n;
        while (from < to && set[static_cast<std::size_t>(from)]) ++from;
        while (to > from && set[static_cast<std::size_t>(to - 1)]) --to;
        c_p.unsetFrom = from;
        c_p.unsetTo = to;
    }

    static unsigned RegisterFields(const RByteIns& i) {
        constexpr unsigned A = 1, B = 2, C = 4;
        switch (i.op) {
        case opLoadK:
        case opLoadS:
        case opJTrue:
        case opJFalse:
        case opRepLoop:
        case opWithBegin:
        case opGetSelf:
        case opSetSelf:
        case opGetSelfA:
        case opSetSelfA:
        case opGetSelfA1:
        case opSetSelfA1:
        case opGetBuiltin:
        case opGetField:
        case opOtherField:
        case opGetRoom:
        case opSetBuiltin:
        case opGetGlobalA:
        case opSetGlobalA:
        case opGetGlobal1:
        case opSetGlobal1:
        case opGetLocalA:
        case opSetLocalA:
        case opGetLocal1:
        case opSetLocal1:
        case opGetVar:
        case opSetVar: return A;
        case opMove:
        case opLend:
        case opUnary:
        case opCheckQual:
        case opAddRK:
        case opAddAccK:
        case opSubAccK:
        case opSubRK:
        case opMulRK:
        case opDivRK:
        case opIDivRK:
        case opModRK:
        case opAddKR:
        case opSubKR:
        case opMulKR:
        case opDivKR:
        case opBinRK:
        case opLtRK:
        case opLeRK:
        case opGtRK:
        case opGeRK:
        case opEqRK:
        case opNeRK:
        case opBinRS: return A | B;
        case opAddRR:
        case opAddAcc:
        case opSubAcc:
        case opMulAcc:
        case opSubRR:
        case opMulRR:
        case opDivRR:
        case opIDivRR:
        case opModRR:
        case opBinRR:
        case opLtRR:
        case opLeRR:
        case opGtRR:
        case opGeRR:
        case opEqRR:
        case opNeRR:
        case opAndRR:
        case opOrRR:
        case opLend2:
        case opCheckIndex: return A | B | C;
        case opRepInit:
        case opCallB:
        case opCallS:
        case opCallX: return A | C;
        case opJCase: return i.x == 0 ? A | C : A;
        case opJTable: return A;
        case opOpSelf:
        case opOpSelfA:
        case opOpBuiltin:
        case opOpVar: return C;
        default:
            if (i.op >= opJLtRR && i.op <= opJNeRK) return (i.op - opJLtRR) % 2 == 0 ? A | C : A;
            return 0;
        }
    }

    // Where an instruction may go next.
    template <class F>
    void Successors(std::size_t k, F&& visit) const {
        const RByteIns& i = c_p.code[k];
        const std::size_t target = k + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i.b));
        switch (i.op) {
        case opRet:
        case opFail: return;
        case opJmp: visit(target); return;
        case opJTable:
            for (int32_t to : c_p.tables[static_cast<std::size_t>(i.b)].to)
                visit(k + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(to)));
            visit(k + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i.c)));
            return;
        default:
            visit(k + 1);
            if (Code_JumpsByB(i.op)) visit(target);
        }
    }
    // The instructions whose f may hold fResult (elsewhere f means other
    // things: the fused comparisons keep the truth they jump on there).
    static bool TakesResultFlag(uint8_t op) {
        return (op >= opLoadK && op <= opUnary) || op == opSetSelf || op == opOpSelf || op == opSetSelfA ||
               op == opSetSelfA1 || op == opOpSelfA || op == opSetGlobalA || op == opSetGlobal1 || op == opSetLocalA ||
               op == opSetLocal1 || op == opSetVar || op == opOpVar || op == opSetBuiltin || op == opOpBuiltin;
    }
    // The instruction writes the result (its flag, or the result register
    // as its destination).
    static bool WritesResult(const RByteIns& i) {
        if (TakesResultFlag(i.op) && (i.f & fResult)) return true;
        if (i.a != kResultSlot) return false;
        return (i.op >= opLoadK && i.op <= opUnary) || (i.op >= opCallB && i.op <= opCallX) || i.op == opGetSelf ||
               i.op == opGetSelfA || i.op == opGetSelfA1 || i.op == opGetBuiltin || i.op == opGetField ||
               i.op == opOtherField || i.op == opGetRoom || i.op == opGetGlobalA || i.op == opGetGlobal1 ||
               i.op == opGetLocalA || i.op == opGetLocal1 || i.op == opGetVar;
    }
    // A result that every path writes again before the code ends is never
    // seen (an error ends the code without it): those instructions need not
    // store it.
    void DropDeadResults() {
        const std::size_t n = c_p.code.size();
        std::vector<char> live(n, 0);  // the result may be seen after the instruction begins
        auto liveAfter = [&](std::size_t k) {
            bool out = false;
            Successors(k, [&](std::size_t s) { out = out || s >= n || live[s]; });
            return out;
        };
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t k = n; k-- > 0;) {
                const RByteIns& i = c_p.code[k];
                const char in = i.op == opRet || (!WritesResult(i) && liveAfter(k));
                if (in != live[k]) {
                    live[k] = in;
                    changed = true;
                }
            }
        }
        for (std::size_t k = 0; k < n; ++k) {
            RByteIns& i = c_p.code[k];
            if (!TakesResultFlag(i.op) || !(i.f & fResult) || liveAfter(k)) continue;
            i.f = static_cast<uint8_t>(i.f & ~fResult);
            // A move only to the result still reads its operand (an unset local fails).
            if (i.op == opMove && i.a == kResultSlot) i.a = i.b;
        }
        DropIdleMoves();
    }

    // The instruction leaves a value in its register a whenever the next one
    // runs after it.
    static bool Defines(const RByteIns& i) {
        if (i.op >= opLoadK && i.op <= opUnary) return i.op != opMove || i.a != i.b;
        switch (i.op) {
        case opGetSelf:
        case opGetSelfA:
        case opGetSelfA1:
        case opGetBuiltin:
        case opGetField:
        case opOtherField:
        case opGetRoom:
        case opGetGlobalA:
        case opGetGlobal1:
        case opGetLocalA:
        case opGetLocal1:
        case opGetVar:
        case opCallB:
        case opCallS: return true;
        default: return false;
        }
    }
    // A move of a register to itself only reads it, to fail on an unset
    // local: right after the instruction that set it, and where no jump
    // arrives, it does nothing and goes.
    void DropIdleMoves() {
        const std::size_t n = c_p.code.size();
        std::vector<char> target(n + 1, 0);
        for (std::size_t k = 0; k < n; ++k)
            Successors(k, [&](std::size_t s) {
                if (s != k + 1 && s <= n) target[s] = 1;
            });
        std::vector<int32_t> at(n + 1);  // the new index of each instruction
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; ++k) {
            at[k] = static_cast<int32_t>(kept);
            const RByteIns& i = c_p.code[k];
            const bool idle = i.op == opMove && i.a == i.b && !(i.f & fResult) && k > 0 && !target[k] &&
                              Defines(c_p.code[k - 1]) && c_p.code[k - 1].a == i.a;
            if (!idle) ++kept;
        }
        at[n] = static_cast<int32_t>(kept);
        if (kept == n) return;
        std::vector<RByteIns> code;
        std::vector<RBytePos> pos;
        code.reserve(kept);
        pos.reserve(kept);
        for (std::size_t k = 0; k < n; ++k) {
            if (at[k + 1] == at[k]) continue;  // dropped
            RByteIns i = c_p.code[k];
            auto moved = [&](int32_t by) {
                return at[k + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(by))] - at[k];
            };
            if (i.op == opJTable) {
                for (int32_t& to : c_p.tables[static_cast<std::size_t>(i.b)].to) to = moved(to);
                i.c = moved(i.c);
                code.push_back(i);
                pos.push_back(c_p.pos[k]);
                continue;
            }
            bool jumps = false;
            Successors(k, [&](std::size_t s) { jumps = jumps || s != k + 1; });
            if (jumps) {
                const std::size_t to = k + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i.b));
                i.b = at[to] - at[k];
            }
            code.push_back(i);
            pos.push_back(c_p.pos[k]);
        }
        c_p.code = std::move(code);
        c_p.pos = std::move(pos);
        for (RByteDeferred& d : c_p.deferred) {
            d.from = at[static_cast<std::size_t>(d.from)];
            d.to = at[static_cast<std::size_t>(d.to)];
        }
    }

    // --- locals: every name declared by `var` (the post-pass made them kLocal) gets a register ---
    void Locals(const RToken& root) {
        std::vector<const RToken*> stack{&root};
        while (!stack.empty()) {
            const RToken* t = stack.back();
            stack.pop_back();
            const bool local =
                (t->kind == tkFixedVar && t->ind2 == kLocal) ||
                (t->kind == tkVar && !t->items.empty() && IsRealConst(t->items[0]) && t->items[0].value.val == kLocal);
            if (local && !c_slots.count(t->ind)) {
                c_slots.emplace(t->ind, kLocalBase + static_cast<int32_t>(c_p.localIds.size()));
                c_p.localIds.push_back(t->ind);
            }
            for (const RToken& child : t->items) stack.push_back(&child);
        }
        c_top = c_max = kLocalBase + static_cast<int>(c_p.localIds.size());
    }
    int LocalRegister(int id) const {
        auto it = c_slots.find(id);
        return it == c_slots.end() ? -1 : it->second;
    }

    // The built-in row of argument<N> (0..15) for an id, else -1.
    static int ArgumentRow(int id) {
        if (id < 0 || id >= kBuiltInVariableLimit || id >= Variable_BuiltInCount()) return -1;
        TVariableGetter g = Variable_BuiltIn(id).getter;
        for (int k = 0; k < kMaxFunctionArgs; ++k)
            if (g && g == Script_ArgumentGetter(k)) return k;
        return -1;
    }

    // A variable that lives in a register: a plain local, or argument<N> of
    // the running script (self, other or unqualified). -1 otherwise.
    int RegisterOf(const RToken& v, bool write) {
        if (v.kind != tkFixedVar) return -1;
        if (v.ind2 == kLocal) return LocalRegister(v.ind);
        if (v.ind2 != kUnqualified && v.ind2 != kSelf && v.ind2 != kOther) return -1;
        const int n = ArgumentRow(v.ind);
        if (n < 0) return -1;
        if (write) {
            const RBuiltInVariable& row = Variable_BuiltIn(v.ind);
            if (!row.settable || !row.setter) return -1;
        }
        c_p.usesArgs = true;
        return n;
    }

    // Nothing in it may fail or change anything before the register is read
    // (a constant, a plain local or argument).
    bool Trivial(const RToken& t) { return t.kind == tkConst || RegisterOf(t, false) >= 0; }
    // Evaluating it has no effect but its value or its error (no calls).
    // (A loop, not recursion: operator chains can be very long.)
    static bool Pure(const RToken& root) {
        std::vector<const RToken*> stack{&root};
        while (!stack.empty()) {
            const RToken* t = stack.back();
            stack.pop_back();
            if (t->kind != tkConst && t->kind != tkVar && t->kind != tkFixedVar && t->kind != tkUnary &&
                t->kind != tkBinary)
                return false;
            for (const RToken& child : t->items) stack.push_back(&child);
        }
        return true;
    }

    // --- statements ---
    void Statements(const RToken& block) {
        for (const RToken& s : block.items) Statement(s);
    }

    void Statement(const RToken& n) {
        const int saved = c_top;
        switch (n.kind) {
        case tkBlock: Statements(n); break;
        case tkAssign: Assign(n); break;
        case tkCall: Call(n, ResultRegister()); break;
        case tkIf: If(n); break;
        case tkWhile: While(n); break;
        case tkDo: Do(n); break;
        case tkFor: For(n); break;
        case tkRepeat: Repeat(n); break;
        case tkExit: Emit(opRet); break;
        case tkReturn:
            ExprTo(n.items[0], ResultRegister());
            Emit(opRet);
            break;
        case tkBreak: Break(); break;
        case tkContinue: Continue(); break;
        case tkWith: With(n); break;
        case tkSwitch: Switch(n); break;
        case tkCase: Emit(opFail, 0, msgCase, 0, 0, 0, {n.position, 0, 0}); break;
        case tkDefault: Emit(opFail, 0, msgDefault, 0, 0, 0, {n.position, 0, 0}); break;
        case tkVarDecl:
        case tkNone: break;
        case tkGlobalVar: {
            const int first = static_cast<int>(c_p.g.size());
            for (const RToken& name : n.items) c_p.g.push_back(name.ind);
            Emit(opGlobalVar, 0, 0, 0, first, n.itemnumb());
            break;
        }
        default: Emit(opFail, 0, msgStatement, 0, 0, 0, {n.position, 0, 0}); break;
        }
        c_top = saved;
    }

    // The register results go to: the code's result, or a scratch one for
    // the initial and step statements of a for loop.
    int ResultRegister() { return c_result ? kResultSlot : Temp(); }
    uint8_t ResultFlag() const { return c_result ? fResult : 0; }

    // break and continue go to the innermost statement that takes them;
    // a switch passes continue on, a with may pass break on (see With).
    void Break() { LeaveTo(true, c_ctx.size()); }
    void Continue() { LeaveTo(false, c_ctx.size()); }
    void LeaveTo(bool isBreak, std::size_t below) {
        for (std::size_t k = below; k-- > 0;) {
            Ctx& c = c_ctx[k];
            if (c.kind == ctxTop) {
                Emit(opRet);
                return;
            }
            if (c.kind == ctxSwitch && !isBreak) continue;
            (isBreak ? c.breaks : c.continues).push_back(Emit(opJmp));
            return;
        }
        Emit(opRet);
    }

    // A condition jumps to `target` when its truth equals `when`.
    // Comparisons fuse into one instruction; other values are tested.
    std::vector<int> Condition(const RToken& n, bool when, int message) {
        const int saved = c_top;
        std::vector<int> jumps;
        if (n.kind == tkBinary && IsComparison(n.ind)) {
            const RToken& l = n.items[0];
            const RToken& r = n.items[1];
            const int lr = Expr(l, -1);
            const bool k = IsRealConst(r);
            const int rr = k ? Real(r.value.val) : Expr(r, -1);
            jumps.push_back(Emit(CompareJump(n.ind, k), when ? 1 : 0, CompareOperator(n.ind), lr, 0, rr,
                                 {l.position, r.position, r.position}));
        } else {
            const int reg = Expr(n, -1);
            jumps.push_back(Emit(when ? opJTrue : opJFalse, 0, message, reg, 0, 0, {n.position, 0, n.position}));
        }
        c_top = saved;
        return jumps;
    }
    // The operator a comparison jump gives the general way (x).
    static int CompareOperator(int op) {
        switch (op) {
        case opLess:
        case opLessEqual:
        case opGreater:
        case opGreaterEqual:
        case opNotEqual: return op;
        default: return opEqual;
        }
    }
    static TByteOp CompareJump(int op, bool k) {
        switch (op) {
        case opLess: return k ? opJLtRK : opJLtRR;
        case opLessEqual: return k ? opJLeRK : opJLeRR;
        case opGreater: return k ? opJGtRK : opJGtRR;
        case opGreaterEqual: return k ? opJGeRK : opJGeRR;
        case opNotEqual: return k ? opJNeRK : opJNeRR;
        default: return k ? opJEqRK : opJEqRR;
        }
    }

    // The comparison's value (1 or 0) into a register.
    static TByteOp CompareValue(int op, bool k) {
        switch (op) {
        case opLess: return k ? opLtRK : opLtRR;
        case opLessEqual: return k ? opLeRK : opLeRR;
        case opGreater: return k ? opGtRK : opGtRR;
        case opGreaterEqual: return k ? opGeRK : opGeRR;
        case opNotEqual: return k ? opNeRK : opNeRR;
        default: return k ? opEqRK : opEqRR;
        }
    }

    // if: condition, statement, else statement
    void If(const RToken& n) {
        std::vector<int> toElse = Condition(n.items[0], false, msgExpression);
        Statement(n.items[1]);
        if (n.itemnumb() > 2) {
            const int skip = Emit(opJmp);
            PatchAll(toElse, Here());
            Statement(n.items[2]);
            PatchB(skip, Here());
        } else {
            PatchAll(toElse, Here());
        }
    }

    // while: jump to the test; body; test jumps back while true
    void While(const RToken& n) {
        const int toTest = Emit(opJmp);
        const int body = Here();
        c_ctx.push_back({ctxLoop, {}, {}});
        Statement(n.items[1]);
        const int test = Here();
        PatchB(toTest, test);
        PatchAll(Condition(n.items[0], true, msgBoolean), body);
        EndLoop(test);
    }

    // do: body; test jumps back while false
    void Do(const RToken& n) {
        const int body = Here();
        c_ctx.push_back({ctxLoop, {}, {}});
        Statement(n.items[0]);
        const int test = Here();
        PatchAll(Condition(n.items[1], false, msgBoolean), body);
        EndLoop(test);
    }

    // The loop context ends: breaks go here, continues to `next`.
    void EndLoop(int next) {
        Ctx c = std::move(c_ctx.back());
        c_ctx.pop_back();
        PatchAll(c.breaks, Here());
        PatchAll(c.continues, next);
    }

    // for: initial statement; jump to the test; body; step; test jumps back
    // while true. The initial and step statements are outside the loop (a
    // break there leaves the enclosing statement) and write no result.
    void For(const RToken& n) {
        ScratchStatement(n.items[0]);
        const int toTest = Emit(opJmp);
        const int body = Here();
        c_ctx.push_back({ctxLoop, {}, {}});
        Statement(n.items[3]);
        Ctx loop = std::move(c_ctx.back());
        c_ctx.pop_back();
        const int step = Here();
        ScratchStatement(n.items[2]);
        PatchB(toTest, Here());
        PatchAll(Condition(n.items[1], true, msgExpression), body);
        PatchAll(loop.breaks, Here());
        PatchAll(loop.continues, step);
    }
    void ScratchStatement(const RToken& n) {
        const bool saved = c_result;
        c_result = false;
        Statement(n);
        c_result = saved;
    }
    // repeat: a hidden counter; the body runs while it stays positive
    void Repeat(const RToken& n) {
        const int counter = Temp();
        const int saved = c_top;
        const int count = Expr(n.items[0], -1);
        c_top = saved;
        const int init = Emit(opRepInit, 0, 0, counter, 0, count, {n.items[0].position, 0, n.items[0].position});
        const int body = Here();
        c_ctx.push_back({ctxLoop, {}, {}});
        Statement(n.items[1]);
        Ctx loop = std::move(c_ctx.back());
        c_ctx.pop_back();
        const int next = Here();
        PatchB(Emit(opRepLoop, 0, 0, counter), body);
        PatchB(init, Here());
        PatchAll(loop.breaks, Here());
        PatchAll(loop.continues, next);
    }

    // with: the instances; body; the next one. A break in the body leaves the
    // with when it runs over several instances, and passes on to the
    // enclosing statement when it runs once.
    void With(const RToken& n) {
        const int saved = c_top;
        const int obj = Expr(n.items[0], -1);
        c_top = saved;
        const int begin = Emit(opWithBegin, 0, 0, obj, 0, 0, {n.items[0].position, 0, n.position});
        const int body = Here();
        c_ctx.push_back({ctxWith, {}, {}});
        Statement(n.items[1]);
        Ctx w = std::move(c_ctx.back());
        c_ctx.pop_back();
        PatchAll(w.continues, Here());
        PatchB(Emit(opWithNext), body);
        std::vector<int> ends{begin};
        if (!w.breaks.empty()) {
            ends.push_back(Emit(opJmp));
            PatchAll(w.breaks, Here());
            ends.push_back(Emit(opWithBreak));
            Break();  // the with ran once: the break passes on
        }
        PatchAll(ends, Here());
    }

    // switch: the value; each case value in turn up to the first default
    // (jumping to its label on a match); the body with the labels skipped.
    // The labels before the first default, when they are all whole reals
    // close together (at least four): the lowest one and the table's size.
    bool TableOf(const RToken& n, int32_t& lo, int32_t& size) const {
        int count = 0;
        double low = 0, high = 0;
        for (int k = 1; k < n.itemnumb(); ++k) {
            const RToken& c = n.items[static_cast<std::size_t>(k)];
            if (c.kind == tkDefault) break;
            if (c.kind != tkCase) continue;
            const RToken& cv = c.items[0];
            if (!IsRealConst(cv)) return false;
            const double v = cv.value.val;
            if (!(v >= -1e6 && v <= 1e6) || v != static_cast<double>(static_cast<int32_t>(v))) return false;
            low = count == 0 || v < low ? v : low;
            high = count == 0 || v > high ? v : high;
            ++count;
        }
        const double span = high - low + 1;
        if (count < 4 || span > 256 || span > 4.0 * count) return false;
        lo = static_cast<int32_t>(low);
        size = static_cast<int32_t>(span);
        return true;
    }

    void Switch(const RToken& n) {
        // A plain local is compared where it is (the labels cannot write it):
        // a move to itself only checks that it is set.
        const RToken& of = n.items[0];
        int value = of.kind == tkFixedVar && of.ind2 == kLocal ? LocalRegister(of.ind) : -1;
        if (value >= 0) {
            Emit(opMove, 0, 0, value, value, 0, {of.position, 0, 0});
        } else {
            value = Temp();
            ExprTo(of, value);
        }
        int32_t lo = 0, size = 0;
        if (TableOf(n, lo, size)) {
            SwitchTable(n, value, lo, size);
            return;
        }
        std::vector<std::pair<int, int>> jumps;  // (instruction, child)
        bool defaulted = false;
        for (int k = 1; k < n.itemnumb() && !defaulted; ++k) {
            const RToken& c = n.items[static_cast<std::size_t>(k)];
            if (c.kind == tkDefault) {
                jumps.emplace_back(Emit(opJmp), k);
                defaulted = true;
            } else if (c.kind == tkCase) {
                const int saved = c_top;
                const RToken& cv = c.items[0];
                int form = 0, operand;
                if (IsRealConst(cv)) {
                    form = 1;
                    operand = Real(cv.value.val);
                } else if (cv.kind == tkConst) {
                    form = 2;
                    operand = Value(cv.value);
                } else {
                    operand = Temp();
                    ExprTo(cv, operand);
                }
                jumps.emplace_back(Emit(opJCase, 0, form, value, 0, operand), k);
                c_top = saved;
            }
        }
        const int none = defaulted ? -1 : Emit(opJmp);
        const std::vector<int> labels = SwitchBody(n);
        for (auto [at, k] : jumps) PatchB(at, labels[static_cast<std::size_t>(k)]);
        if (none >= 0) PatchB(none, Here());
    }

    // The statements of a switch's cases in order, its breaks sent past
    // them: where each case and default begins, by child.
    std::vector<int> SwitchBody(const RToken& n) {
        c_ctx.push_back({ctxSwitch, {}, {}});
        std::vector<int> labels(static_cast<std::size_t>(n.itemnumb()), -1);
        for (int k = 1; k < n.itemnumb(); ++k) {
            const RToken& c = n.items[static_cast<std::size_t>(k)];
            if (c.kind == tkCase || c.kind == tkDefault) labels[static_cast<std::size_t>(k)] = Here();
            else Statement(c);
        }
        Ctx s = std::move(c_ctx.back());
        c_ctx.pop_back();
        PatchAll(s.breaks, Here());
        return labels;
    }

    // A switch by a table of its labels: one jump, to the first case of the
    // value (labels compare exactly, as JCase does), else to the default or
    // past the cases.
    void SwitchTable(const RToken& n, int value, int32_t lo, int32_t size) {
        const int table = static_cast<int>(c_p.tables.size());
        c_p.tables.push_back({lo, std::vector<int32_t>(static_cast<std::size_t>(size), -1)});
        const int at = Emit(opJTable, 0, 0, value, table, 0);
        std::vector<int> child(static_cast<std::size_t>(size), -1);  // the case each value goes to
        int otherwise = -1;                                          // the default's child, when it has one
        for (int k = 1; k < n.itemnumb(); ++k) {
            const RToken& c = n.items[static_cast<std::size_t>(k)];
            if (c.kind == tkDefault) {
                otherwise = k;
                break;
            }
            if (c.kind != tkCase) continue;
            const auto slot = static_cast<std::size_t>(static_cast<int32_t>(c.items[0].value.val) - lo);
            if (child[slot] < 0) child[slot] = k;
        }
        const std::vector<int> labels = SwitchBody(n);
        const int end = Here();
        std::vector<int32_t>& to = c_p.tables[static_cast<std::size_t>(table)].to;
        for (std::size_t v = 0; v < to.size(); ++v)
            to[v] = (child[v] < 0 ? (otherwise < 0 ? end : labels[static_cast<std::size_t>(otherwise)])
                                  : labels[static_cast<std::size_t>(child[v])]) -
                    at;
        c_p.code[static_cast<std::size_t>(at)].c =
            (otherwise < 0 ? end : labels[static_cast<std::size_t>(otherwise)]) - at;
    }

    // --- assignments ---
    void Assign(const RToken& n) {
        const RToken& target = n.items[0];
        const RToken& value = n.items[1];
        const int op = n.ind == tkAssign ? 0 : BinaryOf(n.ind);
        const int reg = RegisterOf(target, true);
        if (reg >= 0) {
            if (op == 0) {
                const std::size_t start = c_p.code.size();
                ExprTo(value, reg);
                StoreResultOf(reg, start);
            } else {
                BinaryStep(op, reg, target.position, value, reg, n.position, 0);
                if (c_result) Emit(opMove, fResult, 0, kResultSlot, reg, 0);
            }
            return;
        }
        // A value without effects may come before the target's check: a
        // failure in it runs the check first (see RByteDeferred).
        const bool defer = !Trivial(value) && Pure(value);
        const int site = Site(target, !Trivial(value) && !defer);
        const RByteVar s = c_p.vars[static_cast<std::size_t>(site)];  // a copy: the value adds sites
        const bool self = (s.q == kUnqualified || s.q == kSelf) && s.id >= kBuiltInVariableLimit;
        // a settable built-in variable of self, written through its row
        const bool builtin = s.setter && (op == 0 || s.getter);
        const uint8_t f = static_cast<uint8_t>(ResultFlag() | (s.q == kUnqualified ? fUnqualified : 0));
        const int from = Here();
        const int v = Expr(value, -1);
        if (defer && (s.q == kComputed || (s.nidx > 0 && !s.checked)) && Here() > from)
            c_p.deferred.push_back({from, Here(), site});
        const RBytePos pos{value.position, target.position, n.position};
        if (builtin) Emit(op == 0 ? opSetBuiltin : opOpBuiltin, f, op, op == 0 ? v : 0, site, op == 0 ? 0 : v, pos);
        else if (op == 0 && s.q == kGlobal && s.nidx > 0)
            Emit(s.nidx == 1 ? opSetGlobal1 : opSetGlobalA, f, 0, v, site, 0, pos);
        else if (op == 0 && s.q == kLocal && s.nidx > 0 && s.slot >= 0)
            Emit(s.nidx == 1 ? opSetLocal1 : opSetLocalA, f, 0, v, site, 0, pos);
        else if (op == 0)
            Emit(!self         ? opSetVar
                 : s.nidx == 0 ? opSetSelf
                 : s.nidx == 1 ? opSetSelfA1
                               : opSetSelfA,
                 f, 0, v, site, 0, pos);
        else Emit(!self ? opOpVar : s.nidx == 0 ? opOpSelf : opOpSelfA, f, op, 0, site, v, pos);
    }

    // The instructions from `start` wrote `reg`: the last one also stores the
    // result when it can, else a move does.
    void StoreResultOf(int reg, std::size_t start) {
        if (!c_result) return;
        if (c_p.code.size() > start) {
            RByteIns& last = c_p.code.back();
            // (the arithmetic never stores it: a move does, dropped when nobody reads it)
            if (last.a == reg && (last.op == opLoadK || last.op == opLoadS || last.op == opMove)) {
                last.f |= fResult;
                return;
            }
        }
        Emit(opMove, fResult, 0, kResultSlot, reg, 0);
    }

    // --- variables ---
    // A site for a variable: its qualifier and indexes evaluated (and
    // checked, when something that may fail follows them) in order.
    int Site(const RToken& v, bool checkAll) {
        RByteVar s;
        s.id = v.ind;
        s.pos = v.position;
        struct Part {
            int* reg;
            int pos;
            bool qualifier;
        };
        std::vector<Part> pending;  // evaluated, not yet checked
        // A part without effects evaluated after unchecked ones: its failure
        // checks them first (the site is known at the end).
        std::vector<RByteDeferred> deferred;
        int indexes = 0;  // the indexes evaluated so far
        auto check = [&] {
            for (std::size_t k = 0; k < pending.size(); ++k) {
                const Part& p = pending[k];
                if (p.qualifier) {
                    const int t = Temp();
                    Emit(opCheckQual, 0, 0, t, *p.reg, 0, {p.pos, 0, p.pos});
                    *p.reg = t;
                } else if (k + 1 < pending.size() && !pending[k + 1].qualifier) {
                    const int t = Temp();
                    Temp();
                    const Part& q = pending[k + 1];
                    Emit(opCheckIndex, 0, 2, t, *p.reg, *q.reg, {p.pos, q.pos, 0});
                    *p.reg = t;
                    *q.reg = t + 1;
                    ++k;
                } else {
                    const int t = Temp();
                    Emit(opCheckIndex, 0, 1, t, *p.reg, 0, {p.pos, 0, 0});
                    *p.reg = t;
                }
            }
            pending.clear();
        };
        auto part = [&](const RToken& t, int* reg, int pos, bool qualifier) {
            const bool trivial = Trivial(t);
            const bool pure = trivial || Pure(t);
            if (!pure) check();
            const int from = Here();
            *reg = Expr(t, -1);
            if (!trivial && !pending.empty() && Here() > from) deferred.push_back({from, Here(), 0, indexes});
            pending.push_back({reg, pos, qualifier});
            if (!qualifier) ++indexes;
        };
        if (v.kind == tkFixedVar) {
            s.q = v.ind2;
        } else {
            const RToken& q = v.items[0];
            if (IsRealConst(q)) {
                s.q = Value_RoundInt32(q.value.val);
            } else {
                s.q = kComputed;
                s.qpos = q.position;
                part(q, &s.qreg, q.position, true);
            }
            s.nidx = v.itemnumb() - 1;
            for (int k = 0; k < s.nidx && k < 2; ++k) {
                const RToken& index = v.items[static_cast<std::size_t>(k + 1)];
                s.ipos[k] = index.position;
                part(index, &s.idx[k], index.position, false);
            }
        }
        if (checkAll) check();
        s.checked = s.nidx > 0 && pending.empty();
        if (s.q == kLocal) s.slot = LocalRegister(s.id);
        if ((s.q == kUnqualified || s.q == kSelf) && s.nidx == 0 && s.id >= 0 && s.id < kBuiltInVariableLimit &&
            s.id < Variable_BuiltInCount()) {
            const RBuiltInVariable& row = Variable_BuiltIn(s.id);
            s.getter = row.getter;
            s.field = row.field;
            s.room = row.room;
            if (row.settable) s.setter = row.setter;
            if (s.field && s.setter) s.axis = Variable_PositionAxis(s.setter);
        }
        c_p.vars.push_back(s);
        const int site = static_cast<int>(c_p.vars.size()) - 1;
        for (RByteDeferred& d : deferred) {
            d.site = site;
            c_p.deferred.push_back(d);
        }
        return site;
    }

    int Variable(const RToken& v, int want) {
        const int reg = RegisterOf(v, false);
        if (reg >= 0) {
            if (want < 0) return reg;
            // Also when want is reg: the move reads it (a local may be unset).
            Emit(opMove, 0, 0, want, reg, 0, {v.position, 0, 0});
            return want;
        }
        const int dst = Want(want);
        const int saved = c_top;
        const int site = Site(v, false);
        const RByteVar& s = c_p.vars[static_cast<std::size_t>(site)];
        TByteOp op = s.q != kGlobal || s.nidx == 0 ? opGetVar : s.nidx == 1 ? opGetGlobal1 : opGetGlobalA;
        if (s.q == kLocal && s.nidx > 0 && s.slot >= 0) op = s.nidx == 1 ? opGetLocal1 : opGetLocalA;
        uint8_t f = 0;
        if (s.q == kUnqualified || s.q == kSelf) {
            if (s.id >= kBuiltInVariableLimit) {
                op = s.nidx == 0 ? opGetSelf : s.nidx == 1 ? opGetSelfA1 : opGetSelfA;
                if (s.q == kUnqualified) f = fUnqualified;
            } else if (s.nidx == 0 && s.getter) {
                op = opGetBuiltin;
            }
        }
        int32_t c = 0;
        if (s.q == kOther && s.nidx == 0 && s.id >= 0 && s.id < kBuiltInVariableLimit &&
            s.id < Variable_BuiltInCount()) {
            // a built-in variable of other that is a plain member
            if (const RBuiltInVariable& row = Variable_BuiltIn(s.id); row.getter && row.field) {
                op = opOtherField;
                c = Byte_FieldOffset(row.field);
            }
        }
        if (op == opGetBuiltin && s.field) {
            op = opGetField;
            c = Byte_FieldOffset(s.field);
        } else if (op == opGetBuiltin && s.room) {
            op = opGetRoom;
        }
        Emit(op, f, 0, dst, site, c, {v.position, 0, v.position});
        c_top = saved;
        return dst;
    }

    // --- expressions ---
    // The value of an expression in a register: `want` when given, else any
    // (a plain local's own register, or a new temporary).
    int Expr(const RToken& n, int want) {
        switch (n.kind) {
        case tkConst: {
            const int dst = Want(want);
            if (n.value.kind == 0) Emit(opLoadK, 0, 0, dst, Real(n.value.val));
            else Emit(opLoadS, 0, 0, dst, Value(n.value));
            return dst;
        }
        case tkVar:
        case tkFixedVar: return Variable(n, want);
        case tkCall: return Call(n, want);
        case tkUnary: {
            const RToken& on = n.items[0];
            const int saved = c_top;
            const int dst = Want(want);
            const int src = Expr(on, -1);
            Emit(opUnary, 0, n.ind, dst, src, 0, {on.position, 0, on.position});
            c_top = saved > dst ? saved : dst + 1;
            return dst;
        }
        case tkBinary: return Binary(n, want);
        default: {
            const int dst = Want(want);
            Emit(opFail, 0, msgSubExpression, 0, 0, 0, {n.position, 0, 0});
            return dst;
        }
        }
    }
    void ExprTo(const RToken& n, int reg) { Expr(n, reg); }

    // A chain of binary operators is lowered in a loop down its left side:
    // an operand on the left, then each operator with its right operand into
    // one temporary, the last one into `want`.
    int Binary(const RToken& n, int want) {
        std::vector<const RToken*> spine;
        const RToken* t = &n;
        while (t->kind == tkBinary && t->itemnumb() == 2) {
            spine.push_back(t);
            t = &t->items[0];
        }
        const int saved = c_top;
        int acc, accPos, temp;
        if (const RToken* first = spine.back();
            IsRealConst(*t) &&
            (first->ind == opPlus || first->ind == opMinus || first->ind == opMul || first->ind == opDiv) &&
            first->items[1].kind != tkConst) {
            // a real constant and an expression: one instruction with the
            // constant in it (the constant needs no evaluation of its own)
            const RToken& right = first->items[1];
            temp = spine.size() == 1 && want >= 0 ? -1 : Temp();
            const int dst = temp < 0 ? want : temp;
            const int r = Expr(right, -1);
            const TByteOp code = first->ind == opPlus    ? opAddKR
                                 : first->ind == opMinus ? opSubKR
                                 : first->ind == opMul   ? opMulKR
                                                         : opDivKR;
            Emit(code, 0, first->ind, dst, r, Real(t->value.val), {t->position, right.position, right.position});
            c_top = temp < 0 ? saved : temp + 1;
            spine.pop_back();
            acc = dst;
            accPos = right.position;
        } else {
            acc = Expr(*t, -1);
            accPos = t->position;
            temp = acc >= saved ? acc : -1;  // the left operand's own temporary is reused
        }
        for (std::size_t k = spine.size(); k-- > 0;) {
            const RToken& b = *spine[k];
            int dst;
            if (k == 0 && want >= 0) {
                dst = want;
            } else {
                if (temp < 0) temp = Temp();
                dst = temp;
            }
            BinaryStep(b.ind, acc, accPos, b.items[1], dst, b.items[1].position, 0);
            acc = dst;
            accPos = b.items[1].position;
        }
        c_top = want >= 0 ? saved : temp + 1;
        return acc;
    }

    // R[dst] = R[left] op right; the operator's error at `opPos`.
    void BinaryStep(int op, int left, int leftPos, const RToken& right, int dst, int opPos, uint8_t f) {
        const int saved = c_top;
        const RBytePos pos{leftPos, right.position, opPos};
        // a divisor of 0 goes the general way, which reports it
        const bool byZero =
            IsRealConst(right) && right.value.val == 0 && (op == opDiv || op == opIntDiv || op == opMod);
        if (IsRealConst(right) && !byZero) {
            const int k = Real(right.value.val);
            TByteOp code = op == opPlus       ? opAddRK
                           : op == opMinus    ? opSubRK
                           : op == opMul      ? opMulRK
                           : op == opDiv      ? opDivRK
                           : op == opIntDiv   ? opIDivRK
                           : op == opMod      ? opModRK
                           : IsComparison(op) ? CompareValue(op, true)
                                              : opBinRK;
            Emit(code, f, op, dst, left, k, pos);
        } else if (byZero) {
            Emit(opBinRK, f, op, dst, left, Real(right.value.val), pos);
        } else if (right.kind == tkConst) {
            Emit(opBinRS, f, op, dst, left, Value(right.value), pos);
        } else {
            const int r = Expr(right, -1);
            TByteOp code = op == opPlus       ? opAddRR
                           : op == opMinus    ? opSubRR
                           : op == opMul      ? opMulRR
                           : op == opDiv      ? opDivRR
                           : op == opIntDiv   ? opIDivRR
                           : op == opMod      ? opModRR
                           : IsComparison(op) ? CompareValue(op, false)
                           : op == opAnd      ? opAndRR
                           : op == opOr       ? opOrRR
                                              : opBinRR;
            Emit(code, f, op, dst, left, r, pos);
        }
        c_top = saved;
    }

    // call: the arguments into the 16 slots from the first free register
    int Call(const RToken& n, int want) {
        const int argc = n.itemnumb();
        const int id = n.ind;
        const bool lends = id < kScriptCallableBase && id <= 0xffff;
        // A local that takes the result of a built-in function given that
        // local (`t = string_copy(t, ...)`) takes it from a temporary after
        // the call: the argument is lent, not copied.
        int into = -1;
        if (lends && want >= kLocalBase)
            for (const RToken& arg : n.items)
                if (arg.kind == tkFixedVar && arg.ind2 == kLocal && LocalRegister(arg.ind) == want) into = want;
        const int dst = into >= 0 ? Temp() : Want(want);
        const int saved = c_top;
        const int base = c_top;
        // A plain local given to a built-in function lends it its text for
        // the call (no copy) when the result does not go there: the function
        // only reads its arguments, and no expression writes a local, so the
        // local holds the same text until the function returns.
        auto lendable = [&](const RToken& arg) {
            const int local = lends && arg.kind == tkFixedVar && arg.ind2 == kLocal ? LocalRegister(arg.ind) : -1;
            return local != dst ? local : -1;
        };
        std::vector<RByteLend> lent;
        for (int k = 0; k < argc; ++k) {
            c_top = base + k + 1;
            if (c_top > c_max) c_max = c_top;
            const RToken& arg = n.items[static_cast<std::size_t>(k)];
            const int local = lendable(arg);
            // Two plain locals in a row: a Lend2 and a Lend (two reals go at once).
            if (const int next = local >= 0 && k + 1 < argc ? lendable(n.items[static_cast<std::size_t>(k + 1)]) : -1;
                next >= 0) {
                const RToken& second = n.items[static_cast<std::size_t>(k + 1)];
                c_top = base + k + 2;
                if (c_top > c_max) c_max = c_top;
                lent.push_back({base + k, local, Emit(opLend2, 0, 0, base + k, local, next, {arg.position, 0, 0})});
                lent.push_back(
                    {base + k + 1, next, Emit(opLend, 0, 0, base + k + 1, next, 0, {second.position, 0, 0})});
                ++k;
            } else if (local >= 0) {
                lent.push_back({base + k, local, Emit(opLend, 0, 0, base + k, local, 0, {arg.position, 0, 0})});
            } else {
                ExprTo(arg, base + k);
            }
        }
        const RBytePos pos{n.position, 0, n.position};
        if (id >= kExtensionCallableBase) {
            Emit(opCallX, 0, argc, dst, id - kExtensionCallableBase, base, pos);
        } else if (id >= kScriptCallableBase) {
            RByteScript site;
            site.index = id - kScriptCallableBase;
            site.pos = n.position;
            c_p.calls.push_back(site);
            Emit(opCallS, 0, argc, dst, static_cast<int>(c_p.calls.size()) - 1, base, pos);
        } else {
            // (the records of calls nested in the arguments come before)
            // (the table's place must fit the upper half of b: past that, copies)
            int32_t b = id;
            if (c_p.lends.size() + 1 >= 0x7fff) {
                for (const RByteLend& l : lent) c_p.code[static_cast<std::size_t>(l.from)].op = opMove;
                lent.clear();
            } else if (!lent.empty()) {
                b |= static_cast<int32_t>(c_p.lends.size() + 1) << 16;
                c_p.lends.insert(c_p.lends.end(), lent.begin(), lent.end());
            }
            Emit(opCallB, static_cast<uint8_t>(lent.size()), argc, dst, b, base, pos);
        }
        c_top = saved;
        if (into >= 0) {
            Emit(opMove, fTake, 0, into, dst, 0, {n.position, 0, 0});
            c_top = dst;
            return into;
        }
        return dst;
    }
    const CCode* c_code;
    RByteCode& c_p;
    std::vector<Ctx> c_ctx;
    std::unordered_map<int, int32_t> c_slots;  // local variable id -> register
    int c_top = kLocalBase;                    // the first free register
    int c_max = kLocalBase;
    bool c_result = true;  // statements write the code's result
};

}  // namespace

std::unique_ptr<RByteCode> Code_CompileBytecode(const CCode* code, const RToken& root, bool expression) {
    auto p = std::make_unique<RByteCode>();
    p->owner = code;
    Compiler c(code, *p);
    if (expression) c.Expression(root);
    else c.Program(root);
    p->plainProgram = !expression && !p->usesArgs;
    // An operation whose target is its left operand works in place.
    for (RByteIns& i : p->code) {
        if (i.a != i.b) continue;
        if (i.op == opAddRR) i.op = opAddAcc;
        else if (i.op == opSubRR) i.op = opSubAcc;
        else if (i.op == opMulRR) i.op = opMulAcc;
        else if (i.op == opAddRK) i.op = opAddAccK;
        else if (i.op == opSubRK) i.op = opSubAccK;
    }
    // x div y right before x mod y (a cell's row and column from its
    // number): the pair shares one quotient when the div leaves both
    // operands as they were.
    for (std::size_t k = 0; k + 1 < p->code.size(); ++k) {
        RByteIns& d = p->code[k];
        const RByteIns& m = p->code[k + 1];
        if (d.b != m.b || d.a == d.b || d.a == m.a) continue;
        if (d.op == opIDivRR && m.op == opModRR && m.c == d.c && d.a != d.c) d.op = opIDivModRR;
        else if (d.op == opIDivRK && m.op == opModRK &&
                 std::bit_cast<uint64_t>(p->k[static_cast<std::size_t>(d.c)]) ==
                     std::bit_cast<uint64_t>(p->k[static_cast<std::size_t>(m.c)]))
            d.op = opIDivModRK;
    }
    // A comparison that jumps when it is false has its own instruction (the
    // executor tests no flag for it); f keeps the truth for the general way.
    // So has a move that also stores the result.
    for (RByteIns& i : p->code) {
        if (i.op >= opJLtRR && i.op <= opJNeRK && i.f == 0) i.op = static_cast<uint8_t>(i.op - opJLtRR + opJNotLtRR);
        else if (i.op == opMove && (i.f & fResult)) i.op = opMoveRes;
    }
    // Jumps go by bytes: the executor adds them to where it stands as they are.
    constexpr auto kInsBytes = static_cast<int32_t>(sizeof(RByteIns));
    for (RByteIns& i : p->code) {
        if (i.op == opJTable) i.c *= kInsBytes;
        else if (i.op == opJmp || Code_JumpsByB(i.op)) i.b *= kInsBytes;
    }
    for (RByteTable& t : p->tables)
        for (int32_t& to : t.to) to *= kInsBytes;
    return p;
}
