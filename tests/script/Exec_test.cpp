// The executor: statements, result codes, variables by qualifier, with,
// switch, scripts and their arguments, limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <new>

#include "core/Support_Stream.h"
#include "core/Support_Various.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "script/Variable_Main.h"
#include "tests/script/ScriptWorld.h"

namespace {

std::string MessageOf(const std::string& error) {
    auto p = error.rfind("position ");
    if (p == std::string::npos) return error;
    return error.substr(error.find(": ", p) + 2);
}

struct RunCase {
    const char* program;
    const char* variable;  // checked on self after the run (nullptr: none)
    RValue expected;
    const char* message;  // the run-time error (nullptr: must succeed)
};

// Runs each program on a fresh world and checks its error and variable.
template <std::size_t N>
void ExpectRunCases(const RunCase (&cases)[N]) {
    for (const RunCase& c : cases) {
        ScriptWorld w;
        CInstance* a = w.Add(0);
        auto r = w.Run(c.program, a);
        if (c.message) {
            EXPECT_FALSE(r.ok) << c.program;
            EXPECT_EQ(MessageOf(r.error), c.message) << c.program << "\n" << r.error;
        } else {
            EXPECT_TRUE(r.ok) << c.program << "\n" << r.error;
        }
        if (c.variable) {
            RValue v = w.Get(a, c.variable);
            EXPECT_EQ(v.kind, c.expected.kind) << c.program;
            if (c.expected.kind == 1) EXPECT_EQ(v.str, c.expected.str) << c.program;
            else EXPECT_EQ(v.val, c.expected.val) << c.program;
        }
    }
}

// A local given to a built-in function as it is lends it its text for the
// call: the function sees it and the local keeps it, whether it is given
// again later in the same call, read inside another argument or receives
// the result.
TEST(Executor, LocalsGivenToBuiltInFunctionsKeepTheirValues) {
    int id = -1;
    auto text = [](const RValue& v) { return v.kind == 1 ? v.str : std::to_string(static_cast<int>(v.val)); };
    static std::string (*const kText)(const RValue&) = text;
    if (!Function_Find("text_of", id))
        Function_Add(
            "text_of", [](CInstance*, CInstance*, int, RValue* a, RValue& r) { r.SetString(kText(a[0])); }, 1);
    if (!Function_Find("join_texts", id))
        Function_Add(
            "join_texts",
            [](CInstance*, CInstance*, int, RValue* a, RValue& r) {
                r.SetString(kText(a[0]) + kText(a[1]) + kText(a[2]) + kText(a[3]));
            },
            4);
    const RunCase cases[] = {
        {"var t; t = \"ab\"; r = text_of(t) + t", "r", RValue(std::string("abab")), nullptr},
        {"var t; t = \"ab\"; r = join_texts(t, t, \"c\", t) + t", "r", RValue(std::string("ababcabab")), nullptr},
        {"var t; t = \"ab\"; t = text_of(t); r = t + \"!\"", "r", RValue(std::string("ab!")), nullptr},
        {"var t, u; t = \"ab\"; u = join_texts(t, text_of(t), t, \"d\"); r = u + t", "r",
         RValue(std::string("abababdab")), nullptr},
        {"var t; t = 5; r = join_texts(t, t, t, t)", "r", RValue(std::string("5555")), nullptr},
        {"var t; r = text_of(t)", nullptr, {}, "Unknown variable t"},
        // a text past the short form and a short one, lent again and again
        // through the same argument slots
        {"var t, u, i; t = \"a text longer than the short form\"; u = \"ab\"; r = \"\";"
         "for (i = 0; i < 3; i += 1) r += text_of(t) + text_of(u) + t + u",
         "r", RValue([] {
             const std::string piece = "a text longer than the short formaba text longer than the short formab";
             return piece + piece + piece;
         }()),
         nullptr},
        // the local takes the result of a call it is given to, again and again
        {"var t, i; t = \"a text longer than the short form\"; for (i = 0; i < 3; i += 1) t = join_texts(t, 1, t, "
         "\"\"); r = t",
         "r", RValue([] {
             std::string t = "a text longer than the short form";
             for (int i = 0; i < 3; ++i) t = t + "1" + t;
             return t;
         }()),
         nullptr},
        {"var t; t = \"ab\"; t = join_texts(t, text_of(t), 5, t); r = t", "r", RValue(std::string("abab5ab")), nullptr},
        {"var t; t = 7; t = text_of(t); r = t + t", "r", RValue(std::string("77")), nullptr},
        // non-ASCII and empty texts
        {"var t, e; t = \"\u00e9t\u00e9 \u2713\"; e = \"\"; r = join_texts(e, t, e, text_of(t)) + e + t", "r",
         RValue(std::string("\u00e9t\u00e9 \u2713\u00e9t\u00e9 \u2713\u00e9t\u00e9 \u2713")), nullptr},
        // a later argument fails while texts are lent: the error stands
        // and every text is still its local's
        {"var t, u; t = \"a text longer than the short form\"; u = \"ab\"; r = join_texts(t, u, text_of(t), q)",
         nullptr,
         {},
         "Unknown variable q"},
        {"var t, u; t = \"a text longer than the short form\"; r = join_texts(t, t, t, u)",
         nullptr,
         {},
         "Unknown variable u"},
        {"var t, u; t = \"a text longer than the short form\"; r = join_texts(t, text_of(u), t, t)",
         nullptr,
         {},
         "Unknown variable u"},
        {"var t; t = \"a text longer than the short form\"; r = join_texts(t, t, 1 + t, t)",
         nullptr,
         {},
         "Wrong type of arguments to +."},
    };
    ExpectRunCases(cases);

    // Texts lent while a script in a later argument fails (its frame and
    // the caller's unwind), or while a script called through a built-in
    // function writes its own copy of the argument.
    if (!Function_Find("pass_on", id))
        Function_Add(
            "pass_on",
            [](CInstance* self, CInstance* other, int argc, RValue* a, RValue& r) {
                RScriptRef script;
                if (Code_ScriptLookup(static_cast<int>(a[0].val), script))
                    Code_CallScript(script, self, other, argc - 1, a + 1, true, r);
            },
            -1);
    ScriptWorld w;
    GameSettings.argumenterrors = false;
    CInstance* a = w.Add(0);
    ASSERT_GE(w.AddScript("fails", "return zz"), 0);
    ASSERT_GE(
        w.AddScript("nested", "var t; t = \"a text longer than the short form\"; return join_texts(t, t, fails(), t)"),
        0);
    ASSERT_GE(w.AddScript("writes", "argument0 = \"other\"; return argument0"), 0);
    auto r =
        w.Run("var t; t = \"a long text lent to the call of a failing script\"; x = join_texts(t, nested(), t, t)", a);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(MessageOf(r.error), "Unknown variable zz") << r.error;
    EXPECT_NE(r.error.find("In script nested:"), std::string::npos) << r.error;
    r = w.Run("var t, s; t = \"a long text given on to a script\"; s = pass_on(writes, t); x = s + \"/\" + t", a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "x").str, "other/a long text given on to a script");
    // the same frame runs on after an error: its slots hold no share
    r = w.Run("var t, i; t = \"a text longer than the short form\"; for (i = 0; i < 2; i += 1) x = join_texts(t, t, "
              "i, t); x += t",
              a);
    ASSERT_TRUE(r.ok) << r.error;
}

// text_of(v) and join_texts(a, b, c, d): their arguments' texts (a real as
// a whole number).
void AddTextFunctions() {
    int id = -1;
    auto text = [](const RValue& v) { return v.kind == 1 ? v.str : std::to_string(static_cast<int>(v.val)); };
    static std::string (*const kText)(const RValue&) = text;
    if (!Function_Find("text_of", id))
        Function_Add(
            "text_of", [](CInstance*, CInstance*, int, RValue* a, RValue& r) { r.SetString(kText(a[0])); }, 1);
    if (!Function_Find("join_texts", id))
        Function_Add(
            "join_texts",
            [](CInstance*, CInstance*, int, RValue* a, RValue& r) {
                r.SetString(kText(a[0]) + kText(a[1]) + kText(a[2]) + kText(a[3]));
            },
            4);
}

// Locals given side by side are lent together: an unset one fails at its
// own place in the source, the first unset one in the order written, while
// the texts lent before it stay their locals' (the run after shows it).
TEST(Executor, UnsetLocalsGivenSideBySideFailWhereTheyStand) {
    AddTextFunctions();
    const char* const programs[] = {
        "var t, pp, qq; t = \"a text longer than the short form\"; r = join_texts(t, pp, t, qq)",
        "var t, pp, qq; t = \"ab\"; r = join_texts(pp, t, qq, t)",
        "var t, pp; t = 4; r = join_texts(t, t, t, pp)",
        "var t, pp, qq; t = \"ab\"; r = join_texts(t, 1, pp, qq)",
        "var t, pp, qq; t = \"ab\"; r = join_texts(t, text_of(pp), qq, t)",
        "var t, pp, qq; t = \"ab\"; r = join_texts(pp, text_of(qq), t, t)",
        "var n, t, pp; n = 3; t = \"a text longer than the short form\"; r = join_texts(n, t, pp, t)",
        "var n, t, pp; n = 3; t = \"ab\"; r = join_texts(t, n, n, pp)",
    };
    ScriptWorld w;
    CInstance* a = w.Add(0);
    for (const std::string program : programs) {
        auto r = w.Run(program.c_str(), a);
        const std::size_t at = program.find("pp", program.find("join_texts"));
        EXPECT_FALSE(r.ok) << program;
        EXPECT_NE(r.error.find("at position " + std::to_string(at + 1) + ": Unknown variable pp"), std::string::npos)
            << program << "\n"
            << r.error;
        r = w.Run("var t, u; t = \"a text longer than the short form\"; u = 2; x = join_texts(t, u, u, t) + t", a);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(w.Get(a, "x").str, "a text longer than the short form22a text longer than the short forma text "
                                     "longer than the short form");
    }
    GameSettings.undefinedzero = true;
    auto r = w.Run("var t, pp; t = \"ab\"; x = join_texts(t, pp, pp, t)", a);
    GameSettings.undefinedzero = false;
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "x").str, "ab00ab");
}

// A real and a text given side by side, in either order, into slots that
// held texts or reals before: each argument arrives whole, and the locals
// keep their texts.
TEST(Executor, RealsAndTextsGivenSideBySideArriveWhole) {
    AddTextFunctions();
    const std::string t = "a text longer than the short form";
    struct Case {
        const char* program;
        std::string expected;
    };
    const Case cases[] = {
        {"var n, t, i; n = 1; t = \"a text longer than the short form\"; x = \"\"; for (i = 0; i < 2; i += 1) { x "
         "+= join_texts(n, t, t, n); x += join_texts(t, n, n, t); } x += t",
         "1" + t + t + "1" + t + "11" + t + "1" + t + t + "1" + t + "11" + t + t},
        {"var n, t, u; n = -2; t = \"ab\"; u = 7; x = join_texts(n, t, u, n) + join_texts(t, t, n, t) + t",
         "-2ab7-2abab-2abab"},
    };
    ScriptWorld w;
    CInstance* a = w.Add(0);
    for (const Case& c : cases) {
        auto r = w.Run(c.program, a);
        ASSERT_TRUE(r.ok) << c.program << "\n" << r.error;
        EXPECT_EQ(w.Get(a, "x").str, c.expected) << c.program;
    }
}

