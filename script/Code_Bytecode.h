#pragma once
// The executor's form of a compiled tree: register-style instructions over a
// frame of value slots, built once from the folded tree (Code_Compile.cpp)
// and run by one dispatch loop (Code_Exec.cpp).
//
// A frame holds, from its base: the 16 argument slots of a script call
// (R[0..15]), the result value of the code (R[16]), the code's local
// variables (`var`, from R[17]) and the temporaries of its expressions. A call
// evaluates its arguments into 16 consecutive slots of the caller's frame;
// a script called there takes those slots as its own R[0..15]. A local that
// was never assigned holds the kind kUndefined, which only the executor sees.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/Code_Exec.h"
#include "script/Code_Main.h"
#include "script/Variable_Main.h"

class CInstance;
class CRoom;

constexpr int kArgSlots = 16;             // R[0..15]: the arguments of a script frame
constexpr int kResultSlot = 16;           // R[16]: the result value of the code
constexpr int kLocalBase = 17;            // R[17..]: the local variables
constexpr int kCallWindow = 17;           // the slots a call needs from its first argument on
constexpr int32_t kUndefined = 2;         // the kind of a local that was never assigned
constexpr int32_t kComputed = INT32_MIN;  // a variable site whose qualifier is a register
constexpr int32_t kSlotBytes = static_cast<int32_t>(sizeof(RValue));

