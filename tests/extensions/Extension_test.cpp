// Extension packages: reading the records, splitting script files, extracting
// files, preparing and calling the functions, and a packed game whose package
// carries the test library and a script file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../script/ScriptWorld.h"
#include "Ext_Fixture.h"
#include "builtins/Function_Misc.h"
#include "core/Support_File.h"
#include "core/Support_Stream.h"
#include "extensions/Extension_Main.h"
#include "extensions/Support_DLL.h"
#include "script/Constant_Main.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Path of the test extension library, fixed by the build; its bytes become the content of the
// library files packed below, and the packed game's JSON names it directly.
const std::string kLib = TEST_EXTLIB_PATH;

// Writers of the stored records, field by field.
struct RFunc {
    std::string name, external;
    // Kind 12 and an argument count of -1 are the defaults. -1 declares any number of arguments,
    // which a library function then cannot be called with (see ext_any below).
    int32_t kind = 12, id = 0, argcount = -1;
    // Exactly 17 type slots are written, and missing ones are filled with 2. In these tests,
    // arguments declared 2 are passed reals and those declared 1 are passed text.
    std::vector<int32_t> types;
    int32_t ret = 2;
};
struct RFile {
    std::string filename;
    // File kinds as these tests use them: 1 a library, 2 a script file split into functions, 3 a
    // listed file with no stored content, and 4 other data extracted as is.
    int32_t kind = 4;
    // Names of the functions run at initialisation and finalisation; empty means none.
    std::string init, final;
    std::vector<RFunc> functions;
    // Name and expression text; EXT_TEN written as "5 * 2" reads back as 10 once prepared.
    std::vector<std::pair<std::string, std::string>> constants;
    std::string content;
};

// Writes one package in the order the reader expects: version, name, folder and file count, then
// each file's record with its functions and constants, and finally one block with every content.
// Only the package version can be varied, so a test can make it wrong (699); every inner record
// carries 700.
void WritePackage(CStream& out, const std::string& name, const std::string& folder, const std::vector<RFile>& files,
                  int32_t version = 700) {
    out.WriteInteger(version);
    out.WriteString(name);
    out.WriteString(folder);
    out.WriteInteger(static_cast<int32_t>(files.size()));
    // Contents are gathered apart from the records, in file order, so the reader can only pair
    // them with files by position.
    CStream data;
    for (const RFile& f : files) {
        out.WriteInteger(700);
        out.WriteString(f.filename);
        out.WriteInteger(f.kind);
        out.WriteString(f.init);
        out.WriteString(f.final);
        out.WriteInteger(static_cast<int32_t>(f.functions.size()));
        for (const RFunc& fn : f.functions) {
            out.WriteInteger(700);
            out.WriteString(fn.name);
            out.WriteString(fn.external);
            out.WriteInteger(fn.kind);
            out.WriteInteger(fn.id);
            out.WriteInteger(fn.argcount);
            // For the three given types {2, 1, 1}, slots 3 to 16 are written as 2.
            for (std::size_t k = 0; k < 17; ++k) out.WriteInteger(k < fn.types.size() ? fn.types[k] : 2);
            out.WriteInteger(fn.ret);
        }
        out.WriteInteger(static_cast<int32_t>(f.constants.size()));
        for (const auto& c : f.constants) {
            out.WriteInteger(700);
            out.WriteString(c.first);
            out.WriteString(c.second);
        }
        // A kind 3 file adds no entry here, so the data holds fewer entries than the file count
        // whenever such a file is present.
        if (f.kind != 3) data.WriteStreamC(CStream(std::vector<uint8_t>(f.content.begin(), f.content.end())));
    }
    CStream block;
    // The leading 4242 stays readable because scrambling starts at offset 4, and the same 4242 is
    // the scrambling key.
    block.WriteInteger(4242);
    block.WriteBuffer(data.Data(), static_cast<std::size_t>(data.Size()));
    block.ScrambleBytes(4242, 4, block.Size() - 4);
    // The scrambled block comes after the last file record.
    out.WriteStream(block);
}

// Builds a section with version 700, the package count, and then each package written by its
// callback in order. The rewind to position 0 matters because Extension_LoadAll reads from the
// current position, which would otherwise be the end.
CStream Section(const std::vector<std::function<void(CStream&)>>& packages) {
    CStream s;
    s.WriteInteger(700);
    s.WriteInteger(static_cast<int32_t>(packages.size()));
    for (const auto& p : packages) p(s);
    s.SetPosition(0);
    return s;
}

