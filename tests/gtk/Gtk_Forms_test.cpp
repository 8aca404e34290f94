// The error form and the loading screen on a display: the error form's
// buttons pressed as a user would, with what the game's error report then
// decides; the loading screen's picture and bar as the screen shows them.
#include "core/Option_Main.h"
#include "core/Runner_Load.h"
#include "platform/Platform_Clipboard.h"
#include "script/Code_Error.h"
#include "tests/gtk/Gtk_Test.h"
#include "tests/support/Test_Reset.h"
#include "ui/Error_Form.h"

namespace {

using namespace gtktest;

class DesktopForms : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        if (IsSkipped()) return;
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        Option_SetDefaults();
        testrun::ResetRuntime();
        // The memo keeps every message from one showing to the next, so clearing it here makes
        // each test's text checks see only its own messages.
        Error_Form().ClearBtnClick();
    }
    void TearDown() override {
        testrun::ResetRuntime();
        // Freeing the loading screen keeps a leftover window from being found by the next test's
        // LoadWindow search.
        LoadForm_Free();
        GtkTest::TearDown();
    }
};

// FindWindowTitled takes only visible, mapped windows, so this is null until the form is actually
// on screen.
GtkWidget* ErrorWindow() { return FindWindowTitled("Error Messages"); }

// The whole buffer from start to end, without hidden characters; a null result from GTK gives an
// empty string.
std::string MemoText(GtkWidget* w) {
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(FindNamed(w, "ErrorMemo")));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* t = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    std::string out = t ? t : "";
    g_free(t);
    return out;
}

