/*
 * Holds the global variables, the flags of declared globals and the built-in variable table. Reads
 * and writes are routed by id: an id below kBuiltInVariableLimit goes to that table row's getter
 * or setter, and any other id goes to the instance's own list. An instance is found by id through
 * a two-entry memory of recent positions, then a backwards walk for short rooms or a CRoomIdPlaces
 * map for long ones. A read by object or by all uses the first unmarked instance, while a write
 * goes to every unmarked one.
 */
#include "script/Variable_Main.h"

#include <unordered_map>

#include "core/Room_Class.h"
#include "core/Room_IdPlaces.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "platform/Platform_Dialog.h"

CVariableList GlobalVariables;
// One flag per user variable, at position id - kUserVariableBase; the vector grows as higher ids
// are declared.
std::vector<uint8_t> DeclaredGlobal(10000, 0);
uint32_t DeclaredGlobalGen = 1;

namespace {
std::vector<RBuiltInVariable> g_builtins;
std::unordered_map<std::string, int> g_builtinByName;
// The room-array positions of the last two instances found, the most recent first; -1 means empty.
int g_remembered[2] = {-1, -1};
}  // namespace

void Variable_ResetGlobals() {
    GlobalVariables.Clear();
    DeclaredGlobal.assign(10000, 0);
    Variable_GlobalsChanged();
}

void Variable_DeclareGlobal(int id) {
    if (id < kUserVariableBase) return;
    std::size_t k = static_cast<std::size_t>(id - kUserVariableBase);
    // The vector grows 1000 past the needed position so that nearby later ids do not resize it
    // each time. For example, position 10000 grows the size to 11000.
    if (k >= DeclaredGlobal.size()) DeclaredGlobal.resize(static_cast<std::size_t>(id - kUserVariableBase + 1000), 0);
    // Variable_GlobalsChanged is called only when the flag first turns on, but Init runs every
    // time and does nothing when the variable already exists.
    if (!DeclaredGlobal[k]) {
        DeclaredGlobal[k] = 1;
        Variable_GlobalsChanged();
    }
    GlobalVariables.Init(id);
}

bool Variable_GetGlobal(int id, int arr, RValue& val) { return GlobalVariables.GetVar(id, arr, val); }
void Variable_SetGlobal(int id, int arr, const RValue& val) { GlobalVariables.SetVar(id, arr, val); }

int Variable_AddBuiltIn(std::string_view name, TVariableGetter getter, TVariableSetter setter, bool settable,
                        double CInstance::*field) {
    // Once the table is full, a message is shown and 0 is returned without adding a row.
    if (static_cast<int>(g_builtins.size()) >= kMaxBuiltInVariables) {
        Dialog_Message("INTERNAL ERROR: Adding too many variables");
        return 0;
    }
    RBuiltInVariable row;
    row.name = std::string(name.substr(0, 64));
    row.getter = getter;
    row.setter = setter;
    row.settable = settable;
    row.field = field;
    int index = static_cast<int>(g_builtins.size());
    // The name is cut to 64 characters. If a name is already present, emplace keeps its first
    // index, so lookups by name find the earlier row.
    g_builtinByName.emplace(row.name, index);
    g_builtins.push_back(std::move(row));
    return index;
}

void Variable_SetRoomMember(int id, int32_t CRoom::*room) {
    if (id >= 0 && id < static_cast<int>(g_builtins.size())) g_builtins[static_cast<std::size_t>(id)].room = room;
}

int Variable_FindBuiltIn(std::string_view name) {
    auto it = g_builtinByName.find(std::string(name));
    return it == g_builtinByName.end() ? -1 : it->second;
}

std::string Variable_GetBuiltInName(int id) {
    if (id < 0 || id >= static_cast<int>(g_builtins.size())) return "<unknown built-in variable>";
    return g_builtins[static_cast<std::size_t>(id)].name;
}

