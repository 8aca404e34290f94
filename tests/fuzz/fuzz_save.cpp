// Saved games on a loaded game: a small game (objects with events, paths, a
// time line, rooms with instances and tiles) is read from its game data,
// compiled and started once; each input is then loaded as a saved game over
// the running game, and one step is run in whatever room that leaves. Every
// input starts from the same state: the game's own saved game is loaded
// first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Run_Main.h"
#include "core/Run_Save.h"
#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"
#include "tests/fuzz/Fuzz_Support.h"
#include "tools/gamepack/Gamepack.h"

namespace {

const char* kGame = R"({
  "settings": {"showerrors": false, "logerrors": false},
  "paths": [{"name": "pth_line", "points": [[0, 0], [100, 0, 50]]},
            {"name": "pth_curve", "kind": 1, "precision": 3, "closed": true, "points": [[0, 0], [50, 50], [100, 0]]}],
  "timelines": [{"name": "tl_main", "moments": [{"step": 1, "actions": ["global.moments += 1;"]}]}],
  "objects": [
    {"name": "obj_a", "events": [
      {"type": "create", "actions": ["hp = 3; list[2] = 'two'; path_start(pth_curve, 2, 1, false); alarm[0] = 1;"]},
      {"type": "alarm", "number": 0, "actions": ["timeline_index = tl_main; timeline_running = true;"]},
      {"type": "step", "actions": ["global.steps += 1; hp -= 1;"]}]},
    {"name": "obj_b", "parent": "obj_a", "events": [
      {"type": "step", "number": 2, "actions": ["if (instance_number(obj_b) > 9) instance_destroy();"]}]}
  ],
  "rooms": [
    {"name": "room_first", "width": 320, "height": 240, "persistent": true,
     "instances": [{"x": 10, "y": 20, "object": "obj_a"}, {"x": 30, "y": 40, "object": "obj_b"}],
     "tiles": [{"x": 0, "y": 0, "w": 16, "h": 16, "depth": 10}]},
    {"name": "room_second", "width": 200, "height": 100, "code": "globalvar g; g = 1;",
     "instances": [{"x": 5, "y": 5, "object": "obj_b"}]}
  ],
  "init_code": ["global.steps = 0; global.moments = 0;"],
  "room_order": ["room_first", "room_second"]
})";

void StartGame() {
    fuzz::Start();
    CStream s(Gamepack_BuildContentFromText(kGame, fuzz::Folder()));
    if (!Runner_ReadGame(s) || !Constant_PrepareAll() || !Script_CompileAll() || !TimeLine_CompileAll() ||
        !Object_CompileAll())
        std::abort();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    Run_GameRunning = true;
    Run_GameStart();
    Run_Step();
    Game_Save("start.sav");
}

std::vector<uint8_t> ReadSaved(const std::string& name) {
    std::ifstream in(fuzz::Folder() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzz::SeedsOnly([] {
        StartGame();
        fuzz::WriteSeed("first-room", ReadSaved("start.sav"));
        Run_RoomChange(1);
        Run_Step();
        Game_Save("second.sav");
        fuzz::WriteSeed("second-room", ReadSaved("second.sav"));
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fuzz::TInFolder in;
    static bool started = (StartGame(), true);
    (void)started;
    Run_NewRoom = kRunNone;  // whatever the last step asked for, an abort included
    Game_Load("start.sav");
    fuzz::PutFile("input.sav", data, size);
    Game_Load("input.sav");
    Run_Step();
    ErrorPending = false;
    return 0;
}
