// The executor's number fast paths against its general path: the same
// generated expressions, assignments and loops, run with their operands in
// instance variables, locals, globals, array elements, other instances and
// script arguments, must give the same values and the same first message.
// The generator is seeded, so every run checks the same programs; the
// outcomes of each round (messages with their positions) must also match
// the digest recorded for it in agreement_outcomes.txt, which the earlier
// tree-walking executor wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "tests/script/ScriptWorld.h"

namespace {

// The generator's fixed seed makes every run draw the same programs. The digests recorded per
// round depend on them, so changing the tables, the weights or the order of Next calls changes
// every recorded outcome.
class Gen {
public:
    // A linear congruential step that wraps modulo 2^32 through unsigned arithmetic. Bits 8 and
    // above are used, and the result is in [0, n); n must not be 0.
    unsigned Next(unsigned n) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) % n;
    }
    // An expression over the placeholders A and B.
    std::string Expr(int depth) {
        static const char* kOps[] = {"+", "-",  "*",  "/", "div", "mod", "&&", "||", "^^", "|", "&",
                                     "^", "<<", ">>", "<", "<=",  "==",  "!=", ">=", ">",  "="};
        static const char* kUnary[] = {"-", "!", "~", "+"};
        static const char* kConst[] = {"0", "1", "2", "0.5", "3.5", "-1", "\"s\"", "\"\"", "7", "0.00000000000001"};
        // At depth 0 only the three leaves are possible, which ends the recursion. Otherwise k 4
        // and 5 both give a binary operator, so binary nodes come twice as often as unary ones.
        unsigned k = Next(depth <= 0 ? 3 : 6);
        if (k == 0) return "A";
        if (k == 1) return "B";
        if (k == 2) return kConst[Next(10)];
        if (k == 3) return std::string(kUnary[Next(4)]) + "(" + Expr(depth - 1) + ")";
        return "(" + Expr(depth - 1) + " " + kOps[Next(21)] + " " + Expr(depth - 1) + ")";
    }
    // A statement over the counters I, J and the sum S; t bounds every loop.
    std::string Stmt(int depth) {
        static const char* kVars[] = {"I", "J", "S"};
        static const char* kAssign[] = {"+=", "-=", "*=", "=", "|=", "^="};
        const std::string v = kVars[Next(3)];
        // At depth 0 only cases 0 to 3 occur, none of which nests. Every loop adds 1 to the shared
        // t and stops near 300, which bounds the total work of the nested loops together.
        switch (Next(depth <= 0 ? 4 : 12)) {
        case 0:
        case 1: return v + " " + kAssign[Next(6)] + " " + std::to_string(Next(4)) + ";";
        case 2: return "S += " + v + ";";
        case 3: {
            static const char* kSimple[] = {"break;", "continue;", "S += 1;", "J = I;"};
            return kSimple[Next(4)];
        }
        case 4: return "if " + Cond() + " " + Stmt(depth - 1) + " else " + Stmt(depth - 1);
        case 5:
            return "for (I = 0; I < " + std::to_string(Next(5)) + " && t < 300; I += 1) { t += 1; " + Stmt(depth - 1) +
                   Stmt(depth - 1) + "}";
        case 6: return "repeat (" + std::to_string(Next(4)) + ") {" + Stmt(depth - 1) + Stmt(depth - 1) + "}";
        case 7:
            return "J = 0; while (J < " + std::to_string(Next(4)) + " && t < 300) { t += 1; J += 1; " +
                   Stmt(depth - 1) + "}";
        // The until also ends once t passes 300, whatever the condition says.
        case 8: return "do { t += 1; J += 1; " + Stmt(depth - 1) + "} until " + Cond() + " || t > 300";
        case 9:
            return "switch (" + v + " mod 3) { case 0: " + Stmt(depth - 1) + " case 1: " + Stmt(depth - 1) +
                   " break; default: " + Stmt(depth - 1) + "}";
        case 10: return "with (self) {" + Stmt(depth - 1) + "}";
        default: return "{" + Stmt(depth - 1) + Stmt(depth - 1) + "}";
        }
    }

private:
    // Compares a counter with a small whole constant from 0 to 4.
    std::string Cond() {
        static const char* kTests[] = {"<", "<=", ">", ">=", "==", "!=", "mod 2 ==", "&", "div 2 <"};
        static const char* kVars[] = {"I", "J", "S"};
        return std::string("(") + kVars[Next(3)] + " " + kTests[Next(9)] + " " + std::to_string(Next(5)) + ")";
    }
    // The generator's whole state, advanced only by Next.
    unsigned seed_ = 12345;
};

// Replaces each placeholder character by its text.
std::string Fill(const std::string& s, const std::function<std::string(char)>& with) {
    // Every character that is A, B, I, J or S in the text is replaced, so the generated keywords
    // and constants stay free of those capitals.
    std::string out;
    for (char c : s) {
        std::string w = with(c);
        out += w.empty() ? std::string(1, c) : w;
    }
    return out;
}

