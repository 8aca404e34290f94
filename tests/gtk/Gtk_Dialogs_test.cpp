// The dialogs games open, on a display: the colour, file and folder
// choosers, the game's message and input box with its own pictures, the
// high-score name entry and the popup menu. Each test acts on the dialog as
// a user would and checks what the game code receives.
#include <unistd.h>

#include "builtins/Function_Dialog.h"
#include "core/Run_Global.h"
#include "core/Runner_Form.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Function.h"
#include "tests/gtk/Gtk_Test.h"
#include "tests/support/Test_Builtin.h"
#include "ui/Run_Score.h"
#include "ui/Support_Message.h"

namespace {

using namespace gtktest;
using testrun::CallBuiltin;

// Fixture for the dialog tests. Each test runs with the dialog builtins freshly registered and
// with the test folder dir_ as the current directory, so relative names and folder checks refer to
// that folder.
class DesktopDialogs : public GtkTest {
protected:
    // Returns straight after the base SetUp when the test is skipped, so neither the builtin table
    // nor the environment is touched. The table is cleared before the dialog builtins are
    // registered. XDG_CONFIG_HOME points at dir_, so anything stored under the user's config
    // directory lands in the test folder.
    void SetUp() override {
        GtkTest::SetUp();
        if (IsSkipped()) return;
        Function_Clear();
        Function_Dialog_Register();
        ::unsetenv("RUNNER_DIALOG_ANSWERS");
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        // The error_code overloads never throw. On failure current_path returns an empty path, and
        // TearDown takes an empty cwd_ to mean there is nothing to restore.
        std::error_code ec;
        cwd_ = std::filesystem::current_path(ec);
        std::filesystem::current_path(dir_, ec);
    }
    // Puts the working directory back before the base TearDown runs. This is skipped when cwd_ was
    // never filled.
    void TearDown() override {
        std::error_code ec;
        if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
        GtkTest::TearDown();
    }
    std::filesystem::path cwd_;
};

// Game colours pack red in the low byte, then green, then blue: 0x336699 has red 0x99, green 0x66
// and blue 0x33. The dialog must open on that colour, and the picked colour must come back packed
// the same way.
TEST_F(DesktopDialogs, ColourChooserStartsAtTheColourAndAnswersTheChosenOne) {
    WhenShown([] { return FindWindowOfType(GTK_TYPE_COLOR_CHOOSER_DIALOG); },
              [](GtkWidget* d) {
                  GdkRGBA start;
                  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &start);
                  // The game's colour 0x336699 has red 0x99 in its lowest byte.
                  EXPECT_NEAR(start.red, 0x99 / 255.0, 0.002);
                  EXPECT_NEAR(start.blue, 0x33 / 255.0, 0.002);
                  // Each component is an exact multiple of 1/255, so converting back to bytes
                  // gives exactly 51, 102 and 204.
                  const GdkRGBA pick{51 / 255.0, 102 / 255.0, 204 / 255.0, 1};
                  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &pick);
                  gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
              });
    // The handler is arranged before the builtin runs and answers the dialog once it appears. The
    // result is 51 + 102·256 + 204·65536 = 13395507.
    EXPECT_EQ(CallBuiltin("get_color", {RValue(0x336699)}).val, 51 + (102 << 8) + (204 << 16));
    WhenShown([] { return FindWindowOfType(GTK_TYPE_COLOR_CHOOSER_DIALOG); },
              [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
    // Cancelling answers -1 whatever the starting colour.
    EXPECT_EQ(CallBuiltin("get_color", {RValue(0)}).val, -1);
}

// The filter string alternates name and pattern, which gives two filters, "Text files" (*.txt) and
// "All files" (*.*). The default name is relative, so the chooser opens in the current directory,
// dir_.
TEST_F(DesktopDialogs, OpenChooserHasTheGamesFiltersAndAnswersThePath) {
    testrun::WriteBytes(dir_ / "notes.TXT", {'x'});
    testrun::WriteBytes(dir_ / "picture.png", {'x'});
    std::filesystem::create_directory(dir_ / "sub");
    std::string shownFolder;
    std::vector<std::string> names;
    bool textTakesUpper = false, textTakesPng = true;
    WhenShown(FileChooser, [&](GtkWidget* d) {
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)), GTK_FILE_CHOOSER_ACTION_OPEN);
        shownFolder = ShownFolder(d);
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
        for (GSList* l = filters; l; l = l->next) names.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
        // filters->data is the first filter, "Text files". Its pattern must accept the upper-case
        // "notes.TXT" and refuse the png.
        if (filters) {
            auto takes = [&](const char* name) {
                // Only the display name is filled in, so the filter is judged on the file name
                // alone.
                GtkFileFilterInfo info{};
                info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                info.display_name = name;
                return gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info) != FALSE;
            };
            textTakesUpper = takes("notes.TXT");
            textTakesPng = takes("picture.png");
        }
        // g_slist_free frees only the list cells. The filters themselves stay owned by the
        // chooser.
        g_slist_free(filters);
        ChooseAndAccept(d, dir_ / "notes.TXT");
    });
    const RValue r = CallBuiltin(
        "get_open_filename", {RValue(std::string("Text files|*.txt|All files|*.*")), RValue(std::string("notes.TXT"))});
    EXPECT_EQ(r.str, (dir_ / "notes.TXT").string());
    EXPECT_EQ(shownFolder, dir_.string());
    EXPECT_EQ(names, (std::vector<std::string>{"Text files", "All files"}));
    EXPECT_TRUE(textTakesUpper);
    EXPECT_FALSE(textTakesPng);
    // Choosing a file must not change the process's working directory.
    EXPECT_EQ(std::filesystem::current_path(), dir_);

    // Accepting without a selection is not an answer: the chooser stays.
    bool stayed = false;
    // An accept with nothing selected must not close the chooser. The nested handler checks that
    // the very same widget is shown again, then cancels, and the builtin answers an empty string.
    WhenShown(FileChooser, [&](GtkWidget* d) {
        gtk_file_chooser_unselect_all(GTK_FILE_CHOOSER(d));
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
        // d is captured by value so the outer dialog pointer can be compared with the one shown
        // again.
        WhenShown(FileChooser, [&, d](GtkWidget* again) {
            stayed = again == d;
            gtk_dialog_response(GTK_DIALOG(again), GTK_RESPONSE_CANCEL);
        });
    });
    EXPECT_EQ(CallBuiltin("get_open_filename", {RValue(std::string("")), RValue(std::string(""))}).str, "");
    EXPECT_TRUE(stayed);
}

