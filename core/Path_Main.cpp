/*
 * Wraps one global CRegistry of CPath in free functions used by game code. Loading first installs
 * Path_Find as the hook that turns path names into indexes, then reads each record through
 * CPath::LoadFromStream. New and duplicated paths are appended under "__newpath" names.
 * Path_Assign copies into an existing slot, and an empty slot inside the range gets a fresh path
 * first.
 */
#include "core/Path_Main.h"

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"

CRegistry<CPath> Path_Registry;

void Path_ClearAll() { Path_Registry.Clear(); }

bool Path_LoadAll(CStream& s) {
    // Code names the paths by their names.
    Constant_ResourceHooks.path = &Path_Find;
    return Registry_LoadSection<CPath>(s, Path_Registry, kVersionSection, [](CStream& item) {
        auto p = std::make_unique<CPath>();
        // A record that CPath refuses comes back as nullptr for Registry_LoadSection to handle.
        if (!p->LoadFromStream(item)) p.reset();
        return p;
    });
}

int Path_Count() { return Path_Registry.Count(); }
bool Path_Exists(int64_t index) { return Path_Registry.Exists(index); }
std::string Path_GetName(int64_t index) { return Path_Registry.GetName(index); }
CPath* Path_Get(int64_t index) { return Path_Registry.Get(index); }
int Path_Find(std::string_view name) { return Path_Registry.Find(name); }
int Path_Add() { return Path_Registry.AppendNamed(std::make_unique<CPath>(), "__newpath"); }
bool Path_Delete(int64_t index) { return Path_Registry.Delete(index); }

int Path_Duplicate(int64_t index) {
    CPath* src = Path_Get(index);
    // A missing source appends nothing.
    if (!src) return -1;
    auto copy = std::make_unique<CPath>();
    copy->Assign(*src);
    return Path_Registry.AppendNamed(std::move(copy), "__newpath");
}

bool Path_Assign(int64_t index, int64_t source) {
    CPath* src = Path_Get(source);
    if (!src || index < 0 || index >= Path_Count()) return false;
    // An empty slot inside the range, such as a deleted one, gets a fresh unnamed path so there is
    // something to assign into. Indexes at or past Path_Count() were refused above.
    if (!Path_Exists(index)) Path_Registry.Set(static_cast<int>(index), std::make_unique<CPath>(), std::string());
    Path_Get(index)->Assign(*src);
    return true;
}
