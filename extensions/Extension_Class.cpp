/*
 * Loads an extension package from an executable stream: the package, each included file, and each
 * function and constant in it are read in a fixed order, each starting with a version number.
 * After the structure is read, the package tidies function names and returns false if its folder
 * or a written file's name fails Extension_SafeRelativeName. It then unscrambles one data block
 * and gives each data-bearing file its own sub-stream from it, in include order: the data is
 * either written under the package folder or split into per-function scripts. Lookups scan files
 * in include order and return the first match.
 */
#include "extensions/Extension_Class.h"

#include <algorithm>

#include "core/Support_File.h"
#include "core/Support_Stream.h"
#include "platform/Platform_File.h"

namespace {

// Drops spaces and control characters at both ends.
std::string Trim(const std::string& s) {
    // Every byte up to ' ' counts as blank; an all-blank string gives an empty result.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A count read from the data: not negative, and each element needs at least
// `minBytes` of what remains.
int32_t ReadCount(CStream& s, int64_t minBytes) {
    const int32_t n = s.ReadInteger();
    // The product is formed in 64 bits. For example, n = 10 with minBytes 4 needs at least 40
    // bytes left, or EReadError is thrown.
    if (n < 0 || static_cast<int64_t>(n) * minBytes > s.Remaining()) throw EReadError();
    return n;
}

template <class T>
const T* FindBy(const std::vector<T>& list, auto pred) {
    // The pointer refers into the vector and stays valid only while the vector is not resized or
    // reassigned.
    auto it = std::find_if(list.begin(), list.end(), pred);
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

bool Extension_SafeRelativeName(const std::string& name) {
    // Parts are split on both separators. Any empty part (doubled, leading or trailing separator),
    // "." or ".." fails. For example, "a/" fails on its empty last part, and "a/../b" fails on
    // "..".
    if (name.empty() || name.find('\0') != std::string::npos || name.find(':') != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    std::size_t i = 0;
    while (i <= name.size()) {
        std::size_t j = name.find_first_of("/\\", i);
        if (j == std::string::npos) j = name.size();
        const std::string part = name.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return false;
        // After the last part, i becomes size + 1, which ends the loop.
        i = j + 1;
    }
    return true;
}

bool CExtensionConstant::LoadFromExeStream(CStream& s) {
    Clear();
    // On a version mismatch the object is left as Clear() made it and nothing else is read.
    if (s.ReadInteger() != kVersionExtensions) return false;
    Name = s.ReadString();
    Value = s.ReadString();
    return true;
}

bool CExtensionFunction::LoadFromExeStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionExtensions) return false;
    Name = s.ReadString();
    ExternalName = s.ReadString();
    Kind = s.ReadInteger();
    Id = s.ReadInteger();
    ArgCount = s.ReadInteger();
    // One integer is read for every slot of ArgTypes, whatever ArgCount says, so the stream layout
    // has a fixed width.
    for (int32_t& t : ArgTypes) t = s.ReadInteger();
    ReturnType = s.ReadInteger();
    // Any return type other than string or real is read as real.
    if (ReturnType != kExtensionString && ReturnType != kExtensionReal) ReturnType = kExtensionReal;
    return true;
}

bool CExtensionFile::LoadFromExeStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionExtensions) return false;
    FileName = s.ReadString();
    Kind = s.ReadInteger();
    Function_Init = s.ReadString();
    Function_Final = s.ReadString();
    // Each element needs at least 4 bytes, its version integer.
    Functions.resize(static_cast<std::size_t>(ReadCount(s, 4)));
    for (CExtensionFunction& f : Functions) f.LoadFromExeStream(s);
    Constants.resize(static_cast<std::size_t>(ReadCount(s, 4)));
    for (CExtensionConstant& c : Constants) c.LoadFromExeStream(s);
    return true;
}

const CExtensionFunction* CExtensionFile::FunctionFindName(const std::string& name) const {
    return FindBy(Functions, [&](const CExtensionFunction& f) { return f.Name == name; });
}
const CExtensionFunction* CExtensionFile::FunctionFindId(int32_t id) const {
    return FindBy(Functions, [&](const CExtensionFunction& f) { return f.Id == id; });
}
const CExtensionConstant* CExtensionFile::ConstantFindName(const std::string& name) const {
    return FindBy(Constants, [&](const CExtensionConstant& c) { return c.Name == name; });
}