// Takes the text after the ": " that follows the last "position ". It drops the position, which
// differs between forms whose sources differ in length.
std::string MessageOf(const std::string& error) {
    auto p = error.rfind("position ");
    return p == std::string::npos ? error : error.substr(error.find(": ", p) + 2);
}

// Kind 1 is a text and is quoted. Reals use %.17g, which keeps every bit of a double, so 0.1 shows
// as 0.10000000000000001.
std::string Describe(const RValue& v) {
    if (v.kind == 1) return "\"" + v.str + "\"";
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v.val);
    return b;
}

// Runs a program on a fresh instance; the outcome is the message or the value of r.
std::string Outcome(ScriptWorld& w, const std::string& program) {
    // Each program runs on a new instance of object 0 in the shared world, so its instance
    // variables start unset. Globals persist between programs, but every form assigns its globals
    // before reading them.
    CInstance* inst = w.Add(0);
    auto r = w.Run(program, inst);
    return r.ok ? Describe(w.Get(inst, "r")) : "error: " + r.error;
}

// The recorded digests: "<test> <round> <digest>" per line.
const std::map<std::string, std::string>& Recorded() {
    // The file is read once, on first use; a missing file gives an empty map, so each round fails
    // and shows its new digest.
    static const std::map<std::string, std::string> recorded = [] {
        std::map<std::string, std::string> m;
        std::ifstream in(TEST_SOURCE_DIR "/script/agreement_outcomes.txt");
        std::string test, round, digest;
        while (in >> test >> round >> digest) m[test + " " + round] = digest;
        return m;
    }();
    return recorded;
}

