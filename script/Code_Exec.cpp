// The executor: one switch over the compact node array for statements (Exec,
// giving a result code) and one for expressions (Eval, giving a value).
// Result codes: 0 normal, -1 error (pending), -2 exit, -3 break, -4 continue.
#include "script/Code_Exec.h"

#include <pthread.h>

#include <array>
#include <memory>

#include "core/Instance_Class.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "script/Code_Error.h"
#include "script/Code_ExecProgram.h"
#include "script/Code_Function.h"
#include "script/Code_Operator.h"
#include "script/Code_Variable.h"
#include "script/Variable_Main.h"

ScriptLookup Code_ScriptLookup = nullptr;
ExtensionCaller Code_ExtensionCall = nullptr;

namespace {

enum : int { rcNormal = 0, rcError = -1, rcExit = -2, rcBreak = -3, rcContinue = -4 };

inline void SetReal(RValue& v, double d) {
    v.kind = 0;
    v.val = d;
    if (!v.str.empty()) v.str.clear();
}

inline void CopyValue(RValue& dst, const RValue& src) {
    if (src.kind == 0) {
        SetReal(dst, src.val);
    } else {
        dst.kind = 1;
        dst.val = src.val;
        dst.str = src.str;
    }
}

// --- the call state of scripts ---
std::array<RValue, kMaxFunctionArgs> g_noArguments;
RValue* g_argumentValues = g_noArguments.data();
int g_argumentCount = 0;
const std::string kUnknownScript = "<unknown>";
const std::string* g_scriptName = &kUnknownScript;
int g_callDepth = 0;

// --- pooled storage: argument frames, local slots, with snapshots ---
// Argument frames of 16 values live in fixed chunks so that a frame never
// moves while a call runs; unused values are kept at real 0.
constexpr std::size_t kFramesPerChunk = 64;
std::vector<std::unique_ptr<RValue[]>> g_argChunks;
std::size_t g_argTop = 0;

RValue* AcquireFrame() {
    std::size_t chunk = g_argTop / kFramesPerChunk;
    if (chunk >= g_argChunks.size()) g_argChunks.push_back(std::make_unique<RValue[]>(kFramesPerChunk * kMaxFunctionArgs));
    RValue* frame = g_argChunks[chunk].get() + (g_argTop % kFramesPerChunk) * kMaxFunctionArgs;
    ++g_argTop;
    return frame;
}

void ReleaseFrame(RValue* frame, int used) {
    for (int k = 0; k < used; ++k) SetReal(frame[k], 0);
    --g_argTop;
}

struct LocalSlot {
    bool defined = false;
    RVariable var;
};
std::vector<LocalSlot> g_localPool;
std::size_t g_localTop = 0;

std::vector<CInstance*> g_withStack;

// --- the stack guard: deep recursion reports an error instead of overflowing ---
const char* StackLimit() {
    thread_local const char* limit = [] {
        pthread_attr_t attr;
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        if (!addr || size == 0) return static_cast<const char*>(nullptr);
        std::size_t margin = size / 4 < (std::size_t(2) << 20) ? size / 4 : (std::size_t(2) << 20);
        return static_cast<const char*>(addr) + margin;
    }();
    return limit;
}

bool StackLow() {
    char here = 0;
    const char* limit = StackLimit();
    return limit && &here < limit;
}

class Executor {
public:
    Executor(CInstance* self, CInstance* other, const CCode* code, RValue& result)
        : e_self(self), e_other(other), e_code(code), e_p(*code->Exec()), e_result(&result) {
        e_nlocals = e_p.localIds.size();
        if (e_nlocals) {
            e_base = g_localTop;
            g_localTop += e_nlocals;
            if (g_localPool.size() < g_localTop) g_localPool.resize(g_localTop);
        }
    }
    ~Executor() {
        if (!e_nlocals) return;
        for (std::size_t k = 0; k < e_nlocals; ++k) {
            LocalSlot& s = g_localPool[e_base + k];
            s.defined = false;
            SetReal(s.var.simplevalue, 0);
            s.var.value.clear();
        }
        g_localTop = e_base;
    }

