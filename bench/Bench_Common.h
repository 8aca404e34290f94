#pragma once
// Helpers the benchmark programs share.
#include <cstdio>
#include <cstdlib>
#include <string>

// An integer from the environment, or the fallback when unset or empty.
inline int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Runs the LÖVE program in bench/<game> with the environment assignments
// `env` ("NAME=value ...") and returns the rate it prints on its "fps" line,
// 0 when it printed none (or LÖVE is not there).
inline double Bench_LoveFps(const std::string& env, const char* game) {
    const std::string cmd = env + " love '" BENCH_SOURCE_DIR "/" + game + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double fps = 0;
    char line[256];
    while (std::fgets(line, sizeof line, p))  // the whole output, so LÖVE never blocks on a full pipe
        if (fps == 0) std::sscanf(line, "fps %lf", &fps);
    pclose(p);
    return fps;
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
