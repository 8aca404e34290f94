#pragma once
// Starting other programs without a shell, waiting for them while the
// windows stay responsive, opening documents, and the process's priority.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line into arguments by the Windows rules: blanks and tabs
// separate arguments outside double quotes; a double quote toggles quoting
// (two double quotes inside a quoted stretch give one literal quote); 2n
// backslashes before a double quote give n backslashes and the quote acts,
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> Process_SplitCommandLine(std::string_view commandLine);

// Starts argv[0] (searched on PATH when it holds no "/") with the arguments,
// in `folder` when it is not empty, without a shell. False when it cannot be
// started; else pid is the new process.
bool Process_Spawn(const std::vector<std::string>& argv, const std::string& folder, int& pid);

// Waits for the process to end. Meanwhile `wait` is called with a number of
// milliseconds: it blocks for at most that long in the window system's event
// wait, dispatching what arrives (Application().WaitMessages), and answers
// whether to go on waiting; without one the thread sleeps. The end is noticed
// within 50 ms. Returns the exit status (128 + signal when killed), -1 when
// it cannot be waited for or the wait gave up (the process is then left to
// run, as by Process_Release).
int Process_Wait(int pid, const std::function<bool(int)>& wait);

// Leaves the process to run; it is reaped once it has ended.
void Process_Release(int pid);

// Opens a file, folder or web address the desktop's way: an executable file
// is started with `parameters` split as a command line; anything else goes
// to Process_OpenDocument (parameters are then not used). True when the
// program could be started.
bool Process_Open(const std::string& target, const std::string& parameters, const std::string& folder);

// Opens a document, folder or web address with the desktop's opener
// ("xdg-open"), in `folder` when it is not empty, without a shell. The target
// is its one argument; one that begins with "-" goes as "./" + target (the
// same file), so that no text can reach the opener as an option. True when
// the opener could be started.
bool Process_OpenDocument(const std::string& target, const std::string& folder);

// 0 normal; 1 above normal; 2 high. Raising needs privileges: a refused
// change is silently ignored.
void Process_SetPriority(int level);
