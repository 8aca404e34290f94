/*
 * Exercises the platform helpers for files and processes. They split a command line by the Windows
 * quoting rules, create and delete a private run folder for temporary files, and name unused files
 * inside it. They also delete folders without following links, pick the base folder for temporary
 * files, and start external programs without a shell. The TempFolder fixture makes a run folder
 * under a scratch base before each test and deletes it afterwards. Every temp-folder call depends
 * on that state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/Support_File.h"
#include "platform/Platform_Process.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"a\\\\b", {"a\\\\b"}},         // backslashes not before a quote stay
        {"a\\\"b", {"a\"b"}},           // \" is a literal quote
        {"\"a\\\\\" b", {"a\\", "b"}},  // \\" is one backslash, then the quote acts
        {"a\\\\\\\"b", {"a\\\"b"}},     // \\\" is a backslash and a literal quote
        {"\"a\"\"b\"", {"a\"b"}},       // "" inside quotes is a literal quote
        {"\"\"", {""}},                 // an empty quoted argument
        {"\"unterminated arg", {"unterminated arg"}},
        {"x; rm -rf / | y", {"x;", "rm", "-rf", "/", "|", "y"}},  // no shell meaning
    };
    // Each case's source line is streamed into the failure message, so a mismatch shows which
    // input split wrongly.
    for (const auto& c : cases) EXPECT_EQ(Process_SplitCommandLine(c.line), c.args) << c.line;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testrun::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The base is two levels deep and does not exist yet, so the call must create the missing
        // parent folders too.
        ASSERT_TRUE(File_MakeTempDirectory((dir / "base" / "deeper").string()));
    }
    void TearDown() override { File_DeleteTempDirectory(); }
    fs::path dir;
};

TEST_F(TempFolder, RunFolderIsPrivateNewAndUnderTheBase) {
    std::string run = File_TempDirectory();
    EXPECT_EQ(fs::path(run).parent_path(), dir / "base" / "deeper");
    EXPECT_EQ(fs::path(run).filename().string().rfind("vq_ttt_", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(run.c_str(), &st), 0);
    // Only the owner may read, write or enter the run folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second run folder never reuses an existing name.
    std::string first = run;
    ASSERT_TRUE(File_MakeTempDirectory((dir / "base" / "deeper").string()));
    EXPECT_NE(File_TempDirectory(), first);
    EXPECT_TRUE(fs::is_directory(first));
    // Making a second run folder leaves the first one in place, so the test removes it by hand.
    fs::remove(first);
}

TEST_F(TempFolder, UniqueNameIsInsideAndNew) {
    std::string name = File_UniqueTempName(".wav");
    EXPECT_EQ(fs::path(name).parent_path().string(), File_TempDirectory());
    EXPECT_EQ(fs::path(name).extension(), ".wav");
    // Unique names start with 'a', and the file is only named, not created.
    EXPECT_EQ(fs::path(name).filename().string()[0], 'a');
    EXPECT_FALSE(fs::exists(name));
}

// The links inside the run folder are removed as links. The folder and file they point to, and
// everything under them, must survive. Afterwards File_TempDirectory reports an empty path.
TEST_F(TempFolder, DeletingRemovesEverythingInsideButNothingALinkPointsAt) {
    fs::path run = File_TempDirectory();
    fs::path outside = dir / "outside";
    fs::create_directories(outside / "sub");
    Touch(outside / "keep.txt");
    Touch(outside / "sub" / "keep2.txt");
    fs::create_directories(run / "a" / "b");
    Touch(run / "a" / "b" / "f");
    Touch(run / "top");
    fs::create_directory_symlink(outside, run / "link_dir");
    fs::create_symlink(outside / "keep.txt", run / "link_file");
    File_DeleteTempDirectory();
    EXPECT_FALSE(fs::exists(run));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "sub" / "keep2.txt"));
    EXPECT_EQ(File_TempDirectory(), "");
}

TEST_F(TempFolder, DeletingOutsideTheRunFolderLeavesEveryFile) {
    // A sibling whose name begins with the run folder's name is outside it.
    fs::path sibling = File_TempDirectory() + "x";
    fs::create_directories(sibling / "empty");
    fs::create_directories(sibling / "full");
    Touch(sibling / "full" / "f");
    Touch(sibling / "g");
    File_DeleteDirectory(sibling.string());
    // Outside the run folder only empty folders are removed: "empty" goes, while the files and the
    // folder holding one stay.
    EXPECT_FALSE(fs::exists(sibling / "empty"));
    EXPECT_TRUE(fs::exists(sibling / "full" / "f"));
    EXPECT_TRUE(fs::exists(sibling / "g"));
    // A link to a folder is never followed.
    fs::path link = dir / "link";
    fs::create_directory_symlink(File_TempDirectory(), link);
    Touch(fs::path(File_TempDirectory()) / "inner");
    // Deleting through a link to the run folder must not reach the file inside it.
    File_DeleteDirectory(link.string());
    EXPECT_TRUE(fs::exists(fs::path(File_TempDirectory()) / "inner"));
}

// With no tempdir.txt, TMPDIR wins over TEMP, and /tmp is used when neither variable is set.
TEST(TempBase, TempdirTxtThenTheEnvironmentThenTmp) {
    fs::path dir = testrun::ScratchDir("temp_base");
    setenv("TMPDIR", "/from/tmpdir", 1);
    setenv("TEMP", "/from/temp", 1);
    EXPECT_EQ(File_ChooseBase(dir.string(), false), "/from/tmpdir");
    unsetenv("TMPDIR");
    EXPECT_EQ(File_ChooseBase(dir.string(), false), "/from/temp");
    unsetenv("TEMP");
    setenv("TMP", "", 1);
    unsetenv("TMP");
    EXPECT_EQ(File_ChooseBase(dir.string(), false), "/tmp");
    std::ofstream(dir / "tempdir.txt", std::ios::binary) << "/first/line\r\nsecond\n";
    // Only the first line of tempdir.txt counts, with its CRLF ending stripped.
    EXPECT_EQ(File_ChooseBase(dir.string(), false), "/first/line");
    // A game may have written the file: secure mode does not read it.
    EXPECT_EQ(File_ChooseBase(dir.string(), true), "/tmp");

    // A base that cannot be made falls back to /tmp.
    setenv("TMPDIR", "/proc/no/such/base", 1);
    // Making a folder under /proc fails, so the run folder lands under /tmp.
    File_InitTempDirectory();
    EXPECT_EQ(fs::path(File_TempDirectory()).parent_path(), "/tmp");
    File_DeleteTempDirectory();
}

TEST(ExternalPrograms, StartWithoutShellInTheFolderAndWait) {
    fs::path dir = testrun::ScratchDir("execute_program");
    // The argument with blanks stays one argument; ";" and ">" mean nothing.
    ASSERT_TRUE(File_ExecuteProgram("/bin/sh", "-c \"printf '%s|' \\\"$0\\\" \\\"$1\\\" > out.txt\" \"a b\" ;>x",
                                    dir.string(), true));
    // The arguments follow the Windows rules. "a b" stays one argument and becomes $0, and ";>x"
    // reaches the program as the literal $1. The file appears in dir, which shows the program ran
    // in that folder.
    EXPECT_EQ(testrun::ReadText(dir / "out.txt"), "a b|;>x|");
    EXPECT_FALSE(File_ExecuteProgram("/no/such/program", "", dir.string(), true));
    // A working folder that does not exist makes the start fail, even without waiting.
    EXPECT_FALSE(File_ExecuteProgram("/bin/true", "", (dir / "missing").string(), false));
}

TEST(ExternalPrograms, ShellOpenStartsAnExecutableWithItsParameters) {
    fs::path dir = testrun::ScratchDir("execute_shell");
    ASSERT_TRUE(File_ExecuteShell("/bin/sh", "-c \"echo opened > shell.txt\"", dir.string()));
    // The shell open does not wait for the program, so the test polls for up to 200 times 10 ms,
    // first for the file and then for its full text.
    for (int i = 0; i < 200 && !fs::exists(dir / "shell.txt"); ++i) usleep(10000);
    for (int i = 0; i < 200 && testrun::ReadText(dir / "shell.txt") != "opened\n"; ++i) usleep(10000);
    EXPECT_EQ(testrun::ReadText(dir / "shell.txt"), "opened\n");
    EXPECT_FALSE(File_ExecuteShell("", "", dir.string()));
}

}  // namespace
