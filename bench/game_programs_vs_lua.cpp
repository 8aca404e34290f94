// Programs written as a game's code is written, each beside the same program
// written as a Lua 5.4 user would write it (bench/game_programs_vs_lua.lua):
// an n-body simulation whose bodies live in 1-D arrays of the instance,
// spectral norm through scripts with arguments, a recursive quicksort of
// 200,000 numbers in a global array (two indexes, since one stops at 31999),
// string processing, A* search on a 150 x 150 grid (ds_grid, ds_priority, a
// 2-D array of costs), Mandelbrot in nested loops of locals, 2,000 movers in
// parallel arrays (point_distance, if/else, switch) and a recursive flood
// fill. Both sides draw their numbers from the same generator
// (x := x * 16807 mod 2147483647) and their results must agree. Prints each
// program's best processor time on both sides, the ratio (ours / Lua), both
// results, then the worst ratio and the geometric mean.
//   bench_game_programs_vs_lua [runs] [program name]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/Function_Families.h"
#include "script/Code_Function.h"
#include "tests/script/ScriptWorld.h"
#include "Bench_Common.h"

namespace {

// One of the scripts that the programs call by name. main adds each one to the ScriptWorld in
// array order before any program is compiled, and a script that fails to add stops the whole run.
struct RScriptText {
    // The name that calling code uses. For example, sn_atav calls sn_av and sn_atv, and
    // spectral_norm calls sn_atav with three arguments.
    const char* name;
    // The script body. It reads its inputs from argument0 onward. The n-body scripts share their
    // state through the instance's variables nb, bx, by, bz, bvx, bvy, bvz and bmass rather than
    // through arguments.
    const char* code;
};

// The scripts the programs call, in an order where each is defined before
// the scripts that call it.
const RScriptText kScripts[] = {
    // n-body: five bodies in the instance's arrays bx, by, bz, bvx, bvy,
    // bvz and bmass.
    {"nbody_init", R"(
        var solar, days, i, px, py, pz;
        solar = 4 * pi * pi; days = 36524 / 100;
        nb = 5;
        bx[0] = 0; by[0] = 0; bz[0] = 0; bvx[0] = 0; bvy[0] = 0; bvz[0] = 0; bmass[0] = solar;
        bx[1] = 484143144246472 / 100000000000000; by[1] = -116032004402743 / 100000000000000; bz[1] = -103622044471123 / 1000000000000000;
        bvx[1] = 166007664274404 / 100000000000000000 * days; bvy[1] = 769901118419740 / 100000000000000000 * days;
        bvz[1] = -690460016972063 / 10000000000000000000 * days; bmass[1] = 954791938424327 / 1000000000000000000 * solar;
        bx[2] = 834336671824458 / 100000000000000; by[2] = 412479856412430 / 100000000000000; bz[2] = -403523417114321 / 1000000000000000;
        bvx[2] = -276742510726862 / 100000000000000000 * days; bvy[2] = 499852801234917 / 100000000000000000 * days;
        bvz[2] = 230417297573764 / 10000000000000000000 * days; bmass[2] = 285885980666131 / 1000000000000000000 * solar;
        bx[3] = 128943695621391 / 10000000000000; by[3] = -151111514016986 / 10000000000000; bz[3] = -223307578892656 / 1000000000000000;
        bvx[3] = 296460137564762 / 100000000000000000 * days; bvy[3] = 237847173959481 / 100000000000000000 * days;
        bvz[3] = -296589568540238 / 10000000000000000000 * days; bmass[3] = 436624404335156 / 10000000000000000000 * solar;
        bx[4] = 153796971148509 / 10000000000000; by[4] = -259193146099880 / 10000000000000; bz[4] = 179258772950371 / 1000000000000000;
        bvx[4] = 268067772490389 / 100000000000000000 * days; bvy[4] = 162824170038242 / 100000000000000000 * days;
        bvz[4] = -951592254519716 / 10000000000000000000 * days; bmass[4] = 515138902046611 / 10000000000000000000 * solar;
        px = 0; py = 0; pz = 0;
        for (i = 0; i < nb; i += 1) {
            px += bvx[i] * bmass[i]; py += bvy[i] * bmass[i]; pz += bvz[i] * bmass[i];
        }
        bvx[0] = -px / solar; bvy[0] = -py / solar; bvz[0] = -pz / solar;)"},
    {"nbody_advance", R"(
        var dt, i, j, dx, dy, dz, d2, mag, m;
        dt = argument0;
        for (i = 0; i < nb; i += 1) {
            for (j = i + 1; j < nb; j += 1) {
                dx = bx[i] - bx[j]; dy = by[i] - by[j]; dz = bz[i] - bz[j];
                d2 = dx * dx + dy * dy + dz * dz;
                mag = dt / (sqrt(d2) * d2);
                m = bmass[j] * mag;
                bvx[i] -= dx * m; bvy[i] -= dy * m; bvz[i] -= dz * m;
                m = bmass[i] * mag;
                bvx[j] += dx * m; bvy[j] += dy * m; bvz[j] += dz * m;
            }
        }
        for (i = 0; i < nb; i += 1) {
            bx[i] += dt * bvx[i]; by[i] += dt * bvy[i]; bz[i] += dt * bvz[i];
        }
    )"},
    {"nbody_energy", R"(
        var e, i, j, dx, dy, dz;
        e = 0;
        for (i = 0; i < nb; i += 1) {
            e += 0.5 * bmass[i] * (bvx[i] * bvx[i] + bvy[i] * bvy[i] + bvz[i] * bvz[i]);
            for (j = i + 1; j < nb; j += 1) {
                dx = bx[i] - bx[j]; dy = by[i] - by[j]; dz = bz[i] - bz[j];
                e -= bmass[i] * bmass[j] / sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        return e;)"},
    // spectral norm: vectors are rows of the global array sv
    {"sn_a", "return 1 / ((argument0 + argument1) * (argument0 + argument1 + 1) / 2 + argument0 + 1);"},
    {"sn_av", R"(
        var n, i, j, s;
        n = argument0;
        for (i = 0; i < n; i += 1) {
            s = 0;
            for (j = 0; j < n; j += 1) s += sn_a(i, j) * global.sv[argument1, j];
            global.sv[argument2, i] = s;
        })"},
    {"sn_atv", R"(
        var n, i, j, s;
        n = argument0;
        for (i = 0; i < n; i += 1) {
            s = 0;
            for (j = 0; j < n; j += 1) s += sn_a(j, i) * global.sv[argument1, j];
            global.sv[argument2, i] = s;
        })"},
    {"sn_atav", "sn_av(argument0, argument1, 3); sn_atv(argument0, 3, argument2);"},
    // quicksort of the global array qa, element k at [k div 32000, k mod 32000]
    {"qs_sort", R"(
        var lo, hi, i, j, m, p, t;
        lo = argument0; hi = argument1;
        if (lo >= hi) exit;
        m = (lo + hi) div 2;
        p = global.qa[m div 32000, m mod 32000];
        i = lo; j = hi;
        while (i <= j) {
            while (global.qa[i div 32000, i mod 32000] < p) i += 1;
            while (global.qa[j div 32000, j mod 32000] > p) j -= 1;
            if (i <= j) {
                t = global.qa[i div 32000, i mod 32000];
                global.qa[i div 32000, i mod 32000] = global.qa[j div 32000, j mod 32000];
                global.qa[j div 32000, j mod 32000] = t;
                i += 1; j -= 1;
            }
        }
        qs_sort(lo, j);
        qs_sort(i, hi);)"},
    // A* from (argument0, argument1) to (argument2, argument3) over the
    // instance's array cost (0: a wall); the cost of the cheapest path, -1
    // when there is none.
    {"astar", R"(
        var w, h, g, closed, open, c, cx, cy, k, nx, ny, ng, d, found;
        w = 150; h = 150; found = -1;
        g = ds_grid_create(w, h); ds_grid_clear(g, -1);
        closed = ds_grid_create(w, h);
        open = ds_priority_create();
        ds_grid_set(g, argument0, argument1, 0);
        ds_priority_add(open, argument0 * h + argument1, abs(argument2 - argument0) + abs(argument3 - argument1));
        while (!ds_priority_empty(open)) {
            c = ds_priority_delete_min(open);
            cx = c div h; cy = c mod h;
            if (ds_grid_get(closed, cx, cy)) continue;
            ds_grid_set(closed, cx, cy, 1);
            if (cx == argument2 && cy == argument3) { found = ds_grid_get(g, cx, cy); break; }
            for (k = 0; k < 4; k += 1) {
                switch (k) {
                case 0: nx = cx + 1; ny = cy; break;
                case 1: nx = cx - 1; ny = cy; break;
                case 2: nx = cx; ny = cy + 1; break;
                default: nx = cx; ny = cy - 1;
                }
                if (nx >= 0 && nx < w && ny >= 0 && ny < h) {
                    if (!ds_grid_get(closed, nx, ny) && cost[nx, ny] > 0) {
                        ng = ds_grid_get(g, cx, cy) + cost[nx, ny];
                        d = ds_grid_get(g, nx, ny);
                        if (d < 0 || ng < d) {
                            ds_grid_set(g, nx, ny, ng);
                            ds_priority_add(open, nx * h + ny, ng + abs(argument2 - nx) + abs(argument3 - ny));
                        }
                    }
                }
            }
        }
        ds_grid_destroy(g); ds_grid_destroy(closed); ds_priority_destroy(open);
        return found;)"},
    // flood fill of the instance's array cell from fill_from to fill_to
    {"flood", R"(
        if (cell[argument0, argument1] != fill_from) exit;
        cell[argument0, argument1] = fill_to;
        filled += 1;
        if (argument0 > 0) flood(argument0 - 1, argument1);
        if (argument0 < cells_w - 1) flood(argument0 + 1, argument1);
        if (argument1 > 0) flood(argument0, argument1 - 1);
        if (argument1 < cells_h - 1) flood(argument0, argument1 + 1);)"},
};

// One timed program. Its name is what the second command-line argument is compared with and what
// the result table prints. Its code is compiled directly as a CCode rather than added as a script,
// and it runs on the shared instance, so it can call every script in kScripts.
struct RProgram {
    // The name must match the name that the Lua side reports, because it is passed to the table
    // together with the Lua times.
    const char* name;
    // The code ends in a return of a single number, which becomes the printed result.
    const char* code;
};

// Each program folds its work into one number so that the two sides can be compared.
// quicksort_200000 adds 1,000,000,000,000 for every pair left out of order, so a faulty sort shows
// as a huge jump. astar_150 packs three path costs as a * 1000000 + b * 1000 + c. For example,
// costs 300, 310 and 150 give 300310150. This only stays readable while the second and third costs
// are below 1000.
const RProgram kPrograms[] = {
    {"nbody", R"(
        var e;
        nbody_init();
        e = nbody_energy();
        repeat (100000) nbody_advance(1 / 100);
        return e + nbody_energy();)"},
    {"spectral_norm", R"(
        var n, i, vbv, vv;
        n = 200;
        for (i = 0; i < n; i += 1) global.sv[0, i] = 1;
        repeat (10) { sn_atav(n, 0, 1); sn_atav(n, 1, 0); }
        vbv = 0; vv = 0;
        for (i = 0; i < n; i += 1) {
            vbv += global.sv[0, i] * global.sv[1, i];
            vv += global.sv[1, i] * global.sv[1, i];
        }
        return sqrt(vbv / vv);)"},
    {"quicksort_200000", R"(
        var n, k, rnd, s, bad;
        n = 200000; rnd = 1;
        for (k = 0; k < n; k += 1) {
            rnd = (rnd * 16807) mod 2147483647;
            global.qa[k div 32000, k mod 32000] = rnd mod 1000000;
        }
        qs_sort(0, n - 1);
        s = 0; bad = 0;
        for (k = 1; k < n; k += 1) {
            if (global.qa[(k - 1) div 32000, (k - 1) mod 32000] > global.qa[k div 32000, k mod 32000]) bad += 1;
            s += (global.qa[k div 32000, k mod 32000] mod 1000) * (k mod 100);
        }
        return s + bad * 1000000000000;)"},
    {"strings", R"(
        var words, text, i, n, rnd, c, vowels, spaces, found, t, p, u, total;
        words[0] = "quick"; words[1] = "brown"; words[2] = "fox"; words[3] = "jumps";
        words[4] = "over"; words[5] = "the"; words[6] = "lazy"; words[7] = "dog";
        total = 0; rnd = 1;
        repeat (20) {
            text = "";
            for (i = 0; i < 3000; i += 1) {
                rnd = (rnd * 16807) mod 2147483647;
                text += words[rnd mod 8] + " ";
            }
            n = string_length(text);
            vowels = 0; spaces = 0;
            for (i = 1; i <= n; i += 1) {
                c = string_char_at(text, i);
                switch (c) {
                case "a": case "e": case "i": case "o": case "u": vowels += 1; break;
                case " ": spaces += 1; break;
                }
            }
            found = 0; t = text;
            p = string_pos("fox", t);
            while (p > 0) {
                found += 1;
                t = string_copy(t, p + 3, string_length(t) - p - 2);
                p = string_pos("fox", t);
            }
            t = string_replace_all(text, "fox", "wolf");
            u = string_upper(t);
            if (string_lower(u) == t) total += 1;
            total += vowels + spaces * 3 + found * 7 + string_length(u) + string_pos("LAZY DOG", u);
        }
        return total;)"},
    {"astar_150", R"(
        var i, j, rnd, v, s;
        rnd = 1;
        for (i = 0; i < 150; i += 1) for (j = 0; j < 150; j += 1) {
            rnd = (rnd * 16807) mod 2147483647;
            v = rnd mod 10;
            if (v < 2) cost[i, j] = 0; else cost[i, j] = 1 + v mod 4;
        }
        cost[0, 0] = 1; cost[149, 149] = 1; cost[0, 149] = 1; cost[149, 0] = 1;
        s = astar(0, 0, 149, 149) * 1000000 + astar(0, 149, 149, 0) * 1000 + astar(75, 75, 0, 0);
        return s;)"},
    {"mandelbrot", R"(
        var w, h, px, py, cr, ci, zr, zi, tr, n, count;
        w = 400; h = 300; count = 0;
        for (py = 0; py < h; py += 1) {
            ci = py * 2 / h - 1;
            for (px = 0; px < w; px += 1) {
                cr = px * 3 / w - 2;
                zr = 0; zi = 0; n = 0;
                while (n < 100 && zr * zr + zi * zi <= 4) {
                    tr = zr * zr - zi * zi + cr;
                    zi = 2 * zr * zi + ci;
                    zr = tr;
                    n += 1;
                }
                count += n;
            }
        }
        return count;)"},
    {"movers_2000", R"(
        var n, i, seed, d, s;
        n = 2000; seed = 7;
        for (i = 0; i < n; i += 1) {
            seed = (seed * 16807) mod 2147483647; mx[i] = seed mod 640;
            seed = (seed * 16807) mod 2147483647; my[i] = seed mod 480;
            seed = (seed * 16807) mod 2147483647; tx[i] = seed mod 640;
            seed = (seed * 16807) mod 2147483647; ty[i] = seed mod 480;
            mstate[i] = i mod 3; mspd[i] = 1 + i mod 4; mwait[i] = 0;
        }
        repeat (300) {
            for (i = 0; i < n; i += 1) {
                d = point_distance(mx[i], my[i], tx[i], ty[i]);
                switch (mstate[i]) {
                case 0:
                    if (d < mspd[i] + 0.5) {
                        mx[i] = tx[i]; my[i] = ty[i];
                        mstate[i] = 2; mwait[i] = 10;
                    } else {
                        mx[i] += (tx[i] - mx[i]) / d * mspd[i];
                        my[i] += (ty[i] - my[i]) / d * mspd[i];
                    }
                    break;
                case 1:
                    if (d > 200 || d == 0) {
                        mstate[i] = 0;
                    } else {
                        mx[i] -= (tx[i] - mx[i]) / d * mspd[i];
                        my[i] -= (ty[i] - my[i]) / d * mspd[i];
                        if (mx[i] < 0) mx[i] = 0; else if (mx[i] > 640) mx[i] = 640;
                        if (my[i] < 0) my[i] = 0; else if (my[i] > 480) my[i] = 480;
                    }
                    break;
                case 2:
                    mwait[i] -= 1;
                    if (mwait[i] <= 0) {
                        seed = (seed * 16807) mod 2147483647;
                        tx[i] = seed mod 640; ty[i] = (seed div 640) mod 480;
                        mstate[i] = seed mod 2;
                    }
                    break;
                }
            }
        }
        s = 0;
        for (i = 0; i < n; i += 1) s += floor(mx[i]) + floor(my[i]) * 3 + mstate[i];
        return s;)"},
    {"flood_fill", R"(
        var i, j, rnd, s, k;
        cells_w = 120; cells_h = 120; rnd = 1;
        for (i = 0; i < cells_w; i += 1) for (j = 0; j < cells_h; j += 1) {
            rnd = (rnd * 16807) mod 2147483647;
            if (rnd mod 100 < 30) cell[i, j] = -1; else cell[i, j] = 0;
        }
        s = 0;
        for (k = 0; k < 30; k += 1) {
            fill_from = k; fill_to = k + 1; filled = 0;
            for (i = 0; i < cells_w; i += 1) for (j = 0; j < cells_h; j += 1) flood(i, j);
            s += filled;
        }
        return s;)"},
};

}  // namespace

// Optional arguments: the run count first, then the name of a single program to run.
int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and std::max raises that to 1. So "0", "-2" or
    // "abc" all give one run, and no argument gives three.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // An empty filter means every program runs.
    const std::string only = argc > 2 ? argv[2] : "";

    // Called first, before the Lua runs and before the world allocates anything.
    Bench_KeepFreedMemory();
    // The Lua side is timed first, with the same run count and program filter. Its results are
    // then handed to every row of the table.
    const auto lua = Bench_LuaTimes("game_programs_vs_lua.lua", runs, only);

    // The world holds the scripts added below and the instance the programs run on.
    ScriptWorld world;
    // The built-in variables are cleared and then refilled with ScriptWorld's set. This must
    // happen before any script or program is compiled, because compiling comes later.
    Variable_ClearBuiltIns();
    ScriptWorld::RegisterBuiltInVariables();
    // Functions are registered before AddScript and Compile, because the scripts and programs call
    // built-ins such as sqrt, ds_grid_create and string_pos.
    Function_RegisterAll();
    // Scripts are added in array order. A negative return from AddScript means the script was not
    // added.
    for (const RScriptText& s : kScripts)
        if (world.AddScript(s.name, s.code) < 0) {
            // Reports the script's name along with the world's last error message.
            std::fprintf(stderr, "script %s: %s\n", s.name, world.LastError().c_str());
            // Every program depends on these scripts, so one failure ends the benchmark with
            // status 1 before any timing is done.
            return 1;
        }
    // One instance is both self and other for every run of every program, so its variables (cost,
    // cell, mx, the n-body arrays) stay on it between runs. Each program sets every element it
    // reads before reading it: nbody_init refills the bodies, astar_150 refills all of cost, and
    // flood_fill refills all of cell.
    CInstance* self = world.Add(0);

    // Rows come from Add for programs that ran and from Failed for those that raised an error
    // while running.
    Bench_RatioTable table;
    for (const RProgram& prog : kPrograms) {
        // A filter that matches no program leaves the table empty.
        if (!only.empty() && only != prog.name) continue;
        CCode code(prog.code, false);
        // A compile error ends the benchmark with status 1. A run-time error, by contrast, is
        // recorded and the loop goes on.
        if (!code.Compile()) {
            std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
            return 1;
        }
        // Receives each run's return value. It is overwritten on every run, so the printed result
        // comes from the last run executed.
        RValue value;
        // The lambda hands Code_Execute's result to Bench_BestCpu, which returns a negative time
        // when a run fails (checked just below).
        const double ours = Bench_BestCpu(runs, [&] { return Code_Execute(self, self, &code, value); });
        // A negative time marks a run that stopped on an error.
        if (ours < 0) {
            // the failure itself, past the lines of the scripts it passed through
            std::string message = ErrorText.substr(ErrorText.find_last_of('\r') + 1);
            // The message is reduced in two cuts: first to what follows the last '\r', then to
            // what follows the last '^'. For "a\rb ^ bad index" this keeps " bad index". If either
            // character is missing, find_last_of gives npos, npos + 1 wraps to 0, and that cut
            // keeps the whole string.
            message = message.substr(message.find_last_of('^') + 1);
            // The row records the failure instead of a time and a result.
            table.Failed(prog.name, message);
            // Clears the pending error so that it is not still set when the next program compiles
            // and runs.
            ErrorPending = false;
            // A program that fails at run time does not stop the programs after it.
            continue;
        }
        char result[64];
        // 17 significant digits are enough to write any double so that it reads back to the same
        // value. Two results therefore print alike only if they are the same double, for instance
        // the n-body energy sum.
        std::snprintf(result, sizeof result, "%.17g", value.val);
        // The Lua times go along with the row so that the table can put this program's Lua time
        // and result beside ours.
        table.Add(prog.name, ours, result, lua);
    }
    // Called once, after the last row, whether the rows came from Add or Failed.
    table.Finish();
    // Returns 0 even when some programs failed at run time. Only a script that fails to add or a
    // program that fails to compile gives status 1.
    return 0;
}
