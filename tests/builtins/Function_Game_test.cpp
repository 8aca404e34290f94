// The motion, collision, instance, room and game built-ins called from
// compiled code in a small world of objects with events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../script/ScriptWorld.h"
#include "builtins/Function_Families.h"
#include "builtins/Function_Game.h"
#include "builtins/Function_Math.h"
#include "core/Action_Class.h"
#include "core/Event_Class.h"
#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Function.h"
#include "script/Variable_Instance.h"
#include "tests/support/Test_Reset.h"

namespace {

// Fixture in which each test starts from a reset runtime with only the math and game built-ins
// registered, a fresh ScriptWorld whose room holds the instances, and one 8x8 sprite in box8_.
// TearDown destroys the world before resetting the runtime again, so no instance outlives the
// test.
class GameFns : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the function table is cleared and refilled, so the ids that
        // RowsInTheirOrder checks start from a known table. Math rows go in before game rows,
        // which places move_random after them.
        testrun::ResetRuntime();
        Function_Clear();
        Function_Math_Register();
        Function_Game_Register();
        // RowsInTheirOrder counts every row from move_random to the end of the table as a game
        // row. Nothing registered after Function_Game_Register may therefore add rows to the
        // function table.
        Variable_Instance_Register();  // once per process
        Object_InstallHooks();
        world_ = std::make_unique<ScriptWorld>();
        // With error display and logging off, a failing built-in such as instance_create of a
        // missing object does not stop the test. The test checks the message in Error_Last
        // instead.
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        // Objects that use this sprite get a bounding box from x to x + 7. The distance, placement
        // and region tests below depend on that width.
        box8_ = AddSprite(8, 8);
    }
    void TearDown() override {
        world_.reset();
        testrun::ResetRuntime();
    }
    // Builds a one-frame sprite of the given size filled with one colour, computes its mask and
    // returns its index in the sprite registry.
    static int AddSprite(int w, int h) {
        auto spr = std::make_unique<CSprite>();
        spr->AppendFrame(TBitmap32(w, h, 0xFF000000u));
        spr->ComputeMask(false, 1, TRect{0, 0, 0, 0}, 1, 0);
        return Sprite_Registry().Append(std::move(spr), "spr");
    }
    // An object with a sprite, solidity, a parent and code for its create
    // and destroy events.
    int AddObject(int sprite, bool solid, const std::string& create = "", const std::string& destroy = "",
                  int parent = -1) {
        // Each call makes a new object. Its index is what script code passes as the object
        // argument.
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        obj->o_parent = parent;
        // Event 0 holds the create code and event 1 the destroy code. An empty string leaves that
        // event out, so the object runs no code for it.
        if (!create.empty()) obj->CreateEvent(0, 0)->AddAction(CAction::CreateCode(create));
        if (!destroy.empty()) obj->CreateEvent(1, 0)->AddAction(CAction::CreateCode(destroy));
        // Compiling here makes a syntax error in the test's event code fail the test at its
        // source, not later when the event runs.
        EXPECT_TRUE(obj->Compile());
        // The name "obj" plus the current count gives each object a distinct name within the test.
        int index = Object_Append(std::move(obj), "obj" + std::to_string(Object_Count()));
        // The event lists are rebuilt after each append and before any instance of the new object
        // is created.
        Event_ListsChanged();
        return index;
    }
    // Runs code with optional self and other instances. A failure is recorded with the code and
    // the error text, but the result is still returned so the test goes on.
    ScriptWorld::Result Run(const std::string& code, CInstance* self = nullptr, CInstance* other = nullptr) {
        auto r = world_->Run(code, self, other);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
        return r;
    }
    // Like Run, but returns the numeric value of the expression. On failure it returns whatever
    // value the result holds.
    double Eval(const std::string& code, CInstance* self = nullptr, CInstance* other = nullptr) {
        auto r = world_->Eval(code, self, other);
        EXPECT_TRUE(r.ok) << code << ": " << r.error;
        return r.value.val;
    }
    // Lists the active instances in the room's own order, as id minus 100000. The first instance
    // created in a test reads as 1. The order matters because activation appends instances to the
    // end.
    std::vector<int> ActiveIds() {
        std::vector<int> v;
        for (const auto& p : Room().r_instance) v.push_back(p->i_id - 100000);
        return v;
    }
    // The same for the list of deactivated instances, again in list order.
    std::vector<int> DeactIds() {
        std::vector<int> v;
        for (const auto& p : Room().r_instance_deact) v.push_back(p->i_id - 100000);
        return v;
    }
    CRoom& Room() { return world_->Room(); }

    std::unique_ptr<ScriptWorld> world_;
    int box8_ = -1;
};

