// The room records through their one description: both stored forms written
// from a room and read field by field by Python's struct, read back and
// written again to the same bytes, and cut short anywhere without harm.
#include <gtest/gtest.h>

#include "core/Object_Main.h"
#include "core/Room_Record.h"
#include "core/Support_Stream.h"
#include "tests/core/Record_Check.h"
#include "tests/support/Test_Reset.h"

namespace {

// Reads the record in argv[1] in the form argv[2] ("game" or "saved") and
// asserts every value the tests below put in.
const char* const kReader = R"(
saved = sys.argv[2] == 'saved'
assert take('i') == (540 if saved else 541)
assert text() == 'hall'
assert take('6i') == (800, 600, 45, 1, 0x102030, 2)
assert text() == 'x = 1;'
assert take('i') == 8
layer = 'iiiddiiddddid' if saved else '10i'
layers = [take(layer) for _ in range(8)]
if saved:
    assert layers[0] == (1, 0, 3, -5.5, 7, 0, 1, 0.5, 0.25, 0.5, -3, 0x00FF00, 0.75), layers[0]
    assert layers[7] == (0, 1, -1, 0, 0, 1, 1, 1, 1, 0, 0, 0xFFFFFF, 1), layers[7]
else:
    assert layers[0] == (1, 0, 3, -5, 7, 0, 1, 0, -3, 1), layers[0]
    assert layers[7] == (0, 1, -1, 0, 0, 1, 1, 0, 0, 0), layers[7]
assert take('i') == 1
assert take('i') == 8
view = '9id5i' if saved else '14i'
views = [take(view) for _ in range(8)]
ints = (11, 12, 13, 14, 15, 16, 17, 18)
assert views[2] == (1,) + ints + ((30.5,) if saved else ()) + (19, 20, 21, 22, 4), views[2]
assert views[0] == (0, 0, 0, 640, 480, 0, 0, 640, 480) + ((0.0,) if saved else ()) + (32, 32, -1, -1, -1)
if saved:
    for deactivated in (0, 1):
        assert take('i') == 1
        inst = take('ii6dii14d4i3ii12i2ii5di2di2d2i')
        assert inst[0] == 100001 + deactivated, inst
        assert inst[11:13] == (3.5, 4.5), inst
        assert inst[31] == 0 and inst[32 + 3] == 17 - deactivated, inst
        assert inst[44:46] == (0, deactivated), inst
        assert text() == 'init' and take('ii') == (440, 0)
else:
    assert take('i') == 2
    assert take('4i') == (10, 20, 1, 100001) and text() == 'a = 2;'
    assert take('4i') == (-1, -2, 0, 100002) and text() == ''
assert take('i') == 1
if saved:
    assert take('ddiiiiididdidi') == (16.5, 32, 2, 1, 2, 8, 9, -100.5, 10000001, 2, 1, 0xFFFFFF, 0.25, 0)
else:
    assert take('9i') == (16, 32, 2, 1, 2, 8, 9, -100, 10000001)
assert pos == len(d), (pos, len(d))
)";

// Each test starts and ends with a reset runtime. Two objects are appended before the hooks are
// installed, so the stored instances of objects 1 and 0 name existing objects when the runtime
// reader creates them.
struct RoomRecord : ::testing::Test {
    void SetUp() override {
        testrun::ResetRuntime();
        for (int i = 0; i < 2; ++i) Object_Append(std::make_unique<CObject>(), "obj");
        Object_InstallHooks();
    }
    void TearDown() override { testrun::ResetRuntime(); }