    int RunProgram() {
        const XNode& root = e_p.nodes[static_cast<std::size_t>(e_p.root)];
        if (root.op == xEmptyProgram) return rcNormal;
        if (root.op != xBlock) return Fail(root.pos, "This is not a program.");
        return Exec(root);
    }
    bool RunExpression() { return Eval(e_p.nodes[static_cast<std::size_t>(e_p.root)], *e_result); }

private:
    int Fail(int pos, const std::string& message) {
        Error_InCode(e_code, pos, message);
        return rcError;
    }
    bool FailB(int pos, const std::string& message) {
        Error_InCode(e_code, pos, message);
        return false;
    }
    const XNode& Kid(const XNode& n, int k) const { return e_p.Kid(n, k); }
    LocalSlot& Local(int slot) { return g_localPool[e_base + static_cast<std::size_t>(slot)]; }

    // A condition: a real into d, or the message for a string.
    bool Condition(const XNode& n, const char* message, bool& truth) {
        RValue v;
        if (!Eval(n, v)) return false;
        if (v.kind != 0) return FailB(n.pos, message);
        truth = v.val >= 0.5;
        return true;
    }

    // Runs a statement whose result value goes to a scratch value.
    int ExecScratch(const XNode& n) {
        RValue scratch;
        RValue* saved = e_result;
        e_result = &scratch;
        int r = Exec(n);
        e_result = saved;
        return r;
    }

    // --- statements ---
    int Exec(const XNode& n) {
        switch (n.op) {
            case xBlock:
                for (int k = 0; k < n.n; ++k) {
                    int r = Exec(Kid(n, k));
                    if (r != rcNormal) return r;
                }
                return rcNormal;
            case xAssign: return Assign(n);
            case xCall: return Eval(n, *e_result) ? rcNormal : rcError;
            case xIf: {
                bool t;
                if (!Condition(Kid(n, 0), "Expression expected", t)) return rcError;
                if (t) return Exec(Kid(n, 1));
                if (n.n > 2) return Exec(Kid(n, 2));
                return rcNormal;
            }
            case xWhile:
                for (;;) {
                    bool t;
                    if (!Condition(Kid(n, 0), "Boolean expression expected", t)) return rcError;
                    if (!t) return rcNormal;
                    int r = Exec(Kid(n, 1));
                    if (r == rcBreak) return rcNormal;
                    if (r == rcError || r == rcExit) return r;
                }
            case xDo:
                for (;;) {
                    int r = Exec(Kid(n, 0));
                    if (r == rcBreak) return rcNormal;
                    if (r == rcError || r == rcExit) return r;
                    bool t;
                    if (!Condition(Kid(n, 1), "Boolean expression expected", t)) return rcError;
                    if (t) return rcNormal;
                }
            case xFor: {
                int r = ExecScratch(Kid(n, 0));
                if (r != rcNormal) return r;
                for (;;) {
                    bool t;
                    if (!Condition(Kid(n, 1), "Expression expected", t)) return rcError;
                    if (!t) return rcNormal;
                    r = Exec(Kid(n, 3));
                    if (r == rcBreak) return rcNormal;
                    if (r == rcError || r == rcExit) return r;
                    r = ExecScratch(Kid(n, 2));
                    if (r != rcNormal) return r;
                }
            }
            case xRepeat: {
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
            case xExit: return rcExit;
            case xReturn: return Eval(Kid(n, 0), *e_result) ? rcExit : rcError;
            case xBreak: return rcBreak;
            case xContinue: return rcContinue;
            case xWith: return With(n);
            case xSwitch: return Switch(n);
            case xCase: return Fail(n.pos, "Case statement only allowed inside switch statement.");
            case xDefault: return Fail(n.pos, "Default statement only allowed inside switch statement.");
            case xVarDecl: return rcNormal;
            case xGlobalVar:
                for (int k = 0; k < n.n; ++k) Variable_DeclareGlobal(Kid(n, k).a);
                return rcNormal;
            case xEmpty: return rcNormal;
            default: return Fail(n.pos, "Statement expected.");
        }
    }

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
                if (inst->i_marked || inst->i_deactivated) continue;
                int r = WithBody(body, inst);
                if (r == rcNormal || r == rcContinue) continue;
                result = r == rcBreak ? rcNormal : r;
                break;
            }
            g_withStack.resize(base);
            return result;
        }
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
        if (n.op == xFixed) {
            q = n.b;
            arr = 0;
            return true;
        }
        const XNode& qn = Kid(n, 0);
        if (qn.op == xConstReal) {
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
            if (in.op == xConstReal) {
                d = in.d;
            } else {
                RValue v;
                if (!Eval(in, v)) return false;
                if (v.kind != 0) return FailB(in.pos, "Wrong type of array index");
                d = v.val;
            }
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
        int slot = n.op == xLocal || (n.op == xVar && n.b >= 0) ? n.b : -1;
        if (slot < 0)
            for (std::size_t k = 0; k < e_p.localIds.size(); ++k)
                if (e_p.localIds[k] == id) slot = static_cast<int>(k);
        if (slot >= 0) {
            LocalSlot& s = Local(slot);
            if (!s.defined && !create) return nullptr;
            if (create && !s.defined) {
                s.defined = true;
                s.var.ind = id;
            }
            return &s;
        }
        if (!e_extraLocals) {
            if (!create) return nullptr;
            e_extraLocals = std::make_unique<std::vector<LocalSlot>>();
        }
        for (LocalSlot& s : *e_extraLocals)
            if (s.var.ind == id) return &s;
        if (!create) return nullptr;
        e_extraLocals->emplace_back();
        e_extraLocals->back().defined = true;
        e_extraLocals->back().var.ind = id;
        return &e_extraLocals->back();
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
        if (n.a < 10000) {
            if (n.a < 0 || n.a >= Variable_BuiltInCount()) return false;
            const RBuiltInVariable& row = Variable_BuiltIn(n.a);
            return row.getter && row.getter(inst, arr, out);
        }
        return ReadList(inst->i_vars, n, arr, out);
    }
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

