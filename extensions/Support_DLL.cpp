/*
 * Keeps the table of library functions for the whole process: DLL_Define appends rows to it and
 * DLL_Call reads them by row number. Open maps a library name to a file by trying candidate names
 * across a list of folders. It either returns a loaded handle or, when asked for the chosen path,
 * only reports that path, which lets DLL_Resolve reuse the same search. DLL_Define reuses the
 * handle of the newest row with the same library name, and DLL_Free clears the handle from every
 * row of that library. Errors go into the shared ErrorText and ErrorPending.
 */
#include "extensions/Support_DLL.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "core/Support_File.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Library.h"
#include "platform/Platform_System.h"
#include "script/Code_Error.h"

namespace {

// One defined function. Its dll_handle becomes nullptr when the library is freed, and the row then
// refuses calls.
struct RFunction {
    std::string dll_name;
    TLibraryHandle dll_handle = nullptr;
    std::string function_name;
    void* function_addr = nullptr;
    int calltype = kDLLCdecl;
    int argnumb = 0;
    // Only the first argnumb entries are set. The rest stay 0, which is kDLLReal.
    std::array<int, kDLLMaxArgs + 1> argtype{};
    int resulttype = kDLLReal;
};

std::vector<RFunction> DLL_FunctionTable;

// Folds case one byte at a time. The cast to unsigned char keeps bytes above 127 valid input for
// std::tolower.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every library-name match goes through this, so "A.DLL" and "a.dll" find the same row.
bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The file names to try for a library name: as given, and for "x.dll" also
// "x.so" and "libx.so".
std::vector<std::string> Candidates(const std::string& file) {
    std::vector<std::string> names{file};
    const std::string lower = Lower(file);
    // For example, "Foo.DLL" gives "Foo.DLL", "Foo.so" and "libFoo.so", and the stem keeps its
    // case. A bare ".dll" gets no extra names, since the size must exceed 4.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
        const std::string stem = file.substr(0, file.size() - 4);
        names.push_back(stem + ".so");
        names.push_back("lib" + stem + ".so");
    }
    return names;
}

// When `chosen` is given, the first existing candidate path is written there and nullptr is
// returned without loading anything. Otherwise the first candidate that loads is returned.
TLibraryHandle Open(const std::string& dll, std::string* chosen) {
    std::string path(dll);
    // Backslashes become slashes, so "sub\a.dll" and "sub/a.dll" search the same folder.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return nullptr;
    const std::size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty()) return nullptr;
    const std::vector<std::string> names = Candidates(file);

    std::vector<std::string> folders;
    // A name with a folder is searched only in that folder. A bare name is tried in the game
    // folder, then the current folder, then the temporary folder when there is one.
    if (slash != std::string::npos) {
        folders.push_back(path.substr(0, slash + 1));
    } else {
        folders.push_back(System_ExeDir());
        folders.push_back(FS_CurrentDirectory());
        if (!File_TempDirectory().empty()) folders.push_back(File_TempDirectory());
    }
    // Names form the outer loop, so "x.dll" is tried in every folder before "x.so" is tried in
    // any.
    for (const std::string& name : names)
        for (const std::string& folder : folders) {
            std::string full = FS_MapPath(folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name);
            if (!FS_FileExists(full)) continue;
            // A relative path must keep a "/" so that it is not searched for.
            if (full.find('/') == std::string::npos) full = "./" + full;
            if (chosen) {
                *chosen = full;
                return nullptr;
            }
            // A file that exists but fails to load falls through to the next candidate.
            if (TLibraryHandle h = Library_Load(full)) return h;
        }
    // A bare name may be one of the system's libraries.
    if (slash == std::string::npos)
        for (const std::string& name : names) {
            // When only resolving, the first bare name is reported without any check that it
            // exists.
            if (chosen) {
                *chosen = name;
                return nullptr;
            }
            if (TLibraryHandle h = Library_Load(name)) return h;
        }
    return nullptr;
}

void SetError(const std::string& text) {
    ErrorText = text;
    ErrorPending = true;
}

}  // namespace

std::string DLL_Resolve(const std::string& dll) {
    std::string chosen;
    Open(dll, &chosen);
    return chosen;
}

