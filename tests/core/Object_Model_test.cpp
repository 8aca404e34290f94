// Objects: the stored record, the event lookup along the parent chain (with
// collisions against the other object's ancestors), its cache, the registry
// and event names.
#include <gtest/gtest.h>

#include "core/Event_Main.h"
#include "core/Event_Name.h"
#include "core/Object_Main.h"
#include "core/Support_Stream.h"
#include "core/Trigger_Main.h"
#include "script/Constant_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

// Writes one code action in the layout that LoadFromStream reads, with the code as the first of
// eight argument strings. Version 440 loads, while 441 makes the load fail.
void WriteAction(CStream& s, const std::string& code, int version = 440) {
    s.WriteInteger(version);
    s.WriteInteger(1);    // library
    s.WriteInteger(603);  // id
    s.WriteInteger(7);    // kind: code
    s.WriteBoolean(false);
    s.WriteBoolean(false);
    s.WriteBoolean(true);
    s.WriteInteger(2);  // run code
    s.WriteString("");
    s.WriteString("");
    s.WriteInteger(1);
    s.WriteInteger(8);
    for (int i = 0; i < 8; ++i) s.WriteInteger(1);
    s.WriteInteger(-1);
    s.WriteBoolean(false);
    s.WriteInteger(8);
    for (int i = 0; i < 8; ++i) s.WriteString(i == 0 ? code : "");
    s.WriteBoolean(false);
}

// An object record with events given as (type, number, action count).
struct REv {
    // `actions` is how many code actions WriteAction writes for the event. Action k holds the code
    // "x = k;".
    int type, number, actions;
};
// Writes version 430, then the fields that ReadsFieldsAndEventTable checks (solid true, depth -5,
// the given parent), then the highest event type, 11. For each type 0..11 it writes that type's
// events followed by a -1 end mark, then rewinds so Load reads from the start.
CStream ObjectRecord(const std::vector<REv>& events, int parent = -1, int eventVersion = 400) {
    CStream s;
    s.WriteInteger(430);
    s.WriteInteger(-1);
    s.WriteBoolean(true);
    s.WriteBoolean(true);
    s.WriteInteger(-5);
    s.WriteBoolean(false);
    s.WriteInteger(parent);
    s.WriteInteger(-1);
    s.WriteInteger(11);
    for (int t = 0; t <= 11; ++t) {
        for (const REv& e : events) {
            if (e.type != t) continue;
            s.WriteInteger(e.number);
            s.WriteInteger(eventVersion);
            s.WriteInteger(e.actions);
            for (int k = 0; k < e.actions; ++k) WriteAction(s, "x = " + std::to_string(k) + ";");
        }
        s.WriteInteger(-1);
    }
    s.SetPosition(0);
    return s;
}

// A false result from LoadFromStream becomes null, and an exception propagates, which
// BadRecordsFail relies on.
std::unique_ptr<CObject> Load(CStream s) {
    auto o = std::make_unique<CObject>();
    if (!o->LoadFromStream(s)) return nullptr;
    return o;
}

TEST(ObjectRecord, ReadsFieldsAndEventTable) {
    auto o = Load(ObjectRecord({{8, 0, 2}, {2, 3, 1}}, 4));
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->o_solid);
    EXPECT_EQ(o->o_depth, -5);
    EXPECT_EQ(o->o_parent, 4);
    ASSERT_TRUE(o->GetEventDirect(8, 0));
    EXPECT_EQ(o->GetEventDirect(8, 0)->Count(), 2);
    // Event number 3 makes the type-2 list four long. Numbers 0..2 exist but have no actions, so
    // GetEventDirect(2, 1) reports nothing.
    EXPECT_EQ(o->EventListSize(2), 4);  // numbers 0..2 exist as empty events
    EXPECT_FALSE(o->GetEventDirect(2, 1));
    EXPECT_TRUE(o->HasEventDirect(2));
    EXPECT_FALSE(o->HasEventDirect(3));
    EXPECT_EQ(o->GetEventDirect(8, 0)->GetAction(0)->act_argstring[0], "x = 0;");
}

