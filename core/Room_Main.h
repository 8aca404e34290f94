#pragma once
// The rooms of the game: the rooms section of the game data, the last instance
// and tile ids handed out, and the room order that first, last, previous and
// next follow.
//
// The room registry itself (CRegistry<CRoom>, Room_Exists, Room_Find, ...)
// joins this unit with CRoom; until then the rooms section must be empty.
#include <cstdint>
#include <vector>

class CStream;

extern int32_t Room_LastInstanceId;
extern int32_t Room_LastTileId;
extern std::vector<int32_t> Room_Order;

// Reads the rooms section (the generic section, version 800), then the last
// instance id and the last tile id from the section stream itself.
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
