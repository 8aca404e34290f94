/*
 * Exercises the file built-ins by calling their routines straight from the function table. Each
 * call passes an argument array, and the working folder is a fresh scratch folder whose registry
 * store sits under its own config home. Call finds a name with Function_Find and copies its inputs
 * into a 16-slot array before running the routine. Reports are read from Error_Last: Err returns
 * and clears it, and Reported checks its end. Register clears and fills the table again, which
 * also reads secure mode anew from the preferences key, so tests that change the preferences call
 * it after writing them.
 */
#include "builtins/Function_File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "builtins/Function_Families.h"
#include "core/Runner_Form.h"
#include "platform/Platform_Registry.h"
#include "platform/Platform_System.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Wraps text as a string RValue, so argument lists can mix strings and reals.
RValue S(std::string s) { return RValue(std::move(s)); }

class FileBuiltins : public ::testing::Test {
protected:
    // The working folder is work, which has a sub folder for path cases, and the registry store
    // lives under root/config, away from the user's own.
    void SetUp() override {
        i_root = testrun::ScratchDir().string();
        fs::create_directories(i_root + "/work/sub");
        ::setenv("XDG_CONFIG_HOME", (i_root + "/config").c_str(), 1);
        i_in.emplace(i_root + "/work");
        Register();
    }
    void TearDown() override {
        Function_Clear();  // closes nothing by itself; the next Register does
        // Resetting InFolder returns to the previous working folder.
        i_in.reset();
    }

    // Error_Last is cleared after registering, so each test starts without a report.
    static void Register() {
        Function_Clear();
        Function_File_Register();
        Error_Last.clear();
    }

    // Writes the Warning DWORD under the preferences key, plus the running DWORD when one is
    // given. With nullopt that value stays unwritten, which differs from writing 0.
    static void SetPreferences(uint32_t warning, std::optional<uint32_t> running) {
        const std::string key = "Software\\Vantrel\\Version 8.1\\Preferences";
        Registry_WriteValue(TRegistryRoot::CurrentUser, key, "Warning", RRegistryValue::DWord(warning));
        if (running)
            Registry_WriteValue(TRegistryRoot::CurrentUser, key, "VantrelRunning", RRegistryValue::DWord(*running));
    }

    // An unknown name is a non-fatal failure and returns an empty value. The routine gets a null
    // self and other and the count of given inputs.
    static RValue Call(const char* name, std::vector<RValue> in = {}) {
        int id = -1;
        EXPECT_TRUE(Function_Find(name, id)) << name;
        if (id < 0) return {};
        RValue args[16];
        for (std::size_t i = 0; i < in.size(); ++i) args[i] = in[i];
        RValue result;
        Error_Aborting = false;  // the headless error form answers Abort
        Function_Get(id).f_routine(nullptr, nullptr, static_cast<int>(in.size()), args, result);
        return result;
    }

    // The last report, then forgotten.
    static std::string Err() {
        std::string e = Error_Last;
        Error_Last.clear();
        return e;
    }
    // Reports carry a header before the message, so only the end is compared. A mismatch is
    // recorded with both texts, and the report is cleared either way.
    static bool Reported(const std::string& message) {
        std::string e = Err();
        bool found = e.size() >= message.size() && e.compare(e.size() - message.size(), message.size(), message) == 0;
        if (!found) ADD_FAILURE() << "expected report \"" << message << "\", got \"" << e << "\"";
        return found;
    }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Truncates first, so the file holds exactly the given bytes.
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string i_root;
    std::optional<testrun::InFolder> i_in;
};

// The family has 79 rows in a fixed order. An argument count of -1 marks a variable count:
// disk_size is called later with no argument and with one.
TEST_F(FileBuiltins, RowsInOrderWithTheirArgumentCounts) {
    ASSERT_EQ(Function_Count(), 79);
    EXPECT_EQ(Function_Get(0).f_name, "file_bin_open");
    EXPECT_EQ(Function_Get(50).f_name, "discard_include_file");
    EXPECT_EQ(Function_Get(51).f_name, "execute_program");
    EXPECT_EQ(Function_Get(77).f_name, "disk_free");
    EXPECT_EQ(Function_Get(78).f_name, "disk_size");
    EXPECT_EQ(Function_ArgCount(78), -1);
    EXPECT_EQ(Function_ArgCount(0), 2);
    int id;
    ASSERT_TRUE(Function_Find("ini_read_real", id));
    EXPECT_EQ(Function_ArgCount(id), 3);
    ASSERT_TRUE(Function_Find("file_find_next", id));
    EXPECT_EQ(Function_ArgCount(id), 0);
}

// The first text handle is 1. Strings are written as raw bytes with no space, and each real
// follows a space. Whole reals print bare (3, 7), others with six decimals cut (2.3 gives
// 2.299999, 0.9999999 gives 0.999999). ±0.0000001 print as 0 and -0.
TEST_F(FileBuiltins, TextWritersProduceExactBytes) {
    RValue f = Call("file_text_open_write", {S("out.txt")});
    EXPECT_EQ(f.val, 1);
    Call("file_text_write_string", {f, S("h\xc3\xa9llo")});
    for (double x : {3.0, 2.5, -2.5, 0.0000001, 0.1, 7.0, 2.3, 0.9999999, -0.0000001})
        Call("file_text_write_real", {f, x});
    Call("file_text_writeln", {f});
    Call("file_text_close", {f});
    EXPECT_EQ(Slurp("out.txt"), "h\xc3\xa9llo 3 2.500000 -2.500000 0 0.100000 7 2.299999 0.999999 -0\r\n");

    // Append by handle and the implicit append both add at the end, while file_open_write empties
    // the file first.
    RValue g = Call("file_text_open_append", {S("out.txt")});
    Call("file_text_write_string", {g, S("x")});
    Call("file_text_writeln", {g});
    Call("file_text_close", {g});
    Call("file_open_append", {S("out.txt")});
    Call("file_write_real", {12.5});
    Call("file_writeln");
    Call("file_close");
    EXPECT_EQ(Slurp("out.txt"),
              "h\xc3\xa9llo 3 2.500000 -2.500000 0 0.100000 7 2.299999 0.999999 -0\r\nx\r\n 12.500000\r\n");
    Call("file_open_write", {S("out.txt")});
    Call("file_write_string", {S("a")});
    Call("file_close");
    EXPECT_EQ(Slurp("out.txt"), "a");
    EXPECT_EQ(Err(), "");
}