TEST(ObjectRecord, BadRecordsFail) {
    CStream wrong = ObjectRecord({});
    // 430 is 0x1AE, stored low byte first. Changing that byte from 0xAE to 0x2F gives 0x12F, which
    // is 303.
    wrong.Bytes()[0] = 0x2F;  // 430 -> 303
    EXPECT_FALSE(Load(std::move(wrong)));
    // An event version of 399 makes the whole record fail.
    EXPECT_FALSE(Load(ObjectRecord({{3, 0, 1}}, -1, 399)));  // event version
    // an action version
    CStream s = ObjectRecord({});
    CStream bad;
    // A hand-built record: the version, seven zeros for the fields, highest type 0, then event 0
    // with version 400 and one action of version 441.
    bad.WriteInteger(430);
    for (int i = 0; i < 7; ++i) bad.WriteInteger(0);
    bad.WriteInteger(0);  // last type 0
    bad.WriteInteger(0);  // event 0
    bad.WriteInteger(400);
    bad.WriteInteger(1);
    WriteAction(bad, "x = 1;", 441);
    bad.WriteInteger(-1);
    bad.SetPosition(0);
    EXPECT_FALSE(Load(std::move(bad)));
    // event numbers near 2^31 and event types above 11 are refused, not allocated
    EXPECT_FALSE(Load(ObjectRecord({{5, 2147483000, 1}})));
    EXPECT_FALSE(Load(ObjectRecord({{3, 256, 1}})));
    EXPECT_TRUE(Load(ObjectRecord({{4, 99999, 1}, {5, 255, 1}})));
    CStream types;
    types.WriteInteger(430);
    for (int i = 0; i < 7; ++i) types.WriteInteger(0);
    // A highest event type of 12 is refused.
    types.WriteInteger(12);
    types.SetPosition(0);
    EXPECT_FALSE(Load(std::move(types)));
    // an action count larger than the data
    CStream big;
    big.WriteInteger(430);
    for (int i = 0; i < 7; ++i) big.WriteInteger(0);
    big.WriteInteger(0);
    big.WriteInteger(0);
    big.WriteInteger(400);
    // An action count of two billion with no action data behind it throws, rather than returning
    // false.
    big.WriteInteger(2000000000);
    big.SetPosition(0);
    EXPECT_THROW(Load(std::move(big)), std::exception);
}

TEST(ObjectModel, CreateEventBounds) {
    CObject o;
    // Types outside 0..11, negative numbers and a number of 2^30 are refused. A repeated
    // CreateEvent returns the same event and grows the list to number + 1.
    EXPECT_FALSE(o.CreateEvent(12, 0));
    EXPECT_FALSE(o.CreateEvent(-1, 0));
    EXPECT_FALSE(o.CreateEvent(3, -1));
    EXPECT_FALSE(o.CreateEvent(5, 1 << 30));
    CEvent* e = o.CreateEvent(2, 5);
    ASSERT_TRUE(e);
    EXPECT_EQ(o.CreateEvent(2, 5), e);
    EXPECT_EQ(o.EventListSize(2), 6);
    // An event without actions counts as absent until it gets one.
    EXPECT_FALSE(o.GetEventDirect(2, 5));  // no actions yet: absent
    e->AddCodeAction("x = 1;");
    EXPECT_EQ(o.GetEventDirect(2, 5), e);
}

class ObjectTree : public ::testing::Test {
protected:
    // 0 base <- 1 mid <- 2 leaf;  3 wall <- 4 brick;  5 other
    void SetUp() override {
        testrun::ResetRuntime();
        Object_InstallHooks();
        for (const char* n : {"base", "mid", "leaf", "wall", "brick", "other"})
            Object_Append(std::make_unique<CObject>(), n);
        Object_Get(1)->o_parent = 0;
        Object_Get(2)->o_parent = 1;
        Object_Get(4)->o_parent = 3;
        // Parents are set after the objects are appended, and Event_ListsChanged follows each
        // change to the parents, here and in later tests.
        Event_ListsChanged();
    }
    // The event gets one code action, because events without actions are skipped by the lookups.
    CEvent* Add(int obj, int type, int number) {
        CEvent* e = Object_Get(obj)->CreateEvent(type, number);
        e->AddCodeAction("x = 1;");
        return e;
    }
};