    // The values the reader above expects; the saved form also keeps the
    // fractions, scales, colours and the view's angle.
    static void Fill(CRoom& r) {
        r.r_caption = "hall";
        r.r_width = 800;
        r.r_height = 600;
        r.r_speed = 45;
        r.r_persistent = true;
        r.r_color = 0x102030;
        r.r_showcolor = false;
        r.r_clearViewBackground = false;
        r.r_code = "x = 1;";
        // Layer 0 carries fractions, scales, speeds, blend and alpha. The saved form stores all
        // thirteen values, while the game form keeps ten integers ending with the stretch flag.
        CBack& b = r.r_background[0];
        b.visible = true;
        b.index = 3;
        b.x = -5.5;
        b.y = 7;
        b.htiled = false;
        b.xscale = 0.5;
        b.yscale = 0.25;
        b.hspeed = 0.5;
        b.vspeed = -3;
        b.blend = 0x00FF00;
        b.alpha = 0.75;
        // Only foreground changes on layer 7, so the reader sees the other values at their
        // defaults there, such as index -1 and, in the saved form, alpha 1.
        r.r_background[7].foreground = true;
        r.r_enableviews = true;
        CView& v = r.r_view[2];
        v.visible = true;
        // The numbers 11 to 22 fill the twelve integer fields in order. The saved form puts the
        // angle 30.5 after the eighth field, hport 18, and before hborder 19, and index 4 ends the
        // view.
        int k = 11;
        for (int32_t* f : {&v.xview, &v.yview, &v.wview, &v.hview, &v.xport, &v.yport, &v.wport, &v.hport, &v.hborder,
                           &v.vborder, &v.hspeed, &v.vspeed})
            *f = k++;
        v.index = 4;
        v.angle = 30.5;
        // x 16.5 and depth -100.5 survive only in the saved form, and the game-form test sets them
        // to 16 and -100.
        RTile& t = r.r_tile.emplace_back();
        t.x = 16.5;
        t.y = 32;
        t.index = 2;
        t.xo = 1;
        t.yo = 2;
        t.w = 8;
        t.h = 9;
        t.depth = -100.5;
        t.id = 10000001;
        t.xscale = 2;
        t.alpha = 0.25;
        t.visible = false;
    }
};

TEST_F(RoomRecord, GameDataFormReadByPythonAndWrittenAgainTheSame) {
    CRoom room;
    Fill(room);
    // The game form holds these values as integers, so the fractions are replaced for the round
    // trip to give the same bytes, and hspeed 0.5 becomes 0.
    room.r_background[0].x = -5;  // the game data keep whole numbers
    room.r_background[0].hspeed = 0;
    room.r_tile[0].x = 16;
    room.r_tile[0].depth = -100;
    RRoomGameParts parts;
    // This appears as the last value, 1, of layer 0 in the game form.
    parts.stretch[0] = true;
    // x, y, object index, id and creation code, in the order the reader takes them.
    parts.instances.push_back({10, 20, 1, 100001, "a = 2;"});
    parts.instances.push_back({-1, -2, 0, 100002, ""});
    CStream s;
    CRecordWriter out(s);
    // kVersionRoom selects the game form here, not the saved one.
    RoomFields(out, room, parts, kVersionRoom);
    EXPECT_TRUE(recordcheck::ReadByPython(s, kReader, "game"));

    s.SetPosition(0);
    CRoom back;
    RRoomGameParts backParts;
    CRecordReader in(s);
    // The parts are read back as well, so the second write can reproduce the stretch flags and the
    // instances.
    ASSERT_TRUE(RoomFields(in, back, backParts, kVersionRoom));
    EXPECT_EQ(s.Remaining(), 0);
    CStream again;
    CRecordWriter out2(again);
    RoomFields(out2, back, backParts, kVersionRoom);
    EXPECT_EQ(again.Bytes(), s.Bytes());

    // The runtime's reader makes the instances of existing objects.
    s.SetPosition(0);
    // The runtime reader reads the same bytes and creates instances from the two stored ones.
    ASSERT_TRUE(back.LoadFromStream(s));
    ASSERT_EQ(back.Number(), 2);
    EXPECT_EQ(back.Instance(0)->i_initcode, "a = 2;");
    EXPECT_EQ(back.Instance(1)->i_x, -1);
    // Every truncated prefix of the bytes is refused or ends in EReadError.
    recordcheck::CutShortAnywhere(s, [](CStream& c) { return CRoom().LoadFromStream(c); });
}

TEST_F(RoomRecord, SavedFormReadByPythonAndWrittenAgainTheSame) {
    CRoom room;
    Fill(room);
    // Two instances of object 0 are placed at (3.5, 4.5). Alarm 3 is 17 for the first and 16 for
    // the second, and only the second is deactivated, matching the reader's 17 - deactivated and
    // its flag field of 0 then 1.
    for (int i = 0; i < 2; ++i) {
        CInstance* inst = room.AddInstance(3.5, 4.5, 0);
        inst->i_initcode = "init";
        inst->SetAlarm(3, 17 - i);
        inst->i_deactivated = i == 1;
    }
    room.UpdateActive();
    CStream s;
    room.SaveGameToStream(s);
    EXPECT_TRUE(recordcheck::ReadByPython(s, kReader, "saved"));
    // The saved form is read back with LoadGameFromStream and written again with SaveGameToStream
    // to the same bytes, then every truncated prefix is tried. The check is empty because the
    // Python reader already asserted the values.
    recordcheck::ReadBackTheSame(s, &CRoom::LoadGameFromStream, &CRoom::SaveGameToStream, [](const CRoom&) {});
}

}  // namespace
