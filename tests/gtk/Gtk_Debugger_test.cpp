// The debugger's windows on a display: the menu items and buttons greyed as
// the game's state says, the shortcuts, the watch grid and its queries, the
// file choosers of the watch lists, an information window saved and
// printed (the print checked with poppler's pdftotext), and what the screen
// shows of it.
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Script_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Instance.h"
#include "tests/gtk/Gtk_Test.h"
#include "tests/support/Test_GameText.h"
#include "tools/gamepack/Gamepack.h"
#include "ui/Debug_Info.h"
#include "ui/Debug_Main.h"

namespace {

using namespace gtktest;

const char* kGame = R"({
  "settings": {"showerrors": false, "logerrors": false},
  "init_code": ["global.steps = 0;"],
  "objects": [
    {"name": "obj_counter", "events": [
      {"type": "step", "actions": ["global.steps += 1; if (global.steps == 2) dbg_pause();"]}]}
  ],
  "rooms": [{"name": "room0", "width": 64, "height": 48, "speed": 1000,
             "instances": [{"x": 10, "y": 20, "object": "obj_counter"}]}]
})";

void LoadGameOnce() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    Variable_Instance_Register();
    Variable_BuiltIn_Register();
    Function_RegisterAll();
    Function_Add(
        "dbg_pause", [](CInstance*, CInstance*, int, RValue*, RValue&) { Debug_Form()->DoPause(); }, 0);
    ASSERT_NO_FATAL_FAILURE(testrun::LoadGameText(kGame));
}

class DesktopDebugger : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        if (IsSkipped()) return;
        LoadGameOnce();
        Run_ResetGlobals();
        Run_AutomaticDraw = false;
        Game_DebugMode = true;
        Debug_Create();
        Debug_Show();
        ASSERT_TRUE(PumpUntil([this] { return (window_ = FindWindowTitled("Debug Information")) != nullptr; }));
    }
    void TearDown() override {
        if (Run_GameRunning) Run_StopGame();
        Debug_Destroy();
        Game_DebugMode = false;
        Run_ResetGlobals();
        GtkTest::TearDown();
    }
    // The menu item or tool button whose label (without its access key) is `text`.
    GtkWidget* Item(const std::string& text) {
        return Find(window_, [&](GtkWidget* w) {
            if (!GTK_IS_MENU_ITEM(w)) return false;
            const char* l = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
            return l && Widget_StripAccessKey(std::string(l), nullptr) == text;
        });
    }
    // Sensitivity of the five run items, in the Part's order.
    std::string RunState() {
        std::string s;
        for (const char* name : {"_Run", "_Pause", "_Step", "R_estart", "Stop"}) {
            GtkWidget* w = Find(window_, [name](GtkWidget* w) {
                return GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) &&
                       std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(w))) == name &&
                       !gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
            });
            s += w ? (gtk_widget_get_sensitive(w) ? '1' : '0') : '?';
        }
        return s;
    }
    std::string ToolState() {
        std::string s;
        GtkWidget* bar = FindNamed(window_, "ToolBar1");
        for (int i = 0; bar && i < 5; ++i)
            s += gtk_widget_get_sensitive(GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(bar), i))) ? '1' : '0';
        return s;
    }
    GtkWidget* window_ = nullptr;
};

