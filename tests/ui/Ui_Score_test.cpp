// The high-score table: ordering and insertion, the registry store per game,
// clearing, the name entry without a display, and the stored form checked
// by an independent decoder (Python's struct) reading the store file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/Runner_Form.h"
#include "platform/Platform_Registry.h"
#include "tests/support/Test_Run.h"
#include "ui/Run_Score.h"

namespace {

class Scores : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testrun::ScratchDir(std::string("ui_scores_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        Game_Id = 77;
        ScoreSettings = RScoreSettings{};
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        Game_Id = 0;
    }
    static std::string Table() {
        std::string s;
        for (int r = 1; r <= 10; ++r) s += Score_GetName(r) + "=" + std::to_string(Score_GetValue(r)) + " ";
        return s;
    }
    std::filesystem::path dir_;
};

TEST_F(Scores, FreshTableAndInsertionOrder) {
    EXPECT_FALSE(Registry_KeyExists(TRegistryRoot::CurrentUser, Score_Key()));
    EXPECT_EQ(Score_GetName(1), "<nobody>");
    EXPECT_EQ(Score_GetValue(10), 0);
    EXPECT_EQ(Score_Add("zero", 0), -1);  // not strictly above the empty ranks
    EXPECT_FALSE(Registry_KeyExists(TRegistryRoot::CurrentUser, Score_Key()));
    EXPECT_EQ(Score_Add("a", 1), 1);
    EXPECT_EQ(Score_Add("b", 100), 1);
    EXPECT_EQ(Score_Add("c", 90), 2);
    EXPECT_EQ(Score_Add("d", 90), 3);  // an equal score goes below
    EXPECT_EQ(Table(), "b=100 c=90 d=90 a=1 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 ");
    for (int i = 0; i < 7; ++i) Score_Add("f" + std::to_string(i), 50 - i);
    EXPECT_EQ(Score_GetName(10), "f6");  // "a" dropped out
    EXPECT_EQ(Score_Add("low", 1), -1);
    EXPECT_EQ(Score_Add("top", 1000), 1);
    EXPECT_EQ(Score_GetName(10), "f5");
    // Ranks outside 1..10 are the empty entry and are never written.
    EXPECT_EQ(Score_GetName(0), "<nobody>");
    EXPECT_EQ(Score_GetValue(11), 0);
}

TEST_F(Scores, GamesKeepSeparateTablesAndClearWritesEveryRank) {
    Score_Add("mine", 5);
    Game_Id = 78;
    EXPECT_EQ(Score_GetValue(1), 0);
    ScoreSettings.nobody = "-";
    Score_Clear();
    EXPECT_TRUE(Registry_KeyExists(TRegistryRoot::CurrentUser, Score_Key()));
    for (int r = 1; r <= 10; ++r)
        EXPECT_TRUE(Registry_ReadValue(TRegistryRoot::CurrentUser, Score_Key(), "Rank" + std::to_string(r)));
    EXPECT_EQ(Score_GetName(4), "-");
    Game_Id = 77;
    EXPECT_EQ(Score_GetName(1), "mine");
    // A value that is not an entry of this game and rank reads as empty.
    Registry_WriteValue(TRegistryRoot::CurrentUser, Score_Key(), "Rank2",
                        RRegistryValue::String(Score_Encode(78, 2, {"other", 9})));
    EXPECT_EQ(Score_GetValue(2), 0);
    Registry_WriteValue(TRegistryRoot::CurrentUser, Score_Key(), "Rank2", RRegistryValue::String("zz"));
    EXPECT_EQ(Score_GetName(2), ScoreSettings.nobody);
}

TEST_F(Scores, EncodeDecodeRoundTrip) {
    for (const RScoreEntry& e : {RScoreEntry{"", 0}, RScoreEntry{"Ann", -5}, RScoreEntry{"J\xC3\xB6rg", 2147483647}}) {
        RScoreEntry back;
        ASSERT_TRUE(Score_Decode(-3, 4, Score_Encode(-3, 4, e), back));
        EXPECT_EQ(back.name, e.name);
        EXPECT_EQ(back.score, e.score);
    }
    RScoreEntry back;
    EXPECT_FALSE(Score_Decode(1, 1, "", back));
    EXPECT_FALSE(Score_Decode(1, 1, "0123456789abcdef", back));  // lower-case is not the form
    EXPECT_FALSE(Score_Decode(1, 1, Score_Encode(1, 1, {"x", 1}) + "00", back));
}

TEST_F(Scores, NameEntryWithoutDisplay) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "Ann", 1);
    testing::internal::CaptureStderr();
    Score_Show(40);  // answered: its line all the same
    Score_Show(30);  // nothing scripted: Enter at once, an empty name
    Score_Show(0);   // enters nowhere: the table is only shown
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "runner: Top Ten Players\nrunner: Top Ten Players\nrunner: Top Ten Players\n");
    EXPECT_EQ(Score_GetName(1), "Ann");
    EXPECT_EQ(Score_GetValue(1), 40);
    EXPECT_EQ(Score_GetName(2), "");
    EXPECT_EQ(Score_GetValue(2), 30);
}

