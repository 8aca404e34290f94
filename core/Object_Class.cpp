/*
 * Implements the object template's event storage. Clear resets the object, CreateEvent makes
 * events on demand, and loading turns the stored record into events. Compile runs the events in
 * type and number order, and the lookups walk the parent chain. Each change to the event lists is
 * followed by Event_ListsChanged.
 */
#include "core/Object_Class.h"

#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Object_Record.h"
#include "core/Support_Stream.h"

int Event_MaxNumber(int etype) {
    // Collision and trigger numbers run up to kInstanceIdBase - 1; every other type stops at 255.
    if (etype == kEvCollision || etype == kEvTrigger) return kInstanceIdBase - 1;
    return 255;
}

void CObject::Clear() {
    o_spriteindex = -1;
    o_solid = false;
    o_visible = true;
    o_depth = 0;
    o_persistent = false;
    o_parent = -1;
    o_mask = -1;
    // Clearing the lists frees the events through their unique_ptr.
    for (auto& list : o_events) list.clear();
    Event_ListsChanged();
}

CEvent* CObject::CreateEvent(int etype, int enumb) {
    if (etype < 0 || etype >= kEventTypeCount || enumb < 0 || enumb > Event_MaxNumber(etype)) return nullptr;
    auto& list = o_events[static_cast<std::size_t>(etype)];
    std::size_t n = static_cast<std::size_t>(enumb);
    // For example, a list of size 2 asked for number 5 grows to 6: slots 2 to 4 stay empty and
    // slot 5 is made. An existing event is returned unchanged.
    if (list.size() <= n) list.resize(n + 1);
    if (!list[n]) list[n] = std::make_unique<CEvent>();
    Event_ListsChanged();
    return list[n].get();
}

bool CObject::LoadFromStream(CStream& s) {
    // A read that fails part way leaves the defaults and any events made so far.
    Clear();
    RObjectRecord r;
    CRecordReader io(s);
    if (!ObjectFields(io, r)) return false;
    o_spriteindex = r.sprite;
    o_solid = r.solid;
    o_visible = r.visible;
    o_depth = r.depth;
    o_persistent = r.persistent;
    o_parent = r.parent;
    o_mask = r.mask;
    // A number stored twice keeps the last of its events.
    for (int t = 0; t < kEventTypeCount; ++t)
        for (RObjectEvent& e : r.events[static_cast<std::size_t>(t)]) {
            CEvent* ev = CreateEvent(t, e.number);
            if (!ev) return false;
            ev->SetFromRecord(e.event);
        }
    Event_ListsChanged();
    return true;
}

bool CObject::Compile() {
    for (int t = 0; t < kEventTypeCount; ++t) {
        const auto& list = o_events[static_cast<std::size_t>(t)];
        for (std::size_t e = 0; e < list.size(); ++e) {
            if (!list[e]) continue;
            // Set before each compile so that an error report can name the event.
            Event_Type = t;
            Event_Number = static_cast<int>(e);
            if (!list[e]->Compile()) return false;
        }
    }
    return true;
}

int CObject::EventListSize(int etype) const {
    if (etype < 0 || etype >= kEventTypeCount) return 0;
    return static_cast<int>(o_events[static_cast<std::size_t>(etype)].size());
}

CEvent* CObject::GetEventDirect(int etype, int enumb) const {
    if (etype < 0 || etype >= kEventTypeCount || enumb < 0) return nullptr;
    const auto& list = o_events[static_cast<std::size_t>(etype)];
    if (static_cast<std::size_t>(enumb) >= list.size()) return nullptr;
    CEvent* ev = list[static_cast<std::size_t>(enumb)].get();
    // An event that exists but holds no actions counts as absent.
    return ev && ev->Count() > 0 ? ev : nullptr;
}

bool CObject::HasEventDirect(int etype) const {
    if (etype < 0 || etype >= kEventTypeCount) return false;
    for (const auto& ev : o_events[static_cast<std::size_t>(etype)])
        if (ev && ev->Count() > 0) return true;
    return false;
}

CEvent* CObject::GetEventRecursive(int etype, int enumb) const { return Event_FindFrom(this, etype, enumb, nullptr); }

bool CObject::HasEventRecursive(int etype) const {
    const CObject* o = this;
    // The guard caps the walk at the object count plus one, so a parent cycle still ends.
    for (int guard = 0; o && guard <= Object_Count(); ++guard) {
        if (o->HasEventDirect(etype)) return true;
        o = Object_Get(o->o_parent);
    }
    return false;
}

bool CObject::IsDecendentOf(int objind) const {
    int p = o_parent;
    // The walk starts at the parent and shares the same bound against cycles.
    for (int guard = 0; Object_Exists(p) && guard <= Object_Count(); ++guard) {
        if (p == objind) return true;
        p = Object_Get(p)->o_parent;
    }
    return false;
}