// The sampled names must have strictly rising ids, which checks the order of the game rows within
// the full table.
TEST_F(GameFns, RowsInTheirOrder) {
    const char* names[] = {"move_random",
                           "place_free",
                           "path_end",
                           "collision_point",
                           "collision_line",
                           "instance_find",
                           "instance_activate_region",
                           "room_goto",
                           "game_save",
                           "transition_define",
                           "sleep",
                           "Pemmo_GetPlatform",
                           "Pemmo_GetDevice"};
    int last = -1;
    for (const char* n : names) {
        int id = -1;
        ASSERT_TRUE(Function_Find(n, id)) << n;
        EXPECT_GT(id, last) << n;
        last = id;
    }
    int first = -1, planning = 0;
    Function_Find("move_random", first);
    // A name counts as a planning row when "mp_" is its prefix; rfind with start 0 only matches at
    // position 0.
    for (int k = first; k < Function_Count(); ++k) planning += Function_Get(k).f_name.rfind("mp_", 0) == 0;
    // The non-planning game rows number 64. The table of 83 rows below has 19 "mp_" rows, and 64 +
    // 19 = 83, so every row from move_random onward is a game row.
    EXPECT_EQ(Function_Count() - first, 64 + planning);
    int b = -1, bs = -1, bc = -1;
    Function_Find("move_bounce", b);
    Function_Find("move_bounce_solid", bs);
    Function_Find("collision_rectangle", bc);
    // The bounce built-ins named here share one routine, so they differ only in how that routine
    // is called.
    EXPECT_EQ(Function_Get(b).f_routine, Function_Get(bs).f_routine);
    EXPECT_EQ(Function_Get(bc).f_argnumb, 7);
    // The sum of the two calls is expected to be 0.
    EXPECT_EQ(Eval("Pemmo_GetPlatform() + Pemmo_GetDevice()"), 0);
}