TEST_F(DesktopDialogs, SaveChooserOffersTheNameAndFolderChoosersTheirFolder) {
    std::string offered;
    // The save chooser must offer the game's default name. The test then types another name and
    // accepts it.
    WhenShown(FileChooser, [&](GtkWidget* d) {
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)), GTK_FILE_CHOOSER_ACTION_SAVE);
        gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(d));
        offered = name ? name : "";
        g_free(name);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), "score.dat");
        // Waits until the chooser reports a full filename for the typed name, so the accept
        // response has a path to return. The result is dir_/score.dat.
        PumpUntil([d] {
            gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
            g_free(f);
            return f != nullptr;
        });
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    });
    const RValue saved =
        CallBuiltin("get_save_filename", {RValue(std::string("Data|*.dat")), RValue(std::string("save1.dat"))});
    EXPECT_EQ(offered, "save1.dat");
    EXPECT_EQ(saved.str, (dir_ / "score.dat").string());

    // get_directory must open at the folder it is given (a) and answer the subfolder that was
    // chosen.
    std::filesystem::create_directories(dir_ / "a" / "b");
    std::string startedAt;
    WhenShown(FileChooser, [&](GtkWidget* d) {
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(d)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        startedAt = ShownFolder(d);
        ChooseAndAccept(d, dir_ / "a" / "b");
    });
    EXPECT_EQ(CallBuiltin("get_directory", {RValue((dir_ / "a").string())}).str, (dir_ / "a" / "b").string());
    EXPECT_EQ(startedAt, (dir_ / "a").string());

    // The shell's folder browser: its caption, and nothing outside its root.
    bool refused = false;
    // get_directory_alt takes the caption first and the root folder second. Choosing dir_'s parent
    // lies outside the root a, so the same chooser is shown again. The nested handler records that
    // and then picks a/b, which is accepted.
    WhenShown(FileChooser, [&](GtkWidget* d) {
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Pick a folder");
        ChooseAndAccept(d, dir_.parent_path());
        WhenShown(FileChooser, [&, d](GtkWidget* again) {
            refused = again == d;
            ChooseAndAccept(again, dir_ / "a" / "b");
        });
    });
    EXPECT_EQ(
        CallBuiltin("get_directory_alt", {RValue(std::string("Pick a folder")), RValue((dir_ / "a").string())}).str,
        (dir_ / "a" / "b").string());
    EXPECT_TRUE(refused);
}

