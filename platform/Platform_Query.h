#pragma once
// Input queries and file-name dialogs: a query with a prompt, a one-line
// entry and OK / Cancel, and the desktop's file chooser (Platform_Desktop.h).
// Without a display they print their prompt to standard error as
// "runner: <prompt>" and take the next scripted answer of
// RUNNER_DIALOG_ANSWERS (Platform_Dialog.h) as the text typed and confirmed
// (for a file name: the name typed, checked as the chooser would); with
// none left they are cancelled.
#include <functional>
#include <optional>
#include <string>

// Asks for a text; `value` is offered and, when the query is confirmed,
// replaced by the answer. True when confirmed.
bool Dialog_InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Asks for a file name to open (the file must exist) or to save (an existing
// file is replaced only after a Yes to the question). `filter` gives the
// chooser's filters ("Text Files|*.txt|All Files|*.*"); a name without an
// extension gets `defaultExt` (unless all files are shown).
std::optional<std::string> Dialog_FileName(bool save, const std::string& filter, const std::string& defaultExt);

// Answers every query in place of the dialog while set (tests): given the
// caption, the prompt and the offered text, the answer or nothing (cancelled).
extern std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                                const std::string& value)>
    Dialog_QueryAnswer;
