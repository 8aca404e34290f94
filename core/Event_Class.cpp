#include "core/Event_Class.h"

#include "core/Event_Main.h"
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
    Clear();
    if (s.ReadInteger() != 400) return false;
    int32_t n = s.ReadInteger();
    s.Require(int64_t(n) * 4);  // every action record begins with its version
    e_actions.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto a = std::make_unique<CAction>();
        if (!a->LoadFromStream(s)) return false;
        e_actions.push_back(std::move(a));
    }
    Event_ListsChanged();
    return true;
}

bool CEvent::Compile() {
    for (int i = 0; i < Count(); ++i) {
        Event_Action = i;
        if (!e_actions[static_cast<std::size_t>(i)]->Compile()) return false;
    }
    return true;
}