TEST_F(DesktopDebugger, RunItemsAreGreyedAsTheGameStateSaysAndShortcutsWork) {
    Pump(150);  // the 50 ms timer sets the state
    EXPECT_EQ(RunState(), "00000");
    EXPECT_EQ(ToolState(), "00000");
    Run_Game();  // until the step event pauses at step 2
    ASSERT_TRUE(Run_GamePaused);
    Pump(150);
    EXPECT_EQ(RunState(), "10111");  // Run, Step, Restart, Stop; not Pause
    EXPECT_EQ(ToolState(), "10111");
    // The menu item Step and its shortcut Ctrl+Alt+S each take one step.
    GtkWidget* step = Find(window_, [](GtkWidget* w) {
        return GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) &&
               std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(w))) == "_Step";
    });
    ASSERT_NE(step, nullptr);
    Debug_Form()->AddWatch("global.steps");
    auto count = [] {
        Debug_Refresh();
        return std::stod(Debug_Form()->WatchValue(0));
    };
    const double before = count();
    gtk_menu_item_activate(GTK_MENU_ITEM(step));
    EXPECT_EQ(count(), before + 1);
    Key(window_, GDK_KEY_s, GDK_CONTROL_MASK | GDK_MOD1_MASK);
    EXPECT_EQ(count(), before + 2);
    // A greyed item does nothing: Pause while paused.
    Key(window_, GDK_KEY_p, GDK_CONTROL_MASK | GDK_MOD1_MASK);
    EXPECT_TRUE(Run_GamePaused);
    EXPECT_EQ(Debug_Form()->PanelText(1), "1 inst");
    Run_StopGame();
    Pump(150);
    EXPECT_EQ(RunState(), "00000");
}

TEST_F(DesktopDebugger, WatchGridRowsAndTheChangeQuery) {
    Run_Game();
    ASSERT_TRUE(Run_GamePaused);
    Debug_Form()->AddWatch("global.steps * 10");
    Debug_Refresh();
    GtkWidget* grid = FindNamed(window_, "WatchGrid");
    ASSERT_TRUE(grid && GTK_IS_TREE_VIEW(grid));
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(grid));
    ASSERT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);  // the watch and the empty row
    auto cell = [model](int row, int column) {
        GtkTreeIter it;
        gchar* t = nullptr;
        if (gtk_tree_model_iter_nth_child(model, &it, nullptr, row)) gtk_tree_model_get(model, &it, column, &t, -1);
        std::string s = t ? t : "";
        g_free(t);
        return s;
    };
    EXPECT_EQ(cell(0, 0), "global.steps * 10");
    EXPECT_EQ(cell(0, 1), "20");
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(GTK_TREE_VIEW(grid), 1)), "Value");
    // A double click on the watch asks for its new text, prefilled.
    std::string offered;
    WhenShown([] { return FindWindowTitled("Provide an expression."); },
              [&](GtkWidget* d) {
                  GtkWidget* entry = FindNamed(d, "QueryEdit");
                  offered = gtk_entry_get_text(GTK_ENTRY(entry));
                  gtk_entry_set_text(GTK_ENTRY(entry), "global.steps + 100");
                  gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
              });
    GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(grid), path, gtk_tree_view_get_column(GTK_TREE_VIEW(grid), 0));
    gtk_tree_path_free(path);
    EXPECT_EQ(offered, "global.steps * 10");
    EXPECT_EQ(cell(0, 0), "global.steps + 100");
    EXPECT_EQ(cell(0, 1), "102");
    // What the screen shows: the grid's text on a light ground, in the
    // window's upper part, and the status bar's panels below.
    Pump(300);
    const TBitmap shot = Grab(window_);
    ASSERT_FALSE(shot.Empty());
    int dark = 0;
    for (uint32_t p : shot.pixels)
        if ((p & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && ((p >> 16) & 0xFF) < 80) ++dark;
    EXPECT_GT(dark, 50);
    EXPECT_GT(Share(shot, 0xFFFFFF, 30) + Share(shot, 0xF6F5F4, 30), 0.4);
}

