/*
 * Tests the script variable store. CVariableList keeps each variable's simple value and a
 * two-dimensional array addressed as row * 32000 + column, and writes and reads version-checked
 * stream records. The global list saves and restores values together with the declared flags. The
 * built-in table gives ids from 0 up to its limit, and the by-id calls reach instances by instance
 * id, object index, or -3 for all. Tests touching GameSettings, globals, the built-in table or
 * Room_ObjectHooks reset that state themselves.
 */
#include <gtest/gtest.h>

#include "core/Support_Stream.h"
#include "tests/script/ScriptWorld.h"

namespace {

TEST(VariableList, ArraysGrowByRowsAndColumns) {
    // Starts from the default options, so undefinedzero is off until it is set below.
    Option_SetDefaults();
    CVariableList l;
    // Index 5 is row 0, column 5. It makes one variable whose simple value stays 0 and whose array
    // has one row of 6 entries, the gap reading 0.
    l.SetVar(100000, 5, RValue(1.0));
    ASSERT_EQ(l.v_numb(), 1);
    EXPECT_EQ(l.v_vars[0].simplevalue.val, 0);
    ASSERT_EQ(l.v_vars[0].value.size(), 1u);
    EXPECT_EQ(l.v_vars[0].value[0].size(), 6u);
    RValue v;
    EXPECT_FALSE(l.GetVar(100000, 7, v));
    EXPECT_TRUE(l.GetVar(100000, 3, v));
    EXPECT_EQ(v.val, 0);
    // 32000 is row 1, column 0. A second variable gets two rows, with row 0 left empty.
    l.SetVar(100001, 32000, RValue(2.0));  // a[1, 0]
    EXPECT_EQ(l.v_vars[1].value.size(), 2u);
    EXPECT_TRUE(l.v_vars[1].value[0].empty());
    EXPECT_FALSE(l.GetVar(100001, 40, v));
    // With undefinedzero on, the same out-of-range read succeeds and sets v to 0.
    GameSettings.undefinedzero = true;
    v = RValue(5.0);
    EXPECT_TRUE(l.GetVar(100001, 40, v));
    EXPECT_EQ(v.val, 0);
    GameSettings.undefinedzero = false;
    // Init adds a variable only for a new id: 100000 exists, and 100002 makes three.
    l.Init(100000);
    EXPECT_EQ(l.v_numb(), 2);
    l.Init(100002);
    EXPECT_EQ(l.v_numb(), 3);
}

TEST(VariableList, RecordRoundTripAndWrongVersions) {
    CVariableList l;
    l.SetVar(100000, 0, RValue(std::string("text")));
    l.SetVar(100000, 32001, RValue(2.5));
    l.SetVar(100003, 0, RValue(-1.0));
    CStream s;
    l.SaveToStream(s);
    s.SetPosition(0);
    CVariableList back;
    // A variable already in back shows that loading replaces the list. Only the two saved ones
    // remain, and the stream is read to its end.
    back.SetVar(7, 0, RValue(1.0));
    ASSERT_TRUE(back.LoadFromStream(s));
    EXPECT_EQ(s.Remaining(), 0);
    ASSERT_EQ(back.v_numb(), 2);
    EXPECT_EQ(back.v_vars[0].simplevalue.str, "text");
    EXPECT_EQ(back.v_vars[0].value[1][1].val, 2.5);
    EXPECT_EQ(back.v_vars[1].simplevalue.val, -1);
    // a wrong version is a failure the caller sees, with the list left empty
    CStream bad;
    // 440 is the version this list accepts. 441 gives a false return, and the list ends empty.
    bad.WriteInteger(441);
    bad.SetPosition(0);
    EXPECT_FALSE(back.LoadFromStream(bad));
    EXPECT_EQ(back.v_numb(), 0);
    // counts beyond the remaining bytes fail before anything is allocated
    CStream huge;
    huge.WriteInteger(440);
    // A variable count of two billion exceeds what the stream holds, so loading throws EReadError.
    huge.WriteInteger(2000000000);
    huge.SetPosition(0);
    EXPECT_THROW(back.LoadFromStream(huge), EReadError);
    CStream rows;
    // One variable record whose array row count of 1000000000 exceeds the remaining bytes also
    // throws.
    rows.WriteInteger(440);
    rows.WriteInteger(1);
    rows.WriteInteger(100000);
    rows.WriteInteger(0);
    rows.WriteReal(0);
    rows.WriteString("");
    rows.WriteInteger(1000000000);
    rows.SetPosition(0);
    EXPECT_THROW(back.LoadFromStream(rows), EReadError);
}

TEST(VariableList, StringElementsSurviveCopiesAndRecords) {
    CVariableList l;
    l.SetVar(100000, 3, RValue(std::string("abc")));
    l.SetVar(100000, 2 * 32000 + 1, RValue(7.0));
    l.SetVar(100000, 2, RValue(std::string("gone")));
    // Element 2 was a string and is overwritten with a real. It must stay a real in the copy and
    // in the record.
    l.SetVar(100000, 2, RValue(-2.0));  // a string element turned real
    CVariableList copy;
    // The copy keeps "abc" after l's element 3 changes.
    copy.Assign(l);
    l.SetVar(100000, 3, RValue(std::string("changed")));
    RValue v;
    ASSERT_TRUE(copy.GetVar(100000, 3, v));
    EXPECT_EQ(v.kind, 1);
    EXPECT_EQ(v.str, "abc");
    CStream s;
    copy.SaveToStream(s);
    s.SetPosition(0);
    CVariableList back;
    ASSERT_TRUE(back.LoadFromStream(s));
    ASSERT_TRUE(back.GetVar(100000, 3, v));
    EXPECT_EQ(v.str, "abc");
    ASSERT_TRUE(back.GetVar(100000, 2, v));
    EXPECT_EQ(v.kind, 0);
    EXPECT_EQ(v.val, -2);
    ASSERT_TRUE(back.GetVar(100000, 2 * 32000 + 1, v));
    EXPECT_EQ(v.val, 7);
    CStream again;
    // Saving the loaded list again yields the same bytes.
    back.SaveToStream(again);
    EXPECT_EQ(again.Bytes(), s.Bytes());
}

TEST(Globals, RecordRestoresValuesArraysAndFlags) {
    ScriptWorld w;
    // gv is declared with globalvar, while m and r are global. entries. The element [2, 3] is
    // index 2 * 32000 + 3.
    ASSERT_TRUE(w.Run("globalvar gv; gv = \"s\"; global.m[2, 3] = 4; global.r = 1.5").ok);
    int gv = Variable_GetIndex("gv");
    CStream s;
    Variable_SaveGlobals(s);
    Variable_ResetGlobals();
    EXPECT_FALSE(Variable_IsGlobal(gv));
    s.SetPosition(0);
    ASSERT_TRUE(Variable_LoadGlobals(s));
    EXPECT_TRUE(Variable_IsGlobal(gv));
    EXPECT_EQ(w.Global("gv").str, "s");
    EXPECT_EQ(w.Global("m", 2 * 32000 + 3).val, 4);
    EXPECT_EQ(w.Global("r").val, 1.5);
    // wrong versions report failure and change nothing
    CStream bad;
    // 701 is not the outer version 700, so loading fails. An outer 700 with an inner 439 fails
    // too, and r still reads 1.5.
    bad.WriteInteger(701);
    bad.SetPosition(0);
    EXPECT_FALSE(Variable_LoadGlobals(bad));
    CStream inner;
    inner.WriteInteger(700);
    inner.WriteInteger(439);
    inner.SetPosition(0);
    EXPECT_FALSE(Variable_LoadGlobals(inner));
    EXPECT_EQ(w.Global("r").val, 1.5);
}

TEST(Globals, DeclaringGrowsTheFlags) {
    Variable_ResetGlobals();
    // Reset leaves 10000 flags. Declaring 115000 grows them to 16000, while 99999 changes nothing.
    EXPECT_EQ(DeclaredGlobal.size(), 10000u);
    Variable_DeclareGlobal(99999);  // below user ids: ignored
    Variable_DeclareGlobal(115000);
    EXPECT_EQ(DeclaredGlobal.size(), 16000u);
    EXPECT_TRUE(Variable_IsGlobal(115000));
    EXPECT_FALSE(Variable_IsGlobal(114999));
    EXPECT_FALSE(Variable_IsGlobal(5000000));
    EXPECT_EQ(GlobalVariables.Find(115000), 0);
}

TEST(BuiltInVariables, TableNamesAndLimit) {
    Variable_ClearBuiltIns();
    // After clearing, rows take ids in the order added: x is 0 and id is 1. id has no setter and
    // false as its last argument, and assigning to it fails below.
    int x = Variable_AddBuiltIn(
        "x",
        [](CInstance* i, int, RValue& v) {
            v = RValue(i->i_x);
            return true;
        },
        [](CInstance* i, int, const RValue& v) {
            i->SetPosition(v.val, i->i_y);
            return true;
        },
        true);
    int id = Variable_AddBuiltIn(
        "id",
        [](CInstance* i, int, RValue& v) {
            v = RValue(double(i->i_id));
            return true;
        },
        nullptr, false);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Variable_FindBuiltIn("id"), 1);
    EXPECT_EQ(Variable_FindBuiltIn("ID"), -1);
    EXPECT_EQ(Variable_GetBuiltInName(7), "<unknown built-in variable>");
    EXPECT_EQ(Variable_GetUserName(99), "<unknown variable>");
    EXPECT_EQ(Variable_GetName(1), "id");
    ScriptWorld w;
    CInstance* a = w.Add(0, 3, 4);
    auto r = w.Run("x = 10; r = x + id", a);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(a->i_x, 10);
    EXPECT_EQ(w.Get(a, "r").val, 10 + a->i_id);
    r = w.Run("id = 5", a);
    EXPECT_NE(r.error.find("Cannot assign to the variable"), std::string::npos);
    // global.x is a separate entry, not the built-in variable
    ASSERT_TRUE(w.Run("global.x = 77", a).ok);
    EXPECT_EQ(a->i_x, 10);
    // Once the table is filled to kMaxBuiltInVariables, one more add returns 0 and the count stays
    // at the limit.
    for (int k = Variable_BuiltInCount(); k < kMaxBuiltInVariables; ++k)
        Variable_AddBuiltIn("row" + std::to_string(k), nullptr, nullptr, false);
    EXPECT_EQ(Variable_AddBuiltIn("too_many", nullptr, nullptr, false), 0);
    EXPECT_EQ(Variable_BuiltInCount(), kMaxBuiltInVariables);
}

