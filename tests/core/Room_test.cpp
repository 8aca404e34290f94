// Rooms: defaults, the game-data and saved-game records, deep copies (also
// onto themselves), per-object lists after create, destroy, deactivate and
// reactivate, the depth order with ties, and the tile operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Command.h"
#include "core/Support_Stream.h"
#include "graphics/Background_Main.h"
#include "graphics/Sprite_Main.h"
#include "tests/support/Test_Reset.h"

namespace {

struct Room : ::testing::Test {
    void SetUp() override { testrun::ResetRuntime(); }
    void TearDown() override { testrun::ResetRuntime(); }
    // Objects 0..n-1; parent[i] is the parent of object i.
    static void MakeObjects(std::initializer_list<int> parents) {
        for (int parent : parents) {
            auto o = std::make_unique<CObject>();
            o->o_parent = parent;
            Object_Append(std::move(o), "obj");
        }
        Object_InstallHooks();
    }
    static std::vector<int> Ids(const CRoom& r) {
        std::vector<int> v;
        for (const auto& p : r.r_instance) v.push_back(p->i_id - 100000);
        return v;
    }
    static std::vector<int> ObjIds(const CRoom& r, int obj, bool recursive) {
        std::vector<int> v;
        int n = recursive ? r.Obj_Number_Recursive(obj) : r.Obj_Number(obj);
        for (int k = 0; k < n; ++k)
            v.push_back((recursive ? r.Obj_Instance_Recursive(obj, k) : r.Obj_Instance(obj, k))->i_id - 100000);
        return v;
    }

    // The room record of the game data.
    struct RecordInst {
        int x, y, obj, id;
        std::string code;
    };
    static void WriteRecord(CStream& s, int32_t flags, int layers, bool stretch0, int backIndex,
                            const std::vector<RecordInst>& insts, int tiles) {
        s.WriteInteger(541);
        s.WriteString("cap");
        s.WriteInteger(640);
        s.WriteInteger(480);
        s.WriteInteger(60);
        s.WriteBoolean(true);
        s.WriteInteger(0x123456);
        s.WriteInteger(flags);
        s.WriteString("code();");
        s.WriteInteger(layers);
        for (int i = 0; i < layers; ++i) {
            s.WriteBoolean(true);
            s.WriteBoolean(i == 1);
            s.WriteInteger(i == 0 ? backIndex : -1);
            s.WriteInteger(i);
            s.WriteInteger(2 * i);
            s.WriteBoolean(false);
            s.WriteBoolean(true);
            s.WriteInteger(1);
            s.WriteInteger(-1);
            s.WriteBoolean(i == 0 && stretch0);
        }
        s.WriteBoolean(true);
        s.WriteInteger(8);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 14; ++k) {
                if (k == 0) s.WriteBoolean(i == 0);
                else s.WriteInteger(k * 10 + i);
            }
        s.WriteInteger(static_cast<int32_t>(insts.size()));
        for (const RecordInst& r : insts) {
            s.WriteInteger(r.x);
            s.WriteInteger(r.y);
            s.WriteInteger(r.obj);
            s.WriteInteger(r.id);
            s.WriteString(r.code);
        }
        s.WriteInteger(tiles);
        for (int t = 0; t < tiles; ++t)
            for (int k : {10 * t, 20, 0, 1, 2, 16, 16, 1000 - t, 10000001 + t}) s.WriteInteger(k);
    }
};

TEST_F(Room, Defaults) {
    CRoom r;
    EXPECT_EQ(r.r_width, 640);
    EXPECT_EQ(r.r_height, 480);
    EXPECT_EQ(r.r_speed, 30);
    EXPECT_EQ(r.r_color, 0xC0C0C0);
    EXPECT_TRUE(r.r_showcolor);
    EXPECT_TRUE(r.r_clearViewBackground);
    EXPECT_FALSE(r.r_enableviews);
    for (int i = 0; i < 8; ++i) {
        const CView* v = r.View(i);
        EXPECT_EQ(v->xview + v->yview, 0);
        EXPECT_EQ(v->wview, 640);
        EXPECT_EQ(v->hport, 480);
        EXPECT_EQ(v->hborder, 32);
        EXPECT_EQ(v->vspeed, -1);
        EXPECT_EQ(r.Back(i)->index, -1);
        EXPECT_TRUE(r.Back(i)->htiled);
    }
    EXPECT_EQ(r.View(8), nullptr);
    EXPECT_EQ(r.Back(-1), nullptr);
    EXPECT_EQ(r.Instance(0), nullptr);
    EXPECT_EQ(r.r_lasttile, -1);
}