// Each test gets a scratch folder named after the test, with the temporary folder made inside it;
// packages extract into that temporary folder.
struct ExtensionTest : ::testing::Test {
    void SetUp() override {
        Ext_ResetWorld();
        base =
            testrun::ScratchDir("ext_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(File_MakeTempDirectory(base.string()));
    }
    // Removes the temporary folder with everything extracted into it, and turns secure mode off
    // because several tests switch it on.
    void TearDown() override {
        testrun::ResetRuntime();
        File_DeleteTempDirectory();
        SecureMode = false;
    }
    bool Load(CStream s) { return Extension_LoadAll(s); }
    fs::path base;
    // Runs scripts against the loaded functions and reads back their variables.
    ScriptWorld w;
};

TEST(ExtensionScripts, SplittingAScriptFile) {
    CExtensionFile f;
    f.Kind = kExtFileScript;
    f.Functions.resize(4);
    f.Functions[0].ExternalName = "first";
    f.Functions[1].ExternalName = "second";
    f.Functions[2].ExternalName = "last";
    f.Functions[3].ExternalName = "first";
    f.CreateScripts("ignored text\r#define not at the start\r #define x\r#define first   \r\n\r\r\nline 1\r\n"
                    "\rline 3\r#define second\rreturn 2;\r#define last\rlost without its carriage return");
    EXPECT_EQ(f.Functions[0].Script, "line 1\r\n\r\nline 3");
    // Functions[3] shares the external name "first", so it gets the same script.
    EXPECT_EQ(f.Functions[3].Script, f.Functions[0].Script);
    EXPECT_EQ(f.Functions[1].Script, "return 2;");
    EXPECT_EQ(f.Functions[2].Script, "");

    // Files of other kinds only lose their scripts.
    f.Kind = kExtFileDll;
    // The file is no longer a script, so the earlier scripts are cleared instead of taken from
    // this text.
    f.CreateScripts("#define first\rx = 1;\r");
    EXPECT_EQ(f.Functions[0].Script, "");
}

TEST_F(ExtensionTest, ReadingTidiesFunctionsAndExtractsFiles) {
    // The backslash works as a folder separator, so the file is extracted to sub/ext.dll.
    RFile dll{"sub\\ext.dll", 1, "", "", {}, {}, "library bytes"};
    // The name is padded with spaces and has no external name. It reads back trimmed and doubles
    // as the external name; the declared types of 1 and return 5 all read back as real.
    dll.functions.push_back({"  spaced  ", "", 12, 3, 6, {1, 1, 1, 1, 1, 1}, 5});
    RFile nodata{"listed.txt", 3, "", "", {}, {{"EXT_CONST", "2 + 3"}}, ""};
    RFile other{"data.bin", 4, "", "", {}, {}, std::string("\0\1\2", 3)};
    ASSERT_TRUE(Load(Section({[&](CStream& s) { WritePackage(s, "pkg", "pkgdir", {dll, nodata, other}); }})));
    ASSERT_EQ(Extension_Packages.size(), 1u);
    const CExtensionFunction& fn = Extension_Packages[0].Includes[0].Functions[0];
    EXPECT_EQ(fn.Name, "spaced");
    EXPECT_EQ(fn.ExternalName, "spaced");
    for (int k = 0; k < 17; ++k) EXPECT_EQ(fn.ArgTypes[static_cast<std::size_t>(k)], kExtensionReal);
    EXPECT_EQ(fn.ReturnType, kExtensionReal);
    const fs::path folder = fs::path(File_TempDirectory()) / "pkgdir";
    EXPECT_EQ(testrun::ReadText(folder / "sub" / "ext.dll"), "library bytes");
    EXPECT_EQ(testrun::ReadText(folder / "data.bin"), std::string("\0\1\2", 3));
    // Kind 3 is listed but has no stored content, so nothing is extracted for it.
    EXPECT_FALSE(fs::exists(folder / "listed.txt"));
    EXPECT_EQ(Extension_FindFunction("spaced"), 3);
    EXPECT_EQ(Extension_GetArgCount(3), 6);
    // An id that no function has gives -100.
    EXPECT_EQ(Extension_GetArgCount(4), -100);
    EXPECT_EQ(Extension_GetFunctionName(3), "spaced");
    int id = -1;
    EXPECT_TRUE(Function_Find("spaced", id));
    // The function list holds extension functions at 500000 plus their id, so id 3 appears as
    // 500003.
    EXPECT_EQ(id, 500003);
}

TEST_F(ExtensionTest, BadSectionsAndNamesThatLeaveTheFolder) {
    CStream wrong;
    wrong.WriteInteger(701);
    wrong.SetPosition(0);
    EXPECT_FALSE(Load(std::move(wrong)));
    // A package version below 700 fails the whole load.
    EXPECT_FALSE(Load(Section({[](CStream& s) { WritePackage(s, "p", "f", {}, 699); }})));
    // Truncated data is a failed package, not a crash.
    CStream cut = Section({[](CStream& s) { WritePackage(s, "p", "f", {RFile{"a.txt", 4, "", "", {}, {}, "x"}}); }});
    // Cutting 3 bytes shortens the scrambled block, so the data runs out partway through.
    cut.SetSize(cut.Size() - 3);
    EXPECT_FALSE(Load(std::move(cut)));
    // A count larger than the data.
    CStream huge;
    huge.WriteInteger(700);
    // A package count of 0x7FFFFFFF with no package data behind it must fail.
    huge.WriteInteger(0x7FFFFFFF);
    huge.SetPosition(0);
    EXPECT_FALSE(Load(std::move(huge)));
    // Each name is tried as a file name and as the folder. Climbs with either separator, an
    // absolute path and a drive letter are all refused.
    for (const std::string bad : {"../escape.txt", "/abs.txt", "a/../../b.txt", "C:\\x.txt", "..\\up.txt"}) {
        EXPECT_FALSE(Load(Section({[&](CStream& s) {
            WritePackage(s, "p", "f", {RFile{bad, 4, "", "", {}, {}, "x"}});
        }})))
            << bad;
        EXPECT_FALSE(Load(Section({[&](CStream& s) { WritePackage(s, "p", bad, {}); }}))) << bad;
    }
    // The file the first name aims at is found neither in the scratch folder nor beside the
    // temporary folder.
    EXPECT_FALSE(fs::exists(base / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::path(File_TempDirectory()).parent_path() / "escape.txt"));
}

// A package with an empty folder name extracts into the temporary folder
// itself; the first function of a name decides, even when its Id cannot be
// called.
TEST_F(ExtensionTest, EmptyFolderAndFirstFunctionOfAName) {
    RFile other{"plain.bin", 4, "", "", {}, {}, "abc"};
    // The first "twice" has id -5 and decides the lookup, so it gives -1 instead of the later id
    // 9.
    other.functions.push_back({"twice", "", 2, -5, 0, {}});
    other.functions.push_back({"twice", "", 2, 9, 0, {}});
    other.functions.push_back({"once", "", 2, 10, 0, {}});
    // An empty folder name puts plain.bin directly in the temporary folder.
    ASSERT_TRUE(Load(Section({[&](CStream& s) { WritePackage(s, "p", "", {other}); }})));
    EXPECT_EQ(testrun::ReadText(fs::path(File_TempDirectory()) / "plain.bin"), "abc");
    struct RCase {
        const char* name;
        int id;
    } cases[] = {{"twice", -1}, {"once", 10}, {"none", -1}};
    for (const RCase& c : cases) EXPECT_EQ(Extension_FindFunction(c.name), c.id) << c.name;
}

TEST_F(ExtensionTest, ScriptAndLibraryFunctionsAreCalledByName) {
    RFile code{"funcs.txt",
               2,
               "ext_init",
               "",
               {},
               {{"EXT_TEN", "5 * 2"}},
               "#define ext_init\rglobal.inited = 1;\r#define ext_add\rreturn argument0 + argument1 + 10;\r"
               "#define ext_fail\rreturn undefined_thing;\r"};
    code.functions.push_back({"ext_init", "", 2, 1, 0, {}});
    code.functions.push_back({"ext_add", "", 2, 2, 2, {}});
    code.functions.push_back({"ext_fail", "", 2, 4, 0, {}});
    RFile lib{"ext_testlib.so", 1, "", "", {}, {}, testrun::ReadText(kLib)};
    lib.functions.push_back({"ext_text", "t_rs_s", 12, 5, 2, {2, 1}, 1});
    // ext_any declares any number of arguments (-1), which matters for the direct call below.
    lib.functions.push_back({"ext_any", "t_v_r", 11, 6, -1, {}});
    // A second package with a function of the same name: the first one wins.
    RFile later{"later.txt", 2, "", "", {}, {}, "#define ext_add\rreturn -1;\r"};
    // This ext_add would return -1; the result 13 below shows that the first package's version is
    // the one used.
    later.functions.push_back({"ext_add", "", 2, 7, 2, {}});
    ASSERT_TRUE(Load(Section({[&](CStream& s) {
                                  WritePackage(s, "first", "one", {code, lib});
                              },
                              [&](CStream& s) { WritePackage(s, "second", "two", {later}); }})));
    // Preparation comes first; only after it do the constants and the init function work.
    ASSERT_TRUE(Extension_Prepare());
    RValue ten;
    EXPECT_TRUE(Constant_Find("EXT_TEN", ten));
    EXPECT_EQ(ten.val, 10);
    ASSERT_TRUE(Extension_RunInit());
    EXPECT_EQ(w.Global("inited").val, 1);

    auto r = w.Run("a = ext_add(1, 2); t = ext_text(1.5, 'str'); n = ext_any();");
    ASSERT_TRUE(r.ok) << r.error;
    // 1 + 2 + 10 = 13, from the first package's script.
    EXPECT_EQ(w.Get(w.Throwaway(), "a").val, 13);
    // The returned text tags each argument: "r1.5;" for the real and "sstr;" for the text.
    EXPECT_EQ(w.Get(w.Throwaway(), "t").str, "r1.5;sstr;");
    EXPECT_EQ(w.Get(w.Throwaway(), "n").val, 0);
    EXPECT_NE(w.CompileError("x = ext_add(1)"), "");  // its argument count is checked

    // A failing script function names itself.
    r = w.Run("x = ext_fail();");
    EXPECT_FALSE(r.ok);
    // The error begins with the function's name and a carriage return.
    EXPECT_EQ(r.error.rfind("In extension function ext_fail:\r", 0), 0u) << r.error;

    // Called directly: a library function declared with any number of
    // arguments cannot be called, and says so in the pending error.
    RValue out;
    ErrorPending = false;
    // Id 6 exists, so the call returns true but only sets ErrorText. ErrorPending is cleared
    // before it so the check sees this call's error, and cleared again afterwards.
    EXPECT_TRUE(Extension_CallFunction(6, w.Throwaway(), w.Throwaway(), out, nullptr, 0));
    EXPECT_EQ(ErrorText, "Calling DLL function with wrong number of arguments.");
    ErrorPending = false;
    // No function has id 8 or -1, so both calls fail.
    EXPECT_FALSE(Extension_CallFunction(8, w.Throwaway(), w.Throwaway(), out, nullptr, 0));
    EXPECT_FALSE(Extension_CallFunction(-1, w.Throwaway(), w.Throwaway(), out, nullptr, 0));

    // Everything was prepared with secure mode off, yet once it is on, both calls and
    // initialisation are refused with the same text.
    SecureMode = true;
    r = w.Run("x = ext_add(1, 2);");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("In secure mode you cannot use extension packages."), std::string::npos) << r.error;
    EXPECT_FALSE(Extension_RunInit());
    EXPECT_NE(Error_Last.find("In secure mode you cannot use extension packages."), std::string::npos);
}

