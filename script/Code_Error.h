#pragma once
// Reporting of errors in the game's code. Compile and run-time errors of a
// piece of code are recorded once as the pending error; callers and built-in
// handlers then report a finished message with Error_Show / Error_Runtime.
#include <string>

class CCode;

extern bool ErrorPending;
extern std::string ErrorText;
extern bool Error_Aborting;
extern bool Error_LogFirst;
extern std::string Error_Last;      // the built-in variable error_last
extern bool Error_Occurred;         // the built-in variable error_occurred

// Records an error of `code` at a 1-based character position unless one is pending.
void Error_InCode(const CCode* code, int position, const std::string& message);
// Reports a finished message by the game's settings (form, log, abort).
void Error_Show(const std::string& message, bool abort);
// Reports an error of the running event with its context (object, event, action).
void Error_Runtime(const std::string& message, bool fatal = false);
