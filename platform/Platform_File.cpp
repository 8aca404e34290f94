/*
 * Provides POSIX file helpers that map a game's path onto the real file names and then read,
 * write, list and confine files. FS_MapPath walks the path one component at a time, asking
 * MatchInDir for a case-insensitive match in each folder. Confined opens go through OpenFolder: it
 * opens the parent folder with O_PATH, checks the folder's real location against the root with
 * Under, and the last component is then opened with openat and O_NOFOLLOW. Readers use OpenNoWait,
 * so a FIFO cannot block the open. Atomic writes create a temporary file in the same opened folder
 * and renameat it over the target.
 */
#include "platform/Platform_File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Folding covers ASCII letters only; bytes 0x80 and above must be equal exactly.
bool IEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool LExists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` that matches `name` without regard to case, or nothing.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& name) {
    // An empty folder means the current directory, which is where a relative path mapped by
    // FS_MapPath starts.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (!IEqual(n, name)) continue;
        // An exact match ends the scan; otherwise the smallest candidate in byte order is kept.
        // For "readme", "README" beats "Readme" because 'E' (0x45) sorts before 'e' (0x65).
        if (n == name) {
            best = std::string(n);
            break;
        }
        if (!best || n < *best) best = std::string(n);
    }
    ::closedir(d);
    return best;
}

RDirEntry EntryOf(const std::string& name, const struct stat& st, bool link) {
    RDirEntry e;
    e.name = name;
    e.isDirectory = S_ISDIR(st.st_mode);
    e.isSymlink = link;
    // Only the owner's write bit is checked; the group and other bits are ignored.
    e.readOnly = (st.st_mode & S_IWUSR) == 0;
    // Directories, devices and other non-regular entries report size 0.
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    e.modified = static_cast<int64_t>(st.st_mtime);
    return e;
}

// True when the canonical path `p` is the canonical folder `d` or lies inside
// it, compared on a separator boundary.
bool Under(const std::string& p, const std::string& d) {
    if (p == d) return true;
    // The root contains every absolute path; the general rule below would wrongly ask p[1] to be
    // '/'.
    if (d == "/") return !p.empty() && p[0] == '/';
    // With d "/home/u", p "/home/user" fails because p[7] is 's', while "/home/u/x" passes.
    return p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == '/';
}

// Opens the folder of `path` (links on the way followed) and names its last
// component in `base`. With a root, the folder opened must resolve inside it.
// The folder descriptor, or -1 (EACCES when refused).
int OpenFolder(const std::string& path, const std::string& root, std::string& base) {
    std::string p = path;
    const std::size_t slash = p.find_last_of('/');
    base = slash == std::string::npos ? p : p.substr(slash + 1);
    // A path ending in "/" leaves base empty, and "." or ".." name a folder; neither is a file to
    // open in the parent, so EISDIR is reported.
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return -1;
    }
    const std::string dir = FS_DirName(p);
    // O_PATH gives a descriptor that is used only as the base for openat; links in the folder part
    // are followed here.
    int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Without a root there is nothing to check against, so the descriptor (or the open's failure)
    // is returned as is.
    if (fd < 0 || root.empty()) return fd;
    // What the descriptor names, not what the path names now.
    char link[64], resolved[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not add a terminator, so its length builds the string. When /proc cannot be
    // read, the canonical folder path is used instead.
    ssize_t n = ::readlink(link, resolved, sizeof resolved - 1);
    std::string opened = n > 0 ? std::string(resolved, static_cast<std::size_t>(n)) : FS_Canonical(dir);
    // The root is made canonical on each call, so both sides are compared in the same resolved
    // form.
    if (!Under(opened, FS_Canonical(root))) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        // EINTR is retried. A write of zero bytes counts as failure, so the loop cannot spin for
        // ever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyBytes(int in, int out) {
    uint8_t buf[65536];
    while (true) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buf, static_cast<std::size_t>(n))) return false;
    }
}

}  // namespace

std::string FS_MapPath(std::string_view path) {
    std::string p(path);
    // Backslashes are converted first. A path that already exists (a dangling link included) is
    // returned unchanged.
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty() || LExists(p)) return p;

    // Walk the components; `done` is the part resolved so far.
    std::string done;
    std::size_t i = 0;
    // Leading slashes collapse into one "/".
    if (p[0] == '/') {
        done = "/";
        while (i < p.size() && p[i] == '/') ++i;
    }
    while (i < p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        std::size_t next = j;
        while (next < p.size() && p[next] == '/') ++next;
        std::string joined = done.empty() ? comp : (done.back() == '/' ? done + comp : done + "/" + comp);
        // "." and ".." are kept literally, never matched. For "Data\\Save.DAT" with a folder
        // "data" holding "save.dat", "Data" matches "data", then "Save.DAT" matches "save.dat",
        // giving "data/save.dat".
        if (comp == "." || comp == ".." || LExists(joined)) {
            done = joined;
        } else if (auto m = MatchInDir(done, comp)) {
            done = done.empty() ? *m : (done.back() == '/' ? done + *m : done + "/" + *m);
        } else {
            // Nothing matches: keep the rest as written.
            return joined + p.substr(j);
        }
        if (j < p.size()) done += '/';
        i = next;
    }
    return done;
}

bool FS_FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FS_DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FS_Exists(const std::string& path) { return !path.empty() && LExists(path); }

bool FS_CreateDirectory(const std::string& path, unsigned mode) {
    return !path.empty() && ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool FS_CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error code is ignored; the result is whether a directory is there afterwards, so one
    // that already existed counts as success and a file at the path as failure.
    fs::create_directories(path, ec);
    return FS_DirectoryExists(path);
}

bool FS_DeleteFile(const std::string& path) {
    struct stat st;
    // lstat is used so that a link to a directory is unlinked as a link, while a real directory is
    // refused.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool FS_RemoveDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool FS_DeleteTree(const std::string& path) {
    struct stat st;
    // lstat is used so that a link to a directory is refused rather than followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::error_code ec;
    // remove_all removes symbolic links themselves and does not descend through them.
    fs::remove_all(path, ec);
    return !ec && !LExists(path);
}

bool FS_Rename(const std::string& from, const std::string& to) {
    // rename would replace an existing `to`, so that case is refused beforehand.
    if (!LExists(from) || LExists(to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {
// Opens without waiting: a FIFO (or socket) that would block the open until
// someone is at its other end is refused, as are folders, and with
// `regularOnly` anything but a regular file.
int OpenNoWait(const std::string& path, int flags, mode_t mode, bool regularOnly) {
    // O_NONBLOCK makes the open of a FIFO or device return at once instead of waiting.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    const int fl = ::fcntl(fd, F_GETFL);
    const bool refused =
        ::fstat(fd, &st) != 0 ||
        (regularOnly ? !S_ISREG(st.st_mode) : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode));
    // The non-blocking flag is cleared again so that later reads and writes wait normally. Every
    // refusal, a failed fstat or fcntl included, reports EACCES.
    if (refused || fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}
}  // namespace

int FS_OpenForReading(const std::string& path) { return OpenNoWait(path, O_RDONLY, 0, true); }

bool FS_CopyFile(const std::string& from, const std::string& to, const std::string& root) {
    int in = FS_OpenForReading(from);
    if (in < 0) return false;
    struct stat src;
    if (::fstat(in, &src) != 0) {
        ::close(in);
        return false;
    }
    // Emptied only once it is known not to be the source itself.
    int out = FS_OpenConfined(to, O_WRONLY | O_CREAT, root);
    struct stat dst;
    // The identity test compares device and inode. When both names reach the same file, the result
    // is false and the source keeps its bytes.
    bool ok = out >= 0 && ::fstat(out, &dst) == 0 && !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) &&
              ::ftruncate(out, 0) == 0 && CopyBytes(in, out);
    ::close(in);
    // A failing close of the destination also counts as failure, since a write error can be
    // reported there.
    if (out >= 0 && ::close(out) != 0) ok = false;
    return ok;
}

std::vector<RDirEntry> FS_List(const std::string& dir) {
    std::vector<RDirEntry> out;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Entries are joined to "." when the folder is empty, so lstat resolves them in the same
        // place as opendir.
        std::string full = FS_Join(dir.empty() ? "." : dir, name);
        struct stat lst, st;
        if (::lstat(full.c_str(), &lst) != 0) continue;
        bool link = S_ISLNK(lst.st_mode);
        // A dangling link, or any entry that is not a link, is described by its own lstat data.
        if (!link || ::stat(full.c_str(), &st) != 0) st = lst;
        out.push_back(EntryOf(name, st, link));
    }
    ::closedir(d);
    // readdir returns entries in no set order, so they are sorted to give a stable listing.
    std::sort(out.begin(), out.end(), [](const RDirEntry& a, const RDirEntry& b) { return a.name < b.name; });
    return out;
}

std::optional<RDirEntry> FS_Stat(const std::string& path) {
    struct stat lst, st;
    if (path.empty() || ::lstat(path.c_str(), &lst) != 0) return std::nullopt;
    bool link = S_ISLNK(lst.st_mode);
    if (!link || ::stat(path.c_str(), &st) != 0) st = lst;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos && name.size() > 1) name = name.substr(slash + 1);
    return EntryOf(name, st, link);
}

std::optional<std::vector<uint8_t>> FS_ReadFile(const std::string& path, uint64_t maxBytes) {
    // A device has no whole content to read (one may give bytes for ever).
    int fd = FS_OpenForReading(path);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    // Space is reserved only within the limit. st_size can be 0 for a file that still has content,
    // so the loop reads to end of file regardless.
    if (static_cast<uint64_t>(st.st_size) <= maxBytes) out.reserve(static_cast<std::size_t>(st.st_size));
    uint8_t buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The limit is checked before the bytes are appended, so a file of exactly maxBytes is
        // accepted.
        if (n < 0 || out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

bool FS_WriteFile(const std::string& path, const void* data, std::size_t size, bool atomic, const std::string& root) {
    if (!atomic) {
        int fd = FS_OpenConfined(path, O_WRONLY | O_CREAT | O_TRUNC, root);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, data, size);
        if (::close(fd) != 0) ok = false;
        return ok;
    }
    // The temporary file and the rename both work inside the one folder
    // opened (and checked) here, whatever happens to its path meanwhile.
    std::string base;
    int dir = OpenFolder(path, root, base);
    if (dir < 0) return false;
    // The generator is seeded once. The process id plus a random suffix makes names unlikely to
    // clash, and O_EXCL fails rather than reuse one that does.
    static std::mt19937 rng(std::random_device{}());
    const std::string temp = base + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rng() % 1000000);
    // O_EXCL with O_NOFOLLOW refuses any existing name, a link included.
    int fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ::close(dir);
        return false;
    }
    // fsync runs before the rename, so the target name only ever points to content already written
    // out.
    bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::renameat(dir, temp.c_str(), dir, base.c_str()) == 0;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) ::unlinkat(dir, temp.c_str(), 0);
    ::close(dir);
    return ok;
}

int FS_OpenConfined(const std::string& path, int flags, const std::string& root, unsigned mode) {
    if (root.empty()) return OpenNoWait(path, flags, static_cast<mode_t>(mode), false);
    std::string base;
    int dir = OpenFolder(path, root, base);
    if (dir < 0) return -1;
    // Without O_NONBLOCK a FIFO would block the open until someone reads it.
    int fd = ::openat(dir, base.c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    // errno is kept before close can overwrite it.
    const int err = errno;
    ::close(dir);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP means the last component is a symbolic link, so it is reported as
        // a refusal.
        errno = err == ELOOP ? EACCES : err;
        return -1;
    }
    struct stat st;
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink <= 1;
    const int fl = ::fcntl(fd, F_GETFL);
    if (!plain || fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0 ||
        ((flags & O_TRUNC) && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

std::string FS_Canonical(const std::string& path) {
    std::error_code ec;
    // Errors are ignored; weakly_canonical resolves the part that exists, and an empty path stands
    // for ".".
    fs::path p = fs::weakly_canonical(fs::absolute(path.empty() ? "." : path, ec), ec);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool FS_IsWithin(const std::string& path, const std::string& dir) {
    return Under(FS_Canonical(path), FS_Canonical(dir));
}

std::string FS_CurrentDirectory() {
    std::error_code ec;
    std::string s = fs::current_path(ec).string();
    // "." is returned when the current directory cannot be read.
    return ec ? std::string(".") : s;
}

bool FS_SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string FS_DirName(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    std::string d = p.substr(0, slash);
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

std::string FS_Join(std::string_view a, std::string_view b) {
    // An empty first part returns the second alone; FS_Join("x", "/y") is "/y".
    if (a.empty() || (!b.empty() && b[0] == '/')) return std::string(b);
    std::string s(a);
    if (s.back() != '/') s += '/';
    s += b;
    return s;
}