// With only the game built-ins registered, their rows take ids 0 to 82. Each id is checked for its
// name and argument count.
TEST_F(GameFns, RegistersTheEightyThreeRowsInOrder) {
    Function_Clear();
    Function_Game_Register();
    const std::vector<std::pair<std::string, int>> rows = {{"move_random", 2},
                                                           {"place_free", 2},
                                                           {"place_empty", 2},
                                                           {"place_meeting", 3},
                                                           {"place_snapped", 2},
                                                           {"move_snap", 2},
                                                           {"move_towards_point", 3},
                                                           {"move_contact", 1},
                                                           {"move_contact_solid", 2},
                                                           {"move_contact_all", 2},
                                                           {"move_outside_solid", 2},
                                                           {"move_outside_all", 2},
                                                           {"move_bounce", 1},
                                                           {"move_bounce_solid", 1},
                                                           {"move_bounce_all", 1},
                                                           {"move_wrap", 3},
                                                           {"motion_set", 2},
                                                           {"motion_add", 2},
                                                           {"distance_to_point", 2},
                                                           {"distance_to_object", 1},
                                                           {"path_start", 4},
                                                           {"path_end", 0},
                                                           {"mp_linear_step", 4},
                                                           {"mp_linear_path", 5},
                                                           {"mp_linear_step_object", 4},
                                                           {"mp_linear_path_object", 5},
                                                           {"mp_potential_settings", 4},
                                                           {"mp_potential_step", 4},
                                                           {"mp_potential_path", 6},
                                                           {"mp_potential_step_object", 4},
                                                           {"mp_potential_path_object", 6},
                                                           {"mp_grid_create", 6},
                                                           {"mp_grid_destroy", 1},
                                                           {"mp_grid_clear_all", 1},
                                                           {"mp_grid_clear_cell", 3},
                                                           {"mp_grid_clear_rectangle", 5},
                                                           {"mp_grid_add_cell", 3},
                                                           {"mp_grid_add_rectangle", 5},
                                                           {"mp_grid_add_instances", 3},
                                                           {"mp_grid_path", 7},
                                                           {"mp_grid_draw", 1},
                                                           {"collision_point", 5},
                                                           {"collision_rectangle", 7},
                                                           {"collision_circle", 6},
                                                           {"collision_ellipse", 7},
                                                           {"collision_line", 7},
                                                           {"instance_find", 2},
                                                           {"instance_exists", 1},
                                                           {"instance_number", 1},
                                                           {"instance_position", 3},
                                                           {"instance_nearest", 3},
                                                           {"instance_furthest", 3},
                                                           {"instance_place", 3},
                                                           {"instance_create", 3},
                                                           {"instance_copy", 1},
                                                           {"instance_change", 2},
                                                           {"instance_destroy", 0},
                                                           {"instance_sprite", 1},
                                                           {"position_empty", 2},
                                                           {"position_meeting", 3},
                                                           {"position_destroy", 2},
                                                           {"position_change", 4},
                                                           {"instance_deactivate_all", 1},
                                                           {"instance_deactivate_object", 1},
                                                           {"instance_deactivate_region", 6},
                                                           {"instance_activate_all", 0},
                                                           {"instance_activate_object", 1},
                                                           {"instance_activate_region", 5},
                                                           {"room_goto", 1},
                                                           {"room_goto_previous", 0},
                                                           {"room_goto_next", 0},
                                                           {"room_previous", 1},
                                                           {"room_next", 1},
                                                           {"room_restart", 0},
                                                           {"game_end", 0},
                                                           {"game_restart", 0},
                                                           {"game_load", 1},
                                                           {"game_save", 1},
                                                           {"transition_define", 2},
                                                           {"transition_exists", 1},
                                                           {"sleep", 1},
                                                           {"Pemmo_GetPlatform", 0},
                                                           {"Pemmo_GetDevice", 0}};
    ASSERT_EQ(Function_Count(), 83);
    for (int i = 0; i < 83; ++i) {
        EXPECT_EQ(Function_Get(i).f_name, rows[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(Function_Get(i).f_argnumb, rows[static_cast<std::size_t>(i)].second) << i;
    }
}

// The create code appends 'c' and the destroy code appends 'd', each followed by id minus 100000.
// The global log string therefore records which events ran, for which instance, and in what order.
TEST_F(GameFns, CreateDestroyCopyAndChange) {
    int counter =
        AddObject(box8_, false, "global.log += 'c' + string(id - 100000);", "global.log += 'd' + string(id - 100000);");
    int other = AddObject(-1, false, "global.log += 'o';");
    Run("global.log = ''");
    // The first instance in the room gets id 100001, and its create event runs during the call,
    // which leaves "c1" in the log.
    double id = Eval("instance_create(10, 20, " + std::to_string(counter) + ")");
    EXPECT_EQ(id, 100001);
    EXPECT_EQ(Error_Last, "");
    EXPECT_EQ(world_->Global("log").str, "c1");
    CInstance* a = Room().Instance(0);
    EXPECT_EQ(a->i_x, 10);
    // An object index with no object returns -4 and sets an error message, and no instance is
    // created.
    EXPECT_EQ(Eval("instance_create(0, 0, 99)"), -4);
    EXPECT_NE(Error_Last.find("Creating instance for non-existing object: 99"), std::string::npos);

    // Only the copy made with true runs its create event. That adds "c3" for id 100003, while the
    // copy made with false, id 100002, adds nothing.
    Run("v = 5; speed = 3; c = instance_copy(false); d = instance_copy(true);", a);
    EXPECT_EQ(world_->Global("log").str, "c1c3");
    ASSERT_EQ(Room().Number(), 3);
    // The copy made with false sits at position 1 and carries the caller's variable v, speed and
    // position.
    CInstance* c = Room().Instance(1);
    EXPECT_EQ(c->i_id, 100002);
    EXPECT_EQ(world_->Get(a, "c").val, 100002);
    EXPECT_EQ(world_->Get(c, "v").val, 5);
    EXPECT_EQ(c->i_speed, 3);
    EXPECT_EQ(c->i_x, 10);

    // A destroy event that destroys its own instance again does not recurse.
    int selfish = AddObject(-1, false, "", "global.log += 'x'; instance_destroy();");
    // The destroy event of this object destroys the same instance again. The single 'x' in the log
    // shows that the event ran once.
    CInstance* s = world_->Add(selfish);
    // After instance_destroy, instance_exists(self) gives 0 from within the same code.
    Run("instance_destroy(); e = instance_exists(self)", s);
    EXPECT_EQ(world_->Global("log").str, "c1c3x");
    EXPECT_EQ(world_->Get(s, "e").val, 0);

    // A change with false runs neither the destroy event of the old object nor the create event of
    // the new one, so the log stays empty.
    Run("global.log = ''; instance_change(" + std::to_string(other) + ", false)", c);
    EXPECT_EQ(world_->Global("log").str, "");
    // The changed instance is appended at the end of the room. It keeps id 100002 and the variable
    // v, while the old entry is only marked.
    CInstance* changed = Room().Instance(Room().Number() - 1);
    EXPECT_EQ(changed->i_id, 100002);
    EXPECT_EQ(changed->i_objectindex, other);
    EXPECT_EQ(world_->Get(changed, "v").val, 5);
    EXPECT_TRUE(c->i_marked);
    // A change with true runs the create event of counter. The id stays 100002, so the log reads
    // "c2".
    Run("instance_change(" + std::to_string(counter) + ", true)", changed);
    EXPECT_EQ(world_->Global("log").str, "c2");  // the other object has no destroy event
}

// Instance a is marked and therefore invisible to every query. The child instances b and c count
// for the parent through the object's recursive list.
TEST_F(GameFns, FindExistsAndNumber) {
    int parent = AddObject(-1, false);
    int child = AddObject(-1, false, "", "", parent);
    CInstance* a = world_->Add(parent);
    CInstance* b = world_->Add(child);
    CInstance* c = world_->Add(child);
    const std::string P = std::to_string(parent), C = std::to_string(child);
    a->i_marked = true;
    // Index 0 over all skips the marked a, so the first visible instance is b.
    EXPECT_EQ(Eval("instance_find(all, 0)"), b->i_id);
    EXPECT_EQ(Eval("instance_find(" + P + ", 1)"), c->i_id);
    // An index past the end, or a negative index, gives -4.
    EXPECT_EQ(Eval("instance_find(" + P + ", 2)"), -4);
    EXPECT_EQ(Eval("instance_find(" + P + ", -1)"), -4);
    // Given an instance id, only index 0 finds that instance; index 1 gives -4.
    EXPECT_EQ(Eval("instance_find(" + std::to_string(c->i_id) + ", 0)"), c->i_id);
    EXPECT_EQ(Eval("instance_find(" + std::to_string(c->i_id) + ", 1)"), -4);
    // With no calling instance, self matches nothing.
    EXPECT_EQ(Eval("instance_find(self, 0)"), -4);
    EXPECT_EQ(Eval("instance_exists(" + std::to_string(a->i_id) + ")"), 0);
    EXPECT_EQ(Eval("instance_exists(" + P + ")"), 1);
    EXPECT_EQ(Eval("instance_exists(self)", b), 1);
    EXPECT_EQ(Eval("instance_exists(other)", b, a), 0);
    // Three instances exist but a is marked, so both counts are 2.
    EXPECT_EQ(Eval("instance_number(all)"), 2);
    EXPECT_EQ(Eval("instance_number(" + C + ")"), 2);
    // With other set to c, instance_number(other) counts that one instance.
    EXPECT_EQ(Eval("instance_number(other)", b, c), 1);
    // With no caller, instance_nearest given the id of b is expected to give -4.
    EXPECT_EQ(Eval("instance_nearest(0, 0, " + std::to_string(b->i_id) + ")"), -4);
}

// instance_find and instance_number against a walk of the object's list,
// and writes and reads through instance ids against the instances, while
// the room changes under them: marks set directly and by instance_destroy,
// creation, removal, depth sorting, deactivation and copies.
TEST_F(GameFns, FindNumberAndIdReadsFollowTheRoom) {
    // The 120 instances cycle through other, parent and child, since k % 3 is 0, 1 or 2. The fixed
    // Random_Seed makes every random pick in the rounds repeatable.
    int parent = AddObject(-1, false);
    int child = AddObject(-1, false, "", "", parent);
    int other = AddObject(-1, false);
    Random_Seed = 5;
    for (int k = 0; k < 120; ++k) world_->Add(k % 3 == 0 ? other : (k % 3 == 1 ? parent : child));
    // The asker runs every query and is never destroyed or overwritten, so the Eval calls always
    // have a live self.
    CInstance* asker = world_->Add(other);
    // The reference result is the object's recursive list in its own order with marked instances
    // skipped. instance_find must return the k-th entry, and instance_number must return the size.
    auto walk = [&](int obj) {
        std::vector<int> ids;
        for (const CInstance* i : *Room().Obj_List_Recursive(obj))
            if (!i->i_marked) ids.push_back(i->i_id);
        return ids;
    };
    for (int round = 0; round < 24; ++round) {
        for (int obj : {parent, child, other}) {
            const std::string O = std::to_string(obj);
            const std::vector<int> ids = walk(obj);
            ASSERT_EQ(Eval("instance_number(" + O + ")", asker), ids.size()) << round;
            // The loop runs to k equal to the size, so the first index past the end must give -4.
            for (std::size_t k = 0; k <= ids.size(); ++k)
                ASSERT_EQ(Eval("instance_find(" + O + ", " + std::to_string(k) + ")", asker),
                          k < ids.size() ? ids[k] : -4)
                    << round << " " << obj << " " << k;
        }
        // Every instance is written and read through its id; marked ones
        // are not written.
        for (int k = 0; k < Room().Number(); ++k) {
            CInstance* i = Room().Instance(k);
            const std::string I = "(" + std::to_string(i->i_id) + ")";
            // The written value changes every round, so a stale read fails. For example, id 100037
            // in round 2 is written as 39. The value read beforehand shows that a marked instance
            // kept its old tag.
            const double before = world_->Get(i, "tag").val, value = i->i_id % 1000 + round;
            Run(I + ".tag = " + std::to_string(value), asker);
            ASSERT_EQ(world_->Get(i, "tag").val, i->i_marked ? before : value) << round << " " << i->i_id;
            if (!i->i_marked) {
                ASSERT_EQ(Eval(I + ".tag", asker), value) << round << " " << i->i_id;
            }
        }
        // Random_Below with the room's count keeps the pick within the current instances, whose
        // number changes between rounds.
        CInstance* some = Room().Instance(static_cast<int>(Random_Below(Room().Number())));
        // The six room changes take turns, so each one happens four times over the 24 rounds.
        switch (round % 6) {
        case 0: some->i_marked = true; break;
        case 1:
            if (some != asker) Run("instance_destroy()", some);
            break;
        // Round % 4 is 0 only for rounds 8 and 20, which create a child. Rounds 2 and 14 create a
        // parent.
        case 2: Run("instance_create(0, 0, " + std::to_string(round % 4 == 0 ? child : parent) + ")", asker); break;
        // Removing the marked instances shrinks the lists, so the walk and the built-ins must
        // agree after the entries are gone.
        case 3: Room().RemoveMarked(); break;
        case 4:
            // Random instances get depths 0 to 7, and then sorting reorders the room. The find
            // order must follow the new list order.
            for (int k = 0; k < 8; ++k) Room().Instance(static_cast<int>(Random_Below(Room().Number())))->i_depth = k;
            Room().SortInstances();
            break;
        case 5:
            if (some != asker) {
                // a copy of a marked instance is marked too
                Room().Instance(0)->i_marked = true;
                some->Assign(*Room().Instance(0));
                // The copy takes the id of instance 0. Giving it 200000 + round keeps every id
                // distinct, so the writes through ids still reach one instance each.
                some->i_id = 200000 + round;
            }
            break;
        }
    }
}

TEST_F(GameFns, DeactivateAndActivateKeepTheOrder) {
    // The instances of obj take ids 1 to 4 at x 0, 20, 40 and 60. Their boxes are 0..7, 20..27,
    // 40..47 and 60..67.
    int obj = AddObject(box8_, false);  // boxes x .. x + 7
    int bare = AddObject(-1, false);
    for (double x : {0.0, 20.0, 40.0, 60.0}) world_->Add(obj, x, 0);
    world_->Add(bare, 32, 0);  // id 5: judged by its position
    CInstance* first = Room().Instance(0);
    const std::string O = std::to_string(obj);
    // The region 28 .. 40 touches instance 3's left edge and holds 5's position.
    Run("instance_deactivate_region(28, 0, 12, 10, true, false)", first);
    // Deactivated instances leave the active list and are appended to the deactivated list in the
    // order they were found.
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(DeactIds(), (std::vector<int>{3, 5}));
    // Outside the region 0 .. 27, except the caller (instance 1).
    Run("instance_deactivate_region(0, 0, 27, 10, false, true)", first);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(DeactIds(), (std::vector<int>{3, 5, 4}));
    // With false, the instances outside 41..140 are activated. Instance 5 at x 32 returns, 3
    // touches the region, and 4 at 60 lies inside it. Instance 5 is appended to the end of the
    // active list.
    Run("instance_activate_region(41, 0, 100, 10, false)", first);  // 3 (box 40..47) touches 41: stays
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 2, 5}));
    // Instances 3 and 4 come back in the order of the deactivated list and are appended after 5.
    Run("instance_activate_object(" + O + ")", first);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{1, 2, 5, 3, 4}));
    // Deactivating by instance id and then by self moves 2 and then 1 into the deactivated list,
    // in that order.
    Run("instance_deactivate_object(" + std::to_string(100002) + ")", first);
    Run("instance_deactivate_object(self)", first);
    EXPECT_EQ(ActiveIds(), (std::vector<int>{5, 3, 4}));
    EXPECT_EQ(DeactIds(), (std::vector<int>{2, 1}));
    // At this point position 1 of the active list is instance 3. With true, that caller is the one
    // kept active.
    Run("instance_deactivate_all(true)", Room().Instance(1));
    EXPECT_EQ(ActiveIds(), (std::vector<int>{3}));
    EXPECT_EQ(DeactIds(), (std::vector<int>{2, 1, 5, 4}));
    // Reactivating everything appends the deactivated list in its order, giving 3, 2, 1, 5, 4.
    Run("instance_activate_all()");
    EXPECT_EQ(ActiveIds(), (std::vector<int>{3, 2, 1, 5, 4}));
    EXPECT_EQ(Eval("instance_number(all)"), 5);
    // Queries see only the active ones.
    Run("instance_deactivate_object(" + std::to_string(bare) + ")");
    // With 5 deactivated, the active list is 3, 2, 1, 4, so index 2 is instance 1, id 100001.
    EXPECT_EQ(Eval("instance_find(all, 2)"), 100001);
    EXPECT_EQ(Eval("instance_exists(100005)"), 0);
}