// An interrupt that stops the code while texts are lent (at the call, or in
// a script called in a later argument): the texts stay their locals' and the
// same slots serve the next run.
TEST(Executor, AnInterruptWhileTextsAreLentLeavesThemWhole) {
    int id = -1;
    if (!Function_Find("raise_interrupt", id))
        Function_Add(
            "raise_interrupt", [](CInstance*, CInstance*, int, RValue*, RValue&) { Code_Interrupt.store(true); }, 0);
    if (!Function_Find("join_two", id))
        Function_Add(
            "join_two", [](CInstance*, CInstance*, int, RValue* a, RValue& r) { r.SetString(a[0].str + a[1].str); }, 3);
    ScriptWorld w;
    CInstance* a = w.Add(0);
    ASSERT_GE(w.AddScript("stops", "raise_interrupt(); while (1) {} return 1"), 0);
    Code_InterruptHandler = [] { Code_Stop(); };
    const char* programs[] = {
        "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, raise_interrupt())",
        "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, stops())",
    };
    for (const char* program : programs) {
        EXPECT_FALSE(w.Run(program, a).ok) << program;
        Code_StopEnded();
        ErrorPending = false;
        auto r = w.Run("var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, 0) + t", a);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(w.Get(a, "x").str, "a text longer than the short formaba text longer than the short form");
    }
    Code_InterruptHandler = nullptr;
}

// An exception out of a built-in function (memory run out) while texts are
// lent, to that call, to a call around it or to a call in a script frame
// below: it passes through the executor, and no slot is left owning a
// local's text (the sanitizer's check of the memory at exit shows any).
TEST(Executor, AnExceptionWhileTextsAreLentLeavesNoSlotOwningThem) {
    int id = -1;
    if (!Function_Find("run_out", id))
        Function_Add(
            "run_out", [](CInstance*, CInstance*, int, RValue*, RValue&) { throw std::bad_alloc(); }, 2);
    if (!Function_Find("join_two", id))
        Function_Add(
            "join_two", [](CInstance*, CInstance*, int, RValue* a, RValue& r) { r.SetString(a[0].str + a[1].str); }, 3);
    ScriptWorld w;
    CInstance* a = w.Add(0);
    ASSERT_GE(w.AddScript("runs_out", "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; "
                                      "return join_two(t, u, run_out(t, u))"),
              0);
    const char* programs[] = {
        "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = run_out(t, u)",
        "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, run_out(u, t))",
        "var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, runs_out())",
        "var t; t = \"a text longer than the short form\"; t = join_two(t, t, run_out(t, t))",
    };
    for (const char* program : programs) EXPECT_THROW(w.Run(program, a), std::bad_alloc) << program;
    ErrorPending = false;
    auto r = w.Run("var t, u; t = \"a text longer than the short form\"; u = \"ab\"; x = join_two(t, u, 0) + t", a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "x").str, "a text longer than the short formaba text longer than the short form");
}

// A text compared with a text, by switch (the same bytes) and by the
// comparisons (their order as the text functions see it), against the texts
// themselves: lengths around each way of comparing, a difference at the
// first, middle and last byte, non-ASCII and broken bytes.
TEST(Executor, TextsCompareBySwitchAndOperatorsAsTheirBytesAndOrderSay) {
    std::vector<std::string> texts = {"",     "\u00e9", "\u00e8",       "e\u0301",
                                      "\xff", "\xfe",   "\xef\xbf\xbd", "\xf0\x9f\x98\x80"};
    for (std::size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
        std::string base;
        for (std::size_t k = 0; k < n; ++k) base += static_cast<char>('a' + k % 26);
        texts.push_back(base);
        for (std::size_t at : {std::size_t(0), n / 2, n - 1}) {
            std::string t = base;
            t[at] = 'Z';
            texts.push_back(t);
        }
        texts.push_back(base + "\u00e9");
    }
    ScriptWorld w;
    CInstance* inst = w.Add(0);
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        w.DefineConstant("text_a", RValue(texts[i]));
        for (std::size_t j = 0; j < texts.size(); ++j) {
            w.DefineConstant("text_b", RValue(texts[j]));
            // the switch on a local, on an expression and on a register
            // label; the comparisons of two locals, in a condition and as a
            // value, and with a constant
            auto r = w.Run(
                "var s, b; s = text_a; b = text_b; c = 0; d = 0; f = 0;"
                "switch (s) { case text_b: c = 1 } switch (s + \"\") { case b: d = 1 } switch (b) { case s: f = 1 }"
                "lt = s < b; le = s <= b; eq = s == b; ne = s != b; ge = s >= b; gt = s > b; eqk = s == text_b;"
                "ltk = s < text_b; j = 0; if (s < b) j += 1; if (s <= b) j += 10; if (s == b) j += 100;"
                "if (s != b) j += 1000; if (s >= b) j += 10000; if (s > b) j += 100000",
                inst);
            ASSERT_TRUE(r.ok) << r.error;
            const std::string& a = texts[i];
            const std::string& b = texts[j];
            const double same = a == b ? 1 : 0;
            const int order = sign(String_CompareUtf16(a, b));
            const std::string what = "'" + a + "' / '" + b + "'";
            EXPECT_EQ(w.Get(inst, "c").val, same) << what;
            EXPECT_EQ(w.Get(inst, "d").val, same) << what;
            EXPECT_EQ(w.Get(inst, "f").val, same) << what;
            const double truth[] = {order<0, order <= 0, order == 0, order != 0, order >= 0, order> 0};
            const char* names[] = {"lt", "le", "eq", "ne", "ge", "gt"};
            double jumps = 0, weight = 1;
            for (int k = 0; k < 6; ++k, weight *= 10) {
                EXPECT_EQ(w.Get(inst, names[k]).val, truth[k]) << names[k] << " " << what;
                jumps += truth[k] * weight;
            }
            EXPECT_EQ(w.Get(inst, "eqk").val, truth[2]) << what;
            EXPECT_EQ(w.Get(inst, "ltk").val, truth[0]) << what;
            EXPECT_EQ(w.Get(inst, "j").val, jumps) << what;
        }
    }
}

// A switch on a local compares the local itself: an unset one fails at
// the switch; the cases may change it after the one taken is found.
TEST(Executor, SwitchOnALocal) {
    const RunCase cases[] = {
        {"var c; switch (c) { case 1: r = 1 }", nullptr, {}, "Unknown variable c"},
        {"var c; c = \"a\"; switch (c) { case \"a\": c = \"b\"; case \"b\": r = c }", "r", RValue(std::string("b")),
         nullptr},
        {"var c; c = 3; r = 0; switch (c) { case 1: case 2: r = 2; break; case 3: c = 1; case 4: r += c * 10 }", "r",
         10.0, nullptr},
        {"var c, d; c = -0; d = 0; r = 0; switch (c) { case d: r = 1 }", "r", 1.0, nullptr},
        {"var c; c = \"x\"; r = 0; switch (c) { case 0: r = 1; break; default: r = 2 }", "r", 2.0, nullptr},
        {"var c; c = 5; r = 0; switch (c) { case 1: case 2: case 3: case 4: r = 4; break; case 5: r = 5 }", "r", 5.0,
         nullptr},
    };
    ExpectRunCases(cases);
}

TEST(Executor, StatementsAndResultCodes) {
    const RunCase cases[] = {
        {"a = 1; exit; a = 2", "a", 1.0, nullptr},
        {"a = 1; break; a = 2", "a", 1.0, nullptr},
        {"a = 1; continue; a = 2", "a", 1.0, nullptr},
        {"n = 0; repeat (2.5) n += 1", "n", 2.0, nullptr},
        {"n = 0; repeat (3.5) n += 1", "n", 4.0, nullptr},
        {"n = 0; repeat (-1) n += 1", "n", 0.0, nullptr},
        {"n = 0; repeat (\"a\") n += 1", nullptr, {}, "Repeat count must be a number"},
        {"while (\"a\") {}", nullptr, {}, "Boolean expression expected"},
        {"do {} until (\"a\")", nullptr, {}, "Boolean expression expected"},
        {"if (\"a\") {}", nullptr, {}, "Expression expected"},
        {"for (i = 0; \"a\"; i += 1) {}", nullptr, {}, "Expression expected"},
        {"s = 0; for (i = 0; i < 3; i += 1) { if i == 1 continue; s += i }", "s", 2.0, nullptr},
        {"s = 0; for (i = 0; i < 10; i += 1) { if i == 4 break; s += i }", "s", 6.0, nullptr},
        {"i = 0; while (i < 5) i += 1", "i", 5.0, nullptr},
        {"i = 0; do i += 1 until i >= 3", "i", 3.0, nullptr},
        {"i = 0; do { i += 1; if i > 100 break } until 0", "i", 101.0, nullptr},
        {"n = 0; repeat 5 { n += 1; if n == 2 break }", "n", 2.0, nullptr},
        // the count keeps the low 32 bits of its rounding: 2^32 + 3 is 3,
        // 2^31 and 10^12 are negative
        {"n = 0; repeat (1000000000000) { n += 1; if n == 7 break }", "n", 0.0, nullptr},
        {"n = 0; repeat (4294967296 + 3) { n += 1; if n == 7 break }", "n", 3.0, nullptr},
        {"n = 0; repeat (2147483648) { n += 1; if n == 7 break }", "n", 0.0, nullptr},
        {"n = 0; repeat (4294967296 * 3 + 2.5) n += 1", "n", 2.0, nullptr},
        {"n = 0; repeat (-4294967295) { n += 1; if n == 7 break }", "n", 1.0, nullptr},
        {"if 0.5 a = 1 else a = 2", "a", 1.0, nullptr},
        {"n = 0; repeat 3 { n += 1; for (break; 1; i = 1) {} }", "n", 1.0, nullptr},  // the initial code passes out
        {"k = 0; repeat 3 { k += 1; with (self) continue; k += 10 }", "k", 33.0, nullptr},
        {"if 0.4999 a = 1 else a = 2", "a", 2.0, nullptr},
        {"case 1: a = 1", nullptr, {}, "Case statement only allowed inside switch statement."},
        {"default: a = 1", nullptr, {}, "Default statement only allowed inside switch statement."},
        {"switch (2) { case 1: a = 1; case 2: b = 1; case 3: c = 1; break; default: d = 1 }", "c", 1.0, nullptr},
        {"a = 0; switch (2) { case 1: a = 1; case 2: b = 1; case 3: c = 1; break; default: d = 1 }", "a", 0.0, nullptr},
        {"a = 0; switch (1) { { case 1: a = 1 } }", "a", 0.0, nullptr},
        {"switch (5) { default: d = 1; case 5: e = 1 }", "d", 1.0, nullptr},
        {"switch (5) { default: d = 1; case 5: e = 1 }", "e", 1.0, nullptr},
        {"e = 0; switch (\"5\") { case 5: e = 1 }", "e", 0.0, nullptr},
        {"e = 0; switch (\"ab\") { case \"ab\": e = 1 }", "e", 1.0, nullptr},
        {"x = 1 + 0.00000000000001; e = 0; switch (x) { case 1: e = 1 }", "e", 0.0, nullptr},
        {"s = 0; for (i = 0; i < 3; i += 1) switch (i) { case 1: continue; default: s += 10 }", "s", 20.0, nullptr},
        {"q = 1; r = q", nullptr, {}, nullptr},
        {"r = qq", nullptr, {}, "Unknown variable qq"},
        {"qa = 1; r = qa[3]", nullptr, {}, "Unknown variable qa or array index out of bounds"},
        {"x = 1; x += \"a\"", "x", 1.0, "Wrong type of arguments to +."},
        {"a[32000] = 1", nullptr, {}, "Array index >= 32000"},
        {"a[-1] = 1", nullptr, {}, "Negative array index"},
        {"a[\"1\"] = 1", nullptr, {}, "Wrong type of array index"},
        {"a[0, 5] = 3; r = a[5]", "r", 3.0, nullptr},
        {"a = 4; r = a[0] + a[0, 0]", "r", 8.0, nullptr},
        {"a[1, 0] = 1; r = a[40]", nullptr, {}, "Unknown variable a or array index out of bounds"},
        {"a[5] = 1; r = a[3] + a", "r", 0.0, nullptr},
        {"noone.x = 1", nullptr, {}, "Cannot assign to the variable"},
        {"obj = 7; obj.x = 1", nullptr, {}, nullptr},
        {"r = noone.x", nullptr, {}, "Unknown variable x"},
        {"q = \"a\"; r = q.x", nullptr, {}, "Wrong type of variable index"},
        {"global.g = 5; r = global.g", "r", 5.0, nullptr},
        {"r = 1; r = 2 * r + 1", "r", 3.0, nullptr},
        {"x = 1; var x; x = 2; r = self.x", "r", 1.0, nullptr},
        {"var t; r = t", nullptr, {}, "Unknown variable t"},
        {"var t; t[3] = 2; r = t + t[3]", "r", 2.0, nullptr},
        {"var t; t = 1; local.t += 1; r = t", "r", 2.0, nullptr},
        {"var t; t = 1; q = local; r = q.t[0]", "r", 1.0, nullptr},
        {"q = local; q.zz[0] = 4; r = q.zz[0]", "r", 4.0, nullptr},
        {"with (global) x = 0", nullptr, {}, "Cannot use global in with statement."},
        {"with (local) x = 0", nullptr, {}, "Cannot use local in with statement."},
        {"with (\"a\") x = 0", nullptr, {}, "Object id expected"},
        {"with (noone) x = 0", nullptr, {}, nullptr},
        {"with (-100) x = 0", nullptr, {}, nullptr},
        {"x = 1; x |= 6; x &= 3; x ^= 1", "x", 2.0, nullptr},
        {"x = 6; x /= 4; x *= 2; x -= 1", "x", 2.0, nullptr},
        {"x = 6; x /= 0", "x", 6.0, "Division by 0."},
        {"s = \"a\"; s += \"b\"; s += \"c\"", "s", RValue(std::string("abc")), nullptr},
    };
    ExpectRunCases(cases);
}

