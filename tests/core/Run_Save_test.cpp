// Saved games: a game saved, changed and loaded comes back whole (rooms,
// instances, variables, globals, run values) without running events;
// damaged, foreign and other-version files and files naming what does not
// exist are refused with the game untouched; F5/F6 and the load request; the
// secure-mode refusals; the snapshot as PNG or Windows bitmap, checked with
// Python and pngcheck.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Main.h"
#include "core/Run_Save.h"
#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "script/Code_Error.h"
#include "script/Code_Variable.h"
#include "script/Constant_Main.h"
#include "script/Variable_Main.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

extern bool SecureMode;

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteBytes(const std::string& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Forgets the last report, so that the next one is recorded.
void Forget() { Error_Reset(false); }

class SaveTest : public ::testing::Test {
protected:
    testrun::InFolder scratch{testrun::ScratchDir()};  // saved games are named relative to it
    int obj0 = -1, obj1 = -1;

    void SetUp() override {
        testrun::ResetRuntime();
        Constant_InstallHooks();
        Object_InstallHooks();
        Run_AutomaticDraw = false;
        GameSettings = GameSettings_t{};
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        GameSettings.undefinedzero = true;  // global.events starts at 0
        SecureMode = false;
        Game_Id = 4711;
        Forget();

        obj0 = Object_Append(std::make_unique<CObject>(), "obj0");
        obj1 = Object_Append(std::make_unique<CObject>(), "obj1");
        // Every event that runs leaves a trace in a global: a load must run none.
        for (int o : {obj0, obj1})
            for (auto [type, number] : {std::pair{0, 0}, {7, 4}, {7, 5}, {7, 2}}) {
                CEvent* ev = Object_Get(o)->CreateEvent(type, number);
                ev->AddCodeAction("global.events += 1;");
                ASSERT_TRUE(ev->Compile()) << ErrorText;
            }
        Event_ListsChanged();
        // Room 0 persistent, 1 and 2 not; the order 0, 1, 2.
        for (int r = 0; r < 3; ++r) {
            Room_Order.push_back(Room_Add());
            Room_Get(r)->r_width = 300 + 10 * r;
        }
        Room_Get(0)->r_persistent = true;
        Room_Get(0)->AddInstance(10, 20, obj0);
        Room_Get(0)->AddInstance(30, 40, obj1);
        Room_Get(1)->AddInstance(50, 60, obj1);
        Room_Get(2)->AddInstance(70, 80, obj0);
        Run_GameRunning = true;
        Run_GameStart();
        ASSERT_EQ(Run_CurrentRoomIndex, 0);
    }
    void TearDown() override {
        Run_GameEnd();
        testrun::ResetRuntime();
        SecureMode = false;
    }

    static void SetVar(CInstance* inst, const std::string& name, const RValue& v, int arr = 0) {
        inst->i_vars.SetVar(Variable_GetIndex(name), arr, v);
    }
    static void SetGlobal(const std::string& name, const RValue& v, int arr = 0) {
        Variable_SetGlobal(Variable_GetIndex(name), arr, v);
    }

    // The whole state a saved game covers, as bytes of its records plus the
    // run values, and whether the current room is the one in its slot.
    static std::vector<uint8_t> Fingerprint() {
        CStream s;
        for (int32_t v : {Run_CurrentRoomIndex, Run_TransitionKind, Run_Score, Run_Lives, Run_CursorSprite,
                          Run_CursorImageCounter, int32_t(Run_AutomaticDraw), Room_LastInstanceId, Room_LastTileId})
            s.WriteInteger(v);
        s.WriteReal(Run_Health);
        Variable_SaveGlobals(s);
        s.WriteInteger(int32_t(Run_Rooms.size()));
        for (const auto& room : Run_Rooms) {
            s.WriteBoolean(room != nullptr);
            if (room) room->SaveGameToStream(s);
        }
        const bool inSlot = Run_CurrentRoomIndex >= 0 && std::size_t(Run_CurrentRoomIndex) < Run_Rooms.size() &&
                            Run_Rooms[std::size_t(Run_CurrentRoomIndex)].get() == Run_CurrentRoom;
        s.WriteBoolean(inSlot);
        return s.Bytes();
    }

    // Leaves room 0 for room 2 and then room 1, sets every saved value and
    // saves: rooms 0 (persistent) and 1 (current) are stored, room 2 is not.
    void PlayAndSave(const std::string& name) {
        Run_RoomChange(2);
        Run_RoomChange(1);
        ASSERT_EQ(Run_CurrentRoomIndex, 1);
        CInstance* a = Run_CurrentRoom->Instance(0);
        a->SetPosition(55.5, 66.25);
        a->SetSpeed(3);
        a->SetAlarm(3, 17);
        SetVar(a, "hp", RValue(12.5));
        SetVar(a, "tag", RValue(std::string("name")), 32000 * 2 + 5);
        Run_CurrentRoom->AddInstance(90, 91, obj0);
        Run_CurrentRoom->r_instance_deact.push_back(std::make_unique<CInstance>(1, 2, 100777, obj1));
        RTile t;
        t.x = 4;
        t.depth = 1000;
        Run_CurrentRoom->AddTile(t);
        SetGlobal("points", RValue(77.0));
        SetGlobal("grid", RValue(std::string("cell")), 3 * 32000 + 4);
        Variable_DeclareGlobal(Variable_GetIndex("declared"));
        Run_Score = 120;
        Run_Lives = 3;
        Run_Health = 42.5;
        Run_CursorSprite = 2;
        Run_CursorImageCounter = 9;
        Run_TransitionKind = 5;
        Run_AutomaticDraw = true;
        Game_Save(name);
        ASSERT_EQ(Error_Last, "");
        ASSERT_TRUE(fs::exists(name));
    }

    // Changes everything the save holds.
    void ChangeGame() {
        Run_CurrentRoom->Instance(0)->SetPosition(1, 1);
        Run_CurrentRoom->Instance(0)->i_vars.Clear();
        SetGlobal("points", RValue(-1.0));
        SetGlobal("fresh", RValue(1.0));
        Run_Score = 1;
        Run_Lives = 0;
        Run_Health = 1;
        Run_CursorSprite = -1;
        Run_CursorImageCounter = 0;
        Run_TransitionKind = 0;
        Run_AutomaticDraw = false;
        Run_RoomChange(2);
        Run_CurrentRoom->AddInstance(5, 5, obj1);
        Room_LastTileId += 50;
    }
};

TEST_F(SaveTest, LoadRestoresEveryRoomInstanceVariableAndValueWithoutEvents) {
    PlayAndSave("game.sav");
    const std::vector<uint8_t> saved = Fingerprint();
    const int lastId = Room_LastInstanceId;
    ChangeGame();
    ASSERT_TRUE(Fingerprint() != saved);

    Game_Load("game.sav");
    EXPECT_EQ(Error_Last, "");
    EXPECT_TRUE(Fingerprint() == saved);  // the events counter in the globals too: no event ran
    ASSERT_EQ(Run_CurrentRoomIndex, 1);
    ASSERT_EQ(Run_Rooms.size(), 3u);
    EXPECT_TRUE(Run_Rooms[0]);
    EXPECT_FALSE(Run_Rooms[2]);  // not persistent, left before the save
    EXPECT_EQ(Run_CurrentRoom, Run_Rooms[1].get());
    EXPECT_EQ(Room_LastInstanceId, lastId);
    CInstance* a = Run_CurrentRoom->Instance(0);
    EXPECT_EQ(a->i_x, 55.5);
    EXPECT_EQ(a->i_y, 66.25);
    EXPECT_EQ(a->i_speed, 3);
    EXPECT_EQ(a->GetAlarm(3), 17);
    RValue v;
    ASSERT_TRUE(a->i_vars.GetVar(Variable_GetIndex("tag"), 32000 * 2 + 5, v));
    EXPECT_EQ(v.str, "name");
    EXPECT_EQ(Run_CurrentRoom->Number(), 2);
    EXPECT_EQ(Run_CurrentRoom->Number_Deact(), 1);
    EXPECT_EQ(Run_CurrentRoom->Obj_Number(obj0), 1);
    EXPECT_EQ(Run_CurrentRoom->TileNumber(), 1);
    ASSERT_TRUE(Variable_GetGlobal(Variable_GetIndex("grid"), 3 * 32000 + 4, v));
    EXPECT_EQ(v.str, "cell");
    EXPECT_TRUE(Variable_IsGlobal(Variable_GetIndex("declared")));
    EXPECT_EQ(Run_Health, 42.5);
    EXPECT_TRUE(Run_AutomaticDraw);

    // The game goes on from the loaded state: the persistent room 0 is resumed.
    Run_RoomChange(0);
    EXPECT_EQ(Run_CurrentRoom->Number(), 2);
}

// The file read field by field with Python's struct: the run values in their
// order, the globals record, the room slots (present flags, each stored room
// with its version), the two last ids at the end and nothing after them.
TEST_F(SaveTest, FileLayoutReadByPython) {
    PlayAndSave("layout.sav");
    CStream globals;
    Variable_SaveGlobals(globals);
    std::string sizes = std::to_string(globals.Bytes().size());
    for (const auto& room : Run_Rooms) {
        CStream s;
        if (room) room->SaveGameToStream(s);
        sizes += " " + std::to_string(room ? s.Bytes().size() : 0);
    }
    std::ofstream("layout.py") << R"(
import sys, struct
d = open(sys.argv[1], 'rb').read()
head = struct.unpack_from('<iiiiiidiii', d, 0)
assert head == (540, 4711, 1, 5, 120, 3, 42.5, 2, 9, 1), head
pos = struct.calcsize('<iiiiiidiii')
assert struct.unpack_from('<i', d, pos)[0] == 700
pos += int(sys.argv[2])
n, = struct.unpack_from('<i', d, pos); pos += 4
rooms = [int(v) for v in sys.argv[3:]]
assert n == len(rooms) == 3, n
for size in rooms:
    present, = struct.unpack_from('<i', d, pos); pos += 4
    assert present == (1 if size else 0), (present, size)
    if size:
        assert struct.unpack_from('<i', d, pos)[0] == 540
        pos += size
last = struct.unpack_from('<ii', d, pos); pos += 8
assert pos == len(d), (pos, len(d))
print(last[0], last[1])
)";
    const std::string cmd = "python3 layout.py layout.sav " + sizes + " > ids.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in("ids.txt");
    int32_t lastInstance = 0, lastTile = 0;
    in >> lastInstance >> lastTile;
    EXPECT_EQ(lastInstance, Room_LastInstanceId);
    EXPECT_EQ(lastTile, Room_LastTileId);
}