TEST_F(Room, GameDataRecord) {
    MakeObjects({-1, 0});
    auto back = std::make_unique<CBackground>();
    back->SetBitmap(TBitmap32(320, 240));
    Background_Registry().Append(std::move(back), "bg");
    CStream s;
    // The instance of object 7 (which does not exist) is not created.
    WriteRecord(s, 2, 8, true, 0, {{1, 2, 1, 100005, "a = 1;"}, {3, 4, 7, 100006, ""}, {5, 6, 0, 100007, ""}}, 2);
    s.SetPosition(0);
    CRoom r;
    ASSERT_TRUE(r.LoadFromStream(s));
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(r.r_caption, "cap");
    EXPECT_EQ(r.r_speed, 60);
    EXPECT_TRUE(r.r_persistent);
    EXPECT_FALSE(r.r_showcolor);
    EXPECT_FALSE(r.r_clearViewBackground);
    EXPECT_EQ(r.r_code, "code();");
    EXPECT_EQ(r.Back(0)->xscale, 2);
    EXPECT_EQ(r.Back(0)->yscale, 2);
    EXPECT_EQ(r.Back(1)->xscale, 1);
    EXPECT_TRUE(r.Back(1)->foreground);
    EXPECT_FALSE(r.Back(2)->htiled);
    EXPECT_EQ(r.Back(3)->y, 6);
    EXPECT_EQ(r.Back(3)->vspeed, -1);
    EXPECT_TRUE(r.r_enableviews);
    EXPECT_TRUE(r.View(0)->visible);
    EXPECT_EQ(r.View(2)->xview, 12);
    EXPECT_EQ(r.View(2)->index, 132);
    ASSERT_EQ(r.Number(), 2);
    EXPECT_EQ(r.Instance(0)->i_id, 100005);
    EXPECT_EQ(r.Instance(0)->i_initcode, "a = 1;");
    EXPECT_EQ(r.Instance(1)->i_x, 5);
    EXPECT_EQ(r.Obj_Number(1), 1);
    EXPECT_EQ(r.Obj_Number_Recursive(0), 2);
    ASSERT_EQ(r.TileNumber(), 2);
    EXPECT_EQ(r.GetTile(1).x, 10);
    EXPECT_EQ(r.GetTile(1).depth, 999);
    EXPECT_EQ(r.GetTile(1).id, 10000002);
    EXPECT_TRUE(r.GetTile(1).visible);
    EXPECT_EQ(r.GetTile(0).blend, 0xFFFFFF);

    // Flags 1: show colour and clear; a missing background keeps scales 1.
    CStream t;
    WriteRecord(t, 1, 8, true, 5, {}, 0);
    t.SetPosition(0);
    ASSERT_TRUE(r.LoadFromStream(t));
    EXPECT_TRUE(r.r_showcolor);
    EXPECT_TRUE(r.r_clearViewBackground);
    EXPECT_EQ(r.Back(0)->xscale, 1);
    EXPECT_EQ(r.Number(), 0);

    // More than 8 layers or a wrong version is refused.
    CStream u;
    WriteRecord(u, 1, 9, false, -1, {}, 0);
    u.SetPosition(0);
    EXPECT_FALSE(r.LoadFromStream(u));
    CStream v;
    v.WriteInteger(540);
    v.SetPosition(0);
    EXPECT_FALSE(r.LoadFromStream(v));
}