TEST(Executor, ErrorPositionsPointIntoTheSource) {
    ScriptWorld w;
    auto r = w.Run("a = 1;\r\nb = qq + 1");
    EXPECT_EQ(r.error, "Error in code at line 2:\r   \nb = qq + 1\r       ^\rat position 6: Unknown variable qq");
    auto e = w.Eval("1 + zz");
    EXPECT_EQ(e.error, "Error in expression:1 + zz\r position 5: Unknown variable zz");
}

TEST(Executor, UndefinedZero) {
    ScriptWorld w;
    GameSettings.undefinedzero = true;
    CInstance* a = w.Add(0);
    auto r = w.Run("r = q + q[3]; q += 1; z[2] += 5", a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "r").val, 0);
    EXPECT_EQ(w.Get(a, "q").val, 1);
    EXPECT_EQ(w.Get(a, "z", 2).val, 5);
}

TEST(Executor, ResultValue) {
    ScriptWorld w;
    if (Function_Count() == 0)
        Function_Add(
            "seven", [](CInstance*, CInstance*, int, RValue*, RValue& r) { r = RValue(7.0); }, 0);
    EXPECT_EQ(w.Run("x = 5").value.val, 5);
    EXPECT_EQ(w.Run("y = seven()").value.val, 7);
    EXPECT_EQ(w.Run("seven()").value.val, 7);
    EXPECT_EQ(w.Run("").value.val, 0);
    EXPECT_EQ(w.Run("x = 1; return x + 1; x = 9").value.val, 2);
    EXPECT_EQ(w.Run("for (i = 0; i < 3; i += 1) {}").value.val, 0);  // for parts use a scratch value
    // a loop whose body is one operation on locals: the result is its last value
    EXPECT_EQ(w.Run("var s, i; s = 1; for (i = 0; i < 4; i += 1) s *= 2").value.val, 16);
    EXPECT_EQ(w.Run("var s, i; s = 1; for (i = 0; i < 0; i += 1) s *= 2").value.val, 1);
    EXPECT_EQ(w.Run("s = \"ab\"; if s == \"ab\" {}").value.str, "ab");
}

TEST(Executor, NonCompiledAndNilInstance) {
    ScriptWorld w;
    CCode code("x = 1", false);
    RValue r;
    EXPECT_FALSE(Code_Execute(w.Throwaway(), w.Throwaway(), &code, r));
    EXPECT_NE(ErrorText.find("Internal Error: Executing non-compiled code."), std::string::npos);
    ASSERT_TRUE(code.Compile());
    EXPECT_FALSE(Code_Execute(nullptr, w.Throwaway(), &code, r));
    EXPECT_NE(ErrorText.find("Internal Error: Executing code for nil instance."), std::string::npos);
    CCode constant("1 + 1", true);
    ASSERT_TRUE(constant.Compile());
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &constant, r));  // a constant needs no instance
    EXPECT_EQ(r.val, 2);
    CCode bad("zz", true);
    ASSERT_TRUE(bad.Compile());
    EXPECT_FALSE(Code_Evaluate(w.Throwaway(), w.Throwaway(), &bad, r));
    EXPECT_EQ(r.str, "ERROR");
    EXPECT_TRUE(ErrorPending);
    GameSettings.showerrors = false;
    EXPECT_FALSE(Code_ExecuteAndReport(w.Throwaway(), w.Throwaway(), &bad, r));
    EXPECT_FALSE(ErrorPending);
    EXPECT_NE(Error_Last.find("Unknown variable zz"), std::string::npos);
}

TEST(Executor, GlobalVar) {
    ScriptWorld w;
    CInstance* a = w.Add(0);
    ASSERT_TRUE(w.Run("g = 1", a).ok);  // before the declaration: the instance's
    ASSERT_TRUE(w.Run("globalvar g; g = 2", a).ok);
    EXPECT_EQ(w.Get(a, "g").val, 1);
    EXPECT_EQ(w.Global("g").val, 2);
    auto r = w.Run("r = g + global.g", a);  // another code: g is global now
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(a, "r").val, 4);
}

TEST(With, AllObjectsIdsSelfAndOther) {
    ScriptWorld w;
    CInstance* runner = w.Add(9);
    CInstance* a = w.Add(1);
    CInstance* b = w.Add(1);
    CInstance* c = w.Add(2);
    w.DefineConstant("obj1", RValue(1.0));
    ASSERT_TRUE(w.Run("with (all) x = 0", runner).ok);
    for (CInstance* i : {runner, a, b, c}) EXPECT_EQ(w.Get(i, "x").val, 0);
    ASSERT_TRUE(w.Run("tag = 5; with (obj1) x = other.tag", runner).ok);
    EXPECT_EQ(w.Get(a, "x").val, 5);
    EXPECT_EQ(w.Get(b, "x").val, 5);
    EXPECT_EQ(w.Get(c, "x").val, 0);
    ASSERT_TRUE(w.Run("n = 0; with (obj1) { other.n += 1; break }", runner).ok);
    EXPECT_EQ(w.Get(runner, "n").val, 1);
    ASSERT_TRUE(w.Run("with (" + std::to_string(c->i_id) + ") x = 9", runner).ok);
    EXPECT_EQ(w.Get(c, "x").val, 9);
    ASSERT_TRUE(w.Run("with (999999) x = 9", runner).ok);
    ASSERT_TRUE(w.Run("z = 3; with (self) z += 1; with (other) w2 = 1", runner, a).ok);
    EXPECT_EQ(w.Get(runner, "z").val, 4);
    EXPECT_TRUE(w.Has(a, "w2"));
    // a break inside a single-instance with passes out to the loop
    ASSERT_TRUE(w.Run("k = 0; repeat 5 { k += 1; with (self) break }", runner).ok);
    EXPECT_EQ(w.Get(runner, "k").val, 1);
    // marked instances are skipped
    b->i_marked = true;
    ASSERT_TRUE(w.Run("with (obj1) x = 7", runner).ok);
    EXPECT_EQ(w.Get(a, "x").val, 7);
    EXPECT_EQ(w.Get(b, "x").val, 5);
    // qualified access to objects and ids
    auto r = w.Run("r = obj1.x; obj1.x = 8; s = (" + std::to_string(c->i_id) + ").x", runner);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(runner, "r").val, 7);
    EXPECT_EQ(w.Get(a, "x").val, 8);
    EXPECT_EQ(w.Get(runner, "s").val, 9);
    EXPECT_FALSE(w.Run("r = 55.x", runner).ok);  // object 55 has no instance
}

void CreateOne(CInstance*, CInstance*, int, RValue*, RValue&) {
    CInstance* inst = Run_CurrentRoom->AddInstance(0, 0, 1);
    inst->i_vars.SetVar(Variable_GetIndex("x"), 0, RValue(-1.0));
}
void DestroyNext(CInstance* self, CInstance*, int, RValue*, RValue&) {
    // destroys the instance after self and deactivates the one after that
    CRoom* room = Run_CurrentRoom;
    for (int k = 0; k + 1 < room->Number(); ++k)
        if (room->Instance(k) == self) {
            room->Instance(k + 1)->i_marked = true;
            if (k + 2 < room->Number()) room->Instance(k + 2)->i_deactivated = true;
            room->UpdateActive();
            break;
        }
}

TEST(With, TheBodyMayCreateDestroyAndDeactivate) {
    ScriptWorld w;
    Function_Add("create_one", CreateOne, 0);
    Function_Add("destroy_next", DestroyNext, 0);
    w.DefineConstant("obj1", RValue(1.0));
    CInstance* runner = w.Add(9);
    std::vector<CInstance*> insts;
    for (int k = 0; k < 6; ++k) insts.push_back(w.Add(1));
    auto r = w.Run("n = 0; with (obj1) { other.n += 1; create_one() }", runner);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(runner, "n").val, 6);  // the new ones are not visited
    r = w.Run("n = 0; with (all) { other.n += 1; destroy_next() }", runner);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(w.Get(runner, "n").val, 13);
}

