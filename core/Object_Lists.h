#pragma once
// Per event type and number, the objects that have that event (their own or
// inherited, with at least one action), and the pairs of objects with a
// collision event between them. The step dispatches through these lists so
// that a phase costs only the instances of objects that have the event.
#include <array>
#include <vector>

#include "core/Support_Numbers.h"

struct TColPair {
    int obj1 = 0;  // obj1 <= obj2
    int obj2 = 0;
};

// For each event type 0 to 11, indexed by event number 0 to the type's
// highest number: the object indices in increasing order. Highest numbers:
// create, destroy and draw 0; alarm 12; step 16; keyboard, mouse, other, key
// press and key release 128; trigger the trigger count - 1; collision none.
extern std::array<std::vector<std::vector<int>>, kEventTypeCount> Object_EventLists;
// Every pair (obj1 ascending, then obj2 ascending from obj1, an object with
// itself included) of which either object has a collision event with the
// other, inherited events and events with an ancestor of the other included.
extern std::vector<TColPair> Object_CollisionPairs;

// Rebuilds both structures from the object registry: at game start and
// whenever objects change their parents (or go) while the game runs.
void ObjectLists_Build();
// An object's events of that type and number changed (an event added or
// cleared): the one list that holds them (or the pairs, for collisions) is
// made again when next asked for, so that many changes in a row cost one
// rebuild, not one each.
void ObjectLists_EventChanged(int type, int number);
// The objects listed for an event; an empty list outside the lists.
const std::vector<int>& ObjectLists_Get(int type, int number);
// Object_CollisionPairs, made again first when a collision event changed.
const std::vector<TColPair>& ObjectLists_Pairs();
