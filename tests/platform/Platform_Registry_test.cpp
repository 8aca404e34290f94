/*
 * Tests the registry store, which keeps each root's keys and values in one text file under the XDG
 * config folder. The fixture points XDG_CONFIG_HOME at a fresh scratch folder for each test, so
 * every test starts with no store. Values go through the file, so a second process reads what the
 * first wrote. A file that fails to parse makes reads and writes throw ERegistryError and is left
 * untouched, while Registry_SalvageKey recovers the readable values of one key. Size limits apply
 * per value and per key.
 */
#include "platform/Platform_Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        i_dir = testrun::ScratchDir().string();
        ::setenv("XDG_CONFIG_HOME", i_dir.c_str(), 1);
    }

    // Reads raw bytes so stored text, including CR and escape characters, can be compared exactly,
    // and a damaged file can be checked byte for byte after a refused call.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string i_dir;
};

TEST_F(RegistryStore, OneFilePerRootUnderTheConfigFolder) {
    EXPECT_EQ(Registry_StorePath(TRegistryRoot::CurrentUser), i_dir + "/vantrel/registry/HKEY_CURRENT_USER");
    EXPECT_EQ(Registry_StorePath(TRegistryRoot::LocalMachine), i_dir + "/vantrel/registry/HKEY_LOCAL_MACHINE");
    EXPECT_EQ(Registry_StorePath(TRegistryRoot::ClassesRoot), i_dir + "/vantrel/registry/HKEY_CLASSES_ROOT");
    EXPECT_EQ(Registry_StorePath(TRegistryRoot::Users), i_dir + "/vantrel/registry/HKEY_USERS");

    // Writing under one root creates only that root's file; the other root neither gains a file
    // nor sees the key.
    Registry_WriteValue(TRegistryRoot::LocalMachine, "Software\\A", "x", RRegistryValue::String("1"));
    EXPECT_TRUE(fs::exists(Registry_StorePath(TRegistryRoot::LocalMachine)));
    EXPECT_FALSE(fs::exists(Registry_StorePath(TRegistryRoot::CurrentUser)));
    EXPECT_FALSE(Registry_KeyExists(TRegistryRoot::CurrentUser, "Software\\A"));
}

TEST_F(RegistryStore, KeysAndNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    auto root = TRegistryRoot::CurrentUser;
    // Leading and trailing backslashes are dropped, so both writes address the same key and value.
    // The second replaces the data, but the file keeps the spelling of the first.
    Registry_WriteValue(root, "\\Software\\Vantrel\\42\\", "HighScore", RRegistryValue::String("first"));
    Registry_WriteValue(root, "SOFTWARE\\vantrel\\42", "HIGHSCORE", RRegistryValue::String("second"));
    auto v = Registry_ReadValue(root, "software\\VANTREL\\42", "highscore");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, RRegistryValue::Kind::String);
    EXPECT_EQ(v->data, "second");
    EXPECT_TRUE(Registry_KeyExists(root, "Software\\Vantrel"));  // a key above an existing one
    // A partial component is no parent: "Vant" is only a prefix of a component.
    EXPECT_FALSE(Registry_KeyExists(root, "Software\\Vant"));
    EXPECT_FALSE(Registry_ReadValue(root, "Software\\Vantrel\\42", "missing"));
    EXPECT_FALSE(Registry_ReadValue(root, "Software\\Vantrel\\43", "HighScore"));
    std::string text = Slurp(Registry_StorePath(root));
    EXPECT_NE(text.find("Software\\Vantrel\\42"), std::string::npos) << text;
    EXPECT_NE(text.find("HighScore"), std::string::npos) << text;
    EXPECT_EQ(text.find("HIGHSCORE"), std::string::npos) << text;
}

TEST_F(RegistryStore, ValuesOfEveryKindSurviveASecondProcess) {
    auto root = TRegistryRoot::CurrentUser;
    // Mixes characters a line-based text store must escape, among them a percent, CR, LF and
    // control bytes. The length 12 is given so that every byte is kept.
    const std::string odd = std::string("a b%c\r\n\x01\x7f=\xc3\xa9", 12);
    // The child writes, then leaves with _Exit, which skips the test framework's teardown and exit
    // handlers. Whatever the parent reads therefore came through the file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Registry_WriteValue(root, "Software\\Vantrel\\7", "text", RRegistryValue::String(odd));
        Registry_WriteValue(root, "Software\\Vantrel\\7", "real", RRegistryValue::Real(-2.75e-300));
        // An empty value name with empty data is stored and read back as present but empty.
        Registry_WriteValue(root, "Software\\Vantrel\\7", "", RRegistryValue::String(""));
        // The largest 32-bit number checks that a DWord keeps every bit, with no sign or
        // truncation.
        Registry_WriteValue(root, "Software\\Vantrel\\7", "flag", RRegistryValue::DWord(4294967295u));
        Registry_CreateKey(root, "Software\\Empty");
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto text = Registry_ReadValue(root, "Software\\Vantrel\\7", "text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->data, odd);
    auto real = Registry_ReadValue(root, "Software\\Vantrel\\7", "real");
    ASSERT_TRUE(real && real->AsReal());
    // Compared exactly: the real is kept as its 8 raw bytes, so no decimal rounding can enter.
    EXPECT_EQ(*real->AsReal(), -2.75e-300);
    EXPECT_EQ(real->data.size(), 8u);
    auto empty = Registry_ReadValue(root, "Software\\Vantrel\\7", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data, "");
    auto flag = Registry_ReadValue(root, "Software\\Vantrel\\7", "flag");
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->kind, RRegistryValue::Kind::DWord);
    EXPECT_EQ(flag->dword, 4294967295u);
    EXPECT_TRUE(Registry_KeyExists(root, "software\\empty"));
    EXPECT_FALSE(text->AsReal());  // a string is no real
}

