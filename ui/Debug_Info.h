#pragma once
// The debugger's read-only information windows (global variables, the
// variables of one instance, all instances, messages) and the texts they
// show. The texts are built apart from the windows so that they can be
// checked without a display. Lines end with a carriage return and line feed.
#include <memory>
#include <string>

#include "platform/Platform_Widgets.h"

struct RValue;

// A value as the debugger shows it: a string as it is; a real within 1e-12
// of an integer as that integer; otherwise in fixed notation with 2, 4, 6, 8
// or 10 decimals, the fewest for which 10^decimals times the value is within
// 1e-12 of an integer (10 when none is).
std::string Debug_FormatValue(const RValue& v);
// One line of a variable window: the name and ":" padded with blanks to 20
// characters, the value, CR LF; characters 0 are dropped.
std::string Debug_VariableLine(const std::string& name, const RValue& v);
// A separator line: 32 underscores, CR LF.
std::string Debug_SeparatorLine();

// The Global Variables text: mouse and keyboard, score and room, folders and
// errors, then every global user variable, read with a temporary instance.
std::string Debug_GlobalText();
// The Local Variables text of the first instance of the current room (in
// order, not marked) whose id is `id` or whose object is named `name`;
// "NO SUCH INSTANCE EXISTS" when there is none.
std::string Debug_LocalText(int id, const std::string& name);
// The All Instances text: a heading, a rule, then "%6d %14s %14s" with id,
// object name and sprite name of each instance not marked, in the room's order.
std::string Debug_InstancesText();

// An information window: caption "Debug Information" until set, stays on
// top, 296x518, a tool bar with Save ("Save the information") and Print
// ("Print the information"), and the read-only text in 8-point Courier New.
// Closing hides it.
class TDebugInfoForm : public TWindow {
public:
    TDebugInfoForm();
    TToolBar ToolBar;
    TTextView InfoMemo;

    // Replaces the text (lines end with CR LF), keeping the first visible
    // line where it was; nothing changes when the text is the same.
    void SetText(const std::string& text);
    // The text shown, lines joined with CR LF (each line ended by one).
    std::string Text() const;
    // Appends one line; when the window is not the active one and the caret
    // was at the end of the text, the new line is scrolled into view.
    void AddLine(const std::string& line);
    // Writes the text to a file chosen in the save dialog.
    void Save();
    // Prints the text with the title "Debug Information" after the print
    // dialog, the page inset by 200 printer units on every side; with
    // `pdfFile` set, into that file without a dialog. False when nothing was
    // printed.
    bool Print(const std::string& pdfFile = {});

private:
    std::string i_text;
};
