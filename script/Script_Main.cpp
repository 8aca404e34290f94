#include "script/Script_Main.h"

#include "core/Support_Stream.h"
#include "script/Code_FunctionHooks.h"

CRegistry<CScript> Script_Registry;

void Script_ClearAll() { Script_Registry.Clear(); }

bool Script_LoadAll(CStream& s) {
    // The compiler asks the registry for script names before built-in ones.
    Function_FindScript = [](std::string_view name) { return Script_Find(name); };
    return Registry_LoadSection<CScript>(s, Script_Registry, 800, [](CStream& item) {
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

bool Script_CompileAll() { return true; }
