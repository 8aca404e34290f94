// The script, path, time line, object and room rows of the resource family:
// answers for existing and missing resources, code added to events and
// moments (also from inside the event it changes), parents, and room
// resources edited apart from the running room.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Function_Resource_World.h"
#include "core/Action_Class.h"
#include "core/Event_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Handle_Others.h"

namespace {

class ResourceModel : public ResourceWorld {
protected:
    void SetUp() override {
        ResourceWorld::SetUp();
        // Objects 0 (child of 1), 1 and 2; slot 3 empty.
        for (int i = 0; i < 4; ++i) Object_Append(std::make_unique<CObject>(), "obj" + std::to_string(i));
        Object_Get(0)->o_parent = 1;
        Object_Get(2)->o_depth = -7;
        Object_Delete(3);
        // Path 0 with three points.
        Path_Registry.Append(std::make_unique<CPath>(), "pth");
        // Points (0, 5, 100), (10, 5, 101) and (20, 5, 102); as a closed path their length is 10 +
        // 10 + 20 = 40.
        for (int i = 0; i < 3; ++i) Path_Get(0)->AddPoint(10.0 * i, 5, 100 + i);
        TimeLine_Registry.Append(std::make_unique<CTimeLine>(), "tl");
        Room_Registry.Append(std::make_unique<CRoom>(), "rm");
        auto back = std::make_unique<CBackground>();
        back->SetBitmap(TBitmap32(4, 4, 0xFF000000u));
        Background_Registry().Append(std::move(back), "bg");
        AddScript("scr_text", "return \"got \" + string(argument0 + argument1)");
        AddScript("scr_count", "return argument_count + argument14");
        // Run once every object is in place; the event tests then check that object_event_add and
        // object_event_clear keep the lists that ObjectLists_Get reads current.
        ObjectLists_Build();
    }
    static int AddScript(const std::string& name, const std::string& text) {
        auto script = std::make_unique<CScript>();
        script->SetText(text);
        // A script that fails to compile fails the test and prints ErrorText.
        EXPECT_TRUE(script->Compile()) << ErrorText;
        const int index = Script_Registry.Append(std::move(script), name);
        Script_InstallHooks();
        return index;
    }
};

TEST_F(ResourceModel, AnswersForExistingAndMissingResources) {
    // script_execute(0, 1, 2) gives "got " + string(3). Script 1 with 15 arguments gives
    // argument_count 15 + argument14 15 = 30. path_get_x(0, 0.25) is 10 along the length of 40,
    // the end of the first leg at x = 10.
    const Case cases[] = {
        {"script_exists(1)", 1, ""},
        {"script_exists(2)", 0, ""},
        {"script_get_name(0)", S("scr_text"), ""},
        {"script_name(5)", S("<undefined>"), ""},
        {"script_get_text(1)", S("return argument_count + argument14"), ""},
        {"script_get_text(2)", S(""), ""},
        {"script_execute(0, 1, 2)", S("got 3"), ""},
        {"script_execute(1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)", 30, ""},
        // without arguments script 0, not the one the call before named
        {"script_execute()", S("got 0"),
         "Illegal argument count calling script \"scr_text\".\rScript requires 2 arguments, 0 have been supplied."},
        {"script_execute(2, 1)", 0, "Trying to execute non-existing script."},
        {"path_exists(0)", 1, ""},
        {"path_name(0)", S("pth"), ""},
        {"path_get_name(1)", S("<undefined>"), ""},
        {"path_get_number(0)", 3, ""},
        {"path_get_length(0)", 40, ""},  // closed: back to the start
        {"path_get_kind(0)", 0, ""},
        {"path_get_closed(0)", 1, ""},
        {"path_get_precision(0)", 4, ""},
        {"path_get_point_x(0, 2)", 20, ""},
        {"path_get_point_y(0, 1)", 5, ""},
        {"path_get_point_speed(0, 1)", 101, ""},
        {"path_get_point_x(0, 7)", 0, ""},
        {"path_get_point_speed(0, 7)", 1, ""},
        {"path_get_point_speed(0, -1)", 1, ""},
        {"path_get_x(0, 0.25)", 10, ""},
        {"path_get_number(1)", -1, ""},
        {"path_get_point_x(1, 0)", -1, ""},
        {"path_get_x(1, 0.5)", -1, ""},
        {"path_duplicate(1)", 0, "Trying to duplicate non-existing path."},
        {"path_assign(0, 1)", 0, "Error assigning a path."},
        {"path_append(1, 0)", 0, "Appending to non-existing path."},
        {"path_append(0, 1)", 0, "Appending a non-existing path."},
        {"path_delete(1)", 0, "Trying to delete non-existing path."},
        {"path_add_point(1, 0, 0, 100)", 0, ""},
        {"timeline_exists(0)", 1, ""},
        {"timeline_get_name(0)", S("tl"), ""},
        {"timeline_name(1)", S("<undefined>"), ""},
        {"timeline_delete(1)", 0, "Trying to delete non-existing timeline."},
        {"timeline_clear(1)", 0, ""},
        {"timeline_moment_add(1, 0, \"x = 1\")", 0, ""},
        {"object_exists(2)", 1, ""},
        {"object_exists(3)", 0, ""},
        {"object_name(1)", S("obj1"), ""},
        {"object_get_name(3)", S("<undefined>"), ""},
        {"object_get_depth(2)", -7, ""},
        {"object_get_parent(0)", 1, ""},
        {"object_get_parent(1)", -1, ""},
        {"object_get_visible(2)", 1, ""},
        {"object_get_solid(3)", -1, ""},
        {"object_get_sprite(3)", -1, ""},
        {"object_is_ancestor(0, 1)", 1, ""},
        {"object_is_ancestor(1, 0)", 0, ""},
        {"object_is_ancestor(0, 0)", 0, ""},
        {"object_is_ancestor(3, 1)", -1, ""},
        {"object_set_depth(3, 5)", 0, ""},
        {"object_delete(3)", 0, "Trying to delete non-existing object."},
        {"room_exists(0)", 1, ""},
        {"room_get_name(0)", S("rm"), ""},
        {"room_name(1)", S("<undefined>"), ""},
        {"room_duplicate(1)", 0, "Trying to duplicate non-existing room."},
        {"room_assign(0, 1)", 0, "Error assigning a room."},
        {"room_assign(5, 0)", 0, "Error assigning a room."},
        {"room_instance_add(1, 0, 0, 0)", -1, ""},
        {"room_set_width(1, 100)", 0, ""},
        {"room_tile_add(1, 0, 0, 0, 4, 4, 0, 0, 0)", -1, ""},
        {"room_tile_add_ext(1, 0, 0, 0, 4, 4, 0, 0, 0, 1, 1, 1)", 0, ""},
        {"room_tile_add(0, 1, 0, 0, 4, 4, 0, 0, 0)", -1, "Background does not exist."},
        {"room_tile_add_ext(0, 1, 0, 0, 4, 4, 0, 0, 0, 1, 1, 1)", 0, "Background does not exist."},
    };
    // Each case is checked in turn, so the cases that change nothing must leave the fixture as it
    // was for the cases after them.
    for (const Case& c : cases) Check(c);
}

TEST_F(ResourceModel, PathsAreBuiltAndChanged) {
    // The next path index is 1, and its generated name is "__newpath1".
    EXPECT_EQ(Num("path_add()"), 1);
    EXPECT_EQ(Str("path_get_name(1)"), "__newpath1");
    // The points become (0, 0), then (10, 10) inserted at 1, then (30, 0). A precision of 20 reads
    // back as 8 and kind 3 reads back as 0.
    Run("path_add_point(1, 0, 0, 50); path_add_point(1, 30, 0, 50); path_insert_point(1, 1, 10, 10, 80);"
        "path_set_precision(1, 20); path_set_kind(1, 3); path_set_closed(1, 0)");
    EXPECT_EQ(Num("path_get_number(1)"), 3);
    EXPECT_EQ(Num("path_get_point_y(1, 1)"), 10);
    EXPECT_EQ(Num("path_get_precision(1)"), 8);
    EXPECT_EQ(Num("path_get_kind(1)"), 0);
    EXPECT_EQ(Num("path_get_closed(1)"), 0);
    // Leaves the open path (0, 0) to (10, 0), whose length is 10.
    Run("path_change_point(1, 1, 10, 0, 80); path_delete_point(1, 2)");
    EXPECT_EQ(Num("path_get_length(1)"), 10);
    Run("path_shift(1, 5, 1); path_scale(1, 2, 1)");
    EXPECT_EQ(Num("path_get_point_x(1, 1)"), 20);
    // At position 1, the path's end, the speed is the last point's 80.
    EXPECT_EQ(Num("path_get_speed(1, 1)"), 80);
    Run("path_append(1, 0)");
    // Path 0's 3 points are appended to the 2 already there, giving 5.
    EXPECT_EQ(Num("path_get_number(1)"), 5);
    Run("path_reverse(1)");
    // After the reverse, the first point is path 0's last point, which has x = 20.
    EXPECT_EQ(Num("path_get_point_x(1, 0)"), 20);
    EXPECT_EQ(Num("path_duplicate(1)"), 2);
    Run("path_clear_points(1)");
    EXPECT_EQ(Num("path_get_number(1)"), 0);
    // Clearing path 1 leaves its earlier copy, path 2, with all 5 points.
    EXPECT_EQ(Num("path_get_number(2)"), 5);
    Run("path_assign(1, 0)");
    EXPECT_EQ(Num("path_get_number(1)"), 3);
    // Assigning copies path 0's 3 points but keeps the target's own name.
    EXPECT_EQ(Str("path_get_name(1)"), "__newpath1");
    EXPECT_EQ(Num("path_delete(2)"), 1);
    EXPECT_EQ(Num("path_exists(2)"), 0);
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceModel, CodeAddedToMomentsAndEventsRuns) {
    EXPECT_EQ(Num("timeline_add()"), 1);
    // Two actions at step 5 and one at step 2. Moments are kept sorted by step, so index 0 is step
    // 2 and index 1 is step 5.
    Run("timeline_moment_add(0, 5, \"global.log += 'a'\"); timeline_moment_add(0, 5, \"global.log += 'b'\");"
        "timeline_moment_add(0, 2, \"global.log += 'c'\")");
    CTimeLine* tl = TimeLine_Get(0);
    ASSERT_EQ(tl->Count(), 2);
    EXPECT_EQ(tl->Step(0), 2);
    EXPECT_EQ(tl->Event(1)->Count(), 2);  // two actions in one moment
    CInstance* inst = world_->Add(2);
    Run("global.log = \"\"");
    // Runs moment index 1, the one at step 5, whose two actions append "a" and then "b".
    Event_PerformMoment(inst, inst, 0, 1);
    EXPECT_EQ(world_->Global("log").str, "ab");
    // Clearing step 9, which has no moment, changes nothing and reports nothing.
    Run("timeline_moment_clear(0, 5); timeline_moment_clear(0, 9)");
    EXPECT_EQ(tl->Count(), 1);
    Run("timeline_clear(0)");
    EXPECT_EQ(tl->Count(), 0);

    // An object's event: created, compiled, listed for the step's dispatch.
    Run("object_event_add(2, 3, 0, \"global.log += 's'\")");
    ASSERT_NE(Object_Get(2)->GetEventDirect(3, 0), nullptr);
    // Event type 3, number 0 is listed for object 2 only.
    EXPECT_EQ(ObjectLists_Get(3, 0), std::vector<int>{2});
    // Events that do not exist are not made.
    Run("object_event_add(2, 12, 0, \"x = 1\"); object_event_add(2, 3, -1, \"x = 1\"); object_event_add(3, 3, 0, "
        "\"\")");
    Run("global.log = \"\"");
    Event_Perform(inst, inst, 3, 0);
    EXPECT_EQ(world_->Global("log").str, "s");
    // The child inherits the parent's new event.
    Run("object_event_add(1, 3, 1, \"global.log += 'p'\")");
    // Object 0 is object 1's child, so adding the event to the parent lists both of them.
    EXPECT_EQ(ObjectLists_Get(3, 1), (std::vector<int>{0, 1}));
    Run("object_event_clear(2, 3, 0); object_event_clear(2, 3, 9)");
    EXPECT_EQ(Object_Get(2)->GetEventDirect(3, 0), nullptr);
    EXPECT_TRUE(ObjectLists_Get(3, 0).empty());
    EXPECT_EQ(Reported(), "");
}

TEST_F(ResourceModel, CodeMayChangeOrDeleteWhatRunsIt) {
    // Each event removes itself (or its owner) while it runs; what it ran
    // stays valid until the step is over.
    CInstance* inst = world_->Add(2);
    // Runs add 1, 10, 100 and 1000 in turn. Each runs at most once, so n becomes 1111 only if each
    // of them ran exactly once.
    Run("object_event_add(2, 3, 0, \"object_event_clear(2, 3, 0); global.n += 1\")");
    Run("object_event_add(2, 3, 1, \"object_delete(2); global.n += 10\")");
    Run("timeline_moment_add(0, 0, \"timeline_clear(0); global.n += 100\")");
    Run("timeline_moment_add(0, 1, \"timeline_delete(0); global.n += 1000\")");
    Run("global.n = 0");
    Event_Perform(inst, inst, 3, 0);
    // The first call cleared the event, so this call adds nothing.
    Event_Perform(inst, inst, 3, 0);  // gone now
    Event_PerformMoment(inst, inst, 0, 0);
    EXPECT_EQ(TimeLine_Get(0)->Count(), 0);
    // After the clear, this step-1 moment is the only one, so index 0 below runs it.
    Run("timeline_moment_add(0, 1, \"timeline_delete(0); global.n += 1000\")");
    Event_PerformMoment(inst, inst, 0, 0);
    Event_Perform(inst, inst, 3, 1);
    EXPECT_EQ(world_->Global("n").val, 1111);
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_FALSE(TimeLine_Exists(0));
    // Frees what the deletions above retired, the point at which the end of the step would free
    // it.
    Event_FreeRetired();

    // The step's dispatch walks the lists of objects having the event while
    // each event rebuilds them, here longer than before.
    world_->Add(1);
    world_->Add(0);
    // Each run adds a fresh object that has the same event. The instances of 0 and 1 run it twice,
    // giving objects 4 and 5, after deleted 2 and empty 3.
    Run("object_event_add(1, 3, 2, \"object_event_add(object_add(), 3, 2, 'global.n += 1')\")");
    Run("global.n = 0");
    Handle_Dispatch(3, 2);
    EXPECT_EQ(ObjectLists_Get(3, 2), (std::vector<int>{0, 1, 4, 5}));
    // n stays 0: the new objects have no instances, and none of their events ran during this
    // dispatch.
    EXPECT_EQ(world_->Global("n").val, 0);
}

TEST_F(ResourceModel, ParentsWithoutCycles) {
    // Object 3's slot is empty, so setting its parent answers 0 with no error. A parent of -0.6
    // clears object 0's parent, and object 2 then no longer descends from 1.
    const Case cases[] = {
        {"object_set_parent(1, 0)", 0, "Creating a cycle in the parent relation."},  // 0 is 1's child
        {"object_set_parent(2, 2)", 0, "Creating a cycle in the parent relation."},
        {"object_set_parent(2, 3)", 0, "Setting a non-existing parent."},
        {"object_set_parent(3, 1)", 0, ""},
        {"object_set_parent(2, 0)", 0, ""},
        {"object_is_ancestor(2, 1)", 1, ""},
        {"object_set_parent(1, 2)", 0, "Creating a cycle in the parent relation."},  // 2 descends from 1
        {"object_get_parent(1)", -1, ""},
        {"object_set_parent(0, -0.6)", 0, ""},
        {"object_get_parent(0)", -1, ""},
        {"object_is_ancestor(2, 1)", 0, ""},
    };
    for (const Case& c : cases) Check(c);
    // The running room's instances of 2 are found as instances of 0 again.
    CInstance* inst = world_->Add(2);
    Run("object_set_parent(2, 1)");
    // After reparenting, the running room counts the instance of 2 under object 1.
    ASSERT_EQ(world_->Room().Obj_Number_Recursive(1), 1);
    EXPECT_EQ(world_->Room().Obj_Instance_Recursive(1, 0), inst);
}

TEST_F(ResourceModel, ObjectFields) {
    // Fractions are converted: 0.5 sets solid, 0.4 clears visible and a depth of 2.5 becomes 2.
    // Sprite 4 does not exist but is still stored.
    Run("object_set_sprite(2, 4); object_set_solid(2, 0.5); object_set_visible(2, 0.4);"
        "object_set_depth(2, 2.5); object_set_persistent(2, 1); object_set_mask(2, 3)");
    const CObject* o = Object_Get(2);
    EXPECT_EQ(o->o_spriteindex, 4);
    EXPECT_TRUE(o->o_solid);
    EXPECT_FALSE(o->o_visible);
    EXPECT_EQ(o->o_depth, 2);
    EXPECT_TRUE(o->o_persistent);
    EXPECT_EQ(Num("object_get_mask(2)"), 3);
    EXPECT_EQ(Num("object_get_solid(2)"), 1);
    // The next object index is 4, after objects 0..2 and the empty slot 3.
    EXPECT_EQ(Num("object_add()"), 4);
    EXPECT_EQ(Str("object_get_name(4)"), "__newobject4");
    EXPECT_EQ(Num("object_delete(4)"), 1);
    EXPECT_EQ(Num("object_exists(4)"), 0);
}

TEST_F(ResourceModel, RoomResourcesAreEditedNotTheRunningRoom) {
    // A width of 800.5 is stored as 800. A show-colour argument of 0 clears r_showcolor while the
    // colour 255 is kept.
    Run("room_set_width(0, 800.5); room_set_height(0, 300); room_set_caption(0, \"Hi\"); room_set_persistent(0, 1);"
        "room_set_code(0, \"x = 1\"); room_set_background_color(0, 255, 0); room_set_view_enabled(0, 1)");
    CRoom* rm = Room_Get(0);
    EXPECT_EQ(rm->r_width, 800);
    EXPECT_EQ(rm->r_height, 300);
    EXPECT_EQ(rm->r_caption, "Hi");
    EXPECT_TRUE(rm->r_persistent);
    EXPECT_EQ(rm->r_code, "x = 1");
    EXPECT_EQ(rm->r_color, 255);
    EXPECT_FALSE(rm->r_showcolor);
    EXPECT_TRUE(rm->r_enableviews);
    // The running room still has width 640, so only the resource was edited.
    EXPECT_EQ(world_->Room().r_width, 640);  // the running room is a copy

    // These preset values show which fields room_set_background overwrites: xscale goes back to 1
    // while blend is kept.
    rm->Back(2)->xscale = 3;
    rm->Back(2)->blend = 0x123456;
    Run("room_set_background(0, 2, 1, 1, 0, 10, 20, 0, 1, 1.5, -2, 0.5);"
        "room_set_background(0, 8, 1, 1, 0, 99, 99, 0, 0, 0, 0, 1)");
    const CBack& b = *rm->Back(2);
    EXPECT_TRUE(b.visible && b.foreground && !b.htiled && b.vtiled);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.vspeed, -2);
    EXPECT_EQ(b.alpha, 0.5);
    EXPECT_EQ(b.xscale, 1);
    EXPECT_EQ(b.blend, 0x123456);
    for (int i = 0; i < 8; ++i) {
        if (i != 2) {
            EXPECT_EQ(rm->Back(i)->x, 0) << i;
        }
    }

