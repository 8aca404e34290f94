/*
 * Tests CRegistry, a slot table of owned objects with names, and the room functions built on it.
 * Lookups return an empty result instead of failing for any index. Names are searched from the
 * lowest slot upwards. Appending always grows the table past freed slots. A section loader fills
 * slots from a versioned stream and keeps what it read before a failing record. The room order
 * list loaded by Room_LoadOrder drives Room_First, Room_Last, Room_Previous and Room_Next.
 */
#include <gtest/gtest.h>

#include "core/Room_Main.h"
#include "core/Support_Registry.h"
#include "core/Support_Stream.h"

namespace {

struct RThing {
    int value = 0;
};

std::unique_ptr<RThing> Thing(int v) {
    auto t = std::make_unique<RThing>();
    t->value = v;
    return t;
}

TEST(Registry, LookupsTolerateAnyIndexAndFindTheFirstExistingName) {
    CRegistry<RThing> reg;
    reg.Resize(4);
    reg.Set(0, Thing(0), "a");
    reg.Set(2, Thing(2), "b");
    reg.Set(3, Thing(3), "b");
    // An index past the end, a negative one, one beyond 32 bits and an unset slot are all treated
    // alike.
    for (int64_t bad : {int64_t(-1), int64_t(4), int64_t(1), int64_t(1) << 40}) {
        EXPECT_FALSE(reg.Exists(bad));
        EXPECT_EQ(reg.Get(bad), nullptr);
        EXPECT_EQ(reg.GetName(bad), "<undefined>");
    }
    // The second argument does not replace the name of a slot that exists.
    EXPECT_EQ(reg.GetName(3, "<Deleted>"), "b");
    EXPECT_EQ(reg.Find("b"), 2);
    EXPECT_TRUE(reg.Delete(2));
    EXPECT_FALSE(reg.Delete(2));
    EXPECT_EQ(reg.Find("b"), 3);
    EXPECT_EQ(reg.GetName(2), "<undefined>");
    // Deleting empties a slot but keeps the slot count.
    EXPECT_EQ(reg.Count(), 4);
    EXPECT_EQ(reg.Find("missing"), -1);
}

TEST(Registry, AppendingNeverReusesAFreedSlot) {
    CRegistry<RThing> reg;
    reg.Resize(12);
    reg.Set(5, Thing(5), "x");
    EXPECT_TRUE(reg.Delete(5));
    int added = reg.AppendNamed(Thing(9), "__newroom");
    // Slot 5 is free, yet the new entry goes to the end at index 12, and the index is appended to
    // its name.
    EXPECT_EQ(added, 12);
    EXPECT_EQ(reg.GetName(12), "__newroom12");
    EXPECT_EQ(reg.Count(), 13);
    reg.Append(Thing(1), "x");
    EXPECT_EQ(reg.Find("x"), 13);
    reg.RemoveLast();
    EXPECT_EQ(reg.Find("x"), -1);
    EXPECT_EQ(reg.Count(), 13);
}

TEST(Registry, SectionLoaderKeepsSlotsReadBeforeAFailingRecord) {
    CStream s;
    // The section layout is version 800, a record count, then one compressed sub-stream per
    // record. Each record holds an exists flag and, when set, a name and the payload.
    s.WriteInteger(800);
    s.WriteInteger(4);
    for (int i = 0; i < 4; ++i) {
        CStream item;
        item.WriteBoolean(i != 1);
        if (i != 1) {
            item.WriteString("r" + std::to_string(i));
            item.WriteInteger(i == 3 ? -1 : i);  // the fourth record fails
        }
        s.WriteStreamC(item);
    }
    s.SetPosition(0);
    CRegistry<RThing> reg;
    bool ok = Registry_LoadSection<RThing>(s, reg, 800, [](CStream& rec) -> std::unique_ptr<RThing> {
        int v = rec.ReadInteger();
        return v < 0 ? nullptr : Thing(v);
    });
    // The fourth record's payload is -1, so the callback returns null and the load reports
    // failure. The table was already sized to 4, and slot 2, read earlier, stays filled.
    EXPECT_FALSE(ok);
    EXPECT_EQ(reg.Count(), 4);
    EXPECT_EQ(reg.Get(2)->value, 2);
    EXPECT_EQ(reg.Find("r2"), 2);
    EXPECT_FALSE(reg.Exists(1));
    EXPECT_FALSE(reg.Exists(3));
}

void SetOrder(std::vector<int32_t> order) {
    CStream s;
    s.WriteInteger(700);
    s.WriteInteger(static_cast<int32_t>(order.size()));
    for (int32_t r : order) s.WriteInteger(r);
    s.SetPosition(0);
    ASSERT_TRUE(Room_LoadOrder(s));
}

TEST(RoomOrder, PreviousAndNextFollowTheOrder) {
    SetOrder({3, 5, 7});
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 7);
    EXPECT_EQ(Room_Previous(5), 3);
    EXPECT_EQ(Room_Next(5), 7);
    EXPECT_EQ(Room_Previous(3), -1);
    EXPECT_EQ(Room_Next(7), -1);
    EXPECT_EQ(Room_Previous(4), -1);
    EXPECT_EQ(Room_Next(4), -1);
    SetOrder({2});
    EXPECT_EQ(Room_Previous(2), -1);
    EXPECT_EQ(Room_Next(2), -1);
    // A room listed twice: previous answers for its first place after the start, next for its last before the end.
    SetOrder({1, 2, 1, 3});
    EXPECT_EQ(Room_Previous(1), 2);
    EXPECT_EQ(Room_Next(1), 3);
}

TEST(RoomOrder, VersionAndCountAreChecked) {
    struct Case {
        int32_t version, count;
    } cases[] = {{701, 1}, {700, 0}, {700, -4}};
    for (const auto& c : cases) {
        CStream s;
        s.WriteInteger(c.version);
        s.WriteInteger(c.count);
        s.WriteInteger(0);
        s.SetPosition(0);
        EXPECT_FALSE(Room_LoadOrder(s)) << c.version << " " << c.count;
    }
    CStream huge;
    huge.WriteInteger(700);
    huge.WriteInteger(1 << 30);
    huge.SetPosition(0);
    // A count of 1 << 30 with no room numbers after it makes reading past the data throw.
    EXPECT_THROW(Room_LoadOrder(huge), EReadError);
}

}  // namespace

namespace {

TEST(RoomRegistry, AddNamesTheSlotByItsIndex) {
    Room_ClearAll();
    EXPECT_EQ(Room_Add(), 0);
    EXPECT_EQ(Room_Add(), 1);
    // A new room is named "__newroom" followed by its index.
    EXPECT_EQ(Room_GetName(1), "__newroom1");
    EXPECT_EQ(Room_Find("__newroom1"), 1);
    EXPECT_NE(Room_Get(0), nullptr);
    EXPECT_EQ(Room_Get(2), nullptr);
    EXPECT_EQ(Room_GetName(-1), "<undefined>");
    Room_ClearAll();
    EXPECT_EQ(Room_Count(), 0);
}

}  // namespace
