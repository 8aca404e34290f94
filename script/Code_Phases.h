#pragma once
// The four compile phases of CCode.Compile: lexer, name resolution, parser and
// post-pass. Each clears the pending error when it starts and returns false
// when it ends with an error pending.
#include <string>
#include <vector>

#include "script/Code_Main.h"

struct RToken1 {
    int symbol = tkEnd;
    std::u16string str;
    int position = 0;
};
using RTokenList1 = std::vector<RToken1>;

struct RToken2 {
    int symbol = tkEnd;
    int ind = 0;
    RValue val;
    int position = 0;
};
using RTokenList2 = std::vector<RToken2>;

// The deepest nesting of statements and expressions the parser accepts.
constexpr int kMaxParseDepth = 256;

bool Code_Phase1(const CCode* code, const std::u16string& text, RTokenList1& out);
bool Code_Phase2(const CCode* code, const RTokenList1& in, RTokenList2& out);
bool Code_Phase3(const CCode* code, const RTokenList2& in, bool expression, RToken& root);
bool Code_Phase4(const CCode* code, RToken& root);

// The value of a number literal's text, digit by digit (one rounding per step).
double Code_LiteralValue(std::u16string_view text);
