/*
 * Checks how Option_LoadFromStream fills the global GameSettings from a settings block. Blocks
 * either come from gamepack, which turns JSON settings into stored bytes, or are built by hand as
 * an integer 800 followed by a nested stream of fields. Each test inspects the globals after
 * loading. This shows that flags land in their own fields, that a wrong leading value fails and
 * leaves the defaults, and that a nested block cut short raises EReadError.
 */
#include <gtest/gtest.h>

#include "core/Option_Main.h"
#include "core/Support_Stream.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// The settings block as gamepack writes it from a JSON settings object,
// positioned at its start.
CStream Settings(const std::string& json) {
    // Gamepack needs a room order besides the settings, and the settings block begins 8 bytes into
    // the content, so the stream is placed there.
    std::vector<uint8_t> content =
        Gamepack_BuildContentFromText("{\"room_order\": [0], \"settings\": " + json + "}", ".");
    CStream s(content);
    s.SetPosition(8);
    return s;
}

TEST(Settings, FlagsGiveTheTwoLanguageOptions) {
    // All four combinations are tried, so each flag is shown to be read independently of the
    // other.
    struct Case {
        bool undefinedzero, argumenterrors;
    } cases[] = {{true, false}, {false, true}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        CStream s = Settings(std::string("{\"undefinedzero\": ") + (c.undefinedzero ? "true" : "false") +
                             ", \"argumenterrors\": " + (c.argumenterrors ? "true" : "false") + "}");
        ASSERT_TRUE(Option_LoadFromStream(s));
        EXPECT_EQ(GameSettings.undefinedzero, c.undefinedzero);
        EXPECT_EQ(GameSettings.argumenterrors, c.argumenterrors);
    }
}

TEST(Settings, EveryFieldReadsBackInItsPlace) {
    CStream s = Settings(R"({"fullscreen": true, "scale": -1, "windowcolor": 255, "resolution": 7,
        "colordepth": 2, "frequency": 5, "keyesc": false, "priority": 2, "showprogress": false,
        "loadtransparent": true, "loadalpha": 254, "scaleprogress": false, "showerrors": false,
        "logerrors": true, "aborterrors": true})");
    ASSERT_TRUE(Option_LoadFromStream(s));
    const GameSettings_t& g = GameSettings;
    EXPECT_TRUE(g.fullscreen);
    EXPECT_EQ(g.scale, -1);
    EXPECT_EQ(g.windowcolor, 255);
    EXPECT_EQ(g.resolution, 7);
    EXPECT_EQ(g.colordepth, 2);
    EXPECT_EQ(g.frequency, 5);
    EXPECT_FALSE(g.keyesc);
    // keyf9 is absent from the JSON and still reads true.
    EXPECT_TRUE(g.keyf9);
    EXPECT_EQ(g.priority, 2);
    EXPECT_FALSE(g.showprogress);
    EXPECT_TRUE(g.loadtransparent);
    EXPECT_EQ(g.loadalpha, 254);
    EXPECT_FALSE(g.scaleprogress);
    EXPECT_FALSE(g.showerrors);
    EXPECT_TRUE(g.logerrors);
    EXPECT_TRUE(g.aborterrors);
}

TEST(Settings, WithoutProgressBarNoBarPicturesAreStored) {
    // showprogress false: the next value after it is the load image's Boolean.
    CStream inner;
    // In this hand-built block, 23 leading integers stand before showprogress.
    for (int i = 0; i < 23; ++i) inner.WriteInteger(i == 4 ? 100 : 0);
    inner.WriteBoolean(false);  // showprogress
    inner.WriteBoolean(false);  // loadimage absent
    inner.WriteBoolean(true);   // loadtransparent
    inner.WriteInteger(17);     // loadalpha
    for (int i = 0; i < 4; ++i) inner.WriteBoolean(false);
    inner.WriteInteger(1);
    CStream s;
    s.WriteInteger(800);
    // The fields follow the leading 800 as a nested stream written by WriteStreamC.
    s.WriteStreamC(inner);
    s.SetPosition(0);
    ASSERT_TRUE(Option_LoadFromStream(s));
    EXPECT_TRUE(GameSettings.loadtransparent);
    EXPECT_EQ(GameSettings.loadalpha, 17);
    EXPECT_TRUE(GameSettings.undefinedzero);
}

TEST(Settings, WrongVersionKeepsTheDefaultsAndTruncationRaises) {
    CStream s = Settings("{\"fullscreen\": true}");
    std::vector<uint8_t> bytes = s.Bytes();
    // Little-endian 800 is 0x0320 and 799 is 0x031F, so changing the low byte alone turns the
    // leading value into 799.
    bytes[8] = 799 & 0xFF;
    CStream wrong(bytes);
    wrong.SetPosition(8);
    // This is set beforehand, so a false value afterwards shows that the failed load reset the
    // settings rather than leaving them as they were.
    GameSettings.fullscreen = true;
    EXPECT_FALSE(Option_LoadFromStream(wrong));
    EXPECT_FALSE(GameSettings.fullscreen);
    EXPECT_EQ(GameSettings.loadalpha, 255);
    EXPECT_TRUE(GameSettings.argumenterrors);

    CStream inner;
    // A nested block holding one Boolean is far short of the fields, so loading throws EReadError
    // instead of returning false.
    inner.WriteBoolean(true);
    CStream cut;
    cut.WriteInteger(800);
    cut.WriteStreamC(inner);
    cut.SetPosition(0);
    EXPECT_THROW(Option_LoadFromStream(cut), EReadError);
}

}  // namespace
