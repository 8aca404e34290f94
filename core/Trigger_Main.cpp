/*
 * Keeps every trigger in Trigger_Registry, with a map from constant name to index that is built on
 * the first lookup and dropped on clear, load and append. Trigger_TestAll serves one moment of the
 * step. For each trigger of that moment, it evaluates the compiled condition on each unmarked
 * instance, in the current room, of each object listed for that trigger event. It performs the
 * trigger event where the result is a real of at least 0.5.
 */
#include "core/Trigger_Main.h"

#include <unordered_map>

#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"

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

void Trigger_TestAll(int moment) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    const int triggers = Trigger_Count();
    for (int t = 0; t < triggers; ++t) {
        CTrigger* trigger = Trigger_Get(t);
        if (!trigger || trigger->i_moment != moment || !trigger->Code()) continue;
        for (int obj : ObjectLists_Get(kEvTrigger, t)) {
            const int n = room->Obj_Number(obj);
            for (int i = 0; i < n; ++i) {
                // A pending run request ends the whole test at once, so later triggers and
                // instances go untested.
                if (Run_RequestPending()) return;
                CInstance* inst = room->Obj_Instance(obj, i);
                if (!inst || inst->i_marked) continue;
                RValue result;
                if (!Code_Execute(inst, inst, trigger->Code(), result)) {
                    std::string err = ErrorText;
                    ErrorPending = false;
                    // A failing condition is reported without abort and only this instance is
                    // skipped, so the rest still run.
                    Error_Show("ERROR in trigger " + trigger->i_name + "\r\n" + err, false);
                    continue;
                }
                // A result that is not a real, or a real below 0.5, does not fire the event.
                if (result.IsReal() && result.val >= 0.5) Event_Perform(inst, inst, kEvTrigger, t);
            }
        }
    }
}
