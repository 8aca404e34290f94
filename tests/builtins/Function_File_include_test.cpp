// The included-file built-ins called from compiled code: exporting a file by
// its own settings and to a location, discarding it, the reports for names
// that are not included and the secure-mode refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "builtins/Function_File.h"
#include "core/DataNew_Class.h"
#include "core/DataNew_Main.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// An included file record: stored content, export action 2 (working folder).
CStream Record(const std::string& name, const std::string& content, bool freedata) {
    CStream s;
    s.WriteInteger(800);
    s.WriteString(name);
    s.WriteString(name);
    s.WriteBoolean(true);
    s.WriteInteger(static_cast<int32_t>(content.size()));
    s.WriteBoolean(true);
    s.WriteStream(CStream(std::vector<uint8_t>(content.begin(), content.end())));
    s.WriteInteger(2);
    s.WriteString("");
    s.WriteBoolean(false);  // no overwrite
    s.WriteBoolean(freedata);
    s.WriteBoolean(true);
    s.SetPosition(0);
    return s;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct IncludeBuiltins : ::testing::Test {
    fs::path dir;
    std::optional<testrun::InFolder> in;
    void SetUp() override {
        dir = testrun::ScratchDir();
        fs::create_directories(dir / "out");
        in.emplace(dir);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        Function_Clear();
        Function_File_Register();
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        CStream s;
        s.WriteInteger(800);
        s.WriteInteger(3);
        s.WriteStreamC(Record("kept.txt", "kept data", false));
        s.WriteStreamC(Record("once.txt", "once data", true));
        s.WriteStreamC(Record("out/deep.txt", "deep data", false));
        s.SetPosition(0);
        ASSERT_TRUE(DataFile_LoadAll(s));
    }
    void TearDown() override {
        SecureMode = false;
        testrun::ResetRuntime();
        in.reset();
    }
    ScriptWorld w;
};

TEST_F(IncludeBuiltins, ExportLocationAndDiscard) {
    ASSERT_TRUE(w.Run("export_include_file('kept.txt'); export_include_file_location('kept.txt', 'out\\copy.txt')").ok);
    EXPECT_EQ(Slurp("kept.txt"), "kept data");
    EXPECT_EQ(Slurp(dir / "out" / "copy.txt"), "kept data");
    // freed after its export: a second export writes nothing
    ASSERT_TRUE(w.Run("export_include_file('once.txt'); export_include_file_location('once.txt', 'again.txt')").ok);
    EXPECT_EQ(Slurp("once.txt"), "once data");
    EXPECT_FALSE(fs::exists("again.txt"));
    ASSERT_TRUE(w.Run("discard_include_file('kept.txt'); export_include_file_location('kept.txt', 'late.txt')").ok);
    EXPECT_FALSE(fs::exists("late.txt"));
    EXPECT_FALSE(DataFile_Get(0)->s_exists);

    // Names compare exactly; each function reports a name that is not included.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"export_include_file('KEPT.txt')", "Trying to export non-existing file."},
        {"export_include_file_location('nothing', 'x.txt')", "Trying to export non-existing file."},
        {"discard_include_file('nothing')", "Trying to discard non-existing file."},
    };
    for (const Case& c : cases) {
        Error_Last.clear();
        ASSERT_TRUE(w.Run(c.code).ok);
        EXPECT_TRUE(EndsWith(Error_Last, c.message)) << c.code << ": " << Error_Last;
    }
    EXPECT_FALSE(fs::exists("x.txt"));
}

TEST_F(IncludeBuiltins, SecureModeRefusesEveryLocation) {
    SecureMode = true;
    for (const char* location : {"plain.txt", "out/sub.txt", "/tmp/abs.txt"}) {
        Error_Last.clear();
        ASSERT_TRUE(w.Run(std::string("export_include_file_location('kept.txt', '") + location + "')").ok);
        EXPECT_TRUE(EndsWith(Error_Last, "In secure mode you cannot export a file to a location.")) << Error_Last;
    }
    EXPECT_FALSE(fs::exists("plain.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "sub.txt"));
    // a name with a folder part is refused for the export by the file's settings too
    Error_Last.clear();
    ASSERT_TRUE(w.Run("export_include_file('out/deep.txt')").ok);
    EXPECT_TRUE(EndsWith(Error_Last, "In secure mode you cannot export a data file to out/deep.txt")) << Error_Last;
    EXPECT_FALSE(fs::exists(dir / "out" / "deep.txt"));
    // the export of a plain name into the working folder stays allowed
    ASSERT_TRUE(w.Run("export_include_file('kept.txt')").ok);
    EXPECT_EQ(Slurp("kept.txt"), "kept data");
    SecureMode = false;
    ASSERT_TRUE(w.Run("export_include_file('out/deep.txt')").ok);
    EXPECT_EQ(Slurp(dir / "out" / "deep.txt"), "deep data");
}

}  // namespace