// The message box's own window: it holds the named widgets below.
GtkWidget* MessageBox() {
    // The box is found by a child named MessageButton1 rather than by its window type.
    return FindWindow([](GtkWidget* w) { return FindNamed(w, "MessageButton1") != nullptr; });
}

// show_message_ext answers with the 1-based number of the button used, and 0 for Escape. Its empty
// middle button text leaves MessageButton2 hidden. A label's access key is the letter after "&",
// and it works with or without Ctrl.
TEST_F(DesktopDialogs, MessageBoxButtonsKeysAndTheirAnswers) {
    struct Case {
        const char* call;
        std::function<void(GtkWidget*)> act;
        double answer;
    } cases[] = {
        {"ext", [](GtkWidget* w) { Click(FindNamed(w, "MessageButton3"), 5, 5); }, 3},
        {"ext", [](GtkWidget* w) { Key(w, GDK_KEY_l); }, 1},                    // the access key of "&Left"
        {"ext", [](GtkWidget* w) { Key(w, GDK_KEY_r, GDK_CONTROL_MASK); }, 3},  // Ctrl and "R"
        {"ext", [](GtkWidget* w) { Key(w, GDK_KEY_Return); }, 1},               // the first shown button
        {"ext", [](GtkWidget* w) { Key(w, GDK_KEY_Escape); }, 0},
        {"question", [](GtkWidget* w) { Key(w, GDK_KEY_Escape); }, 0},
        {"question", [](GtkWidget* w) { Key(w, GDK_KEY_space); }, 1},
    };
    // Each case opens a fresh box and answers it once.
    for (const Case& c : cases) {
        std::string label;
        bool middleHidden = false;
        WhenShown(MessageBox, [&](GtkWidget* w) {
            label = gtk_label_get_text(GTK_LABEL(FindNamed(w, "TextLabel")));
            middleHidden = !gtk_widget_get_visible(FindNamed(w, "MessageButton2"));
            c.act(w);
        });
        const RValue r =
            std::string(c.call) == "ext"
                ? CallBuiltin("show_message_ext", {RValue(std::string("Pick#one")), RValue(std::string("&Left")),
                                                   RValue(std::string("")), RValue(std::string("&Right"))})
                : CallBuiltin("show_question", {RValue(std::string("Sure?"))});
        EXPECT_EQ(r.val, c.answer) << c.call;
        EXPECT_TRUE(middleHidden);
        // The "#" in the game's text becomes a carriage return, and the label ends with an added
        // space; show_question's label gets the same trailing space.
        EXPECT_EQ(label, std::string(c.call) == "ext" ? "Pick\rone " : "Sure? ");
    }
}

