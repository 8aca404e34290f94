/*
 * Holds the loaded extension packages and makes them callable from scripts. Extension_LoadAll
 * reads the packages, then Index builds the name and Id lookup tables and installs the three hooks
 * through which the compiler and executor reach extension functions. Extension_Prepare runs next:
 * it defines the constants, registers library functions in the DLL table and compiles script
 * functions into Extension_ById. Extension_RunInit and Extension_RunFinal then call each file's
 * function through Extension_CallFunction, which sends an Id to its compiled code or to its DLL
 * row. The tables hold pointers into Extension_Packages, so they stay valid only while that vector
 * and its nested vectors are left unchanged.
 */
#include "extensions/Extension_Main.h"

#include <memory>
#include <unordered_map>

#include "core/Instance_Class.h"
#include "core/Support_File.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "extensions/Support_DLL.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_FunctionHooks.h"
#include "script/Constant_Main.h"

std::vector<CExtensionPackage> Extension_Packages;

namespace {

// What Extension_Prepare made of each Id. Ids come from the game data, so
// they are kept in a map, not in an array as large as the largest Id.
struct RPrepared {
    // Stays -1 when no library row was defined, and a call then reaches DLL_Call with id -1, which
    // reports that it cannot find the function.
    int dllId = -1;
    // Set only for a script file's function that had code. A slot with code is called as a script,
    // and any other slot as a library function.
    std::unique_ptr<CCode> code;  // a compiled script function
    const CExtensionFunction* function = nullptr;
};
// The largest Id seen by Extension_Prepare. Extension_CallFunction returns false for any id above
// it or below 0 without setting an error.
int Extension_MaxId = 0;
std::unordered_map<int, RPrepared> Extension_ById;
// The first function of each name, and of each Id.
std::unordered_map<std::string, int> g_byName;
std::unordered_map<int, const CExtensionFunction*> g_firstById;

// Callable ids are 500000 + Id in a 32-bit integer: an Id outside that range
// cannot be called.
bool CallableId(int32_t id) { return id >= 0 && id <= 0x7FFFFFFF - kExtensionCallableBase; }

// Installed as Function_FindExtension. A found name leaves its Id in `id`, and an unknown one
// leaves -1 there.
bool FindHook(std::string_view name, int& id) {
    id = Extension_FindFunction(std::string(name));
    return id >= 0;
}

// Installed as Code_ExtensionCall. It only reorders the arguments for Extension_CallFunction.
bool CallHook(int id, CInstance* self, CInstance* other, int argc, RValue* args, RValue& result) {
    return Extension_CallFunction(id, self, other, result, args, argc);
}

// Rebuilds both lookup tables from the packages in load order and installs the hooks. It runs only
// after a load in which every package was read.
void Index() {
    g_byName.clear();
    g_firstById.clear();
    for (const CExtensionPackage& p : Extension_Packages)
        for (const CExtensionFile& file : p.Includes)
            for (const CExtensionFunction& f : file.Functions) {
                // emplace leaves an existing key alone, so the first function of a name or Id
                // wins, in package, file, function order.
                g_byName.emplace(f.Name, f.Id);
                g_firstById.emplace(f.Id, &f);
            }
    Function_FindExtension = FindHook;
    Function_ExtensionArgCount = Extension_GetArgCount;
    Code_ExtensionCall = CallHook;
}

// Runs each file's initialisation or finalisation function.
bool RunAll(bool init) {
    for (const CExtensionPackage& p : Extension_Packages)
        for (const CExtensionFile& file : p.Includes) {
            const std::string& name = init ? file.Function_Init : file.Function_Final;
            if (name.empty()) continue;
            // The refusal comes only when some file has such a function. A package without init or
            // final functions still passes this in secure mode.
            if (SecureMode) {
                Error_Show("In secure mode you cannot use extension packages.", true);
                return false;
            }
            const CExtensionFunction* f = file.FunctionFindName(name);
            if (!f) {
                Error_Show(std::string(init ? "Could not locate initialization function "
                                            : "Could not locate finalization function ") +
                               name,
                           true);
                return false;
            }
            // One throwaway instance serves as both self and other, and it is destroyed at the end
            // of the iteration.
            auto temp = std::make_unique<CInstance>(0, 0, 0, 0);
            RValue result;
            // Any error left pending by earlier code is dropped before the call.
            ErrorPending = false;
            // Only an out-of-range Id or a failing script function makes this false. A library
            // function's failure does not stop the run.
            if (!Extension_CallFunction(f->Id, temp.get(), temp.get(), result, nullptr, 0)) {
                const std::string text = ErrorText;
                ErrorPending = false;
                Error_Show(text, true);
                return false;
            }
        }
    return true;
}

}  // namespace

// The tables are emptied before the packages they point into. The hooks installed by Index are
// left in place.
void Extension_Clear() {
    Extension_ById.clear();
    g_byName.clear();
    g_firstById.clear();
    Extension_Packages.clear();
    Extension_MaxId = 0;
}

bool Extension_LoadAll(CStream& s) {
    Extension_Clear();
    // A wrong section version returns false before any message is shown, with everything already
    // emptied by Extension_Clear.
    if (s.ReadInteger() != kVersionExtensions) return false;
    bool ok = true;
    try {
        const int32_t n = s.ReadInteger();
        // Each package record starts with a 4-byte version, so a count above a quarter of the
        // remaining bytes is rejected before any memory is resized.
        if (n < 0 || static_cast<int64_t>(n) * 4 > s.Remaining()) throw EReadError();
        Extension_Packages.resize(static_cast<std::size_t>(n));
        for (CExtensionPackage& p : Extension_Packages)
            if (!p.LoadFromExeStream(s)) {
                ok = false;
                break;
            }
    } catch (const Exception&) {
        ok = false;
    }
    if (!ok) {
        // Packages that were partly read are discarded. Index is not run, so the lookup tables
        // stay empty after Extension_Clear.
        Extension_Packages.clear();
        Dialog_Message("Error in loading extension packages.");
        return false;
    }
    // Indexing waits until every package is read, because the tables keep pointers into the
    // vector, which is now final.
    Index();
    return true;
}