    rm->View(7)->angle = 30;
    // An xview of 10.5 reads back as 10. Angle 30 is not among the arguments and is kept, and view
    // -1 is ignored.
    Run("room_set_view(0, 7, 1, 10.5, 20, 300, 200, 0, 0, 600, 400, 32, 40, -1, 5, 2);"
        "room_set_view(0, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)");
    const CView& v = *rm->View(7);
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 10);
    EXPECT_EQ(v.wport, 600);
    EXPECT_EQ(v.vborder, 40);
    EXPECT_EQ(v.vspeed, 5);
    EXPECT_EQ(v.index, 2);
    EXPECT_EQ(v.angle, 30);

    // Instance ids in a room resource start at 100001 and count up.
    const double id1 = Num("room_instance_add(0, 16, 32, 2)");
    const double id2 = Num("room_instance_add(0, 0, 0, 1)");
    EXPECT_EQ(id1, 100001);
    EXPECT_EQ(id2, 100002);
    EXPECT_EQ(Num("room_instance_add(0, 0, 0, 3)"), -1);           // no such object
    EXPECT_EQ(Num("room_instance_add(0, 0, 0, 2000000000)"), -1);  // no such object
    ASSERT_EQ(rm->Number(), 2);
    EXPECT_EQ(rm->Instance(0)->i_x, 16);
    // The instances go into the resource only; the running room has none.
    EXPECT_EQ(world_->Room().Number(), 0);
    Run("room_instance_clear(0)");
    EXPECT_EQ(rm->Number(), 0);

    // Tile ids start at 10000001. x 10.5 is kept as is, while the width 3.5 becomes 4.
    EXPECT_EQ(Num("room_tile_add(0, 0, 1, 2, 3.5, 4, 10.5, 20, -5)"), 10000001);
    EXPECT_EQ(Num("room_tile_add_ext(0, 0, 0, 0, 4, 4, 0, 0, 0, 2, 3, 0.25)"), 10000002);
    ASSERT_EQ(rm->TileNumber(), 2);
    const RTile t = rm->GetTile(0);
    EXPECT_EQ(t.xo, 1);
    EXPECT_EQ(t.w, 4);  // 3.5 rounds to even
    EXPECT_EQ(t.x, 10.5);
    EXPECT_EQ(t.depth, -5);
    // room_tile_add sets no scale or blend, so the tile gets xscale 1 and white blend 0xFFFFFF.
    EXPECT_EQ(t.xscale, 1);
    EXPECT_EQ(t.blend, 0xFFFFFF);
    EXPECT_EQ(rm->GetTile(1).yscale, 3);
    EXPECT_EQ(rm->GetTile(1).alpha, 0.25);
    Run("room_tile_clear(0)");
    EXPECT_EQ(rm->TileNumber(), 0);

    EXPECT_EQ(Num("room_add()"), 1);
    EXPECT_EQ(Str("room_get_name(1)"), "__newroom1");
    // The copy at index 2 carries the caption "Hi" set above.
    EXPECT_EQ(Num("room_duplicate(0)"), 2);
    EXPECT_EQ(Room_Get(2)->r_caption, "Hi");
    Run("room_assign(1, 0)");
    EXPECT_EQ(Room_Get(1)->r_width, 800);
    // Assigning copies room 0's width but keeps the target's generated name.
    EXPECT_EQ(Str("room_get_name(1)"), "__newroom1");
    EXPECT_EQ(Reported(), "");
}

}  // namespace