TEST_F(DesktopDialogs, MessageBoxDrawsTheGamesPictures) {
    // A green background, and buttons red, blue while the mouse is over
    // them, yellow while pressed; the pictures' own bottom-left colour
    // (magenta, alpha 0) is left out.
    TBitmap back(300, 100, 0xFF00C000u);
    // Colours here are 0xAARRGGBB. Every pixel of the bottom row is magenta with alpha 0, so the
    // corner pixel shares that colour.
    TBitmap normal(60, 20, 0xFFFF0000u), hover(60, 20, 0xFF0000FFu), pressed(60, 20, 0xFFFFFF00u);
    for (TBitmap* b : {&normal, &hover, &pressed}) {
        for (int x = 0; x < 60; ++x) b->At(x, 19) = 0x00FF00FFu;
        b->At(0, 19) = 0x00FF00FFu;
    }
    // The pictures and the position are set before the box is opened. The position is reset to -1,
    // -1 at the end so that later tests are not affected.
    Message_SetBackground(back);
    Message_SetButtonBitmaps(normal, hover, pressed);
    Message_SetPosition(40, 40);
    double greenShare = 0, redShare = 0, blueShare = 0, yellowShare = 0, keptOut = 0;
    int looks[3] = {-1, -1, -1};
    WhenShown(MessageBox, [&](GtkWidget* w) {
        // Waits until the window is mapped, then pumps events for a while so it has been drawn
        // before it is grabbed. Each share is the fraction of grabbed pixels matching the given
        // RGB colour.
        PumpUntil([w] { return gtk_widget_get_mapped(w); });
        Pump(200);
        greenShare = Share(Grab(w), 0x00C000);
        GtkWidget* b = FindNamed(w, "MessageButton2");
        TBitmap pic = Grab(b);
        redShare = Share(pic, 0xFF0000);
        // The last row of the button is the see-through colour: the
        // background shows there.
        TBitmap lastRow(pic.width, 1);
        // Copies the button's last row into a one-row bitmap so that Share measures only that row.
        for (int x = 0; x < pic.width; ++x) lastRow.At(x, 0) = pic.At(x, pic.height - 1);
        keptOut = Share(lastRow, 0x00C000);
        // Message_ButtonLook is read straight after each event: it must be 1 on enter, 2 on press,
        // and back to 1 on release while the pointer stays over the button. The pumps give the
        // button time to repaint before each grab.
        Mouse(b, GDK_ENTER_NOTIFY, 5, 5);
        looks[0] = Message_ButtonLook(2);
        Pump(100);
        blueShare = Share(Grab(b), 0x0000FF);
        Mouse(b, GDK_BUTTON_PRESS, 5, 5);
        looks[1] = Message_ButtonLook(2);
        Pump(100);
        yellowShare = Share(Grab(b), 0xFFFF00);
        Mouse(b, GDK_BUTTON_RELEASE, 5, 5);
        looks[2] = Message_ButtonLook(2);
    });
    // The colour and look checks run only after show_message has returned with 0.
    EXPECT_EQ(CallBuiltin("show_message", {RValue(std::string("Colours"))}).val, 0);
    EXPECT_GT(greenShare, 0.5);
    EXPECT_GT(redShare, 0.8);
    EXPECT_GT(keptOut, 0.9);
    EXPECT_GT(blueShare, 0.8);
    EXPECT_GT(yellowShare, 0.8);
    EXPECT_EQ(looks[0], 1);
    EXPECT_EQ(looks[1], 2);
    EXPECT_EQ(looks[2], 1);
    Message_SetPosition(-1, -1);
}

// The default text is offered fully selected, so whatever is typed replaces it. UTF-8 text must
// come back byte for byte.
TEST_F(DesktopDialogs, InputBoxTypesUnicodeAndKeepsTheDefaultWhenNotANumber) {
    std::string offered;
    WhenShown(MessageBox, [&](GtkWidget* w) {
        GtkWidget* edit = FindNamed(w, "TextEdit");
        offered = gtk_entry_get_text(GTK_ENTRY(edit));
        int a = 0, b = 0;
        EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(edit), &a, &b));  // all of it selected
        // The selection is six characters long, the length of "player".
        EXPECT_EQ(b - a, 6);
        Type(w, "Zo\xC3\xAB \xC3\x91");  // "Zoë Ñ" replaces it
        Key(w, GDK_KEY_Return);
    });
    EXPECT_EQ(CallBuiltin("get_string", {RValue(std::string("Name?")), RValue(std::string("player"))}).str,
              "Zo\xC3\xAB \xC3\x91");
    EXPECT_EQ(offered, "player");

    WhenShown(MessageBox, [&](GtkWidget* w) {
        Type(w, "12a");
        Key(w, GDK_KEY_Return);
    });
    // "12a" is not a whole number, so get_integer keeps its default of 5.
    EXPECT_EQ(CallBuiltin("get_integer", {RValue(std::string("Number?")), RValue(5.0)}).val, 5);
    WhenShown(MessageBox, [&](GtkWidget* w) {
        Type(w, "-42");
        Key(w, GDK_KEY_Escape);  // closed otherwise: the text as it stands
    });
    EXPECT_EQ(CallBuiltin("get_integer", {RValue(std::string("Number?")), RValue(5.0)}).val, -42);
}

