#pragma once
// The room world the object benchmarks share: a program is a room of objects
// with events, built, started and stepped in-process as the main loop does (no
// drawing, no frame wait), its result read by code run for the first instance
// afterwards, each program timed beside its Lua twin.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "builtins/Function_Families.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Run_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Background_Main.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "script/Constant_Main.h"
#include "script/Variable_Instance.h"
#include "Bench_Common.h"

namespace bench_world {

struct REv {
    int type, num;
    const char* code;
};
struct RObj {
    const char* name;
    bool sprite;  // a solid 16 x 16 square, origin in its middle
    std::vector<REv> events;
    const char* parent = nullptr;  // the parent object's name
};
// A room of 640 x 480 with one instance of the first object at (0, 0),
// stepped `steps` times; `result` runs afterwards for that instance.
struct RProg {
    const char* name;
    int steps;
    std::vector<RObj> objs;
    const char* result;
};

inline int SquareSprite() {
    const int s = Sprite_AddEmpty();
    CSprite* spr = Sprite_Get(s);
    spr->AppendFrame(TBitmap32(16, 16, 0xFF000000u));
    spr->SetXOrigin(8);
    spr->SetYOrigin(8);
    spr->ComputeMask(false, 0, TRect{0, 0, 15, 15}, 0, 0);
    return s;
}

inline bool Build(const RProg& p) {
    int spr = -1;
    Background_AddEmpty();  // background 0, for tiles
    for (const RObj& o : p.objs) {
        auto obj = std::make_unique<CObject>();
        if (o.sprite) {
            if (spr < 0) spr = SquareSprite();
            obj->o_spriteindex = spr;
        }
        Object_Append(std::move(obj), o.name);
    }
    for (std::size_t k = 0; k < p.objs.size(); ++k)
        if (p.objs[k].parent)
            for (std::size_t q = 0; q < p.objs.size(); ++q)
                if (std::string(p.objs[q].name) == p.objs[k].parent)
                    Object_Get(static_cast<int>(k))->o_parent = static_cast<int>(q);
    for (std::size_t k = 0; k < p.objs.size(); ++k)
        for (const REv& e : p.objs[k].events) {
            CEvent* ev = Object_Get(static_cast<int>(k))->CreateEvent(e.type, e.num);
            ev->AddCodeAction(e.code);
            if (!ev->Compile()) {
                std::fprintf(stderr, "%s, %s: %s\n", p.name, p.objs[k].name, ErrorText.c_str());
                return false;
            }
        }
    const int r = Room_Add();
    CRoom* room = Room_Get(r);
    room->r_width = 640;
    room->r_height = 480;
    room->r_speed = 1000;
    room->AddInstance(0, 0, 0);
    Room_Order.push_back(r);
    Event_ListsChanged();
    Run_AutomaticDraw = false;
    return true;
}

inline void Clear() {
    Run_GameEnd();
    Run_ResetGlobals();
    Object_ClearAll();
    Room_ClearAll();
    Room_Order.clear();
    Sprite_ClearAll();
    Background_ClearAll();
}

// One run: the game's start and its steps, timed; the result's text.
inline bool RunOnce(const RProg& p, double& seconds, std::string& result) {
    if (!Build(p)) return false;
    const std::clock_t start = std::clock();
    Run_GameRunning = true;
    Run_GameStart();
    for (int i = 0; i < p.steps; ++i) Run_Step();
    seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    bool ok = !ErrorPending && ErrorText.empty();
    CCode code(p.result, false);
    RValue v;
    CInstance* self = Run_CurrentRoom && Run_CurrentRoom->Number() ? Run_CurrentRoom->Instance(0) : nullptr;
    ok = ok && code.Compile() && self && Code_Execute(self, self, &code, v);
    result = v.IsString() ? v.str : std::to_string(v.val);
    if (!ok) result = ErrorText.substr(ErrorText.find_last_of('\r') + 1);
    ErrorPending = false;
    ErrorText.clear();
    Clear();
    return ok;
}

// Runs each program (or the one named) `runs` times against its twin in
// bench/<luaFile>, and prints the table.
inline int Main(int argc, char** argv, const char* luaFile, const std::vector<RProg>& progs) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes(luaFile, runs, only);

    Variable_Instance_Register();
    Function_RegisterAll();
    Constant_InstallHooks();
    Object_InstallHooks();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;

    Bench_RatioTable table;
    for (const RProg& p : progs) {
        if (!only.empty() && only != p.name) continue;
        double best = 1e300;
        std::string result;
        bool ok = true;
        for (int r = 0; r < runs && ok; ++r) {
            double t = 0;
            ok = RunOnce(p, t, result);
            best = std::min(best, t);
        }
        if (!ok) table.Failed(p.name, result);
        else table.Add(p.name, best, result, lua);
    }
    table.Finish();
    return 0;
}

}  // namespace bench_world
