// Top-level windows beside the game (TWindow) and panels inside the game
// window (TEmbeddedPanel) on GTK 3.
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Widgets.h"
#include "platform/Platform_Window.h"
#include "platform/gtk/Gtk_Private.h"

namespace {

// The focus is in a widget that takes text itself (an entry, a text view).
bool FocusTakesText(GtkWindow* w) {
    GtkWidget* f = gtk_window_get_focus(w);
    // A text view counts only while it is editable, so keys typed over a read-only view still
    // reach the window's input method and OnText.
    return f && (GTK_IS_ENTRY(f) || (GTK_IS_TEXT_VIEW(f) && gtk_text_view_get_editable(GTK_TEXT_VIEW(f))));
}

// Keys go first to OnKeyDown, then to the default and cancel buttons, then to the input method.
// Returning FALSE lets GTK pass the key on to the focused widget.
gboolean OnKeyPress(GtkWidget* w, GdkEventKey* e, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    const TKeyEvent k = Gtk_KeyEvent(e);
    if (win->OnKeyDown && win->OnKeyDown(k)) return TRUE;
    // A button with the focus takes Enter itself.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(w));
    // Key 13 is Enter, as ButtonKey reads it. With a button focused, Enter is left to that button
    // instead of clicking the default one. Escape still goes to ButtonKey whatever has the focus.
    if (!(k.key == 13 && focus && GTK_IS_BUTTON(focus)) && win->ButtonKey(k)) return TRUE;
    // When an entry or editable text view has the focus, the key is left to it, so text typed
    // there is not also delivered through OnText.
    if (win->OnText && !FocusTakesText(GTK_WINDOW(w))) {
        // Hook stores the context on the native window under this key. Its "commit" signal turns
        // finished text into an OnText call through OnImCommit.
        auto* im = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(w), "runner-im"));
        if (im && gtk_im_context_filter_keypress(im, e)) return TRUE;
    }
    return FALSE;
}

gboolean OnKeyRelease(GtkWidget* w, GdkEventKey* e, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    // Releases are also fed to the input method so compose and dead-key sequences see both halves
    // of each key, under the same focus rule as presses.
    if (win->OnText && !FocusTakesText(GTK_WINDOW(w))) {
        auto* im = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(w), "runner-im"));
        if (im) gtk_im_context_filter_keypress(im, e);
    }
    // OnKeyUp is called whatever the input method did. Returning FALSE always lets the release
    // propagate.
    if (win->OnKeyUp) win->OnKeyUp(Gtk_KeyEvent(e));
    return FALSE;
}

void OnImCommit(GtkIMContext*, gchar* text, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    if (win->OnText && text) win->OnText(text);
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    // GTK also sends GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS after the plain presses of a double
    // or triple click. Ignoring them delivers each physical click once. Without a handler the
    // press is left to GTK.
    if (e->type != GDK_BUTTON_PRESS || !win->OnMouseDown) return FALSE;
    // Right and middle swap their GTK numbers, and any other button counts as the first. GTK
    // button 3 (right) gives 2, button 2 (middle) gives 3, and buttons 1, 8 or 9 give 1.
    const int b = e->button == 3 ? 2 : e->button == 2 ? 3 : 1;
    win->OnMouseDown(static_cast<int>(e->x), static_cast<int>(e->y), b);
    return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    // Returning TRUE stops GTK from destroying the window. Close only runs OnClose and hides it,
    // so the same window can be shown again.
    static_cast<TWindow*>(data)->Close();
    return TRUE;
}

void OnActiveChanged(GObject* w, GParamSpec*, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    // The is-active notification fires on both gaining and losing activation. Only the loss
    // reaches OnDeactivate.
    if (!gtk_window_is_active(GTK_WINDOW(w)) && win->OnDeactivate) win->OnDeactivate();
}