TEST_F(DesktopDebugger, WatchListsGoThroughTheFileChoosers) {
    Debug_Form()->AddWatch("1 + 1");
    Debug_Form()->AddWatch("global.steps");
    // Save: a name without an extension gets ".txt".
    WhenShown(FileChooser, [this](GtkWidget* d) {
        GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
        EXPECT_EQ(g_slist_length(filters), 2u);
        g_slist_free(filters);
        OfferName(d, dir_, "list");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    });
    Debug_Form()->Action_Watch_Save();
    EXPECT_EQ(testrun::ReadText(dir_ / "list.txt"), "1 + 1\r\nglobal.steps\r\n");
    // Saving over it asks first; No keeps the chooser, which is then cancelled.
    bool asked = false;
    WhenShown(FileChooser, [&](GtkWidget* d) {
        OfferName(d, dir_, "list.txt");
        WhenShown([] { return FindWindowOfType(GTK_TYPE_MESSAGE_DIALOG); },
                  [&, d](GtkWidget* q) {
                      asked = true;
                      gtk_dialog_response(GTK_DIALOG(q), 1);  // No
                      WhenShown([d] { return FindWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG) == d ? d : nullptr; },
                                [](GtkWidget* again) { gtk_dialog_response(GTK_DIALOG(again), GTK_RESPONSE_CANCEL); });
                  });
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    });
    Debug_Form()->ClearWatches();
    Debug_Form()->Action_Watch_Save();
    EXPECT_TRUE(asked);
    EXPECT_EQ(testrun::ReadText(dir_ / "list.txt"), "1 + 1\r\nglobal.steps\r\n");
    // Load: each line a new watch.
    WhenShown(FileChooser, [this](GtkWidget* d) { ChooseAndAccept(d, dir_ / "list.txt"); });
    Debug_Form()->Action_Watch_Load();
    ASSERT_EQ(Debug_Form()->WatchCount(), 2);
    EXPECT_EQ(Debug_Form()->WatchValue(0), "2");
}

TEST_F(DesktopDebugger, InformationWindowSavesAndPrints) {
    Run_Game();
    ASSERT_TRUE(Run_GamePaused);
    Debug_Form()->Action_Show_Instances();
    GtkWidget* info = nullptr;
    ASSERT_TRUE(PumpUntil([&info] { return (info = FindWindowTitled("All Instances")) != nullptr; }));
    GtkWidget* memo = FindNamed(info, "InfoMemo");
    ASSERT_TRUE(memo && GTK_IS_TEXT_VIEW(memo));
    TDebugInfoForm& form = Debug_Form()->InstancesForm();
    EXPECT_NE(form.Text().find("obj_counter"), std::string::npos);

    // Printed into a PDF file: the text, the page inset by 200
    // printer units on every side.
    const std::string pdf = (dir_ / "print.pdf").string();
    ASSERT_TRUE(form.Print(pdf));
    const testrun::Result text =
        testrun::Run({"/usr/bin/pdftotext", "-bbox", pdf, (dir_ / "print.html").string()}, dir_);
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const std::string html = testrun::ReadText(dir_ / "print.html");
    EXPECT_NE(html.find(">obj_counter<"), std::string::npos) << html.substr(0, 400);
    const std::size_t word = html.find("<word xMin=\"");
    ASSERT_NE(word, std::string::npos);
    const double xMin = std::stod(html.substr(word + 12));
    // 200 units at the export's 72 units per inch are 200 points, plus the
    // printable area's margin.
    EXPECT_GE(xMin, 200.0);
    EXPECT_LT(xMin, 300.0);

    // From the tool bar: the print dialog, cancelled, prints nothing.
    WhenShown(
        [] {
            return FindWindowOfType(GTK_TYPE_DIALOG) ? FindWindow([](GtkWidget* w) {
                return std::string(G_OBJECT_TYPE_NAME(w)) == "GtkPrintUnixDialog";
            })
                                                     : nullptr;
        },
        [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
    EXPECT_FALSE(form.Print());

    // Save: the chooser's file gets the text.
    WhenShown(FileChooser, [this](GtkWidget* d) {
        OfferName(d, dir_, "instances.txt");
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
    });
    form.ToolBar.Click(0);
    EXPECT_EQ(testrun::ReadText(dir_ / "instances.txt"), form.Text());
}

}  // namespace
