// The file-name query without a display (default extension, an existing
// file to open, the question before replacing one), the filter texts of the
// file chooser, and access keys.
#include <gtest/gtest.h>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Query.h"
#include "platform/Platform_Widgets.h"
#include "tests/support/Test_Run.h"

TEST(Query, FileNameQuery) {
    const auto dir = testrun::ScratchDir("controls_file_name");
    std::string answer;
    Dialog_QueryAnswer = [&](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>(answer);
    };
    answer = (dir / "watches").string();
    EXPECT_EQ(Dialog_FileName(true, "Text Files|*.txt", "txt"), (dir / "watches.txt").string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Dialog_FileName(false, "Text Files|*.txt", "txt"), std::nullopt);  // must exist
    testrun::WriteBytes(dir / "watches.txt", {'x'});
    EXPECT_EQ(Dialog_FileName(false, "Text Files|*.txt", "txt"), (dir / "watches.txt").string());
    // Replacing needs a Yes; headless the answer is No.
    EXPECT_EQ(Dialog_FileName(true, "Text Files|*.txt", "txt"), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("File not found."), std::string::npos) << err;
    EXPECT_NE(err.find("already exists."), std::string::npos) << err;
    answer = "";
    EXPECT_EQ(Dialog_FileName(true, "Text Files|*.txt", "txt"), std::nullopt);
    Dialog_QueryAnswer = nullptr;
}

// Names and pattern lists in turn; patterns split at ";" and trimmed; a
// name without patterns (a text cut short) is left out.
TEST(Query, FilterTextsBecomeChooserFilters) {
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {
        {"Text Files|*.txt|All Files|*.*", "Text Files[*.txt] All Files[*.*]"},
        {"Pictures|*.png; *.BMP ;*.gif", "Pictures[*.png,*.BMP,*.gif]"},
        {"Sounds|*.wav|Nothing", "Sounds[*.wav]"},
        {"Empty||Some|*.x", "Some[*.x]"},
        {"", ""},
        {"*.txt", ""},
    };
    for (const Case& c : cases) {
        std::string shape;
        for (const RFileFilter& f : Desktop_ParseFilter(c.text)) {
            if (!shape.empty()) shape += " ";
            shape += f.name + "[";
            for (std::size_t i = 0; i < f.patterns.size(); ++i) shape += (i ? "," : "") + f.patterns[i];
            shape += "]";
        }
        EXPECT_EQ(shape, c.shape) << c.text;
    }
}

TEST(Query, AccessKeysOfCaptions) {
    struct Case {
        const char* caption;
        const char* shown;
        int mark;
    } cases[] = {
        {"&Abort", "Abort", 0}, {"R&estart", "Restart", 1}, {"a&&b", "a&b", -1},
        {"x&", "x", -1},        {"&a&b", "ab", 0},          {"", "", -1},
    };
    for (const Case& c : cases) {
        int mark = -2;
        EXPECT_EQ(Widget_StripAccessKey(c.caption, &mark), c.shown) << c.caption;
        EXPECT_EQ(mark, c.mark) << c.caption;
    }
}
