#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/Support_Menu.h"

namespace {

std::string Shape(const std::vector<RMenuItem>& items) {
    std::string s;
    for (const RMenuItem& i : items) s += (i.separator ? std::string("-") : "[" + i.caption + "]");
    return s;
}

TEST(Menu, ItemsSplitAtBars) {
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {
        {"a|-|b", "[a]-[b]"}, {"a||b", "[a][][b]"}, {"a|b|", "[a][b]"},    {"", ""},
        {"|", "[]"},          {"-", "-"},           {"x-|--", "[x-][--]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(Menu_ParseItems(c.text)), c.shape) << c.text;
}

// Without a display the scripted answers choose: a caption or an item number;
// separators take no number, and no answer left dismisses the menu.
TEST(Menu, ScriptedChoicesAndDismissal) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "b,2,1,zzz", 1);
    EXPECT_EQ(Menu_Show(10, 10, "a|-|b"), 1);
    EXPECT_EQ(Menu_Show(10, 10, "a||b"), 2);
    EXPECT_EQ(Menu_ShowAtMouse("a|-|b|c"), 1);
    EXPECT_EQ(Menu_Show(0, 0, "a|b"), -1);  // an answer naming no item
    EXPECT_EQ(Menu_Show(0, 0, "a|b"), -1);  // none left
    EXPECT_EQ(Menu_Show(0, 0, ""), -1);
}

}  // namespace
