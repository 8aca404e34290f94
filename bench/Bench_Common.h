#pragma once
// Helpers the benchmark programs share.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>

// An integer from the environment, or the fallback when unset or empty.
inline int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// A measured rate of drawn frames: frames per second, the main thread's
// processor seconds per frame (from the thread's own counters) and the whole
// process's (the rasteriser's threads included).
struct RFrameRate {
    double fps = 0;
    double cpu = 0;
    double all = 0;
};

// Runs the LÖVE program in bench/<game> with the environment assignments
// `env` ("NAME=value ...") and returns the rates it prints on its "fps" and
// "cpu" and "all" lines (bench/love_bench.lua); zeros when it printed none (or LÖVE is
// not there).
inline RFrameRate Bench_Love(const std::string& env, const char* game) {
    const std::string cmd =
        "BENCH_DIR='" BENCH_SOURCE_DIR "' " + env + " love '" BENCH_SOURCE_DIR "/" + game + "' 2>/dev/null";
    RFrameRate r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {  // the whole output, so LÖVE never blocks on a full pipe
        std::sscanf(line, "fps %lf", &r.fps);
        std::sscanf(line, "cpu %lf", &r.cpu);
        std::sscanf(line, "all %lf", &r.all);
    }
    pclose(p);
    return r;
}

// The calling thread's time on a processor and waiting for one, in seconds
// (/proc/thread-self/schedstat); zeros when unreadable.
inline void Bench_ThreadTimes(double& running, double& queued) {
    running = queued = 0;
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return;
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
        running = run / 1e9;
        queued = wait / 1e9;
    }
    std::fclose(f);
}

// A memory figure of the process in megabytes: the line of /proc/self/status
// whose scan pattern is given ("VmRSS: %lf"), 0 when unreadable.
inline double Bench_StatusMB(const char* pattern) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, pattern, &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}
// The process's resident memory (VmRSS) and its peak so far (VmHWM).
inline double Bench_ResidentMB() { return Bench_StatusMB("VmRSS: %lf"); }
inline double Bench_PeakMB() { return Bench_StatusMB("VmHWM: %lf"); }

// Keeps freed memory in the process (here and in the Lua run below), so that
// the best of several runs measures the work rather than the system's page
// faults.
inline void Bench_KeepFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 256 << 20);
}

// Runs bench/<script> with lua5.4 (`runs` rounds, then the words of `more`)
// and reads its lines of "name seconds value"; empty when Lua did not run or
// BENCH_NO_LUA is set.
inline std::map<std::string, std::pair<double, std::string>> Bench_LuaTimes(const char* script, int runs,
                                                                            const std::string& more = "") {
    std::map<std::string, std::pair<double, std::string>> lua;
    const std::string cmd = "MALLOC_TRIM_THRESHOLD_=1073741824 MALLOC_MMAP_THRESHOLD_=1073741824 "
                            "MALLOC_TOP_PAD_=268435456 lua5.4 " BENCH_SOURCE_DIR "/" +
                            std::string(script) + " " + std::to_string(runs) + (more.empty() ? "" : " " + more);
    if (FILE* p = std::getenv("BENCH_NO_LUA") ? nullptr : popen(cmd.c_str(), "r")) {
        char name[64], value[64];
        double t;
        while (std::fscanf(p, "%63s %lf %63s", name, &t, value) == 3) lua[name] = {t, value};
        pclose(p);
    }
    if (lua.empty()) std::fprintf(stderr, "lua5.4 did not run; showing our times only\n");
    return lua;
}

// The table of a suite of programs run beside their Lua twins: one line per
// program (our time, Lua's, the ratio ours / Lua, both results, marked when
// they differ), then the worst ratio and the geometric mean of those compared.
class Bench_RatioTable {
public:
    explicit Bench_RatioTable(int width = 20) : width_(width) {
        std::printf("%-*s %10s %10s %7s   %s\n", width_, "program", "ours (s)", "lua (s)", "ratio",
                    "result: ours / lua");
    }
    // A program's best time and result; `lua` holds the twins' lines
    // (Bench_LuaTimes), the one named `name` beside it.
    void Add(const std::string& name, double ours, const std::string& result,
             const std::map<std::string, std::pair<double, std::string>>& lua) {
        const auto twin = lua.find(name);
        if (twin == lua.end() || twin->second.first <= 0) {
            std::printf("%-*s %10.4f %10s %7s   %s\n", width_, name.c_str(), ours, "-", "-", result.c_str());
            return;
        }
        const double ratio = ours / twin->second.first;
        logSum_ += std::log(ratio);
        worst_ = std::max(worst_, ratio);
        ++compared_;
        std::printf("%-*s %10.4f %10.4f %7.2f   %s / %s%s\n", width_, name.c_str(), ours, twin->second.first, ratio,
                    result.c_str(), twin->second.second.c_str(), twin->second.second == result ? "" : "  DIFFERENT");
    }
    // A program that failed: its message instead of a time.
    void Failed(const std::string& name, const std::string& message) {
        std::printf("%-*s %10s   failed: %s\n", width_, name.c_str(), "-", message.c_str());
        ++failed_;
    }
    void Finish() const {
        if (compared_ > 0)
            std::printf("worst ratio %.2f, geometric mean %.2f%s\n", worst_, std::exp(logSum_ / compared_),
                        failed_ ? " (failed programs left out)" : "");
    }

private:
    int width_;
    double logSum_ = 0, worst_ = 0;
    int compared_ = 0, failed_ = 0;
};

// The least processor time of the process (as Lua's os.clock measures it,
// so that a busy machine stretches neither side) over `runs` calls of `run`,
// which returns false when it failed; a negative time then.
template <typename Run>
double Bench_BestCpu(int runs, Run run) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const std::clock_t start = std::clock();
        if (!run()) return -1;
        best = std::min(best, double(std::clock() - start) / CLOCKS_PER_SEC);
    }
    return best;
}
