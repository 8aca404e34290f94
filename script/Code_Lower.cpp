// Lowers a post-passed tree into the executor's compact node array, giving
// each local variable of the code a slot.
#include <unordered_map>

#include "script/Code_Exec.h"
#include "script/Code_ExecProgram.h"
#include "script/Code_Function.h"
#include "script/Variable_Main.h"

namespace {

// Walks the token tree depth first and appends one XNode per token to the program. It also records
// the id of each local variable in slot order.
class Lowering {
public:
    explicit Lowering(RExecProgram& p) : l_p(p) {}

    // Slots are numbered in order of first use: local ids 7, 3, 7 get slots 0, 1, 0, and localIds
    // maps each slot back to its id.
    int32_t Slot(int id) {
        auto it = l_slots.find(id);
        if (it != l_slots.end()) return it->second;
        int32_t s = static_cast<int32_t>(l_p.localIds.size());
        l_p.localIds.push_back(id);
        l_slots.emplace(id, s);
        return s;
    }

    static bool IsRealConst(const RToken& t) { return t.kind == tkConst && t.value.kind == 0; }

    int32_t Lower(const RToken& t) {
        // The index is reserved before the children are lowered, so a node always precedes its
        // subtree in nodes. The placeholder is overwritten at the end.
        int32_t self = static_cast<int32_t>(l_p.nodes.size());
        l_p.nodes.emplace_back();
        XNode n;
        n.pos = t.position;
        // sub keeps the index or operator only when it fits in 16 bits, else 0; a keeps the full
        // value.
        n.sub = static_cast<uint16_t>(t.ind >= 0 && t.ind < 65536 ? t.ind : 0);
        n.a = t.ind;
        const RToken* kids = t.items.data();
        int count = t.itemnumb();
        switch (t.kind) {
        case tkConst:
            // A real (kind 0) is stored inline in d; any other constant goes to the consts pool
            // and is referenced by its index in c.
            if (t.value.kind == 0) {
                n.op = xConstReal;
                n.d = t.value.val;
            } else {
                n.op = xConst;
                n.c = static_cast<int32_t>(l_p.consts.size());
                l_p.consts.push_back(t.value);
            }
            break;
        case tkCall:
            n.op = xCall;
            // Each script call gets its own entry in sites, referenced by c.
            if (t.ind >= 100000 && t.ind < 500000) {
                n.op = xScript;
                n.c = static_cast<int32_t>(l_p.sites.size());
                l_p.sites.emplace_back();
            }
            break;
        case tkFixedVar:
            n.b = t.ind2;
            if (t.ind2 == kLocal) {
                n.op = xLocal;
                n.b = Slot(t.ind);
            } else {
                n.op = xFixed;
                if ((t.ind2 == kUnqualified || t.ind2 == kSelf) && t.ind >= 0 && t.ind < 10000 &&
                    t.ind < Variable_BuiltInCount() && Variable_BuiltIn(t.ind).getter) {
                    // The rows are fixed once registered: the getter is taken now.
                    n.op = xBuiltin;
                    n.c = static_cast<int32_t>(l_p.getters.size());
                    l_p.getters.push_back(Variable_BuiltIn(t.ind).getter);
                    n.b = kSelf;
                    // When the getter is one of the argument getters, the node becomes xArg with v
                    // set to that argument number k.
                    for (int k = 0; k < kMaxFunctionArgs; ++k)
                        if (l_p.getters.back() == Script_ArgumentGetter(k)) {
                            n.op = xArg;
                            n.v = k;
                        }
                }
            }
            break;
        case tkVar:
            n.op = xVar;
            n.b = -1;
            // With a local qualifier the variable also gets a slot in b; otherwise b stays -1.
            if (count > 0 && IsRealConst(kids[0])) {
                // a constant qualifier is taken once, as an integer
                n.vk = 1;
                n.v = Value_RoundInt32(kids[0].value.val);
                if (kids[0].value.val == kLocal) n.b = Slot(t.ind);
            }
            break;
        case tkUnary: n.op = xUnary; break;
        case tkBinary:
            // A real constant on the right is folded into the node itself, and count 1 lowers only
            // the left child. For example, x * 2 gives xBinaryRC with d = 2, c = the constant's
            // position and one child, x.
            if (count == 2 && IsRealConst(kids[1])) {
                n.op = xBinaryRC;
                n.d = kids[1].value.val;
                n.c = kids[1].position;
                count = 1;
            } else {
                n.op = xBinary;
            }
            break;
        case tkBlock: n.op = xBlock; break;
        case tkAssign:
            n.op = xAssign;
            // A compound assignment stores its operator in c, and a plain assignment stores 0.
            n.c = t.ind == tkAddAssign   ? opPlus
                  : t.ind == tkSubAssign ? opMinus
                  : t.ind == tkMulAssign ? opMul
                  : t.ind == tkDivAssign ? opDiv
                  : t.ind == tkOrAssign  ? opBitOr
                  : t.ind == tkAndAssign ? opBitAnd
                  : t.ind == tkXorAssign ? opBitXor
                                         : 0;
            break;
        case tkIf: n.op = xIf; break;
        case tkWhile: n.op = xWhile; break;
        case tkDo: n.op = xDo; break;
        case tkFor: n.op = xFor; break;
        case tkRepeat: n.op = xRepeat; break;
        case tkExit: n.op = xExit; break;
        case tkBreak: n.op = xBreak; break;
        case tkContinue: n.op = xContinue; break;
        case tkWith: n.op = xWith; break;
        case tkReturn: n.op = xReturn; break;
        case tkSwitch: n.op = xSwitch; break;
        case tkCase: n.op = xCase; break;
        case tkDefault: n.op = xDefault; break;
        case tkVarDecl:
            n.op = xVarDecl;
            // A declaration lowers none of its children.
            count = 0;
            break;
        case tkGlobalVar: n.op = xGlobalVar; break;
        case tkNone: n.op = xEmpty; break;
        case tkEnd: n.op = xEmptyProgram; break;
        default: n.op = xOther; break;
        }
        std::vector<int32_t> children;
        children.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) children.push_back(Lower(kids[k]));
        n.n = count;
        // Purity is decided only after the children are lowered, because it reads their pure
        // flags.
        n.pure = Pure(n, children) ? 1 : 0;
        Shape(n, children);
        // The child indices are appended contiguously to kids, and first and n locate them.
        // Because each child's own range was written while it was lowered, a node's range comes
        // after those of all its descendants.
        n.first = static_cast<int32_t>(l_p.kids.size());
        l_p.kids.insert(l_p.kids.end(), children.begin(), children.end());
        // An assignment to a local becomes xAsgLocal with the target's slot. A real constant value
        // is copied into d (vk 1), and a local value has its slot copied into v (vk 2).
        if (n.op == xAssign) {
            const XNode& target = l_p.nodes[static_cast<std::size_t>(children[0])];
            if (target.op == xLocal) {
                n.op = xAsgLocal;
                n.slot = target.b;
                const XNode& value = l_p.nodes[static_cast<std::size_t>(children[1])];
                if (value.op == xConstReal) {
                    n.vk = 1;
                    n.d = value.d;
                } else if (value.op == xLocal) {
                    n.vk = 2;
                    n.v = value.b;
                }
            } else if (target.op == xFixed && target.b == kUnqualified && target.a >= 100000) n.op = xAsgSelf;
            else if (target.op == xBuiltin || target.op == xArg)
                l_p.nodes[static_cast<std::size_t>(children[0])].op = xFixed;
        }
        l_p.nodes[static_cast<std::size_t>(self)] = n;
        return self;
    }

private:
    // Records a shape the executor can match directly, with slot holding a local slot or an
    // argument number. For example, a + 1 with a local gives shLocalRC with slot = a's slot. A
    // real constant has shape shConst only when it stands alone, never as the left side of an RC
    // node.
    void Shape(XNode& n, const std::vector<int32_t>& children) const {
        const XNode* leaf = &n;
        int rc = 0;
        if (n.op == xBinaryRC) {
            leaf = &l_p.nodes[static_cast<std::size_t>(children[0])];
            rc = 1;
        }
        switch (leaf->op) {
        case xConstReal:
            if (!rc) n.shape = shConst;
            break;
        case xLocal:
            n.shape = rc ? shLocalRC : shLocal;
            n.slot = leaf->b;
            break;
        case xArg:
            n.shape = rc ? shArgRC : shArg;
            n.slot = leaf->v;
            break;
        default: break;
        }
    }

