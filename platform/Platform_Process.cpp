/*
 * Starts, waits for and reaps child processes through posix_spawn. Process_SplitCommandLine turns
 * a command line into argv and Process_Spawn starts it, optionally in another folder. Process_Wait
 * polls for its exit. Process_Release puts a pid on a list that the next spawn reaps, so children
 * nobody waits for do not stay zombies. Process_Open runs an executable file directly and gives
 * anything else to xdg-open.
 */
#include "platform/Platform_Process.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Platform_Memory.h"

extern char** environ;

std::vector<std::string> Process_SplitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    std::size_t i = 0, n = s.size();
    while (true) {
        while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = s[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            // Backslashes are literal unless a quote follows them: then each pair gives one
            // backslash, and an odd one left over makes the quote literal. Three backslashes and a
            // quote give one backslash and a quote. Two give one backslash, and the quote then
            // toggles quoting.
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && s[i] == '\\') ++slashes, ++i;
                if (i < n && s[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, a doubled quote gives one literal quote and quoting goes on, so
                // "a""b" gives a"b.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

namespace {
std::mutex g_releasedLock;
std::vector<int> g_released;

void ReapReleased() {
    std::lock_guard<std::mutex> lock(g_releasedLock);
    for (std::size_t i = 0; i < g_released.size();) {
        int status = 0;
        pid_t r = waitpid(g_released[i], &status, WNOHANG);
        // A child that has exited, or that is no longer a child of this process (ECHILD), leaves
        // the list; one still running stays for the next call.
        if (r == g_released[i] || (r < 0 && errno == ECHILD)) g_released.erase(g_released.begin() + i);
        else ++i;
    }
}
}  // namespace

bool Process_Spawn(const std::vector<std::string>& argv, const std::string& folder, int& pid) {
    ReapReleased();
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> cargv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t child = 0;
    // The program gets the memory limit the runner started with.
    Memory_BoundForChild(true);
    int rc = argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&child, argv[0].c_str(), &actions, nullptr, cargv.data(), environ)
                 : posix_spawn(&child, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    Memory_BoundForChild(false);
    posix_spawn_file_actions_destroy(&actions);
    // glibc reports a failed exec (missing program, bad folder) here.
    if (rc != 0) return false;
    pid = child;
    return true;
}

int Process_Wait(int pid, const std::function<bool(int)>& wait) {
    while (true) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by a signal gives 128 plus the signal number, for example 137 for
            // signal 9.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            // Any other status is not an end, so the loop polls again.
            continue;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (!wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (!wait(50)) {
            Process_Release(pid);
            return -1;
        }
    }
}

void Process_Release(int pid) {
    std::lock_guard<std::mutex> lock(g_releasedLock);
    g_released.push_back(pid);
}

bool Process_Open(const std::string& target, const std::string& parameters, const std::string& folder) {
    if (target.empty()) return false;
    struct stat st {};
    int pid = 0;
    std::vector<std::string> argv;
    // Only a regular file this process may execute is run directly. Its path is made absolute
    // because the spawn may change to another folder first.
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(target.c_str(), X_OK) == 0) {
        argv.push_back(std::filesystem::absolute(target).string());
        for (std::string& a : Process_SplitCommandLine(parameters)) argv.push_back(std::move(a));
    } else {
        return Process_OpenDocument(target, folder);
    }
    if (!Process_Spawn(argv, folder, pid)) return false;
    Process_Release(pid);
    return true;
}

bool Process_OpenDocument(const std::string& target, const std::string& folder) {
    if (target.empty()) return false;
    int pid = 0;
    // A target beginning with '-' gets ./ in front, so xdg-open does not read it as an option.
    if (!Process_Spawn({"xdg-open", target[0] == '-' ? "./" + target : target}, folder, pid)) return false;
    Process_Release(pid);
    return true;
}

void Process_SetPriority(int level) {
    // Level 1 sets the process's nice value to -5 and level 2 to -10; other levels leave it
    // unchanged.
    if (level == 1) setpriority(PRIO_PROCESS, 0, -5);
    else if (level == 2) setpriority(PRIO_PROCESS, 0, -10);
}
