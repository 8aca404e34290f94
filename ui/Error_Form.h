#pragma once
// The error form: the window that shows the game's error messages (see
// script/Code_Error.h, which reports through it). A read-only view keeps
// every message shown during the run; Abort (the default button) and Ignore
// close it with their answer, Copy puts the messages on the clipboard and
// Clear empties the view. Made on first use.
#include <string>
#include <vector>

#include "platform/Platform_Widgets.h"

class TErrorForm : public TWindow {
public:
    TErrorForm();
    TTextView ErrorMemo;
    TPushButton AbortBtn;
    TPushButton IgnoreBtn;
    TPushButton CopyBtn;
    TPushButton ClearBtn;

    // Copies the memo's text to the clipboard, keeping the scroll position.
    void CopyBtnClick();
    // Empties the memo.
    void ClearBtnClick();
    // The memo's lines.
    std::vector<std::string> Lines() const;
};
TErrorForm& Error_Form();