// Loading a library runs its code, so secure mode loads none: the library's
// constructor never runs and its functions are refused when called.
TEST_F(ExtensionTest, SecureModeLoadsNoLibrary) {
    // This file exists only if the library's load code ran, which writes the path given in
    // EXT_TESTLIB_MARK.
    const fs::path mark = testrun::ScratchDir("ext_secure") / "loaded";
    ::setenv("EXT_TESTLIB_MARK", mark.c_str(), 1);
    RFile lib{"ext_testlib.so", 1, "", "", {}, {}, testrun::ReadText(kLib)};
    lib.functions.push_back({"ext_sum", "t_rr_r", 12, 1, 2, {2, 2}});
    // The library count before loading, to compare each round against.
    const int defined = DLL_Count();
    for (bool secure : {true, false}) {
        SecureMode = secure;
        // Each round extracts into its own folder.
        ASSERT_TRUE(Load(Section({[&](CStream& s) { WritePackage(s, "p", secure ? "sec" : "open", {lib}); }})));
        ASSERT_TRUE(Extension_Prepare());
        EXPECT_EQ(fs::exists(mark), !secure);
        // Only the round with secure mode off adds a library.
        EXPECT_EQ(DLL_Count(), defined + (secure ? 0 : 1));
    }
    SecureMode = true;
    // With secure mode back on, calling ext_sum is refused.
    auto r = w.Run("x = ext_sum(1, 2);");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("In secure mode you cannot use extension packages."), std::string::npos) << r.error;
    ::unsetenv("EXT_TESTLIB_MARK");
}

