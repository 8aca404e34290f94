// The game data reader on the content of a game block past its check value
// (what the runner reads once the block is unscrambled): the header, the
// settings, the library record and every section of the resource block with
// its compressed and scrambled sub-streams as stored. Content that reads
// cleanly is then compiled as start-up compiles it (constants, triggers,
// scripts, time lines, objects). fuzz_gamedata_plain.cpp is the same reader
// with the sub-streams stored plain, so that changes reach the records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/Runner_Form.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"
#include "platform/Platform_Bitmap.h"
#include "tests/fuzz/Fuzz_Support.h"
#include "tools/gamepack/Gamepack.h"

#ifndef FUZZ_PLAIN_SUBSTREAMS
#define FUZZ_PLAIN_SUBSTREAMS false
#endif

namespace {

// A game with every kind of resource, and an empty one.
const char* kEveryKind = R"({
  "settings": {"showerrors": false, "logerrors": false},
  "extensions": [{"name": "pkg", "files": [{"filename": "pkg.txt", "kind": 2,
      "code": "#define pkg_twice\nreturn argument0 * 2;",
      "functions": [{"name": "pkg_twice", "id": 1, "argcount": 1}], "constants": [["PKG_ONE", "1"]]}]}],
  "triggers": [{"name": "ready", "condition": "return global.ready;", "constname": "trg_ready", "moment": 0}],
  "constants": [["START_HP", "3"], ["TITLE", "\"seed\""]],
  "sounds": [{"name": "snd_tick", "file": "tick.wav", "volume": 0.5, "effects": 2}, {"name": "snd_none"}],
  "sprites": [{"name": "spr_box", "images": ["box.bmp"], "imgnumb": 2, "xorig": 1, "kind": 1, "sepmasks": true}],
  "backgrounds": [{"name": "bk_box", "image": "box.bmp", "removeback": true}],
  "paths": [{"name": "pth_curve", "kind": 1, "precision": 3, "closed": true, "points": [[0, 0], [50, 50, 20], [100, 0]]}],
  "scripts": [{"name": "scr_double", "code": "return argument0 * 2;"}, null],
  "fonts": [{"name": "fnt_small", "size": 8, "first": 48, "last": 57}],
  "timelines": [{"name": "tl_main", "moments": [{"step": 0, "actions": ["tl_hit = 1;"]}, {"step": 3, "actions": ["exit;"]}]}],
  "objects": [
    {"name": "obj_base", "sprite": "spr_box", "events": [
      {"type": "create", "actions": ["hp = START_HP; global.ready = false;"]},
      {"type": "step", "actions": [{"kind": 6, "exetype": 2, "relative": true, "args": ["hp", "1"]}, "x = scr_double(x);"]},
      {"type": "trigger", "number": 0, "actions": ["y += 1;"]}]},
    {"name": "obj_child", "parent": "obj_base", "events": [
      {"type": "collision", "number": "obj_base", "actions": ["with (other) instance_destroy();"]}]}
  ],
  "rooms": [{"name": "room_first", "width": 64, "height": 48, "code": "global.ready = true;",
             "backgrounds": [{"visible": true, "background": "bk_box", "hspeed": 1}],
             "views": [{"visible": true, "wview": 32, "hview": 24, "object": "obj_base"}],
             "instances": [{"x": 10, "y": 20, "object": "obj_base", "code": "x += 1;"}, {"x": 30, "y": 40, "object": 1}],
             "tiles": [{"x": 0, "y": 0, "w": 4, "h": 4, "background": "bk_box", "depth": 10}]}],
  "included_files": [{"file": "notes.txt", "exportaction": 0}],
  "game_information": {"text": "{\\rtf1 Hello \\b bold\\b0 .}", "caption": "About"},
  "init_code": ["global.count = 0;", ""],
  "room_order": ["room_first"]
})";

void WriteSeeds() {
    TBitmap box(4, 2, 0xFF336699u);
    box.At(0, 1) = 0xFFFFFFFFu;
    fuzz::PutFile("box.bmp", Bitmap_WriteBMP(box).data(), Bitmap_WriteBMP(box).size());
    // A WAV file of eight 8-bit mono samples.
    const uint8_t wav[] = {'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W', 'A', 'V',  'E',  'f', 'm', 't', ' ', 16, 0,
                           0,   0,   1,   0,   1,  0, 0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,   0,   1,   0,   8,  0,
                           'd', 'a', 't', 'a', 8,  0, 0,    0,    128, 200, 255,  200,  128, 60,  0,   60};
    fuzz::PutFile("tick.wav", wav, sizeof wav);
    const char notes[] = "included\n";
    fuzz::PutFile("notes.txt", reinterpret_cast<const uint8_t*>(notes), sizeof notes - 1);
    const char* name = FUZZ_PLAIN_SUBSTREAMS ? "plain" : "stored";
    CStream::PlainSubstreams = FUZZ_PLAIN_SUBSTREAMS;
    fuzz::WriteSeed(std::string(name) + "-every-kind", Gamepack_BuildContentFromText(kEveryKind, fuzz::Folder()));
    fuzz::WriteSeed(std::string(name) + "-empty", Gamepack_BuildContentFromText("{}", fuzz::Folder()));
    CStream::PlainSubstreams = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzz::SeedsOnly([] {
        fuzz::Start();
        WriteSeeds();
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fuzz::TInFolder in;
    fuzz::Start();
    CStream::PlainSubstreams = FUZZ_PLAIN_SUBSTREAMS;
    fuzz::ClearGame();
    CStream s(std::vector<uint8_t>(data, data + size));
    try {
        if (Runner_ReadGame(s) && Constant_PrepareAll() && Trigger_PrepareAll() && Script_CompileAll() &&
            TimeLine_CompileAll())
            Object_CompileAll();
    } catch (const std::exception&) {
        // Data that end early or do not inflate: the runner's "File seems corrupted".
    }
    fuzz::ClearGame();
    return 0;
}