// The ranks take the table's font and style; the close hint only its colour.
TEST_F(Scores, CloseHintKeepsItsOwnFont) {
    ScoreSettings.fontName = "Courier New";
    ScoreSettings.fontSize = 16;
    ScoreSettings.fontStyle = 3;
    ScoreSettings.otherColor = 0x0000FF;  // red, red in the lowest byte
    testing::internal::CaptureStderr();
    Score_Show(0);
    testing::internal::GetCapturedStderr();
    const TFontSpec rank = Score_ShownFont(4), hint = Score_ShownFont(0);
    EXPECT_EQ(rank.family, "Courier New");
    EXPECT_EQ(rank.size, 16);
    EXPECT_TRUE(rank.bold && rank.italic);
    EXPECT_EQ(hint.family, "MS Sans Serif");
    EXPECT_EQ(hint.size, 8);
    EXPECT_FALSE(hint.bold || hint.italic);
    EXPECT_EQ(hint.color, rank.color);
}

TEST(ScoreTyping, EscEnterBackspaceAndCharacters) {
    std::string name;
    for (uint32_t c : {97u, 98u, 0xE9u, 8u, 8u, 3u, 99u}) EXPECT_TRUE(Score_TypeKey(name, c));
    EXPECT_EQ(name, "ac");
    EXPECT_FALSE(Score_TypeKey(name, 13));
    EXPECT_FALSE(Score_TypeKey(name, 27));
    std::string empty;
    EXPECT_TRUE(Score_TypeKey(empty, 8));
    EXPECT_EQ(empty, "");
}

// The store file decoded by Python from the documented form: hex of
// (int32 score, uint32 name length, name) XORed with the key stream.
TEST_F(Scores, StoredFormReadByPython) {
    Score_Add("Zo\xC3\xAB", 1234);
    Score_Add("Bob", -7 + 10);
    const auto script = dir_ / "decode.py";
    std::ofstream(script) << R"(import sys, struct
path, gid = sys.argv[1], int(sys.argv[2])
want = ('software\\vantrel\\scores\\%d' % gid)
key, out = None, []
for line in open(path, encoding='utf-8'):
    line = line.rstrip('\n')
    if line.startswith('K '):
        key = line[2:].strip('\\').lower()
    elif line.startswith('S ') and key == want:
        _, name, text = line.split(' ', 2)
        rank = int(name[4:])
        raw = bytes.fromhex(text)
        seed = (gid * 1000 + rank) & 0xffffffff
        dec = bytearray()
        for b in raw:
            seed = (seed * 134775813 + 1) & 0xffffffff
            dec.append(b ^ (seed >> 24))
        score, n = struct.unpack('<iI', bytes(dec[:8]))
        assert n == len(dec) - 8
        out.append((rank, dec[8:].decode('utf-8'), score))
for r in sorted(out):
    print('%d %s %d' % r)
)";
    const auto res =
        testrun::Run({"/usr/bin/python3", script.string(), Registry_StorePath(TRegistryRoot::CurrentUser), "77"}, dir_);
    ASSERT_EQ(res.exitStatus, 0) << res.err;
    std::string want = "1 Zo\xC3\xAB 1234\n2 Bob 3\n";  // the moved-down empty ranks are written too
    for (int r = 3; r <= 10; ++r) want += std::to_string(r) + " <nobody> 0\n";
    EXPECT_EQ(res.out, want);
}

}  // namespace
