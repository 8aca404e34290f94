#include "core/TimeLine_Class.h"

#include <algorithm>

#include "core/Event_Main.h"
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
}

bool CTimeLine::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != 500) return false;
    int32_t n = s.ReadInteger();
    s.Require(int64_t(n) * 8);  // a step and an event version per moment
    s_event.reserve(static_cast<std::size_t>(n));
    s_step.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        int32_t step = s.ReadInteger();
        if (!s_step.empty() && step <= s_step.back()) return false;
        auto ev = std::make_unique<CEvent>();
        if (!ev->LoadFromStream(s)) return false;
        s_step.push_back(step);
        s_event.push_back(std::move(ev));
    }
    return true;
}

bool CTimeLine::Compile() {
    for (int i = 0; i < Count(); ++i) {
        Event_Type = kEventTimeLine;
        Event_Number = s_step[static_cast<std::size_t>(i)];
        if (!s_event[static_cast<std::size_t>(i)]->Compile()) return false;
    }
    return true;
}

int CTimeLine::Find(int32_t step) const {
    auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
    return it != s_step.end() && *it == step ? static_cast<int>(it - s_step.begin()) : -1;
}

int CTimeLine::FindLarger(double position) const {
    if (s_step.empty()) return -1;
    auto it = std::lower_bound(s_step.begin(), s_step.end(), position,
                               [](int32_t step, double pos) { return step < pos; });
    return static_cast<int>(it - s_step.begin());
}

int CTimeLine::FindSmaller(double position) const {
    if (s_step.empty()) return -1;
    auto it = std::upper_bound(s_step.begin(), s_step.end(), position,
                               [](double pos, int32_t step) { return pos < step; });
    return static_cast<int>(it - s_step.begin()) - 1;
}

void CTimeLine::AddMoment(int32_t step) {
    auto it = std::lower_bound(s_step.begin(), s_step.end(), step);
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
}