bool Extension_Prepare() {
    // All constants, from files of every kind, are defined before any function is prepared.
    for (const CExtensionPackage& p : Extension_Packages)
        for (const CExtensionFile& file : p.Includes)
            for (const CExtensionConstant& c : file.Constants) Constant_Define(c.Name, c.Value);

    Extension_MaxId = 0;
    Extension_ById.clear();
    for (CExtensionPackage& p : Extension_Packages)
        for (CExtensionFile& file : p.Includes)
            for (CExtensionFunction& f : file.Functions) {
                Extension_MaxId = std::max(Extension_MaxId, static_cast<int>(f.Id));
                // operator[] creates a slot for every Id. A function with neither a library nor
                // code gets an empty slot and is sent to DLL_Call with -1. A later library or
                // script function with the same Id replaces the slot, unlike the lookup tables,
                // where the first function wins.
                RPrepared& slot = Extension_ById[f.Id];
                if (file.Kind == kExtFileDll) {
                    int types[kExtensionArgTypes];
                    for (int k = 0; k < kExtensionArgTypes; ++k)
                        types[k] = f.ArgType(k) == kExtensionString ? kDLLString : kDLLReal;
                    const std::string path = p.FolderPath() + "/" + file.FileName;
                    slot = RPrepared();
                    slot.function = &f;
                    // With no temporary folder the slot keeps dllId -1, so calls end in DLL_Call's
                    // unknown-id error.
                    if (File_TempDirectory().empty()) continue;  // nothing was extracted
                    // Loading a library runs its code (its constructors), so in
                    // secure mode none is loaded; calls are refused anyway.
                    if (SecureMode) continue;
                    // DLL_Define returns -1 for too many arguments, a string among more than four,
                    // or a missing library or symbol. That -1 is stored as it is.
                    slot.dllId =
                        DLL_Define(path, f.ExternalName, f.Kind == kExtKindCdecl ? kDLLCdecl : kDLLStdcall,
                                   f.ReturnType == kExtensionString ? kDLLString : kDLLReal, types, f.ArgCount);
                } else if (file.Kind == kExtFileScript && !f.Script.empty()) {
                    // A compile error stops the whole preparation at once, so slots for later
                    // functions are not built.
                    auto code = std::make_unique<CCode>(f.Script, false);
                    if (!code->Compile()) {
                        const std::string text = ErrorText;
                        ErrorPending = false;
                        Error_Show("COMPILATION ERROR in extension package " + p.Name + "\r" + text, true);
                        return false;
                    }
                    // The source text is freed once it is compiled, and the compiled code lives
                    // only in the slot.
                    f.Script.clear();
                    slot = RPrepared();
                    slot.code = std::move(code);
                    slot.function = &f;
                }
            }
    return true;
}

bool Extension_RunInit() { return RunAll(true); }
bool Extension_RunFinal() { return RunAll(false); }

int Extension_FindFunction(const std::string& name) {
    // The first function of the name decides, also when its Id cannot be
    // called.
    auto it = g_byName.find(name);
    // The largest Id that passes is 2147483647 - 500000 = 2146983647. When the name is unknown, or
    // its first function's Id is too large, the result is -1.
    return it == g_byName.end() || !CallableId(it->second) ? -1 : it->second;
}

int Extension_GetArgCount(int id) {
    auto it = g_firstById.find(id);
    // -100 marks an unknown Id. It is kept distinct from ArgCount -1, which means any number of
    // arguments.
    return it == g_firstById.end() ? -100 : it->second->ArgCount;
}

std::string Extension_GetFunctionName(int id) {
    auto it = g_firstById.find(id);
    return it == g_firstById.end() ? std::string() : it->second->Name;
}

bool Extension_CallFunction(int id, CInstance* self, CInstance* other, RValue& result, const RValue* args, int count) {
    if (id < 0 || id > Extension_MaxId) return false;
    // Checked on every call, so no library or script code runs in secure mode even when it was
    // prepared earlier.
    if (SecureMode) {
        ErrorText = "In secure mode you cannot use extension packages.";
        ErrorPending = true;
        return false;
    }
    auto it = Extension_ById.find(id);
    const RPrepared* slot = it == Extension_ById.end() ? nullptr : &it->second;
    // A slot without code is called as a library function, and so is an in-range Id with no slot.
    // DLL_Call's return value is not used, so its failure is left only in ErrorText and
    // ErrorPending.
    if (!slot || !slot->code) {
        DLL_Call(slot ? slot->dllId : -1, args, count, result);
        return true;
    }
    RScriptRef ref;
    ref.code = slot->code.get();
    // Points at the name stored inside Extension_Packages.
    ref.name = &slot->function->Name;
    const bool ok = Code_CallScript(ref, self, other, count, args, false, result);
    if (!ok) {
        // The call names its failure as a script's; this one is an extension function's.
        const std::string scriptPrefix = "In script " + slot->function->Name + ":\r";
        std::string text = ErrorText;
        // For example, for a function f, "In script f:\rbad value" becomes "In extension function
        // f:\rbad value". Text without the prefix is kept whole under the new prefix.
        if (text.compare(0, scriptPrefix.size(), scriptPrefix) == 0) text.erase(0, scriptPrefix.size());
        ErrorText = "In extension function " + slot->function->Name + ":\r" + text;
    }
    return ok;
}
