#include "script/Code_Error.h"

#include <cstdio>

// Minimal reporting until the error form and event context exist: the
// message goes to standard error.
bool ErrorPending = false;
std::string ErrorText;
bool Error_Aborting = false;
bool Error_LogFirst = true;
std::string Error_Last;
bool Error_Occurred = false;

void Error_InCode(const CCode*, int, const std::string& message) {
    if (ErrorPending) return;
    ErrorPending = true;
    ErrorText = message;
}

void Error_Show(const std::string& message, bool abort) {
    if (Error_Aborting) return;
    std::fprintf(stderr, "runner: %s\n", message.c_str());
    Error_Last = message;
    Error_Occurred = true;
    if (abort) Error_Aborting = true;
}

void Error_Runtime(const std::string& message, bool fatal) {
    Error_Show(std::string(fatal ? "FATAL " : "") + "ERROR in\r\n\r\n" + message, fatal);
}