int DLL_Define(const std::string& dll, const std::string& name, int calltype, int resulttype, const int* argtypes,
               int argnumb) {
    // More than 16 arguments is refused. A negative count passes, and the argtype copy below then
    // copies nothing.
    if (argnumb > kDLLMaxArgs) return -1;
    // Strings are allowed only with at most four arguments. Five reals pass, but five arguments
    // including one string return -1.
    if (argnumb > 4 && argtypes)
        for (int i = 0; i < argnumb; ++i)
            if (argtypes[i] == kDLLString) return -1;

    TLibraryHandle handle = nullptr;
    // The newest row of the same library decides. If that row's handle was freed, the library is
    // opened again.
    for (auto it = DLL_FunctionTable.rbegin(); it != DLL_FunctionTable.rend(); ++it)
        if (SameName(it->dll_name, dll)) {
            handle = it->dll_handle;
            break;
        }
    if (!handle) handle = Open(dll, nullptr);
    if (!handle) return -1;

    RFunction row;
    row.dll_name = dll;
    row.dll_handle = handle;
    row.function_name = name;
    row.function_addr = Library_Symbol(handle, name);
    // Without the function no row is added and the library stays open; opening
    // it again later gives the same library (the loader counts references).
    if (!row.function_addr) return -1;
    row.calltype = calltype;
    row.argnumb = argnumb;
    for (int i = 0; i < std::max(0, argnumb); ++i)
        row.argtype[static_cast<std::size_t>(i)] = argtypes ? argtypes[i] : 0;
    // Any result type other than string is stored as real.
    row.resulttype = resulttype == kDLLString ? kDLLString : kDLLReal;
    DLL_FunctionTable.push_back(std::move(row));
    // The id is the row index. Rows are never removed, so ids remain valid.
    return static_cast<int>(DLL_FunctionTable.size()) - 1;
}

bool DLL_Call(int id, const RValue* args, int count, RValue& result) {
    // The result is preset to real 0, so every failure path leaves a defined result.
    result = RValue();
    if (id < 0 || static_cast<std::size_t>(id) >= DLL_FunctionTable.size()) {
        SetError("Unable to find DLL function with id=" + std::to_string(id));
        return false;
    }
    const RFunction& f = DLL_FunctionTable[static_cast<std::size_t>(id)];
    // The count must match exactly, so a row with a negative argnumb accepts no call.
    if (count != f.argnumb) {
        SetError("Calling DLL function with wrong number of arguments.");
        return false;
    }
    if (!f.dll_handle) {
        SetError("Calling DLL function - unable to load DLL");
        return false;
    }
    // A string argument passes a pointer into args[i].str, which is valid only for the length of
    // this call.
    std::array<RLibraryArg, kDLLMaxArgs> native{};
    for (int i = 0; i < count; ++i) {
        RLibraryArg& a = native[static_cast<std::size_t>(i)];
        if (f.argtype[static_cast<std::size_t>(i)] == kDLLString) {
            a.isText = true;
            a.text = args[i].str.c_str();
        } else {
            a.real = args[i].val;
        }
    }
    double real = 0.0;
    const char* text = nullptr;
    // A false return from the platform call is reported with the same text as a count mismatch.
    if (!Library_Call(f.function_addr, native.data(), count, f.resulttype == kDLLString, real, text)) {
        SetError("Calling DLL function with wrong number of arguments.");
        return false;
    }
    // A null string result becomes an empty string.
    if (f.resulttype == kDLLString) result.SetString(text ? std::string(text) : std::string());
    else result.SetReal(real);
    return true;
}

void DLL_Free(const std::string& dll) {
    // Every matching row is cleared, but only the first open handle found is passed to
    // Library_Free.
    TLibraryHandle first = nullptr;
    for (RFunction& f : DLL_FunctionTable)
        if (f.dll_handle && SameName(f.dll_name, dll)) {
            if (!first) first = f.dll_handle;
            f.dll_handle = nullptr;
        }
    // When no row of that name is open, Library_Free receives nullptr.
    Library_Free(first);
}

void DLL_FreeAll() {
    // DLL_Free on the first open row clears all rows of that library, so later rows of it are
    // skipped.
    for (const RFunction& f : DLL_FunctionTable)
        if (f.dll_handle) DLL_Free(f.dll_name);
}

int DLL_Count() { return static_cast<int>(DLL_FunctionTable.size()); }
