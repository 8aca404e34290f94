// Game programs written as a game's objects are written, each beside the
// same game written as a Lua 5.4 user would write it (bench/
// object_programs_vs_lua.lua: classes of entities in lists stepped every
// frame). Each program is a room of objects with events, started and
// stepped in-process as the main loop does (no drawing, no frame wait):
//   shooter    a ship firing bullets every other step at 40 enemies that
//              drift down and are replaced; instance_create and
//              instance_destroy churn, instance_nearest, other instances'
//              variables, instance_number and HUD text every step;
//   hud        50 units walked by instance_find each step into HUD lines
//              (string(), string_repeat, string_format) and a ds_list log;
//   walkers    120 walkers on platforms of 16 x 16 walls: gravity, jumps and
//              turns by place_meeting;
//   turrets    300 turrets that check their target by id (instance_exists,
//              its variables) and fire shots that live 60 steps, so that
//              instances are created between the reads.
// Both sides draw their numbers from x := x * 16807 mod 2147483647 and their
// results must agree. Prints each program's best processor time on both
// sides, the ratio (ours / Lua), both results, then the worst ratio and the
// geometric mean.
//   bench_object_programs_vs_lua [runs] [program name]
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
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "script/Constant_Main.h"
#include "script/Variable_Instance.h"
#include "Bench_Common.h"