TEST_F(ObjectTree, LookupAlongTheParentChain) {
    CEvent* baseStep = Add(0, 3, 0);
    int owner = -1;
    EXPECT_EQ(Event_Find(2, 3, 0, &owner), baseStep);
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(Object_Get(2)->GetEventRecursive(3, 0), baseStep);
    EXPECT_TRUE(Object_Get(2)->HasEventRecursive(3));
    EXPECT_FALSE(Object_Get(2)->HasEventRecursive(8));
    // an empty event of the child does not hide the parent's
    Object_Get(1)->CreateEvent(3, 0);
    EXPECT_EQ(Event_Find(2, 3, 0, &owner), baseStep);
    // once it has actions it wins (the cache follows the change)
    CEvent* midStep = Add(1, 3, 0);
    EXPECT_EQ(Event_Find(2, 3, 0, &owner), midStep);
    EXPECT_EQ(owner, 1);
    EXPECT_EQ(Event_Find(0, 3, 0, &owner), baseStep);
    EXPECT_FALSE(Event_Find(5, 3, 0));
    EXPECT_FALSE(Event_Find(99, 3, 0));
    EXPECT_FALSE(Event_Find(2, 3, 1));
    // deleting the parent cuts the chain
    Object_Delete(1);
    EXPECT_FALSE(Event_Find(2, 3, 0));
}

// The collision number is the other object's index. For leaf against brick, brick's number is
// tried along leaf's whole chain before wall's number (brick's parent) is tried, so base's event
// with brick wins over mid's event with wall.
TEST_F(ObjectTree, CollisionsWithTheOtherObjectsAncestors) {
    CEvent* withWall = Add(1, 4, 3);
    int owner = -1;
    // leaf collides with brick: its chain (leaf, mid, base) for brick, then for wall
    EXPECT_EQ(Event_Find(2, 4, 4, &owner), withWall);
    EXPECT_EQ(owner, 1);
    // brick's own number is tried first, along the whole chain
    CEvent* withBrick = Add(0, 4, 4);
    EXPECT_EQ(Event_Find(2, 4, 4, &owner), withBrick);
    EXPECT_EQ(owner, 0);
    // no collision with other, nor for a number without an object
    EXPECT_FALSE(Event_Find(2, 4, 5));
    // Number 77 is not an object, so no collision event is found.
    EXPECT_FALSE(Event_Find(2, 4, 77));
}

// Lookups of many events in turn (more than the recent ones kept, so that
// they displace each other) give what a walk along the chains gives, before
// and after the lists change.
TEST_F(ObjectTree, LookupsInTurnAgreeWithTheWalk) {
    Add(0, 3, 0);
    Add(1, 2, 1);
    Add(3, 4, 0);
    Add(4, 7, 4);
    const int types[] = {2, 3, 4, 7};
    auto check = [&](const char* when) {
        for (int round = 0; round < 3; ++round)
            for (int number = 0; number < 6; ++number)
                for (int type : types)
                    for (int obj = 0; obj < 6; ++obj) {
                        int owner = -2;
                        CEvent* found = Event_Find(obj, type, number, &owner);
                        int walked = -2;
                        EXPECT_EQ(found, Event_FindFrom(Object_Get(obj), type, number, &walked))
                            << when << " " << obj << " " << type << " " << number;
                        if (found) EXPECT_EQ(owner, walked == -1 ? obj : walked) << when << " " << obj;
                    }
    };
    check("first");
    Add(2, 3, 0);
    Add(0, 4, 3);
    Object_Get(5)->o_parent = 4;
    Event_ListsChanged();
    check("changed");
}

TEST_F(ObjectTree, DescendantsAndRegistry) {
    EXPECT_TRUE(Object_Get(2)->IsDecendentOf(0));
    EXPECT_TRUE(Object_Get(2)->IsDecendentOf(1));
    // An object does not count as its own descendant. Object_Find is case sensitive, so "Leaf"
    // gives -1.
    EXPECT_FALSE(Object_Get(2)->IsDecendentOf(2));
    EXPECT_FALSE(Object_Get(0)->IsDecendentOf(2));
    EXPECT_EQ(Object_Find("leaf"), 2);
    EXPECT_EQ(Object_Find("Leaf"), -1);
    // Object_Add takes the next index, 6, and names it "__newobject6". A second delete fails, and
    // the freed index reads as "<undefined>".
    EXPECT_EQ(Object_Add(), 6);
    EXPECT_EQ(Object_GetName(6), "__newobject6");
    EXPECT_TRUE(Object_Delete(6));
    EXPECT_FALSE(Object_Delete(6));
    EXPECT_EQ(Object_GetName(6), "<undefined>");
    EXPECT_EQ(Object_GetName(-1), "<undefined>");
    EXPECT_FALSE(Object_Get(7));
    // a parent cycle in damaged data ends the walks
    Object_Get(0)->o_parent = 2;
    Event_ListsChanged();
    EXPECT_FALSE(Event_Find(2, 8, 0));
    EXPECT_FALSE(Object_Get(2)->HasEventRecursive(8));
    EXPECT_TRUE(Object_Get(2)->IsDecendentOf(0));
}

