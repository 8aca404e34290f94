/*
 * Answers questions about the running process: its executable's path and folder, environment
 * variables, the command line saved by System_SetArgs, a monotonic clock, and sleeping. The path
 * falls back to argument 0 when /proc/self/exe cannot be read.
 */
#include "platform/Platform_System.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

static std::vector<std::string> g_args;

std::string System_ExePath() {
    std::string buf(4096, '\0');
    // readlink writes no terminating zero, so the buffer is resized to the n bytes it returned.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return g_args.empty() ? std::string() : g_args[0];
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string System_ExeDir() {
    std::string p = System_ExePath();
    auto slash = p.find_last_of('/');
    // A path without a slash gives "."; one whose only slash comes first, as "/game", gives "/".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::optional<std::string> System_GetEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

void System_SetArgs(int argc, char** argv) { g_args.assign(argv, argv + argc); }

const std::vector<std::string>& System_Args() { return g_args; }

long long System_MonotonicMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void System_SleepMilliseconds(int ms) {
    // Zero or negative values return at once without sleeping.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
