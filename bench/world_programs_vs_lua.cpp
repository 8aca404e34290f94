// Game programs of kinds the other suites leave out, written as a game's
// objects are written, each beside the same game written as a Lua 5.4 user
// would write it (bench/world_programs_vs_lua.lua: classes of entities in
// lists stepped every frame, the built-in motion and alarms written out).
// Each program is a room of objects with events, started and stepped
// in-process as the main loop does (no drawing, no frame wait):
//   digger     40 diggers in ground of 3,200 tiles laid by tile_add: each
//              looks below and beside itself with tile_layer_find, digs with
//              tile_delete and falls where nothing holds it;
//   family     200 enemies of three kinds under one parent: children run the
//              parent's events through event_inherited, user events handle
//              attacks and deaths, the controller hurts the whole family with
//              with(parent) and replaces the dead;
//   collide    250 balls and 60 coins meeting by collision events (ball with
//              ball, coin with ball), pushes gathered and spent at the end
//              of the step;
//   waves      waves of 25 enemies sent by an alarm every 40 steps, each
//              turning, firing shots thrown by motion_set and leaving on
//              alarms of its own.
// Both sides draw their numbers from x := x * 16807 mod 2147483647 and their
// results must agree. Prints each program's best processor time on both
// sides, the ratio (ours / Lua), both results, then the worst ratio and the
// geometric mean.
//   bench_world_programs_vs_lua [runs] [program name]
#include <vector>

#include "Bench_World.h"