void CExtensionFile::CreateScripts(const std::string& bytes) {
    // Scripts are cleared first, so functions of non-script files end with empty scripts.
    for (CExtensionFunction& f : Functions) f.Script.clear();
    if (Kind != kExtFileScript) return;
    // Lines end at carriage returns; line feeds are dropped, and so is what
    // follows the last carriage return.
    std::vector<std::string> lines;
    std::string cur;
    for (char c : bytes) {
        if (c == '\r') {
            lines.push_back(std::move(cur));
            cur.clear();
        } else if (c != '\n') {
            cur += c;
        }
    }
    // compare stops at the string's end, so short lines simply fail the test. That guarantees
    // substr(7) below is in range.
    auto isDefine = [](const std::string& l) { return l.compare(0, 7, "#define") == 0; };
    std::size_t i = 0;
    while (i < lines.size() && !isDefine(lines[i])) ++i;
    while (i < lines.size()) {
        const std::string section = Trim(lines[i].substr(7));
        ++i;
        std::string body;
        bool started = false;
        for (; i < lines.size() && !isDefine(lines[i]); ++i) {
            // Leading empty lines are dropped and the rest are joined with CRLF. For example,
            // "#define f", "", "a", "b" gives "a\r\nb" for every function whose ExternalName is
            // "f"; a later section with the same name overwrites it.
            if (!started && lines[i].empty()) continue;
            if (started) body += "\r\n";
            body += lines[i];
            started = true;
        }
        for (CExtensionFunction& f : Functions)
            if (f.ExternalName == section) f.Script = body;
    }
}

std::string CExtensionPackage::FolderPath() const {
    const std::string temp = File_TempDirectory();
    // An empty path means no temporary folder; then no files are written.
    if (temp.empty()) return std::string();
    return Folder.empty() ? temp : temp + "/" + Folder;
}

bool CExtensionPackage::LoadFromExeStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionExtensions) return false;
    Name = s.ReadString();
    Folder = s.ReadString();
    Includes.resize(static_cast<std::size_t>(ReadCount(s, 4)));
    for (CExtensionFile& f : Includes) f.LoadFromExeStream(s);

    for (CExtensionFile& file : Includes)
        for (CExtensionFunction& f : file.Functions) {
            f.Name = Trim(f.Name);
            f.ExternalName = Trim(f.ExternalName);
            if (f.ExternalName.empty()) f.ExternalName = f.Name;
            // More than four arguments forces every argument type to real.
            if (f.ArgCount > 4) f.ArgTypes.fill(kExtensionReal);
        }

    // Extracted files stay inside the package folder, and the package folder
    // inside the temporary folder.
    // An empty folder name is the temporary folder itself.
    if (!Folder.empty() && !Extension_SafeRelativeName(Folder)) return false;
    for (const CExtensionFile& file : Includes)
        if ((file.Kind == kExtFileDll || file.Kind == kExtFileOther) && !Extension_SafeRelativeName(file.FileName))
            return false;

    std::unique_ptr<CStream> block = s.ReadStream();
    // The first 4 bytes hold the key; only the bytes after them are unscrambled.
    if (block->Size() >= 4) {
        const uint32_t key = static_cast<uint32_t>(block->ReadInteger());
        block->UnscrambleBytes(key, 4, block->Size() - 4);
    }
    const std::string folder = FolderPath();
    if (!folder.empty()) FS_CreateDirectories(FS_MapPath(folder));
    for (CExtensionFile& file : Includes) {
        if (file.Kind == kExtFileNoData) continue;
        // A sub-stream is read for every file that carries data, even one that is then skipped, so
        // later files stay aligned with their data.
        std::unique_ptr<CStream> content = block->ReadStreamC();
        const std::string bytes(content->Bytes().begin(), content->Bytes().end());
        if (file.Kind == kExtFileDll || file.Kind == kExtFileOther) {
            if (folder.empty()) continue;
            std::string name = file.FileName;
            // Backslashes become slashes so that nested names create their directories.
            std::replace(name.begin(), name.end(), '\\', '/');
            const std::string path = folder + "/" + name;
            FS_CreateDirectories(FS_DirName(path));
            FS_WriteFile(path, bytes.data(), bytes.size());
        } else if (file.Kind == kExtFileScript) {
            file.CreateScripts(bytes);
        }
    }
    return true;
}

const CExtensionFunction* CExtensionPackage::FunctionFindName(const std::string& name) const {
    // When names repeat across files, the first file in Includes wins.
    for (const CExtensionFile& f : Includes)
        if (const CExtensionFunction* fn = f.FunctionFindName(name)) return fn;
    return nullptr;
}
const CExtensionFunction* CExtensionPackage::FunctionFindId(int32_t id) const {
    for (const CExtensionFile& f : Includes)
        if (const CExtensionFunction* fn = f.FunctionFindId(id)) return fn;
    return nullptr;
}
const CExtensionConstant* CExtensionPackage::ConstantFindName(const std::string& name) const {
    for (const CExtensionFile& f : Includes)
        if (const CExtensionConstant* c = f.ConstantFindName(name)) return c;
    return nullptr;
}
