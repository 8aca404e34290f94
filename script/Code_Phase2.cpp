/*
 * Resolves each lexeme into one RToken2, keeping positions. An identifier followed by ( becomes a
 * call with its function id, a name the constant hook knows becomes a constant, and any other name
 * becomes a variable with its index. Number and string literals become constant values, and all
 * other symbols pass through. Only an unknown function fails.
 */
#include <cmath>

#include "core/Support_Various.h"
#include "script/Code_ConstantHook.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Phases.h"
#include "script/Code_Variable.h"

// Null means there are no named constants, so every such name becomes a variable.
ConstantFinder Code_FindConstant = nullptr;

// For example, "12.5" builds 12, then adds 5 × 0.1, giving 12.5. Later dots keep the fraction
// going, so "1.2.3" gives 1.23. Once $ is seen, dots are ignored, so "$1.8" gives 24.
double Code_LiteralValue(std::u16string_view text) {
    double v = 0, s = 1;
    bool hex = false, frac = false;
    for (char16_t c : text) {
        if (c == '$') {
            hex = true;
            continue;
        }
        if (c == '.') {
            frac = true;
            continue;
        }
        double d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else continue;
        if (hex) {
            v = std::fma(v, 16.0, d);
        } else if (frac) {
            s = s / 10;
            v = std::fma(d, s, v);
        } else {
            v = std::fma(v, 10.0, d);
        }
    }
    return v;
}

bool Code_Phase2(const CCode* code, const RTokenList1& in, RTokenList2& out) {
    ErrorPending = false;
    out.clear();
    out.reserve(in.size());
    for (std::size_t k = 0; k < in.size(); ++k) {
        const RToken1& t = in[k];
        RToken2 r;
        r.symbol = t.symbol;
        r.position = t.position;
        switch (t.symbol) {
        case tkIdent: {
            std::string name = String_Utf16ToUtf8(t.str);
            if (k + 1 < in.size() && in[k + 1].symbol == tkOpen) {
                int id = -1;
                if (!Function_Find(name, id)) {
                    Error_InCode(code, t.position, "Unknown function or script: " + name);
                    out.clear();
                    return false;
                }
                r.symbol = tkCall;
                r.ind = id;
            } else if (Code_FindConstant && Code_FindConstant(name, r.val)) {
                r.symbol = tkConst;
            } else {
                r.symbol = tkVar;
                r.ind = Variable_GetIndex(name);
            }
            break;
        }
        case tkNumber:
            r.symbol = tkConst;
            r.val = RValue(Code_LiteralValue(t.str));
            break;
        case tkString:
            r.symbol = tkConst;
            r.val = RValue(String_Utf16ToUtf8(t.str));
            break;
        default: break;
        }
        out.push_back(std::move(r));
    }
    return true;
}
