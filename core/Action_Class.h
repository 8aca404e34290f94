#pragma once
// CAction: one action of an event's action list. Loaded as texts, then
// compiled once at start-up: variable and code actions become code, and each
// argument becomes a constant value or a compiled expression.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "script/Code_Main.h"

class CStream;
struct RActionRecord;

constexpr int kActionMaxArgs = 8;

class CAction {
public:
    // An empty action of that kind (no function, no code, no arguments).
    explicit CAction(int kind = 0);
    virtual ~CAction();
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;

    // A code action: kind 7, execution type 2, no relative, no question, no
    // applies-to, the code in argument 0.
    static std::unique_ptr<CAction> CreateCode(const std::string& code);

    // Empties the eight argument texts and compiled arguments; function id -1.
    void Clear();
    // Reads the action record (version 440). False on a wrong version. An
    // execution type 1 whose function name does not resolve shows "Failed to
    // locate action function " + name and keeps function id -1. More than 8
    // argument types or texts are read and the surplus dropped.
    bool LoadFromStream(CStream& s);
    // Takes the stored action (its texts are moved out); the record holds
    // at most 8 argument types and texts.
    void SetFromRecord(RActionRecord& r);
    // Compiles: kinds 6 and 7 become code (kind 0), code of execution type 2
    // is compiled as a program, and every argument is folded to a constant
    // (type -1) or kept as a compiled expression (type 0). A compile error is
    // reported as a fatal run-time error and gives false.
    bool Compile();

    int32_t act_libid = 0;
    int32_t act_id = 0;
    int32_t act_kind = 0;  // 0 normal, 1 begin, 2 end, 3 else, 4 exit, 5 repeat, 6 variable, 7 code
    bool act_userelative = false;
    bool act_isquestion = false;
    bool act_useapplyto = false;
    int32_t act_exetype = 0;  // 0 nothing, 1 function, 2 code
    int32_t act_functionid = -1;
    std::string act_codestring;
    std::unique_ptr<CCode> act_codecode;
    int32_t act_argumentcount = 0;
    std::array<int32_t, kActionMaxArgs> act_argtype{};  // after compiling: -1 constant, 0 expression
    int32_t act_who = -1;                               // -1 self, -2 other, 0 or more an object index
    bool act_relative = false;
    std::array<std::string, kActionMaxArgs> act_argstring;
    std::array<RValue, kActionMaxArgs> act_argvalue;
    std::array<std::unique_ptr<CCode>, kActionMaxArgs> act_argcode;
    bool act_isnot = false;
};
