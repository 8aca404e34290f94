#pragma once
// The records of an extension package: its constants, its functions (in a
// library or a script file), the files it includes and the package itself,
// as the game data stores them (each record begins with kVersionExtensions).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Support_Numbers.h"

class CStream;

constexpr int kExtensionArgTypes = 17;
constexpr int32_t kExtensionString = 1;  // argument or result type
constexpr int32_t kExtensionReal = 2;

// The kinds of included files.
constexpr int32_t kExtFileDll = 1;
constexpr int32_t kExtFileScript = 2;
constexpr int32_t kExtFileNoData = 3;
constexpr int32_t kExtFileOther = 4;

// A library function defined with this kind uses the C convention.
constexpr int32_t kExtKindCdecl = 12;

class CExtensionConstant {
public:
    std::string Name;
    std::string Value;  // the text of an expression

    void Clear() { *this = CExtensionConstant(); }
    // False (the constant cleared, nothing more read) on a wrong version.
    bool LoadFromExeStream(CStream& s);
};

class CExtensionFunction {
public:
    std::string Name;
    std::string ExternalName;  // the library's name for it, or the script section
    int32_t Kind = 0;          // kExtKindCdecl or any other (stdcall)
    int32_t Id = 0;            // unique over all packages; callable id 500000 + Id
    int32_t ArgCount = -1;     // -1: any number
    std::array<int32_t, kExtensionArgTypes> ArgTypes;
    int32_t ReturnType = kExtensionReal;
    std::string Script;  // a script function's code until it is compiled

    CExtensionFunction() { ArgTypes.fill(kExtensionReal); }
    void Clear() { *this = CExtensionFunction(); }
    // Argument type k (0..15); any other index is real.
    int32_t ArgType(int k) const { return k >= 0 && k < 16 ? ArgTypes[static_cast<std::size_t>(k)] : kExtensionReal; }
    bool LoadFromExeStream(CStream& s);
};

class CExtensionFile {
public:
    std::string FileName;
    int32_t Kind = kExtFileNoData;
    std::string Function_Init;   // "" for none
    std::string Function_Final;  // "" for none
    std::vector<CExtensionFunction> Functions;
    std::vector<CExtensionConstant> Constants;

    void Clear() { *this = CExtensionFile(); }
    bool LoadFromExeStream(CStream& s);
    // The first function of that name (exactly), or of that Id; nullptr when none.
    const CExtensionFunction* FunctionFindName(const std::string& name) const;
    const CExtensionFunction* FunctionFindId(int32_t id) const;
    const CExtensionConstant* ConstantFindName(const std::string& name) const;
    // Splits the bytes of a script file into its "#define" sections and gives
    // each function whose ExternalName names a section that section's code.
    void CreateScripts(const std::string& bytes);
};

class CExtensionPackage {
public:
    std::string Name;
    std::string Folder;  // its sub-folder of the run's temporary folder
    std::vector<CExtensionFile> Includes;

    void Clear() { *this = CExtensionPackage(); }
    // Reads the package record and extracts its files into the package
    // folder. False on a wrong version or a file name that would leave the
    // package folder; the stream's EReadError when the data ends early.
    bool LoadFromExeStream(CStream& s);
    // The package folder: the temporary folder + "/" + Folder (the temporary
    // folder itself for an empty Folder).
    std::string FolderPath() const;
    const CExtensionFunction* FunctionFindName(const std::string& name) const;
    const CExtensionFunction* FunctionFindId(int32_t id) const;
    const CExtensionConstant* ConstantFindName(const std::string& name) const;
};

// True when `name` is a relative path of named components only (no "..", no
// "." component, no drive, not absolute), with "\" or "/" between them.
bool Extension_SafeRelativeName(const std::string& name);
