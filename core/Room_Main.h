#pragma once
// The rooms of the game: the rooms section of the game data, the last instance
// and tile ids handed out, and the room order that first, last, previous and
// next follow.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Support_Registry.h"

class CStream;
class CRoom;

// The room registry: index-addressed, owning its rooms (core/Support_Registry.h).
extern CRegistry<CRoom> Room_Registry;
void Room_ClearAll();
int Room_Count();
bool Room_Exists(int64_t index);
// The name, "<undefined>" for a bad index or an empty slot.
std::string Room_GetName(int64_t index);
// The first slot holding a room of exactly that name; -1 when none.
int Room_Find(std::string_view name);
// The room of the slot; nullptr for an empty slot or an index out of range.
CRoom* Room_Get(int64_t index);
// Appends a slot with a new default room named "__newroom" + index; returns the index.
int Room_Add();
// -1 unless the room exists; else a new slot named as by Room_Add holding a
// deep copy.
int Room_Duplicate(int64_t index);
// False unless the source exists and 0 <= index < count; else the target
// (created when its slot is empty) becomes a copy of the source and keeps its
// name. A room assigned to itself stays as it is.
bool Room_Assign(int64_t index, int64_t source);

extern int32_t Room_LastInstanceId;
extern int32_t Room_LastTileId;
extern std::vector<int32_t> Room_Order;

// Reads the rooms section (the generic section, version 800, each record a
// CRoom, version 541), then the last instance id and the last tile id from
// the section stream itself. False on a wrong version or record (the rooms
// read so far stay).
bool Room_LoadAll(CStream& s);
// Reads the room order: Integer version 700, Integer count (at least 1), then
// count Integers. False on a wrong version or a count below 1.
bool Room_LoadOrder(CStream& s);
// First and last entries of the order; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
// The entry before / after `room` in the order; -1 when the room is the first
// (last) entry, is not in the order, or the order has fewer than two entries.
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