// 64-bit FNV-1a of the outcomes, in hexadecimal.
std::string Digest(const std::vector<std::string>& outcomes) {
    // The FNV-1a 64-bit offset basis and prime. The "\n" after each outcome keeps {"ab","c"} apart
    // from {"a","bc"}.
    uint64_t h = 14695981039346656037ull;
    for (const std::string& o : outcomes) {
        for (unsigned char c : o + "\n") {
            h ^= c;
            h *= 1099511628211ull;
        }
    }
    char b[20];
    // Sixteen zero-padded hex digits, which fit b with room for the terminator.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

// Each program's outcome (the message without its position); the full
// outcomes of the round checked against the recorded digest.
std::vector<std::string> Outcomes(ScriptWorld& w, const std::vector<std::string>& programs, const char* test,
                                  int round) {
    // full keeps the positions and feeds the digest; out drops them so that the forms can be
    // compared with each other.
    std::vector<std::string> full, out;
    for (const std::string& p : programs) {
        full.push_back(Outcome(w, p));
        const std::string& got = full.back();
        // A prefix test: rfind from index 0 can only match at the start.
        out.push_back(got.rfind("error: ", 0) == 0 ? "error: " + MessageOf(got) : got);
    }
    const std::string key = std::string(test) + " " + std::to_string(round);
    const auto it = Recorded().find(key);
    const std::string digest = Digest(full);
    // On a mismatch or a missing key, the failure prints the line the file would need, "key
    // digest", followed by each program and its outcome.
    if (it == Recorded().end() || it->second != digest) {
        std::string shown;
        for (std::size_t k = 0; k < programs.size(); ++k) shown += programs[k] + "\n  -> " + full[k] + "\n";
        ADD_FAILURE() << "outcomes of " << key << " differ from the recorded ones; they are now\n"
                      << key << " " << digest << "\n"
                      << shown;
    }
    return out;
}

// Compares every outcome after from with got[from]; the ones before from are not checked against
// the rest.
void ExpectAgreement(const std::vector<std::string>& programs, const std::vector<std::string>& got, std::size_t from) {
    for (std::size_t k = from + 1; k < got.size(); ++k)
        EXPECT_EQ(got[k], got[from]) << programs[k] << "\nagainst\n" << programs[from];
}

TEST(FastPaths, ExpressionsAgreeWhereverTheOperandsLive) {
    ScriptWorld w;
    // Makes argument2 readable in the script third; with the count check off, third can be called
    // with three arguments.
    ScriptWorld::RegisterArgumentVariables();
    GameSettings.argumenterrors = false;
    ASSERT_GE(w.AddScript("third", "return argument2"), 0);
    static const char* kValues[] = {"0", "1", "2.5", "-3", "\"a\"", "\"b\"", "0.5", "0.00000000000001"};
    Gen g;
    for (int it = 0; it < 400; ++it) {
        // Each initializer is its own full-expression, so a, b and e draw from the generator in
        // this order on every run.
        const std::string a = kValues[g.Next(8)], b = kValues[g.Next(8)], e = g.Expr(3);
        auto with = [&](const char* x, const char* y) {
            return Fill(e, [&](char c) {
                return c == 'A' ? std::string(x) : c == 'B' ? std::string(y) : std::string();
            });
        };
        const std::string set = "a = " + a + "; b = " + b + "; ";
        // The literal forms wrap each operand in parentheses so that a value such as -3 stays one
        // operand whatever operator stands next to it.
        const std::vector<std::string> programs = {
            "r = " + with(("(" + a + ")").c_str(), ("(" + b + ")").c_str()),
            set + "r = " + with("a", "b"),
            "var a, b; " + set + "r = " + with("a", "b"),
            "globalvar ga, gb; ga = " + a + "; gb = " + b + "; r = " + with("ga", "gb"),
            "a[1] = " + a + "; b[2, 3] = " + b + "; r = " + with("a[1]", "b[2, 3]"),
            set + "r = " + with("self.a", "other.b"),
            "r = third(0, 0, " + with(("(" + a + ")").c_str(), ("(" + b + ")").c_str()) + ")",
        };
        auto got = Outcomes(w, programs, "expressions", it);
        // A constant subtree that fails is a compile error in every form, but
        // the folded form may meet a different failing subtree first.
        ExpectAgreement(programs, got, got[0].rfind("error", 0) == 0 ? 1 : 0);
    }
}

TEST(FastPaths, AssignmentsAgreeWhereverTheTargetLives) {
    ScriptWorld w;
    static const char* kValues[] = {"0", "1", "2.5", "-3", "\"a\"", "\"b\"", "0.5", "0"};
    static const char* kOps[] = {"+=", "-=", "*=", "/=", "|=", "&=", "^=", "="};
    Gen g;
    for (int it = 0; it < 400; ++it) {
        // with() below replaces both A and B by the same operand, so the expression reads only b.
        const std::string a = kValues[g.Next(8)], b = kValues[g.Next(8)], op = kOps[g.Next(8)], e = g.Expr(2);
        auto with = [&](const char* y) {
            return Fill(e, [&](char c) { return c == 'A' || c == 'B' ? std::string(y) : std::string(); });
        };
        // Each form sets both operands, applies op to the target a with e over b, and reads the
        // target back into r.
        const std::vector<std::string> programs = {
            "a = " + a + "; b = " + b + "; a " + op + " " + with("b") + "; r = a",
            "var a, b; a = " + a + "; b = " + b + "; a " + op + " " + with("b") + "; r = a",
            "globalvar ga, gb; ga = " + a + "; gb = " + b + "; ga " + op + " " + with("gb") + "; r = ga",
            "a[1] = " + a + "; b[2, 3] = " + b + "; a[1] " + op + " " + with("b[2, 3]") + "; r = a[1]",
            "self.a = " + a + "; b = " + b + "; self.a " + op + " " + with("other.b") + "; r = a",
            "global.a = " + a + "; global.b = " + b + "; global.a " + op + " " + with("global.b") + "; r = global.a",
            "var a; a[1] = " + a + "; b = " + b + "; a[1] " + op + " " + with("b") + "; r = a[1]",
        };
        // The first form is compared too: no folded literal stands at index 0 here.
        ExpectAgreement(programs, Outcomes(w, programs, "assignments", it), 0);
    }
}

TEST(FastPaths, LoopsAgreeWhereverTheCountersLive) {
    ScriptWorld w;
    Gen g;
    for (int it = 0; it < 300; ++it) {
        // t is reset here so that the bound of 300 covers the whole body; the body is two
        // statements of depth 3 and one of depth 2.
        const std::string body = "t = 0; I = 0; J = 0; S = 0; " + g.Stmt(3) + g.Stmt(3) + g.Stmt(2);
        auto with = [&](const char* i, const char* j, const char* s) {
            return Fill(body, [&](char c) {
                return c == 'I'   ? std::string(i)
                       : c == 'J' ? std::string(j)
                       : c == 'S' ? std::string(s)
                                  : std::string();
            });
        };
        // r packs the three counters into one number. For example, s = 3, i = 2 and j = 1 give 3 +
        // 2000 + 100000 = 102003.
        const std::vector<std::string> programs = {
            with("i", "j", "s") + " r = s + i * 1000 + j * 100000",
            "var i, j, s; " + with("i", "j", "s") + " r = s + i * 1000 + j * 100000",
            "globalvar gi, gj, gs; " + with("gi", "gj", "gs") + " r = gs + gi * 1000 + gj * 100000",
            with("a[1]", "a[2]", "a[1, 3]") + " r = a[1, 3] + a[1] * 1000 + a[2] * 100000",
            with("global.i", "self.j", "global.s") + " r = global.s + global.i * 1000 + j * 100000",
            "var i; " + with("i", "other.j", "s") + " r = s + i * 1000 + j * 100000",
        };
        ExpectAgreement(programs, Outcomes(w, programs, "loops", it), 0);
    }
}

}  // namespace
