#pragma once
// The fixture of the tests of the windows beside the game on a display: the
// runtime's windows are found among GTK's windows, acted on with the events
// a user would cause, and looked at on the screen. Actions on a dialog are
// queued before the call that shows it and run from inside its modal wait
// (the application's pump) once it is there.
//
// The program runs under tests/gtk/with_display.sh: on a virtual display
// (Xvfb) where there is one, else on the display there is; without either
// every test skips with the reason.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_System.h"
#include "tests/support/Test_Run.h"

namespace gtktest {

// Runs the application's pump for `ms` milliseconds.
inline void Pump(int ms) {
    const long long until = System_MonotonicMicroseconds() + ms * 1000LL;
    while (System_MonotonicMicroseconds() < until) Application().WaitMessages(5);
}

// Runs the pump until `done` answers true; false after `ms` milliseconds.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    const long long until = System_MonotonicMicroseconds() + ms * 1000LL;
    while (!done()) {
        if (System_MonotonicMicroseconds() > until) return false;
        Application().WaitMessages(5);
    }
    return true;
}

// Every widget under `root` (internal children too), depth first.
inline void ForEach(GtkWidget* root, const std::function<void(GtkWidget*)>& f) {
    if (!root) return;
    f(root);
    if (!GTK_IS_CONTAINER(root)) return;
    std::vector<GtkWidget*> kids;
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* w, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(w); }, &kids);
    if (GTK_IS_MENU_ITEM(root))
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root))) kids.push_back(sub);
    for (GtkWidget* k : kids) ForEach(k, f);
}

inline GtkWidget* Find(GtkWidget* root, const std::function<bool(GtkWidget*)>& pred) {
    GtkWidget* found = nullptr;
    ForEach(root, [&](GtkWidget* w) {
        if (!found && pred(w)) found = w;
    });
    return found;
}

inline GtkWidget* FindNamed(GtkWidget* root, const std::string& name) {
    return Find(root, [&](GtkWidget* w) { return name == gtk_widget_get_name(w); });
}

inline GtkWidget* FindOfType(GtkWidget* root, GType type) {
    return Find(root, [type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
}

// The first visible top-level window that `pred` takes.
inline GtkWidget* FindWindow(const std::function<bool(GtkWidget*)>& pred) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l && !found; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (gtk_widget_get_visible(w) && gtk_widget_get_mapped(w) && pred(w)) found = w;
    }
    g_list_free(all);
    return found;
}

inline GtkWidget* FindWindowOfType(GType type) {
    return FindWindow([type](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
}

inline GtkWidget* FindWindowTitled(const std::string& title) {
    return FindWindow([&](GtkWidget* w) {
        const char* t = gtk_window_get_title(GTK_WINDOW(w));
        return t && title == t;
    });
}

// Runs `action` once, from inside whatever loop runs, as soon as `find`
// gives a widget (checked every 20 ms); gives up after `ms` milliseconds or
// when the test ends.
struct RWhen {
    std::function<GtkWidget*()> find;
    std::function<void(GtkWidget*)> action;
    long long until = 0;
    int test = 0;
};
inline int& TestNumber() {
    static int n = 0;
    return n;
}
inline void WhenShown(std::function<GtkWidget*()> find, std::function<void(GtkWidget*)> action, int ms = 30000) {
    auto* w = new RWhen{std::move(find), std::move(action), System_MonotonicMicroseconds() + ms * 1000LL, TestNumber()};
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 20,
        [](gpointer data) -> gboolean {
            auto* w = static_cast<RWhen*>(data);
            if (w->test != TestNumber()) return G_SOURCE_REMOVE;
            if (System_MonotonicMicroseconds() > w->until) {
                ADD_FAILURE() << "the window to act on did not appear";
                // Whatever waits is let go: every window is closed.
                GList* all = gtk_window_list_toplevels();
                for (GList* l = all; l; l = l->next)
                    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) gtk_window_close(GTK_WINDOW(l->data));
                g_list_free(all);
                return G_SOURCE_REMOVE;
            }
            GtkWidget* found = w->find();
            if (!found) return G_SOURCE_CONTINUE;
            w->action(found);
            return G_SOURCE_REMOVE;
        },
        w, [](gpointer data) { delete static_cast<RWhen*>(data); });
}

inline GdkDevice* Keyboard() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())); }
inline GdkDevice* Pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

// A key pressed and released on a top-level window, as the window system
// delivers it (to the window's key handlers, its input method, the widget
// with the focus).
inline void Key(GtkWidget* window, guint keyval, unsigned state = 0) {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
        n > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        e->key.send_event = TRUE;
        e->key.time = GDK_CURRENT_TIME;
        e->key.keyval = keyval;
        e->key.state = state;
        e->key.hardware_keycode = code;
        gdk_event_set_device(e, Keyboard());
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
}

