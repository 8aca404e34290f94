// The file built-ins called from compiled code: a program writes and reads a
// text file, an ini file and the game's registry key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "core/Runner_Form.h"
#include "platform/Platform_Registry.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file as raw bytes, so line endings can be compared exactly.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The config home points the registry store into the scratch folder, and InFolder makes that
// folder the working one, so relative names land in root.
TEST(FileFromCode, ProgramWritesAndReadsItsFiles) {
    fs::path root = testrun::ScratchDir();
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("LC_ALL", "C", 1);
    testrun::InFolder in(root);
    // The game id chooses the registry key the program writes to; it is read back below under
    // "...\\77".
    Game_Id = 77;
    Function_Clear();
    Function_File_Register();
    ScriptWorld w;
    auto r = w.Run(R"(
        f = file_text_open_write('out.txt');
        file_text_write_string(f, 'sum'); file_text_write_real(f, 0.1 + 0.2); file_text_writeln(f);
        file_text_write_real(f, -2.3); file_text_writeln(f);
        file_text_close(f);
        f = file_text_open_read('out.txt');
        a = file_text_read_string(f); file_text_readln(f);
        b = file_text_read_real(f); e1 = file_text_eof(f); file_text_readln(f); e2 = file_text_eof(f);
        file_text_close(f);
        ini_open('game.ini'); ini_write_real('s', 'k', 1.5); ini_write_string('s', 'name', 'Ann');
        c = ini_read_real('s', 'k', 0) + ini_read_real('s', 'none', 2); ini_close();
        registry_write_real('best', 12.5); d = registry_read_real('best');
        g = filename_change_ext('dir\save.dat', '.bak') + '|' + filename_name('C:/x/y.txt');
        h = file_exists('out.txt') + directory_exists('.') * 10 + file_exists('nothing') * 100;
    )",
                   w.Throwaway());
    ASSERT_TRUE(r.ok) << r.error;
    CInstance* self = w.Throwaway();
    // A real is written after a space, and 0.1 + 0.2 is cut to six decimals. read_string runs to
    // the line end, so a holds "sum 0.300000".
    EXPECT_EQ(w.Get(self, "a").str, "sum 0.300000");
    EXPECT_DOUBLE_EQ(w.Get(self, "b").val, -2.299999);  // six decimals cut from 2.2999...
    // eof is 0 while the second line is unread and 1 once readln has passed it.
    EXPECT_EQ(w.Get(self, "e1").val, 0);
    EXPECT_EQ(w.Get(self, "e2").val, 1);
    // 1.5 read back plus the default 2 for the missing key gives 3.5.
    EXPECT_EQ(w.Get(self, "c").val, 3.5);
    EXPECT_EQ(w.Get(self, "d").val, 12.5);
    // filename_change_ext keeps the backslash folder part, and filename_name takes the text after
    // the last slash.
    EXPECT_EQ(w.Get(self, "g").str, "dir\\save.bak|y.txt");
    // 1 + 1 × 10 + 0 × 100 = 11.
    EXPECT_EQ(w.Get(self, "h").val, 11);
    // Each writeln ends its line with CRLF.
    EXPECT_EQ(Slurp(root / "out.txt"), "sum 0.300000\r\n -2.299999\r\n");
    EXPECT_EQ(Slurp(root / "game.ini"), "[s]\r\nk=1.5\r\nname=Ann\r\n");
    auto best = Registry_ReadValue(TRegistryRoot::CurrentUser, "Software\\Vantrel\\77", "best");
    ASSERT_TRUE(best && best->AsReal());
    EXPECT_EQ(*best->AsReal(), 12.5);
}

}  // namespace