// The wall's box spans x 100..107 and the mover's box spans x..x + 7. In a 640x480 room that fixes
// every result below.
TEST_F(GameFns, MotionPlacementAndDistances) {
    int wall = AddObject(box8_, true);
    int mover = AddObject(box8_, false);
    CInstance* w = world_->Add(wall, 100, 0);
    CInstance* m = world_->Add(mover, 0, 0);
    Room().r_width = 640;
    Room().r_height = 480;
    // At x 93 the mover's box (93..100) overlaps the wall at 100. At x 92 it ends at 99 and is
    // free.
    EXPECT_EQ(Eval("place_free(93, 0)", m), 0);
    EXPECT_EQ(Eval("place_free(92, 0)", m), 1);
    EXPECT_EQ(Eval("place_meeting(95, 0, other)", m, w), 1);
    // When other is the mover itself, place_meeting does not count the mover against its own box.
    EXPECT_EQ(Eval("place_meeting(95, 0, other)", m, m), 0);
    EXPECT_EQ(Eval("distance_to_point(3, 3)", m), 0);
    // The distance is measured from the box 0..7. The point (10, 11) is 3 right and 4 below it, so
    // the result is 5. A point inside the box gives 0.
    EXPECT_EQ(Eval("distance_to_point(10, 11)", m), 5);
    // The gap from the mover's right edge at 7 to the wall's left edge at 100 is 93.
    EXPECT_EQ(Eval("distance_to_object(" + std::to_string(wall) + ")", m), 93);
    // When no other instance of the object exists, the result is 1000000. That covers an object
    // with no instances at all, as well as self being the only one.
    EXPECT_EQ(Eval("distance_to_object(self)", m), 1000000);
    EXPECT_EQ(Eval("distance_to_object(" + std::to_string(AddObject(-1, false)) + ")", m), 1000000);
    // Moving right until contact stops at x 92, where the box ends just before the wall.
    Run("move_contact_solid(0, 0)", m);
    EXPECT_EQ(m->i_x, 92);
    m->SetPosition(97, 0);
    Run("move_contact(0)", m);  // inside the wall: moves out in that direction
    // The box moves right to 108..115, which is just past the wall's right edge at 107.
    EXPECT_EQ(m->i_x, 108);
    m->SetPosition(-0.5, 641);
    Run("move_wrap(true, true, 0)", m);
    // Each axis wraps by the room size: -0.5 + 640 = 639.5 and 641 - 480 = 161.
    EXPECT_EQ(m->i_x, 639.5);
    EXPECT_EQ(m->i_y, 641 - 480);
    m->SetPosition(641, 10);
    Run("move_wrap(true, false, 0)", m);
    // Only the horizontal axis wraps: 641 - 640 = 1.
    EXPECT_EQ(m->i_x, 1);
    m->SetPosition(7, 32.0004);
    // The y value 32.0004 still counts as snapped to 16, while 32.002 does not. The x value of 7
    // passes with a snap of 0, and 32.002 passes with a snap of -1, so those values don't check
    // their axis.
    EXPECT_EQ(Eval("place_snapped(0, 16)", m), 1);
    m->SetPosition(7, 32.002);
    EXPECT_EQ(Eval("place_snapped(0, 16)", m), 0);
    EXPECT_EQ(Eval("place_snapped(7, -1)", m), 1);
    Run("motion_set(90, 2); motion_add(0, 2)", m);
    // A speed of 2 upward added to 2 to the right gives a direction of 45 degrees.
    EXPECT_DOUBLE_EQ(m->i_direction, 45);
    // A zero-radius circle at (104, 4) lies inside the wall's box and finds the wall. The line
    // along y = 4 crosses the box as well.
    EXPECT_EQ(Eval("collision_circle(104, 4, 0, all, true, false)", m), w->i_id);
    EXPECT_EQ(Eval("collision_line(0, 4, 200, 4, " + std::to_string(wall) + ", false, false)", m), w->i_id);
}

