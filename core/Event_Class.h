#pragma once
// CEvent: the action list of one event of an object, or of one moment of a
// time line. An event owns its actions.
#include <memory>
#include <string>
#include <vector>

#include "core/Action_Class.h"

class CStream;
struct REventRecord;

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // The number of actions in use.
    int Count() const { return static_cast<int>(e_actions.size()); }
    // Frees every action.
    void Clear();
    // The action at index, nullptr outside 0..Count()-1.
    CAction* GetAction(int index) const;
    // Appends an action (the event built-ins and the tests build lists so).
    CAction* AddAction(std::unique_ptr<CAction> action);
    // Appends a code action with that code.
    CAction* AddCodeAction(const std::string& code);
    // Reads the event record: Integer version 400, Integer n, n action
    // records. False on a wrong version in it or in any action.
    bool LoadFromStream(CStream& s);
    // Replaces the actions by the stored ones (their texts are moved out).
    void SetFromRecord(REventRecord& r);
    // Compiles every action in order, setting the error context's action
    // index; false at the first failure.
    bool Compile();

    std::vector<std::unique_ptr<CAction>> e_actions;
};