void OnRealizeWindow(GtkWidget* w, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    // Before realize there is no GdkWindow, so SetCursor only stores the cursor and it is applied
    // here. The input method likewise needs the GdkWindow as its client window.
    if (GdkCursor* c = Gtk_Cursor(win->Cursor())) gdk_window_set_cursor(gtk_widget_get_window(w), c);
    auto* im = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(w), "runner-im"));
    if (im) gtk_im_context_set_client_window(im, gtk_widget_get_window(w));
}

}  // namespace

// Declared here because the constructor connects it before its definition below. It is defined
// outside the anonymous namespace.
void OnWindowBoxAllocate(GtkWidget*, GdkRectangle* a, gpointer data);

TWindow::TWindow() {
    // Without a desktop nothing is created. The other methods test f_native or f_box and do
    // nothing.
    if (!Desktop_Available()) return;
    // The sunk reference makes the box owned by this object, not by a window. It outlives the
    // native window that Unhook destroys and can be re-added by Hook. The destructor drops it.
    f_box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_show(GW(f_box));
    // Watching the box rather than the window reports the client area only, without the frame.
    g_signal_connect(f_box, "size-allocate", G_CALLBACK(OnWindowBoxAllocate), this);
    // Hook must run before the gravity call because it is what sets f_native.
    Hook(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // A position is the client area's, as the game window's is: the window
    // manager's frame goes around it (a window centred by its client size
    // is then centred on the screen).
    gtk_window_set_gravity(GTK_WINDOW(f_native), GDK_GRAVITY_STATIC);
    ApplyGeometry();
}

// Every handler is connected with this as its data, so Unhook can drop them all with one call per
// object. TEmbeddedPanel relies on this pair to swap the toplevel for a plug.
void TWindow::Hook(void* window) {
    GtkWidget* w = GW(window);
    f_native = g_object_ref_sink(w);
    gtk_container_add(GTK_CONTAINER(w), GW(f_box));
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK);
    GtkIMContext* im = gtk_im_multicontext_new();
    // The window owns the context and unrefs it when the data goes away. f_im is kept only to
    // disconnect its handlers.
    g_object_set_data_full(G_OBJECT(w), "runner-im", im, g_object_unref);
    f_im = im;
    g_signal_connect(im, "commit", G_CALLBACK(OnImCommit), this);
    g_signal_connect(w, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(w, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(w, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), this);
    // Taken off the screen by another program: closed, as by its close button.
    Gtk_OnWithdrawn(w, [](GtkWidget* native) {
        // The callback takes no capture and finds its TWindow through the "runner-window" data set
        // just below. Hide clears f_visible before hiding, so a withdrawal that Hide itself causes
        // does not run Close again.
        if (auto* win = static_cast<TWindow*>(g_object_get_data(G_OBJECT(native), "runner-window"));
            win && win->Visible())
            win->Close();
    });
    g_object_set_data(G_OBJECT(w), "runner-window", this);
    g_signal_connect(w, "notify::is-active", G_CALLBACK(OnActiveChanged), this);
    g_signal_connect(w, "realize", G_CALLBACK(OnRealizeWindow), this);
    // Menus stacked before a re-Hook get their shortcuts on the new native window.
    for (TMenuBar* m : f_menus) m->AttachShortcuts(f_native);
}

void TWindow::Unhook() {
    g_signal_handlers_disconnect_by_data(f_native, this);
    if (f_im) g_signal_handlers_disconnect_by_data(f_im, this);
    // (A plug may have gone with the game window, its box with it.)
    if (gtk_widget_get_parent(GW(f_box)) == GW(f_native)) gtk_container_remove(GTK_CONTAINER(f_native), GW(f_box));
    if (f_child) Gtk_X11_DestroyQuietly(GW(f_native));
    else gtk_widget_destroy(GW(f_native));
    // This matches the g_object_ref_sink in Hook. After it, f_native no longer points to a live
    // object.
    g_object_unref(f_native);
    f_native = nullptr;
    f_im = nullptr;
}

TWindow::~TWindow() {
    if (!f_native) return;
    // Unhook leaves the box's size-allocate handler in place, because the box is reused when a new
    // window is hooked. It is dropped here before the box's last reference goes.
    g_signal_handlers_disconnect_by_data(f_box, this);
    Unhook();
    g_object_unref(f_box);
}

// The client area changed size (the user sized the window).
void OnWindowBoxAllocate(GtkWidget*, GdkRectangle* a, gpointer data) {
    auto* win = static_cast<TWindow*>(data);
    // SetClientSize stores f_width and f_height before resizing. The allocation that follows then
    // matches, so OnResize fires only for sizes set from outside: a call to 800x600 is not
    // reported, but the user dragging to 810x600 is.
    if (a->width == win->ClientWidth() && a->height == win->ClientHeight()) return;
    win->DeliverResize(a->width, a->height);
}

void TWindow::DeliverResize(int width, int height) {
    // A zero-sized allocation is stored as 1, so a client size is never below 1x1.
    f_width = std::max(1, width);
    f_height = std::max(1, height);
    if (OnResize) OnResize();
}

void TWindow::SetCaption(const std::string& text) {
    // The caption is kept even without a native window.
    f_caption = text;
    if (f_native) gtk_window_set_title(GTK_WINDOW(f_native), text.c_str());
}

void TWindow::SetBorderStyle(TBorderStyle style) {
    f_border = style;
    ApplyGeometry();
}

void TWindow::SetClientSize(int width, int height) {
    f_width = std::max(1, width);
    f_height = std::max(1, height);
    ApplyGeometry();
}

void TWindow::SetPosition(int left, int top) {
    f_left = left;
    f_top = top;
    f_positioned = true;
    // In full screen the place is only stored. ApplyGeometry moves the window there when full
    // screen ends, because f_positioned is set.
    if (f_native && !f_fullScreen) gtk_window_move(GTK_WINDOW(f_native), left, top);
}

void TWindow::CenterOnScreen() {
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    // This centres by client size, and static gravity puts the frame around it. On a 1920x1080
    // screen an 800x600 window goes to (560, 240).
    SetPosition((sw - f_width) / 2, (sh - f_height) / 2);
}

void TWindow::SetColor(uint32_t rgb) {
    // The top byte is dropped: 0xFF112233 is stored as 0x112233.
    f_color = rgb & 0xFFFFFFu;
    f_colorSet = true;
    if (f_native)
        Gtk_SetCss(GW(f_native), "window { background-color: " + Gtk_ColorCss(f_color) + "; background-image: none; }");
}

void TWindow::SetAlphaBlend(bool on, int alpha) {
    f_alphaOn = on;
    // Alpha is kept in 0..255, so 300 becomes 255 (opacity 1.0). Turning blending off shows the
    // window opaque but keeps f_alpha for the next time it is on.
    f_alpha = std::clamp(alpha, 0, 255);
    if (f_native) gtk_widget_set_opacity(GW(f_native), on ? f_alpha / 255.0 : 1.0);
}

void TWindow::SetShape(const TBitmap& mask) {
    f_shaped = !mask.Empty();
    if (!f_native) return;
    if (!f_shaped) {
        // An empty mask removes any shape, making the whole window visible again.
        gtk_widget_shape_combine_region(GW(f_native), nullptr);
        return;
    }
    cairo_surface_t* s = Gtk_Surface(mask);
    // The region covers the pixels of the mask that are not transparent. The region and the
    // surface are released after the call.
    cairo_region_t* r = gdk_cairo_region_create_from_surface(s);
    gtk_widget_shape_combine_region(GW(f_native), r);
    cairo_region_destroy(r);
    cairo_surface_destroy(s);
}

void TWindow::SetStayOnTop(bool on) {
    f_stayOnTop = on;
    if (f_native) gtk_window_set_keep_above(GTK_WINDOW(f_native), on);
}

void TWindow::SetMinimumSize(int width, int height) {
    f_minWidth = std::max(0, width);
    f_minHeight = std::max(0, height);
    ApplyGeometry();
}

void TWindow::SetCursor(TCursor c) {
    f_cursor = c;
    // Before realize the cursor is only stored, and OnRealizeWindow applies it.
    if (f_native && gtk_widget_get_realized(GW(f_native)))
        gdk_window_set_cursor(gtk_widget_get_window(GW(f_native)), Gtk_Cursor(c));
}

void TWindow::SetFullScreen(bool on) {
    f_fullScreen = on;
    if (!f_native) return;
    if (on) gtk_window_fullscreen(GTK_WINDOW(f_native));
    else gtk_window_unfullscreen(GTK_WINDOW(f_native));
    // Decoration, resizability and moving all depend on f_fullScreen, so geometry is applied again
    // after each change.
    ApplyGeometry();
}

bool TWindow::Active() const { return f_native && gtk_window_is_active(GTK_WINDOW(f_native)); }

bool TWindow::OuterBounds(int& left, int& top, int& width, int& height) {
    left = top = width = height = 0;
    if (!f_native || !f_visible) return false;
    GtkWidget* w = GW(f_native);
    // 500000 microseconds is a half-second limit on waiting for the window manager.
    const long long until = g_get_monotonic_time() + 500000;
    auto framed = [w] {
        GdkWindow* g = gtk_widget_get_window(w);
        if (!g || !gtk_widget_get_mapped(w)) return false;
        GdkRectangle frame{}, inner{};
        gdk_window_get_frame_extents(g, &frame);
        gdk_window_get_geometry(g, nullptr, nullptr, &inner.width, &inner.height);
        // The frame extents are real only once the window manager has framed the window: the frame
        // is larger than the inner window, or the window has no decoration to wait for.
        return frame.width > inner.width || frame.height > inner.height || !gtk_window_get_decorated(GTK_WINDOW(w));
    };
    while (!framed() && g_get_monotonic_time() < until) {
        // Running the main loop here dispatches pending events, so other callbacks can run during
        // the wait. When nothing is pending it sleeps 2 ms instead of spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    GdkWindow* g = gtk_widget_get_window(w);
    if (!g) return false;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(g, &frame);
    // Frame extents are in logical units. Multiplying by the scale gives device pixels: a frame
    // 802 wide at scale 2 is reported as 1604.
    const int scale = gdk_window_get_scale_factor(g);
    left = frame.x * scale;
    top = frame.y * scale;
    width = frame.width * scale;
    height = frame.height * scale;
    return width > 0 && height > 0;
}

void TWindow::ApplyGeometry() {
    if (!f_native) return;
    GtkWindow* w = GTK_WINDOW(f_native);
    // In full screen the window has no decoration, stays resizable, and is neither resized nor
    // moved. The stored size and place return when full screen ends.
    const bool sizeable = f_border == TBorderStyle::Sizeable && !f_fullScreen;
    gtk_window_set_decorated(w, f_border != TBorderStyle::None && !f_fullScreen);
    gtk_window_set_resizable(w, sizeable || f_fullScreen);
    // A fixed window is as large as its content asks; a sizeable one at
    // least its minimum size.
    if (sizeable) gtk_widget_set_size_request(GW(f_box), std::max(1, f_minWidth), std::max(1, f_minHeight));
    else gtk_widget_set_size_request(GW(f_box), f_width, f_height);
    if (!f_fullScreen) {
        gtk_window_resize(w, f_width, f_height);
        if (f_positioned) gtk_window_move(w, f_left, f_top);
    }
    ApplyFrame();
}

// A dialog frame offers only moving and the window menu with its close
// button: no minimise, maximise or resizing.
void TWindow::ApplyFrame() {
    GtkWidget* native = GW(f_native);
    const bool dialog = f_border == TBorderStyle::Dialog && !f_fullScreen;
    // The data records which frame was last applied, so repeated calls do nothing until the dialog
    // state changes.
    const bool was = g_object_get_data(G_OBJECT(native), "runner-dialog-frame") != nullptr;
    if (dialog == was) return;
    g_object_set_data(G_OBJECT(native), "runner-dialog-frame", dialog ? native : nullptr);
    // A type hint only counts before the window is mapped, so a window already on screen keeps its
    // hint.
    if (!gtk_widget_get_mapped(native))
        gtk_window_set_type_hint(GTK_WINDOW(native),
                                 dialog ? GDK_WINDOW_TYPE_HINT_DIALOG : GDK_WINDOW_TYPE_HINT_NORMAL);
    // Set on the native window once it exists.
    if (!gtk_widget_get_realized(native)) {
        // The realize hook is connected once, whatever the number of calls before realize.
        if (!g_object_get_data(G_OBJECT(native), "runner-frame-hook")) {
            g_object_set_data(G_OBJECT(native), "runner-frame-hook", native);
            g_signal_connect_after(native, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                                       auto* win = static_cast<TWindow*>(data);
                                       // The flag was set above before any function was applied.
                                       // Clearing it makes the next call apply the dialog frame
                                       // for real. For a normal frame it returns at once, leaving
                                       // the defaults.
                                       g_object_set_data(G_OBJECT(w), "runner-dialog-frame", nullptr);
                                       win->ApplyFrame();
                                   }),
                                   this);
        }
        return;
    }
    GdkWindow* g = gtk_widget_get_window(native);
    if (!g) return;
    const bool decorated = gtk_window_get_decorated(GTK_WINDOW(native));
    // A dialog can only be moved and closed. Any other window gets all functions, and all
    // decorations or none according to its decorated setting.
    gdk_window_set_functions(g, dialog ? static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE) : GDK_FUNC_ALL);
    gdk_window_set_decorations(
        g, dialog      ? static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU)
           : decorated ? GDK_DECOR_ALL
                       : static_cast<GdkWMDecoration>(0));
}

