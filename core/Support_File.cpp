/*
 * Decides secure mode from the user's preferences, keeps game-named writes inside the game's
 * folder while it is on, manages the run's private temporary folder and starts other programs.
 * Three file-scope strings hold the state: the base and run folder, set by File_MakeTempDirectory,
 * and the game folder, set by File_EnterGameFolder. File_UniqueTempName and the delete functions
 * rely on the run folder that File_InitTempDirectory leaves behind.
 */
#include "core/Support_File.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/Run_Interrupt.h"
#include "core/Support_Various.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Process.h"
#include "platform/Platform_Registry.h"
#include "platform/Platform_System.h"
#include "script/Code_Error.h"

namespace fs = std::filesystem;

// Overwritten by each File_MakeTempDirectory call before its checks, so after a failed first base
// and a success under /tmp it holds "/tmp".
static std::string g_base;
// Set only when a run folder was made; empty otherwise, and cleared when every attempt fails.
static std::string g_runFolder;
// Empty until File_EnterGameFolder runs, so File_GameFolder answers with the current folder until
// then.
static std::string g_gameFolder;

bool SecureMode = false;

// A key that may have lost lines counts as secure before any value is looked at; otherwise the two
// named values decide.
bool File_ReadSecureMode(bool quiet) {
    const RRegistryKeyRead prefs =
        Registry_SalvageKey(TRegistryRoot::CurrentUser, "Software\\Vantrel\\Version 8.1\\Preferences");
    // Nothing of the game runs yet, so the store's message goes to standard error.
    if (!quiet && !prefs.problem.empty()) std::fprintf(stderr, "runner: %s\n", prefs.problem.c_str());
    // Lines of the key may be lost: whatever they said, a game must not gain by the damage.
    if (!prefs.complete) return true;
    // Names match case-insensitively and the last match wins; only a DWord other than 0 counts as
    // true, so a string "1" counts as false.
    auto flag = [&](std::string_view name) -> std::optional<bool> {
        std::optional<bool> out;
        for (const auto& [n, v] : prefs.values)
            if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
                }))
                out = v.kind == RRegistryValue::Kind::DWord && v.dword != 0;
        return out;
    };
    const std::optional<bool> warning = flag("Warning"), running = flag("VantrelRunning");
    // A missing "Warning" means off and a missing "VantrelRunning" means on: Warning=1 alone gives
    // true, while Warning=1 with VantrelRunning=0 gives false.
    return warning.value_or(false) && running.value_or(true);
}

bool File_HasFolderPart(std::string_view name) { return name.find_first_of("\\/") != std::string_view::npos; }

std::string File_GameFolder() { return g_gameFolder.empty() ? FS_CurrentDirectory() : g_gameFolder; }

void File_EnterGameFolder() {
    g_gameFolder = FS_Canonical(System_ExeDir());
    // Should the change fail, writes to bare names are refused instead: they
    // would lie outside the game's folder.
    if (SecureMode) FS_SetCurrentDirectory(g_gameFolder);
}

std::string File_WriteRoot() { return SecureMode ? File_GameFolder() : std::string(); }

// The check runs only in secure mode. lstat does not follow links, so a symbolic link is not a
// regular file and is refused, and a regular file with st_nlink 2 is refused too; a name that does
// not exist, or a folder, passes.
bool File_MayWrite(const std::string& name, const std::string& report) {
    if (!SecureMode) return true;
    bool refused = File_HasFolderPart(name);
    struct stat st;
    // A file that exists must be a plain file of this folder: no link, no second name.
    if (!refused && ::lstat(FS_MapPath(name).c_str(), &st) == 0)
        refused = !S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink > 1);
    if (refused) Error_Runtime(report, false);
    return !refused;
}

int File_OpenForWriting(const std::string& path, int flags) { return FS_OpenConfined(path, flags, File_WriteRoot()); }

bool File_WriteFile(const std::string& path, const void* data, std::size_t size, bool atomic) {
    return FS_WriteFile(path, data, size, atomic, File_WriteRoot());
}

std::string File_TempDirectory() { return g_runFolder; }
std::string File_TempBase() { return g_base; }

// Reads 4096-byte chunks until a newline or end of file, retrying reads cut by a signal, and drops
// one trailing carriage return; a file that cannot be opened gives an empty string.
static std::string FirstLine(const std::string& path) {
    std::string line;
    const int fd = FS_OpenForReading(path);
    if (fd < 0) return line;
    char buf[4096];
    for (bool more = true; more;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* end = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
        more = end == nullptr;
        line.append(buf, static_cast<std::size_t>((more ? buf + n : end) - buf));
    }
    ::close(fd);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// An empty first line gives an empty base, which File_MakeTempDirectory rejects, sending
// File_InitTempDirectory on to /tmp; empty environment values are skipped.
std::string File_ChooseBase(const std::string& programFolder, bool secure) {
    std::string beside = programFolder + "/tempdir.txt";
    std::error_code ec;
    if (!secure && fs::is_regular_file(beside, ec)) return FirstLine(beside);
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        auto v = System_GetEnv(name);
        if (v && !v->empty()) return *v;
    }
    return "/tmp";
}

