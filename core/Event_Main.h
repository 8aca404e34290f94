#pragma once
// Performing events: finding the event an instance answers to (its own
// object's or an ancestor's), stepping through the action list with the
// control structure the actions form (blocks, questions with not and else,
// repeat, exit), and the error context the error report reads.
#include <cstdint>
#include <memory>

#include "core/Support_Numbers.h"

class CEvent;
class CInstance;
class CObject;

// The error context (the built-in variables event_object, event_type,
// event_number, event_action): set while events are compiled and performed.
// For a time line: the time line's index, type kEventTimeLine and the moment's step.
extern int Event_Object;
extern int Event_Type;
extern int Event_Number;
extern int Event_Action;
// The context back to no object, event 0/0, action 0, and the relative flag
// of the action functions off.
void Event_ResetContext();

// The index the stepping operations return to mean that the event ends here.
constexpr int kEventStop = 10000000;

// Installs the error report's view of the event context, event names, object
// and time line names (Object_LoadAll does it; tests call it).
void Event_InstallHooks();

// Every change to an object's event lists, its actions or its parent, and to
// the object registry, ends with this: it drops the cached event lookups.
void Event_ListsChanged();

// Code may change or delete the very actions, events, objects or time lines
// that are running it. What such a change removes is handed here and kept
// until the next step starts with no event being performed
// (Event_FreeRetired).
void Event_Retire(std::shared_ptr<void> item);
// Frees what was retired, unless an event is being performed. The main loop
// calls it at the start of each step.
void Event_FreeRetired();

// The event of `object` (index) for that type and number along the parent
// chain: the object, its parent, ...; for a collision with an existing
// object B also a collision with B's parent, B's grandparent, ... (each tried
// along the whole chain). `owner` gets the index of the object where it was
// found. nullptr when none. Lookups are cached until Event_ListsChanged.
CEvent* Event_Find(int object, int type, int number, int* owner = nullptr);
// The same lookup starting from an object known by reference.
CEvent* Event_FindFrom(const CObject* obj, int type, int number, int* owner);

// Performs the event of self's own object; nothing when self is nullptr or a
// room request is pending. The error context's object, type and number are
// saved and restored around it.
void Event_Perform(CInstance* self, CInstance* other, int type, int number);
// Performs the event of the given object for self.
void Event_PerformObject(CInstance* self, CInstance* other, int object, int type, int number);
// For every unmarked instance of the current room, in the room's order: its
// own object's event with the instance as self and other.
void Event_PerformAll(int type, int number);
// For every unmarked instance of the room's list of the object's own
// instances (those in it when this starts, in its order): the instance's own
// object's event with the instance as self and other, as Event_Perform does;
// it stops at a room request.
void Event_PerformInstancesOf(int object, int type, int number);
// The same walk for alarm `alarm` (0 .. kAlarmCount - 1): each unmarked
// instance whose timer for it is set counts it down and, when it reaches 0,
// performs its alarm event.
void Event_PerformAlarmsOf(int object, int alarm);
// Performs the actions of a time line's moment (by moment index).
void Event_PerformMoment(CInstance* self, CInstance* other, int timeline, int moment);
// Performs the actions of an event with the error context already set.
void Event_PerformEvent(CInstance* self, CInstance* other, const CEvent* event);

// Performs the action at index together with what it controls; returns the
// index of the next action to perform, or kEventStop.
int Event_ExecuteAction(CInstance* self, CInstance* other, const CEvent* event, int index);
// The index after the action at index and what it controls (a block, a
// question's or a repeat's controlled action); kEventStop past the end.
int Event_SkipAction(const CEvent* event, int index);
// The index after the end of the block that begins at index.
int Event_SkipBlock(const CEvent* event, int index);