// The instructions. Fields: a, b, c (32 bits each), x (16 bits), f (flags);
// R[n] is slot n of the frame, K[n] a real constant, S[n] a value constant;
// "go to b" jumps by b instructions from the one that jumps (when the code
// is finished, b and the jumps of a JTable are held in bytes). Register fields
// hold byte offsets into the frame (n * kSlotBytes), but for the registers
// of variable sites.
// The variable site b of GetSelf .. OpVar and the call site b of CallS are
// held as the site's offset in bytes into the sites (the executor adds it to
// their start).
// Every instruction has three error positions (see RBytePos): p0 its first
// operand, p1 its second operand, p2 the operation itself.
// The divisor of DivRK, IDivRK and ModRK is never 0 (BinRK takes that one).
// AddKR .. DivKR (a constant on the left) hold the constant in c and the
// right operand in b; the positions stay those of left and right (p0, p1).
// "(+res)": with f & fResult the stored value also becomes R[16] (the
// arithmetic never has it: a move after it stores the result).
// When the code is finished, a few instructions take forms of their own that
// the executor tests no flag for: JLtRR .. JNeRK with f 0 become JNotLtRR ..
// JNotNeRK (go to b when the comparison is false; f keeps 0 for the general
// way), a Move with fResult becomes MoveRes, and an IDivRR/IDivRK right
// before the ModRR/ModRK of the same operands into another register becomes
// IDivModRR/IDivModRK (both from one quotient; the mod stays in place for
// the general way and for jumps to it).
#define BYTECODE_OPS(X)                                                                                                \
    X(LoadK)     /* R[a] = K[b] */                                                                                     \
    X(LoadS)     /* R[a] = S[b] */                                                                                     \
    X(Move)      /* R[a] = R[b] (+res) */                                                                              \
    X(AddRR)     /* R[a] = R[b] + R[c] */                                                                              \
    X(AddRK)     /* R[a] = R[b] + K[c] */                                                                              \
    X(SubRR)     /* R[a] = R[b] - R[c] */                                                                              \
    X(SubRK)     /* R[a] = R[b] - K[c] */                                                                              \
    X(MulRR)     /* R[a] = R[b] * R[c] */                                                                              \
    X(MulRK)     /* R[a] = R[b] * K[c] */                                                                              \
    X(DivRR)     /* R[a] = R[b] / R[c] */                                                                              \
    X(DivRK)     /* R[a] = R[b] / K[c] */                                                                              \
    X(IDivRR)    /* R[a] = R[b] div R[c] */                                                                            \
    X(IDivRK)    /* R[a] = R[b] div K[c] */                                                                            \
    X(IDivModRR) /* IDivRR, and the ModRR after it from the same quotient */                                           \
    X(IDivModRK) /* IDivRK, and the ModRK after it from the same quotient */                                           \
    X(ModRR)     /* R[a] = R[b] mod R[c] */                                                                            \
    X(ModRK)     /* R[a] = R[b] mod K[c] */                                                                            \
    X(AddKR)     /* R[a] = K[c] + R[b] */                                                                              \
    X(SubKR)     /* R[a] = K[c] - R[b] */                                                                              \
    X(MulKR)     /* R[a] = K[c] * R[b] */                                                                              \
    X(DivKR)     /* R[a] = K[c] / R[b] */                                                                              \
    X(LtRR)      /* R[a] = R[b] < R[c] (1 or 0), x = the operator; the same for <=, >, >=, == and != */                \
    X(LtRK)      /* R[a] = R[b] < K[c], x = the operator */                                                            \
    X(LeRR)                                                                                                            \
    X(LeRK)                                                                                                            \
    X(GtRR)                                                                                                            \
    X(GtRK)                                                                                                            \
    X(GeRR)                                                                                                            \
    X(GeRK)                                                                                                            \
    X(EqRR)                                                                                                            \
    X(EqRK)                                                                                                            \
    X(NeRR)                                                                                                            \
    X(NeRK)                                                                                                            \
    X(AndRR)   /* R[a] = R[b] and R[c], x = the operator */                                                            \
    X(OrRR)    /* R[a] = R[b] or R[c], x = the operator */                                                             \
    X(AddAcc)  /* R[a] += R[c], with b = a */                                                                          \
    X(SubAcc)  /* R[a] -= R[c], with b = a */                                                                          \
    X(MulAcc)  /* R[a] *= R[c], with b = a */                                                                          \
    X(AddAccK) /* R[a] += K[c], with b = a */                                                                          \
    X(SubAccK) /* R[a] -= K[c], with b = a */                                                                          \
    X(BinRR)   /* R[a] = R[b] op R[c], x = the operator */                                                             \
    X(BinRK)   /* R[a] = R[b] op K[c], x = the operator */                                                             \
    X(BinRS)   /* R[a] = R[b] op S[c], x = the operator */                                                             \
    X(Unary)   /* R[a] = op R[b], x = the operator */                                                                  \
    X(Jmp)     /* go to b */                                                                                           \
    X(JTrue)   /* go to b when R[a] is true; a string fails with message x */                                          \
    X(JFalse)  /* go to b when R[a] is false; a string fails with message x */                                         \
    X(JLtRR)   /* go to b when (R[a] < R[c]) == f, x = the operator */                                                 \
    X(JLtRK)   /* go to b when (R[a] < K[c]) == f, x = the operator */                                                 \
    X(JLeRR)   /* as JLtRR for <=, and JLeRK as JLtRK; the same for >, >=, == and != */                                \
    X(JLeRK)                                                                                                           \
    X(JGtRR)                                                                                                           \
    X(JGtRK)                                                                                                           \
    X(JGeRR)                                                                                                           \
    X(JGeRK)                                                                                                           \
    X(JEqRR)                                                                                                           \
    X(JEqRK)                                                                                                           \
    X(JNeRR)                                                                                                           \
    X(JNeRK)                                                                                                           \
    X(JNotLtRR)                                                                                                        \
    X(JNotLtRK)                                                                                                        \
    X(JNotLeRR)                                                                                                        \
    X(JNotLeRK)                                                                                                        \
    X(JNotGtRR)                                                                                                        \
    X(JNotGtRK)                                                                                                        \
    X(JNotGeRR)                                                                                                        \
    X(JNotGeRK)                                                                                                        \
    X(JNotEqRR)                                                                                                        \
    X(JNotEqRK)                                                                                                        \
    X(JNotNeRR)                                                                                                        \
    X(JNotNeRK)                                                                                                        \
    X(MoveRes)                                                                                                         \
    X(RepInit)    /* R[a] = R[c] rounded (a string fails); go to b when it is not positive */                          \
    X(RepLoop)    /* R[a] -= 1; go to b while it is positive */                                                        \
    X(JCase)      /* go to b when R[a] equals R[c] (x 0), K[c] (x 1) or S[c] (x 2) by kind and exactly */              \
    X(JTable)     /* go by the entry of table b for R[a] (a whole real in its range), else go to c */                  \
    X(WithBegin)  /* the instances of R[a]: none, go to b; else self = the first, other = the old self */              \
    X(WithNext)   /* the next instance of the innermost with: go to b; none left: restore self and other */            \
    X(WithBreak)  /* leave the innermost with; go to b when it ran over several instances */                           \
    X(GlobalVar)  /* declare the c variable ids from G[b] global */                                                    \
    X(CallB)      /* R[a] = built-in function b & 0xffff (R[c], x arguments); f locals lent there (see RByteLend) */   \
    X(CallS)      /* R[a] = the script of call site b (R[c], x arguments) */                                           \
    X(CallX)      /* R[a] = extension function b (R[c], x arguments) */                                                \
    X(GetSelf)    /* R[a] = self's user variable of site b (f & fUnqualified: a global one when declared) */           \
    X(SetSelf)    /* the variable of site b = R[a] (+res) */                                                           \
    X(OpSelf)     /* the variable of site b op= R[c], x = the operator (+res) */                                       \
    X(GetSelfA)   /* R[a] = an element of self's user variable of site b (its 2 indexes in the site) */                \
    X(SetSelfA)   /* the element of site b = R[a] (+res) */                                                            \
    X(GetSelfA1)  /* GetSelfA for a site of one index */                                                               \
    X(SetSelfA1)  /* SetSelfA for a site of one index */                                                               \
    X(OpSelfA)    /* the element of site b (self's user variable) op= R[c], x = the operator (+res) */                 \
    X(GetBuiltin) /* R[a] = the built-in variable of site b, read from self */                                         \
    X(GetField)   /* R[a] = self's real member at byte offset c (a built-in variable that is a plain member) */        \
    X(OtherField) /* R[a] = other's real member at byte offset c (as GetField) */                                      \
    X(GetRoom)    /* R[a] = the current room's member of site b (0 without a room) */                                  \
    X(SetBuiltin) /* the built-in variable of site b of self = R[a] (+res) */                                          \
    X(OpBuiltin)  /* the built-in variable of site b of self op= R[c], x = the operator (+res) */                      \
    X(GetGlobalA) /* R[a] = an element of the global variable of site b (its 2 indexes in the site) */                 \
    X(SetGlobalA) /* the element of site b = R[a] (+res) */                                                            \
    X(GetGlobal1) /* GetGlobalA for a site of one index */                                                             \
    X(SetGlobal1) /* SetGlobalA for a site of one index */                                                             \
    X(GetLocalA)  /* R[a] = an element (not [0, 0]) of the local of site b, set and with array rows (2 indexes) */     \
    X(SetLocalA)  /* the element of site b = R[a] (+res) */                                                            \
    X(GetLocal1)  /* GetLocalA for a site of one index */                                                              \
    X(SetLocal1)  /* SetLocalA for a site of one index */                                                              \
    X(GetVar)     /* R[a] = the variable of site b (any qualifier, its indexes in registers) */                        \
    X(SetVar)     /* the variable of site b = R[a] (+res) */                                                           \
    X(OpVar)      /* the variable of site b op= R[c], x = the operator (+res) */                                       \
    X(CheckQual)  /* R[a] = the qualifier R[b] as an integer (a string fails) */                                       \
    X(CheckIndex) /* R[a] = the array index R[b] as an integer; with x = 2 also R[a + 1] from R[c] */                  \
    X(Fail)       /* fail with message x at p0 */                                                                      \
    X(Lend)       /* R[a] = the local R[b], its text shared (an argument of the built-in function that follows) */     \
    X(Lend2)      /* Lend R[a] = R[b]; the Lend after it lends R[c] (two reals, a real and a text: at once) */         \
    X(Ret)        /* end the code (exit, return, break or continue outside loops, the end) */