TEST(EventNames, Table) {
    Object_ClearAll();
    Object_Append(std::make_unique<CObject>(), "obj_ball");
    // Object 1 is appended as null, so a collision with it is named "<undefined>". Only trigger 0
    // exists, so other trigger numbers read "<Deleted>".
    Object_Append(nullptr, "");
    Trigger_ClearAll();
    auto t = std::make_unique<CTrigger>();
    t->i_name = "when_ready";
    Trigger_Append(std::move(t));
    const std::pair<std::pair<int, int>, const char*> rows[] = {
        {{0, 0}, "Create Event"},
        {{1, 0}, "Destroy Event"},
        {{2, 11}, "Alarm Event for alarm 11"},
        {{3, 0}, " Step Event"},
        {{3, 1}, "Begin Step Event"},
        {{3, 2}, "End Step Event"},
        {{3, 5}, "<unknown> Step Event"},
        {{4, 0}, "Collision Event with object obj_ball"},
        {{4, 1}, "Collision Event with object <undefined>"},
        {{5, 65}, "Keyboard Event for A-key Key"},
        {{5, 200}, "Keyboard Event for <unknown> Key"},
        {{5, 108}, "Keyboard Event for <unknown> Key"},
        {{9, 48}, "Key Press Event for 0-key Key"},
        {{10, 13}, "Key Release Event for <Enter> Key"},
        {{5, 96}, "Keyboard Event for Keypad 0 Key"},
        {{5, 111}, "Keyboard Event for Keypad / Key"},
        {{5, 123}, "Keyboard Event for F12 Key"},
        {{5, 1}, "Keyboard Event for <any key> Key"},
        {{6, 11}, "Mouse Event for Mouse Leave"},
        {{6, 12}, "Mouse Event for <unknown>"},
        {{6, 19}, "Mouse Event for Joystick 1 Down"},
        {{6, 20}, "Mouse Event for <unknown>"},
        {{6, 21}, "Mouse Event for Joystick 1 Button 1"},
        {{6, 28}, "Mouse Event for Joystick 1 Button 8"},
        {{6, 29}, "Mouse Event for <unknown>"},
        {{6, 43}, "Mouse Event for Joystick 2 Button 8"},
        {{6, 44}, "Mouse Event for <unknown>"},
        {{6, 31}, "Mouse Event for Joystick 2 Left"},
        {{6, 50}, "Mouse Event for Glob Left Button"},
        {{6, 58}, "Mouse Event for Glob Middle Released"},
        {{6, 59}, "Mouse Event for <unknown>"},
        {{6, 61}, "Mouse Event for Mouse Wheel Down"},
        {{7, 0}, "Other Event: Outside Room"},
        {{7, 25}, "Other Event: User Defined 15"},
        {{7, 30}, "Other Event: Close Button"},
        {{7, 47}, "Other Event: Outside View 7"},
        {{7, 48}, "Other Event: <unknown>"},
        {{7, 50}, "Other Event: Boundary View 0"},
        {{7, 57}, "Other Event: Boundary View 7"},
        {{7, 58}, "Other Event: <unknown>"},
        {{7, 26}, "Other Event: <unknown>"},
        {{8, 0}, "Draw Event"},
        {{11, 0}, "Trigger Event: when_ready"},
        {{11, 1}, "Trigger Event: <Deleted>"},
        {{11, -1}, "Trigger Event: <Deleted>"},
        {{12, 0}, "<Unknown Event>"},
        {{-1, 0}, "<Unknown Event>"},
    };
    // Step number 0 yields " Step Event" with a leading space, and unknown types, including -1 and
    // 12, give "<Unknown Event>".
    for (const auto& [ev, name] : rows)
        EXPECT_EQ(Event_GetName(ev.first, ev.second), name) << ev.first << "," << ev.second;
    EXPECT_EQ(Event_KeyName(0), "<no key>");
}

}  // namespace
