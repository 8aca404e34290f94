#pragma once
// Helpers for tests: the one place where tests get their folders (a fresh
// scratch folder outside the tree, removed when the test passes), running the
// runner or gamepack as programs with their standard error captured, and
// packing a game description.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testrun {

struct Result {
    int exitStatus = -1;  // 128 + signal when killed
    std::string out, err;
    long maxRssKb = 0;  // the largest resident size the program was seen to reach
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

// Every folder a test writes into lies under one root per test program, made
// by mkdtemp in $TMPDIR (when that is a short existing folder) or /tmp: never
// in the source tree or the current folder, and short enough for the tests
// that need room below it in a limited path. The folders a test made are
// removed when it passes and kept, their path printed, when it fails; folders
// made outside a test go when the whole program passes.
namespace scratch {

class Folders : public ::testing::EmptyTestEventListener {
public:
    static Folders& Get() {
        static Folders* folders = [] {
            auto* f = new Folders;  // owned by GoogleTest's listener list
            ::testing::UnitTest::GetInstance()->listeners().Append(f);
            return f;
        }();
        return *folders;
    }

    const std::filesystem::path& Root() {
        if (root_.empty()) {
            std::string base = "/tmp";
            if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/' && std::strlen(t) <= 40) {
                std::error_code ec;
                if (std::filesystem::is_directory(t, ec)) base = t;
            }
            std::string tmpl = base + "/runner-test-XXXXXX";
            if (!::mkdtemp(tmpl.data())) {
                std::perror("mkdtemp");
                std::abort();
            }
            root_ = tmpl;
        }
        return root_;
    }

    void Made(const std::filesystem::path& dir) {
        auto& list = ::testing::UnitTest::GetInstance()->current_test_info() ? inTest_ : outside_;
        if (std::find(list.begin(), list.end(), dir) == list.end()) list.push_back(dir);
    }

private:
    void OnTestEnd(const ::testing::TestInfo& info) override { Finish(inTest_, !info.result()->Failed()); }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        Finish(outside_, !unit.Failed());
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove(root_, ec);  // only when nothing was kept
    }
    void Finish(std::vector<std::filesystem::path>& dirs, bool passed) {
        for (const auto& dir : dirs) {
            std::error_code ec;
            if (!passed) {
                std::fprintf(stderr, "test files kept in %s\n", dir.c_str());
                continue;
            }
            std::filesystem::remove_all(dir, ec);
            // The folders a name like "games/case" made above it, once empty.
            for (auto up = dir.parent_path(); up != root_ && std::filesystem::is_empty(up, ec); up = up.parent_path())
                std::filesystem::remove(up, ec);
        }
        dirs.clear();
    }

    std::filesystem::path root_;
    std::vector<std::filesystem::path> inTest_, outside_;
};

}  // namespace scratch

// A new empty folder for one test, `name` (which may hold "/") below the
// test program's root.
inline std::filesystem::path ScratchDir(const std::string& name) {
    scratch::Folders& folders = scratch::Folders::Get();
    std::filesystem::path dir = folders.Root() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    folders.Made(dir);
    return dir;
}

// A new empty folder named after the running test.
inline std::filesystem::path ScratchDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside_tests";
    for (char& c : name)
        if (c == '/') c = '_';  // parameterised names
    return ScratchDir(name);
}

// The running test's folder, whose `/` gives a file's path as a string for
// the interfaces that take file names as strings.
struct TestFolder {
    std::filesystem::path path = ScratchDir();
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Makes `dir` the current folder for the guard's lifetime, for code that
// works relative to it.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path old_;
};

// Runs argv in `folder` with extra environment variables, headless, with
// standard output and error captured. With `terminateAfterMs` above 0 the
// program is sent SIGTERM (or `terminateSignal`) once it has run that long;
// with `terminateOnceMade` as well, that long after the program has made that
// file.
inline Result Run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                  const std::map<std::string, std::string>& env = {}, int terminateAfterMs = 0,
                  const std::filesystem::path& terminateOnceMade = {}, int terminateSignal = SIGTERM) {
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
    // The child's own high-water mark, sampled as it runs: its rusage would
    // also count the test's memory, which a spawned child shares until it execs.
    const std::string statusFile = "/proc/" + std::to_string(pid) + "/status";
    auto poll = [&] {
        std::ifstream in(statusFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) r.maxRssKb = std::max(r.maxRssKb, std::atol(line.c_str() + 6));
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(10000);
        return ended;
    };
    if (terminateAfterMs > 0 && !terminateOnceMade.empty())
        while (!std::filesystem::exists(terminateOnceMade) && !poll()) {
        }
    for (int waited = 0; waited < terminateAfterMs && !ended; waited += 10) poll();
    if (terminateAfterMs > 0 && !ended) {
        kill(pid, terminateSignal);
        // A program that does not end on the signal fails the test instead
        // of hanging it.
        for (int waited = 0; waited < 60000 && !ended; waited += 10) poll();
        if (!ended) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            ended = true;
        }
    }
    while (!ended) poll();
    r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return r;
}

// Packs `json` (written as game.json in `folder`) into folder/game, with
// gamepack's `options` (`--no-check` for a game whose code does not compile).
inline Result Pack(const std::filesystem::path& folder, const std::string& json,
                   const std::vector<std::string>& options = {}) {
    std::ofstream(folder / "game.json", std::ios::binary) << json;
    std::vector<std::string> args = {
        TEST_GAMEPACK_PATH, (folder / "game.json").string(), "-o", (folder / "game").string(), "--runner",
        TEST_RUNNER_PATH};
    args.insert(args.end(), options.begin(), options.end());
    return Run(args, folder);
}

// Which of `programs` the usual program folders lack, in a list for a
// skip message ("" when none is missing).
inline std::string MissingPrograms(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* p : programs) {
        bool found = false;
        for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
            found = found || std::filesystem::exists(std::filesystem::path(dir) / p);
        if (!found) missing += std::string(missing.empty() ? "" : ", ") + p;
    }
    return missing;
}

}  // namespace testrun
