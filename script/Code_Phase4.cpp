// The post-pass: local variables, fixed qualifiers and constant folding, in
// one depth-first walk (children first, then the node itself).
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/Support_Limits.h"
#include "script/Code_Error.h"
#include "script/Code_Operator.h"
#include "script/Code_Phases.h"

namespace {

class PostPass {
public:
    explicit PostPass(const CCode* code) : q_code(code) {}

    // Children first, then the node, with a stack of its own: a chain of
    // operators makes a tree as deep as it is long.
    void Walk(RToken& root) {
        struct Visit {
            RToken* node;
            std::size_t next;  // the next child to walk
        };
        std::vector<Visit> stack{{&root, 0}};
        while (!stack.empty()) {
            Visit& v = stack.back();
            if (v.next < v.node->items.size()) {
                RToken* child = &v.node->items[v.next++];
                stack.push_back({child, 0});
                continue;
            }
            RToken& node = *v.node;
            stack.pop_back();
            Apply(node);
            if (ErrorPending) return;
        }
    }

private:
    void Apply(RToken& node) {
        switch (node.kind) {
        case tkVarDecl:
            for (const RToken& name : node.items) q_locals.insert(name.ind);
            break;
        case tkVar: {
            RToken& q = node.items[0];
            if (q.kind != tkConst) break;
            if (q.value.kind == 0 && q.value.val == kUnqualified && q_locals.count(node.ind))
                q.value = RValue(static_cast<double>(kLocal));
            if (node.itemnumb() == 1) {
                if (q.value.kind == 1) {
                    Error_InCode(q_code, q.position, "Left hand side must be a real value.");
                    return;
                }
                node.kind = tkFixedVar;
                node.ind2 = Value_RoundInt32(q.value.val);
                node.items.clear();
            }
            break;
        }
        case tkUnary: {
            RToken& a = node.items[0];
            if (a.kind != tkConst) break;
            RValue v = a.value;
            if (!Operator_Unary(q_code, a.position, node.ind, v)) return;
            Fold(node, std::move(v));
            break;
        }
        case tkBinary: {
            RToken& l = node.items[0];
            RToken& r = node.items[1];
            if (l.kind != tkConst || r.kind != tkConst) break;
            // A string result past the folding budget stays an operation:
            // run time gives it (or its error) just the same.
            const int64_t bytes = Operator_StringResultBytes(node.ind, r.value, l.value);
            if (bytes > q_foldBudget) break;
            if (bytes > 0) q_foldBudget -= bytes;
            // Taken, not copied: a long chain of strings folds in linear
            // time, and a failure fails the whole compile.
            RValue v = std::move(l.value);
            if (!Operator_Binary(q_code, r.position, node.ind, r.value, v)) return;
            Fold(node, std::move(v));
            break;
        }
        default: break;
        }
    }

    static void Fold(RToken& node, RValue&& v) {
        node.kind = tkConst;
        node.value = std::move(v);
        node.items.clear();
    }

    const CCode* q_code;
    std::unordered_set<int> q_locals;        // the declared-local list (grows as needed)
    int64_t q_foldBudget = Limit_FoldBytes;  // bytes of string constants folding may still make
};

}  // namespace

bool Code_Phase4(const CCode* code, RToken& root) {
    ErrorPending = false;
    PostPass pass(code);
    pass.Walk(root);
    return !ErrorPending;
}
