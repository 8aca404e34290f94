// The edit, grid and file-name query: typing and erasing UTF-8 text, row
// selection kept on the data rows, and the file-name rules (default
// extension, an existing file to open, the question before replacing one).
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/Platform_Controls.h"
#include "platform/Platform_Query.h"
#include "tests/support/Test_Run.h"

TEST(Controls, EditTypesReplacesAndErasesWholeCharacters) {
    TEdit edit;
    edit.text = "old";
    edit.TypeText("n");  // the offered text is selected: typing replaces it
    edit.TypeText("\xC3\xA9");
    EXPECT_EQ(edit.text, "n\xC3\xA9");
    edit.KeyDown(SDLK_BACKSPACE, 0);
    EXPECT_EQ(edit.text, "n");
    edit.KeyDown(SDLK_a, KMOD_LCTRL);
    edit.KeyDown(SDLK_BACKSPACE, 0);
    EXPECT_EQ(edit.text, "");
}

TEST(Controls, GridSelectsOnlyDataRows) {
    TStringGrid grid;
    grid.colWidths = {50, 50};
    grid.SetBounds(0, 0, 100, 100);
    grid.SetRowCount(3);
    grid.SelectRow(0);
    EXPECT_EQ(grid.row, 1);
    grid.KeyDown(SDLK_DOWN, 0);
    grid.KeyDown(SDLK_DOWN, 0);
    EXPECT_EQ(grid.row, 2);
    grid.SetCell(1, 2, "v");
    grid.SetCell(5, 2, "ignored");
    EXPECT_EQ(grid.Cell(1, 2), "v");
    EXPECT_EQ(grid.Cell(5, 2), "");
    grid.SetRowCount(2);
    EXPECT_EQ(grid.row, 1);
}

TEST(Controls, FileNameQuery) {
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
