#pragma once
// What the GTK back end's files share: conversions between the platform's
// types and GTK's, and per-widget style sheets.
#include <gtk/gtk.h>

#include <string>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Widgets.h"

class TGameWindow;

inline GtkWidget* GW(void* p) { return static_cast<GtkWidget*>(p); }

// A font description with the size in pixels (points at 96 dpi), so that
// text has the same size whatever the desktop's resolution setting.
PangoFontDescription* Gtk_FontDescription(const std::string& family, double points, bool bold, bool italic);
PangoFontDescription* Gtk_FontDescription(const TFontSpec& font);
// The font as style sheet properties ("font-family: ...; font-size: ...").
std::string Gtk_FontCss(const TFontSpec& font);
// "#rrggbb".
std::string Gtk_ColorCss(uint32_t rgb);
GdkRGBA Gtk_Rgba(uint32_t rgb);

// Gives a widget a style sheet of its own (replacing the one given before).
void Gtk_SetCss(GtkWidget* widget, const std::string& css);

// A caption with "&" access keys as a GTK mnemonic label ("_" marks, "__"
// for a plain underscore).
std::string Gtk_Mnemonic(const std::string& caption);

// A cairo image of the bitmap (its alpha premultiplied); the caller destroys it.
cairo_surface_t* Gtk_Surface(const TBitmap& bitmap);

// A key event in the platform's terms.
TKeyEvent Gtk_KeyEvent(const GdkEventKey* event);
// The GDK key value and modifiers of a virtual-key code (for accelerators
// and tests); 0 when there is none.
unsigned Gtk_KeyvalOf(int virtualKey);

// The X11 window of the game window, 0 when it is not a window of the
// display GTK runs on.
unsigned long Gtk_GameWindowXid(const TGameWindow& window);
// Makes a dialog stay above the game window (when it is one of this display).
void Gtk_KeepAboveGame(GtkWindow* window);
// Makes a dialog stay above the window of ours that has the focus, else
// above the game window.
void Gtk_KeepAboveActive(GtkWindow* window);
// The X11 side (Gtk_X11.cpp, where X11's names stay apart from ours): the
// X11 window of an SDL window when both GTK and SDL run on X11 (else 0), a
// dialog made transient for such a window, and a plug (a GTK window whose
// native window is a child of such a window).
unsigned long Gtk_X11_WindowOf(struct SDL_Window* window);
void Gtk_X11_SetTransientFor(GtkWindow* dialog, unsigned long xid);
GtkWidget* Gtk_X11_NewPlug(unsigned long xid);
// Destroys a widget, ignoring the errors of windows already gone with the
// game window.
void Gtk_X11_DestroyQuietly(GtkWidget* widget);
// Calls `gone` when the window, shown, is taken off the screen from outside
// (unmapped by another program; minimising does not count). The check runs
// a moment after the unmap, once the window manager has said whether it
// minimised the window.
void Gtk_OnWithdrawn(GtkWidget* window, void (*gone)(GtkWidget* window));
// The cursor of a platform cursor kind (nullptr: the default arrow).
GdkCursor* Gtk_Cursor(TCursor cursor);