    int Assign(const XNode& n) {
        const XNode& target = Kid(n, 0);
        int32_t q, arr;
        if (!Target(target, q, arr)) return rcError;
        RValue value;
        if (!Eval(Kid(n, 1), value)) return rcError;
        const int op = n.sub;
        if (op == tkAssign) {
            CopyValue(*e_result, value);
            if (RValue* slot = DirectSlot(target, q, arr)) {
                *slot = std::move(value);
                return rcNormal;
            }
            if (!StoreIndirect(target, q, arr, value)) return Fail(n.pos, "Cannot assign to the variable");
            return rcNormal;
        }
        // A compound assignment changes a directly stored value in place.
        if (q == kLocal || q == kGlobal || ((q == kSelf || q == kOther || q == kUnqualified) && target.a >= 10000)) {
            RValue* slot = nullptr;
            RValue current;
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
                if (!Operator_Binary(e_code, n.pos, BinaryOf(op), value, *slot)) return rcError;
                CopyValue(*e_result, *slot);
                return rcNormal;
            }
        }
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
    bool Eval(const XNode& n, RValue& out) {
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
                if (n.b == kUnqualified && n.a >= 10000 && !Variable_IsGlobal(n.a)) {
                    if (const RValue* v = e_self->i_vars.Lookup(n.a, 0, n.cache)) {
                        CopyValue(out, *v);
                        return true;
                    }
                }
                return ReadOrReport(n, n.b, 0, out);
            case xVar: {
                int32_t q, arr;
                if (!Target(n, q, arr)) return false;
                return ReadOrReport(n, q, arr, out);
            }
            case xBinaryRC: {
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
                RValue r(n.d);
                return Operator_Binary(e_code, n.c, n.sub, r, out);
            }
            case xBinary: {
                if (!Eval(Kid(n, 0), out)) return false;
                const XNode& rn = Kid(n, 1);
                RValue r;
                if (!Eval(rn, r)) return false;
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
            default: return FailB(n.pos, "(Sub-)expression expected.");
        }
    }

    bool Call(const XNode& n, RValue& out) {
        RValue* args = AcquireFrame();
        struct FrameGuard {
            RValue* f;
            int used;
            ~FrameGuard() { ReleaseFrame(f, used); }
        } guard{args, 0};
        for (int k = 0; k < n.n; ++k) {
            guard.used = k + 1;
            if (!Eval(Kid(n, k), args[k])) return false;
        }
        const int id = n.a;
        if (id >= 500000) {
            if (!Code_ExtensionCall) return false;
            return Code_ExtensionCall(id - 500000, e_self, e_other, n.n, args, out);
        }
        if (id >= 100000) {
            RScriptRef script;
            if (!Code_ScriptLookup || !Code_ScriptLookup(id - 100000, script)) return false;
            if (g_callDepth >= kMaxCallDepth || StackLow()) return FailB(n.pos, "Script calls nested too deeply.");
            return Code_CallScript(script, e_self, e_other, n.n, args, true, out);
        }
        SetReal(out, 0);
        if (TRoutine routine = Function_Get(id).f_routine) routine(e_self, e_other, n.n, args, out);
        return true;
    }