bool File_MakeTempDirectory(const std::string& base) {
    if (base.empty()) return false;
    g_base = base;
    std::error_code ec;
    fs::create_directories(base, ec);
    if (!fs::is_directory(base, ec)) return false;
    // Absolute: the current folder may change (to the game's, in secure mode).
    std::string root = fs::absolute(base, ec).string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // mkdir fails with EEXIST when the name is taken, so an existing folder is never adopted and
    // another random name is tried, up to 1000 times, while any other error ends the attempt. With
    // base "/tmp/" the trimmed root gives names such as "/tmp/vq_ttt_42".
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = root + "/vq_ttt_" + std::to_string(Random_Below(100000));
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            g_runFolder = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void File_InitTempDirectory() {
    Random_Randomize();
    // Secure mode is read here only where it matters: a "tempdir.txt" to
    // leave unread, or the last resort to choose.
    std::optional<bool> secure;
    auto Secure = [&] {
        if (!secure) secure = File_ReadSecureMode(true);
        return *secure;
    };
    std::error_code ec;
    const bool beside = fs::is_regular_file(System_ExeDir() + "/tempdir.txt", ec);
    // Secure() is evaluated only when tempdir.txt exists, through the && short circuit.
    if (File_MakeTempDirectory(File_ChooseBase(System_ExeDir(), beside && Secure()))) return;
    if (File_MakeTempDirectory("/tmp")) return;
    if (File_MakeTempDirectory(Secure() ? FS_Canonical(System_ExeDir()) : fs::current_path(ec).string())) return;
    g_runFolder.clear();
    Dialog_Message("Failed to create temp dir. This can cause serious problems with sounds, etc.");
}

// symlink_status also sees a dangling link, so such a name is skipped as well; the loop runs until
// a free name is drawn.
std::string File_UniqueTempName(const std::string& extension) {
    std::error_code ec;
    while (true) {
        std::string name = g_runFolder + "/a" + std::to_string(Random_Below(100000)) + extension;
        if (!fs::exists(fs::symlink_status(name, ec))) return name;
    }
}

// True when `path` (canonical) is the run folder or lies inside it.
static bool InsideRunFolder(const fs::path& path) {
    if (g_runFolder.empty()) return false;
    std::error_code ec;
    fs::path run = fs::weakly_canonical(g_runFolder, ec);
    if (ec) return false;
    std::string r = run.string(), p = path.string();
    // The separator test keeps "/tmp/vq_ttt_55" from counting as inside "/tmp/vq_ttt_5".
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// `dir` is a real folder (not a link), given by its canonical path.
static void DeleteTree(const fs::path& dir) {
    bool inside = InsideRunFolder(dir);
    std::error_code ec;
    std::vector<fs::path> entries;
    // Entries are gathered before any removal, so deleting does not disturb the iteration.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        fs::file_status st = fs::symlink_status(entry, ec);
        if (ec) continue;
        // symlink_status makes a link to a folder count as a non-folder, so it is never descended;
        // outside the run folder only folders are recursed into, and only empty folders are
        // removed.
        if (fs::is_directory(st)) DeleteTree(entry);
        else if (inside) fs::remove(entry, ec);  // a link is removed itself, never its target
    }
    fs::remove(dir, ec);  // fails, and is left, when not empty
}

void File_DeleteDirectory(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    // A link to a folder is rejected here, and canonical paths let InsideRunFolder compare
    // prefixes.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec) return;
    DeleteTree(canonical);
}

void File_DeleteTempDirectory() {
    File_DeleteDirectory(g_runFolder);
    g_runFolder.clear();
    g_base.clear();
}

bool File_ExecuteShell(const std::string& file, const std::string& parameters, const std::string& folder) {
    return Process_Open(file, parameters, folder);
}

bool File_ExecuteProgram(const std::string& program, const std::string& arguments, const std::string& folder,
                         bool wait) {
    // The program and arguments are joined by one space and split again, so quoting in either part
    // is what separates the arguments.
    std::vector<std::string> argv = Process_SplitCommandLine(program + " " + arguments);
    int pid = 0;
    if (!Process_Spawn(argv, folder, pid)) return false;
    // A game being ended from outside waits no more.
    if (wait)
        Process_Wait(pid, [](int ms) {
            Application().WaitMessages(ms);
            return !Run_EndingFromOutside();
        });
    else Process_Release(pid);
    return true;
}
