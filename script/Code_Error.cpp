/*
 * Records the first error of a piece of code with its line, column and a caret into the source,
 * and reports finished messages as the game's settings say: the error form, the log file, an
 * abort. Error_InCode fills ErrorPending and ErrorText; Error_Runtime puts the event context from
 * Error_Hooks in front and passes the text to Error_Show, which sets error_last and error_occurred
 * and, on an abort, Error_Aborting until Error_Reset.
 */
#include "script/Code_Error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/Option_Main.h"
#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "core/Support_Various.h"
#include "script/Code_Interrupt.h"
#include "script/Code_Main.h"

bool ErrorPending = false;
std::string ErrorText;
bool Error_Aborting = false;
bool Error_AbortWasFatal = false;
bool Error_LogFirst = true;
std::string Error_Last;
bool Error_Occurred = false;
RErrorHooks Error_Hooks;

void Error_Reset(bool wholeProgram) {
    ErrorPending = false;
    ErrorText.clear();
    Error_Aborting = false;
    Error_AbortWasFatal = false;
    Error_Last.clear();
    Error_Occurred = false;
    if (wholeProgram) Error_LogFirst = true;
}

void Error_InCode(const CCode* code, int position, const std::string& message) {
    if (ErrorPending) return;
    ErrorPending = true;
    ErrorText.clear();
    static const std::u16string kEmpty;
    const std::u16string& t = code ? code->Text16() : kEmpty;
    const int len = static_cast<int>(t.size());
    // An empty text has no character to point at: line 1, column 0.
    int p = position < 1 ? 1 : position;
    if (p > len) p = len;
    int line = 1, col = 0;
    for (int i = 0; i < p; ++i) {
        char16_t c = t[static_cast<std::size_t>(i)];
        if (c == 13 || (c == 10 && (i == 0 || t[static_cast<std::size_t>(i - 1)] != 13))) {
            ++line;
            col = 0;
        } else {
            ++col;
        }
    }
    // Code of kind 1, or no code, shows the source line holding the position; other code shows its
    // whole text.
    if (code == nullptr || code->Kind() == 1) {
        int start = 0;
        // The search starts before the character pointed at, so a CR at the position stays in the
        // line it ends.
        for (int i = p - 2; i >= 0; --i)
            if (t[static_cast<std::size_t>(i)] == 13) {
                start = i + 1;
                break;
            }
        int end = start;
        while (end < len && t[static_cast<std::size_t>(end)] != 13) ++end;
        std::string shown = String_Utf16ToUtf8(
            std::u16string_view(t).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        ErrorText = "Error in code at line " + std::to_string(line) + ":\r   " + shown + "\r" +
                    std::string(static_cast<std::size_t>(col + 1), ' ') + "^\rat position " + std::to_string(col) +
                    ": " + message;
    } else {
        ErrorText = "Error in expression:" + code->GetText() + "\r position " + std::to_string(col) + ": " + message;
    }
}

void Error_Show(const std::string& message, bool abort) {
    // Nothing is reported while an abort is under way, nor of code stopped
    // because the game is being ended from outside.
    if (Error_Aborting || Code_Stopping()) return;
    // Whether the caller asked to abort, kept before the setting or the player's answer can turn
    // abort on.
    const bool fatal = abort;
    if (GameSettings.aborterrors) abort = true;
    if (GameSettings.showerrors) {
        // With an abort already decided, the form offers no Ignore; otherwise the player's answer
        // decides.
        if (abort) Error_ShowForm(message, false);
        else abort = Error_ShowForm(message, true);
    }
    if (Error_Hooks.clearInput) Error_Hooks.clearInput();
    if (GameSettings.logerrors) {
        // In secure mode a link planted under the log's name is not followed.
        const int fd = File_OpenForWriting(kErrorLogName, O_WRONLY | O_CREAT | (Error_LogFirst ? O_TRUNC : O_APPEND));
        if (std::FILE* f = fd >= 0 ? ::fdopen(fd, "ab") : nullptr) {
            std::string line = message + "\r\n\r\n\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        } else if (fd >= 0) {
            ::close(fd);
        }
        Error_LogFirst = false;
    }
    Error_Last = message;
    Error_Occurred = true;
    if (abort) {
        Error_Aborting = true;
        Error_AbortWasFatal = fatal;
        if (Error_Hooks.abort) Error_Hooks.abort();
    }
}

void Error_Runtime(const std::string& message, bool fatal) {
    int object = -1, type = 0, number = 0, action = 0;
    if (Error_Hooks.context) Error_Hooks.context(object, type, number, action);
    auto name = [](std::string (*hook)(int), int index) { return hook ? hook(index) : std::string("<undefined>"); };
    std::string text = fatal ? "FATAL " : "";
    // The action index is shown 1-based: index 0 reads "action number 1".
    text += "ERROR in\r\naction number " + std::to_string(action + 1) + "\r\n";
    if (type == kEventTimeLine) {
        text += "at time step " + std::to_string(number) + "\r\nof time line " +
                name(Error_Hooks.timeLineName, object) + ":";
    } else {
        std::string event = Error_Hooks.eventName ? Error_Hooks.eventName(type, number) : std::string("<undefined>");
        text += "of " + event + "\r\nfor object " + name(Error_Hooks.objectName, object) + ":";
    }
    text += "\r\n\r\n" + message;
    Error_Show(text, fatal);
}
