#pragma once
// The game information: a rich-text document with its window settings,
// read from the game data, shown in a window of its own ("Game Information")
// or inside the game window (F1, show_info, the show-information action).
// Without a display, showing it modally or inside the game window prints
// "runner: " and the caption to standard error and does not wait.
#include <string>

#include "platform/Platform_Form.h"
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

// The document shown now, and the form.
const RRichDocument& Help_Document();
TForm& Help_Form();
// The style of text the document does not format: 12-point Arial, black.
RRichStyle Help_BaseStyle();