void TWindow::Show() {
    f_visible = true;
    if (!f_native) return;
    // Sizes given to placed widgets while the window was hidden are asked
    // for again: the toolkit kept the sizes they had when it last showed.
    auto askAgain = [this] {
        if (f_fixed)
            gtk_container_foreach(
                GTK_CONTAINER(f_fixed),
                [](GtkWidget* w, gpointer) {
                    // (A scrolled view keeps its place: asked again, it would
                    // lose a scroll it has pending.)
                    if (!GTK_IS_SCROLLED_WINDOW(w)) gtk_widget_queue_resize(w);
                },
                nullptr);
    };
    askAgain();
    ApplyGeometry();
    // For a plug, geometry is applied again once showing has created its GdkWindow, and that
    // GdkWindow is then mapped directly.
    if (f_child) {
        // The game window, not being a socket, does not map its plug.
        gtk_widget_show(GW(f_native));
        ApplyGeometry();
        if (GdkWindow* gw = gtk_widget_get_window(GW(f_native))) gdk_window_show(gw);
        return;
    }
    if (!gtk_window_get_transient_for(GTK_WINDOW(f_native))) Gtk_KeepAboveGame(GTK_WINDOW(f_native));
    // The toolkit asks for a place only when it differs from the one it
    // asked for before: a window the user moved elsewhere while it was
    // shown would come back there, not at the place given.
    if (f_positioned && !f_fullScreen && !gtk_widget_get_mapped(GW(f_native)))
        if (GdkWindow* gw = gtk_widget_get_window(GW(f_native))) gdk_window_move(gw, f_left, f_top);
    gtk_widget_show(GW(f_native));
    askAgain();
    // Presenting raises the window and gives it the focus.
    gtk_window_present(GTK_WINDOW(f_native));
}

