/*
 * Holds the object registry and reports every change to it through Event_ListsChanged. Loading
 * installs the hooks first, then reads each record into a fresh CObject.
 */
#include "core/Object_Main.h"

#include "core/Event_Main.h"
#include "core/Room_Class.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CRegistry<CObject> Object_Registry;

void Object_InstallHooks() {
    // A missing object reports no parent, -1.
    Room_ObjectHooks.parent = [](int objectind) {
        CObject* o = Object_Get(objectind);
        return o ? static_cast<int>(o->o_parent) : -1;
    };
    Room_ObjectHooks.count = [] { return Object_Count(); };
    Event_InstallHooks();
}

void Object_ClearAll() {
    Object_Registry.Clear();
    Event_ListsChanged();
}

bool Object_LoadAll(CStream& s) {
    Object_InstallHooks();
    bool ok = Registry_LoadSection<CObject>(s, Object_Registry, kVersionSection, [](CStream& item) {
        auto obj = std::make_unique<CObject>();
        // A record that fails to load yields nullptr instead of a half-read object.
        if (!obj->LoadFromStream(item)) obj.reset();
        return obj;
    });
    Event_ListsChanged();
    return ok;
}

bool Object_CompileAll() {
    for (int i = 0; i < Object_Count(); ++i) {
        CObject* o = Object_Get(i);
        if (!o) continue;
        // Sets the error context's object before compiling each one.
        Event_Object = i;
        if (!o->Compile()) return false;
    }
    return true;
}

int Object_Count() { return Object_Registry.Count(); }
bool Object_Exists(int64_t index) { return Object_Registry.Exists(index); }
CObject* Object_Get(int64_t index) { return Object_Registry.Get(index); }
std::string Object_GetName(int64_t index) { return Object_Registry.GetName(index); }
int Object_Find(std::string_view name) { return Object_Registry.Find(name); }

int Object_Add() {
    int index = Object_Registry.AppendNamed(std::make_unique<CObject>(), "__newobject");
    Event_ListsChanged();
    return index;
}

bool Object_Delete(int64_t index) {
    // Take hands back shared ownership, so Event_Retire can keep the object alive.
    std::shared_ptr<CObject> gone = Object_Registry.Take(index);
    if (!gone) return false;
    Event_Retire(std::move(gone));  // one of its events may be running
    Event_ListsChanged();
    return true;
}

int Object_Append(std::unique_ptr<CObject> obj, std::string name) {
    int index = Object_Registry.Append(std::move(obj), std::move(name));
    Event_ListsChanged();
    return index;
}