TEST_F(GameFns, MoveRandomFindsAFreeSnappedPlaceOrStays) {
    int wall = AddObject(box8_, true);
    int mover = AddObject(box8_, false);
    // The 8-pixel box must fit inside the 64x64 room, so x stays within 0..56. The fixed
    // Random_Seed makes the chosen place repeatable.
    Room().r_width = 64;
    Room().r_height = 64;
    CInstance* m = world_->Add(mover, 30, 30);
    Random_Seed = 12345;
    Run("move_random(16, 8)", m);
    EXPECT_EQ(static_cast<int>(m->i_x) % 16, 0);
    EXPECT_EQ(static_cast<int>(m->i_y) % 8, 0);
    EXPECT_GE(m->i_x, 0);
    EXPECT_LE(m->i_x, 56);
    EXPECT_LE(m->i_y, 56);
    // A room filled with one solid instance: no free place, the mover stays.
    CInstance* big = world_->Add(wall, 0, 0);
    // Scaled by 8, the wall's 8x8 box covers the whole 64x64 room, so no free place exists and the
    // mover keeps its position.
    big->SetImageScaleX(8);
    big->SetImageScaleY(8);
    m->SetPosition(30, 30);
    Run("move_random(1, 1)", m);
    EXPECT_EQ(m->i_x, 30);
    EXPECT_EQ(m->i_y, 30);
}