// Six decimals are cut, not rounded, from the real's own binary value; the
// reader sums the digits one by one. Texts worked out with Python's floats.
TEST_F(FileBuiltins, RealsWrittenWithSixDecimalsCutAndReadBackDigitByDigit) {
    const struct {
        double x;
        const char* text;
        double back;
    } cases[] = {
        {3.14159, " 3.141589", 3.141589},
        {123.456789, " 123.456789", 123.456789},
        {1e6 + 0.5, " 1000000.500000", 1000000.5},
        {-0.000001, " -0.000001", -0.000001},
        {2147483647.25, " 2147483647.250000", 2147483647.25},
        {99.9999996, " 99.999999", 99.999999},
        {1e-9, " 0", 0},
    };
    // Each real gets its own CRLF line. 99.9999996 is cut to 99.999999 rather than rounded to 100,
    // and 1e-9 prints " 0".
    RValue f = Call("file_text_open_write", {S("reals.txt")});
    std::string expected;
    for (const auto& c : cases) {
        Call("file_text_write_real", {f, c.x});
        Call("file_text_writeln", {f});
        expected += std::string(c.text) + "\r\n";
    }
    Call("file_text_close", {f});
    EXPECT_EQ(Slurp("reals.txt"), expected);
    RValue r = Call("file_text_open_read", {S("reals.txt")});
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(Call("file_text_read_real", {r}).val, c.back) << c.text;
        Call("file_text_readln", {r});
    }
    // eof is 1 once the last line has been passed.
    EXPECT_EQ(Call("file_text_eof", {r}).val, 1);
    // Digit by digit: 0.1 + 0.02 + 0.003 is not the real nearest to 0.123.
    Put("sum.txt", "0.123\n");
    RValue g = Call("file_text_open_read", {S("sum.txt")});
    // The digits are summed one by one, so the result equals 0.1 + 0.02 + 0.003 exactly, not the
    // nearest real to 0.123.
    EXPECT_EQ(Call("file_text_read_real", {g}).val, 0.1 + 0.02 + 0.003);
}

TEST_F(FileBuiltins, TextReadersFollowLineAndCtrlZRules) {
    // Line one is closed by CRLF, line two by CR alone and line three by LF. A Ctrl+Z ends the
    // file before "after".
    Put("in.txt", "  -3,25abc\r\n1.2.3\rline one\nlast\x1A"
                  "after");
    RValue f = Call("file_text_open_read", {S("in.txt")});
    // Leading blanks are skipped and a comma serves as the decimal point, giving -3.25. The reader
    // then uses up one more character, the "a".
    EXPECT_DOUBLE_EQ(Call("file_text_read_real", {f}).val, -3.25);
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "bc");  // the "a" was consumed
    EXPECT_EQ(Call("file_text_eoln", {f}).val, 1);
    EXPECT_EQ(Call("file_text_eof", {f}).val, 0);
    Call("file_text_readln", {f});
    // 1.2.3 reads as 1.2, and the second dot is taken with it, leaving "3".
    EXPECT_DOUBLE_EQ(Call("file_text_read_real", {f}).val, 1.2);
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "3");
    Call("file_text_readln", {f});  // CR alone
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "line one");
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "");  // still at the line end
    Call("file_text_readln", {f});
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "last");
    EXPECT_EQ(Call("file_text_eof", {f}).val, 1);  // Ctrl+Z ends the file
    // After the Ctrl+Z, readln moves nowhere and "after" is never read.
    Call("file_text_readln", {f});
    EXPECT_EQ(Call("file_text_read_string", {f}).str, "");
    EXPECT_EQ(Call("file_text_eof", {f}).val, 1);
    EXPECT_EQ(Err(), "");

    // A minus followed by a blank still applies to the next number, giving -1. Then comes 2, and
    // then the line end.
    Put("neg.txt", "- 1 2\n");
    Call("file_open_read", {S("neg.txt")});
    EXPECT_EQ(Call("file_read_real").val, -1);
    EXPECT_EQ(Call("file_read_real").val, 2);
    EXPECT_EQ(Call("file_eoln").val, 1);
    Call("file_readln");
    EXPECT_EQ(Call("file_eof").val, 1);
    EXPECT_EQ(Err(), "");
}

// The messages differ by function family ("File is not opened" against "File not opened"), so each
// is checked word for word.
TEST_F(FileBuiltins, ReportsOfUnopenedAndMissingFiles) {
    EXPECT_EQ(Call("file_text_open_read", {S("missing.txt")}).val, -1);
    EXPECT_EQ(Err(), "");  // no report for a missing file
    Call("file_text_read_string", {1.0});
    Reported("File is not opened for reading.");
    Call("file_read_string");
    Reported("File not opened for reading.");
    Call("file_eof");
    Reported("File is not opened for reading.");
    Call("file_write_string", {S("x")});
    Reported("File not opened for writing.");
    // Handle 33 is outside the 32 slots and is reported, while closing the unused handle 5 is
    // silent.
    Call("file_text_close", {33.0});
    Reported("Trying to close unexisting text file.");
    Call("file_text_close", {5.0});
    EXPECT_EQ(Err(), "");
    Call("file_bin_close", {1.0});
    Reported("Trying to close unopened file.");
    Call("file_bin_rewrite", {0.0});
    Reported("Trying to rewrite unopened file.");
    Call("file_bin_read_byte", {1.0});
    Reported("File is not opened.");
    // A reading file is not a writing one.
    Put("r.txt", "x");
    RValue f = Call("file_text_open_read", {S("r.txt")});
    Call("file_text_write_string", {f, S("y")});
    Reported("File not opened for writing.");
    EXPECT_EQ(Slurp("r.txt"), "x");
}

