/*
 * Owns every time line through TimeLine_Registry and wraps its lookups. Loading hands each record
 * to CTimeLine::LoadFromStream, and compiling walks the indices with Event_Object set to each.
 */
#include "core/TimeLine_Main.h"

#include "core/Event_Main.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CRegistry<CTimeLine> TimeLine_Registry;

void TimeLine_ClearAll() { TimeLine_Registry.Clear(); }

bool TimeLine_LoadAll(CStream& s) {
    return Registry_LoadSection<CTimeLine>(s, TimeLine_Registry, kVersionSection, [](CStream& item) {
        auto tl = std::make_unique<CTimeLine>();
        // A record that fails to read hands nullptr back to the section reader.
        if (!tl->LoadFromStream(item)) tl.reset();
        return tl;
    });
}

bool TimeLine_CompileAll() {
    for (int i = 0; i < TimeLine_Count(); ++i) {
        CTimeLine* tl = TimeLine_Get(i);
        if (!tl) continue;
        // Set before each compile so that errors name this time line's index.
        Event_Object = i;
        if (!tl->Compile()) return false;
    }
    return true;
}

int TimeLine_Count() { return TimeLine_Registry.Count(); }
bool TimeLine_Exists(int64_t index) { return TimeLine_Registry.Exists(index); }
CTimeLine* TimeLine_Get(int64_t index) { return TimeLine_Registry.Get(index); }
std::string TimeLine_GetName(int64_t index) { return TimeLine_Registry.GetName(index); }
int TimeLine_Find(std::string_view name) { return TimeLine_Registry.Find(name); }
int TimeLine_Add() { return TimeLine_Registry.AppendNamed(std::make_unique<CTimeLine>(), "__newtimeline"); }
bool TimeLine_Delete(int64_t index) {
    // The shared pointer is passed on rather than dropped, so when the time line is freed is left
    // to Event_Retire.
    std::shared_ptr<CTimeLine> gone = TimeLine_Registry.Take(index);
    if (!gone) return false;
    Event_Retire(std::move(gone));  // its moment may be running
    return true;
}
