#pragma once
// The desktop toolkit for the windows beside the game (GTK 3, platform/gtk/).
// It starts on first use when the game window's video driver shows windows
// on a display (X11 or Wayland; never with the offscreen or dummy driver),
// on the same display server as the game window. Without it every window
// here keeps its state but shows nothing, and the dialogs below answer at
// once as their headless rule says.
//
// The toolkit's events run inside the application's pump (Platform_App.h):
// every ProcessMessages and WaitMessages also dispatches them, so windows
// beside the game work during every wait of the game, and a handler may run
// the game's own loop inside it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct TBitmap;

// Starts the toolkit when it can (once); true while it runs.
bool Desktop_Available();
// True once the toolkit has started (never starts it).
bool Desktop_Started();
// Dispatches the toolkit's pending events; returns as soon as none is left
// (or after a bounded number, so that a busy source cannot hold the caller).
void Desktop_Pump();
// True when the toolkit has events waiting.
bool Desktop_Pending();

// Runs the pump until `done` answers true, the application terminates or
// the system asks it to stop (a termination signal).
// Meanwhile keyboard and mouse input of the game window and other event
// sinks of the application are dropped (the windows beside the game stay
// usable); timers and window events go on.
void Desktop_ModalLoop(const std::function<bool()>& done);

class TGameWindow;
// The game window that the windows beside the game stay above; game windows
// register and unregister themselves.
void Desktop_SetGameWindow(TGameWindow* window);
TGameWindow* Desktop_GameWindow();

// The size of the primary display in the units the windows beside the game
// are placed and sized in: the toolkit's, which a scaled desktop (GDK_SCALE)
// makes larger than the screen's pixels (1024 x 768 when there is no display).
void Screen_Size(int& width, int& height);

// A picture of the screen area (screen pixels, 0xFFRRGGBB), empty when the
// toolkit does not run or the area cannot be read. For checks of what the
// windows show.
TBitmap Desktop_GrabScreen(int left, int top, int width, int height);

// --- dialogs (each runs modally through Desktop_ModalLoop) ---

// A message box with the buttons given, left to right; the index of the
// button pressed, -1 when it was closed otherwise. Needs the toolkit.
int Desktop_MessageBox(const std::string& title, const std::string& text, const std::vector<std::string>& buttons,
                       int defaultButton);

// A query with a prompt, a one-line entry holding `value` and OK / Cancel;
// the text when confirmed. Needs the toolkit.
std::optional<std::string> Desktop_InputQuery(const std::string& caption, const std::string& prompt,
                                              const std::string& value);

// The colour chooser starting at `rgb` (0xRRGGBB); the colour chosen, or
// nothing when cancelled. Needs the toolkit.
std::optional<unsigned> Desktop_ChooseColor(const std::string& title, unsigned rgb);

// One filter of a file chooser: its name and its patterns ("*.txt"); a file
// matches when its name matches a pattern without regard to case.
struct RFileFilter {
    std::string name;
    std::vector<std::string> patterns;
};
// The filters of a filter text: names and pattern lists in turn, separated
// by "|", the patterns of one filter separated by ";" ("Text Files|*.txt|All
// Files|*.*"). A name without patterns is left out.
std::vector<RFileFilter> Desktop_ParseFilter(const std::string& filter);

struct RFileChooser {
    bool save = false;
    std::string title;
    std::vector<RFileFilter> filters;
    std::string folder;  // the folder shown first (empty: the working folder)
    std::string name;    // the file name offered (a name alone, or a path)
    // Added to a chosen name that has no extension, while the chosen filter
    // is not one of "*.*" or "*" (empty: nothing is added).
    std::string defaultExt;
    bool mustExist = false;         // open: only an existing file is accepted
    bool confirmOverwrite = false;  // save: an existing file is replaced only after a question
};
// The file chooser; the chosen file's full path, or nothing when cancelled.
// An accepted answer without a chosen file is not taken: the chooser stays
// until there is one or it is cancelled. Needs the toolkit.
std::optional<std::string> Desktop_ChooseFile(const RFileChooser& how);

// The folder chooser starting at `start`; with `root` not empty, only that
// folder and the folders inside it are accepted. The chosen folder, or
// nothing when cancelled. Needs the toolkit.
std::optional<std::string> Desktop_ChooseFolder(const std::string& title, const std::string& start,
                                                const std::string& root);

// A popup menu at a screen position: captions with "&" access keys (an item
// without one gets one chosen by the toolkit's rules: its first letter not
// yet taken); a caption "-" is a separator. The index of the chosen caption
// in `captions`, -1 when the menu was dismissed (Esc, a click outside).
// Needs the toolkit.
int Desktop_PopupMenu(int screenX, int screenY, const std::vector<std::string>& captions);

// Prints a plain text in a monospaced font under the title, the page inset
// by `insetUnits` printer units (device pixels of the printer) on every side.
// With `pdfFile` empty the print dialog asks first and the result is false
// when it was cancelled; otherwise the pages are written to that PDF file
// without a dialog. Needs the toolkit.
bool Desktop_PrintText(const std::string& title, const std::string& text, int insetUnits,
                       const std::string& pdfFile = {});
