#pragma once
// Reporting of errors in the game's code. Compile and run-time errors of a
// piece of code are recorded once as the pending error; callers and built-in
// handlers then report a finished message with Error_Show / Error_Runtime,
// which shows it on the error form, writes it to "game_errors.log" or aborts
// the game, as the game's settings say.
#include <string>

class CCode;

extern bool ErrorPending;      // an error is recorded; later ones are dropped
extern std::string ErrorText;  // its text
extern bool Error_Aborting;    // an abort is under way (cleared only by Error_Reset)
// The report that began the abort asked for it itself (a fatal error), rather
// than being aborted on by the player's answer or the abort-on-error setting.
extern bool Error_AbortWasFatal;
extern bool Error_LogFirst;     // the next log write is the first of this run
extern std::string Error_Last;  // the built-in variable error_last
extern bool Error_Occurred;     // the built-in variable error_occurred
// Clears the pending error, an abort under way, error_last and
// error_occurred; for the whole program also the first log write of the run
// (a restart writes on in the log the run began).
void Error_Reset(bool wholeProgram);

// Records an error of `code` at a 1-based character position (UTF-16 units)
// unless one is pending. The text points into the source: line, column, caret.
void Error_InCode(const CCode* code, int position, const std::string& message);
// Shows the error form (ui/Error_Form.h) with the message; Ignore only when
// `allowIgnore`. True when the user chose to abort. Headless: the text goes
// to standard error and the answer is Abort (or a scripted answer, see
// Platform_Dialog).
bool Error_ShowForm(const std::string& message, bool allowIgnore);
// Reports a finished message by the game's settings (form, log, abort).
void Error_Show(const std::string& message, bool abort);
// Reports an error of the running event with its context (object, event, action).
void Error_Runtime(const std::string& message, bool fatal = false);

// What the error report needs from the units above it. The event performer,
// the input state and the main loop install these at start-up; until then
// the defaults below apply (context: no object, event 0/0, action 0; names
// "<undefined>"; no input to clear; nothing to tell about an abort).
struct RErrorHooks {
    // The current event context: object (or time line) index, event type and
    // number, action index.
    void (*context)(int& object, int& type, int& number, int& action) = nullptr;
    std::string (*eventName)(int type, int number) = nullptr;
    std::string (*objectName)(int index) = nullptr;
    std::string (*timeLineName)(int index) = nullptr;
    void (*clearInput)() = nullptr;  // IO_Clear
    void (*abort)() = nullptr;       // room request -400 and ending the message loop
};
extern RErrorHooks Error_Hooks;

// The log file name, relative to the current working directory.
constexpr const char* kErrorLogName = "game_errors.log";
