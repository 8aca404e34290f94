#pragma once
// The process and its environment: the program's own path, environment
// variables, the command line.
#include <optional>
#include <string>
#include <vector>

// Full path of the running executable (/proc/self/exe).
std::string System_ExePath();
// Folder of the running executable, without a trailing separator.
std::string System_ExeDir();
// The environment variable's value, or nothing when it is not set.
std::optional<std::string> System_GetEnv(const std::string& name);
// The command line as given to main (argument 0 is the program).
void System_SetArgs(int argc, char** argv);
const std::vector<std::string>& System_Args();
// Microseconds of a monotonic clock since an arbitrary origin.
long long System_MonotonicMicroseconds();
// Sleeps the calling thread.
void System_SleepMilliseconds(int ms);
