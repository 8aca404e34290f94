// Start-up and end of an empty game (one room, one object whose first step
// ends the game) against LÖVE's empty program (bench/startup/main.lua: its
// first update quits), each a whole process from its start to its exit,
// offscreen with null audio. The game runs at two room speeds:
// bench/startup/game.json at the default 30, whose one step waits out its
// frame (a thirtieth of a second) before the end takes effect, and
// bench/startup/game_unpaced.json at 1000, whose frame is a millisecond, as
// LÖVE's program paces its one frame (vsync off, a millisecond's sleep). They
// run in turn, A B C A B C ..., after a warm-up of each; each game's ratios to
// LÖVE are taken round by round and their medians printed, with the medians
// of wall time, processor time (user and system) and peak memory (the largest
// resident size), and the count of shared libraries each maps at start and
// during the whole run. Then the same start with the user's registry store
// holding 900 MB (another game's key of three long values) against an empty
// one, pair by pair. BENCH_PAIRS sets the rounds and pairs (9); BENCH_STORE_MB
// the large store (900).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Bench_Common.h"

extern char** environ;

namespace {

struct RRun {
    double wall = 0, cpu = 0, peakMB = 0;
    int status = -1;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs a program with its output thrown away (or into `output`), with the
// extra environment given; its wall time, processor time and peak memory.
RRun Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
         const std::string& output = "/dev/null") {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const std::string& e : env) envText.push_back(e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    RRun r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&fa);
        return r;
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&fa);
    r.cpu = Seconds(use.ru_utime) + Seconds(use.ru_stime);
    r.peakMB = use.ru_maxrss / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shared libraries the dynamic loader maps at start (before the program
// runs) and during the whole run (what it loads itself included).
void CountLibraries(const std::vector<std::string>& argv, const std::string& scratch, int& atStart, int& inRun) {
    const std::string out = scratch + "/libraries.txt";
    Run(argv, {"LD_TRACE_LOADED_OBJECTS=1"}, out);
    atStart = 0;
    for (char c : ReadText(out)) atStart += c == '\n';
    const std::string debug = scratch + "/ld";
    Run(argv, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + debug});
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t at = line.find("file=");
            if (at == std::string::npos || line.find("generating link map") == std::string::npos) continue;
            const std::size_t end = std::min(line.find(' ', at), line.size());
            files.insert(line.substr(at + 5, end - (at + 5)));
        }
        std::filesystem::remove(entry.path());
    }
    inRun = static_cast<int>(files.size());
}

}  // namespace

