#include "core/Trigger_Main.h"

#include <unordered_map>

#include "core/Support_Stream.h"

CRegistry<CTrigger> Trigger_Registry;

namespace {
std::unordered_map<std::string, int> g_byConstant;
bool g_byConstantValid = false;
}  // namespace

void Trigger_ClearAll() {
    Trigger_Registry.Clear();
    g_byConstantValid = false;
}

bool Trigger_LoadAll(CStream& s) {
    g_byConstantValid = false;
    return Registry_LoadSection<CTrigger>(
        s, Trigger_Registry, 800,
        [](CStream& item) {
            auto t = std::make_unique<CTrigger>();
            if (!t->LoadFromStream(item)) t.reset();
            return t;
        },
        false);
}

bool Trigger_PrepareAll() {
    for (int i = 0; i < Trigger_Count(); ++i) {
        CTrigger* t = Trigger_Get(i);
        if (t && !t->Prepare()) return false;
    }
    return true;
}

int Trigger_Count() { return Trigger_Registry.Count(); }
bool Trigger_Exists(int64_t index) { return Trigger_Registry.Exists(index); }
CTrigger* Trigger_Get(int64_t index) { return Trigger_Registry.Get(index); }

std::string Trigger_GetName(int64_t index) {
    CTrigger* t = Trigger_Get(index);
    return t ? t->i_name : std::string("<Deleted>");
}

int Trigger_FindConstant(std::string_view name) {
    if (!g_byConstantValid) {
        g_byConstant.clear();
        for (int i = 0; i < Trigger_Count(); ++i)
            if (CTrigger* t = Trigger_Get(i)) g_byConstant.emplace(t->i_constname, i);
        g_byConstantValid = true;
    }
    auto it = g_byConstant.find(std::string(name));
    return it == g_byConstant.end() ? -1 : it->second;
}

int Trigger_Append(std::unique_ptr<CTrigger> trigger) {
    g_byConstantValid = false;
    return Trigger_Registry.Append(std::move(trigger), std::string());
}