TEST_F(DesktopDialogs, CharacterSetsOfTheBoxsFonts) {
    // 0xC0 0xE9 as Windows-1252 text is "Àé"; in a Russian font it shows
    // "Ай", and the field gives back the 8-bit text it was given.
    CallBuiltin("message_text_charset", {RValue(0.0), RValue(204.0)});
    CallBuiltin("message_text_charset", {RValue(2.0), RValue(204.0)});
    std::string shown, field;
    WhenShown(MessageBox, [&](GtkWidget* w) {
        shown = gtk_label_get_text(GTK_LABEL(FindNamed(w, "TextLabel")));
        field = gtk_entry_get_text(GTK_ENTRY(FindNamed(w, "TextEdit")));
        Key(w, GDK_KEY_Return);
    });
    const RValue r =
        CallBuiltin("get_string", {RValue(std::string("\xC3\x80\xC3\xA9")), RValue(std::string("\xC3\x80"))});
    // The label has the same trailing space as the message box's.
    EXPECT_EQ(shown, "\xD0\x90\xD0\xB9 ");
    EXPECT_EQ(field, "\xD0\x90");
    EXPECT_EQ(r.str, "\xC3\x80");
    // Both types are set back to charset 1 so the setting does not carry into other tests.
    for (double type : {0.0, 2.0}) CallBuiltin("message_text_charset", {RValue(type), RValue(1.0)});
}

TEST_F(DesktopDialogs, HighScoreNameEntryTakesTypedUnicode) {
    // The table is cleared and holds only Ann with 100. A score of 90 then takes rank 2, and that
    // row shows the name being typed, with "|" as the caret. Empty ranks read "<nobody>", and rank
    // labels end with a dot.
    Game_Id = 77;
    Score_Clear();
    Score_Add("Ann", 100);
    std::string caret, typed, afterBackspace, other;
    double redShare = 0;
    WhenShown([] { return FindWindow([](GtkWidget* w) { return FindNamed(w, "Name1") != nullptr; }); },
              [&](GtkWidget* w) {
                  PumpUntil([w] { return gtk_widget_get_mapped(w); });
                  auto text = [w](const char* name) {
                      return std::string(gtk_label_get_text(GTK_LABEL(FindNamed(w, name))));
                  };
                  caret = text("Name2");
                  other = text("Name1") + "/" + text("Score1") + "/" + text("Rank3") + "/" + text("Name3");
                  Type(w, "J\xC3\xB6rg");  // "Jörg"
                  typed = text("Name2");
                  // Backspace removes the last character, "g", and the caret stays at the end of
                  // the name.
                  Key(w, GDK_KEY_BackSpace);
                  afterBackspace = text("Name2");
                  Pump(200);
                  redShare = Share(Grab(FindNamed(w, "Name2")), 0xFF0000, 60);
                  // Return ends the entry. Only the text without the caret is stored, and
                  // highscore_name(2) gives "Jör" with the value 90.
                  Key(w, GDK_KEY_Return);
              });
    CallBuiltin("highscore_show", {RValue(90.0)});
    EXPECT_EQ(caret, "|");
    EXPECT_EQ(other, "Ann/100/3./<nobody>");
    EXPECT_EQ(typed, "J\xC3\xB6rg|");
    EXPECT_EQ(afterBackspace, "J\xC3\xB6r|");
    EXPECT_GT(redShare, 0.0);  // the new entry in its colour
    EXPECT_EQ(CallBuiltin("highscore_name", {RValue(2.0)}).str, "J\xC3\xB6r");
    EXPECT_EQ(CallBuiltin("highscore_value", {RValue(2.0)}).val, 90);
    // Resets the game id that was set at the start of the test.
    Game_Id = 0;
}