// A save file body from its parts, for files no writer of ours would make.
struct RCrafted {
    int32_t version = 540, gameId = 4711, room = 0;
    std::function<void(CStream&)> globals = [](CStream& s) { Variable_SaveGlobals(s); };
    std::function<void(CStream&)> slots = [](CStream& s) {
        s.WriteInteger(1);
        s.WriteBoolean(true);
        Run_Rooms[0]->SaveGameToStream(s);
    };
    std::vector<uint8_t> Bytes() const {
        CStream s;
        for (int32_t v : {version, gameId, room, 0, 1, 2}) s.WriteInteger(v);
        s.WriteReal(3);
        for (int32_t v : {-1, 0, 1}) s.WriteInteger(v);
        globals(s);
        slots(s);
        s.WriteInteger(100005);
        s.WriteInteger(10000005);
        return s.Bytes();
    }
};

TEST_F(SaveTest, DamagedForeignAndDanglingSavesAreRefusedWithTheGameUntouched) {
    PlayAndSave("good.sav");
    const std::vector<uint8_t> good = ReadBytes("good.sav");
    // A save naming an object that does not exist (as after the game changed).
    Run_CurrentRoom->AddInstance(1, 1, 9);
    Game_Save("missing_object.sav");
    Run_CurrentRoom->Instance(Run_CurrentRoom->Number() - 1)->i_marked = true;
    Run_CurrentRoom->RemoveMarked();
    ASSERT_EQ(Error_Last, "");
    const std::vector<uint8_t> missingObject = ReadBytes("missing_object.sav");
    ChangeGame();
    // The crafted files are valid around the one fault each holds.
    RCrafted valid;
    ASSERT_TRUE(Run_Rooms[0]);
    WriteBytes("crafted.sav", valid.Bytes());

    auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
    auto crafted = [](auto change) {
        RCrafted c;
        change(c);
        return c.Bytes();
    };
    const std::string failed = "Failed to load game from file bad.sav";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, failed},
        {"two bytes", cut(2), failed},
        {"header only", cut(8), failed},
        {"in the globals", cut(60), failed},
        {"half", cut(good.size() / 2), failed},
        {"last id missing", cut(good.size() - 4), failed},
        {"other version", crafted([](RCrafted& c) { c.version = 541; }), "Cannot load game saved with other version."},
        {"other game", crafted([](RCrafted& c) { c.gameId = 4712; }), "This is a save file for a different game!"},
        {"missing object", missingObject, failed},
        {"globals version", crafted([](RCrafted& c) { c.globals = [](CStream& s) { s.WriteInteger(701); }; }), failed},
        {"huge room count", crafted([](RCrafted& c) { c.slots = [](CStream& s) { s.WriteInteger(0x7FFFFFFF); }; }),
         failed},
        {"negative room count", crafted([](RCrafted& c) { c.slots = [](CStream& s) { s.WriteInteger(-2); }; }), failed},
        {"current room not stored", crafted([](RCrafted& c) {
             c.slots = [](CStream& s) {
                 s.WriteInteger(1);
                 s.WriteBoolean(false);
             };
         }),
         failed},
        {"current room beyond the slots", crafted([](RCrafted& c) { c.room = 1; }), failed},
        {"current room not in the registry", crafted([](RCrafted& c) {
             c.room = 3;
             c.slots = [](CStream& s) {
                 s.WriteInteger(4);
                 for (int k = 0; k < 4; ++k) {
                     s.WriteBoolean(true);
                     Run_Rooms[0]->SaveGameToStream(s);
                 }
             };
         }),
         failed},
        {"huge instance count", crafted([](RCrafted& c) {
             c.slots = [](CStream& s) {
                 s.WriteInteger(1);
                 s.WriteBoolean(true);
                 // An empty room's record ends with the three counts: the
                 // active instance count becomes huge.
                 CRoom empty;
                 CStream room;
                 empty.SaveGameToStream(room);
                 s.WriteBuffer(room.Data(), room.Bytes().size() - 12);
                 s.WriteInteger(0x10000000);
             };
         }),
         failed},
    };
    const std::vector<uint8_t> before = Fingerprint();
    const CRoom* room = Run_CurrentRoom;
    for (const Case& c : cases) {
        WriteBytes("bad.sav", c.bytes);
        Forget();
        Game_Load("bad.sav");
        EXPECT_TRUE(EndsWith(Error_Last, c.message)) << c.what << ": " << Error_Last;
        EXPECT_TRUE(Fingerprint() == before) << c.what;
        EXPECT_EQ(Run_CurrentRoom, room) << c.what;
    }
    // The crafted form itself loads.
    Forget();
    Game_Load("crafted.sav");
    EXPECT_EQ(Error_Last, "");
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(Run_Score, 1);
}

