#pragma once
// CTimeLine: moments, each a step number with an action list, kept in
// strictly increasing order of step (no two moments share a step).
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Event_Class.h"

class CStream;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine() = default;
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int Count() const { return static_cast<int>(s_step.size()); }
    // The action list of a moment; nullptr outside 0..Count()-1.
    CEvent* Event(int moment) const;
    // The step of a moment; 0 outside 0..Count()-1.
    int32_t Step(int moment) const;

    // Frees every moment.
    void Clear();
    // Reads the record: Integer version 500, Integer n, then per moment the
    // step and an event record, keeping the stored order. False on a wrong
    // version or an action list that fails to read.
    bool LoadFromStream(CStream& s);
    // Compiles every moment in order with the error context naming it (type
    // 100000, the moment's step); false at the first failure.
    bool Compile();
    // The moment with exactly that step; -1 when none.
    int Find(int32_t step) const;
    // The first moment whose step is at least the position; Count() when every
    // step is smaller; -1 for an empty time line.
    int FindLarger(double position) const;
    // The last moment whose step is at most the position; -1 when the first
    // step is already larger or the time line is empty.
    int FindSmaller(double position) const;
    // Inserts an empty moment at its place when no moment has that step.
    void AddMoment(int32_t step);
    // Removes the moment with exactly that step, when there is one.
    void DeleteMoment(int32_t step);

    std::vector<std::unique_ptr<CEvent>> s_event;
    std::vector<int32_t> s_step;

private:
    // False while stored moments out of step order remain: the finds then
    // scan from the first moment instead of searching.
    bool s_sorted = true;
    void CheckSorted();
};
