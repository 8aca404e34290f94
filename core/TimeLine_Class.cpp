/*
 * Holds a time line as two parallel vectors, s_step and s_event, where index i is moment i in
 * both. Every insert and erase touches both at the same index, so they stay matched. Loaded data
 * may come in any order, so s_sorted records whether the steps strictly increase: the finds
 * binary-search while it holds and scan from the start otherwise. CheckSorted runs after a load
 * and after a delete from an unsorted line, while AddMoment inserts in place without touching the
 * flag.
 */
#include "core/TimeLine_Class.h"

#include <algorithm>

#include "core/Event_Main.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CEvent* CTimeLine::Event(int moment) const {
    if (moment < 0 || moment >= Count()) return nullptr;
    return s_event[static_cast<std::size_t>(moment)].get();
}

int32_t CTimeLine::Step(int moment) const {
    if (moment < 0 || moment >= Count()) return 0;
    return s_step[static_cast<std::size_t>(moment)];
}

void CTimeLine::Clear() {
    s_event.clear();
    s_step.clear();
    s_sorted = true;
}

void CTimeLine::CheckSorted() {
    // Any pair with a >= b breaks the order, so a repeated step also leaves the line unsorted.
    s_sorted =
        std::adjacent_find(s_step.begin(), s_step.end(), [](int32_t a, int32_t b) { return a >= b; }) == s_step.end();
}

bool CTimeLine::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionTimeLine) return false;
    int32_t n = s.ReadInteger();
    // Eight bytes per moment is the least each one can take, and the check comes before the
    // reserves sized by n.
    s.Require(int64_t(n) * 8);  // a step and an event version per moment
    s_event.reserve(static_cast<std::size_t>(n));
    s_step.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t step = s.ReadInteger();
        auto ev = std::make_unique<CEvent>();
        // When an event fails to read, the moments read so far stay and false is returned.
        if (!ev->LoadFromStream(s)) return false;
        s_step.push_back(step);
        s_event.push_back(std::move(ev));
    }
    CheckSorted();
    return true;
}

bool CTimeLine::Compile() {
    for (int i = 0; i < Count(); ++i) {
        // Set for each moment, so an error reported while compiling names this moment's step.
        Event_Type = kEventTimeLine;
        Event_Number = s_step[static_cast<std::size_t>(i)];
        if (!s_event[static_cast<std::size_t>(i)]->Compile()) return false;
    }
    return true;
}

int CTimeLine::Find(int32_t step) const {
    if (!s_sorted) {
        auto it = std::find(s_step.begin(), s_step.end(), step);
        return it != s_step.end() ? static_cast<int>(it - s_step.begin()) : -1;
    }
    auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
    return it != s_step.end() && *it == step ? static_cast<int>(it - s_step.begin()) : -1;
}

int CTimeLine::FindLarger(double position) const {
    if (s_step.empty()) return -1;
    if (!s_sorted) {
        int i = 0;
        while (i < Count() && s_step[static_cast<std::size_t>(i)] < position) ++i;
        return i;
    }
    // Example with steps 10, 20, 30: position 15 gives 1, 30 gives 2 and 35 gives Count() = 3.
    auto it =
        std::lower_bound(s_step.begin(), s_step.end(), position, [](int32_t step, double pos) { return step < pos; });
    return static_cast<int>(it - s_step.begin());
}

int CTimeLine::FindSmaller(double position) const {
    if (s_step.empty()) return -1;
    if (!s_sorted) {
        int i = 0;
        while (i < Count() && s_step[static_cast<std::size_t>(i)] <= position) ++i;
        return i - 1;
    }
    // With the same steps, position 15 gives 0, 30 gives 2 and 5 gives -1.
    auto it =
        std::upper_bound(s_step.begin(), s_step.end(), position, [](double pos, int32_t step) { return pos < step; });
    return static_cast<int>(it - s_step.begin()) - 1;
}

void CTimeLine::AddMoment(int32_t step) {
    // On an unsorted line the scan below may stop before a later copy of step, so the full search
    // runs first.
    if (!s_sorted && Find(step) >= 0) return;
    auto it = s_sorted ? std::lower_bound(s_step.begin(), s_step.end(), step)
                       : std::find_if(s_step.begin(), s_step.end(), [step](int32_t s) { return s >= step; });
    if (it != s_step.end() && *it == step) return;
    std::size_t place = static_cast<std::size_t>(it - s_step.begin());
    s_step.insert(it, step);
    s_event.insert(s_event.begin() + static_cast<std::ptrdiff_t>(place), std::make_unique<CEvent>());
}

void CTimeLine::DeleteMoment(int32_t step) {
    int i = Find(step);
    if (i < 0) return;
    s_step.erase(s_step.begin() + i);
    s_event.erase(s_event.begin() + i);
    // Removing a moment keeps a sorted line sorted, but may restore order to an unsorted one.
    if (!s_sorted) CheckSorted();
}