enum TByteOp : uint8_t {
#define BYTECODE_ENUM(name) op##name,
    BYTECODE_OPS(BYTECODE_ENUM)
#undef BYTECODE_ENUM
        opCount
};

// Flags (f).
constexpr uint8_t fResult = 1;       // the stored value also becomes the result
constexpr uint8_t fUnqualified = 2;  // GetSelf/SetSelf/OpSelf: a global when declared by globalvar
// Move: R[b] is a temporary read no more (a call's result): its text moves.
constexpr uint8_t fTake = 8;

struct RByteIns {
    uint8_t op;
    uint8_t f;
    uint16_t x;
    int32_t a, b, c;
};
static_assert(sizeof(RByteIns) == 16);

// The error positions of one instruction.
struct RBytePos {
    int32_t p0 = 0, p1 = 0, p2 = 0;
};

// The fixed messages of Fail, JTrue/JFalse and the executor.
enum TByteMessage : uint16_t {
    msgExpression,     // "Expression expected"
    msgBoolean,        // "Boolean expression expected"
    msgCase,           // "Case statement only allowed inside switch statement."
    msgDefault,        // "Default statement only allowed inside switch statement."
    msgStatement,      // "Statement expected."
    msgSubExpression,  // "(Sub-)expression expected."
    msgNotAProgram,    // "This is not a program."
};
const char* Byte_Message(int message);

