// Starting GTK beside SDL, pumping its events from the application's pump,
// modal waits, and the conversions the back end's files share.
#include <SDL.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Loader.h"
#include "platform/Platform_Window.h"
#include "platform/gtk/Gtk_Private.h"

namespace {

int g_state = -1;  // -1 not tried, 0 unavailable, 1 running
TGameWindow* g_gameWindow = nullptr;

// Takes no events of its own: while it is the modal sink, the input of every
// other sink is dropped.
class TModalBlocker : public TEventSink {
public:
    unsigned WindowId() const override { return 0xFFFFFFFFu; }
    void HandleEvent(const SDL_Event&) override {}
};

}  // namespace

bool Desktop_Started() { return g_state == 1; }

bool Desktop_Available() {
    if (g_state >= 0) return g_state == 1;
    g_state = 0;
    if (!Application().InitVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    // The same display server as the game window, so that windows can sit
    // inside it and stay above it.
    const bool x11 = std::strcmp(driver, "x11") == 0;
    if (!x11 && std::strcmp(driver, "wayland") != 0) return false;
    // The toolkit's libraries are loaded now, not at start.
    if (!Loader_Load(kLoaderToolkit)) return false;
    gdk_set_allowed_backends(x11 ? "x11" : "wayland");
    // The runtime formats numbers in the C locale; GTK must not change it.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_state = 1;
    return true;
}

void Desktop_Pump() {
    if (g_state != 1) return;
    for (int i = 0; i < 256; ++i)
        if (!g_main_context_iteration(nullptr, FALSE)) break;
}

bool Desktop_Pending() { return g_state == 1 && g_main_context_pending(nullptr); }

void Desktop_ModalLoop(const std::function<bool()>& done) {
    TApplication& app = Application();
    TModalBlocker blocker;
    struct Guard {
        TApplication& app;
        TModalBlocker& b;
        ~Guard() { app.PopModal(&b); }
    } guard{app, blocker};
    app.PushModal(&blocker);
    // Asked to stop (a termination signal): the wait ends unanswered.
    while (!done() && !app.Terminated() && !app.QuitRequested()) app.WaitMessages(20);
}

void Desktop_SetGameWindow(TGameWindow* window) { g_gameWindow = window; }
TGameWindow* Desktop_GameWindow() { return g_gameWindow; }

void Screen_Size(int& width, int& height) {
    width = 1024;
    height = 768;
    // The windows beside the game are placed in the toolkit's units, which
    // a scaled desktop (GDK_SCALE) makes larger than the screen's pixels.
    if (Desktop_Available())
        if (GdkDisplay* d = gdk_display_get_default()) {
            GdkMonitor* mon = gdk_display_get_primary_monitor(d);
            if (!mon) mon = gdk_display_get_monitor(d, 0);
            GdkRectangle r{};
            if (mon) gdk_monitor_get_geometry(mon, &r);
            if (r.width > 0 && r.height > 0) {
                width = r.width;
                height = r.height;
                return;
            }
        }
    SDL_DisplayMode m;
    if (Application().InitVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        width = m.w;
        height = m.h;
    }
}

TBitmap Desktop_GrabScreen(int left, int top, int width, int height) {
    TBitmap out;
    if (g_state != 1 || width <= 0 || height <= 0) return out;
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, left, top, width, height);
    if (!pb) return out;
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    out.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * n;
            out.At(x, y) = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    g_object_unref(pb);
    return out;
}

// --- shared conversions ---

