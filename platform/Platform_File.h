#pragma once
// Files and paths. Games were written for a case-insensitive file system with
// "\" separators; every path a game hands to a file or system function goes
// through FS_MapPath first. The other helpers take native paths as they are
// (map first when the path comes from a game) and never throw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Maps a game's path to a native one: every "\" becomes "/"; when the exact
// path does not exist, each component, from the first, is matched against the
// entries of its folder without regard to (ASCII) case; the first component
// that matches nothing and everything after it are kept as written (so a file
// about to be created keeps its name). Among several entries that differ only
// in case the exact one wins, else the first in byte order. Relative paths stay
// relative (to the current directory); empty stays empty.
std::string FS_MapPath(std::string_view path);

bool FS_FileExists(const std::string& path);       // a regular file (symbolic links followed)
bool FS_DirectoryExists(const std::string& path);  // a directory (symbolic links followed)
bool FS_Exists(const std::string& path);           // anything, a dangling link included

// Creates one directory (mode 0777 less the umask, or `mode`); false when it
// could not be made, also when it already exists.
bool FS_CreateDirectory(const std::string& path, unsigned mode = 0777);
// Creates the directory and every missing parent; true when it exists afterwards.
bool FS_CreateDirectories(const std::string& path);
// Removes a file or symbolic link (never a directory).
bool FS_DeleteFile(const std::string& path);
// Removes an empty directory.
bool FS_RemoveDirectory(const std::string& path);
// Removes a directory with everything in it. Symbolic links inside are removed
// as links, never followed; `path` itself must be a real directory, not a link.
bool FS_DeleteTree(const std::string& path);
// Renames (moves) a file or directory; false when `to` exists already.
bool FS_Rename(const std::string& from, const std::string& to);
// Copies a regular file's bytes to `to` (replaced when present; opened as
// FS_OpenConfined does with `root`). A file is never copied onto itself.
bool FS_CopyFile(const std::string& from, const std::string& to, const std::string& root = "");

// Opens `path` as open(2) does with `flags` (`mode` for a file it creates),
// confined to the folder `root`: the file's folder, with every link on the way
// resolved, must be `root` or lie inside it; a symbolic link as the last
// component is not followed; and only a regular file without other hard links
// is opened (a FIFO, device or second name of a file elsewhere is refused).
// O_TRUNC empties the file only after those checks. With an empty `root` it
// is a plain open, but for a folder, FIFO or socket (whose open could wait
// for ever for its other end), which is refused. The descriptor (close-on-exec), or -1 with errno set
// (EACCES for a refused path).
int FS_OpenConfined(const std::string& path, int flags, const std::string& root, unsigned mode = 0666);

// Opens a file to read without waiting for another end: the open does not
// block (a FIFO's open would wait for a writer, a device's for its line), and
// only a regular file is kept; anything else is closed again unread. The
// descriptor (close-on-exec, blocking again), or -1 with errno set (EACCES
// for a file that is not regular). Every reader of a name that a game or a
// game's file gives opens through this, or through FS_ReadFile.
int FS_OpenForReading(const std::string& path);

// One entry of a directory listing.
struct RDirEntry {
    std::string name;  // no folder part; "." and ".." are never listed
    bool isDirectory = false;
    bool isSymlink = false;
    bool readOnly = false;  // the owner may not write it
    uint64_t size = 0;      // bytes, for regular files
    int64_t modified = 0;   // seconds since 1970 (UTC)
};
// The entries of a directory sorted by name (byte order); empty when it cannot
// be read. Links are described by what they point to (isSymlink set).
std::vector<RDirEntry> FS_List(const std::string& dir);
// The same entry for one path, or nothing when it does not exist.
std::optional<RDirEntry> FS_Stat(const std::string& path);

// The whole file, or nothing when it cannot be read, is not a regular file (a
// device may never end) or is larger than maxBytes.
std::optional<std::vector<uint8_t>> FS_ReadFile(const std::string& path, uint64_t maxBytes = uint64_t(1) << 31);
// Writes the bytes as the whole file. With `atomic`, writes a temporary file
// beside it and renames it over the target, so readers see the old or the new
// content and never a part (a link at the target is then replaced, not
// followed). A non-empty `root` confines the write as FS_OpenConfined does.
bool FS_WriteFile(const std::string& path, const void* data, std::size_t size, bool atomic = false,
                  const std::string& root = "");

// The path with "." and ".." and symbolic links resolved as far as it exists
// (the rest appended lexically); absolute.
std::string FS_Canonical(const std::string& path);
// True when `path`, made canonical, is `dir` or lies inside it (compared on a
// separator boundary: /tmp/ab is not inside /tmp/a).
bool FS_IsWithin(const std::string& path, const std::string& dir);

std::string FS_CurrentDirectory();
bool FS_SetCurrentDirectory(const std::string& path);
// "a/b/c.txt" -> "a/b" ("." for a bare name, "/" for a file in the root).
std::string FS_DirName(std::string_view path);
// Joins two parts with one "/" (the second is returned alone when absolute).
std::string FS_Join(std::string_view a, std::string_view b);
