// The external function table against a shared library built from C for the
// tests (tests/extensions/ext_testlib.c): every argument pattern, both result
// kinds, both calling conventions, library names and the failure texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extensions/Support_DLL.h"
#include "script/Code_Error.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Path of the C test library; the DLL_* calls below take it as the library name.
const std::string kLib = TEST_EXTLIB_PATH;

struct DLLTest : ::testing::Test {
    void SetUp() override { testrun::ResetRuntime(); }
    // The error text a failed call left, cleared.
    std::string TakeError() {
        // ErrorText counts only while ErrorPending is set, and '(none)' marks a call that left no
        // error. Clearing the flag keeps one failure from showing up in the next check.
        std::string t = ErrorPending ? ErrorText : std::string("(none)");
        ErrorPending = false;
        return t;
    }
};

// What the library's encoding gives for these arguments.
RValue Expected(const std::string& types, char result, const std::vector<RValue>& args) {
    // Mirrors the library's formulas so each pattern's result can be checked without a table.
    // Worked: types 'rs' with 1.5 and 'a' give 1*1.5 + 2*1000*1 = 2001.5 as a real, or 'r1.5;sa;'
    // as a string; no types give -7 or ''. str.size() counts bytes, as strlen does in the library,
    // and both sides print reals with %g, so 3e6 appears as 3e+06 in each.
    if (result == 'r') {
        double sum = types.empty() ? -7 : 0;
        for (std::size_t k = 0; k < types.size(); ++k)
            sum += double(k + 1) * (types[k] == 'r' ? args[k].val : 1000.0 * double(args[k].str.size()));
        return RValue(sum);
    }
    std::string text;
    for (std::size_t k = 0; k < types.size(); ++k) {
        if (types[k] == 'r') {
            char buf[64];
            std::snprintf(buf, sizeof buf, "r%g;", args[k].val);
            text += buf;
        } else {
            text += "s" + args[k].str + ";";
        }
    }
    return RValue(text);
}

TEST_F(DLLTest, EveryPatternOfUpToFourArgumentsInBothConventions) {
    const RValue reals[] = {RValue(1.5), RValue(-2.25), RValue(3e6), RValue(0.125)};
    const RValue texts[] = {RValue(std::string("a")), RValue(std::string("\xC3\xA9t\xC3\xA9")), RValue(std::string("")),
                            RValue(std::string("four"))};
    int patterns = 0;
    // Two conventions times 1 + 2 + 4 + 8 + 16 = 31 argument patterns times two result kinds gives
    // the 124 checked at the end.
    for (int calltype : {kDLLCdecl, kDLLStdcall})
        for (int n = 0; n <= 4; ++n)
            for (int mask = 0; mask < (1 << n); ++mask)
                for (char res : {'r', 's'}) {
                    std::string types;
                    int argtypes[kDLLMaxArgs] = {};
                    std::vector<RValue> args;
                    for (int k = 0; k < n; ++k) {
                        // Bit k of mask makes argument k a string, and argument k always takes the
                        // k-th value of its kind, so a value landing in the wrong place changes
                        // the result. For n = 2 and mask 2 the name is t_rs_r.
                        const bool s = (mask >> k) & 1;
                        types += s ? 's' : 'r';
                        argtypes[k] = s ? kDLLString : kDLLReal;
                        args.push_back(s ? texts[k] : reals[k]);
                    }
                    const std::string name = "t_" + (types.empty() ? std::string("v") : types) + "_" + res;
                    const int id = DLL_Define(kLib, name, calltype, res == 's' ? kDLLString : kDLLReal, argtypes, n);
                    ASSERT_GE(id, 0) << name;
                    RValue got;
                    ASSERT_TRUE(DLL_Call(id, args.data(), n, got)) << name << ": " << TakeError();
                    const RValue want = Expected(types, res, args);
                    // Kinds are compared first, so a real where a string was expected fails even
                    // if its value looks right.
                    EXPECT_EQ(got.kind, want.kind) << name;
                    if (want.IsString()) EXPECT_EQ(got.str, want.str) << name;
                    else EXPECT_DOUBLE_EQ(got.val, want.val) << name;
                    ++patterns;
                }
    EXPECT_EQ(patterns, 124);
}

