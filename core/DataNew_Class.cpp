#include "core/DataNew_Class.h"

#include <algorithm>

#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "platform/Platform_File.h"
#include "script/Code_Error.h"

// Decided by the file built-ins when they register (before the game data is read).

namespace {

// A name that would lead out of the folder it is written to: absolute, with a
// drive prefix, or with a ".." component.
bool LeavesFolder(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

std::string Native(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

void CDataFile::Clear() {
    s_filename.clear();
    s_origname.clear();
    s_exists = false;
    s_size = 0;
    s_store = false;
    s_data.Clear();
    s_exportaction = 2;
    s_exportdir.clear();
    s_overwrite = false;
    s_freedata = true;
    s_removeend = true;
}

void CDataFile::Assign(const CDataFile& obj) {
    if (&obj == this) return;
    s_filename = obj.s_filename;
    s_origname = obj.s_origname;
    s_exists = obj.s_exists;
    s_size = obj.s_size;
    s_store = obj.s_store;
    s_data.Clear();
    if (obj.s_exists && obj.s_store) s_data = CStream(obj.s_data.Bytes());
    s_exportaction = obj.s_exportaction;
    s_exportdir = obj.s_exportdir;
    s_overwrite = obj.s_overwrite;
    s_freedata = obj.s_freedata;
    s_removeend = obj.s_removeend;
}

bool CDataFile::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionIncludedFile) return false;
    s_filename = s.ReadString();
    s_origname = s.ReadString();
    s_exists = s.ReadBoolean();
    s_size = s.ReadInteger();
    s_store = s.ReadBoolean();
    if (s_exists && s_store) s_data = std::move(*s.ReadStream());
    s_exportaction = s.ReadInteger();
    s_exportdir = s.ReadString();
    s_overwrite = s.ReadBoolean();
    s_freedata = s.ReadBoolean();
    s_removeend = s.ReadBoolean();
    return true;
}

bool CDataFile::ExportIt(const std::string& fname, const std::string& root) {
    if (!s_exists || fname.empty()) return false;
    if (FS_Exists(fname) && !s_overwrite) return false;
    if (!FS_WriteFile(fname, s_data.Data(), static_cast<std::size_t>(s_data.Size()), false, root)) return false;
    if (std::find(s_written.begin(), s_written.end(), fname) == s_written.end()) s_written.push_back(fname);
    return true;
}

void CDataFile::Discard() {
    if (!s_exists) return;
    s_exists = false;
    s_data.Clear();
}

std::string CDataFile::TargetPath(bool report, std::string* folderOut) const {
    std::string name = Native(s_filename);
    if (SecureMode && (name.find('/') != std::string::npos || name.find(':') != std::string::npos || name == "..")) {
        if (report) Error_Runtime("In secure mode you cannot export a data file to " + s_filename);
        return {};
    }
    if (LeavesFolder(name)) return {};
    std::string folder;
    switch (s_exportaction) {
    case 1:
        folder = File_TempDirectory();
        if (folder.empty()) return {};
        break;
    case 2: folder = SecureMode ? File_GameFolder() : FS_CurrentDirectory(); break;
    case 3:
        if (SecureMode) {
            if (report) Error_Runtime("In secure mode you cannot export a data file to an indicated directory.");
            return {};
        }
        folder = FS_MapPath(Native(s_exportdir));
        if (folder.empty()) folder = ".";
        break;
    default: return {};
    }
    std::string path = s_exportaction == 2 ? FS_MapPath(name) : FS_MapPath(FS_Join(folder, name));
    // A link on the way may still lead elsewhere.
    if (!FS_IsWithin(path, folder) || FS_Canonical(path) == FS_Canonical(folder)) {
        if (report && SecureMode) Error_Runtime("In secure mode you cannot export a data file to " + s_filename);
        return {};
    }
    if (folderOut) *folderOut = folder;
    return path;
}

bool CDataFile::Prepare() {
    if (!s_exists) return false;
    if (s_exportaction == 0) return true;
    const bool known = s_exportaction >= 1 && s_exportaction <= 3;
    std::string folder;
    std::string path = TargetPath(true, &folder);
    // A refusal in secure mode releases nothing.
    if (path.empty() && SecureMode && known) return false;
    // The named folder is made with its parents; a folder in the file's own
    // name has to exist already, as for the other actions.
    if (s_exportaction == 3 && !path.empty()) FS_CreateDirectories(FS_MapPath(Native(s_exportdir)));
    // In secure mode the write itself is held inside the folder too (no link
    // as the file, no second name of a file elsewhere).
    const bool result = !path.empty() && ExportIt(path, SecureMode ? folder : std::string());
    if (s_freedata) Discard();
    return result;
}

bool CDataFile::Remove() {
    if (!s_removeend) return true;
    if (s_exportaction == 0) return true;
    std::string path = TargetPath(false);
    if (path.empty()) return false;
    if (std::find(s_written.begin(), s_written.end(), path) == s_written.end()) return false;
    return FS_DeleteFile(path);
}