int Variable_BuiltInCount() { return static_cast<int>(g_builtins.size()); }
const RBuiltInVariable& Variable_BuiltIn(int id) { return g_builtins[static_cast<std::size_t>(id)]; }

void Variable_ClearBuiltIns() {
    g_builtins.clear();
    g_builtinByName.clear();
}

// An id below the limit but past the table's end fails, and so does a row with no getter.
bool Variable_Get(CInstance* inst, int id, int arr, RValue& val) {
    if (id < kBuiltInVariableLimit) {
        if (id < 0 || id >= static_cast<int>(g_builtins.size())) return false;
        const RBuiltInVariable& row = g_builtins[static_cast<std::size_t>(id)];
        return row.getter && row.getter(inst, arr, val);
    }
    return inst->i_vars.GetVar(id, arr, val);
}

bool Variable_Set(CInstance* inst, int id, int arr, const RValue& val) {
    if (id < kBuiltInVariableLimit) {
        if (id < 0 || id >= static_cast<int>(g_builtins.size())) return false;
        const RBuiltInVariable& row = g_builtins[static_cast<std::size_t>(id)];
        // A read-only row refuses the store. A user variable is stored unconditionally, and that
        // always counts as success.
        if (!row.settable || !row.setter) return false;
        return row.setter(inst, arr, val);
    }
    inst->i_vars.SetVar(id, arr, val);
    return true;
}

namespace {
// The last instance of each id in the active array, marked ones too.
CRoomIdPlaces g_idPlaces(true, true);
constexpr int kIdWalkLimit = 64;
}  // namespace

CInstance* Variable_FindInstance(int id) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return nullptr;
    const int n = room->Number();
    // A hit in the second slot swaps the two slots, so the most recently found instance is always
    // tried first.
    for (int k = 0; k < 2; ++k) {
        int pos = g_remembered[k];
        if (pos >= 0 && pos < n && room->r_instance[static_cast<std::size_t>(pos)]->i_id == id) {
            if (k == 1) std::swap(g_remembered[0], g_remembered[1]);
            return room->r_instance[static_cast<std::size_t>(pos)].get();
        }
    }
    // The walk goes from the end, so the last instance with this id wins, which matches the map's
    // choice of the last instance.
    auto walk = [&] {
        for (int pos = n - 1; pos >= 0; --pos)
            if (room->r_instance[static_cast<std::size_t>(pos)]->i_id == id) {
                g_remembered[1] = g_remembered[0];
                g_remembered[0] = pos;
                return room->r_instance[static_cast<std::size_t>(pos)].get();
            }
        return static_cast<CInstance*>(nullptr);
    };
    // A short array is walked; a long one looked up in the map.
    if (n <= kIdWalkLimit) return walk();
    auto at = [room, n, id](int pos) {
        return pos >= 0 && pos < n && room->r_instance[static_cast<std::size_t>(pos)]->i_id == id;
    };
    g_idPlaces.Follow(room);
    int pos = g_idPlaces.Place(id);
    // A negative place means the id is not in the map. A place that no longer holds this id means
    // the map is out of date, so it is rebuilt once.
    if (!at(pos) && pos >= 0) {
        // A stale entry: the map is built again.
        g_idPlaces.Build(room);
        pos = g_idPlaces.Place(id);
    }
    // Not there (reads of gone instances fail): a walk makes sure.
    if (!at(pos)) return walk();
    g_remembered[1] = g_remembered[0];
    g_remembered[0] = pos;
    return room->r_instance[static_cast<std::size_t>(pos)].get();
}