TEST(ById, ReadAndWriteObjectsAllAndIds) {
    ScriptWorld w;
    CInstance* a = w.Add(1);
    CInstance* b = w.Add(2);
    int v = Variable_GetIndex("v");
    // -3 writes every instance, and 2 writes the instances of object 2. An object or id with no
    // instance still succeeds, while -4 fails.
    EXPECT_TRUE(Variable_SetById(-3, v, 0, RValue(1.0)));
    EXPECT_EQ(w.Get(a, "v").val, 1);
    EXPECT_EQ(w.Get(b, "v").val, 1);
    EXPECT_TRUE(Variable_SetById(2, v, 0, RValue(2.0)));
    EXPECT_EQ(w.Get(b, "v").val, 2);
    EXPECT_TRUE(Variable_SetById(50, v, 0, RValue(3.0)));  // no instance: success, nothing changes
    EXPECT_TRUE(Variable_SetById(999999, v, 0, RValue(3.0)));
    EXPECT_FALSE(Variable_SetById(-4, v, 0, RValue(3.0)));
    RValue out;
    // Reads by instance id succeed. Ids with no instance fail, and so does a marked instance.
    EXPECT_TRUE(Variable_GetById(b->i_id, v, 0, out));
    EXPECT_EQ(out.val, 2);
    EXPECT_TRUE(Variable_GetById(a->i_id, v, 0, out));  // the remembered positions swap
    EXPECT_TRUE(Variable_GetById(b->i_id, v, 0, out));
    EXPECT_EQ(out.val, 2);
    EXPECT_FALSE(Variable_GetById(50, v, 0, out));
    EXPECT_FALSE(Variable_GetById(999999, v, 0, out));
    a->i_marked = true;
    EXPECT_FALSE(Variable_GetById(a->i_id, v, 0, out));
    EXPECT_TRUE(Variable_GetById(-3, v, 0, out));  // the first unmarked instance: b
    EXPECT_EQ(out.val, 2);
    // The hook makes object 2 a child of 1. After the recursive update, object 1 counts two
    // instances recursively and one directly, and a write to object 1 reaches b but skips the
    // marked a. The hooks are global and are reset at the end.
    Room_ObjectHooks.parent = [](int obj) { return obj == 2 ? 1 : -1; };
    w.Room().Obj_Update_Recursive();
    EXPECT_EQ(w.Room().Obj_Number_Recursive(1), 2);
    EXPECT_EQ(w.Room().Obj_Number(1), 1);
    EXPECT_TRUE(Variable_SetById(1, v, 0, RValue(4.0)));
    EXPECT_EQ(w.Get(b, "v").val, 4);
    EXPECT_EQ(w.Get(a, "v").val, 1);  // marked
    Room_ObjectHooks = RRoomObjectHooks();
}

