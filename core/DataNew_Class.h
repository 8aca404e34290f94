#pragma once
// CDataFile: one file the game carries in its game data, with where it is
// written at start-up and whether it is deleted again at the end.
//
// Exports never leave their folder: a file name that is absolute, holds a
// drive prefix (":") or a ".." component is refused in any mode, and so is a
// link that leads out of the folder; in secure mode a name with "/", "\", ":"
// or "..", or such a link, is refused with a run-time error.
// Only a file that this run wrote is deleted at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Support_Stream.h"

class CDataFile {
public:
    CDataFile() = default;
    virtual ~CDataFile() = default;
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    // Every default, content emptied.
    void Clear();
    // Copies every field; the content only when obj exists and is stored.
    void Assign(const CDataFile& obj);
    // The stored record (version 800). False on another version; the
    // stream's EReadError when the data end early.
    bool LoadFromStream(CStream& s);

    // Writes the content to the native path fname, only when the file exists
    // and either nothing of that name exists or overwriting is allowed. True
    // when written; a failed write gives false. A non-empty root confines the
    // write (FS_OpenConfined).
    bool ExportIt(const std::string& fname, const std::string& root = "");
    // The content is released and the file stops existing.
    void Discard();
    // The start-up export by the export action; releases the content
    // afterwards when s_freedata is set. True for action 0 and when written.
    bool Prepare();
    // The end-of-run deletion (when s_removeend is set) of the file at the
    // export action's place, only when this run wrote it there. True when
    // nothing was to be deleted or it was deleted.
    bool Remove();

    // The native path the export action writes to: empty when the action
    // writes nothing, the name is refused, or there is no temporary folder.
    // In secure mode the refusals report their run-time error. `folderOut`
    // receives the folder the file is written in.
    std::string TargetPath(bool report, std::string* folderOut = nullptr) const;

    std::string s_filename;
    std::string s_origname;
    bool s_exists = false;
    int32_t s_size = 0;
    bool s_store = false;
    CStream s_data;
    int32_t s_exportaction = 2;
    std::string s_exportdir;
    bool s_overwrite = false;
    bool s_freedata = true;
    bool s_removeend = true;

private:
    std::vector<std::string> s_written;  // the paths this run wrote
};