int main() {
    const int rounds = std::max(1, EnvInt("BENCH_PAIRS", 9));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    struct RProgram {
        const char* name;
        std::vector<std::string> argv;
        std::vector<double> wall{}, cpu{}, peak{}, ratioWall{}, ratioCpu{}, ratioPeak{};
    };
    RProgram programs[] = {{"runner, speed 30", {scratch + "/empty"}},
                           {"runner, speed 1000", {scratch + "/empty_unpaced"}},
                           {"LÖVE", {"love", BENCH_SOURCE_DIR "/startup"}}};
    RProgram& love = programs[2];
    const char* descriptions[] = {BENCH_SOURCE_DIR "/startup/game.json", BENCH_SOURCE_DIR "/startup/game_unpaced.json"};
    for (int g = 0; g < 2; ++g)
        if (Run({BENCH_GAMEPACK_PATH, descriptions[g], "-o", programs[g].argv[0], "--runner", BENCH_RUNNER_PATH})
                .status != 0) {
            std::fprintf(stderr, "gamepack could not pack %s\n", descriptions[g]);
            return 1;
        }
    // The games work in the scratch folder (their temporary folders, their logs).
    if (chdir(scratch.c_str()) != 0) return 1;
    const bool haveLove = Run(love.argv).status == 0;
    if (!haveLove) std::fprintf(stderr, "LÖVE (love) did not run; showing the runner alone\n");
    for (int g = 0; g < 2; ++g) Run(programs[g].argv);  // warm-up

    for (int i = 0; i < rounds; ++i) {
        RRun runs[3];
        for (int p = 0; p < (haveLove ? 3 : 2); ++p) {
            runs[p] = Run(programs[p].argv);
            if (p < 2 && runs[p].status != 0)
                std::fprintf(stderr, "%s ended with status %d\n", programs[p].name, runs[p].status);
            programs[p].wall.push_back(runs[p].wall);
            programs[p].cpu.push_back(runs[p].cpu);
            programs[p].peak.push_back(runs[p].peakMB);
        }
        if (!haveLove) continue;
        for (int g = 0; g < 2; ++g) {
            programs[g].ratioWall.push_back(runs[g].wall / runs[2].wall);
            programs[g].ratioCpu.push_back(runs[g].cpu / runs[2].cpu);
            programs[g].ratioPeak.push_back(runs[g].peakMB / runs[2].peakMB);
        }
    }

    std::printf("empty game start to end, %d round%s (medians)\n", rounds, rounds == 1 ? "" : "s");
    std::printf("  %-20s %8s %8s %9s %14s %12s\n", "", "wall s", "cpu s", "peak MiB", "libs at start", "libs in run");
    for (int p = 0; p < (haveLove ? 3 : 2); ++p) {
        int atStart = 0, inRun = 0;
        CountLibraries(programs[p].argv, scratch, atStart, inRun);
        // (LÖVE's Ö is two bytes: one more blank of padding)
        std::printf(p == 2 ? "  %-21s %8.3f %8.3f %9.1f %14d %12d\n" : "  %-20s %8.3f %8.3f %9.1f %14d %12d\n",
                    programs[p].name, Median(programs[p].wall), Median(programs[p].cpu), Median(programs[p].peak),
                    atStart, inRun);
    }
    if (haveLove) {
        std::printf("ratios to LÖVE, round by round (target at most 1 on wall and peak)\n");
        for (int g = 0; g < 2; ++g)
            std::printf("  %-20s %8.3f %8.3f %9.3f\n", programs[g].name, Median(programs[g].ratioWall),
                        Median(programs[g].ratioCpu), Median(programs[g].ratioPeak));
    }

    // A start reads the secure-mode preferences from the store: with 900 MB
    // beside them it must cost about what it costs without.
    const std::string empty = scratch + "/config_empty", large = scratch + "/config_large";
    for (const std::string& dir : {empty, large}) std::filesystem::create_directories(dir + "/vantrel/registry");
    {
        std::ofstream out(large + "/vantrel/registry/HKEY_CURRENT_USER", std::ios::binary);
        out << "REGISTRY 1\nK Software\\Vantrel\\1\n";
        const std::string text((static_cast<std::size_t>(std::max(3, EnvInt("BENCH_STORE_MB", 900))) << 20) / 3, 'z');
        for (const char* name : {"a", "b", "c"}) out << "S " << name << ' ' << text << '\n';
        out << "K Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 0\nEND\n";
    }
    Run(programs[0].argv, {"XDG_CONFIG_HOME=" + large});  // warm-up: the store in the page cache
    std::vector<double> storeWall[2], storePeak[2], storeRatio;
    for (int i = 0; i < rounds; ++i) {
        const RRun a = Run(programs[0].argv, {"XDG_CONFIG_HOME=" + large});
        const RRun b = Run(programs[0].argv, {"XDG_CONFIG_HOME=" + empty});
        storeWall[0].push_back(a.wall);
        storePeak[0].push_back(a.peakMB);
        storeWall[1].push_back(b.wall);
        storePeak[1].push_back(b.peakMB);
        storeRatio.push_back(a.wall / b.wall);
    }
    std::printf("empty game start to end with the registry store (medians)\n");
    std::printf("  %-12s %9s %10s\n", "", "wall s", "peak MiB");
    std::printf("  %-12s %9.3f %10.1f\n", "900 MB store", Median(storeWall[0]), Median(storePeak[0]));
    std::printf("  %-12s %9.3f %10.1f\n", "empty store", Median(storeWall[1]), Median(storePeak[1]));
    std::printf("  %-12s %9.3f   (large / empty, pair by pair; target about 1)\n", "ratio", Median(storeRatio));
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