TEST_F(ExtensionTest, InitFailuresStopWithTheirText) {
    RFile code{"f.txt", 2, "", "missing_final", {}, {}, "#define ok\rx = 1;\r"};
    code.functions.push_back({"ok", "", 2, 0, 0, {}});
    ASSERT_TRUE(Load(Section({[&](CStream& s) { WritePackage(s, "p", "d", {code}); }})));
    ASSERT_TRUE(Extension_Prepare());
    // The init name is empty, so there is nothing to run and initialisation succeeds.
    EXPECT_TRUE(Extension_RunInit());
    // No function named missing_final exists, so finalisation fails and reports the name.
    EXPECT_FALSE(Extension_RunFinal());
    EXPECT_EQ(Error_Last, "Could not locate finalization function missing_final");

    // Cleared so the second load starts, like the fixture, with no abort under way.
    Error_Aborting = false;
    RFile bad{"b.txt", 2, "", "", {}, {}, "#define broken\rx = ;\r"};
    bad.functions.push_back({"broken", "", 2, 0, 0, {}});
    ASSERT_TRUE(Load(Section({[&](CStream& s) { WritePackage(s, "Broken Pkg", "d", {bad}); }})));
    // "x = ;" does not compile, so preparation fails; the error's first line names the package,
    // space included.
    EXPECT_FALSE(Extension_Prepare());
    EXPECT_EQ(Error_Last.rfind("COMPILATION ERROR in extension package Broken Pkg\r", 0), 0u) << Error_Last;
}