PangoFontDescription* Gtk_FontDescription(const std::string& family, double points, bool bold, bool italic) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family.empty() ? "Sans" : family.c_str());
    const double pixels = std::clamp(points, 1.0, 2000.0) * 96.0 / 72.0;
    pango_font_description_set_absolute_size(d, pixels * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

PangoFontDescription* Gtk_FontDescription(const TFontSpec& f) {
    return Gtk_FontDescription(f.family, f.size, f.bold, f.italic);
}

namespace {

// A family name as a quoted style sheet string.
std::string CssString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

}  // namespace

std::string Gtk_FontCss(const TFontSpec& f) {
    char size[32];
    std::snprintf(size, sizeof size, "%.2fpx", std::clamp(f.size, 1.0, 2000.0) * 96.0 / 72.0);
    return "font-family: " + CssString(f.family.empty() ? "Sans" : f.family) + "; font-size: " + size +
           "; font-weight: " + (f.bold ? "bold" : "normal") + "; font-style: " + (f.italic ? "italic" : "normal") + ";";
}

std::string Gtk_ColorCss(uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
    return buf;
}

GdkRGBA Gtk_Rgba(uint32_t rgb) {
    return GdkRGBA{((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, 1.0};
}

void Gtk_SetCss(GtkWidget* widget, const std::string& css) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(widget);
    auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "runner-css"));
    if (old) gtk_style_context_remove_provider(ctx, GTK_STYLE_PROVIDER(old));
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(ctx, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(widget), "runner-css", p, g_object_unref);
}

std::string Gtk_Mnemonic(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char c = caption[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&' && i + 1 < caption.size()) {
            ++i;
            out += caption[i] == '&' ? "&" : "_" + std::string(1, caption[i]);
        } else {
            out += c;
        }
    }
    return out;
}

cairo_surface_t* Gtk_Surface(const TBitmap& b) {
    const int w = std::max(b.width, 1), h = std::max(b.height, 1);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < b.width; ++x) {
            const uint32_t p = b.At(x, y), a = p >> 24;
            if (a == 255) {
                row[x] = p;
                continue;
            }
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = a << 24 | pm((p >> 16) & 255) << 16 | pm((p >> 8) & 255) << 8 | pm(p & 255);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

namespace {

struct RKeyName {
    unsigned keyval;
    int vk;
};
const RKeyName kKeys[] = {
    {GDK_KEY_BackSpace, 8},    {GDK_KEY_Tab, 9},           {GDK_KEY_ISO_Left_Tab, 9},  {GDK_KEY_Return, 13},
    {GDK_KEY_KP_Enter, 13},    {GDK_KEY_Shift_L, 16},      {GDK_KEY_Shift_R, 16},      {GDK_KEY_Control_L, 17},
    {GDK_KEY_Control_R, 17},   {GDK_KEY_Alt_L, 18},        {GDK_KEY_Alt_R, 18},        {GDK_KEY_Pause, 19},
    {GDK_KEY_Caps_Lock, 20},   {GDK_KEY_Escape, 27},       {GDK_KEY_space, 32},        {GDK_KEY_Page_Up, 33},
    {GDK_KEY_KP_Page_Up, 33},  {GDK_KEY_Page_Down, 34},    {GDK_KEY_KP_Page_Down, 34}, {GDK_KEY_End, 35},
    {GDK_KEY_KP_End, 35},      {GDK_KEY_Home, 36},         {GDK_KEY_KP_Home, 36},      {GDK_KEY_Left, 37},
    {GDK_KEY_KP_Left, 37},     {GDK_KEY_Up, 38},           {GDK_KEY_KP_Up, 38},        {GDK_KEY_Right, 39},
    {GDK_KEY_KP_Right, 39},    {GDK_KEY_Down, 40},         {GDK_KEY_KP_Down, 40},      {GDK_KEY_Insert, 45},
    {GDK_KEY_KP_Insert, 45},   {GDK_KEY_Delete, 46},       {GDK_KEY_KP_Delete, 46},    {GDK_KEY_KP_Multiply, 106},
    {GDK_KEY_KP_Add, 107},     {GDK_KEY_KP_Subtract, 109}, {GDK_KEY_KP_Decimal, 110},  {GDK_KEY_KP_Divide, 111},
    {GDK_KEY_Num_Lock, 144},   {GDK_KEY_Scroll_Lock, 145}, {GDK_KEY_semicolon, 186},   {GDK_KEY_equal, 187},
    {GDK_KEY_comma, 188},      {GDK_KEY_minus, 189},       {GDK_KEY_period, 190},      {GDK_KEY_slash, 191},
    {GDK_KEY_grave, 192},      {GDK_KEY_bracketleft, 219}, {GDK_KEY_backslash, 220},   {GDK_KEY_bracketright, 221},
    {GDK_KEY_apostrophe, 222},
};

}  // namespace

TKeyEvent Gtk_KeyEvent(const GdkEventKey* e) {
    TKeyEvent k;
    const unsigned kv = e->keyval;
    if (e->state & GDK_SHIFT_MASK) k.modifiers |= kWidgetShift;
    if (e->state & GDK_CONTROL_MASK) k.modifiers |= kWidgetCtrl;
    if (e->state & GDK_MOD1_MASK) k.modifiers |= kWidgetAlt;
    k.character = gdk_keyval_to_unicode(kv);
    const unsigned upper = gdk_keyval_to_upper(kv);
    if (upper >= GDK_KEY_A && upper <= GDK_KEY_Z) k.key = static_cast<int>(upper - GDK_KEY_A) + 65;
    else if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) k.key = static_cast<int>(kv - GDK_KEY_0) + 48;
    else if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) k.key = static_cast<int>(kv - GDK_KEY_KP_0) + 96;
    else if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) k.key = static_cast<int>(kv - GDK_KEY_F1) + 112;
    else
        for (const RKeyName& n : kKeys)
            if (n.keyval == kv) {
                k.key = n.vk;
                break;
            }
    // Letters of other layouts and shifted digits still name their key.
    if (k.key == 0) {
        GdkKeymap* map = gdk_keymap_get_for_display(gdk_display_get_default());
        guint base = 0;
        if (gdk_keymap_translate_keyboard_state(map, e->hardware_keycode, static_cast<GdkModifierType>(0), 0, &base,
                                                nullptr, nullptr, nullptr)) {
            const unsigned bu = gdk_keyval_to_upper(base);
            if (bu >= GDK_KEY_A && bu <= GDK_KEY_Z) k.key = static_cast<int>(bu - GDK_KEY_A) + 65;
            else if (base >= GDK_KEY_0 && base <= GDK_KEY_9) k.key = static_cast<int>(base - GDK_KEY_0) + 48;
        }
    }
    if (k.character < 32 || k.character == 127) k.character = 0;
    return k;
}