CInstance* Variable_InstanceRead(int q) {
    CRoom* room = Run_CurrentRoom;
    if (!room) return nullptr;
    CInstance* inst = nullptr;
    // With kAll, the first unmarked instance in the room is used; a value below kInstanceIdBase
    // names an object; anything at or above it is an instance id. Any other negative value finds
    // nothing.
    if (q == kAll) {
        for (auto& p : room->r_instance)
            if (!p->i_marked) {
                inst = p.get();
                break;
            }
    } else if (q >= 0 && q < kInstanceIdBase) {
        if (const auto* list = room->Obj_List_Recursive(q))
            for (CInstance* p : *list)
                if (!p->i_marked) {
                    inst = p;
                    break;
                }
    } else if (q >= kInstanceIdBase) {
        inst = Variable_FindInstance(q);
    }
    // An instance found by id can be marked, so it is checked here; a marked instance reads as
    // missing.
    return inst && !inst->i_marked ? inst : nullptr;
}

bool Variable_GetById(int q, int id, int arr, RValue& val) {
    CInstance* inst = Variable_InstanceRead(q);
    return inst && Variable_Get(inst, id, arr, val);
}

namespace {
// Writes every unmarked instance of a list. User variables change no list, so
// they are written in place; built-in setters may create or reorder
// instances, so those walk a snapshot.
template <class List, class Get>
bool SetAll(const List& src, Get get, int id, int arr, const RValue& val) {
    // For user variables, every store succeeds and the result stays true. For built-in rows, the
    // result is that of the last unmarked instance written, or true when there is none.
    bool result = true;
    if (id >= kBuiltInVariableLimit) {
        for (std::size_t i = 0; i < src.size(); ++i) {
            CInstance* p = get(src[i]);
            if (!p->i_marked) {
                p->i_vars.SetVar(id, arr, val);
                result = true;
            }
        }
        return result;
    }
    std::vector<CInstance*> list;
    list.reserve(src.size());
    for (const auto& p : src) list.push_back(get(p));
    for (CInstance* p : list)
        if (!p->i_marked) result = Variable_Set(p, id, arr, val);
    return result;
}
}  // namespace

bool Variable_SetById(int q, int id, int arr, const RValue& val) {
    CRoom* room = Run_CurrentRoom;
    if (q == kAll) {
        // With no room, or an object that has no list, there is nothing to write and the call
        // reports success. A negative q other than kAll reports failure.
        if (!room) return true;
        return SetAll(
            room->r_instance, [](const std::unique_ptr<CInstance>& p) { return p.get(); }, id, arr, val);
    }
    if (q >= 0 && q < kInstanceIdBase) {
        const auto* src = room ? room->Obj_List_Recursive(q) : nullptr;
        if (!src) return true;
        return SetAll(
            *src, [](CInstance* p) { return p; }, id, arr, val);
    }
    if (q >= kInstanceIdBase) {
        CInstance* inst = Variable_FindInstance(q);
        if (!inst || inst->i_marked) return true;
        return Variable_Set(inst, id, arr, val);
    }
    return false;
}

void Variable_SaveGlobals(CStream& s) {
    // Layout: the version, the list's own record, the number of flags, then one Boolean per flag.
    s.WriteInteger(kVersionSavedGlobals);
    GlobalVariables.SaveToStream(s);
    s.WriteInteger(static_cast<int32_t>(DeclaredGlobal.size()));
    for (uint8_t b : DeclaredGlobal) s.WriteBoolean(b != 0);
}

bool Variable_LoadGlobals(CStream& s) {
    // The record is read into local copies first, so the current globals are replaced only once
    // the whole record has been read. A wrong version or a read error leaves them untouched.
    if (s.ReadInteger() != kVersionSavedGlobals) return false;
    CVariableList list;
    if (!list.LoadFromStream(s)) return false;
    int32_t n = s.ReadInteger();
    if (n < 0 || n > s.Remaining() / 4) throw EReadError("Stream read error");
    std::vector<uint8_t> flags(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) flags[static_cast<std::size_t>(i)] = s.ReadBoolean() ? 1 : 0;
    GlobalVariables = std::move(list);
    DeclaredGlobal = std::move(flags);
    Variable_GlobalsChanged();
    return true;
}