namespace {

using bench_world::RProg;

#define LCG "global.seed = (global.seed * 16807) mod 2147483647;"
const std::vector<RProg> kProgs = {
    // tile_layer_find, digs with tile_delete and falls where nothing holds it.
    {"digger",
     1000,
     {{"obj_ctrl", false, {{kEvCreate, 0, R"(
       var i, j;
       global.seed = 31; global.dug = 0; global.falls = 0; global.turns = 0; global.sx = 0;
       for (j = 6; j < 60; j += 1) for (i = 0; i < 80; i += 1) {
           )" LCG R"(
           if (global.seed mod 100 < 75 && tile_layer_find(1000, i * 16 + 8, j * 16 + 8) < 0)
               tile_add(0, 0, 0, 16, 16, i * 16, j * 16, 1000);
       }
       repeat (40) { )" LCG R"( instance_create(16 * (global.seed mod 80) + 8, 8, obj_digger); })"}}},
      {"obj_digger", false, {{kEvCreate, 0, "s = global.seed; dir = 1 - 2 * (s mod 2);"}, {kEvStep, 0, R"(
       var t;
       t = tile_layer_find(1000, x, y + 16);
       if (t < 0) {
           y += 16; global.falls += 1;
           if (y > 960) { y = 8; }
       } else {
           s = (s * 16807) mod 2147483647;
           if (s mod 5 == 0) { global.sx += tile_get_x(t) + tile_get_y(t); tile_delete(t); global.dug += 1; }
           else {
               t = tile_layer_find(1000, x + dir * 16, y);
               if (t >= 0 && s mod 3 == 0) { tile_delete(t); global.dug += 1; }
               else if (t >= 0 || x + dir * 16 < 0 || x + dir * 16 > 1280) { dir = -dir; global.turns += 1; }
               else x += dir * 16;
           }
       })"}}}},
     R"(var sx; sx = 0; with (obj_digger) sx += x + y;
     return string(global.dug) + "/" + string(global.falls) + "/" + string(global.turns) + "/" + string(global.sx) + "/" + string(sx);)"},

    // controller deals damage to the whole family with with(parent).
    {"family",
     2000,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0, R"(
       global.seed = 5; global.kills = 0; global.arrows = 0; global.rage = 0; global.made = 0; t = 0;)"},
        {kEvStep, 0, R"(
       var k;
       t += 1;
       while (instance_number(obj_enemy) < 200) {
           )" LCG R"(
           k = global.seed mod 10;
           global.made += 1;
           if (k < 6) instance_create(global.seed mod 640, 0, obj_grunt);
           else if (k < 9) instance_create(global.seed mod 640, 0, obj_archer);
           else instance_create(global.seed mod 640, 0, obj_boss);
       }
       if (t mod 5 == 0) with (obj_enemy) { hp -= 1 + s mod 3; if (hp <= 0) event_user(2); })"}}},
      {"obj_enemy",
       false,
       {{kEvCreate, 0, R"(s = global.seed; hp = 10; vx = 1 + s mod 3; if (s mod 2) vx = -vx;)"},
        {kEvStep, 0, R"(
       x += vx;
       if (x < 0 || x > 640) vx = -vx;
       s = (s * 16807) mod 2147483647;
       if (s mod 50 == 0 && hp < 10) hp += 1;)"},
        {kEvOther, kEvUser0 + 0, "global.arrows += 1;"},
        {kEvOther, kEvUser0 + 1, "global.rage += 1; hp += 5;"},
        {kEvOther, kEvUser0 + 2, "global.kills += 1; instance_destroy();"}}},
      {"obj_grunt",
       false,
       {{kEvCreate, 0, "event_inherited(); hp = 5;"}, {kEvStep, 0, R"(
       event_inherited();
       y += 1;
       if (y > 480) y = 0;)"}},
       "obj_enemy"},
      {"obj_archer",
       false,
       {{kEvCreate, 0, "event_inherited(); cool = s mod 30;"},
        {kEvStep, 0, R"(
       event_inherited();
       cool -= 1;
       if (cool <= 0) { cool = 30; event_user(0); })"},
        {kEvOther, kEvUser0 + 0, "event_inherited(); global.arrows += 2;"}},
       "obj_enemy"},
      {"obj_boss",
       false,
       {{kEvCreate, 0, "event_inherited(); hp = 60;"}, {kEvStep, 0, R"(
       event_inherited();
       if (hp < 50) event_user(1);)"}},
       "obj_grunt"}},
     R"(return string(global.kills) + "/" + string(global.arrows) + "/" + string(global.rage) + "/" + string(global.made);)"},

    // at the end of the step.
    {"collide",
     1000,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0,
         R"(
       global.seed = 7; global.touches = 0; global.coins = 0;
       repeat (250) { )" LCG
         R"( instance_create(8 + global.seed mod 624, 8 + (global.seed div 624) mod 464, obj_ball); }
       repeat (60) { )" LCG
         R"( instance_create(8 + global.seed mod 624, 8 + (global.seed div 624) mod 464, obj_coin); })"}}},
      {"obj_ball",
       true,
       {{kEvCreate, 0,
         "s = global.seed; hspeed = s mod 5 - 2; vspeed = (s div 5) mod 5 - 2; touches = 0; px = 0; py = 0;"},
        {kEvStep, 0, R"(
       if ((x < 10 && hspeed < 0) || (x > 630 && hspeed > 0)) hspeed = -hspeed;
       if ((y < 10 && vspeed < 0) || (y > 470 && vspeed > 0)) vspeed = -vspeed;)"},
        {kEvCollision, 1, "touches += 1; px += sign(x - other.x); py += sign(y - other.y);"},
        {kEvStep, kEvStepEnd, R"(
       if (touches > 0) {
           global.touches += touches;
           if (px != 0) hspeed = 2 * sign(px);
           if (py != 0) vspeed = 2 * sign(py);
           touches = 0; px = 0; py = 0;
       })"}}},
      {"obj_coin",
       true,
       {{kEvCreate, 0, "hit = 0;"},
        {kEvCollision, 1, "hit = 1; global.coins += 1;"},
        {kEvStep, kEvStepEnd, "if (hit) { hit = 0; x = (x * 7 + 13) mod 624 + 8; y = (y * 5 + 29) mod 464 + 8; }"}}}},
     R"(var sx; sx = 0; with (obj_ball) sx += x * 3 + y;
     return string(global.touches) + "/" + string(global.coins) + "/" + string(sx);)"},

    // motion_set) and leaves on a third.
    {"waves",
     2000,
     {{"obj_ctrl",
       false,
       {{kEvCreate, 0, R"(
       global.seed = 29; global.shots = 0; global.left = 0; global.waves = 0; global.turns = 0;
       alarm[0] = 1;)"},
        {kEvAlarm, 0, R"(
       global.waves += 1;
       repeat (25) { )" LCG R"( instance_create(global.seed mod 640, global.seed mod 200, obj_foe); }
       alarm[0] = 40;)"}}},
      {"obj_foe",
       false,
       {{kEvCreate, 0,
         R"(s = global.seed; dir = s mod 4; alarm[0] = 10 + s mod 20; alarm[1] = 5 + s mod 30; alarm[2] = 200 + s mod 100;)"},
        {kEvAlarm, 0, R"(
       s = (s * 16807) mod 2147483647; dir = s mod 4; global.turns += 1; alarm[0] = 10 + s mod 20;)"},
        {kEvAlarm, 1, R"(
       var b;
       b = instance_create(x, y, obj_shot);
       with (b) motion_set(other.s mod 360, 3);
       global.shots += 1; alarm[1] = 25;)"},
        {kEvAlarm, 2, "global.left += 1; instance_destroy();"},
        {kEvStep, 0, R"(
       switch (dir) { case 0: x += 1; break; case 1: y += 1; break; case 2: x -= 1; break; case 3: y -= 1; break; }
       )"}}},
      {"obj_shot", false, {{kEvStep, 0, "if (x < -10 || x > 650 || y < -10 || y > 490) instance_destroy();"}}}},
     R"(var sx; sx = 0; with (obj_foe) sx += x + y;
     return string(global.waves) + "/" + string(global.shots) + "/" + string(global.left) + "/" + string(global.turns) + "/" + string(instance_number(obj_shot)) + "/" + string(sx);)"},
};
#undef LCG

}  // namespace

int main(int argc, char** argv) { return bench_world::Main(argc, argv, "world_programs_vs_lua.lua", kProgs); }