unsigned Gtk_KeyvalOf(int vk) {
    if (vk >= 65 && vk <= 90) return GDK_KEY_a + static_cast<unsigned>(vk - 65);
    if (vk >= 48 && vk <= 57) return GDK_KEY_0 + static_cast<unsigned>(vk - 48);
    if (vk >= 96 && vk <= 105) return GDK_KEY_KP_0 + static_cast<unsigned>(vk - 96);
    if (vk >= 112 && vk <= 123) return GDK_KEY_F1 + static_cast<unsigned>(vk - 112);
    for (const RKeyName& n : kKeys)
        if (n.vk == vk) return n.keyval;
    return 0;
}

unsigned long Gtk_GameWindowXid(const TGameWindow& window) {
    if (g_state != 1 || !window.Valid()) return 0;
    return Gtk_X11_WindowOf(window.Handle());
}

void Gtk_KeepAboveGame(GtkWindow* window) {
    if (!g_gameWindow) return;
    if (const unsigned long xid = Gtk_GameWindowXid(*g_gameWindow)) Gtk_X11_SetTransientFor(window, xid);
}

namespace {
// The window of ours the last dialog was kept above (a weak pointer).
GtkWindow* g_lastOwner = nullptr;

void SetLastOwner(GtkWindow* owner) {
    if (g_lastOwner == owner) return;
    if (g_lastOwner) g_object_remove_weak_pointer(G_OBJECT(g_lastOwner), reinterpret_cast<gpointer*>(&g_lastOwner));
    g_lastOwner = owner;
    if (g_lastOwner) g_object_add_weak_pointer(G_OBJECT(g_lastOwner), reinterpret_cast<gpointer*>(&g_lastOwner));
}
}  // namespace