TEST(Room, DeactivationMovesInstancesAndRemovalCompacts) {
    // Ids come in order. Deactivated instances leave the active list, so object 0 counts none, and
    // a reactivated one is appended last.
    CRoom room;
    CInstance* a = room.AddInstance(0, 0, 0);
    CInstance* b = room.AddInstance(0, 0, 0);
    CInstance* c = room.AddInstance(0, 0, 1);
    EXPECT_EQ(b->i_id, a->i_id + 1);
    a->i_deactivated = true;
    b->i_deactivated = true;
    room.UpdateActive();
    EXPECT_EQ(room.Number(), 1);
    EXPECT_EQ(room.Number_Deact(), 2);
    EXPECT_EQ(room.Obj_Number(0), 0);
    a->i_deactivated = false;
    room.UpdateActive();
    EXPECT_EQ(room.Instance(1), a);  // reactivated at the end
    // RemoveMarked drops c: one active instance is left, object 1 has none, and index 5 is out of
    // range, giving null.
    c->i_marked = true;
    room.RemoveMarked();
    EXPECT_EQ(room.Number(), 1);
    EXPECT_EQ(room.Obj_Number(1), 0);
    EXPECT_EQ(room.Instance(5), nullptr);
    EXPECT_EQ(room.Obj_Instance(0, 0), a);
}

}  // namespace