void TWindow::Hide() {
    // f_visible is cleared before hiding, so the withdrawal handler does not close the window, and
    // a modal loop waiting on it ends.
    f_visible = false;
    if (!f_native) return;
    // A plug's GdkWindow is hidden directly, as Show maps it directly.
    if (f_child)
        if (GdkWindow* gw = gtk_widget_get_window(GW(f_native))) gdk_window_hide(gw);
    gtk_widget_hide(GW(f_native));
}

TModalResult TWindow::ShowModal() {
    f_modalResult = TModalResult::None;
    // A nested call while already modal, or a call without a native window, returns None and shows
    // nothing.
    if (!f_native || f_inModal) return TModalResult::None;
    f_inModal = true;
    gtk_window_set_modal(GTK_WINDOW(f_native), TRUE);
    // While it waits for an answer it stays above the windows that stay on
    // top (the debugger's).
    gtk_window_set_keep_above(GTK_WINDOW(f_native), TRUE);
    Gtk_KeepAboveActive(GTK_WINDOW(f_native));
    Show();
    // The loop ends when a result is set or the window is hidden. Close sets Cancel, and a Hide
    // from code leaves None.
    Desktop_ModalLoop([this] { return f_modalResult != TModalResult::None || !f_visible; });
    // Every setting made for the modal wait is undone: any transient parent is cleared and
    // keep-above goes back to the SetStayOnTop value.
    gtk_window_set_transient_for(GTK_WINDOW(f_native), nullptr);
    gtk_window_set_keep_above(GTK_WINDOW(f_native), f_stayOnTop);
    gtk_window_set_modal(GTK_WINDOW(f_native), FALSE);
    f_inModal = false;
    // A window hidden without an answer returns Cancel.
    if (f_modalResult == TModalResult::None) f_modalResult = TModalResult::Cancel;
    Hide();
    return f_modalResult;
}