void Gtk_KeepAboveActive(GtkWindow* window) {
    // The window of ours the user works in (a debugger window, another
    // dialog): the window manager keeps a dialog of it above it.
    GtkWindow* active = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !active; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        if (w != window && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_is_active(w)) active = w;
    }
    g_list_free(all);
    // A dialog that follows one just closed (a message about the answer
    // given) comes while the window manager has not yet given the keyboard
    // back to the window the first one was above: it goes with that window
    // too, unless the game window has the keyboard.
    if (!active && g_lastOwner && g_lastOwner != window && gtk_widget_get_visible(GTK_WIDGET(g_lastOwner)) &&
        !(g_gameWindow && g_gameWindow->Active()))
        active = g_lastOwner;
    SetLastOwner(active);
    if (active) gtk_window_set_transient_for(window, active);
    else Gtk_KeepAboveGame(window);
}

namespace {

// The window's own showing and the X server's news of it: a window shown
// (mapped) by us is "pending" until the server says it is on the screen, and
// an unmapping the server reports meanwhile is the news of an earlier hiding
// of ours, not one from outside.
constexpr const char* kMapPending = "runner-map-pending";
constexpr const char* kUnmapped = "runner-unmapped";

gboolean OnWatchedUnmap(GtkWidget* w, GdkEvent*, gpointer gone) {
    if (g_object_get_data(G_OBJECT(w), kMapPending)) return FALSE;
    g_object_set_data(G_OBJECT(w), kUnmapped, w);
    struct RCheck {
        GtkWidget* window;
        void (*gone)(GtkWidget*);
    };
    auto* check = new RCheck{GTK_WIDGET(g_object_ref(w)), reinterpret_cast<void (*)(GtkWidget*)>(gone)};
    // Checked a moment later, once the window manager has said whether it
    // minimised the window.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<RCheck*>(data);
            GdkWindow* g = gtk_widget_get_window(c->window);
            const bool unmapped = g_object_get_data(G_OBJECT(c->window), kUnmapped) != nullptr &&
                                  g_object_get_data(G_OBJECT(c->window), kMapPending) == nullptr;
            if (unmapped && g && gtk_widget_get_visible(c->window) && !gtk_widget_in_destruction(c->window) &&
                !(gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED))
                c->gone(c->window);
            return G_SOURCE_REMOVE;
        },
        check,
        [](gpointer data) {
            auto* c = static_cast<RCheck*>(data);
            g_object_unref(c->window);
            delete c;
        });
    return FALSE;
}

// Shown again by us: on its way to the screen.
void OnWatchedMap(GtkWidget* w, gpointer) {
    g_object_set_data(G_OBJECT(w), kUnmapped, nullptr);
    g_object_set_data(G_OBJECT(w), kMapPending, w);
}
// On the screen (also when the window manager maps it again).
gboolean OnWatchedMapEvent(GtkWidget* w, GdkEvent*, gpointer) {
    g_object_set_data(G_OBJECT(w), kUnmapped, nullptr);
    g_object_set_data(G_OBJECT(w), kMapPending, nullptr);
    return FALSE;
}

}  // namespace

void Gtk_OnWithdrawn(GtkWidget* window, void (*gone)(GtkWidget*)) {
    gtk_widget_add_events(window, GDK_STRUCTURE_MASK);
    g_signal_connect(window, "unmap-event", G_CALLBACK(OnWatchedUnmap), reinterpret_cast<gpointer>(gone));
    g_signal_connect(window, "map", G_CALLBACK(OnWatchedMap), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(OnWatchedMapEvent), nullptr);
}

GdkCursor* Gtk_Cursor(TCursor c) {
    if (g_state != 1 || c == TCursor::Default) return nullptr;
    static GdkCursor* cache[5] = {};
    const int i = static_cast<int>(c);
    if (!cache[i]) {
        const GdkCursorType type = c == TCursor::None        ? GDK_BLANK_CURSOR
                                   : c == TCursor::HourGlass ? GDK_WATCH
                                   : c == TCursor::Hand      ? GDK_HAND2
                                                             : GDK_XTERM;
        cache[i] = gdk_cursor_new_for_display(gdk_display_get_default(), type);
    }
    return cache[i];
}