// A variable named in the code: its id, how its qualifier and indexes are
// found, and the position in a variable list where it was last found.
struct RByteVar {
    int32_t id = 0;
    int32_t q = kUnqualified;  // the fixed qualifier, or kComputed (in R[qreg])
    int32_t qreg = -1;
    int32_t nidx = 0;  // 0, 1 or 2 indexes, in R[idx[k]]
    int32_t idx[2] = {-1, -1};
    int32_t ioff[2] = {0, 0};  // idx[k] as byte offsets into the frame (set when the code is finished)
    bool checked = false;      // the indexes were checked into R[idx[k]] (whole reals in range)
    int32_t slot = -1;         // the register of a local variable (q local), else -1
    int32_t soff = 0;          // slot as a byte offset into the frame (set when the code is finished)
    int32_t pos = 0;           // the variable's position
    int32_t qpos = 0;          // the qualifier's
    int32_t ipos[2] = {0, 0};
    TVariableGetter getter = nullptr;    // GetBuiltin, OpBuiltin
    TVariableSetter setter = nullptr;    // SetBuiltin, OpBuiltin (a settable row)
    double CInstance::*field = nullptr;  // GetBuiltin, OpBuiltin: the member the getter reads, when plain
    int32_t CRoom::*room = nullptr;      // GetRoom: the member of the current room the getter reads
    int32_t axis = 0;                    // SetBuiltin, OpBuiltin: 1 the setter moves x, 2 y (see Variable_PositionAxis)
    mutable int32_t cache = -1;
    mutable const RVariable* global = nullptr;  // the global variable, found under the global list's stamp
    mutable uint64_t globalStamp = 0;           // (0 none: no list has it)
    mutable uint32_t notGlobal = 0;  // an unqualified variable: the DeclaredGlobalGen it was found not global under
};

