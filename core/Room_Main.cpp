/*
 * Holds the game's room registry, the room order and the last tile id, and reads the rooms section
 * and the order from streams. Most functions pass straight to the registry. Room_Duplicate and
 * Room_Assign make deep copies through CRoom::Assign. Room_LoadAll also sets the last instance and
 * tile ids from the data.
 */
#include "core/Room_Main.h"

#include "core/Room_Class.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"

// Room_LastInstanceId lives with CRoom (core/Room_Class.cpp), which hands the ids out.
int32_t Room_LastTileId = kTileIdBase;
std::vector<int32_t> Room_Order;

CRegistry<CRoom> Room_Registry;

void Room_ClearAll() { Room_Registry.Clear(); }
int Room_Count() { return Room_Registry.Count(); }
bool Room_Exists(int64_t index) { return Room_Registry.Exists(index); }
std::string Room_GetName(int64_t index) { return Room_Registry.GetName(index); }
int Room_Find(std::string_view name) { return Room_Registry.Find(name); }
CRoom* Room_Get(int64_t index) { return Room_Registry.Get(index); }
int Room_Add() { return Room_Registry.AppendNamed(std::make_unique<CRoom>(), "__newroom"); }

int Room_Duplicate(int64_t index) {
    CRoom* src = Room_Get(index);
    if (!src) return -1;
    auto copy = std::make_unique<CRoom>();
    copy->Assign(src);
    return Room_Registry.AppendNamed(std::move(copy), "__newroom");
}

bool Room_Assign(int64_t index, int64_t source) {
    CRoom* src = Room_Get(source);
    // Only slots inside the registry can be targets; an empty slot first gets a default room with
    // an empty name.
    if (!src || index < 0 || index >= Room_Count()) return false;
    if (!Room_Exists(index)) Room_Registry.Set(static_cast<int>(index), std::make_unique<CRoom>(), std::string());
    Room_Get(index)->Assign(src);
    return true;
}

bool Room_LoadAll(CStream& s) {
    // Code names the rooms by their names.
    Constant_ResourceHooks.room = &Room_Find;
    // A record that fails to read yields nullptr in place of a room.
    bool ok = Registry_LoadSection<CRoom>(s, Room_Registry, 800, [](CStream& item) {
        auto room = std::make_unique<CRoom>();
        if (!room->LoadFromStream(item)) room.reset();
        return room;
    });
    if (!ok) return false;
    // The two ids follow the section in the same stream and are read only after every record
    // succeeded.
    Room_LastInstanceId = s.ReadInteger();
    Room_LastTileId = s.ReadInteger();
    return true;
}

bool Room_LoadOrder(CStream& s) {
    Room_Order.clear();
    if (s.ReadInteger() != 700) return false;
    int32_t count = s.ReadInteger();
    if (count <= 0) return false;
    // The byte count is computed in 64 bits, so a huge count such as 1000000000 cannot overflow
    // before the stream checks it.
    s.Require(int64_t(count) * 4);
    Room_Order.resize(static_cast<std::size_t>(count));
    for (int32_t& room : Room_Order) room = s.ReadInteger();
    return true;
}

int32_t Room_First() { return Room_Order.empty() ? -1 : Room_Order.front(); }
int32_t Room_Last() { return Room_Order.empty() ? -1 : Room_Order.back(); }

int32_t Room_Previous(int32_t room) {
    // The search starts at 1 because the first entry has no previous one; for order {3,5,3},
    // Room_Previous(3) skips slot 0 and answers 5 from slot 2.
    for (std::size_t i = 1; i < Room_Order.size(); ++i)
        if (Room_Order[i] == room) return Room_Order[i - 1];
    return -1;
}

int32_t Room_Next(int32_t room) {
    if (Room_Order.size() < 2) return -1;
    // The search walks down from the next-to-last entry, so for {3,5,3} Room_Next(3) answers 5
    // from slot 0.
    for (std::size_t i = Room_Order.size() - 1; i-- > 0;)
        if (Room_Order[i] == room) return Room_Order[i + 1];
    return -1;
}