// A with of one instance (an id, other, self) inside a with over several runs
// once for each instance of the outer one, never again for the instances the
// outer one has still to visit.
TEST(With, OneInstanceInsideSeveralRunsOncePerOuterInstance) {
    ScriptWorld w;
    w.DefineConstant("obj1", RValue(1.0));
    CInstance* runner = w.Add(9);
    CInstance* a = w.Add(1);
    CInstance* b = w.Add(1);
    CInstance* c = w.Add(1);
    const std::string ib = std::to_string(b->i_id);
    struct Case {
        std::string code;
        double runnerN, aN, bN, cN;  // n of each instance afterwards
    } cases[] = {
        {"with (obj1) with (" + ib + ") n += 1", 0, 0, 3, 0},
        {"with (obj1) with (other) n += 1", 3, 0, 0, 0},
        {"with (obj1) with (self) n += 1", 0, 1, 1, 1},
        {"with (obj1) with (-6) n += 1", 0, 1, 1, 1},
        {"with (obj1) { with (" + ib + ") n += 1; with (self) n += 10 }", 0, 10, 13, 10},
        {"with (obj1) with (" + ib + ") with (other) n += 1", 0, 1, 1, 1},
        {"with (obj1) with (obj1) n += 1", 0, 3, 3, 3},
        {"with (obj1) { with (" + ib + ") break; n += 1 }", 0, 0, 0, 0},
        {"with (obj1) { with (" + ib + ") continue; n += 1 }", 0, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        for (CInstance* i : {runner, a, b, c}) ASSERT_TRUE(w.Run("n = 0", i).ok);
        auto r = w.Run(k.code, runner);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(w.Get(runner, "n").val, k.runnerN);
        EXPECT_EQ(w.Get(a, "n").val, k.aN);
        EXPECT_EQ(w.Get(b, "n").val, k.bN);
        EXPECT_EQ(w.Get(c, "n").val, k.cN);
    }
}

TEST(Scripts, CallsArgumentsAndChecks) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    ASSERT_GE(w.AddScript("five", "x = 5"), 0);
    ASSERT_GE(w.AddScript("empty", ""), 0);
    ASSERT_GE(w.AddScript("add", "return argument0 + argument1"), 0);
    ASSERT_GE(w.AddScript("arr", "return argument[0] + argument2"), 0);
    ASSERT_GE(w.AddScript("fails", "return zz"), 0);
    ASSERT_GE(w.AddScript("outer", "a = add(argument0, 1); return argument0 * 100 + argument_count * 10 + a"), 0);
    ASSERT_GE(w.AddScript("fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"),
              0);
    // after calls that returned, the argument variables read through the
    // call state are the caller's again
    ASSERT_GE(w.AddScript("after", "var t; t = add(argument0, argument1) + outer(1); "
                                   "return t * 1000 + argument_count * 100 + argument[2] * 10 + argument[0]"),
              0);
    CInstance* a = w.Add(0);
    EXPECT_EQ(w.Eval("after(1, 2, 3) + add(0, argument_count)", a).value.val, 115331);
    EXPECT_EQ(w.Eval("five()", a).value.val, 5);
    EXPECT_EQ(w.Eval("empty()", a).value.val, 0);
    EXPECT_EQ(w.Eval("add(2, 3)", a).value.val, 5);
    EXPECT_EQ(w.Eval("outer(4)", a).value.val, 415);
    EXPECT_EQ(w.Eval("fib(15)", a).value.val, 610);
    EXPECT_EQ(w.Eval("arr(1, 2, 3, 4)", a).value.val, 4);
    auto r = w.Eval("add(1)", a);
    EXPECT_EQ(r.error,
              "Illegal argument count calling script \"add\".\rScript requires 2 arguments, 1 have been supplied.");
    r = w.Eval("arr(1, 2)", a);
    EXPECT_EQ(
        r.error,
        "Illegal argument count calling script \"arr\".\rScript requires at least 3 arguments, 2 have been supplied.");
    r = w.Run("v = fails(); w = 1", a);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("In script fails:\rError in code at line 1:", 0), 0u) << r.error;
    EXPECT_FALSE(w.Has(a, "w"));
    GameSettings.argumenterrors = false;
    EXPECT_EQ(w.Eval("add(1)", a).value.val, 1);
    EXPECT_EQ(Script_CurrentName(), "<unknown>");
    EXPECT_EQ(Script_ArgumentCount(), 0);
}

TEST(Scripts, AReturnInsideAWithGivesTheCallerItsInstancesBack) {
    ScriptWorld w;
    ScriptWorld::RegisterBuiltInVariables();
    ASSERT_GE(w.AddScript("seen", "with (argument0) return id"), 0);
    ASSERT_GE(w.AddScript("deeper", "with (argument0) { with (other) return seen(argument1) * 10 + argument_count }"),
              0);
    CInstance* a = w.Add(0);
    CInstance* b = w.Add(1);
    const std::string ia = std::to_string(a->i_id), ib = std::to_string(b->i_id);
    auto r = w.Run("with (" + ib + ") { r = seen(" + ia + "); s = id; t = other.id; q = deeper(" + ia + ", " + ib +
                       "); u = id; v = other.id } z = id",
                   a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.Get(b, "r").val, a->i_id);
    EXPECT_EQ(w.Get(b, "s").val, b->i_id);
    EXPECT_EQ(w.Get(b, "t").val, a->i_id);
    EXPECT_EQ(w.Get(b, "q").val, b->i_id * 10 + 2);
    EXPECT_EQ(w.Get(b, "u").val, b->i_id);
    EXPECT_EQ(w.Get(b, "v").val, a->i_id);
    EXPECT_EQ(w.Get(a, "z").val, a->i_id);
}

TEST(Scripts, DeepRecursionIsARunTimeError) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    GameSettings.argumenterrors = false;
    ASSERT_GE(w.AddScript("down", "return down(argument0 + 1)"), 0);
    auto r = w.Eval("down(0)");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Script calls nested too deeply."), std::string::npos) << r.error.substr(0, 300);
    ASSERT_GE(w.AddScript("nest", "with (self) nest()"), 0);
    r = w.Run("nest()");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.find("nested too deeply.") != std::string::npos) << r.error.substr(0, 300);
    // a moderate depth works
    ASSERT_GE(w.AddScript("count", "if argument0 <= 0 return 0; return 1 + count(argument0 - 1)"), 0);
    EXPECT_EQ(w.Eval("count(200)").value.val, 200);
}

// Scripts called from code nest as deep as their frames fit in memory:
// 100,000 levels and more work; at the bound the call fails with its
// message behind one "In script" line for each script it passed through,
// and the executor is as it was before the call.
TEST(Scripts, RecursionIsBoundedByMemory) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    GameSettings.argumenterrors = true;
    ASSERT_GE(w.AddScript("count", "if argument0 <= 0 return 0; return 1 + count(argument0 - 1)"), 0);
    ASSERT_GE(w.AddScript("down", "var a, b, c; a = argument0; return down(a + 1)"), 0);
    CInstance* a = w.Add(0);
    auto r = w.Run("n = count(100000); m = argument_count", a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 300);
    EXPECT_EQ(w.Get(a, "n").val, 100000);
    EXPECT_EQ(w.Get(a, "m").val, 0);
    r = w.Run("argument3 = 7; r = down(0)", a);
    ASSERT_FALSE(r.ok);
    const std::string line = "In script down:\r";
    const std::string tail = "Script calls nested too deeply.";
    ASSERT_GE(r.error.size(), tail.size());
    EXPECT_EQ(r.error.substr(r.error.size() - tail.size()), tail);
    std::size_t lines = 0;
    for (std::size_t at = 0; r.error.compare(at, line.size(), line) == 0; at += line.size()) ++lines;
    EXPECT_GT(lines, 200000u);
    EXPECT_EQ(r.error.find(line, lines * line.size()), std::string::npos);
    EXPECT_FALSE(w.Has(a, "r"));
    // the code's own argument values and the depth are back
    r = w.Run("n = count(1000) + argument3", a);
    ASSERT_TRUE(r.ok) << r.error.substr(0, 300);
    EXPECT_EQ(w.Get(a, "n").val, 1007);
    // A call with the wrong number of arguments: its error, behind the
    // lines of the scripts above it, whether it is found when the script
    // returns or when an error inside it passes through.
    ASSERT_GE(w.AddScript("fails", "return argument0 + nothing_here"), 0);
    ASSERT_GE(w.AddScript("odd", "if argument0 <= 0 return count(); return 1 + odd(argument0 - 1)"), 0);
    ASSERT_GE(w.AddScript("odder", "if argument0 <= 0 return fails(1, 2); return 1 + odder(argument0 - 1)"), 0);
    const struct {
        const char* code;
        const char* line;
        const char* error;
    } cases[] = {
        {"r = odd(50000)", "In script odd:\r",
         "Illegal argument count calling script \"count\".\rScript requires 1 arguments, 0 have been supplied."},
        {"r = odder(50000)", "In script odder:\r",
         "Illegal argument count calling script \"fails\".\rScript requires 1 arguments, 2 have been supplied."},
    };
    for (const auto& c : cases) {
        r = w.Run(c.code, a);
        ASSERT_FALSE(r.ok) << c.code;
        const std::string each = c.line;
        std::size_t n = 0;
        while (r.error.compare(n * each.size(), each.size(), each) == 0) ++n;
        EXPECT_EQ(n, 50001u) << c.code;
        EXPECT_EQ(r.error.substr(n * each.size()), c.error) << c.code;
    }
    GameSettings.argumenterrors = false;
}

// Whether a call with the wrong number of arguments fails is decided at
// each call by the setting then: the same call site, found once, fails and
// runs as it changes. Without the check such calls nest as deep as any.
TEST(Scripts, TheArgumentCountCheckFollowsTheSettingAtEachCall) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    ASSERT_GE(w.AddScript("add", "return argument0 + argument1"), 0);
    ASSERT_GE(w.AddScript("many", "return argument_count * 10 + argument[1]"), 0);
    ASSERT_GE(w.AddScript("caller", "return add(argument0) + many(1, 2, 3) + 100 * add(1, 2)"), 0);
    ASSERT_GE(w.AddScript("wrap", "return 1 + caller(argument0)"), 0);
    ASSERT_GE(w.AddScript("deep", "if argument0 <= 0 return 0; return 1 + deep(argument0 - 1, 0)"), 0);
    const std::string add =
        "Illegal argument count calling script \"add\".\rScript requires 2 arguments, 1 have been supplied.";
    const std::string deep =
        "Illegal argument count calling script \"deep\".\rScript requires 1 arguments, 2 have been supplied.";
    const struct {
        bool check;
        const char* code;
        double value;  // when it runs
        std::string error;
    } cases[] = {
        {false, "caller(5)", 5 + 32 + 300, ""},
        {true, "caller(5)", 0, "In script caller:\r" + add},
        {false, "wrap(5)", 1 + 5 + 32 + 300, ""},
        {true, "wrap(5)", 0, "In script wrap:\rIn script caller:\r" + add},
        {false, "caller(5)", 5 + 32 + 300, ""},
        {false, "deep(100000)", 100000, ""},
        // each call that does not fit fails: the outermost one's error stands
        {true, "deep(3)", 0, "In script deep:\r" + deep},
        {true, "deep(100000)", 0, "In script deep:\r" + deep},  // deeper than the machine stack
    };
    for (const auto& c : cases) {
        GameSettings.argumenterrors = c.check;
        auto r = w.Eval(c.code);
        ASSERT_EQ(r.ok, c.error.empty()) << c.code << " " << c.check << " " << r.error.substr(0, 200);
        if (r.ok) EXPECT_EQ(r.value.val, c.value) << c.code;
        else EXPECT_EQ(r.error, c.error) << c.code;
    }
    GameSettings.argumenterrors = false;
}

// Scripts called through a built-in function run in loops of their own,
// whose frames the calls nested in them move as they grow.
TEST(Scripts, DeepRecursionThroughBuiltInCalls) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    int id = -1;
    if (!Function_Find("call_script_deeper", id))
        Function_Add(
            "call_script_deeper",
            [](CInstance* self, CInstance* other, int, RValue* args, RValue& result) {
                RScriptRef ref;
                if (Code_ScriptLookup && Code_ScriptLookup(static_cast<int>(args[0].val), ref))
                    Code_CallScript(ref, self, other, 1, args + 1, true, result);
            },
            2);
    ASSERT_GE(w.AddScript("mix", "if argument0 <= 0 return 0; if argument0 mod 500 == 0 "
                                 "return 1 + call_script_deeper(mix, argument0 - 1); return 1 + mix(argument0 - 1)"),
              0);
    auto r = w.Eval("mix(100000)");
    ASSERT_TRUE(r.ok) << r.error.substr(0, 300);
    EXPECT_EQ(r.value.val, 100000);
}

}  // namespace

