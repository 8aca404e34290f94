#pragma once
// Helpers for tests that run the runner or gamepack as programs: a fresh
// scratch folder, running a program with its standard error captured, and
// packing a game description.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testrun {

struct Result {
    int exitStatus = -1;  // 128 + signal when killed
    std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text, without their CR LF or LF ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    std::istringstream in(text);
    while (std::getline(in, cur)) {
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        lines.push_back(cur);
    }
    return lines;
}

// A new empty folder for one test, under the build's working folder.
inline std::filesystem::path ScratchDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::current_path() / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs argv in `folder` with extra environment variables, headless, with
// standard output and error captured. With `terminateAfterMs` above 0 the
// program is sent SIGTERM once it has run that long; with `terminateOnceMade`
// as well, that long after the program has made that file.
inline Result Run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::map<std::string, std::string>& env = {}, int terminateAfterMs = 0,
                  const std::filesystem::path& terminateOnceMade = {}) {
    Result r;
    std::filesystem::path outFile = folder / ".stdout", errFile = folder / ".stderr";
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    vars["SDL_VIDEODRIVER"] = "offscreen";
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["ALSOFT_DRIVERS"] = "null";
    vars.erase("QXLOG_TRACE");
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> cenv, cargv;
    for (auto& s : envStrings) cenv.push_back(s.data());
    cenv.push_back(nullptr);
    std::vector<std::string> args = argv;
    for (auto& s : args) cargv.push_back(s.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int status = 0;
    bool ended = false;
    if (terminateAfterMs > 0 && !terminateOnceMade.empty())
        while (!ended && !std::filesystem::exists(terminateOnceMade)) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
    for (int waited = 0; waited < terminateAfterMs && !ended; waited += 10) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(10000);
    }
    if (terminateAfterMs > 0 && !ended) {
        kill(pid, SIGTERM);
        // A program that does not end on the signal fails the test instead
        // of hanging it.
        for (int waited = 0; waited < 60000 && !ended; waited += 10) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        if (!ended) kill(pid, SIGKILL);
    }
    while (!ended && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return r;
}

// Packs `json` (written as game.json in `folder`) into folder/game.
inline Result Pack(const std::filesystem::path& folder, const std::string& json) {
    std::ofstream(folder / "game.json", std::ios::binary) << json;
    return Run({TEST_GAMEPACK_PATH, (folder / "game.json").string(), "-o", (folder / "game").string(), "--runner",
                TEST_RUNNER_PATH},
               folder);
}

}  // namespace testrun
