/*
 * Checks TIniFile, which parses text given to SetText, answers lookups and edits the text in place
 * so that Text returns the changed document. Section and key names match ignoring case and
 * surrounding blanks, values keep their own spaces, and lines starting with ";" or "#" are
 * comments, not keys.
 */
#include "platform/Platform_Ini.h"

#include <gtest/gtest.h>

namespace {

TEST(IniFile, SectionsAndKeysIgnoreCaseAndBlanks) {
    TIniFile ini;
    ini.SetText("; top comment\n[Game]\nName = Bob \nlevel=3\n[game]\nlevel=99\n");
    EXPECT_EQ(ini.Read("GAME", "name"), " Bob ");
    EXPECT_EQ(ini.Read("game", "LEVEL"), "3");  // the first section of a name counts
    EXPECT_FALSE(ini.Read("game", "missing"));
    EXPECT_FALSE(ini.Read("other", "name"));
    EXPECT_TRUE(ini.SectionExists(" Game "));
    EXPECT_TRUE(ini.KeyExists("Game", "Name"));
    EXPECT_FALSE(ini.KeyExists("Game", "; top comment"));
}

TEST(IniFile, ChangesKeepEveryOtherLineInPlace) {
    TIniFile ini;
    ini.SetText("; scores\r\n[A]\r\n; the player\r\nname=x\r\n\r\n# next\r\n[B]\r\nk=1\r\n");
    EXPECT_TRUE(ini.Write("a", "NAME", "y"));
    EXPECT_FALSE(ini.Write("a", "name", "y"));  // no change
    EXPECT_TRUE(ini.Write("A", "new", "2"));
    EXPECT_TRUE(ini.Write("C", "z", "3"));
    // A new key goes after its section's last key, ahead of the blank line. A new section is
    // appended after a blank line. Both use the file's existing CRLF endings, and every comment
    // stays where it was.
    EXPECT_EQ(ini.Text(),
              "; scores\r\n[A]\r\n; the player\r\nname=y\r\nnew=2\r\n\r\n# next\r\n[B]\r\nk=1\r\n\r\n[C]\r\nz=3\r\n");
    EXPECT_TRUE(ini.DeleteKey("a", "name"));
    EXPECT_FALSE(ini.DeleteKey("a", "name"));
    EXPECT_TRUE(ini.EraseSection("b"));
    EXPECT_FALSE(ini.EraseSection("b"));
    // Erasing B drops its header, its key and the blank line after it, but keeps the comment line
    // above the header.
    EXPECT_EQ(ini.Text(), "; scores\r\n[A]\r\n; the player\r\nnew=2\r\n\r\n# next\r\n[C]\r\nz=3\r\n");
}

TEST(IniFile, LineEndsOfAnyKindAndAnEmptyText) {
    TIniFile ini;
    ini.SetText("[s]\rk=1\nj=2\r\nl=3");
    EXPECT_EQ(ini.Read("s", "k"), "1");
    EXPECT_EQ(ini.Read("s", "j"), "2");
    EXPECT_EQ(ini.Read("s", "l"), "3");
    ini.SetText("");
    EXPECT_EQ(ini.Text(), "");
    // With no text to take a line ending from, CRLF is used; only the first "=" separates key from
    // value.
    EXPECT_TRUE(ini.Write("s", "k", "v=w"));
    EXPECT_EQ(ini.Text(), "[s]\r\nk=v=w\r\n");
    EXPECT_EQ(ini.Read("s", "k"), "v=w");
}

}  // namespace