// Finds a top window that contains a GtkMenu and returns the menu itself, or null when there is
// none.
GtkWidget* ShownMenu() {
    GtkWidget* top = FindWindow([](GtkWidget* w) { return FindOfType(w, GTK_TYPE_MENU) != nullptr; });
    return top ? FindOfType(top, GTK_TYPE_MENU) : nullptr;
}

// In "apple|-|berry", "-" becomes a separator, and items are labelled with a leading "_". The
// handler activates the last real item, berry, which answers 1. This shows items are counted from
// 0 with separators left out.
TEST_F(DesktopDialogs, PopupMenuChoosesOrIsDismissed) {
    std::vector<std::string> shape;
    WhenShown(ShownMenu, [&](GtkWidget* menu) {
        GtkWidget* b = nullptr;
        GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = kids; l; l = l->next) {
            GtkWidget* item = GTK_WIDGET(l->data);
            if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
                shape.push_back("-");
                continue;
            }
            shape.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
            b = item;
        }
        g_list_free(kids);
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), b, TRUE);
    });
    EXPECT_EQ(
        CallBuiltin("show_menu_pos", {RValue(100.0), RValue(100.0), RValue(std::string("apple|-|berry")), RValue(-7.0)})
            .val,
        1);
    EXPECT_EQ(shape, (std::vector<std::string>{"_apple", "-", "_berry"}));

    // Escape sent to the menu's top window dismisses it, and the builtin answers its default, -7.
    WhenShown(ShownMenu, [](GtkWidget* menu) { Key(gtk_widget_get_toplevel(menu), GDK_KEY_Escape); });
    EXPECT_EQ(CallBuiltin("show_menu", {RValue(std::string("a||b")), RValue(-7.0)}).val, -7);
    // A press outside the menu dismisses it.
    WhenShown(ShownMenu, [](GtkWidget* menu) {
        // The menu has the pointer: a press and release far from it arrive
        // at its window with coordinates outside it.
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            // The window is referenced because gdk_event_free releases the window the event holds.
            // The x and y of -150 lie outside the menu's window, and root 50, 50 is far from where
            // the menu was opened at 200, 200.
            e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(menu))));
            e->button.x = -150;
            e->button.y = -150;
            e->button.x_root = 50;
            e->button.y_root = 50;
            e->button.button = 1;
            e->button.time = static_cast<guint32>(g_get_monotonic_time() / 1000 + 10000);
            // The event carries the pointer device. Dismissing the menu this way also answers the
            // default, -3.
            gdk_event_set_device(e, Pointer());
            gtk_main_do_event(e);
            gdk_event_free(e);
        }
    });
    EXPECT_EQ(
        CallBuiltin("show_menu_pos", {RValue(200.0), RValue(200.0), RValue(std::string("x|y")), RValue(-3.0)}).val, -3);
}

TEST_F(DesktopDialogs, PlainMessageBoxWithCustomButtons) {
    std::vector<std::string> labels;
    WhenShown([] { return FindWindowOfType(GTK_TYPE_MESSAGE_DIALOG); },
              [&](GtkWidget* d) {
                  // Collects the label of every button in the dialog that has one.
                  ForEach(d, [&](GtkWidget* w) {
                      if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)))
                          labels.push_back(gtk_button_get_label(GTK_BUTTON(w)));
                  });
                  // Response id 1 comes back from Dialog_Buttons as 1. The "&" access-key markers
                  // are shown as GTK's "_" mnemonics.
                  gtk_dialog_response(GTK_DIALOG(d), 1);
              });
    const std::string buttons[] = {"&Abort", "&Ignore"};
    EXPECT_EQ(Dialog_Buttons("Error", "Something failed", buttons, 2, 0), 1);
    EXPECT_EQ(labels, (std::vector<std::string>{"_Abort", "_Ignore"}));
}

}  // namespace