// What a script call site found, kept until the scripts change (see
// Code_ScriptsChanged).
struct RByteScript {
    int32_t index = 0;  // the script index
    int32_t pos = 0;
    uint64_t gen = 0;  // the scripts' generation when found; 0 never found
    RScriptRef ref;
    const struct RByteCode* prog = nullptr;  // nullptr: the call goes the general way
    int32_t need = 0;                        // the script's argument count
    int32_t named = 0;                       // the argument slots its code may read (cleared at the call)
    bool array = false;                      // it reads `argument` by index
    bool mismatch = false;                   // the site's argument count does not fit the script's
    const RByteCode* direct = nullptr;       // prog when the count fits (else argumenterrors decides at the call)
    bool bare = false;                       // nothing to clear at the call (no slot past those given, no locals)
};

// A variable site whose qualifier and indexes are checked after code that
// has no effect but its value (an assignment's value, a later index): when
// an instruction in [from, to) fails, the site's check runs first and its
// error, if any, stands instead. Ranges nest; the outermost checks first.
struct RByteDeferred {
    int32_t from = 0, to = 0;
    int32_t site = 0;
    int32_t indexes = -1;  // the indexes checked (with the qualifier): the first ones evaluated; -1 all
};

// The cases of a switch whose labels are whole reals close together: the
// jump of each value from `lo` on (from the JTable), the jump past the
// cases for a value that no case has.
struct RByteTable {
    int32_t lo = 0;
    std::vector<int32_t> to;
};

// A local given to a built-in function: its argument slot shares the local's
// text (the bytes of one std::string, no copy) from its Lend up to the CallB,
// which then forgets the share and hands the text's facts back. The records of
// one CallB follow each other, from (b >> 16) - 1 on, f of them. A handler
// never writes its arguments, and nothing between the two writes a local.
// `from` and `to` are the indexes of the Lend and the CallB: an error or an
// interrupt in between forgets the shares of the calls it leaves.
struct RByteLend {
    int32_t slot = 0, local = 0;  // registers (byte offsets when the code is finished)
    int32_t from = 0, to = 0;
};

struct RByteCode {
    const CCode* owner = nullptr;  // the code these instructions were built from (it owns them)
    std::vector<RByteIns> code;
    std::vector<RBytePos> pos;  // by instruction
    std::vector<double> k;
    std::vector<RValue> s;
    std::vector<int32_t> g;                  // GlobalVar ids
    mutable std::vector<RByteVar> vars;      // variable sites
    mutable std::vector<RByteScript> calls;  // script call sites
    std::vector<RByteDeferred> deferred;
    std::vector<RByteTable> tables;                        // JTable
    std::vector<RByteLend> lends;                          // CallB
    std::vector<int32_t> localIds;                         // the variable id of each local (register kLocalBase + k)
    int32_t nregs = kLocalBase;                            // the frame's size
    std::size_t frameBytes = kLocalBase * sizeof(RValue);  // nregs * sizeof(RValue)
    int32_t nlocals = 0;                                   // localIds.size()
    // The locals a frame unsets when it begins, unsetFrom .. unsetTo - 1: all
    // but those at either end the code's first straight instructions assign
    // before anything reads them (Code_Compile.cpp, EntryUnset).
    int32_t unsetFrom = 0;
    int32_t unsetTo = 0;
    bool usesArgs = false;      // reads or writes argument slots directly
    bool plainProgram = false;  // a program that does not use argument slots (the lean entry of an action)

    // The register of a local variable, -1 when it has none.
    int32_t LocalSlot(int id) const;
};

// The byte offset of a real member of an instance (GetField).
inline int32_t Byte_FieldOffset(double CInstance::*field) {
    static_assert(sizeof(field) == sizeof(std::ptrdiff_t));
    return static_cast<int32_t>(std::bit_cast<std::ptrdiff_t>(field));
}

// Builds the instructions of a post-passed tree (kind 1 program, 2 expression).
std::unique_ptr<RByteCode> Code_CompileBytecode(const CCode* code, const RToken& root, bool expression);