TEST_F(RegistryStore, RealsAreEightLittleEndianBytes) {
    // 1.0 is 0x3FF0000000000000
    EXPECT_EQ(RRegistryValue::Real(1.0).data, std::string("\0\0\0\0\0\0\xf0\x3f", 8));
    // Seven bytes of binary data give no real.
    EXPECT_FALSE(RRegistryValue::Binary("1234567").AsReal());
}

TEST_F(RegistryStore, ADamagedStoreIsReportedAndNeverOverwritten) {
    auto root = TRegistryRoot::CurrentUser;
    Registry_WriteValue(root, "Software\\X", "a", RRegistryValue::String("1"));
    std::string path = Registry_StorePath(root);
    std::string good = Slurp(path);
    // Each form must be refused as a whole: header, line grammar, hex length, number range,
    // escapes and the final newline are all checked before any value is used.
    const std::string damaged[] = {
        "",                                         // empty file
        "garbage\n",                                // no header
        good.substr(0, good.size() - 4),            // cut short
        "REGISTRY 1\nS a b\nEND\n",                 // a value outside a key
        "REGISTRY 1\nK X\nB a 123\nEND\n",          // odd hex
        "REGISTRY 1\nK X\nD a 99999999999\nEND\n",  // too big a number
        "REGISTRY 1\nK X\nS a %zz\nEND\n",          // bad escape
        "REGISTRY 1\nK X\nS a b\nEND",              // last line unfinished
    };
    // For every form, reads, writes and key creation all throw, and the file still holds exactly
    // the damaged bytes.
    for (const auto& content : damaged) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << content;
        }
        EXPECT_THROW(Registry_ReadValue(root, "Software\\X", "a"), ERegistryError) << content;
        EXPECT_THROW(Registry_KeyExists(root, "Software\\X"), ERegistryError) << content;
        EXPECT_THROW(Registry_WriteValue(root, "Software\\X", "b", RRegistryValue::String("2")), ERegistryError);
        EXPECT_THROW(Registry_CreateKey(root, "Software\\Y"), ERegistryError);
        EXPECT_EQ(Slurp(path), content);
    }
    // The last damaged form is still in place, and its error message names the store's path and
    // calls it damaged.
    try {
        Registry_ReadValue(root, "Software\\X", "a");
    } catch (const ERegistryError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
}

// A damaged store read line by line: a key's values that can be read, and
// whether a lost line may have been one of the key's.
TEST_F(RegistryStore, ADamagedStoreSalvagesWhatCanBeRead) {
    auto root = TRegistryRoot::CurrentUser;
    std::string path = Registry_StorePath(root);
    // Salvaging with no store is no error: nothing found, nothing lost, no problem text.
    RRegistryKeyRead none = Registry_SalvageKey(root, "Software\\X");  // no store yet
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.complete);
    EXPECT_EQ(none.problem, "");
    fs::create_directories(fs::path(path).parent_path());
    const struct {
        std::string content;
        bool found, complete;
        std::size_t values;
        int line;  // of the first damage
    } cases[] = {
        {"REGISTRY 1\nK software\\x\nS a b\nK Y\nS c %zz\nEND\n", true, true, 1, 5},
        {"REGISTRY 1\nK Y\nS c %zz\nK Software\\X\nS a b\nD n 7\nEND\n", true, true, 2, 3},
        {"REGISTRY 1\nK Software\\X\nS a b\nS c %zz\nEND\n", true, false, 1, 4},
        {"REGISTRY 1\nK %q\nS a b\nK Software\\X\nEND\n", true, false, 0, 2},
        {"REGISTRY 1\nK Software\\X\nS a b\n", true, false, 1, 3},
        {"garbage", false, false, 0, 1},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        RRegistryKeyRead r = Registry_SalvageKey(root, "Software\\X");
        EXPECT_EQ(r.found, c.found) << c.content;
        EXPECT_EQ(r.complete, c.complete) << c.content;
        EXPECT_EQ(r.values.size(), c.values) << c.content;
        if (c.values > 0) EXPECT_EQ(r.values[0].second.data, "b") << c.content;
        // Each damaged case reports its first damaged line in the problem text, and salvaging
        // never rewrites the file.
        EXPECT_NE(r.problem.find("is damaged (line " + std::to_string(c.line) + ":"), std::string::npos) << r.problem;
        EXPECT_EQ(Slurp(path), c.content);
    }
}