TEST_F(SaveTest, MissingFileDoesNothingAndReportsNothing) {
    const std::vector<uint8_t> before = Fingerprint();
    Game_Load("nothing_here.sav");
    fs::create_directory("folder.sav");
    Game_Load("folder.sav");
    EXPECT_EQ(Error_Last, "");
    EXPECT_FALSE(Error_Occurred);
    EXPECT_TRUE(Fingerprint() == before);
}

// An object deleted while its instances live on leaves them in the room; a
// game saved then loads with them, still without their object.
TEST_F(SaveTest, InstancesOfADeletedObjectAreSavedAndLoaded) {
    Run_RoomChange(1);
    ASSERT_EQ(Run_CurrentRoom->Number(), 1);
    ASSERT_TRUE(Object_Delete(obj1));
    Run_CurrentRoom->Instance(0)->SetPosition(12, 34);
    Game_Save("deleted.sav");
    Run_CurrentRoom->Instance(0)->SetPosition(1, 1);
    Game_Load("deleted.sav");
    EXPECT_EQ(Error_Last, "");
    ASSERT_EQ(Run_CurrentRoom->Number(), 1);
    const CInstance* inst = Run_CurrentRoom->Instance(0);
    EXPECT_EQ(inst->i_objectindex, obj1);
    EXPECT_EQ(inst->Obj(), nullptr);
    EXPECT_EQ(inst->i_x, 12);
    EXPECT_EQ(inst->i_y, 34);
}