TEST_F(DLLTest, FiveToSixteenRealsAndTheDeclaredTypesDecide) {
    for (int n = 5; n <= 16; ++n) {
        std::vector<RValue> args;
        double sum = 0;
        std::string text;
        for (int k = 0; k < n; ++k) {
            // Argument k is 0.5*(k+1), so the real result is the sum of 0.5*(k+1)^2: 27.5 for n =
            // 5 and 748 for n = 16.
            args.emplace_back(0.5 * (k + 1));
            sum += (k + 1) * 0.5 * (k + 1);
            char buf[32];
            std::snprintf(buf, sizeof buf, "r%g;", 0.5 * (k + 1));
            text += buf;
        }
        // A zero-filled type array declares every parameter real. The real-result ids use stdcall
        // and the string ones cdecl, so each count runs under both conventions.
        const int reals[kDLLMaxArgs] = {};
        const int idr = DLL_Define(kLib, "t_r" + std::to_string(n) + "_r", kDLLStdcall, kDLLReal, reals, n);
        const int ids = DLL_Define(kLib, "t_r" + std::to_string(n) + "_s", kDLLCdecl, kDLLString, reals, n);
        ASSERT_GE(idr, 0);
        ASSERT_GE(ids, 0);
        RValue r, s;
        ASSERT_TRUE(DLL_Call(idr, args.data(), n, r));
        ASSERT_TRUE(DLL_Call(ids, args.data(), n, s));
        EXPECT_DOUBLE_EQ(r.val, sum) << n;
        EXPECT_EQ(s.str, text) << n;
    }
    // A string value for a real parameter passes its real part (0); a real
    // value for a string parameter passes its (empty) string part.
    const int rs[2] = {kDLLReal, kDLLString};
    const int id = DLL_Define(kLib, "t_rs_s", kDLLCdecl, kDLLString, rs, 2);
    RValue args[2] = {RValue(std::string("7")), RValue(5.0)};
    RValue out;
    ASSERT_TRUE(DLL_Call(id, args, 2, out));
    EXPECT_EQ(out.str, "r0;s;");
    // A null text result is the empty string.
    const int nul = DLL_Define(kLib, "t_null_text", kDLLCdecl, kDLLString, nullptr, 0);
    ASSERT_TRUE(DLL_Call(nul, nullptr, 0, out));
    EXPECT_TRUE(out.IsString());
    EXPECT_EQ(out.str, "");
}

TEST_F(DLLTest, DefinitionsThatFail) {
    const int withString[5] = {0, 0, 1, 0, 0};
    // Each of these gives -1: five arguments with a string among them, 17 arguments even though
    // t_r16_r exists, an unknown symbol, a missing file, and an empty library name.
    EXPECT_EQ(DLL_Define(kLib, "t_r5_r", kDLLCdecl, kDLLReal, withString, 5), -1);
    EXPECT_EQ(DLL_Define(kLib, "t_r16_r", kDLLCdecl, kDLLReal, nullptr, 17), -1);
    EXPECT_EQ(DLL_Define(kLib, "no_such_function", kDLLCdecl, kDLLReal, nullptr, 0), -1);
    EXPECT_EQ(DLL_Define("/nonexistent/none.dll", "t_v_r", kDLLCdecl, kDLLReal, nullptr, 0), -1);
    EXPECT_EQ(DLL_Define("", "t_v_r", kDLLCdecl, kDLLReal, nullptr, 0), -1);
    EXPECT_FALSE(ErrorPending);  // definitions report nothing themselves
}