void TWindow::Close() {
    // OnClose runs first but cannot keep the window open, because Hide always follows.
    if (OnClose) OnClose();
    // Cancel is set only while modal and without an answer, so a result already chosen is kept.
    if (f_inModal && f_modalResult == TModalResult::None) f_modalResult = TModalResult::Cancel;
    Hide();
}

void* TWindow::Container(bool fixed) {
    // Before the constructor has created the box there is no container, and Place and Stack only
    // record.
    if (!f_box) return nullptr;
    if (!fixed) return f_box;
    if (!f_fixed) {
        // The fixed area is made on first use and fills the box. Widgets stacked before it stay
        // above it, and widgets stacked later go below it.
        f_fixed = gtk_fixed_new();
        gtk_box_pack_start(GTK_BOX(f_box), GW(f_fixed), TRUE, TRUE, 0);
        gtk_widget_show(GW(f_fixed));
    }
    return f_fixed;
}

void TWindow::Place(TWidget& widget, int left, int top, int width, int height) {
    widget.w_left = left;
    widget.w_top = top;
    // Negative sizes are stored as 0, but the size request below is at least 1x1.
    widget.w_width = std::max(0, width);
    widget.w_height = std::max(0, height);
    if (auto* b = dynamic_cast<TPushButton*>(&widget)) {
        // Buttons join the Enter and Escape handling even when they have no native widget or
        // container.
        b->b_window = this;
        f_buttons.push_back(b);
    }
    GtkWidget* o = GW(widget.Outer());
    if (!o || !Container(true)) return;
    gtk_widget_set_size_request(o, std::max(1, widget.w_width), std::max(1, widget.w_height));
    gtk_fixed_put(GTK_FIXED(f_fixed), o, left, top);
    if (auto* b = dynamic_cast<TPushButton*>(&widget); b && b->b_default) b->SetDefault(true);
}