TEST_F(SaveTest, FunctionKeysAndTheLoadRequestSaveAndLoadInPlace) {
    ASSERT_EQ(Game_SaveFileName(), "_save4711.sav");
    Run_Score = 10;
    IO_SetKeyboardLastKey(116);
    Run_FunctionKeys();
    ASSERT_TRUE(fs::exists("_save4711.sav"));

    // F6 at the start of a step: the step goes on in the loaded room.
    Run_RoomChange(2);
    Run_Score = 11;
    IO_SetKeyboardLastKey(117);
    Run_Step();
    EXPECT_EQ(Run_CurrentRoomIndex, 0);
    EXPECT_EQ(Run_Score, 10);

    // The request -300 loads after the step and clears itself.
    Game_Save("req.sav");
    Run_Score = 12;
    Run_LoadFileName = "req.sav";
    ASSERT_TRUE(Run_SetRequest(kRunLoadGame));
    EXPECT_TRUE(Run_HandleRequest());
    EXPECT_EQ(Run_NewRoom, kRunNone);
    EXPECT_EQ(Run_Score, 10);

    // Without the setting the keys do nothing.
    GameSettings.keyf5f6 = false;
    fs::remove("_save4711.sav");
    IO_SetKeyboardLastKey(116);
    Run_FunctionKeys();
    EXPECT_FALSE(fs::exists("_save4711.sav"));
}

