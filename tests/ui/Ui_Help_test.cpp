// The game-information record: its fields, the window placement limited to
// the screen, the document, and a wrong version.
#include <gtest/gtest.h>

#include <string>

#include "core/Support_Stream.h"
#include "platform/Platform_Desktop.h"
#include "ui/Help_Main.h"

namespace {

// Writes the fields in the order the loader reads them: colour, one flag, caption, left, top,
// width, height, four flags and the document as a nested stream. The body follows the version
// through WriteStreamC, and the position is rewound to 0 so the loader starts at the version.
CStream Record(int32_t version, int width, int left, const std::string& text) {
    CStream body;
    body.WriteInteger(0x00FF00);
    body.WriteBoolean(false);
    body.WriteString("Read me");
    body.WriteInteger(left);
    body.WriteInteger(-1);
    body.WriteInteger(width);
    body.WriteInteger(300);
    body.WriteBoolean(true);
    body.WriteBoolean(false);
    body.WriteBoolean(true);
    body.WriteBoolean(false);
    CStream doc;
    doc.WriteBuffer(text.data(), text.size());
    body.WriteStream(doc);
    CStream s;
    s.WriteInteger(version);
    s.WriteStreamC(body);
    s.SetPosition(0);
    return s;
}

TEST(GameInformation, RecordFieldsPlacementAndDocument) {
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    // Width sw + 700 is cut to sw, and left and top of -1 centre the window, so Left is (sw - sw)
    // / 2 = 0 and Top is (sh - 300) / 2.
    CStream s = Record(800, sw + 700, -1, "{\\rtf1 Hello \\b world}");
    ASSERT_TRUE(Help_LoadFromStream(s));
    EXPECT_EQ(HelpSettings.caption, "Read me");
    EXPECT_EQ(HelpSettings.color, 0x00FF00u);
    EXPECT_FALSE(HelpSettings.sizeable);
    EXPECT_TRUE(HelpSettings.topMost);
    EXPECT_FALSE(HelpSettings.modal);
    TWindow& form = Help_Form();
    EXPECT_EQ(form.Caption(), "Read me");
    EXPECT_EQ(form.BorderStyle(), TBorderStyle::Single);  // border without sizing
    EXPECT_EQ(form.ClientWidth(), sw);                    // limited to the screen, then centred at 0
    EXPECT_EQ(form.Left(), 0);
    EXPECT_EQ(form.Top(), (sh - 300) / 2);
    ASSERT_EQ(Help_Document().paragraphs.size(), 1u);
    ASSERT_EQ(Help_Document().paragraphs[0].runs.size(), 2u);
    EXPECT_TRUE(Help_Document().paragraphs[0].runs[1].style.bold);

    // With an explicit left of 30 and a width that fits the screen, both are kept as given.
    CStream placed = Record(800, 200, 30, "plain");
    ASSERT_TRUE(Help_LoadFromStream(placed));
    EXPECT_EQ(form.Left(), 30);
    EXPECT_EQ(form.ClientWidth(), 200);

    CStream wrong = Record(801, 200, 30, "x");
    EXPECT_FALSE(Help_LoadFromStream(wrong));
    EXPECT_TRUE(Help_Document().paragraphs.empty());  // cleared first

    // A record cut short is a read error, not a crash.
    CStream cut = Record(800, 200, 30, "x");
    // Dropping the last three bytes leaves the record shorter than the loader reads, which must
    // throw.
    cut.SetSize(cut.Size() - 3);
    cut.SetPosition(0);
    EXPECT_ANY_THROW(Help_LoadFromStream(cut));
}

}  // namespace