// Keys that are not asked for are checked in pieces of a few megabytes:
// escapes across every place a piece can end hold, and a bad one far into
// a long line is still found.
TEST_F(RegistryStore, LongLinesOfOtherKeysAreCheckedWhole) {
    auto root = TRegistryRoot::CurrentUser;
    std::string path = Registry_StorePath(root);
    fs::create_directories(fs::path(path).parent_path());
    // The tail leaves the long value valid, ends it in a cut-short escape, or ends it in a bad
    // one. Shifting by 0 to 2 leading letters moves each three-byte escape across every offset a
    // piece boundary can fall at.
    for (const char* tail : {"", "%4", "%zz"}) {
        SCOPED_TRACE(tail);
        for (std::size_t shift = 0; shift < 3; ++shift) {
            std::string text(shift, 'a');
            while (text.size() < (9u << 20)) text += "%41";
            text += tail;
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << "REGISTRY 1\nK Other\nS long " << text << "\nB bytes " << std::string(9u << 20, 'F')
                    << "\nK Software\\X\nS a b\nEND\n";
            }
            RRegistryKeyRead r = Registry_SalvageKey(root, "Software\\X");
            EXPECT_TRUE(r.found && r.complete);
            ASSERT_EQ(r.values.size(), 1u);
            EXPECT_EQ(r.values[0].second.data, "b");
            if (*tail) EXPECT_NE(r.problem.find("(line 3: bad text)"), std::string::npos) << r.problem;
            else EXPECT_EQ(r.problem, "");
            if (*tail) EXPECT_THROW(Registry_ReadValue(root, "Software\\X", "a"), ERegistryError);
            else EXPECT_EQ(Registry_ReadValue(root, "Software\\X", "a")->data, "b");
        }
    }
}

// A value past 1 MiB, and one that would take its key past 16 MiB, are
// refused and change nothing.
TEST_F(RegistryStore, ValuesAndKeysHaveBounds) {
    auto root = TRegistryRoot::CurrentUser;
    // Data of kRegistryValueMax bytes plus its one-byte name is too large, and the refused write
    // does not even create the store.
    EXPECT_THROW(Registry_WriteValue(root, "K", "v", RRegistryValue::String(std::string(kRegistryValueMax, 'x'))),
                 ERegistryError);
    EXPECT_FALSE(fs::exists(Registry_StorePath(root)));
    const std::string value(kRegistryValueMax - 3, 'x');  // with a name of 3 bytes: 1 MiB
    // Names run v0a, v1b up to v5p, sixteen distinct three-byte names, each with data making
    // exactly 1 MiB, so the key reaches 16 MiB.
    for (int i = 0; i < 16; ++i)
        Registry_WriteValue(root, "K", "v" + std::to_string(i % 10) + char('a' + i), RRegistryValue::String(value));
    const std::string full = Slurp(Registry_StorePath(root));
    try {
        // Once the key is full, even a four-byte DWord is refused with the kRegistryKeyTooLarge
        // message, and the file keeps its bytes.
        Registry_WriteValue(root, "K", "w", RRegistryValue::DWord(1));
        ADD_FAILURE() << "a 17th value fits";
    } catch (const ERegistryError& e) {
        EXPECT_STREQ(e.what(), kRegistryKeyTooLarge);
    }
    EXPECT_EQ(Slurp(Registry_StorePath(root)), full);
    // A value replaced counts once; another key has room of its own.
    Registry_WriteValue(root, "K", "v0a", RRegistryValue::String("short"));
    Registry_WriteValue(root, "K", "w", RRegistryValue::DWord(1));
    Registry_WriteValue(root, "L", "v", RRegistryValue::String(value));
    EXPECT_EQ(Registry_ReadValue(root, "K", "w")->dword, 1u);
}

TEST_F(RegistryStore, WritesLeaveNoTemporaryFilesBehind) {
    // Five writes in a row must leave only the store and its lock file; any other file left behind
    // by a write would show in the sorted listing.
    for (int i = 0; i < 5; ++i)
        Registry_WriteValue(TRegistryRoot::Users, "K", "v" + std::to_string(i), RRegistryValue::DWord(i));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(Registry_StorePath(TRegistryRoot::Users)).parent_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"HKEY_USERS", "HKEY_USERS.lock"}));
    // Key and name are looked up in another case, which also shows the last of the five writes
    // landed.
    EXPECT_EQ(Registry_ReadValue(TRegistryRoot::Users, "k", "V4")->dword, 4u);
}

}  // namespace
