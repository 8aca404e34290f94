// Lowers a post-passed tree into the executor's compact node array, giving
// each local variable of the code a slot.
#include <unordered_map>

#include "script/Code_ExecProgram.h"

namespace {

class Lowering {
public:
    explicit Lowering(RExecProgram& p) : l_p(p) {}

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
        int32_t self = static_cast<int32_t>(l_p.nodes.size());
        l_p.nodes.emplace_back();
        XNode n;
        n.pos = t.position;
        n.sub = static_cast<uint16_t>(t.ind >= 0 && t.ind < 65536 ? t.ind : 0);
        n.a = t.ind;
        const RToken* kids = t.items.data();
        int count = t.itemnumb();
        switch (t.kind) {
            case tkConst:
                if (t.value.kind == 0) {
                    n.op = xConstReal;
                    n.d = t.value.val;
                } else {
                    n.op = xConst;
                    n.c = static_cast<int32_t>(l_p.consts.size());
                    l_p.consts.push_back(t.value);
                }
                break;
            case tkCall: n.op = xCall; break;
            case tkFixedVar:
                n.b = t.ind2;
                if (t.ind2 == kLocal) {
                    n.op = xLocal;
                    n.b = Slot(t.ind);
                } else {
                    n.op = xFixed;
                }
                break;
            case tkVar:
                n.op = xVar;
                n.b = -1;
                if (count > 0 && IsRealConst(kids[0]) && kids[0].value.val == kLocal) n.b = Slot(t.ind);
                break;
            case tkUnary: n.op = xUnary; break;
            case tkBinary:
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
            case tkAssign: n.op = xAssign; break;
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
            case tkVarDecl: n.op = xVarDecl; count = 0; break;
            case tkGlobalVar: n.op = xGlobalVar; break;
            case tkNone: n.op = xEmpty; break;
            case tkEnd: n.op = xEmptyProgram; break;
            default: n.op = xOther; break;
        }
        std::vector<int32_t> children;
        children.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) children.push_back(Lower(kids[k]));
        n.n = count;
        n.first = static_cast<int32_t>(l_p.kids.size());
        l_p.kids.insert(l_p.kids.end(), children.begin(), children.end());
        l_p.nodes[static_cast<std::size_t>(self)] = n;
        return self;
    }

private:
    RExecProgram& l_p;
    std::unordered_map<int, int32_t> l_slots;
};

}  // namespace

std::unique_ptr<RExecProgram> Code_Lower(const RToken& root) {
    auto p = std::make_unique<RExecProgram>();
    Lowering l(*p);
    p->root = l.Lower(root);
    return p;
}