namespace {

// The executor evaluates numeric subtrees as plain numbers first; every
// non-number, missing variable and zero divisor must still take the general
// path with its exact message.
TEST(Executor, NumberFastPathsKeepTheGeneralResults) {
    const RunCase cases[] = {
        {"var s; s = \"a\"; s += 1; r = s", nullptr, {}, "Wrong type of arguments to +."},
        {"var s; s = \"a\"; s += \"b\"; r = s", "r", RValue(std::string("ab")), nullptr},
        {"var i; i += 1", nullptr, {}, "Unknown variable i"},
        {"var i, j; i = 1; i += j", nullptr, {}, "Unknown variable j"},
        {"var i, z; i = 5; z = 0; r = i / z", nullptr, {}, "Division by 0."},
        {"var i, z; i = 5; z = 0; i /= z", nullptr, {}, "Division by 0."},
        {"var i, z; i = 5; z = 0; r = i mod z", nullptr, {}, "Modulo by 0."},
        {"var a; a = \"x\"; if a < 1 {}", nullptr, {}, "Cannot compare arguments."},
        {"var a; a = \"x\"; while a < 1 {}", nullptr, {}, "Cannot compare arguments."},
        {"var a, b; a = 2; b = 3; r = a * b + a - b / a", "r", 6.5, nullptr},
        {"var a; a = 7; r = (a div 2) + (a mod 2) * 10 + (a << 1) * 100", "r", 1413.0, nullptr},
        {"var a; a = 1; r = -a + !a + (a == 1) + (a ^^ 0)", "r", 1.0, nullptr},
        {"x = 2; y = \"s\"; r = x + y", nullptr, {}, "Wrong type of arguments to +."},
        {"x = 2; r = x + qq", nullptr, {}, "Unknown variable qq"},
        {"x = 2; x += 3; x *= 2; r = x", "r", 10.0, nullptr},
        {"x = \"a\"; x += 3", "x", RValue(std::string("a")), "Wrong type of arguments to +."},
        {"var k; for (k = 0; k < 3; k += 1) {}; r = k", "r", 3.0, nullptr},
        {"var k; k = 0; while (k < 0.5) k += 0.25; r = k", "r", 0.5, nullptr},
        {"var t; t = 1; t = t + \"a\"", nullptr, {}, "Wrong type of arguments to +."},
        // a local whose target is its left operand (worked in place)
        {"var s, t; s = \"a\"; t = \"b\"; s = s + t; s = s + s; r = s", "r", RValue(std::string("abab")), nullptr},
        {"var s, t; s = 3; t = \"b\"; s = s - t", nullptr, {}, "Wrong type of arguments to -."},
        {"var s, t; s = \"a\"; t = 2; s = s * t", nullptr, {}, "Wrong type of arguments to *."},
        {"var s, t; s = 3; s = s * t", nullptr, {}, "Unknown variable t"},
        {"var s, t; t = 2; s = s + t", nullptr, {}, "Unknown variable s"},
        {"var s, t; s = 3; t = 4; s = s - t; s = s * s; s = s + t; r = s", "r", 5.0, nullptr},
        // for loops whose body is one such operation
        {"var s, i; s = 0; for (i = 0; i < 5; i += 1) s += i; r = s * 100 + i", "r", 1005.0, nullptr},
        {"var s, i; s = 1; for (i = 0; i < 3; i += 1) s += s; r = s", "r", 8.0, nullptr},
        {"var s, i, k; k = 3; s = 0; for (i = 10; i > 0; i -= 2) s -= k; r = s * 100 + i", "r", -1500.0, nullptr},
        {"var s, i, n; n = 4; s = 0; for (i = 0; i <= n; i += 1) s += i; r = s", "r", 10.0, nullptr},
        {"var s, i, n; n = 4; s = 0; for (i = 9; i >= n; i -= 1) s *= i; r = s * 100 + i", "r", 3.0, nullptr},
        {"var s, i, one; one = 1; s = 0; for (i = 0; i < 1; i += 0.1) s += one; r = s", "r", 10.0, nullptr},
        {"var s, t, i; s = \"a\"; t = \"b\"; for (i = 0; i < 3; i += 1) s += t; r = s", "r",
         RValue(std::string("abbb")), nullptr},
        {"var s, t, i; s = 0; t = \"b\"; for (i = 0; i < 3; i += 1) s += t",
         nullptr,
         {},
         "Wrong type of arguments to +."},
        {"var s, i; s = 0; for (i = 0; i < 3; i += 1) s += i; i = \"x\"; for (i = i; i < 3; i += 1) s += i",
         nullptr,
         {},
         "Cannot compare arguments."},
    };
    ExpectRunCases(cases);
    ScriptWorld w;
    GameSettings.undefinedzero = true;
    CInstance* a = w.Add(0);
    ASSERT_TRUE(w.Run("var i, j; i += 1; r = i + j; q += 2", a).ok);
    EXPECT_EQ(w.Get(a, "r").val, 1);
    EXPECT_EQ(w.Get(a, "q").val, 2);
}

// A switch whose labels are whole reals close together goes by a table: it
// must take the case the tests one by one take (a string label among them
// makes them tested in turn), for whole and other values, strings, -0,
// repeated labels, fall-through, break, continue and a default in the middle.
TEST(Executor, SwitchByTableTakesTheCaseOfTheTestsInTurn) {
    const char* bodies[] = {
        "case 0: r += 1; break; case 1: r += 10; case 2: r += 100; break; case 4: r += 1000; break; "
        "case 1: r += 7; LAST default: r += 100000;",
        "case -3: r += 1; case -2: r += 2; break; case 0: r += 4; case 5: r += 8; LAST",
        "case 2: r += 1; break; case 3: r += 2; case 1: continue; case 6: r += 20; LAST default: r += 3; "
        "case 9: r += 50; break;",
        "case 1: case 2: case 3: r += 1; break; LAST case 4: r += 9;",
    };
    const char* values[] = {"0",   "-0",        "1", "2",    "3",        "4",     "5",    "-3",  "-2",
                            "0.5", "1.0000001", "9", "1000", "-1000000", "\"1\"", "\"\"", "-2.5"};
    for (const char* body : bodies)
        for (const char* value : values) {
            std::string r[2];
            for (int tested = 0; tested < 2; ++tested) {
                std::string code(body);
                code.replace(code.find("LAST"), 4, tested ? "case \"no\":" : "");
                code = "var k; r = 0; for (k = 0; k < 2; k += 1) { switch (" + std::string(value) + ") { " + code +
                       " } r += 0.5; }";
                ScriptWorld w;
                CInstance* a = w.Add(0);
                auto run = w.Run(code, a);
                ASSERT_TRUE(run.ok) << code << "\n" << run.error;
                r[tested] = std::to_string(w.Get(a, "r").val);
            }
            EXPECT_EQ(r[0], r[1]) << body << " with " << value;
        }
}

TEST(Executor, ArrayElementsAndTheOrderOfTheirChecks) {
    // An assignment to an element reports a bad qualifier or index before
    // anything its value does wrong; elements hold strings as well as reals.
    const RunCase cases[] = {
        {"var i; i = \"x\"; a[i] = 1 - i", nullptr, {}, "Wrong type of array index"},
        {"var i, s; i = -1; s = \"s\"; a[i, 0] = s * s", nullptr, {}, "Negative array index"},
        {"var i; i = 40000; a[0, i] = b + 1", nullptr, {}, "Array index >= 32000"},
        {"var i, s; s = \"s\"; a[i] = 1 - s", nullptr, {}, "Unknown variable i"},
        {"q = \"z\"; q.a[1] = 1 - q", nullptr, {}, "Wrong type of variable index"},
        {"var i; i = \"x\"; a[i] += 1 - i", nullptr, {}, "Wrong type of array index"},
        {"var i, s; i = 2; s = \"s\"; a[i] = i - s", nullptr, {}, "Wrong type of arguments to -."},
        {"var i; i = 1; a[i] = b + 1", nullptr, {}, "Unknown variable b"},
        {"for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) a[i, j] = i * j; r = a[2, 3] + a[1, 2]", "r", 8.0,
         nullptr},
        {"a[2, 5] = 1; r = a[2, 4] + a[0, 0]", "r", 0.0, nullptr},
        {"a[2, 5] = 1; r = a[2, 6]", nullptr, {}, "Unknown variable a or array index out of bounds"},
        {"a[2, 5] = 1; r = a[1, 0]", nullptr, {}, "Unknown variable a or array index out of bounds"},
        {"a[1] = \"x\"; a[1] += \"y\"; a[1] += \"z\"; r = a[1]", "r", RValue(std::string("xyz")), nullptr},
        {"a[1] = \"x\"; a[1] += 2", nullptr, {}, "Wrong type of arguments to +."},
        {"a[1] = \"x\"; a[1] *= 2", nullptr, {}, "Wrong type of arguments to *."},
        {"a[0, 2] = \"s\"; a[0, 2] = 3; r = a[0, 2] + a[0, 1]", "r", 3.0, nullptr},
        {"var t; t[2, 1] = \"p\"; t[2, 1] += \"q\"; r = t[2, 1]", "r", RValue(std::string("pq")), nullptr},
        {"global.g[3] = \"u\"; r = global.g[3] + global.g[3]", "r", RValue(std::string("uu")), nullptr},
        {"global.g[2, 7] = 5; global.g[2, 7] += 1; r = global.g[2, 7] * 10 + global.g[2, 6] + global.g", "r", 60.0,
         nullptr},
        {"global.g[2, 7] = 5; r = global.g[3, 0]", nullptr, {}, "Unknown variable g or array index out of bounds"},
        {"var k; k = -1; global.g[k, 0] = 5", nullptr, {}, "Negative array index"},
        {"var k; k = 1.5; r = global.g[0, k]", nullptr, {}, "Unknown variable g or array index out of bounds"},
        {"var k; k = 32000; r = global.g[k]", nullptr, {}, "Array index >= 32000"},
        {"var k; global.g[1, 1] = k", nullptr, {}, "Unknown variable k"},
        // An index is checked before anything the next one does wrong, also
        // inside another index and in an assignment's target.
        {"var z, k; z = 0; k = 5; r = a[k - 6, k mod z]", nullptr, {}, "Negative array index"},
        {"var z, k; z = 0; k = 5; r = a[k div 1 + 40000, k div z]", nullptr, {}, "Array index >= 32000"},
        {"var z, k; z = 0; k = 5; a[1, 1] = 2; r = a[k div 5, k mod z]", nullptr, {}, "Modulo by 0."},
        {"var z, k, s; z = 0; k = 5; s = \"s\"; r = a[k - 6, b[s + s, k mod z]]", nullptr, {}, "Negative array index"},
        {"var z, k, s; z = 0; k = 5; s = \"s\"; r = a[1, b[s + s, k mod z]]", nullptr, {}, "Wrong type of array index"},
        {"var z, k; z = 0; k = 5; a[k - 6, k mod z] = k + 1", nullptr, {}, "Negative array index"},
        {"var z, k, s; z = 0; k = 5; s = \"s\"; a[s + s, k - 1] = k mod z", nullptr, {}, "Wrong type of array index"},
        {"var z, k; z = 0; k = 5; q = \"z\"; r = q.a[k mod z]", nullptr, {}, "Wrong type of variable index"},
        {"var k; k = 7; a[k div 2, k mod 2] = k; r = a[3, 1] + a[k div 2, k mod 2]", "r", 14.0, nullptr},
    };
    ExpectRunCases(cases);
    // x div y right before x mod y share one quotient: the same values and
    // errors as each alone (also where the div writes an operand, so that
    // the pair cannot share it).
    const RunCase pairs[] = {
        {"var k, a, b; k = -7.5; a = k div 2; b = k mod 2; r = a * 1000 + b", "r", -3001.5, nullptr},
        {"var k, a, b; k = 7; a = k div 2.5; b = k mod 2.5; r = a * 1000 + b", "r", 2002.0, nullptr},
        {"var k, d, a, b; k = 17; d = -5; a = k div d; b = k mod d; r = a * 1000 + b", "r", -2998.0, nullptr},
        {"var k, d, b; k = 17; d = -5; d = k div d; b = k mod d; r = d * 1000 + b", "r", -2998.0, nullptr},
        {"var k, b; k = 17; k = k div 5; b = k mod 5; r = k * 1000 + b", "r", 3003.0, nullptr},
        {"var k, a, b; k = 9000000000; a = k div 3; b = k mod 3; r = a * 10 + b", "r", -64771072.0, nullptr},
        {"var k, d, a, b; k = \"s\"; d = 5; a = k div d; b = k mod d", nullptr, {}, "Wrong type of arguments to div."},
        {"var k, d, a, b; k = 5; d = 0; a = k div d; b = k mod d", nullptr, {}, "Division by 0."},
        {"var k, a, b; k = \"s\"; a = k div 4; b = k mod 4", nullptr, {}, "Wrong type of arguments to div."},
        {"var k, a, b; k = -6; a = k div 4; b = k mod 4; r = a * 1000 + b", "r", -1002.0, nullptr},
        // the pair against each alone (an instruction between them)
        {"var k, d, a, b, x, y; k = -1000000000000 * 1000000000000; d = 7.5; a = k div d; b = k mod d; x = k div d; y "
         "= 0; y = k mod d;"
         "r = (a - x) * 1000 + (b - y)",
         "r", 0.0, nullptr},
        {"var k, a, b, x, y; k = 123456789.75; a = k div -16; b = k mod -16; x = k div -16; y = 0; y = k mod -16;"
         "r = (a - x) * 1000 + (b - y)",
         "r", 0.0, nullptr},
        {"var k, a; k = 5; a = k div 0", nullptr, {}, "Division by 0."},
        {"var k, a; k = 5; a = k mod 0", nullptr, {}, "Modulo by 0."},
        {"var k, a; k = 5; a = k / 0", nullptr, {}, "Division by 0."},
        {"var k, a; k = 5; a = k / -0", nullptr, {}, "Division by 0."},
        {"var k; k = 70001; g[k div 32000, k mod 32000] = 4; r = g[2, 6001] + g[k div 32000, k mod 32000]", "r", 8.0,
         nullptr},
    };
    ExpectRunCases(pairs);
    // An index that is not whole stands for the element it rounds to (ties
    // to even) in every kind of array, read, written and operated on; the
    // quotient of div where the integer conversion runs out of range.
    const RunCase rounded[] = {
        {"a[2] = 20; a[3] = 30; a[4] = 40; a[0] = 5; r = a[2.5] * 1000000 + a[3.5] * 10000 + a[2.4999] * 100 + a[-0.4]",
         "r", 20402005.0, nullptr},
        {"global.g[2, 2] = 22; global.g[2, 3] = 23; r = global.g[1.5, 2.4] * 100 + global.g[0.5 + 1, 2.5 + 0.5]", "r",
         2223.0, nullptr},
        {"var t; t[3] = 33; t[1, 4] = 14; r = t[2.5 + 0.6] * 100 + t[0.6, 3.5]", "r", 3314.0, nullptr},
        {"var k; k = 2.5; a[k] = 9; k = 3; a[k - 0.5] += 1; k = 1.5; global.g[k, k] = 7; r = a[2] * 10 + global.g[2, "
         "2]",
         "r", 107.0, nullptr},
        {"var k; k = -0.5; a[k] = 3; r = a[0]", "r", 3.0, nullptr},
        {"var k; k = 31999.5; r = a[k]", nullptr, {}, "Array index >= 32000"},
        {"var k; k = -0.6; r = a[1, k]", nullptr, {}, "Negative array index"},
        {"var k; k = -2147483648; r = k div 1", "r", -2147483648.0, nullptr},
        {"var k; k = -2147483648.5; r = k div 1", "r", -2147483648.0, nullptr},
        {"var k; k = 2147483647.5; r = k div 1", "r", 2147483647.0, nullptr},
        {"var k; k = 4294967296 * 3 + 7; r = k div 2", "r", -2147483645.0, nullptr},
    };
    ExpectRunCases(rounded);
    // A failed operator leaves the element as it was; the error points at the index.
    ScriptWorld w;
    CInstance* a = w.Add(0);
    EXPECT_FALSE(w.Run("a[1] = \"x\"; a[1] += 2", a).ok);
    EXPECT_EQ(w.Get(a, "a", 1).str, "x");
    EXPECT_EQ(w.Run("var i; i = \"x\";\r\na[1, i] = 1 - i", a).error,
              "Error in code at line 2:\r   \na[1, i] = 1 - i\r        ^\rat position 7: Wrong type of array index");
    // the outer index's position, not the inner one's
    const std::string nested = "var z, s; z = 0; s = \"s\"; r = a[z - 1, b[s + s, 1 mod z]]";
    EXPECT_EQ(w.Run(nested, a).error, "Error in code at line 1:\r   " + nested + "\r" + std::string(34, ' ') +
                                          "^\rat position 33: Negative array index");
}

}  // namespace

