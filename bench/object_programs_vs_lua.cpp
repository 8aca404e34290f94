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
#include <vector>

#include "Bench_World.h"

namespace {

using bench_world::RProg;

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

}  // namespace

int main(int argc, char** argv) { return bench_world::Main(argc, argv, "object_programs_vs_lua.lua", kProgs); }