void TWindow::Stack(TWidget& widget, bool expand) {
    if (auto* b = dynamic_cast<TPushButton*>(&widget)) {
        b->b_window = this;
        f_buttons.push_back(b);
    }
    if (auto* m = dynamic_cast<TMenuBar*>(&widget)) {
        f_menus.push_back(m);
        // Shortcuts attach to the current native window, and Hook attaches them again after a
        // swap.
        m->AttachShortcuts(f_native);
    }
    GtkWidget* o = GW(widget.Outer());
    if (!o || !Container(false)) return;
    gtk_box_pack_start(GTK_BOX(f_box), o, expand, expand, 0);
}

void TWindow::Raise(TWidget& widget) {
    GtkWidget* o = GW(widget.Outer());
    if (!o || !f_fixed || gtk_widget_get_parent(o) != GW(f_fixed)) return;
    // GtkFixed draws its children in the order they were added. Putting the widget back last
    // brings it to the top. The extra reference keeps it alive while the container's reference is
    // gone.
    g_object_ref(o);
    gtk_container_remove(GTK_CONTAINER(f_fixed), o);
    gtk_fixed_put(GTK_FIXED(f_fixed), o, widget.w_left, widget.w_top);
    g_object_unref(o);
}

bool TWindow::ButtonKey(const TKeyEvent& key) {
    const bool enter = key.key == 13, escape = key.key == 27;
    if (!enter && !escape) return false;
    // The first visible and enabled match, in registration order, is clicked.
    for (TPushButton* b : f_buttons)
        if (b->Visible() && b->Enabled() && ((enter && b->b_default) || (escape && b->isCancel))) {
            b->Click();
            return true;
        }
    return false;
}

