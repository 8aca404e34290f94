#pragma once
// The game information: a rich-text document with its window settings,
// read from the game data, shown in a window of its own ("Game Information")
// or inside the game window (F1, show_info, the show-information action).
// Without a display, showing it modally or inside the game window prints
// "runner: " and the caption to standard error and does not wait.
#include <string>

#include "platform/Platform_Widgets.h"
#include "ui/Support_RichText.h"

class CStream;

struct RHelpSettings {
    bool showInWindow = false;
    std::string caption = "Game Information";
    int left = -1, top = -1;
    int width = 600, height = 400;
    bool border = true, sizeable = true, topMost = false, modal = true;
    unsigned color = 0xE1FFFF;  // TColor of the text box (the tooltip colour)
};
extern RHelpSettings HelpSettings;

// True while the game information is shown inside the game window.
extern bool Help_ShownInWindow;

// Reads the game-information record (version 800, then a compressed stream
// of the settings and the document) and applies it; false on a wrong
// version. A damaged record throws the stream's read error.
bool Help_LoadFromStream(CStream& s);
// Replaces the document by a rich-text (or plain text) file; false, nothing
// changed, when the file cannot be read.
bool Help_LoadFromFile(const std::string& fname);
// Shows the document.
void Help_Show();
// Ends showing the game information inside the game window.
void Help_EndInWindow();
// The game window's input while the document is shown inside it: the
// scrolling keys (Up, Down, Page Up, Page Down, Home, End), the wheel (dy > 0
// up), and a click (at the mouse's place in the drawing region) on the
// close box, which ends showing it, or on the scroll bar.
void Help_HandleWindowKey(int key);
void Help_HandleWindowWheel(int dy);
void Help_HandleWindowMouse();

// The document shown now, the form and its text box.
const RRichDocument& Help_Document();
TWindow& Help_Form();
TTextView& Help_Editor();
// The style of text the document does not format: 12-point Arial, black.
RRichStyle Help_BaseStyle();