// A packed game: the package carries the test library (named as a DLL) and
// a script file; initialisation and finalisation run at game start and end.
TEST(ExtensionGame, PackageFunctionsRunInAPackedGame) {
    const fs::path dir = testrun::ScratchDir("ext_game");
    // The library entry points its file at kLib. The room code calls each function and then ends
    // the game, which runs pkg_final.
    const std::string json = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "extensions": [{"name": "testpkg", "folder": "pkg",
    "files": [
      {"filename": "ext_testlib.dll", "kind": 1, "file": ")" +
                             kLib + R"(",
       "functions": [{"name": "lib_sum", "externalname": "t_rr_r", "kind": 12, "id": 1, "argcount": 2,
                      "argtypes": [2, 2], "returntype": 2},
                     {"name": "lib_text", "externalname": "t_sr_s", "kind": 11, "id": 2, "argcount": 2,
                      "argtypes": [1, 2], "returntype": 1}]},
      {"filename": "code.txt", "kind": 2, "function_init": "pkg_init", "function_final": "pkg_final",
       "code": "#define pkg_init\nglobal.log = 'init;';\n#define pkg_final\nvar f; f = file_text_open_write('final.txt'); file_text_write_string(f, global.log + 'final'); file_text_close(f);\n#define pkg_twice\nreturn argument0 * 2 + PKG_BASE;\n",
       "functions": [{"name": "pkg_init", "id": 3, "argcount": 0}, {"name": "pkg_final", "id": 4, "argcount": 0},
                     {"name": "pkg_twice", "id": 5, "argcount": 1}],
       "constants": [["PKG_BASE", "100"]]}
    ]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "speed": 60,
    "code": "global.log += string(lib_sum(2, 3)) + ';' + lib_text('ab', 1.5) + ';' + string(pkg_twice(4)) + ';'; game_end();"}]
})";
    testrun::Result pack = testrun::Pack(dir, json);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    // The game runs with dir passed along, and final.txt is read back from that folder.
    testrun::Result run = testrun::Run({(dir / "game").string()}, dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // "init;" comes from pkg_init; lib_sum(2, 3) reads back as 8. lib_text('ab', 1.5) gives
    // "sab;r1.5;", followed by ';'. pkg_twice(4) = 4 * 2 + 100 = 108. pkg_final appends "final" at
    // game end.
    EXPECT_EQ(testrun::ReadText(dir / "final.txt"), "init;8;sab;r1.5;;108;final");
    // Error logging is on, so a missing log shows that nothing was logged.
    EXPECT_FALSE(fs::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
}

}  // namespace