namespace {

TEST(Scripts, ArgumentsWrittenByAScriptDoNotLeakIntoTheNextCall) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    GameSettings.argumenterrors = false;
    ASSERT_GE(w.AddScript("writer", "argument5 = 9; argument0 = \"s\""), 0);
    ASSERT_GE(w.AddScript("reader", "return argument5 + argument0"), 0);
    auto r = w.Eval("writer(1) + reader()");
    EXPECT_FALSE(r.ok);  // "s" + 0: the writer's result is the string it stored
    EXPECT_EQ(w.Run("writer(1); v = reader()").ok, true);
    CInstance* a = w.Throwaway();
    EXPECT_EQ(w.Get(a, "v").val, 0);
    RValue args[2] = {RValue(1.0), RValue(2.0)};
    RValue out;
    RScriptRef ref;
    ASSERT_TRUE(Code_ScriptLookup(1, ref));
    EXPECT_TRUE(Code_CallScript(ref, a, a, 2, args, false, out));
    EXPECT_EQ(out.val, 1);
}

// A call site remembers what the lookup found; installing another lookup
// (with no Code_ScriptsChanged) makes it look again, and so does putting the
// first one back.
TEST(Scripts, InstallingAnotherLookupMakesCallSitesLookAgain) {
    ScriptWorld w;
    const int one = w.AddScript("one", "return 1");
    const int two = w.AddScript("two", "return 2");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    ASSERT_GE(w.AddScript("caller", "return one() * 10 + two()"), 0);
    EXPECT_EQ(w.Eval("caller()").value.val, 12);
    static ScriptLookup original;
    static int swapA, swapB;
    original = Code_ScriptLookup;
    swapA = one;
    swapB = two;
    Code_SetScriptLookup([](int index, RScriptRef& out) {
        return original(index == swapA ? swapB : index == swapB ? swapA : index, out);
    });
    EXPECT_EQ(w.Eval("caller()").value.val, 21);
    Code_SetScriptLookup(original);
    EXPECT_EQ(w.Eval("caller()").value.val, 12);
}

}  // namespace

namespace {

// Arguments are read directly by the executor: strings must still take the
// general path in conditions, arithmetic and call arguments.
TEST(Scripts, StringArgumentsThroughTheDirectReads) {
    ScriptWorld w;
    ScriptWorld::RegisterArgumentVariables();
    GameSettings.argumenterrors = false;
    ASSERT_GE(w.AddScript("first", "return argument0"), 0);
    ASSERT_GE(w.AddScript("test", "if (argument0 < 2) return 1; return 2"), 0);
    ASSERT_GE(w.AddScript("join", "return argument0 + argument1"), 0);
    ASSERT_GE(w.AddScript("pass", "return first(argument0 + \"!\")"), 0);
    auto r = w.Eval("first(\"ab\")");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.str, "ab");
    EXPECT_EQ(w.Eval("join(\"a\", \"b\")").value.str, "ab");
    EXPECT_EQ(w.Eval("pass(\"x\")").value.str, "x!");
    EXPECT_EQ(w.Eval("test(1)").value.val, 1);
    EXPECT_EQ(w.Eval("test(5)").value.val, 2);
    r = w.Eval("test(\"a\")");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Cannot compare arguments."), std::string::npos) << r.error;
    r = w.Eval("join(1, \"b\")");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("Wrong type of arguments to +."), std::string::npos) << r.error;
}

}  // namespace

namespace {

// A call site remembers the script it found; it must follow scripts that are
// recompiled, replaced, removed or cleared away between runs of the caller.
TEST(Scripts, CallSitesFollowChangedScripts) {
    ScriptWorld w;
    auto make = [](const char* text) {
        auto s = std::make_unique<CScript>();
        s->SetText(text);
        return s;
    };
    Script_ClearAll();
    Script_Registry.Append(make("return 1"), "s");
    Script_InstallHooks();
    CCode code("return s()", false);
    ASSERT_TRUE(code.Compile()) << ErrorText;
    CInstance* a = w.Add(0);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool ok;
        double value;
    };
    const Step steps[] = {
        {"first", [] {}, true, 1},
        {"again", [] {}, true, 1},
        {"recompiled",
         [] {
             Script_Get(0)->SetText("return 2");
             ASSERT_TRUE(Script_Get(0)->Compile());
         },
         true, 2},
        {"replaced", [&] { Script_Registry.Set(0, make("return 3"), "s"); }, true, 3},
        {"removed", [] { Script_Registry.Delete(0); }, false, 0},
        {"put back", [&] { Script_Registry.Set(0, make("return 5"), "s"); }, true, 5},
        {"cleared and added",
         [&] {
             Script_ClearAll();
             Script_Registry.Append(make("return 6"), "s");
         },
         true, 6},
    };
    for (const Step& step : steps) {
        step.change();
        RValue r;
        EXPECT_EQ(Code_Execute(a, a, &code, r), step.ok) << step.what;
        if (step.ok) EXPECT_EQ(r.val, step.value) << step.what;
    }
    Script_ClearAll();
}

// The same calling code run in a second test world calls that world's script.
TEST(Scripts, CallSitesFollowAnotherWorld) {
    std::unique_ptr<CCode> code;
    {
        ScriptWorld w1;
        ASSERT_GE(w1.AddScript("t", "return 1"), 0);
        code = std::make_unique<CCode>("return t()", false);
        ASSERT_TRUE(code->Compile());
        RValue r;
        ASSERT_TRUE(Code_Execute(w1.Throwaway(), w1.Throwaway(), code.get(), r));
        EXPECT_EQ(r.val, 1);
    }
    ScriptWorld w2;
    ASSERT_GE(w2.AddScript("t", "return 2"), 0);
    RValue r;
    ASSERT_TRUE(Code_Execute(w2.Throwaway(), w2.Throwaway(), code.get(), r));
    EXPECT_EQ(r.val, 2);
}

}  // namespace