namespace {

struct REv {
    int type, num;
    const char* code;
};
struct RObj {
    const char* name;
    bool sprite;  // a solid 16 x 16 square, origin in its middle
    std::vector<REv> events;
};
// A room of 640 x 480 with one instance of the first object at (0, 0),
// stepped `steps` times; `result` runs afterwards for that instance.
struct RProg {
    const char* name;
    int steps;
    std::vector<RObj> objs;
    const char* result;
};

#define LCG "global.seed = (global.seed * 16807) mod 2147483647;"
const std::vector<RProg> kProgs = {
    {"shooter",
     3000,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0,
         "global.seed = 1; global.kills = 0; global.shots = 0; global.escaped = 0; global.hudlen = 0;"
         "instance_create(320, 440, obj_ship);"
         "repeat (40) { " LCG
         " instance_create(16 + global.seed mod 608, 16 + (global.seed div 608) mod 200, obj_enemy); }"},
        {kEvStep, 0, R"(
       var hud;
       while (instance_number(obj_enemy) < 40) { )" LCG R"( instance_create(16 + global.seed mod 608, 0, obj_enemy); }
       hud = "Score: " + string(global.kills) + "  Shots: " + string(global.shots) + "  Enemies: "
           + string(instance_number(obj_enemy)) + "  Bullets: " + string(instance_number(obj_bullet));
       global.hudlen += string_length(hud);)"}}},
      {"obj_ship", false, {{kEvCreate, 0, "t = 0;"}, {kEvStep, 0, R"(
       t += 1;
       x = 320 + ((t * 7) mod 560) - 280;
       if (t mod 2 == 0) { global.shots += 1; instance_create(x, y - 16, obj_bullet); })"}}},
      {"obj_bullet", false, {{kEvStep, 0, R"(
       var e;
       y -= 8;
       if (y < 0) { instance_destroy(); exit; }
       e = instance_nearest(x, y, obj_enemy);
       if (e != noone) {
           if (point_distance(x, y, e.x, e.y) < 14) {
               e.hp -= 1;
               if (e.hp <= 0) { with (e) instance_destroy(); global.kills += 1; }
               instance_destroy();
           }
       })"}}},
      {"obj_enemy", false, {{kEvCreate, 0, "hp = 3; " LCG " dir = 1 - 2 * (global.seed mod 2);"}, {kEvStep, 0, R"(
       y += 1; x += dir * 2;
       if (x < 16 || x > 624) dir = -dir;
       if (y > 480) { global.escaped += 1; instance_destroy(); })"}}}},
     R"(return string(global.kills) + "/" + string(global.shots) + "/" + string(global.escaped) + "/" + string(global.hudlen);)"},

    {"hud",
     2000,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0,
         "global.seed = 11; global.log = ds_list_create(); total = 0; global.score = 0;"
         "repeat (50) instance_create(0, 0, obj_unit);"},
        {kEvStep, 0, R"(
       var hud, line, u, i, n, pct, text;
       hud = "";
       n = instance_number(obj_unit);
       for (i = 0; i < n; i += 1) {
           u = instance_find(obj_unit, i);
           pct = u.hp * 100 div u.maxhp;
           line = u.name + " HP " + string(u.hp) + "/" + string(u.maxhp) + " (" + string(pct) + "%) "
                + string_repeat("|", pct div 10);
           hud += line + "#";
       }
       total += string_length(hud);
       if (string_pos("HP 0/", hud) > 0) total += 1;
       text = "Score: " + string_format(global.score, 8, 0) + "#";
       for (i = 0; i < ds_list_size(global.log); i += 1) text += ds_list_find_value(global.log, i) + "#";
       total += string_length(text);)"}}},
      {"obj_unit",
       false,
       {{kEvCreate, 0,
         LCG " name = \"Unit\" + string(global.seed mod 1000); maxhp = 50 + global.seed mod 100; hp = maxhp;"},
        {kEvStep, 0, R"(
       var dmg;
       global.seed = (global.seed * 16807) mod 2147483647;
       if (global.seed mod 7 == 0) {
           dmg = global.seed mod 13;
           hp -= dmg;
           global.score += dmg * 10;
           if (hp < 0) hp = maxhp;
           ds_list_add(global.log, name + " took " + string(dmg) + " damage");
           if (ds_list_size(global.log) > 20) ds_list_delete(global.log, 0);
       })"}}}},
     R"(return string(total) + "/" + string(ds_list_size(global.log)) + "/" + string(global.score);)"},

    {"walkers",
     1500,
     {{"obj_ctrl", false, {{kEvCreate, 0, R"(
       var i, j;
       global.seed = 21; global.turns = 0; global.jumps = 0;
       for (i = 0; i < 40; i += 1) instance_create(16 * i + 8, 16 * 29 + 8, obj_wall);
       for (j = 0; j < 29; j += 1) { instance_create(8, 16 * j + 8, obj_wall); instance_create(16 * 39 + 8, 16 * j + 8, obj_wall); }
       for (j = 8; j < 28; j += 3) for (i = 1; i < 39; i += 1) {
           global.seed = (global.seed * 16807) mod 2147483647;
           if (global.seed mod 3 == 0) instance_create(16 * i + 8, 16 * j + 8, obj_wall);
       }
       repeat (120) {
           global.seed = (global.seed * 16807) mod 2147483647;
           instance_create(16 * (1 + global.seed mod 38) + 8, 16 * (1 + (global.seed div 38) mod 5) + 8, obj_walker);
       })"}}},
      {"obj_wall", true, {}},
      {"obj_walker", true, {{kEvCreate, 0, "s = global.seed; vsp = 0; dir = 1 - 2 * (s mod 2);"}, {kEvStep, 0, R"(
       vsp += 1; if (vsp > 8) vsp = 8;
       if (place_meeting(x, y + vsp, obj_wall)) {
           while (!place_meeting(x, y + sign(vsp), obj_wall)) y += sign(vsp);
           if (vsp > 0) {
               s = (s * 16807) mod 2147483647;
               if (s mod 20 == 0) { vsp = -12; global.jumps += 1; } else vsp = 0;
           } else vsp = 0;
       } else y += vsp;
       if (place_meeting(x + dir * 2, y, obj_wall)) { dir = -dir; global.turns += 1; }
       else x += dir * 2;)"}}}},
     R"(var sx; sx = 0; with (obj_walker) sx += x + y * 3;
     return string(global.turns) + "/" + string(global.jumps) + "/" + string(sx);)"},

    {"turrets",
     300,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0,
         "global.seed = 23; global.fired = 0; global.hits = 0;"
         "global.target = instance_create(320, 240, obj_target);"
         "repeat (300) { " LCG " instance_create(global.seed mod 640, (global.seed div 640) mod 480, obj_turret); }"}}},
      {"obj_target", false, {{kEvCreate, 0, "t = 0;"}, {kEvStep, 0, "t += 1; x = 320 + (t * 3) mod 200 - 100;"}}},
      {"obj_turret", false, {{kEvCreate, 0, "s = global.seed; cool = s mod 20;"}, {kEvStep, 0, R"(
       cool -= 1;
       if (cool <= 0 && instance_exists(global.target)) {
           var b, d;
           d = point_distance(x, y, global.target.x, global.target.y);
           b = instance_create(x, y, obj_shot);
           b.vx = (global.target.x - x) / d * 6; b.vy = (global.target.y - y) / d * 6;
           global.fired += 1;
           cool = 20;
       })"}}},
      {"obj_shot", false, {{kEvCreate, 0, "life = 60;"}, {kEvStep, 0, R"(
       x += vx; y += vy; life -= 1;
       if (abs(x - global.target.x) < 8 && abs(y - global.target.y) < 8) { global.hits += 1; instance_destroy(); }
       else if (life <= 0) instance_destroy();)"}}}},
     R"(return string(global.fired) + "/" + string(global.hits) + "/" + string(instance_number(obj_shot));)"},
};
#undef LCG

int SquareSprite() {
    const int s = Sprite_AddEmpty();
    CSprite* spr = Sprite_Get(s);
    spr->AppendFrame(TBitmap32(16, 16, 0xFF000000u));
    spr->SetXOrigin(8);
    spr->SetYOrigin(8);
    spr->ComputeMask(false, 0, TRect{0, 0, 15, 15}, 0, 0);
    return s;
}

bool Build(const RProg& p) {
    int spr = -1;
    for (const RObj& o : p.objs) {
        auto obj = std::make_unique<CObject>();
        if (o.sprite) {
            if (spr < 0) spr = SquareSprite();
            obj->o_spriteindex = spr;
        }
        Object_Append(std::move(obj), o.name);
    }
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

void Clear() {
    Run_GameEnd();
    Run_ResetGlobals();
    Object_ClearAll();
    Room_ClearAll();
    Room_Order.clear();
    Sprite_ClearAll();
}

// One run: the game's start and its steps, timed; the result's text.
bool RunOnce(const RProg& p, double& seconds, std::string& result) {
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes("object_programs_vs_lua.lua", runs, only);

    Variable_Instance_Register();
    Function_RegisterAll();
    Constant_InstallHooks();
    Object_InstallHooks();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;

    Bench_RatioTable table;
    for (const RProg& p : kProgs) {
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