    CInstance* e_self;
    CInstance* e_other;
    const CCode* e_code;
    const RExecProgram& e_p;
    RValue* e_result;
    std::size_t e_base = 0;
    std::size_t e_nlocals = 0;
    std::unique_ptr<std::vector<LocalSlot>> e_extraLocals;
};

}  // namespace

bool Code_Execute(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    ErrorPending = false;
    if (!code || !code->Compiled()) {
        Error_InCode(code, 0, "Internal Error: Executing non-compiled code.");
        return false;
    }
    if (code->Kind() == 3) {
        CopyValue(result, code->Value());
        return true;
    }
    if (!self || !other) {
        Error_InCode(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    Executor e(self, other, code, result);
    if (code->Kind() == 2) return e.RunExpression();
    return e.RunProgram() != rcError;
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    if (Code_Execute(self, other, code, result)) return true;
    Error_Runtime(ErrorText, false);
    ErrorPending = false;
    return false;
}

bool Code_Evaluate(CInstance* self, CInstance* other, const CCode* code, RValue& result) {
    if (Code_Execute(self, other, code, result)) return true;
    result.SetString("ERROR");
    return false;
}

RValue* Script_ArgumentValues() { return g_argumentValues; }
int Script_ArgumentCount() { return g_argumentCount; }
const std::string& Script_CurrentName() { return *g_scriptName; }

bool Code_CallScript(const RScriptRef& script, CInstance* self, CInstance* other, int argc, const RValue* args,
                     bool check, RValue& result) {
    if (!script.code || !script.name) return false;
    if (g_callDepth >= kMaxCallDepth || StackLow()) {
        ErrorPending = true;
        ErrorText = "Script calls nested too deeply.";
        return false;
    }
    if (argc < 0) argc = 0;
    const int used = argc < kMaxFunctionArgs ? argc : kMaxFunctionArgs;
    // The executor's own frames already hold real 0 after the arguments; other
    // callers' arrays are copied into a fresh frame.
    RValue* frame = nullptr;
    RValue* values = nullptr;
    bool own = g_argTop > 0 && args >= g_argChunks[(g_argTop - 1) / kFramesPerChunk].get() &&
               args == g_argChunks[(g_argTop - 1) / kFramesPerChunk].get() +
                           ((g_argTop - 1) % kFramesPerChunk) * kMaxFunctionArgs;
    if (own) {
        values = const_cast<RValue*>(args);
    } else {
        frame = AcquireFrame();
        for (int k = 0; k < used; ++k) frame[k] = args[k];
        values = frame;
    }
    RValue* savedValues = g_argumentValues;
    int savedCount = g_argumentCount;
    const std::string* savedName = g_scriptName;
    g_argumentValues = values;
    g_argumentCount = argc;
    g_scriptName = script.name;
    ++g_callDepth;

    SetReal(result, 0);
    bool ok = Code_Evaluate(self, other, script.code, result);
    if (!ok) ErrorText = "In script " + *script.name + ":\r" + ErrorText;
    if (check && GameSettings.argumenterrors) {
        const int need = script.code->Args();
        const bool array = script.code->ArgsArray();
        if ((array && argc < need) || (!array && argc != need)) {
            ErrorText = "Illegal argument count calling script \"" + *script.name + "\".\rScript requires " +
                        (array ? "at least " : "") + std::to_string(need) + " arguments, " + std::to_string(argc) +
                        " have been supplied.";
            ErrorPending = true;
            ok = false;
        }
    }

    --g_callDepth;
    g_argumentValues = savedValues;
    g_argumentCount = savedCount;
    g_scriptName = savedName;
    if (frame) ReleaseFrame(frame, kMaxFunctionArgs);
    return ok;
}
