#pragma once
// The executor's compact form of a compiled tree: one array of nodes whose
// children are index ranges of a second array. Built once at compile time;
// never changed by running (only the per-node lookup caches move).
#include <cstdint>
#include <vector>

#include "script/Code_Exec.h"
#include "script/Code_Main.h"
#include "script/Variable_Main.h"

enum XOp : uint8_t {
    xConstReal,  // d
    xConst,      // c = index of the value in consts
    xCall,       // a = callable id; children = arguments
    xScript,     // a call of a script (as xCall); c = its entry in sites
    xLocal,      // a = variable id, b = local slot (plain local variable)
    xFixed,      // a = variable id, b = the fixed qualifier (array index 0)
    xBuiltin,    // a = built-in variable id read from self (unqualified or self), c = its getter
    xArg,        // an xBuiltin whose getter reads the running script's argument v (0..15)
    xVar,        // a = variable id, b = local slot or -1; [0] qualifier, [1], [2] indexes
    xUnary,      // sub = operator; [0] operand
    xBinary,     // sub = operator; [0] left, [1] right
    xBinaryRC,   // sub = operator; [0] left; d = the right operand, a real constant
    xBlock,      // children = statements
    xAssign,     // sub = assignment operator, c = its binary operator; [0] target, [1] value
    xAsgLocal,   // an assignment to a plain local variable (as xAssign)
    xAsgSelf,    // an assignment to a plain unqualified user variable (as xAssign)
    xIf,         // [0] condition, [1] statement, [2] optional else statement
    xWhile,      // [0] condition, [1] statement
    xDo,         // [0] statement, [1] condition
    xFor,        // [0] initial, [1] condition, [2] step, [3] body
    xRepeat,     // [0] count, [1] statement
    xExit,
    xBreak,
    xContinue,
    xWith,    // [0] object expression, [1] statement
    xReturn,  // [0] value
    xSwitch,  // [0] value, then the body's statements
    xCase,    // [0] case value
    xDefault,
    xVarDecl,    // nothing at run time
    xGlobalVar,  // children: one xConstReal per name, a = variable id
    xEmpty,      // the empty statement
    xEmptyProgram,
    xOther,  // a node kind no statement or expression has
};

// The shape of a numeric leaf, or of a leaf with a real constant right
// operand, that the executor reads without looking at the children; the
// leaf's local slot or argument number is in `slot`.
enum XShape : uint8_t {
    shNone,
    shConst,    // xConstReal
    shLocal,    // xLocal
    shArg,      // xArg
    shLocalRC,  // xBinaryRC of an xLocal
    shArgRC,    // xBinaryRC of an xArg
};

struct XNode {
    XOp op = xOther;
    uint8_t pure = 0;   // a numeric subtree without side effects (see Code_Lower)
    uint16_t sub = 0;   // operator code
    int32_t n = 0;      // number of children
    int32_t first = 0;  // index of the first child in kids
    int32_t a = 0;
    int32_t b = 0;
    int32_t pos = 0;  // the error position of the node
    int32_t c = 0;
    mutable int32_t cache = -1;  // remembered position in a variable list
    double d = 0;
    // Plain local assignments (xAsgLocal): the target's slot, and the value
    // when it is a real constant (vk 1, in d) or a plain local (vk 2, slot v).
    // Variables (xVar): vk 1 when the qualifier is a constant, v its integer.
    // Shaped nodes: the slot or argument number of the leaf.
    int32_t slot = -1;
    int32_t v = -1;
    uint8_t vk = 0;
    uint8_t shape = shNone;
};

// What a script call site found, kept until the scripts change (see
// Code_ScriptsChanged): the script, and when it is a compiled program its
// compact form and argument needs.
struct RScriptSite {
    uint64_t gen = 0;               // the scripts' generation when found; 0 never found
    ScriptLookup lookup = nullptr;  // the lookup that found it
    RScriptRef ref;
    const RExecProgram* prog = nullptr;  // nullptr: the call goes the general way
    int32_t need = 0;                    // the script's argument count
    bool array = false;                  // it reads `argument` by index
};

struct RExecProgram {
    std::vector<XNode> nodes;
    std::vector<int32_t> kids;
    std::vector<const XNode*> kidp;  // the same children as node pointers
    std::vector<RValue> consts;
    std::vector<int32_t> localIds;           // the variable id of each local slot
    std::vector<TVariableGetter> getters;    // of xBuiltin nodes
    mutable std::vector<RScriptSite> sites;  // of xScript nodes
    int32_t root = 0;

    const XNode& Kid(const XNode& n, int k) const {
        return nodes[static_cast<std::size_t>(kids[static_cast<std::size_t>(n.first + k)])];
    }
    int32_t KidIndex(const XNode& n, int k) const { return kids[static_cast<std::size_t>(n.first + k)]; }
};

// Builds the compact form of a post-passed tree.
std::unique_ptr<RExecProgram> Code_Lower(const RToken& root);