TEST_F(GameFns, RoomsAndGameRequests) {
    for (int k = 0; k < 3; ++k) Room_Registry.Append(std::make_unique<CRoom>(), "r");
    // The room order is 1, 0, 2, which is distinct from the registry order. Previous and next
    // follow this list.
    Room_Order = {1, 0, 2};
    // Room 1 is first in the order, so it has no previous room. Room 2 is last, and room 7 is not
    // in the order at all, so both give -1.
    EXPECT_EQ(Eval("room_previous(1)"), -1);
    EXPECT_EQ(Eval("room_previous(0)"), 1);
    EXPECT_EQ(Eval("room_next(0)"), 2);
    EXPECT_EQ(Eval("room_next(2)"), -1);
    EXPECT_EQ(Eval("room_next(7)"), -1);
    Run_CurrentRoomIndex = 0;
    Run_TransitionKind = 5;
    // From room 0, the next room in the order is 2. The request is stored in Run_NewRoom, and
    // later requests overwrite it.
    Run("room_goto_next()");
    EXPECT_EQ(Run_NewRoom, 2);
    // Loading a game sets both the request and the file name to load.
    Run("game_load('save.sav')");
    EXPECT_EQ(Run_NewRoom, kRunLoadGame);
    EXPECT_EQ(Run_LoadFileName, "save.sav");
    Run("game_end()");
    EXPECT_EQ(Run_NewRoom, kRunEndGame);
    int64_t t0 = Clock_Microseconds();
    // Sleeping 20 is expected to take at least 19000 microseconds, which allows for timer
    // rounding. A negative value must run without error.
    Run("sleep(20); sleep(-5)");
    EXPECT_GE(Clock_Microseconds() - t0, 19000);
}

}  // namespace