// Text reading and writing share slots 1 to 32, handed out in order.
TEST_F(FileBuiltins, TheThirtyThirdOpenIsRefused) {
    Put("t.txt", "x");
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(Call("file_text_open_read", {S("t.txt")}).val, i);
    EXPECT_EQ(Call("file_text_open_read", {S("t.txt")}).val, -1);
    Reported("Cannot open another file (maximum exceeded).");
    EXPECT_EQ(Call("file_text_open_write", {S("w.txt")}).val, -1);
    Reported("Cannot open another file (maximum exceeded).");
    // binary slots are counted apart, and the implicit file too
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(Call("file_bin_open", {S("t.txt"), 0.0}).val, i);
    EXPECT_EQ(Call("file_bin_open", {S("t.txt"), 0.0}).val, -1);
    Reported("Cannot open another file (maximum exceeded).");
    Call("file_open_read", {S("t.txt")});
    // The implicit file is outside the slots and still opens with all 64 in use.
    EXPECT_EQ(Call("file_read_string").str, "x");
    // a freed slot is the next one handed out
    Call("file_text_close", {7.0});
    EXPECT_EQ(Call("file_text_open_read", {S("t.txt")}).val, 7);
}

// Mode 0 reads and creates a missing file, mode 1 writes and mode 2 reads and writes. Reading an
// empty file or writing in mode 0 each reports.
TEST_F(FileBuiltins, BinaryFilesReadAndWriteBytes) {
    EXPECT_EQ(Call("file_bin_open", {S("new.bin"), 0.0}).val, 1);  // mode 0 makes a missing file
    EXPECT_TRUE(fs::exists("new.bin"));
    EXPECT_EQ(Call("file_bin_size", {1.0}).val, 0);
    Call("file_bin_read_byte", {1.0});
    Reported("Error reading byte.");
    Call("file_bin_write_byte", {1.0, 5.0});
    Reported("Error writing byte.");  // read-only
    Call("file_bin_close", {1.0});

    RValue w = Call("file_bin_open", {S("new.bin"), 1.0});
    // Bytes keep their low 8 bits after rounding with ties to even: 321 gives 0x41 and -1 gives
    // 0xff, while 2.5 gives 2 and 3.5 gives 4.
    for (double b : {0.0, 255.0, 321.0, -1.0, 2.5, 3.5}) Call("file_bin_write_byte", {w, b});
    Call("file_bin_close", {w});
    EXPECT_EQ(Slurp("new.bin"), std::string("\x00\xff\x41\xff\x02\x04", 6));

    // An existing file opens at position 0 without being emptied.
    RValue rw = Call("file_bin_open", {S("new.bin"), 2.0});
    EXPECT_EQ(Call("file_bin_position", {rw}).val, 0);
    EXPECT_EQ(Call("file_bin_size", {rw}).val, 6);
    EXPECT_EQ(Call("file_bin_read_byte", {rw}).val, 0);
    Call("file_bin_write_byte", {rw, 7.0});
    // One byte read and one written leave the position at 2.
    EXPECT_EQ(Call("file_bin_position", {rw}).val, 2);
    Call("file_bin_seek", {rw, 5.0});
    EXPECT_EQ(Call("file_bin_read_byte", {rw}).val, 4);
    // At position 6, the end of the file, a read reports, and so does a negative seek.
    Call("file_bin_read_byte", {rw});
    Reported("Error reading byte.");
    Call("file_bin_seek", {rw, -1.0});
    Reported("Error seeking.");
    Call("file_bin_seek", {rw, 0.0});
    EXPECT_EQ(Call("file_bin_read_byte", {rw}).val, 0);
    EXPECT_EQ(Call("file_bin_read_byte", {rw}).val, 7);
    Call("file_bin_close", {rw});
    EXPECT_EQ(Slurp("new.bin"), std::string("\x00\x07\x41\xff\x02\x04", 6));

    rw = Call("file_bin_open", {S("new.bin"), 2.0});
    Call("file_bin_seek", {rw, 3.0});
    // Rewrite empties the file and moves to 0, so one write leaves a size of 1.
    Call("file_bin_rewrite", {rw});
    EXPECT_EQ(Call("file_bin_position", {rw}).val, 0);
    Call("file_bin_write_byte", {rw, 9.0});
    EXPECT_EQ(Call("file_bin_size", {rw}).val, 1);
    Call("file_bin_close", {rw});
    EXPECT_EQ(Slurp("new.bin"), "\x09");
    // Emptying a file opened for reading makes it writable.
    RValue r = Call("file_bin_open", {S("new.bin"), 0.0});
    Call("file_bin_rewrite", {r});
    Call("file_bin_write_byte", {r, 1.0});
    Call("file_bin_close", {r});
    EXPECT_EQ(Slurp("new.bin"), "\x01");
    EXPECT_EQ(Err(), "");
}