TEST_F(SaveTest, SecureModeRefusesNamesWithAFolderPart) {
    fs::create_directory("sub");
    SecureMode = true;
    for (const std::string name : {"sub/x.sav", "sub\\x.sav"}) {
        Forget();
        Game_Save(name);
        EXPECT_TRUE(EndsWith(Error_Last, "In secure mode you cannot save game to file " + name)) << Error_Last;
        Forget();
        Screen_Save(name + ".png");
        EXPECT_TRUE(EndsWith(Error_Last, "In secure mode you cannot save screen to file " + name + ".png"))
            << Error_Last;
    }
    EXPECT_FALSE(fs::exists("sub/x.sav"));
    EXPECT_FALSE(fs::exists("sub/x.sav.png"));
    Forget();
    Game_Save("plain.sav");
    EXPECT_EQ(Error_Last, "");
    EXPECT_TRUE(fs::exists("plain.sav"));
    // Loading is reading: allowed in secure mode.
    SecureMode = false;
    Game_Save("sub/y.sav");
    SecureMode = true;
    Run_Score = 99;
    Game_Load("sub/y.sav");
    EXPECT_EQ(Error_Last, "");
    EXPECT_EQ(Run_Score, 0);
}

TEST_F(SaveTest, FailedWriteIsReported) {
    Game_Save("no_such_folder/x.sav");
    EXPECT_TRUE(EndsWith(Error_Last, "Failed to save game to file no_such_folder/x.sav")) << Error_Last;
}

