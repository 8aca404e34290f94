/*
 * CEvent keeps its actions in an owning vector. Every change to that list (clearing, appending,
 * replacing from a record) calls Event_ListsChanged, which drops the event lookup caches.
 */
#include "core/Event_Class.h"

#include "core/Event_Main.h"
#include "core/Object_Record.h"
#include "core/Support_Stream.h"

void CEvent::Clear() {
    e_actions.clear();
    Event_ListsChanged();
}

CAction* CEvent::GetAction(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return e_actions[static_cast<std::size_t>(index)].get();
}

CAction* CEvent::AddAction(std::unique_ptr<CAction> action) {
    e_actions.push_back(std::move(action));
    Event_ListsChanged();
    return e_actions.back().get();
}

CAction* CEvent::AddCodeAction(const std::string& code) { return AddAction(CAction::CreateCode(code)); }

bool CEvent::LoadFromStream(CStream& s) {
    // Clearing first means a record that fails to read leaves the event with no actions.
    Clear();
    REventRecord r;
    CRecordReader io(s);
    if (!EventFields(io, r)) return false;
    SetFromRecord(r);
    return true;
}

void CEvent::SetFromRecord(REventRecord& r) {
    // The list is cleared directly rather than through Clear, so the caches are invalidated only
    // once, after the new actions are in place.
    e_actions.clear();
    e_actions.reserve(r.actions.size());
    for (RActionRecord& a : r.actions) {
        e_actions.push_back(std::make_unique<CAction>());
        e_actions.back()->SetFromRecord(a);
    }
    Event_ListsChanged();
}

bool CEvent::Compile() {
    for (int i = 0; i < Count(); ++i) {
        // Setting Event_Action before each compile lets an error report name the failing action.
        // Afterwards the value stays at the last index tried.
        Event_Action = i;
        if (!e_actions[static_cast<std::size_t>(i)]->Compile()) return false;
    }
    return true;
}
