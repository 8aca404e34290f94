#pragma once
// Helpers the benchmark programs share.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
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
