/*
 * Builds the error dialog once and adds each reported message to its memo, then asks for an
 * answer. Error_Form creates the single TErrorForm on its first call and keeps it for the run, so
 * messages pile up across reports until Clear is pressed. Error_ShowForm writes a separator and
 * the message and shows or hides Ignore. It then takes the answer from a scripted reply, from the
 * lack of a display, or from a modal run of the form. It returns true to abort and false to go on.
 */
#include "ui/Error_Form.h"

#include <cstdio>
#include <memory>

#include "platform/Platform_App.h"
#include "platform/Platform_Clipboard.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Error.h"

namespace {

// Every button sits on the same row, 328 pixels down, at 75 by 25; only the left edge changes per
// call.
void SetUpButton(TWindow& form, TPushButton& b, const char* name, const char* caption, const char* hint, int left) {
    b.SetName(name);
    b.SetCaption(caption);
    b.SetHint(hint);
    form.Place(b, left, 328, 75, 25);
}

}  // namespace

TErrorForm::TErrorForm() {
    SetCaption("Error Messages");
    SetBorderStyle(TBorderStyle::Dialog);
    SetClientSize(499, 361);
    CenterOnScreen();
    ErrorMemo.SetName("ErrorMemo");
    ErrorMemo.SetFont(TFontSpec{"Courier New", 8});
    Place(ErrorMemo, 8, 8, 481, 305);
    SetUpButton(*this, AbortBtn, "AbortBtn", "&Abort", "Abort the execution of the game", 8);
    SetUpButton(*this, IgnoreBtn, "IgnoreBtn", "&Ignore", "Ignore the error and continue the game", 96);
    SetUpButton(*this, CopyBtn, "CopyBtn", "&Copy", "Copy the error messages to the clipboard", 328);
    SetUpButton(*this, ClearBtn, "ClearBtn", "C&lear", "Clear the list of error messages", 416);
    // Abort and Ignore close the modal form through their modal result, while Copy and Clear set
    // none and only run a handler, so the form stays open.
    AbortBtn.modalResult = TModalResult::Abort;
    AbortBtn.SetDefault(true);
    IgnoreBtn.modalResult = TModalResult::Ignore;
    CopyBtn.OnClick = [this] { CopyBtnClick(); };
    ClearBtn.OnClick = [this] { ClearBtnClick(); };
}

void TErrorForm::CopyBtnClick() {
    const int top = ErrorMemo.TopLine();
    Clipboard_SetText(ErrorMemo.Text());
    ErrorMemo.SetTopLine(0);
    ErrorMemo.SetTopLine(top);
}

void TErrorForm::ClearBtnClick() { ErrorMemo.Clear(); }

// Splits the memo text at each '\n', and the pieces keep any '\r'. A trailing newline adds no
// empty last line, and an empty memo gives an empty vector; "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> TErrorForm::Lines() const {
    std::vector<std::string> lines;
    const std::string text = ErrorMemo.Text();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The form is made lazily on the first call and then reused, which is what lets the memo keep
// every message of the run.
TErrorForm& Error_Form() {
    static std::unique_ptr<TErrorForm> form;
    if (!form) form = std::make_unique<TErrorForm>();
    return *form;
}

bool Error_ShowForm(const std::string& message, bool allowIgnore) {
    TErrorForm& form = Error_Form();
    form.ErrorMemo.AppendLine("");
    form.ErrorMemo.AppendLine(std::string(43, '_'));
    std::string line;
    // The message uses '\r' as its line break: each '\r' ends a memo line and each '\n' is
    // dropped, so "A\r\nB" becomes the lines "A" and "B".
    for (char c : message) {
        if (c == '\n') continue;
        if (c == '\r') {
            form.ErrorMemo.AppendLine(line);
            line.clear();
        } else {
            line += c;
        }
    }
    form.ErrorMemo.AppendLine(line);
    form.ErrorMemo.ScrollToEnd();
    // When Ignore is hidden it is also left out of the scripted answer's choices below.
    form.IgnoreBtn.SetVisible(allowIgnore);
    // Without a display the message also goes to standard error, with each '\n' dropped and each
    // '\r' turned into a newline.
    if (!Dialog_HaveDisplay()) {
        std::string shown;
        for (char c : message)
            if (c != '\n') shown += c == '\r' ? '\n' : c;
        std::fprintf(stderr, "runner: %s\n", shown.c_str());
        std::fflush(stderr);
    }
    // A scripted answer presses the button it names; one that closes the
    // form answers without waiting.
    if (auto answer = Dialog_NextScriptedAnswer()) {
        // Only visible buttons are offered, in the order Abort, Ignore, Copy, Clear, so the index
        // from Dialog_AnswerIndex lines up with the buttons vector.
        std::vector<TPushButton*> buttons;
        std::vector<std::string> captions;
        for (TPushButton* b : {&form.AbortBtn, &form.IgnoreBtn, &form.CopyBtn, &form.ClearBtn})
            if (b->Visible()) {
                buttons.push_back(b);
                captions.push_back(b->Caption());
            }
        if (const int i = Dialog_AnswerIndex(*answer, captions); i >= 0) {
            TPushButton& b = *buttons[static_cast<std::size_t>(i)];
            // Copy and Clear set no modal result, so a scripted press of either acts and then
            // falls through to the normal wait.
            b.Click();
            if (b.modalResult != TModalResult::None) return b.modalResult != TModalResult::Ignore;
        }
    }
    // Without a display nothing waits: the answer is Abort, the default.
    if (!Dialog_HaveDisplay()) return true;
    // Closing the form by its close button counts as abort; a termination
    // signal lets the game go on to its normal end.
    const TModalResult r = form.ShowModal();
    if (Application().QuitRequested()) return false;
    return r != TModalResult::Ignore;
}