// The snapshot needs the game window and the device.
class ScreenSaveTest : public ::testing::Test {
protected:
    testrun::InFolder scratch{testrun::ScratchDir()};  // saved games are named relative to it
    void SetUp() override {
        GameSettings = GameSettings_t{};
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        SecureMode = false;
        TGameWindow* form = GR_Window_MakeForm();
        ASSERT_TRUE(form);
        GR_Window_Init(form);
        ASSERT_TRUE(GR_D3D_Init(form, 64, 48, false));
        ASSERT_TRUE(GR_D3D_Start_Frame());
        // A see-through background with an opaque square: the PNG must be opaque all over.
        GR_Draw_ClearAlpha(0x2040C0, 0.25);
        GR_Draw_SetAlpha(1.0);
        GR_Draw_SetColor(0x00FF00);
        GR_Draw_Rectangle(8, 8, 15, 15, false);
        Forget();
    }
    void TearDown() override {
        GR_D3D_Free();
        GR_Window_FreeForm();
    }
    // Runs the check with the file and the captured region's size as arguments.
    static int Python(const std::string& script, const std::string& file) {
        std::ofstream("check.py") << script;
        auto shot = GR_D3D_Capture_Screen();
        if (!shot) return -1;
        const std::string size = std::to_string(shot->width) + " " + std::to_string(shot->height);
        return std::system(("python3 check.py '" + file + "' " + size).c_str());
    }
};

TEST_F(ScreenSaveTest, PngNameInAnyCaseWritesAnOpaquePngElseABitmap) {
    Screen_Save("SHOT.PNG");
    ASSERT_TRUE(fs::exists("SHOT.PNG"));
    EXPECT_EQ(std::system("pngcheck -q SHOT.PNG > /dev/null"), 0);
    const char* png = R"(
import sys, struct, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(d):
    n, = struct.unpack('>I', d[pos:pos+4]); kind = d[pos+4:pos+8]; body = d[pos+8:pos+8+n]
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, ctype = ihdr[:4]
assert (w, h, depth, ctype) == (int(sys.argv[2]), int(sys.argv[3]), 8, 6), ihdr
raw = zlib.decompress(idat)
rows = [raw[y*(1+4*w)+1:(y+1)*(1+4*w)] for y in range(h)]
assert all(r[x*4+3] == 255 for r in rows for x in range(w)), 'alpha'
def px(x, y): return tuple(rows[y][x*4:x*4+3])
assert all(abs(a-b) <= 2 for a, b in zip(px(2, 2), (0xC0, 0x40, 0x20))), px(2, 2)
assert all(abs(a-b) <= 2 for a, b in zip(px(11, 11), (0, 255, 0))), px(11, 11)
)";
    EXPECT_EQ(Python(png, "SHOT.PNG"), 0);

    Screen_Save("shot.jpg");
    ASSERT_TRUE(fs::exists("shot.jpg"));
    const char* bmp = R"(
import sys, struct
d = open(sys.argv[1], 'rb').read()
magic, size, _, _, offset = struct.unpack('<2sIHHI', d[:14])
hsize, w, h, planes, bpp = struct.unpack('<IiiHH', d[14:30])
assert magic == b'BM' and size == len(d), (magic, size, len(d))
assert (w, abs(h), planes) == (int(sys.argv[2]), int(sys.argv[3]), 1) and bpp in (24, 32), (w, h, planes, bpp)
stride = (w * bpp // 8 + 3) // 4 * 4
def px(x, y):
    row = y if h < 0 else abs(h) - 1 - y
    i = offset + row * stride + x * bpp // 8
    return tuple(d[i:i+3][::-1])
assert all(abs(a-b) <= 2 for a, b in zip(px(2, 2), (0xC0, 0x40, 0x20))), px(2, 2)
assert all(abs(a-b) <= 2 for a, b in zip(px(11, 11), (0, 255, 0))), px(11, 11)
)";
    EXPECT_EQ(Python(bmp, "shot.jpg"), 0);

    EXPECT_EQ(Error_Last, "");
    Screen_Save("");
    EXPECT_TRUE(EndsWith(Error_Last, "Trying to save screen to empty image file name.")) << Error_Last;
    // A write that fails is dropped silently.
    Forget();
    Screen_Save("no_such_folder/x.png");
    Screen_Save("no_such_folder/x.bmp");
    EXPECT_EQ(Error_Last, "");
}

}  // namespace