namespace {

// A comparison or and/or kept as a value answers as the same test in a
// condition does (which jumps on it without a value), with the rounding
// allowance, for texts, and with the general errors for mixed kinds. A
// condition jumps on its truth (while) or on its falsehood (if, do until):
// both forms agree, also where the difference of the operands is not a
// number (infinities).
TEST(Executor, ComparisonsAsValuesAgreeWithConditions) {
    const std::string inf = "1" + std::string(400, '0');  // read as an infinity
    const std::string pairs[][2] = {
        {"1", "2"},       {"2", "1"},         {"1", "1"},         {"1", "1.00000000000001"}, {"0.1 + 0.2", "0.3"},
        {"-0", "0"},      {"\"a\"", "\"b\""}, {"\"b\"", "\"a\""}, {"\"a\"", "\"a\""},        {inf, inf},
        {"-" + inf, inf}, {inf, "5"},         {"5", "-" + inf},
    };
    const char* const ops[] = {"<", "<=", ">", ">=", "==", "!=", "=", "&&", "||"};
    for (const auto& p : pairs) {
        const bool texts = p[0][0] == '"';
        for (const char* op : ops) {
            const bool logic = op[0] == '&' || op[0] == '|';
            if (texts && logic) continue;
            // the right operand in a local (two registers) and as a literal
            const std::string text = std::string("var a, b; a = ") + p[0] + "; b = " + p[1] + "; r = a " + op +
                                     " b; k = a " + op + " " + p[1] + "; if a " + op + " b t = 1 else t = 0; if a " +
                                     op + " " + p[1] + " u = 1 else u = 0; v = 0; while a " + op +
                                     " b { v = 1; break; } q = 0; while a " + op + " " + p[1] +
                                     " { q = 1; break; } n = 0; do { n += 1; if n > 1 break; } until a " + op +
                                     " b; m = 0; do { m += 1; if m > 1 break; } until a " + op + " " + p[1];
            ScriptWorld w;
            CInstance* a = w.Add(0);
            auto run = w.Run(text, a);
            ASSERT_TRUE(run.ok) << text << "\n" << run.error;
            const double r = w.Get(a, "r").val;
            EXPECT_EQ(r, w.Get(a, "t").val) << text;
            EXPECT_EQ(w.Get(a, "k").val, w.Get(a, "u").val) << text;
            EXPECT_EQ(r, w.Get(a, "k").val) << text;
            EXPECT_EQ(r, w.Get(a, "v").val) << text;
            EXPECT_EQ(r, w.Get(a, "q").val) << text;
            EXPECT_EQ(r == 1 ? 1 : 2, w.Get(a, "n").val) << text;
            EXPECT_EQ(r == 1 ? 1 : 2, w.Get(a, "m").val) << text;
        }
    }
    const RunCase cases[] = {
        {"var a, b; a = 1; b = 1.00000000000001; r = (a == b) * 10 + (a < b) + (a <= b) * 100", "r", 110.0, nullptr},
        {"var a, b, c; a = 0.4; b = 0.6; c = 2; r = (a && b) + (a || b) * 10 + (b && c) * 100", "r", 110.0, nullptr},
        {"var a, b; a = 3; b = 2; r = a > b && b > 1", "r", 1.0, nullptr},
        {"var a, b; a = \"x\"; b = 1; r = a < b", nullptr, {}, "Cannot compare arguments."},
        {"var a; a = 1; r = a == \"x\"", nullptr, {}, "Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; r = b && a", nullptr, {}, "Wrong type of arguments for &&."},
        {"var a, b; a = 1; r = a < b", nullptr, {}, "Unknown variable b"},
        {"var a, b; b = 1; r = a || b", nullptr, {}, "Unknown variable a"},
    };
    ExpectRunCases(cases);
    // the errors of both forms, where they point (at the right operand)
    const RunCase failing[] = {
        {"var a, b; a = \"x\"; b = 1; if a < b r = 1", nullptr, {}, "34: Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; while a >= b break", nullptr, {}, "38: Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; do r = 1 until a != b", nullptr, {}, "47: Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; if a == 2 r = 1", nullptr, {}, "35: Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; while a > 2 break", nullptr, {}, "37: Cannot compare arguments."},
        {"var a, b; a = \"x\"; b = 1; do r = 1 until a <= 2", nullptr, {}, "47: Cannot compare arguments."},
        {"var a, b; a = 1; if a < b r = 1", nullptr, {}, "25: Unknown variable b"},
        {"var a, b; a = 1; while a >= b break", nullptr, {}, "29: Unknown variable b"},
        {"var a, b; a = 1; do r = 1 until a != b", nullptr, {}, "38: Unknown variable b"},
        {"var a, b; b = \"x\"; a = 1; if a < b r = 1", nullptr, {}, "34: Cannot compare arguments."},
        {"var a, b; b = \"x\"; a = 1; while a >= b break", nullptr, {}, "38: Cannot compare arguments."},
        {"var a, b; b = \"x\"; a = 1; do r = 1 until a != b", nullptr, {}, "47: Cannot compare arguments."},
    };
    for (const RunCase& c : failing) {
        ScriptWorld w;
        auto run = w.Run(c.program, w.Add(0));
        EXPECT_FALSE(run.ok) << c.program;
        EXPECT_NE(run.error.find(std::string("at position ") + c.message), std::string::npos) << c.program << "\n"
                                                                                              << run.error;
    }
}

// A real constant plus, minus, times or divided by an expression is one
// instruction with the constant in it: it must agree with the same operation on a local that
// holds the constant (value and its sign, error message and position, which
// the one-character names keep in place), for reals, -0, a divisor of 0,
// strings, unset locals, chains of operators and a destination that is the
// right operand itself.
TEST(Executor, AConstantOnTheLeftAgreesWithTheSameValueInALocal) {
    const char* const constants[] = {"1", "0", "7"};
    const char* const rights[] = {"3", "-0", "0", "0.1", "-7", "1e300", "\"s\"", "u", "-v", "v * 3 - 1"};
    const char* const forms[] = {"r = K @ v",       "r = K @ v @ 2",     "r = K @ v + 1",   "v = K @ v; r = v",
                                 "r = K @ (K @ v)", "r = K @ v + \"t\"", "r = (K @ u) * 0", "r = K @ w"};
    for (const char* c : constants)
        for (const char* op : {"+", "-", "*", "/"})
            for (const char* right : rights)
                for (const char* form : forms) {
                    std::string body = form, local;
                    for (std::size_t at; (at = body.find('@')) != std::string::npos;) body.replace(at, 1, op);
                    local = body;
                    for (std::size_t at; (at = body.find('K')) != std::string::npos;) body.replace(at, 1, c);
                    for (std::size_t at; (at = local.find('K')) != std::string::npos;) local.replace(at, 1, "k");
                    const std::string head = std::string("var k, v, u; k = ") + c + "; v = " + right + "; ";
                    auto run = [](const std::string& text, RValue& r) {
                        ScriptWorld w;
                        CInstance* a = w.Add(0);
                        auto result = w.Run(text, a);
                        r = w.Get(a, "r");
                        return result;
                    };
                    RValue gotR, wantR;
                    auto got = run(head + body, gotR);
                    auto want = run(head + local, wantR);
                    const std::string text = head + body;
                    ASSERT_EQ(got.ok, want.ok) << text << "\n" << got.error << "\n" << want.error;
                    // the position and message (the line shown is the source's own)
                    auto tail = [](const std::string& e) {
                        return e.substr(std::min(e.size(), e.rfind("at position")));
                    };
                    EXPECT_EQ(tail(got.error), tail(want.error)) << text;
                    EXPECT_EQ(gotR.kind, wantR.kind) << text;
                    EXPECT_EQ(gotR.str, wantR.str) << text;
                    EXPECT_EQ(std::bit_cast<uint64_t>(gotR.val), std::bit_cast<uint64_t>(wantR.val)) << text;
                }
    const RunCase cases[] = {
        {"var v; v = 4; r = 1 - v", "r", -3.0, nullptr},
        {"var v; v = 4; r = 1 / v", "r", 0.25, nullptr},
        {"var v; v = \"s\"; r = 2 + v", nullptr, {}, "Wrong type of arguments to +."},
        {"var v; v = \"s\"; r = 2 * v", "r", RValue(std::string("ss")), nullptr},
        {"var v; v = 0.1; r = 0.2 + v * 3", "r", 0.2 + 0.1 * 3, nullptr},
        {"var v; v = 4; r = 10 - v - 3 / v * 2", "r", 4.5, nullptr},
        {"var v; v = 0; r = 1 / v", nullptr, {}, "Division by 0."},
        {"var v; v = \"s\"; r = 1 - v", nullptr, {}, "Wrong type of arguments to -."},
        {"var v; r = 1 / v", nullptr, {}, "Unknown variable v"},
    };
    ExpectRunCases(cases);
}

// A script's unqualified variable that it found on the instance is the
// global one once declared, by any code or by globals read back.
TEST(Executor, UnqualifiedVariablesFollowGlobalDeclarations) {
    ScriptWorld w;
    CInstance* a = w.Add(0);
    ASSERT_GE(w.AddScript("get_g", "return g"), 0);
    ASSERT_GE(w.AddScript("set_g", "g = argument0"), 0);
    ASSERT_TRUE(w.Run("g = 1; r = get_g(); set_g(3); q = g", a).ok);
    EXPECT_EQ(w.Get(a, "r").val, 1);
    EXPECT_EQ(w.Get(a, "q").val, 3);
    ASSERT_TRUE(w.Run("globalvar g; g = 2; r = get_g(); set_g(4); q = global.g", a).ok);
    EXPECT_EQ(w.Get(a, "r").val, 2);
    EXPECT_EQ(w.Get(a, "q").val, 4);
    CStream s;
    Variable_SaveGlobals(s);
    Variable_ResetGlobals();
    ASSERT_TRUE(w.Run("r = get_g()", a).ok);  // the instance's again
    EXPECT_EQ(w.Get(a, "r").val, 3);
    s.SetPosition(0);
    ASSERT_TRUE(Variable_LoadGlobals(s));
    ASSERT_TRUE(w.Run("r = get_g()", a).ok);
    EXPECT_EQ(w.Get(a, "r").val, 4);
}

// Elements of self's, the global and local variables, read, written and
// operated on through one or two indexes, agree with the same elements
// reached through a qualifier held in a local (the general way): values,
// kinds and messages, for indexes in and out of range, strings, unset locals
// and elements that hold strings.
TEST(Executor, ElementsOfSelfAndGlobalsAgreeWithTheGeneralWay) {
    struct RForm {
        const char* direct;
        const char* general;
        bool unset = false;  // the variable starts unset (no array rows, no value)
    };
    // sq, oq, gq and lq hold self, other, global and local: those
    // qualifiers in a local go the general way; me, ot and ob (self's id,
    // other's id, self's object) name the instances themselves; la and lu
    // are locals of the code.
    const RForm forms[] = {{"a", "sq.a"},        {"self.a", "sq.a"},  {"me.a", "sq.a"},
                           {"ob.a", "sq.a"},     {"other.a", "oq.a"}, {"ot.a", "oq.a"},
                           {"global.g", "gq.g"}, {"la", "lq.la"},     {"lu", "lq.lu", true}};
    ScriptWorld::RegisterBuiltInVariables();  // id, object_index
    const char* const indexes[] = {"",          "[0]",        "[1]",     "[2]",     "[2.5]",
                                   "[-0.4]",    "[-0.6]",     "[31999]", "[32000]", "[1e10]",
                                   "[k]",       "[s]",        "[u]",     "[0, 0]",  "[0, 1]",
                                   "[3, 2]",    "[3, 2.4]",   "[3, 3]",  "[4, 0]",  "[1, 0]",
                                   "[-0.6, 1]", "[1, 32000]", "[s, 0]",  "[3, u]",  "[k div 2, k mod 2]"};
    const char* const statements[] = {"r = X",         "X = 5; r = X",      "X += 2; r = X",
                                      "X -= k; r = X", "X *= 3; r = X",     "X /= 0",
                                      "X /= 4; r = X", "X += \"t\"; r = X", "X = \"w\"; r = X + X",
                                      "X = u",         "X |= 6; r = X",     "X = k; X += k; r = X * 2"};
    for (const RForm& form : forms)
        for (const char* index : indexes)
            for (const char* statement : statements) {
                // set up and read back (t) the general way: the form must
                // reach the same variable
                auto program = [&](const char* array) {
                    const std::string x = std::string(array) + index;
                    std::string body = statement;
                    for (std::size_t at; (at = body.find('X')) != std::string::npos;) body.replace(at, 1, x);
                    body += std::string("; t = ") + form.general + index;
                    const std::string a = form.general;
                    const std::string setup =
                        form.unset ? "" : a + "[1] = 10; " + a + "[2] = \"t\"; " + a + "[3, 2] = 6; " + a + " = 4; ";
                    return "var me, ot, ob, sq, oq, gq, lq, la, lu, k, s, u; me = id; ot = other.id; ob = "
                           "object_index; "
                           "sq = self; oq = other; gq = global; lq = local; k = 3; s = \"s\"; " +
                           setup + body;
                };
                auto run = [](const std::string& text, RValue(&r)[2]) {
                    ScriptWorld w;
                    CInstance* inst = w.Add(0);
                    auto result = w.Run(text, inst, w.Add(1));
                    r[0] = w.Get(inst, "r");
                    r[1] = w.Get(inst, "t");
                    return result;
                };
                RValue gotR[2], wantR[2];
                const std::string text = program(form.direct);
                auto got = run(text, gotR);
                auto want = run(program(form.general), wantR);
                ASSERT_EQ(got.ok, want.ok) << text << "\n" << got.error << "\n" << want.error;
                if (index == indexes[2] && statement == statements[0] && !form.unset) {
                    EXPECT_TRUE(got.ok) << got.error;
                }
                EXPECT_EQ(MessageOf(got.error), MessageOf(want.error)) << text;
                for (int k = 0; k < 2; ++k) {
                    EXPECT_EQ(gotR[k].kind, wantR[k].kind) << text;
                    EXPECT_EQ(gotR[k].str, wantR[k].str) << text;
                    EXPECT_EQ(std::bit_cast<uint64_t>(gotR[k].val), std::bit_cast<uint64_t>(wantR[k].val)) << text;
                }
            }
    // the positions of the errors of the inline forms
    ScriptWorld w;
    CInstance* a = w.Add(0);
    const std::pair<const char*, const char*> errors[] = {
        {"a[1] = 2; a[2] = a[1] * 3; r = a[3]", "51: Unknown variable a or array index out of bounds"},
        {"a[1] = 2; a[s] = 1", "32: Wrong type of array index"},
        {"a[1] = 2; a[0, 1] += \"t\"", "30: Wrong type of arguments to +."},
        {"a[1] = 2; a[1] /= 0", "30: Division by 0."},
        {"global.g[1] = 2; r = global.g[1, 5]", "48: Unknown variable g or array index out of bounds"},
        {"global.g[1, 1] = 2; global.g[1, -1] = 1", "52: Negative array index"},
        {"a[2, 1] = \"x\"; a[2, 1] -= 1", "35: Wrong type of arguments to -."},
        {"k = 1; r = global.q[k]", "38: Unknown variable q or array index out of bounds"},
        {"c[5] = 1; c[k] = 2", "32: Unknown variable k"},
        {"var b; b[1] = 2; r = b[3]", "41: Unknown variable b or array index out of bounds"},
        {"var b; b[1] = 2; b[s] = 1", "39: Wrong type of array index"},
        {"var b; b[1, 1] = 2; b[1, -1] = 1", "45: Negative array index"},
        {"var b; r = b[1]", "31: Unknown variable b or array index out of bounds"},
        {"var b; b[1] = 2; b[u] = 1", "39: Unknown variable u"},
    };
    for (const auto& [text, tail] : errors) {
        const std::string e = w.Run(std::string("var s, k; s = \"s\"; ") + text, a).error;
        EXPECT_EQ(e.substr(std::min(e.size(), e.rfind("at position"))), std::string("at position ") + tail) << text;
    }
}

// A built-in variable of other read as a plain member (other.x, other.hspeed)
// gives what the general way (`other` held in a local) gives:
// in a with-body (other the instance that ran the with), in a script called
// there, and for rows that are no plain member.
TEST(Executor, OtherBuiltInsAgreeWithTheGeneralWay) {
    ScriptWorld::RegisterBuiltInVariables();
    // (an id differs between the two worlds: object_index stands for the rows that are no plain member)
    const char* const names[] = {"x",           "y",      "hspeed",       "direction",   "speed",      "depth",
                                 "image_angle", "xstart", "object_index", "image_alpha", "image_speed"};
    const char* const places[] = {
        "global.r = X",       "with (ot) global.r = X",       "with (ot) with (me) global.r = X",
        "global.r = get_x()", "with (ot) global.r = get_x()", "global.r = X + X * 2; global.r += X"};
    for (const char* name : names)
        for (const char* place : places) {
            auto run = [&](const char* qualifier, RValue& r) {
                ScriptWorld w;
                const std::string x = std::string(qualifier) + "." + name;
                if (w.AddScript("get_x", "var oq; oq = other; return " + x) < 0) return std::string("no script");
                std::string body = place;
                for (std::size_t at; (at = body.find('X')) != std::string::npos;) body.replace(at, 1, x);
                CInstance* a = w.Add(0, 3, 4);
                CInstance* b = w.Add(1, 40.5, -7.25);
                const std::string text = "var me, ot, oq; me = id; ot = other.id; oq = other; "
                                         "oq.hspeed = 2.5; oq.direction = 30; oq.depth = -3; me.depth = 9; " +
                                         body;
                auto result = w.Run(text, a, b);
                r = w.Global("r", 0);
                return result.ok ? std::string("ok") : MessageOf(result.error);
            };
            RValue got, want;
            const std::string gotError = run("other", got);
            EXPECT_EQ(gotError, run("oq", want)) << name << " in " << place;
            EXPECT_EQ(gotError, "ok") << name << " in " << place;
            EXPECT_EQ(got.kind, want.kind) << name << " in " << place;
            EXPECT_EQ(std::bit_cast<uint64_t>(got.val), std::bit_cast<uint64_t>(want.val)) << name << " in " << place;
        }
}

// A site keeps the global variable it found while the global variables
// stay where they are: it finds it again after more globals, a reset, a
// load and a list put in their place, and reads the variable of that time.
TEST(Executor, GlobalElementSitesFollowTheGlobalVariables) {
    ScriptWorld w;
    CInstance* a = w.Add(0);
    ASSERT_GE(w.AddScript("get_g", "return global.g[argument0] + global.h[1, argument0]"), 0);
    ASSERT_GE(w.AddScript("set_g", "global.g[argument0] = argument1; global.h[1, argument0] = argument1 * 10"), 0);
    auto get = [&](int k) {
        auto r = w.Run("r = get_g(" + std::to_string(k) + ")", a);
        return r.ok ? w.Get(a, "r").val : -1.0;
    };
    ASSERT_TRUE(w.Run("set_g(1, 2); set_g(2, 3)", a).ok);
    EXPECT_EQ(get(1), 22);
    // many more globals: the list grows and moves
    std::string more;
    for (int k = 0; k < 300; ++k) more += "global.v" + std::to_string(k) + " = " + std::to_string(k) + "; ";
    ASSERT_TRUE(w.Run(more, a).ok);
    EXPECT_EQ(get(2), 33);
    ASSERT_TRUE(w.Run("set_g(2, 4)", a).ok);
    EXPECT_EQ(get(2), 44);
    EXPECT_EQ(w.Global("g", 2).val, 4);
    CStream s;
    Variable_SaveGlobals(s);
    Variable_ResetGlobals();
    EXPECT_EQ(get(1), -1.0);
    EXPECT_NE(w.Run("r = get_g(1)", a).error.find("Unknown variable g or array index out of bounds"),
              std::string::npos);
    ASSERT_TRUE(w.Run("set_g(1, 5)", a).ok);
    EXPECT_EQ(get(1), 55);
    s.SetPosition(0);
    ASSERT_TRUE(Variable_LoadGlobals(s));
    EXPECT_EQ(get(1), 22);
    EXPECT_EQ(get(2), 44);
    CVariableList other;
    other.SetVar(Variable_GetIndex("g"), 1, RValue(7.0));
    other.SetVar(Variable_GetIndex("h"), 32001, RValue(70.0));
    GlobalVariables = other;
    EXPECT_EQ(get(1), 77);
    GlobalVariables = std::move(other);
    EXPECT_EQ(get(1), 77);
    GlobalVariables.Clear();
    EXPECT_EQ(get(1), -1.0);
}

}  // namespace

