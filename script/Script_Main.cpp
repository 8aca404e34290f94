/*
 * Owns the script registry and connects it to the compiler and executor through hooks.
 * Script_InstallHooks runs before loading and lets the compiler find scripts by name. It also lets
 * the executor resolve an index to compiled code, compiling on demand. Script_CompileAll compiles
 * the rest at start-up. Script_Call resolves a script the same way and runs it.
 */
#include "script/Script_Main.h"

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_FunctionHooks.h"

CRegistry<CScript> Script_Registry;

void Script_ClearAll() { Script_Registry.Clear(); }

namespace {
// The compiled script for a call; a script not compiled yet is compiled now.
const CCode* ScriptCode(CScript* script) {
    if (!script) return nullptr;
    // A failed compile leaves the compiler's error pending and returns nullptr.
    if (!script->Code() && !script->Compile()) return nullptr;
    return script->Code();
}
}  // namespace

void Script_InstallHooks() {
    Code_ScriptsChanged();
    // The executor reads the registry's generation counter through this pointer.
    Code_ScriptStamp = &Script_Registry.Generation();
    // The compiler asks the registry for script names before built-in ones.
    Function_FindScript = [](std::string_view name) { return Script_Find(name); };
    Code_SetScriptLookup([](int index, RScriptRef& out) {
        const CCode* code = ScriptCode(Script_Get(index));
        if (!code) return false;
        out.code = code;
        out.name = &Script_Registry.NameRef(index);
        return true;
    });
}

bool Script_LoadAll(CStream& s) {
    Script_InstallHooks();
    return Registry_LoadSection<CScript>(s, Script_Registry, kVersionSection, [](CStream& item) {
        auto script = std::make_unique<CScript>();
        if (!script->LoadFromStream(item)) script.reset();
        return script;
    });
}

int Script_Count() { return Script_Registry.Count(); }
bool Script_Exists(int64_t index) { return Script_Registry.Exists(index); }
std::string Script_GetName(int64_t index) { return Script_Registry.GetName(index); }
int Script_Find(std::string_view name) { return Script_Registry.Find(name); }
CScript* Script_Get(int64_t index) { return Script_Registry.Get(index); }

bool Script_CompileAll() {
    for (int i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Get(i);
        // Empty slots are skipped, as are scripts already compiled earlier, for example by a
        // constant's value.
        if (!script || script->Code()) continue;
        if (!script->Compile()) {
            // ErrorText is copied before the pending flag is cleared, and is then shown with abort
            // set.
            std::string err = ErrorText;
            ErrorPending = false;
            Error_Show("COMPILATION ERROR in Script: " + Script_GetName(i) + "\r" + err, true);
            return false;
        }
    }
    return true;
}

bool Script_Call(int64_t index, CInstance* self, CInstance* other, int argc, const RValue* args, bool check,
                 RValue& result) {
    CScript* script = Script_Get(index);
    if (!script) return false;
    RScriptRef ref;
    ref.code = ScriptCode(script);
    if (!ref.code) {
        // A pending compiler message is kept; the generic text is used only when none is pending.
        if (!ErrorPending) {
            ErrorPending = true;
            ErrorText = "In script " + Script_GetName(index) + ":\rThe script could not be compiled.";
        }
        return false;
    }
    // The name is referenced in registry storage, not copied.
    ref.name = &Script_Registry.NameRef(static_cast<int>(index));
    return Code_CallScript(ref, self, other, argc, args, check, result);
}
