// Programs that use the data structures the way games do, each beside the
// same program written as a Lua 5.4 user would write it on tables
// (bench/ds_programs_vs_lua.lua): a list of 100,000 numbers added, sorted
// and searched; counts of 200,000 text keys in a map, then walked in key
// order, and the same with number keys; a stack and a queue of 200,000
// values; a priority queue driven like a shortest-path search (take the
// least, add its successors); a breadth-first fill of a 300 x 300 grid
// through a queue. Both sides draw their numbers from the same generator
// (x := x * 16807 mod 2147483647), so their results must agree. Prints each
// program's best processor time on both sides, the ratio (ours / Lua), both
// results, then the worst ratio and the geometric mean.
//   bench_ds_programs_vs_lua [runs] [program name]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "builtins/Function_Families.h"
#include "script/Code_Function.h"
#include "tests/script/ScriptWorld.h"
#include "Bench_Common.h"

namespace {

struct RProgram {
    const char* name;
    const char* code;  // null: the counting program, its keys made by `key`
    const char* key = nullptr;
};

// Counts of 200,000 keys drawn from 50,000 in a map, then walked in key order.
std::string CountingProgram(const char* key) {
    return std::string(R"(
        var m, i, x, k, t;
        m = ds_map_create(); x = 1;
        for (i = 0; i < 200000; i += 1) {
            x = (x * 16807) mod 2147483647;
            k = )") +
           key + R"(;
            if (ds_map_exists(m, k)) ds_map_replace(m, k, ds_map_find_value(m, k) + 1);
            else ds_map_add(m, k, 1);
        }
        t = ds_map_size(m) * 1000000;
        k = ds_map_find_first(m);
        repeat (ds_map_size(m)) { t += ds_map_find_value(m, k); k = ds_map_find_next(m, k); }
        ds_map_destroy(m);
        return t)";
}

const RProgram kPrograms[] = {
    {"list_add_sort_find", R"(
        var l, i, x, s, v;
        l = ds_list_create(); x = 1;
        for (i = 0; i < 100000; i += 1) { x = (x * 16807) mod 2147483647; ds_list_add(l, x mod 1000000); }
        ds_list_sort(l, true);
        s = ds_list_find_value(l, 0) + ds_list_find_value(l, 99999);
        for (i = 0; i < 50; i += 1) {
            x = (x * 16807) mod 2147483647;
            v = ds_list_find_value(l, x mod 100000);
            s += ds_list_find_index(l, v);
        }
        ds_list_destroy(l);
        return s)"},
    {"map_word_counts", nullptr, "'w' + string(x mod 50000)"},
    {"map_number_counts", nullptr, "x mod 50000"},
    {"stack_and_queue", R"(
        var st, q, i, s;
        st = ds_stack_create(); q = ds_queue_create(); s = 0;
        for (i = 0; i < 200000; i += 1) ds_stack_push(st, i);
        while (!ds_stack_empty(st)) s += ds_stack_pop(st);
        for (i = 0; i < 200000; i += 1) { ds_queue_enqueue(q, i); if (i mod 4 == 3) s += ds_queue_dequeue(q); }
        while (!ds_queue_empty(q)) s += ds_queue_dequeue(q);
        ds_stack_destroy(st); ds_queue_destroy(q);
        return s)"},
    {"priority_search", R"(
        var p, i, x, s, v, n;
        p = ds_priority_create(); x = 1; s = 0;
        for (i = 0; i < 1000; i += 1) { x = (x * 16807) mod 2147483647; v = x mod 1000; ds_priority_add(p, v, v); }
        for (i = 0; i < 100000; i += 1) {
            v = ds_priority_delete_min(p); s += v;
            x = (x * 16807) mod 2147483647; n = v + 1 + x mod 50; ds_priority_add(p, n, n);
            if (i mod 3 == 0) { x = (x * 16807) mod 2147483647; n = v + 1 + x mod 50; ds_priority_add(p, n, n); }
            if (i mod 3 == 1) s += ds_priority_delete_min(p);
        }
        ds_priority_destroy(p);
        return s)"},
    {"grid_fill_300", R"(
        var g, q, w, h, x, y, c, d, s;
        w = 300; h = 300; g = ds_grid_create(w, h);
        for (x = 0; x < w; x += 1) for (y = 0; y < h; y += 1) if ((x * 7 + y * 13) mod 11 == 0) ds_grid_set(g, x, y, -1);
        q = ds_queue_create(); ds_grid_set(g, 1, 1, 1); ds_queue_enqueue(q, h + 1); s = 0;
        while (!ds_queue_empty(q)) {
            c = ds_queue_dequeue(q); x = c div h; y = c mod h; d = ds_grid_get(g, x, y) + 1; s += d;
            if (x > 0) if (ds_grid_get(g, x - 1, y) == 0) { ds_grid_set(g, x - 1, y, d); ds_queue_enqueue(q, c - h); }
            if (x < w - 1) if (ds_grid_get(g, x + 1, y) == 0) { ds_grid_set(g, x + 1, y, d); ds_queue_enqueue(q, c + h); }
            if (y > 0) if (ds_grid_get(g, x, y - 1) == 0) { ds_grid_set(g, x, y - 1, d); ds_queue_enqueue(q, c - 1); }
            if (y < h - 1) if (ds_grid_get(g, x, y + 1) == 0) { ds_grid_set(g, x, y + 1, d); ds_queue_enqueue(q, c + 1); }
        }
        ds_grid_destroy(g); ds_queue_destroy(q);
        return s)"},
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes("ds_programs_vs_lua.lua", runs, only);

    ScriptWorld world;
    Function_RegisterAll();
    CInstance* self = world.Add(0);

    Bench_RatioTable table;
    for (const RProgram& prog : kPrograms) {
        if (!only.empty() && only != prog.name) continue;
        CCode code(prog.code ? std::string(prog.code) : CountingProgram(prog.key), false);
        RValue value;
        const double ours =
            code.Compile() ? Bench_BestCpu(runs, [&] { return Code_Execute(self, self, &code, value); }) : -1;
        if (ours < 0) {
            std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
            return 1;
        }
        char result[64];
        std::snprintf(result, sizeof result, "%.17g", value.val);
        table.Add(prog.name, ours, result, lua);
    }
    table.Finish();
    return 0;
}