TEST_F(DesktopForms, ErrorFormButtonsDecideWhetherTheGameGoesOn) {
    struct Case {
        const char* what;
        std::function<void(GtkWidget*)> act;
        bool aborted;
    } cases[] = {
        {"Abort", [](GtkWidget* w) { gtk_button_clicked(GTK_BUTTON(FindNamed(w, "AbortBtn"))); }, true},
        {"Ignore", [](GtkWidget* w) { gtk_button_clicked(GTK_BUTTON(FindNamed(w, "IgnoreBtn"))); }, false},
        {"Enter", [](GtkWidget* w) { Key(w, GDK_KEY_Return); }, true},  // Abort is the default button
        {"close", [](GtkWidget* w) { gtk_window_close(GTK_WINDOW(w)); }, true},
    };
    // Each case resets the abort flag and queues its action before Error_Show, because Error_Show
    // does not return until the form closes; the queued timeout runs from inside its modal wait.
    for (const Case& c : cases) {
        Error_Aborting = false;
        std::string text;
        bool ignoreShown = false;
        WhenShown(ErrorWindow, [&](GtkWidget* w) {
            text = MemoText(w);
            ignoreShown = gtk_widget_get_visible(FindNamed(w, "IgnoreBtn"));
            c.act(w);
        });
        // The message uses "\r\n": the memo shows it as a plain line break while Error_Last keeps
        // the text as given, which the check further down compares.
        Error_Show(std::string("bad ") + c.what + "\r\nsecond line", false);
        EXPECT_EQ(Error_Aborting, c.aborted) << c.what;
        EXPECT_TRUE(ignoreShown) << c.what;
        // Every message in the memo follows a line of 43 underscores, e.g. "___…___\nbad
        // Abort\nsecond line\n".
        EXPECT_NE(text.find(std::string(43, '_') + "\nbad " + c.what + "\nsecond line\n"), std::string::npos) << text;
        EXPECT_EQ(Error_Last, std::string("bad ") + c.what + "\r\nsecond line");
    }
    // A fatal error offers no Ignore; the form keeps every message.
    Error_Aborting = false;
    // Starting at true means a form that never appears also fails the check.
    bool ignoreShown = true;
    std::string text;
    WhenShown(ErrorWindow, [&](GtkWidget* w) {
        ignoreShown = gtk_widget_get_visible(FindNamed(w, "IgnoreBtn"));
        text = MemoText(w);
        gtk_button_clicked(GTK_BUTTON(FindNamed(w, "AbortBtn")));
    });
    Error_Show("fatal one", true);
    EXPECT_FALSE(ignoreShown);
    EXPECT_TRUE(Error_Aborting);
    // No Clear ran in between, so all four earlier messages and the fatal one are still in the
    // memo.
    for (const char* kept : {"bad Abort", "bad Ignore", "bad Enter", "bad close", "fatal one"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

TEST_F(DesktopForms, ErrorFormShowsItsButtonsCopiesAndClears) {
    std::vector<std::string> labels, hints;
    std::string copied, afterClear, title;
    bool stillShown = false, atEnd = false, resizable = true;
    std::string many;
    // Sixty lines joined by "\r" overflow the memo, which is needed for the scroll check; the
    // copied text shows them joined by "\n".
    for (int i = 0; i < 60; ++i) many += "line " + std::to_string(i) + "\r";
    WhenShown(ErrorWindow, [&](GtkWidget* w) {
        title = gtk_window_get_title(GTK_WINDOW(w));
        resizable = gtk_window_get_resizable(GTK_WINDOW(w));
        for (const char* name : {"AbortBtn", "IgnoreBtn", "CopyBtn", "ClearBtn"}) {
            GtkWidget* b = FindNamed(w, name);
            labels.push_back(gtk_button_get_label(GTK_BUTTON(b)));
            gchar* tip = gtk_widget_get_tooltip_text(b);
            hints.push_back(tip ? tip : "");
            g_free(tip);
        }
        GtkWidget* memo = FindNamed(w, "ErrorMemo");
        // The scroll adjustment only means something once the window is mapped and the view has
        // its size.
        PumpUntil([w] { return gtk_widget_get_mapped(w); });
        // Scrolled to the newest message (once the view has its size).
        GtkAdjustment* adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(memo));
        atEnd = PumpUntil(
            [adj] {
                // upper above page_size proves the text overflows; value plus page_size within one
                // pixel of upper means the view sits at the bottom.
                return gtk_adjustment_get_upper(adj) > gtk_adjustment_get_page_size(adj) &&
                       gtk_adjustment_get_value(adj) + gtk_adjustment_get_page_size(adj) >=
                           gtk_adjustment_get_upper(adj) - 1;
            },
            3000);
        // Emptying the clipboard first ensures the copied text can only come from the Copy button.
        Clipboard_SetText("");
        gtk_button_clicked(GTK_BUTTON(FindNamed(w, "CopyBtn")));
        copied = Clipboard_GetText();
        stillShown = gtk_widget_get_visible(w);
        gtk_button_clicked(GTK_BUTTON(FindNamed(w, "ClearBtn")));
        afterClear = MemoText(w);
        // Ignore ends the modal wait, and Error_ShowForm then returns false, which the call below
        // expects.
        gtk_button_clicked(GTK_BUTTON(FindNamed(w, "IgnoreBtn")));
    });
    EXPECT_FALSE(Error_ShowForm(many + "the last", true));
    EXPECT_EQ(title, "Error Messages");
    EXPECT_FALSE(resizable);
    EXPECT_EQ(labels, (std::vector<std::string>{"_Abort", "_Ignore", "_Copy", "C_lear"}));
    EXPECT_EQ(hints, (std::vector<std::string>{
                         "Abort the execution of the game", "Ignore the error and continue the game",
                         "Copy the error messages to the clipboard", "Clear the list of error messages"}));
    EXPECT_TRUE(atEnd);
    EXPECT_TRUE(stillShown);  // Copy and Clear leave the form open
    EXPECT_NE(copied.find("line 59\nthe last"), std::string::npos) << copied;
    // rfind from position 0 equal to 0 is a prefix check: the copied text starts with a newline,
    // the separator and the first line.
    EXPECT_EQ(copied.rfind("\n" + std::string(43, '_') + "\nline 0\n", 0), 0u) << copied;
    EXPECT_EQ(afterClear, "");
}

// With the scripted answer the form is never shown, yet the message still reaches the memo and the
// call returns as Ignore does.
TEST_F(DesktopForms, ErrorFormTakesAScriptedAnswerWithoutWaiting) {
    ::setenv("RUNNER_DIALOG_ANSWERS", "ignore", 1);
    // A byte that is not UTF-8 (a game's own text) does not lose the message.
    EXPECT_FALSE(Error_ShowForm("scripted \xE9 byte", true));
    GtkWidget* w = GTK_WIDGET(Error_Form().Native());
    EXPECT_FALSE(gtk_widget_get_visible(w));
    const std::string text = MemoText(w);
    // Only the text around the non-UTF-8 byte is checked, since what it becomes in the memo is not
    // fixed here.
    EXPECT_NE(text.find("scripted "), std::string::npos) << text;
    EXPECT_NE(text.find(" byte\n"), std::string::npos) << text;
    ::unsetenv("RUNNER_DIALOG_ANSWERS");
}

// The loading screen's window: the one holding the picture.
GtkWidget* LoadWindow() {
    return FindWindow([](GtkWidget* w) { return FindNamed(w, "LoadImage") != nullptr; });
}

std::unique_ptr<TBitmap> Filled(int w, int h, uint32_t argb) {
    auto b = std::make_unique<TBitmap>(w, h, argb);
    return b;
}

TEST_F(DesktopForms, LoadingScreenShowsThePictureAndTheFilledBar) {
    GameSettings.loadimage = Filled(200, 100, 0xFF336699u);
    GameSettings.progressback = Filled(8, 16, 0xFFFFFFFFu);
    GameSettings.progressfront = Filled(4, 16, 0xFFFF0000u);
    // An alpha of 200 becomes a window opacity of 200/255, about 0.78.
    GameSettings.loadalpha = 200;
    LoadForm_Prepare(true);
    LoadForm_SetProgress(50, "Preparing sounds");
    GtkWidget* w = nullptr;
    ASSERT_TRUE(PumpUntil([&w] { return (w = LoadWindow()) != nullptr; }));
    // The pump lets the window draw before the screen is grabbed.
    Pump(300);
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(w)));
    EXPECT_NEAR(gtk_widget_get_opacity(w), 200 / 255.0, 0.01);
    GtkWidget* label = FindNamed(w, "LoadLabel");
    ASSERT_TRUE(label && GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Preparing sounds");
    int x = 0, y = 0, sw = 0, sh = 0;
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    Screen_Size(sw, sh);
    // The picture is centred on the screen: on a 1024-pixel-wide screen x would be (1024 - 200) /
    // 2 = 412.
    EXPECT_EQ(x, (sw - 200) / 2);
    EXPECT_EQ(y, (sh - 100) / 2);
    // The bar: 152 pixels from x 24 on rows 68 to 83, half of it filled.
    auto area = [](const TBitmap& b, int l, int t, int r, int bo) {
        TBitmap out(r - l, bo - t);
        for (int yy = t; yy < bo; ++yy)
            for (int xx = l; xx < r; ++xx) out.At(xx - l, yy - t) = b.At(xx, yy);
        return out;
    };
    TBitmap shot = Grab(w);
    ASSERT_EQ(shot.width, 200);
    ASSERT_EQ(shot.height, 100);
    EXPECT_GT(Share(area(shot, 0, 0, 200, 60), 0x336699, 8), 0.98);
    // The centred text leaves the bar's ends free.
    EXPECT_GT(Share(area(shot, 24, 68, 48, 84), 0xFF0000, 8), 0.98);    // filled
    EXPECT_GT(Share(area(shot, 152, 68, 176, 84), 0xFFFFFF, 8), 0.98);  // still empty
    // A wide tolerance around black, with at least 2% matching, detects the label text drawn over
    // the bar.
    EXPECT_GT(Share(area(shot, 60, 68, 140, 84), 0x000000, 80), 0.02);  // the text over the bar
    EXPECT_LT(Share(area(shot, 20, 60, 24, 90), 0xFF0000, 8), 0.01);    // nothing left of the bar
    EXPECT_GT(Share(area(shot, 0, 90, 200, 100), 0x336699, 8), 0.98);
    LoadForm_SetProgress(100, "Ready");
    Pump(300);
    shot = Grab(w);
    // At 100 the bar's right end is red as well.
    EXPECT_GT(Share(area(shot, 152, 68, 176, 84), 0xFF0000, 8), 0.98);
    LoadForm_Close();
    // Hiding may happen only on a later pump, so the check waits for it.
    EXPECT_TRUE(PumpUntil([w] { return !gtk_widget_get_visible(w); }));
}

TEST_F(DesktopForms, LoadingScreenLeavesItsTransparentColourOut) {
    // A green picture whose bottom-left pixel (and its left half) is magenta.
    auto pic = Filled(120, 60, 0xFF00C000u);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) pic->At(x, y) = 0xFFFF00FFu;
    GameSettings.loadimage = std::move(pic);
    GameSettings.loadtransparent = true;
    GameSettings.showprogress = false;
    // No progress bar is shown here, so the grab holds only the picture with its transparent part
    // left out.
    LoadForm_Prepare(false);
    GtkWidget* w = nullptr;
    ASSERT_TRUE(PumpUntil([&w] { return (w = LoadWindow()) != nullptr; }));
    Pump(300);
    const TBitmap shot = Grab(w);
    ASSERT_EQ(shot.width, 120);
    TBitmap left(60, 60), right(60, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            left.At(x, y) = shot.At(x, y);
            right.At(x, y) = shot.At(x + 60, y);
        }
    // Under 5% magenta on the left means the transparent colour was left out and whatever lies
    // below shows through.
    EXPECT_LT(Share(left, 0xFF00FF, 8), 0.05);  // what is below shows through
    EXPECT_GT(Share(right, 0x00C000, 8), 0.98);
}

}  // namespace