TEST_F(DLLTest, CallFailuresLeaveTheirTextAndRealZero) {
    const int rr[2] = {0, 0};
    const int id = DLL_Define(kLib, "t_rr_r", kDLLCdecl, kDLLReal, rr, 2);
    ASSERT_GE(id, 0);
    RValue args[3] = {RValue(1.0), RValue(2.0), RValue(3.0)};
    // out starts as a string so that the check below can see a failed call overwrite it with real
    // 0.
    RValue out(std::string("stale"));
    EXPECT_FALSE(DLL_Call(id, args, 3, out));
    EXPECT_EQ(TakeError(), "Calling DLL function with wrong number of arguments.");
    EXPECT_TRUE(out.IsReal());
    EXPECT_EQ(out.val, 0);
    // Neither DLL_Count() nor -1 names a definition here, and the report quotes the id as given.
    EXPECT_FALSE(DLL_Call(DLL_Count(), args, 0, out));
    EXPECT_EQ(TakeError(), "Unable to find DLL function with id=" + std::to_string(DLL_Count()));
    EXPECT_FALSE(DLL_Call(-1, args, 0, out));
    EXPECT_EQ(TakeError(), "Unable to find DLL function with id=-1");
    // Defined with -1 arguments: no call has the right count.
    const int any = DLL_Define(kLib, "t_v_r", kDLLCdecl, kDLLReal, nullptr, -1);
    ASSERT_GE(any, 0);
    EXPECT_FALSE(DLL_Call(any, args, 0, out));
    EXPECT_EQ(TakeError(), "Calling DLL function with wrong number of arguments.");
}

TEST_F(DLLTest, NamesOfLibrariesAndFreeing) {
    const fs::path dir = testrun::ScratchDir("dll_names");
    // Two copies of the library under names that differ from the ones the tests pass: one with a
    // lib prefix, one with an upper-case letter.
    fs::copy_file(kLib, dir / "libplain.so");
    fs::copy_file(kLib, dir / "Mixed.so");
    const std::string folder = dir.string();
    // "x.dll" is looked for as libx.so and x.so; "\" separates folders.
    EXPECT_EQ(DLL_Resolve(folder + "\\plain.dll"), folder + "/libplain.so");
    EXPECT_EQ(DLL_Resolve(folder + "/mixed.DLL"), folder + "/Mixed.so");
    EXPECT_EQ(DLL_Resolve(folder + "/absent.dll"), "");

    // The library's state is kept per load: a counter in it counts calls.
    const int a = DLL_Define(folder + "/Mixed.dll", "t_count", kDLLCdecl, kDLLReal, nullptr, 0);
    const int b = DLL_Define(folder + "/MIXED.DLL", "t_count", kDLLStdcall, kDLLReal, nullptr, 0);
    ASSERT_GE(a, 0);
    ASSERT_GT(b, a);  // one library, two ids
    RValue out;
    ASSERT_TRUE(DLL_Call(a, nullptr, 0, out));
    EXPECT_EQ(out.val, 1);
    ASSERT_TRUE(DLL_Call(b, nullptr, 0, out));
    EXPECT_EQ(out.val, 2);

    // Freeing by a lower-case name frees the copy both ids use. Their rows remain, so calls fail
    // on loading rather than on an unknown id.
    DLL_Free(folder + "/mixed.dll");
    for (int id : {a, b}) {
        EXPECT_FALSE(DLL_Call(id, nullptr, 0, out));
        EXPECT_EQ(TakeError(), "Calling DLL function - unable to load DLL");
    }
    // Defined again: loaded afresh under a new id.
    const int c = DLL_Define(folder + "/Mixed.dll", "t_count", kDLLCdecl, kDLLReal, nullptr, 0);
    EXPECT_GT(c, b);
    ASSERT_TRUE(DLL_Call(c, nullptr, 0, out));
    EXPECT_EQ(out.val, 1);
    EXPECT_FALSE(DLL_Call(a, nullptr, 0, out));
    TakeError();
    // DLL_FreeAll also unloads the newer copy, so c fails the same way.
    DLL_FreeAll();
    EXPECT_FALSE(DLL_Call(c, nullptr, 0, out));
    EXPECT_EQ(TakeError(), "Calling DLL function - unable to load DLL");
}

}  // namespace