// Types a UTF-8 text key by key.
inline void Type(GtkWidget* window, const std::string& utf8) {
    gchar* s = g_utf8_normalize(utf8.c_str(), -1, G_NORMALIZE_NFC);
    for (const gchar* p = s; *p; p = g_utf8_next_char(p)) Key(window, gdk_unicode_to_keyval(g_utf8_get_char(p)));
    g_free(s);
}

// A mouse event on a widget at (x, y) of its own allocation.
inline void Mouse(GtkWidget* w, GdkEventType type, int x, int y, guint button = 1) {
    GdkEvent* e = gdk_event_new(type);
    GdkWindow* win = gtk_widget_get_window(w);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    const bool own = gtk_widget_get_has_window(w);
    if (type == GDK_ENTER_NOTIFY || type == GDK_LEAVE_NOTIFY) {
        e->crossing.window = GDK_WINDOW(g_object_ref(win));
        e->crossing.x = x;
        e->crossing.y = y;
        e->crossing.detail = GDK_NOTIFY_ANCESTOR;
        e->crossing.mode = GDK_CROSSING_NORMAL;
    } else {
        e->button.window = GDK_WINDOW(g_object_ref(win));
        e->button.x = x + (own ? 0 : a.x);
        e->button.y = y + (own ? 0 : a.y);
        e->button.button = button;
        e->button.time = GDK_CURRENT_TIME;
    }
    e->any.send_event = TRUE;
    gdk_event_set_device(e, Pointer());
    // To the widget itself: a windowless box has its own coordinates.
    if (!own && type != GDK_ENTER_NOTIFY && type != GDK_LEAVE_NOTIFY) {
        e->button.x = x;
        e->button.y = y;
    }
    gtk_widget_event(w, e);
    gdk_event_free(e);
}

inline void Click(GtkWidget* w, int x, int y) {
    Mouse(w, GDK_ENTER_NOTIFY, x, y);
    Mouse(w, GDK_BUTTON_PRESS, x, y);
    Mouse(w, GDK_BUTTON_RELEASE, x, y);
}

// The screen picture of a widget (as the display shows it now).
inline TBitmap Grab(GtkWidget* w) {
    GdkWindow* win = gtk_widget_get_window(w);
    if (!win) return {};
    int ox = 0, oy = 0;
    gdk_window_get_origin(win, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    if (!gtk_widget_get_has_window(w) || GTK_IS_WINDOW(w)) {
        if (!GTK_IS_WINDOW(w)) {
            ox += a.x;
            oy += a.y;
        }
    }
    return Desktop_GrabScreen(ox, oy, a.width, a.height);
}

// The share of pixels of a picture within `tolerance` of a colour (0xRRGGBB).
inline double Share(const TBitmap& b, uint32_t rgb, int tolerance = 24) {
    if (b.Empty()) return 0;
    long n = 0;
    for (uint32_t p : b.pixels) {
        auto near = [&](int shift) {
            return std::abs(int((p >> shift) & 255) - int((rgb >> shift) & 255)) <= tolerance;
        };
        if (near(16) && near(8) && near(0)) ++n;
    }
    return static_cast<double>(n) / static_cast<double>(b.pixels.size());
}

// The file or folder chooser on the screen, if one is.
inline GtkWidget* FileChooser() { return FindWindowOfType(GTK_TYPE_FILE_CHOOSER_DIALOG); }

// The folder a chooser shows, once it has settled on one.
inline std::string ShownFolder(GtkWidget* d) {
    std::string folder;
    PumpUntil([d, &folder] {
        gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(d));
        folder = f ? f : "";
        g_free(f);
        return !folder.empty();
    });
    return folder;
}

// Types a name into a save chooser showing `folder`, and waits until the
// chooser has taken it.
inline void OfferName(GtkWidget* d, const std::filesystem::path& folder, const std::string& name) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), folder.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), name.c_str());
    PumpUntil([d] {
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
        g_free(f);
        return f != nullptr;
    });
}

// Selects a file or folder in a chooser and accepts once the chooser has
// taken the selection (it takes it asynchronously).
inline void ChooseAndAccept(GtkWidget* d, const std::filesystem::path& p) {
    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(d), p.c_str());
    PumpUntil([d, &p] {
        gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
        const bool ok = f && p == f;
        g_free(f);
        return ok;
    });
    gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
}

class GtkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = std::getenv("RUNNER_TEST_DISPLAY_MISSING")) GTEST_SKIP() << "skipped: " << why;
        if (!Desktop_Available())
            GTEST_SKIP() << "skipped: GTK did not start on the display \"" << (std::getenv("DISPLAY") ?: "") << "\"";
        dir_ = testrun::ScratchDir(std::string("gtk_") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        ++TestNumber();
        Pump(30);
    }
    std::filesystem::path dir_;
};

}  // namespace gtktest
