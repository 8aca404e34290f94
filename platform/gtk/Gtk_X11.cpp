// The parts of the GTK back end that speak X11. Kept in a file of their own:
// X11's headers define names (None, Status, Bool) that the platform's own
// headers use.
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#endif

unsigned long Gtk_X11_WindowOf(SDL_Window* window) {
#ifdef GDK_WINDOWING_X11
    if (!window || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<unsigned long>(info.info.x11.window);
#else
    (void)window;
    return 0;
#endif
}

// The game window belongs to another connection and may be gone by the time
// a request about it arrives: its errors are caught, not fatal.
void Gtk_X11_SetTransientFor(GtkWindow* dialog, unsigned long xid) {
#ifdef GDK_WINDOWING_X11
    gtk_widget_realize(GTK_WIDGET(dialog));
    GdkDisplay* d = gdk_display_get_default();
    gdk_x11_display_error_trap_push(d);
    if (GdkWindow* game = gdk_x11_window_foreign_new_for_display(d, xid)) {
        gdk_window_set_transient_for(gtk_widget_get_window(GTK_WIDGET(dialog)), game);
        g_object_unref(game);
    }
    gdk_x11_display_error_trap_pop_ignored(d);
#else
    (void)dialog;
    (void)xid;
#endif
}

GtkWidget* Gtk_X11_NewPlug(unsigned long xid) {
#ifdef GDK_WINDOWING_X11
    return gtk_plug_new(static_cast<Window>(xid));
#else
    (void)xid;
    return gtk_window_new(GTK_WINDOW_TOPLEVEL);
#endif
}

void Gtk_X11_DestroyQuietly(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* d = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(d)) {
        // A child of the game window dies with it when the game window goes first.
        gdk_x11_display_error_trap_push(d);
        gtk_widget_destroy(widget);
        gdk_display_sync(d);
        gdk_x11_display_error_trap_pop_ignored(d);
        return;
    }
#endif
    gtk_widget_destroy(widget);
}