    // Pure nodes read variables and apply operators only: the executor may
    // evaluate them as plain numbers first and, when an operand is not a
    // real, evaluate them again the general way.
    bool Pure(const XNode& n, const std::vector<int32_t>& children) const {
        auto kid = [&](std::size_t k) { return l_p.nodes[static_cast<std::size_t>(children[k])].pure != 0; };
        switch (n.op) {
        case xConstReal:
        case xLocal:
        case xFixed:
        case xBuiltin:
        case xArg: return true;
        // Among the unary operators, only minus, plus and not keep a node pure.
        case xUnary: return (n.sub == opMinus || n.sub == opPlus || n.sub == opNot) && kid(0);
        case xBinaryRC: return NumericOp(n.sub) && kid(0);
        case xBinary: return NumericOp(n.sub) && kid(0) && kid(1);
        default: return false;
        }
    }
    static bool NumericOp(int op) {
        // Accepts tkAssign and every operator from opAnd to opShr except opNot and opBitNot.
        return op == tkAssign || (op >= opAnd && op <= opShr && op != opNot && op != opBitNot);
    }

    RExecProgram& l_p;
    std::unordered_map<int, int32_t> l_slots;
};

}  // namespace

// The root is lowered first, so its index in p->root is 0.
std::unique_ptr<RExecProgram> Code_Lower(const RToken& root) {
    auto p = std::make_unique<RExecProgram>();
    Lowering l(*p);
    p->root = l.Lower(root);
    p->kidp.reserve(p->kids.size());
    // The child pointers are built only after all nodes exist, because appending nodes during
    // lowering may move the array and leave earlier pointers dangling.
    for (int32_t k : p->kids) p->kidp.push_back(&p->nodes[static_cast<std::size_t>(k)]);
    return p;
}
