#pragma once
// CObject: the template of instances: sprite, mask, depth, flags, parent, and
// for each of the 12 event types the list of events indexed by event number.
// An object owns its events. An event counts as present only when it holds at
// least one action.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Event_Class.h"
#include "core/Support_Numbers.h"

class CStream;

// The largest event number an event list takes for a type: object and
// trigger indexes (collision and trigger events) stay below 100000, the
// numbers of every other type below 256 (keyboard codes bound them). Larger
// numbers are refused: neither stored nor created.
int Event_MaxNumber(int etype);

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Defaults; frees every event.
    void Clear();
    // The event of that type and number, created when missing (lower numbers
    // count as empty events). nullptr for a type outside 0..11 or a number
    // outside 0..Event_MaxNumber(type).
    CEvent* CreateEvent(int etype, int enumb);
    // Reads the object record (version 430) with its event table. False on a
    // wrong version in the object, an event or an action, and on an event
    // type or number beyond the model (above 11 or Event_MaxNumber).
    bool LoadFromStream(CStream& s);
    // Compiles every event in type, then number order, setting the error
    // context's type and number; false at the first failure.
    bool Compile();

    // The object's own event when it holds at least one action, else nullptr.
    CEvent* GetEventDirect(int etype, int enumb) const;
    // Some event of that type holds actions.
    bool HasEventDirect(int etype) const;
    // The event of this object or its nearest ancestor (collisions also with
    // the other object's ancestors); nullptr when none.
    CEvent* GetEventRecursive(int etype, int enumb) const;
    // This object or an ancestor has some event of that type.
    bool HasEventRecursive(int etype) const;
    // objind is the parent, the parent's parent, ...; never the object itself.
    bool IsDecendentOf(int objind) const;

    // The highest number of a type's list plus one (0 for a bad type).
    int EventListSize(int etype) const;

    int32_t o_spriteindex = -1;
    bool o_solid = false;
    bool o_visible = true;
    int32_t o_depth = 0;
    bool o_persistent = false;
    int32_t o_parent = -1;  // whoever changes it calls Event_ListsChanged
    int32_t o_mask = -1;
    // Per type, indexed by event number; an empty slot is an empty event.
    // Changes made here directly are followed by Event_ListsChanged.
    std::array<std::vector<std::unique_ptr<CEvent>>, kEventTypeCount> o_events;
};