// This follows the same order as OnKeyPress, but without an input method: the text is built from
// key.character.
void TWindow::DeliverKey(const TKeyEvent& key) {
    if (OnKeyDown && OnKeyDown(key)) return;
    if (ButtonKey(key)) return;
    // Characters below 32 are control keys and give no text.
    if (key.character >= 32 && OnText) {
        std::string utf8;
        const uint32_t c = key.character;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            // This encodes the character as UTF-8. U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
            // 0xA9. U+20AC gives 0xE2 0x82 0xAC.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
        OnText(utf8);
    }
}

// --- TEmbeddedPanel ---

TEmbeddedPanel::TEmbeddedPanel(TGameWindow& host, int left, int top, int width, int height) : p_host(&host) {
    f_left = left;
    f_top = top;
    f_width = std::max(1, width);
    f_height = std::max(1, height);
    f_border = TBorderStyle::None;
    // The TWindow constructor has already made a toplevel window here, unless no desktop is
    // available.
    if (!f_native) return;
    if (const unsigned long xid = Gtk_GameWindowXid(host)) {
        // A plug whose window is a child of the game window's: it moves and
        // clips with it, and nothing else needs to keep it in place.
        Unhook();
        // The toplevel is destroyed and a plug is hooked in its place. f_child then makes Show,
        // Hide and Unhook take their plug paths.
        Hook(Gtk_X11_NewPlug(xid));
        p_embedded = f_child = true;
    } else {
        // Without a game window id the panel is a floating utility window above the game, kept off
        // the taskbar.
        gtk_window_set_type_hint(GTK_WINDOW(f_native), GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(f_native), TRUE);
        gtk_window_set_keep_above(GTK_WINDOW(f_native), TRUE);
    }
    // Within this constructor the call resolves to TEmbeddedPanel's own placement, while the base
    // constructor's call used TWindow's.
    ApplyGeometry();
}

TEmbeddedPanel::~TEmbeddedPanel() = default;

void TEmbeddedPanel::ApplyGeometry() {
    if (!f_native) return;
    GtkWindow* w = GTK_WINDOW(f_native);
    gtk_widget_set_size_request(GW(f_box), f_width, f_height);
    if (p_embedded) {
        gtk_window_resize(w, f_width, f_height);
        // A plug's GdkWindow is placed directly inside the game window, in its coordinates, once
        // it exists.
        if (GdkWindow* gw = gtk_widget_get_window(GW(f_native)))
            gdk_window_move_resize(gw, f_left, f_top, f_width, f_height);
        return;
    }
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_resize(w, f_width, f_height);
    int x = 0, y = 0;
    if (p_host) p_host->GetClientOrigin(x, y);
    // The panel offset is added to the game window's client origin: origin (100, 50) with left 10
    // and top 20 puts the panel at (110, 70).
    gtk_window_move(w, x + f_left, y + f_top);
}
