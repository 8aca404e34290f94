#pragma once
// Plain message boxes and Yes/No questions. Without a display (or with the
// offscreen driver) they print one line "runner: <text>" to standard error and
// take the default answer. Tests can script the answers with the environment
// variable RUNNER_DIALOG_ANSWERS: a comma-separated list of "yes"/"no"/button
// indices, taken one per question in order; a changed list, or one set
// again after the variable was unset, starts from its first answer; an
// empty variable is no list.
#include <optional>
#include <string>
#include <vector>

// Shows a plain message with an OK button.
void Dialog_Message(const std::string& text);
// When set, plain messages go to it instead of the screen or standard error
// (a tool that runs the runtime's loaders and reports their messages itself).
extern void (*Dialog_MessageHook)(const std::string& text);
// Asks a Yes/No question; true for Yes. `defaultYes` is the headless answer.
bool Dialog_YesNo(const std::string& text, bool defaultYes);
// A box with custom buttons; returns the index of the button pressed.
// `defaultButton` is the headless answer.
int Dialog_Buttons(const std::string& title, const std::string& text, const std::string* buttons, int count,
                   int defaultButton);
// True when dialogs can be shown on a real display.
bool Dialog_HaveDisplay();
// Prints the headless line "runner: <text>" to standard error: one line
// whatever the text holds, its line breaks (CR LF, CR or LF) shown as " | ".
void Dialog_ReportLine(const std::string& text);
// Takes the next scripted answer off RUNNER_DIALOG_ANSWERS (the raw item, e.g.
// "yes", "2", "ignore"), or nothing when none is left. Message boxes and modal
// forms share the one list.
std::optional<std::string> Dialog_NextScriptedAnswer();
// The button a scripted answer names among the captions of the buttons the
// user could press, in order: a caption without its "&" marks in any case, or
// its index; -1 when it names none.
int Dialog_AnswerIndex(const std::string& answer, const std::vector<std::string>& captions);