// Secure mode is on only when Warning is 1 and the running value is absent or 1. The config folder
// is removed before each case, so no value from the previous case stays.
TEST_F(FileBuiltins, SecureModeIsReadOnceFromThePreferences) {
    struct {
        uint32_t warning;
        std::optional<uint32_t> running;
        bool secure;
    } cases[] = {{1, std::nullopt, true}, {1, 1, true}, {1, 0, false}, {0, 1, false}, {0, std::nullopt, false}};
    EXPECT_FALSE(SecureMode);  // no key at all
    for (const auto& c : cases) {
        fs::remove_all(i_root + "/config");
        SetPreferences(c.warning, c.running);
        Register();
        EXPECT_EQ(SecureMode, c.secure) << c.warning << " " << c.running.value_or(99);
    }

    // A store that cannot be read in full never turns secure mode off by its
    // damage: the key's own lines count when they all read, else it is on.
    // The store is left as it is and its message goes to standard error.
    const std::string head = "REGISTRY 1\n", prefs = "K Software\\Vantrel\\Version%208.1\\Preferences\n";
    const std::string other = "K Software\\Other\nS a bad%zz\n";  // a damaged line of another key
    const struct {
        std::string store;
        bool secure;
    } damaged[] = {
        {"garbage", true},
        {head + other + prefs + "D Warning 1\nEND\n", true},
        {head + other + prefs + "D Warning 0\nEND\n", false},
        {head + prefs + "D Warning 0\nD VantrelRunning x\nEND\n", true},    // a value of the key itself
        {head + prefs + "D Warning 0\nS broken%\nEND\n", true},             // a line that may have been a key
        {head + "K bad%key\nD Warning 0\nK Software\\Other\nEND\n", true},  // a key line lost
        {head + prefs + "D Warning 0\n", true},                             // lines lost at the end
        {head + "K Software\\Other\nD x 1\nEND", true},                     // an unfinished last line
    };
    // For each damaged store the registration's standard error is captured. It must name the store
    // and a line, and the store's bytes must stay unchanged.
    const std::string store = Registry_StorePath(TRegistryRoot::CurrentUser);
    for (const auto& c : damaged) {
        Put(store, c.store);
        testing::internal::CaptureStderr();
        Register();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(SecureMode, c.secure) << c.store;
        EXPECT_NE(err.find("runner: The registry store " + store + " is damaged (line "), std::string::npos) << err;
        EXPECT_EQ(Slurp(store), c.store);
    }
    // A store that cannot be read at all: secure mode on.
    fs::remove(store);
    // A directory in the store's place cannot be read as a file.
    fs::create_directory(store);
    testing::internal::CaptureStderr();
    Register();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("runner: Cannot read the registry store"), std::string::npos);
    EXPECT_TRUE(SecureMode);
    fs::remove(store);
}

// Warning 1 with no running value turns secure mode on. Each row gives a function, its arguments,
// the ending its report must have, and a path or "reg:" key that must not appear.
TEST_F(FileBuiltins, SecureModeRefusesEverythingOutsideTheGameFolder) {
    Game_Id = 55;
    SetPreferences(1, std::nullopt);
    Register();
    ASSERT_TRUE(SecureMode);
    Put("a.txt", "A");
    Put("sub/keep.txt", "K");
    auto cu = TRegistryRoot::CurrentUser;
    struct Row {
        const char* function;
        std::vector<RValue> args;
        std::string report;        // empty: refused without a report of its own
        std::string mustNotExist;  // a file, or "reg:" and a key
    };
    // The rows cover subfolders with either slash, "..", and an absolute path through "..". The
    // binary read of a missing file fails only as a missing file, because reading is allowed.
    // registry_exists_ext is refused silently and creates no key.
    const Row rows[] = {
        {"file_bin_open", {S("sub/w.bin"), 1.0}, "In secure mode you cannot write file sub/w.bin", "sub/w.bin"},
        {"file_bin_open", {S("sub/w.bin"), 2.0}, "In secure mode you cannot write file sub/w.bin", "sub/w.bin"},
        {"file_bin_open", {S("sub\\r.bin"), 0.0}, "Error opening binary file.", "sub/r.bin"},
        {"file_text_open_write", {S("sub/t.txt")}, "In secure mode you cannot write file sub/t.txt", "sub/t.txt"},
        {"file_text_open_append",
         {S("sub\\u.txt")},
         "In secure mode you cannot append to file sub\\u.txt",
         "sub/u.txt"},
        {"file_open_write", {S("../v.txt")}, "In secure mode you cannot write file ../v.txt", "../v.txt"},
        {"file_open_append",
         {S("/tmp/../" + i_root + "/x.txt")},
         "In secure mode you cannot append to file /tmp/../" + i_root + "/x.txt",
         i_root + "/x.txt"},
        {"file_copy",
         {S("a.txt"), S("sub/c.txt")},
         "In Secure mode you cannot copy file a.txt to sub/c.txt",
         "sub/c.txt"},
        {"file_rename",
         {S("a.txt"), S("sub/d.txt")},
         "In Secure mode you cannot rename file a.txt into sub/d.txt",
         "sub/d.txt"},
        {"directory_create", {S("sub/dir")}, "In Secure mode you cannot create directory sub/dir", "sub/dir"},
        {"execute_program",
         {S("/bin/touch"), S("sub/p.txt"), 1.0},
         "In Secure mode you cannot execute program /bin/touch",
         "sub/p.txt"},
        {"execute_shell",
         {S("/bin/touch"), S("sub/q.txt")},
         "In Secure mode you cannot execute program /bin/touch",
         "sub/q.txt"},
        {"registry_write_string_ext",
         {S("Software\\Other"), S("n"), S("v")},
         "In Secure mode you cannot write registry entries in Software\\Other",
         "reg:Software\\Other"},
        {"registry_write_real_ext",
         {S("Software\\Other"), S("n"), 1.0},
         "In Secure mode you cannot write registry entries in Software\\Other",
         "reg:Software\\Other"},
        {"registry_exists_ext", {S("Software\\Probe"), S("n")}, "", "reg:Software\\Probe"},
    };
    for (const Row& row : rows) {
        Call(row.function, row.args);
        std::string e = Err();
        EXPECT_TRUE(e.size() >= row.report.size() &&
                    e.compare(e.size() - row.report.size(), row.report.size(), row.report) == 0)
            << row.function << ": " << e;
        // An empty expected report means nothing at all may be reported.
        if (row.report.empty()) {
            EXPECT_EQ(e, "") << row.function;
        }
        // The "reg:" prefix makes the check a registry key check; otherwise it is a file path.
        if (row.mustNotExist.rfind("reg:", 0) == 0) {
            EXPECT_FALSE(Registry_KeyExists(cu, row.mustNotExist.substr(4))) << row.function;
        } else {
            EXPECT_FALSE(fs::exists(row.mustNotExist)) << row.function;
        }
    }
    Call("file_delete", {S("sub/keep.txt")});
    Reported("In Secure mode you cannot delete file sub/keep.txt");
    // A read-only open of a path is allowed, but rewrite, which would empty the file, is refused
    // and the file keeps "K".
    RValue kept = Call("file_bin_open", {S("sub/keep.txt"), 0.0});  // reading is allowed ...
    Call("file_bin_rewrite", {kept});                               // ... emptying is not
    Reported("In secure mode you cannot write file sub/keep.txt");
    Call("file_bin_close", {kept});
    EXPECT_EQ(Slurp("sub/keep.txt"), "K");
    EXPECT_TRUE(fs::exists("sub/keep.txt"));
    EXPECT_TRUE(fs::exists("a.txt"));

    // An ini file with a path may be read but never written.
    Put("sub/i.ini", "; kept\r\n[s]\r\nk=1\r\n");
    // An ini file with a path is read normally. Each writing call is refused, and closing leaves
    // the file byte for byte as it was.
    Call("ini_open", {S("sub/i.ini")});
    EXPECT_EQ(Call("ini_read_string", {S("s"), S("k"), S("")}).str, "1");
    Call("ini_write_string", {S("s"), S("k"), S("2")});
    Reported("In secure mode you cannot write file sub/i.ini");
    Call("ini_write_real", {S("s"), S("k"), 2.0});
    Reported("In secure mode you cannot write file sub/i.ini");
    Call("ini_key_delete", {S("s"), S("k")});
    Reported("In secure mode you cannot write file sub/i.ini");
    Call("ini_section_delete", {S("s")});
    Reported("In secure mode you cannot write file sub/i.ini");
    Call("ini_close");
    EXPECT_EQ(Slurp("sub/i.ini"), "; kept\r\n[s]\r\nk=1\r\n");
    // An ini write to a new path is refused too, and the file is never created.
    Call("ini_open", {S("sub/j.ini")});
    Call("ini_write_string", {S("s"), S("k"), S("2")});
    Reported("In secure mode you cannot write file sub/j.ini");
    Call("ini_close");
    EXPECT_FALSE(fs::exists("sub/j.ini"));

    // What stays allowed: bare names, reading with a path, the game's own key.
    EXPECT_EQ(Call("file_text_open_write", {S("bare.txt")}).val, 1);
    // Handle 1 is free again because the earlier kept handle was closed.
    EXPECT_EQ(Call("file_bin_open", {S("sub/keep.txt"), 0.0}).val, 1);
    EXPECT_EQ(Call("file_bin_read_byte", {1.0}).val, 'K');
    Call("file_copy", {S("a.txt"), S("b.txt")});
    EXPECT_EQ(Slurp("b.txt"), "A");
    Call("registry_write_string", {S("n"), S("v")});
    EXPECT_EQ(Call("registry_read_string", {S("n")}).str, "v");
    EXPECT_EQ(Call("registry_exists", {S("n")}).val, 1);
    Call("ini_open", {S("k.ini")});
    Call("ini_write_string", {S("s"), S("k"), S("3")});
    EXPECT_EQ(Slurp("k.ini"), "[s]\r\nk=3\r\n");
    EXPECT_EQ(Err(), "");
}