TEST_F(Room, RoomsSectionKeepsRoomsBeforeAFailure) {
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(3);
    for (int i = 0; i < 3; ++i) {
        CStream item;
        item.WriteBoolean(true);
        item.WriteString("room" + std::to_string(i));
        if (i < 2) WriteRecord(item, 1, 8, false, -1, {}, 0);
        else item.WriteInteger(999);
        s.WriteStreamC(item);
    }
    s.SetPosition(0);
    EXPECT_FALSE(Room_LoadAll(s));
    EXPECT_TRUE(Room_Exists(0));
    EXPECT_TRUE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(2));

    CStream ok;
    ok.WriteInteger(800);
    ok.WriteInteger(1);
    CStream item;
    item.WriteBoolean(true);
    item.WriteString("r");
    WriteRecord(item, 1, 8, false, -1, {}, 0);
    ok.WriteStreamC(item);
    ok.WriteInteger(100042);
    ok.WriteInteger(10000042);
    ok.SetPosition(0);
    ASSERT_TRUE(Room_LoadAll(ok));
    EXPECT_EQ(Room_LastInstanceId, 100042);
    EXPECT_EQ(Room_LastTileId, 10000042);
    EXPECT_EQ(Room_GetName(0), "r");
}

TEST_F(Room, PerObjectListsThroughCreateDestroyDeactivateReactivate) {
    MakeObjects({-1, 0, 1, -1});  // 0 <- 1 <- 2, and 3 alone
    CRoom r;
    for (int obj : {0, 1, 2, 3, 2, 1}) r.AddInstance(0, 0, obj);  // ids 1..6
    EXPECT_EQ(ObjIds(r, 0, false), (std::vector<int>{1}));
    EXPECT_EQ(ObjIds(r, 0, true), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(ObjIds(r, 1, true), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(ObjIds(r, 2, false), (std::vector<int>{3, 5}));
    EXPECT_EQ(r.Obj_Number(9), 0);
    EXPECT_EQ(r.Obj_Instance(2, 2), nullptr);

    // Destroy: marked ones stay until RemoveMarked.
    r.Instance(2)->i_marked = true;  // id 3
    EXPECT_EQ(r.Obj_Number(2), 2);
    r.RemoveMarked();
    EXPECT_EQ(Ids(r), (std::vector<int>{1, 2, 4, 5, 6}));
    EXPECT_EQ(ObjIds(r, 2, false), (std::vector<int>{5}));
    EXPECT_EQ(ObjIds(r, 0, true), (std::vector<int>{1, 2, 5, 6}));

    // Deactivate ids 2 and 5.
    r.Instance(1)->i_deactivated = true;
    r.Instance(3)->i_deactivated = true;
    r.UpdateActive();
    EXPECT_EQ(Ids(r), (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(r.Number_Deact(), 2);
    EXPECT_EQ(ObjIds(r, 0, true), (std::vector<int>{1, 6}));
    EXPECT_EQ(r.Obj_Number(2), 0);

    // Reactivate 5 and deactivate 1 in the same update: 5 goes to the end.
    r.Instance_Deact(1)->i_deactivated = false;
    r.Instance(0)->i_deactivated = true;
    r.UpdateActive();
    EXPECT_EQ(Ids(r), (std::vector<int>{4, 6, 5}));
    EXPECT_EQ(r.Instance_Deact(0)->i_id, 100002);
    EXPECT_EQ(r.Instance_Deact(1)->i_id, 100001);
    EXPECT_EQ(ObjIds(r, 0, true), (std::vector<int>{6, 5}));
    EXPECT_EQ(ObjIds(r, 2, false), (std::vector<int>{5}));
    // Objects added later get empty lists.
    Object_Add();
    r.AddInstance(0, 0, 4);
    EXPECT_EQ(r.Obj_Number(4), 1);

    // A deleted object keeps its direct list, but the recursive lists stop
    // at it: its instances and those of its children leave the lists of it
    // and of its ancestors at the next rebuild.
    r.AddInstance(0, 0, 1);  // id 8
    Object_Delete(1);
    r.Obj_Update();
    EXPECT_EQ(ObjIds(r, 1, false), (std::vector<int>{6, 8}));
    EXPECT_EQ(ObjIds(r, 1, true), (std::vector<int>{}));
    EXPECT_EQ(ObjIds(r, 2, true), (std::vector<int>{5}));
    EXPECT_EQ(ObjIds(r, 0, true), (std::vector<int>{}));
}

// The shape queries answer as the recursive lists do, whether they walk the
// lists (a few instances) or the room's grid (many): an instance whose
// ancestor was deleted no longer belongs to that ancestor or those above it.
TEST_F(Room, QueriesFollowTheListsPastADeletedObject) {
    MakeObjects({-1, 0, 1});  // 0 <- 1 <- 2
    auto spr = std::make_unique<CSprite>();
    spr->AppendFrame(TBitmap32(8, 8));
    spr->SetBoundingBox(TRect{0, 0, 7, 7});
    int sprite = Sprite_Registry().Append(std::move(spr), "spr");
    for (int fillers : {0, 60}) {
        CRoom r;
        Run_CurrentRoom = &r;
        for (int k = 0; k < fillers; ++k) r.AddInstance(1000 + 10 * k, 1000, 0)->SetSpriteIndex(sprite);
        CInstance* child = r.AddInstance(100, 100, 2);
        child->SetSpriteIndex(sprite);
        EXPECT_EQ(Instance_CollisionRectangle(nullptr, 0, 98, 98, 102, 102, false, false), child) << fillers;
        Object_Delete(1);
        r.Obj_Update();
        EXPECT_EQ(Instance_CollisionRectangle(nullptr, 0, 98, 98, 102, 102, false, false), nullptr) << fillers;
        EXPECT_EQ(Instance_CollisionRectangle(nullptr, 1, 98, 98, 102, 102, false, false), nullptr) << fillers;
        EXPECT_EQ(Instance_CollisionRectangle(nullptr, 2, 98, 98, 102, 102, false, false), child) << fillers;
        Run_CurrentRoom = nullptr;
        Object_ClearAll();
        MakeObjects({-1, 0, 1});
    }
    Sprite_ClearAll();
}

TEST_F(Room, DepthOrderWithTies) {
    struct Case {
        std::vector<double> depths;
        std::vector<int> order;  // ids after sorting
    } cases[] = {
        {{0, 10, 10}, {2, 3, 1}},
        {{10, 10, 0}, {1, 2, 3}},
        {{5, -1, 5, 7, -1, 5}, {4, 1, 3, 6, 2, 5}},
        {{}, {}},
        {{-3}, {1}},
        // A NaN depth compares false both ways: nothing moves past it.
        {{NAN, 5}, {1, 2}},
        {{1, NAN, 5}, {1, 2, 3}},
        {{0, 5, NAN, 3, 7}, {2, 1, 3, 5, 4}},
    };
    for (const Case& c : cases) {
        Room_LastInstanceId = 100000;
        CRoom r;
        for (double d : c.depths) r.AddInstance(0, 0, 0)->i_depth = d;
        r.SortInstances();
        EXPECT_EQ(Ids(r), c.order);
        // Sorting an ordered array changes nothing, not even the list version
        // the query caches compare.
        const uint64_t version = Room_InstanceListVersion;
        r.SortInstances();
        EXPECT_EQ(Room_InstanceListVersion, version);
    }
}

TEST_F(Room, AssignDeepCopyAndSelfAssign) {
    MakeObjects({-1});
    CRoom a;
    a.r_caption = "A";
    a.Back(2)->visible = true;
    a.View(1)->angle = 30;
    a.AddInstance(1, 2, 0)->i_vars.SetVar(100000, 0, RValue(3.0));
    a.AddInstance(3, 4, 0)->i_deactivated = true;
    a.UpdateActive();
    a.AddTile(RTile{});
    CRoom b;
    b.Assign(&a);
    EXPECT_EQ(b.r_caption, "A");
    EXPECT_TRUE(b.Back(2)->visible);
    EXPECT_EQ(b.View(1)->angle, 30);
    ASSERT_EQ(b.Number(), 1);
    EXPECT_NE(b.Instance(0), a.Instance(0));
    EXPECT_EQ(b.Instance(0)->i_id, a.Instance(0)->i_id);
    RValue v;
    EXPECT_TRUE(b.Instance(0)->i_vars.GetVar(100000, 0, v));
    EXPECT_EQ(v.val, 3);
    EXPECT_EQ(b.Number_Deact(), 1);
    EXPECT_EQ(b.TileNumber(), 1);
    EXPECT_EQ(b.Obj_Instance(0, 0), b.Instance(0));
    // Onto itself: nothing is lost.
    b.Assign(&b);
    EXPECT_EQ(b.r_caption, "A");
    EXPECT_EQ(b.Number(), 1);
    EXPECT_EQ(b.TileNumber(), 1);
    // Through the registry too.
    int ra = Room_Add();
    Room_Get(ra)->Assign(&a);
    EXPECT_TRUE(Room_Assign(ra, ra));
    EXPECT_EQ(Room_Get(ra)->Number(), 1);
    int dup = Room_Duplicate(ra);
    EXPECT_EQ(Room_GetName(dup), "__newroom" + std::to_string(dup));
    EXPECT_EQ(Room_Get(dup)->r_caption, "A");
    EXPECT_EQ(Room_Duplicate(99), -1);
    EXPECT_FALSE(Room_Assign(-1, ra));
    EXPECT_FALSE(Room_Assign(dup + 1, ra));
    b.Assign(nullptr);
    EXPECT_EQ(b.Number(), 0);
    EXPECT_EQ(b.r_caption, "");
}

TEST_F(Room, SavedRecordRoundTrip) {
    MakeObjects({-1});
    CRoom a;
    a.r_caption = "saved";
    a.r_clearViewBackground = false;
    a.Back(1)->xscale = 3;
    a.Back(1)->hspeed = 0.5;
    a.View(7)->angle = 12.5;
    a.AddInstance(1, 2, 0)->i_depth = 4;
    a.AddInstance(3, 4, 0)->i_deactivated = true;
    a.UpdateActive();
    RTile t;
    t.x = 1.5;
    t.depth = -2.5;
    t.alpha = 0.25;
    a.AddTile(t);
    CStream s;
    a.SaveGameToStream(s);
    s.SetPosition(0);
    CRoom b;
    b.AddInstance(0, 0, 0);  // cleared by the read
    ASSERT_TRUE(b.LoadGameFromStream(s));
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(b.r_caption, "saved");
    EXPECT_FALSE(b.r_clearViewBackground);
    EXPECT_EQ(b.Back(1)->xscale, 3);
    EXPECT_EQ(b.Back(1)->hspeed, 0.5);
    EXPECT_EQ(b.View(7)->angle, 12.5);
    ASSERT_EQ(b.Number(), 1);
    EXPECT_EQ(b.Instance(0)->i_depth, 4);
    EXPECT_EQ(b.Number_Deact(), 1);
    EXPECT_EQ(b.GetTile(0).x, 1.5);
    EXPECT_EQ(b.GetTile(0).alpha, 0.25);
    EXPECT_EQ(b.Obj_Number(0), 1);
    // The instances of a deleted object load (its slot remains); an object
    // index beyond the registry refuses the load.
    Object_Delete(0);
    s.SetPosition(0);
    CRoom c;
    ASSERT_TRUE(c.LoadGameFromStream(s));
    EXPECT_EQ(c.Number(), 1);
    EXPECT_EQ(c.Number_Deact(), 1);
    a.AddInstance(5, 6, 1);
    CStream beyond;
    a.SaveGameToStream(beyond);
    beyond.SetPosition(0);
    EXPECT_FALSE(c.LoadGameFromStream(beyond));
    EXPECT_EQ(c.Number(), 0);
}

TEST_F(Room, Tiles) {
    CRoom r;
    auto tile = [](double x, double y, double depth) {
        RTile t;
        t.x = x;
        t.y = y;
        t.w = 16;
        t.h = 16;
        t.depth = depth;
        t.id = 5;
        return t;
    };
    EXPECT_EQ(r.AddTile(tile(0, 0, 0)), 0);
    r.AddTile(tile(100, 0, 10));
    EXPECT_EQ(r.GetTile(0).id, 10000001);  // the given id is ignored
    EXPECT_EQ(r.GetTile(1).id, 10000002);
    EXPECT_EQ(r.r_lasttile, 1);
    // Depth 0: deleted as foreground and as background; found only as background.
    EXPECT_EQ(r.FindTileAt(5, 5, true), -1);
    EXPECT_EQ(r.FindTileAt(5, 5, false), 0);
    // The right edge: deleting hits, finding does not.
    EXPECT_EQ(r.FindTileAt(16, 5, false), -1);
    r.DeleteTilesAt(16, 5, true);
    EXPECT_EQ(r.TileNumber(), 1);
    EXPECT_EQ(r.FindTile(10000002), 0);
    EXPECT_EQ(r.FindTile(10000001), -1);
    r.AddTile(tile(0, 0, 0));
    r.DeleteTilesAt(0, 0, false);
    EXPECT_EQ(r.TileNumber(), 1);
    // Depth operations.
    r.AddTile(tile(0, 0, -5));
    r.AddTile(tile(0, 0, 10));
    r.HideTilesDepth(10);
    EXPECT_FALSE(r.GetTile(0).visible);
    EXPECT_TRUE(r.GetTile(1).visible);
    r.ShowTilesDepth(10);
    EXPECT_TRUE(r.GetTile(2).visible);
    r.ShiftTilesDepth(10, 3, 4);
    EXPECT_EQ(r.GetTile(2).x, 3);
    EXPECT_EQ(r.FindTileAtDepth(10, 18.5, 4), 2);
    EXPECT_EQ(r.FindTileAtDepth(10, 19, 4), -1);
    r.SortTiles();
    EXPECT_EQ(r.GetTile(0).x, 103);
    EXPECT_EQ(r.GetTile(1).x, 3);
    EXPECT_EQ(r.GetTile(2).depth, -5);
    r.ChangeTilesDepth(10, 7);
    EXPECT_EQ(r.GetTile(1).depth, 7);
    r.DeleteTilesAtDepth(7, 3, 4);
    EXPECT_EQ(r.TileNumber(), 2);
    r.DeleteTilesDepth(-5);
    EXPECT_EQ(r.TileNumber(), 1);
    r.DeleteTile(5);
    r.DeleteTile(0);
    EXPECT_EQ(r.TileNumber(), 0);
    r.SetTile(0, tile(1, 1, 1));
    EXPECT_EQ(r.TileNumber(), 0);
    r.ClearTiles();
}

// The finds keep an index of where tiles lie and search ids by halves while
// they ascend: after every kind of change (appends before and after queries,
// single and bulk erasures, moves, sorts, changes written straight into the
// array) they give what a walk over the tiles in order gives, on tiles of
// many sizes, scales and places.
TEST_F(Room, TileFindsAgreeWithAWalk) {
    auto walk = [](const CRoom& r, double px, double py, auto accept) {
        for (int i = 0; i < r.TileNumber(); ++i) {
            const RTile& t = r.r_tile[static_cast<std::size_t>(i)];
            if (t.x <= px && px < t.x + t.w * t.xscale && t.y <= py && py < t.y + t.h * t.yscale && accept(t)) return i;
        }
        return -1;
    };
    uint64_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
    };
    const double depths[] = {1000, 0, -5, 7};
    auto make = [&]() {
        RTile t;
        t.x = next(40) * 16 - 64 + (next(4) == 0 ? 0.5 : 0);
        t.y = next(30) * 16 - 32;
        t.w = next(8) == 0 ? 0 : 16;
        t.h = next(6) == 0 ? 48 : 16;
        t.xscale = next(10) == 0 ? -1 : next(10) == 0 ? 20 : 1;
        t.yscale = next(12) == 0 ? 0.25 : 1;
        if (next(40) == 0) t.x = 1e15;                    // far out
        if (next(60) == 0) t.x = std::nan("");            // contains nothing
        if (next(60) == 0) t.xscale = 1e308, t.w = 1000;  // reaches infinity
        t.depth = depths[next(4)];
        return t;
    };
    auto check = [&](CRoom& r, const char* after, int corners = 0) {
        // At the corners of every few tiles (each tile is asked for), then at
        // points of the room and beyond.
        for (int i = 0; corners > 0 && i < r.TileNumber(); i += corners) {
            const RTile t = r.GetTile(i);
            auto atDepth = [&t](const RTile& u) { return u.depth == t.depth; };
            ASSERT_EQ(r.FindTileAtDepth(t.depth, t.x, t.y), walk(r, t.x, t.y, atDepth)) << after << " tile " << i;
        }
        // By id: of tiles there (also after moves, sorts and ids written
        // over) and of ones gone.
        for (int k = 0; k < 10; ++k) {
            const int id = r.TileNumber() > 0 && k < 7 ? r.GetTile(next(r.TileNumber())).id : 10000000 + next(4000);
            int first = -1;
            for (int i = 0; i < r.TileNumber() && first < 0; ++i)
                if (r.GetTile(i).id == id) first = i;
            const int found = r.FindTile(id);
            ASSERT_TRUE(found == first || (found >= 0 && r.GetTile(found).id == id && found == r.r_lasttile))
                << after << " id " << id;
        }
        for (int k = 0; k < 60; ++k) {
            double px = next(700) - 64 + (next(3) == 0 ? 0.75 : 0), py = next(540) - 32;
            if (k == 0) px = 1e15 + 1;
            if (k == 1) px = std::numeric_limits<double>::infinity();
            if (k == 2) py = std::nan("");
            const double d = depths[next(4)];
            auto atDepth = [d](const RTile& t) { return t.depth == d; };
            ASSERT_EQ(r.FindTileAtDepth(d, px, py), walk(r, px, py, atDepth)) << after << " at " << px << "," << py;
            auto whole = [](double v) { return std::fabs(v) < 1e9 ? static_cast<int>(v) : 0; };  // false for NaN
            const int ix = whole(px), iy = whole(py);
            for (bool fg : {false, true})
                ASSERT_EQ(r.FindTileAt(ix, iy, fg),
                          walk(r, ix, iy, [fg](const RTile& t) { return (t.depth < 0) == fg; }))
                    << after;
        }
    };
    CRoom r;
    check(r, "empty");
    // A row of tiles, asked for, then erasures next to each other and at
    // the front between queries.
    for (int i = 0; i < 12; ++i) {
        RTile t;
        t.x = i * 16, t.w = 16, t.h = 16, t.depth = 1000;
        r.AddTile(t);
    }
    check(r, "row", 1);
    RTile renamed = r.GetTile(9);  // an id written over: the ids no longer ascend
    renamed.id = 7;
    r.SetTile(9, renamed);
    EXPECT_EQ(r.FindTile(r.GetTile(0).id), 0);
    EXPECT_EQ(r.FindTile(7), 9);
    for (int ind : {5, 5, 4, 0, 0, 6}) {
        r.DeleteTile(ind);
        check(r, "erasure in the row", 1);
    }
    r.ClearTiles();
    for (int round = 0; round < 30; ++round) {
        // Appends, some of them between queries (as a level generator asks
        // whether a cell is taken before adding a tile to it).
        for (int k = next(200); k > 0; --k) {
            r.AddTile(make());
            if (next(10) == 0) check(r, "append");
        }
        check(r, "appends");
        switch (next(8)) {
        case 0:
            for (int k = next(100); k > 0 && r.TileNumber() > 0; --k) {
                r.DeleteTile(next(r.TileNumber()));
                if (next(8) == 0) check(r, "single erasure", 5);
            }
            break;
        case 1: r.DeleteTilesAtDepth(depths[next(4)], next(640), next(480)); break;
        case 2: r.DeleteTilesAt(next(640), next(480), next(2) == 0); break;
        case 3:
            for (int k = 0; k < 20 && r.TileNumber() > 0; ++k) {
                RTile t = r.GetTile(next(r.TileNumber()));
                t.x += 16;
                r.SetTile(next(r.TileNumber()), next(2) ? t : make());
            }
            break;
        case 4: r.SortTiles(); break;
        case 5: r.ShiftTilesDepth(depths[next(4)], 8, -16); break;
        case 6: r.ChangeTilesDepth(depths[next(4)], depths[next(4)]); break;
        case 7:
            // Written straight into the array, as a loader does.
            r.r_tile.push_back(make());
            r.r_tile.front().x += 3;
            r.TilesChanged();
            break;
        }
        check(r, "change", 3);
        if (next(15) == 0) {
            r.ClearTiles();
            check(r, "cleared");
        }
    }
}

// Deleted tiles leave holes in the array until something reads it in
// order: between those reads, indices, copies, finds by id and by place and
// the tile last found answer as on a plain list of the tiles kept, and the
// array read after TileNumber() is exactly that list.
TEST_F(Room, TileDeletionsAnswerAsAPlainList) {
    uint64_t seed = 777;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
    };
    auto same = [](const RTile& a, const RTile& b) {
        return a.id == b.id && a.x == b.x && a.y == b.y && a.depth == b.depth && a.alpha == b.alpha;
    };
    auto walk = [](const std::vector<RTile>& model, double px, double py, auto accept) {
        for (std::size_t i = 0; i < model.size(); ++i) {
            const RTile& t = model[i];
            if (t.x <= px && px < t.x + t.w * t.xscale && t.y <= py && py < t.y + t.h * t.yscale && accept(t))
                return static_cast<int>(i);
        }
        return -1;
    };
    CRoom r;
    std::vector<RTile> model;
    auto add = [&]() {
        RTile t;
        t.x = next(20) * 16, t.y = next(15) * 16, t.w = 16, t.h = 16;
        t.depth = next(2) ? 1000 : -10;
        EXPECT_EQ(r.AddTile(t), static_cast<int>(model.size()));
        model.push_back(r.GetTile(static_cast<int>(model.size())));
    };
    for (int i = 0; i < 400; ++i) add();
    for (int round = 0; round < 12; ++round) {
        for (int k = 0; k < 150; ++k) {
            const int n = static_cast<int>(model.size());
            switch (next(6)) {
            case 0:
            case 1: {
                const int ind = next(n + 2) - 1;  // also one before and one past
                r.DeleteTile(ind);
                if (ind >= 0 && ind < n) model.erase(model.begin() + ind);
                break;
            }
            case 2: add(); break;
            case 3:
                if (n > 0) {
                    const int ind = next(n);
                    RTile t = model[static_cast<std::size_t>(ind)];
                    t.alpha = next(100) / 100.0;
                    if (next(4) == 0) t.x += 16;
                    r.SetTile(ind, t);
                    model[static_cast<std::size_t>(ind)] = t;
                }
                break;
            default: break;
            }
            // Asked between the changes, without reading the array in order.
            if (n > 0) {
                const int ind = next(n + 1);
                ASSERT_TRUE(same(r.GetTile(ind), ind < static_cast<int>(model.size()) ? model[ind] : RTile{}))
                    << round << "/" << k;
            }
            const int id = model.empty() || next(3) == 0 ? 10000000 + next(3000)
                                                         : model[static_cast<std::size_t>(next(model.size()))].id;
            int first = -1;
            for (std::size_t i = 0; i < model.size() && first < 0; ++i)
                if (model[i].id == id) first = static_cast<int>(i);
            ASSERT_EQ(r.FindTile(id), first) << round << "/" << k;
            if (first >= 0) ASSERT_EQ(r.r_lasttile, first);
            const double px = next(330), py = next(250), d = next(2) ? 1000 : -10;
            ASSERT_EQ(r.FindTileAtDepth(d, px, py), walk(model, px, py, [d](const RTile& t) { return t.depth == d; }));
            const bool fg = next(2);
            ASSERT_EQ(r.FindTileAt(static_cast<int>(px), static_cast<int>(py), fg),
                      walk(model, static_cast<int>(px), static_cast<int>(py),
                           [fg](const RTile& t) { return (t.depth < 0) == fg; }));
        }
        ASSERT_EQ(r.TileNumber(), static_cast<int>(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i) ASSERT_TRUE(same(r.r_tile[i], model[i])) << round << " " << i;
        // Whole-array changes, after which the holes start again.
        if (round % 3 == 1) {
            r.SortTiles();
            std::stable_sort(model.begin(), model.end(),
                             [](const RTile& a, const RTile& b) { return a.depth > b.depth; });
        }
        if (round % 4 == 2) {
            r.DeleteTilesDepth(-10);
            std::erase_if(model, [](const RTile& t) { return t.depth == -10; });
        }
    }
    CRoom copy;
    r.DeleteTile(0);
    model.erase(model.begin());
    copy.Assign(&r);
    ASSERT_EQ(copy.TileNumber(), static_cast<int>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_TRUE(same(copy.r_tile[i], model[i]));
}

TEST_F(Room, ScrollBackground) {
    CRoom r;
    r.Back(0)->hspeed = 2;
    r.Back(7)->vspeed = -1.5;
    r.ScrollBackground();
    r.ScrollBackground();
    EXPECT_EQ(r.Back(0)->x, 4);
    EXPECT_EQ(r.Back(7)->y, -3);
}

}  // namespace
