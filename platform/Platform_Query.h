#pragma once
// Input queries and file-name dialogs: small modal forms with a prompt, a
// one-line edit and OK / Cancel. Without a display they print their prompt
// to standard error as "runner: <prompt>" and take the next scripted answer
// of RUNNER_DIALOG_ANSWERS (Platform_Dialog.h) as the text typed and
// confirmed; with none left they are cancelled.
#include <functional>
#include <optional>
#include <string>

// Asks for a text; `value` is offered and, when the query is confirmed,
// replaced by the answer. True when confirmed.
bool Dialog_InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Asks for a file name to open (the file must exist, else the query tells
// so and gives nothing) or to save (an existing file is replaced only after
// a Yes to the question). `filter` is shown in the prompt ("Text
// Files|*.txt|All Files|*.*"); a name without an extension gets `defaultExt`.
std::optional<std::string> Dialog_FileName(bool save, const std::string& filter, const std::string& defaultExt);

// Answers every query in place of the dialog while set (tests): given the
// caption, the prompt and the offered text, the answer or nothing (cancelled).
extern std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                                const std::string& value)>
    Dialog_QueryAnswer;