// file_copy accepts backslashes and replaces its target, while file_rename never replaces one.
// file_delete leaves directories alone, and directory_create makes every missing level.
TEST_F(FileBuiltins, FilesAndDirectories) {
    Put("a.txt", "A");
    EXPECT_EQ(Call("file_exists", {S("a.txt")}).val, 1);
    EXPECT_EQ(Call("file_exists", {S("sub")}).val, 0);  // a directory is no file
    EXPECT_EQ(Call("directory_exists", {S("sub")}).val, 1);
    Call("file_copy", {S("a.txt"), S("sub\\b.txt")});
    EXPECT_EQ(Slurp("sub/b.txt"), "A");
    Put("c.txt", "C");
    Call("file_copy", {S("c.txt"), S("sub/b.txt")});  // replaces
    EXPECT_EQ(Slurp("sub/b.txt"), "C");
    Call("file_rename", {S("a.txt"), S("sub/b.txt")});  // never replaces
    EXPECT_EQ(Slurp("sub/b.txt"), "C");
    Call("file_rename", {S("a.txt"), S("d.txt")});
    EXPECT_FALSE(fs::exists("a.txt"));
    EXPECT_EQ(Slurp("d.txt"), "A");
    Call("file_delete", {S("sub")});
    EXPECT_TRUE(fs::exists("sub"));  // never a directory
    Call("file_delete", {S("d.txt")});
    EXPECT_FALSE(fs::exists("d.txt"));
    Call("directory_create", {S("x\\y\\z")});
    EXPECT_TRUE(fs::is_directory("x/y/z"));
    // A missing file answers -1. Mask 16 answers 1 only for a directory, mask 32 answers 1 for the
    // plain file, and mask 1 follows the missing owner write permission.
    EXPECT_EQ(Call("file_attributes", {S("missing"), 63.0}).val, -1);
    EXPECT_EQ(Call("file_attributes", {S("x"), 16.0}).val, 1);
    EXPECT_EQ(Call("file_attributes", {S("c.txt"), 16.0}).val, 0);
    EXPECT_EQ(Call("file_attributes", {S("c.txt"), 32.0}).val, 1);
    fs::permissions("c.txt", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(Call("file_attributes", {S("c.txt"), 1.0}).val, 1);
    EXPECT_EQ(Err(), "");
}

// Masks match without regard to case, and "*.*" also matches names with no dot. Dot names appear
// only with attribute 2, and directories, including . and .., only with 16. Results come in
// case-insensitive order, and a mask with a folder yields bare names.
TEST_F(FileBuiltins, FindWithWindowsWildcards) {
    for (const char* name : {"b.TXT", "a.txt", "noext", ".hidden", "sub/inner.txt"}) Put(name, "");
    fs::create_directory("Dir.d");
    auto all = [](const char* mask, double attr) {
        std::vector<std::string> names;
        for (std::string n = Call("file_find_first", {S(mask), attr}).str; !n.empty(); n = Call("file_find_next").str)
            names.push_back(n);
        return names;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(all("*.*", 0), (V{"a.txt", "b.TXT", "noext"}));
    EXPECT_EQ(all("*.txt", 0), (V{"a.txt", "b.TXT"}));
    EXPECT_EQ(all("?.txt", 0), (V{"a.txt", "b.TXT"}));
    EXPECT_EQ(all("noext.*", 0), (V{"noext"}));
    EXPECT_EQ(all("*", 16), (V{".", "..", "a.txt", "b.TXT", "Dir.d", "noext", "sub"}));
    EXPECT_EQ(all("*", 2), (V{".hidden", "a.txt", "b.TXT", "noext"}));
    EXPECT_EQ(all("sub\\*.TXT", 0), (V{"inner.txt"}));
    EXPECT_EQ(all("nothing*", 0), V{});
    // An empty mask finds nothing, and find_next after find_close answers "".
    EXPECT_EQ(all("", 0), V{});
    Call("file_find_first", {S("*.txt"), 0.0});
    Call("file_find_close");
    EXPECT_EQ(Call("file_find_next").str, "");
}

TEST_F(FileBuiltins, FileNameHelpers) {
    // Both slashes separate folders and "C:" alone is a drive. Dots inside folder names are no
    // extension, only the last dot counts (".gz"), and a trailing dot is an extension of its own.
    // An empty new extension removes the old one.
    struct {
        const char* name;
        const char* in;
        const char* arg;
        const char* out;
    } cases[] = {
        {"filename_name", "C:\\games\\data.txt", nullptr, "data.txt"},
        {"filename_name", "dir/sub/file.x", nullptr, "file.x"},
        {"filename_name", "C:file", nullptr, "file"},
        {"filename_path", "C:\\games\\data.txt", nullptr, "C:\\games\\"},
        {"filename_path", "plain", nullptr, ""},
        {"filename_path", "/home/x/y", nullptr, "/home/x/"},
        {"filename_dir", "C:\\games\\data.txt", nullptr, "C:\\games"},
        {"filename_dir", "C:\\", nullptr, "C:\\"},
        {"filename_dir", "\\\\srv\\", nullptr, "\\\\srv"},
        {"filename_dir", "a\\\\b", nullptr, "a\\\\"},
        {"filename_dir", "/home/x/y", nullptr, "/home/x"},
        {"filename_drive", "C:\\games", nullptr, "C:"},
        {"filename_drive", "\\\\server\\share\\dir\\f", nullptr, "\\\\server\\share"},
        {"filename_drive", "\\\\server\\share", nullptr, "\\\\server\\share"},
        {"filename_drive", "games\\x", nullptr, ""},
        {"filename_ext", "C:\\my.dir\\file", nullptr, ""},
        {"filename_ext", "my.dir/file", nullptr, ""},
        {"filename_ext", "a\\b.tar.gz", nullptr, ".gz"},
        {"filename_ext", "noext.", nullptr, "."},
        {"filename_change_ext", "a\\b.txt", ".dat", "a\\b.dat"},
        {"filename_change_ext", "my.dir\\file", ".dat", "my.dir\\file.dat"},
        {"filename_change_ext", "x.y", "", "x"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args{S(c.in)};
        if (c.arg) args.push_back(S(c.arg));
        EXPECT_EQ(Call(c.name, args).str, c.out) << c.name << "(" << c.in << ")";
    }
}

// registry_exists creates the game's key as a side effect. Value names compare without regard to
// case, and reads are strict about type: a real read of a string answers 0, and a string read of a
// real answers "".
TEST_F(FileBuiltins, RegistryOfTheGameAndOfAChosenRoot) {
    Game_Id = 1234;
    auto cu = TRegistryRoot::CurrentUser;
    EXPECT_EQ(Call("registry_exists", {S("score")}).val, 0);  // creates the key
    EXPECT_TRUE(Registry_KeyExists(cu, "Software\\Vantrel\\1234"));
    Call("registry_write_real", {S("score"), 2.5});
    Call("registry_write_string", {S("name"), S("Ann")});
    EXPECT_EQ(Call("registry_read_real", {S("SCORE")}).val, 2.5);
    EXPECT_EQ(Call("registry_read_string", {S("Name")}).str, "Ann");
    EXPECT_EQ(Call("registry_read_real", {S("name")}).val, 0);      // a string is no real
    EXPECT_EQ(Call("registry_read_string", {S("score")}).str, "");  // a real is no string
    EXPECT_EQ(Registry_ReadValue(cu, "Software\\Vantrel\\1234", "score")->data, RRegistryValue::Real(2.5).data);

    // Root 1 is the local machine. Root 7 is answered as the current user, which the read of the
    // key written under the local machine shows by answering "".
    Call("registry_set_root", {1.0});
    Call("registry_write_string_ext", {S("Software\\Mine"), S("k"), S("lm")});
    EXPECT_EQ(Registry_ReadValue(TRegistryRoot::LocalMachine, "Software\\Mine", "k")->data, "lm");
    EXPECT_EQ(Call("registry_exists_ext", {S("Software\\Made"), S("k")}).val, 0);
    EXPECT_TRUE(Registry_KeyExists(TRegistryRoot::LocalMachine, "Software\\Made"));
    Call("registry_set_root", {7.0});  // the current user
    EXPECT_EQ(Call("registry_read_string_ext", {S("Software\\Mine"), S("k")}).str, "");
    Call("registry_write_real_ext", {S("Software\\Mine"), S("k"), -1.5});
    // Key and value names in the ext calls also ignore case.
    EXPECT_EQ(Call("registry_read_real_ext", {S("software\\mine"), S("K")}).val, -1.5);
    EXPECT_EQ(Call("registry_exists_ext", {S("Software\\Mine"), S("k")}).val, 1);
    // A read of a missing key does not create it, unlike registry_exists_ext.
    Call("registry_read_string_ext", {S("Software\\NotMade"), S("k")});
    EXPECT_FALSE(Registry_KeyExists(cu, "Software\\NotMade"));
    EXPECT_EQ(Err(), "");

    // A second run of the same game sees the values.
    Register();
    EXPECT_EQ(Call("registry_read_real", {S("score")}).val, 2.5);

    // A damaged store is reported, reads as nothing, and is left alone.
    std::string path = Registry_StorePath(cu);
    // The last line is unfinished, so the store is damaged. Reads answer 0, and both the read and
    // the write report it while the file stays unchanged.
    Put(path, "REGISTRY 1\nK Software\\Vantrel\\1234\nS score");
    EXPECT_EQ(Call("registry_read_real", {S("score")}).val, 0);
    EXPECT_NE(Err().find("is damaged"), std::string::npos);
    Call("registry_write_real", {S("score"), 3.0});
    EXPECT_NE(Err().find("is damaged"), std::string::npos);
    EXPECT_EQ(Slurp(path), "REGISTRY 1\nK Software\\Vantrel\\1234\nS score");
}

// Before ini_open, reads, writes and changes each report, with wording that depends on the kind of
// call.
TEST_F(FileBuiltins, IniFilesWriteOnlyWhatChanged) {
    Call("ini_read_string", {S("s"), S("k"), S("d")});
    Reported("Trying to read from undefined INI file");
    Call("ini_section_exists", {S("s")});
    Reported("Trying to read from undefined INI file");
    Call("ini_write_real", {S("s"), S("k"), 1.0});
    Reported("Trying to write to undefined INI file");
    Call("ini_section_delete", {S("s")});
    Reported("Trying to change undefined INI file");

    Call("ini_open", {S("none.ini")});
    EXPECT_EQ(Call("ini_read_string", {S("s"), S("k"), S("dflt")}).str, "dflt");
    EXPECT_EQ(Call("ini_read_real", {S("s"), S("k"), -0.25}).val, -0.25);
    Call("ini_close");
    // Reads of a missing file answer their defaults, and with nothing changed no file is written.
    EXPECT_FALSE(fs::exists("none.ini"));  // nothing changed, nothing written

    const std::string original = "; settings\n[Video]\nFull=1 ; yes\n\n[Sound]\nvol=1,5E-3\na=2.5.1\nb=-3\nc= 5\n";
    Put("game.ini", original);
    Call("ini_open", {S("game.ini")});
    // Section and key names ignore case. "1,5E-3" reads with the comma as the decimal point,
    // "2.5.1" stops at 2.5, and a value beginning with a blank reads as 0, not as the default.
    EXPECT_DOUBLE_EQ(Call("ini_read_real", {S("sound"), S("VOL"), 0.0}).val, 0.0015);
    EXPECT_EQ(Call("ini_read_real", {S("sound"), S("a"), 0.0}).val, 2.5);
    EXPECT_EQ(Call("ini_read_real", {S("sound"), S("b"), 0.0}).val, -3);
    EXPECT_EQ(Call("ini_read_real", {S("sound"), S("c"), 9.0}).val, 0);  // a value that begins with a blank
    EXPECT_EQ(Call("ini_key_exists", {S("VIDEO"), S("full")}).val, 1);
    EXPECT_EQ(Call("ini_key_exists", {S("VIDEO"), S("; settings")}).val, 0);
    EXPECT_EQ(Call("ini_section_exists", {S("Nope")}).val, 0);
    // Writing the value already present is no change, so the LF endings and comments survive.
    Call("ini_write_string", {S("Video"), S("full"), S("1 ; yes")});  // the same value: no change
    Call("ini_close");
    EXPECT_EQ(Slurp("game.ini"), original);

    Call("ini_open", {S("game.ini")});
    // The first real change rewrites the whole file with CRLF endings at once, before close. A new
    // key goes at the end of its section, ahead of the blank line.
    Call("ini_write_real", {S("Video"), S("Width"), 640.0});
    EXPECT_EQ(Slurp("game.ini"), "; settings\r\n[Video]\r\nFull=1 ; yes\r\nWidth=640\r\n\r\n[Sound]\r\nvol=1,5E-3\r\n"
                                 "a=2.5.1\r\nb=-3\r\nc= 5\r\n");
    Call("ini_key_delete", {S("sound"), S("A")});
    Call("ini_section_delete", {S("VIDEO")});
    // Deleting a key removes its line, and deleting a section removes its header and every key
    // under it.
    EXPECT_EQ(Slurp("game.ini"), "; settings\r\n[Sound]\r\nvol=1,5E-3\r\nb=-3\r\nc= 5\r\n");
    // Opening the next file first closes this one.
    Call("ini_open", {S("second.ini")});
    Call("ini_write_string", {S("x"), S("y"), S("z")});
    Call("ini_open", {S("game.ini")});
    EXPECT_EQ(Call("ini_read_string", {S("x"), S("y"), S("")}).str, "");
    EXPECT_EQ(Slurp("second.ini"), "[x]\r\ny=z\r\n");
    EXPECT_EQ(Err(), "");
}

// Real texts use at most 15 significant digits (0.1 + 0.2 gives "0.3", and 1234567890123456 gives
// "1.23456789012346E15"). 1e20 and 1.5e-6 take the E form while 1e-5 stays plain. Each text reads
// back as strtod reads it.
TEST_F(FileBuiltins, IniRealTextsBothWays) {
    struct {
        double x;
        const char* text;
    } cases[] = {{0.5, "0.5"},
                 {640, "640"},
                 {-2.25, "-2.25"},
                 {0.1 + 0.2, "0.3"},
                 {1e20, "1E20"},
                 {1.5e-6, "1.5E-6"},
                 {1e-5, "0.00001"},
                 {123456789012345.0, "123456789012345"},
                 {1234567890123456.0, "1.23456789012346E15"},
                 {0, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(File_IniRealText(c.x, '.'), c.text);
        EXPECT_EQ(File_IniReadReal(c.text), std::strtod(c.text, nullptr)) << c.text;  // the C library's reading
    }
    // A comma separator is written on request and accepted when reading.
    EXPECT_EQ(File_IniRealText(0.5, ','), "0,5");
    EXPECT_EQ(File_IniReadReal("0,5"), 0.5);
    // A leading blank gives 0. The reader skips the extra minus in "--2" and stops at the second
    // exponent in "2E-1E5". Overflow gives HUGE_VAL, and text with no digits gives 0.
    EXPECT_EQ(File_IniReadReal(" 5"), 0);
    EXPECT_EQ(File_IniReadReal("--2"), 2);
    EXPECT_EQ(File_IniReadReal("2E-1E5"), 0.2);
    EXPECT_EQ(File_IniReadReal("1E999999999"), HUGE_VAL);
    EXPECT_EQ(File_IniReadReal("abc"), 0);
}

TEST_F(FileBuiltins, ParametersEnvironmentAndDisks) {
    // Parameter 0 is the executable's path, and one past the count answers "".
    EXPECT_EQ(Call("parameter_string", {0.0}).str, System_ExePath());
    EXPECT_EQ(Call("parameter_string", {Call("parameter_count").val + 1}).str, "");
    ::setenv("FILE_TEST_VAR", "v a l", 1);
    EXPECT_EQ(Call("environment_get_variable", {S("FILE_TEST_VAR")}).str, "v a l");
    EXPECT_EQ(Call("environment_get_variable", {S("FILE_TEST_UNSET_VAR")}).str, "");

    // Checked against Python's os.statvfs of the same folders.
    std::FILE* p = ::popen("python3 -c \"import os\nfor d in ('.', '/'):\n s = os.statvfs(d); "
                           "print(s.f_bavail * s.f_frsize, s.f_blocks * s.f_frsize)\"",
                           "r");
    ASSERT_NE(p, nullptr);
    double freeHere = 0, sizeHere = 0, freeRoot = 0, sizeRoot = 0;
    ASSERT_EQ(std::fscanf(p, "%lf %lf %lf %lf", &freeHere, &sizeHere, &freeRoot, &sizeRoot), 4);
    ::pclose(p);
    // No argument, "c:\\" and a number all measure the working folder's disk, while "/" measures
    // root's.
    EXPECT_EQ(Call("disk_size").val, sizeHere);
    EXPECT_EQ(Call("disk_size", {S("c:\\")}).val, sizeHere);
    EXPECT_EQ(Call("disk_size", {S("/")}).val, sizeRoot);
    // Free space moves while other programs write (a build beside the tests
    // writes hundreds of megabytes a minute), so it is compared loosely.
    constexpr double kFreeSlack = 1024.0 * 1024 * 1024;
    EXPECT_NEAR(Call("disk_free", {S("")}).val, freeHere, kFreeSlack);
    EXPECT_NEAR(Call("disk_free", {3.0}).val, freeHere, kFreeSlack);
    EXPECT_NEAR(Call("disk_free", {S("/usr")}).val, freeRoot, kFreeSlack);
    // A drive letter other than c answers -1.
    EXPECT_EQ(Call("disk_free", {S("Q:")}).val, -1);
    EXPECT_EQ(Call("disk_size", {S("q")}).val, -1);
}

}  // namespace

namespace {

// The parameter text is split like a command line: quotes group "a b.txt", and ';' and "$(x)" stay
// part of the names because no shell runs.
TEST_F(FileBuiltins, ProgramsGetTheirArgumentsWithoutAShell) {
    // Quotes group, and shell characters stay plain text.
    Call("execute_program", {S("touch"), S("\"a b.txt\" c;d.txt $(x).txt"), 1.0});
    EXPECT_EQ(Err(), "");
    EXPECT_TRUE(fs::exists("a b.txt"));
    EXPECT_TRUE(fs::exists("c;d.txt"));
    EXPECT_TRUE(fs::exists("$(x).txt"));
    Call("execute_program", {S("no_such_program_here"), S(""), 1.0});
    Reported("Cannot execute no_such_program_here");

    // An executable given to the shell verb is started with its parameters.
    Call("execute_shell", {S("/usr/bin/touch"), S("shell.txt")});
    EXPECT_EQ(Err(), "");
    // The shell verb starts the program without waiting, so the file is polled for up to 200 × 10
    // ms, two seconds.
    for (int i = 0; i < 200 && !fs::exists("shell.txt"); ++i) ::usleep(10000);
    EXPECT_TRUE(fs::exists("shell.txt"));
    // A bare program name is looked up on PATH.
    Call("execute_shell", {S("touch"), S("path.txt")});
    EXPECT_EQ(Err(), "");
    for (int i = 0; i < 200 && !fs::exists("path.txt"); ++i) ::usleep(10000);
    EXPECT_TRUE(fs::exists("path.txt"));
    // A target that is no address and does not exist cannot be opened.
    for (const char* target : {"missing_document.txt", "sub\\missing.txt", "no_such_program_here", ""}) {
        Call("execute_shell", {S(target), S("")});
        Reported(std::string("Cannot execute ") + target);
    }
}

}  // namespace