// A script's locals that its first instructions assign are not unset when
// it begins; every other one is, whatever the frames before left in its
// slots: an earlier call of the same script, of another one in the same
// place, a recursion, a jump back to the start.
TEST(Scripts, LocalsReadBeforeTheyAreSetFailWhateverCameBefore) {
    struct Case {
        const char* body;
        const char* program;  // fills the slots first, then calls s
        const char* unset;    // the local read unset: the last character of the first match of
        const char* at;       // this in body; nullptr: the program ends with r as value
        double value;
    };
    const Case cases[] = {
        {"var a, b; a = argument0; if (argument0) b = 5; return a + b", "r = s(1); r = s(0)", "b", "a + b", 0},
        {"var a, b; a = argument0; if (argument0) b = 5; return a + b", "r = s(2) + s(1)", nullptr, nullptr, 13},
        {"var a, b; a = b; b = 1; return a", "r = t(); r = s()", "b", "a = b", 0},
        {"var a, b, c; a = 1; c = a + 2; c = b; return c", "r = t(); r = s()", "b", "c = b", 0},
        {"var a, b, c; a = -argument0; b = a * 2 + c; return b", "r = t(); r = s(1)", "c", "+ c", 0},
        {"var a, b; b = \"x\"; a = b + b; return a", "r = t(); r = s() == \"xx\"", nullptr, nullptr, 1},
        {"var a, b; a = 0; while (a < 3) { a += 1; b = a } return b", "r = t(); r = s()", nullptr, nullptr, 3},
        {"var a, b; a = 0; do { if (a == 1) return b; b = a + 7; a += 1 } until (a > 3); return 0", "r = s()", nullptr,
         nullptr, 7},
        {"var a, b; a = argument0; do { if (a == 1) return b; a += 1 } until (a > 3); return 0", "r = t(); r = s(0)",
         "b", "return b", 0},
        {"var n, r; n = argument0; if (n < 2) return n; r = s(n - 1); return r + s(n - 2)", "r = s(12)", nullptr,
         nullptr, 144},
        {"var n, r; n = argument0; if (n < 2) return r; r = s(n - 1); return r + s(n - 2)", "r = s(5)", "r", "return r",
         0},
        {"var a; exit; a = 1", "r = t(); r = s(); r = 4", nullptr, nullptr, 4},
    };
    for (const Case& c : cases) {
        ScriptWorld w;
        ScriptWorld::RegisterArgumentVariables();
        GameSettings.argumenterrors = false;
        ASSERT_GE(w.AddScript("s", c.body), 0);
        ASSERT_GE(w.AddScript("t", "var p, q, u; p = 1; q = 2; u = 3; return p + q + u"), 0);
        CInstance* a = w.Add(0);
        auto r = w.Run(c.program, a);
        if (!c.unset) {
            ASSERT_TRUE(r.ok) << c.body << ": " << r.error;
            EXPECT_EQ(w.Get(a, "r").val, c.value) << c.body;
            continue;
        }
        const std::string body = c.body;
        const std::size_t col = body.find(c.at) + std::string(c.at).size();  // (counted from 1)
        const std::string tail = "Error in code at line 1:\r   " + body + "\r" + std::string(col + 1, ' ') +
                                 "^\rat position " + std::to_string(col) + ": Unknown variable " + c.unset;
        EXPECT_FALSE(r.ok) << c.body;
        EXPECT_EQ(r.error.rfind("In script s:\r", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(tail), std::string::npos) << r.error << "\n" << tail;
    }
}
