// The data-structure built-ins called from the script language against the
// same work on Lua 5.4 tables (bench/data_structures_vs_lua.lua): appending
// and reading a list, inserting and deleting at its front, sorting, a map
// with text keys, a queue, a priority queue emptied by its minimum, and a
// grid by cells and by regions.
// Prints each program's best processor time on both sides and the ratio
// (ours / Lua).
//   bench_data_structures_vs_lua [runs] [program name]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>

#include "builtins/Function_Families.h"
#include "script/Code_Function.h"
#include "tests/script/ScriptWorld.h"
#include "Bench_Common.h"

namespace {

struct Program {
    const char* name;
    const char* code;
};

const Program kPrograms[] = {
    {"list_add_read",
     "var l, i, s; l = ds_list_create(); for (i = 0; i < 200000; i += 1) ds_list_add(l, i);"
     "s = 0; for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i); ds_list_destroy(l); return s"},
    {"list_insert_delete",
     "var l, i, n; l = ds_list_create(); for (i = 0; i < 5000; i += 1) ds_list_insert(l, 0, i);"
     "for (i = 0; i < 2500; i += 1) ds_list_delete(l, 0); n = ds_list_size(l); ds_list_destroy(l); return n"},
    {"list_sort_2000",
     "var l, i, s; l = ds_list_create(); for (i = 0; i < 2000; i += 1) ds_list_add(l, (i * 7919) mod 2000);"
     "ds_list_sort(l, true); s = ds_list_find_value(l, 0) + ds_list_find_value(l, 1999); ds_list_destroy(l); return s"},
    {"map_string_keys",
     "var m, i, s; m = ds_map_create(); for (i = 0; i < 20000; i += 1) ds_map_add(m, 'k' + string(i), i);"
     "s = 0; for (i = 0; i < 20000; i += 1) s += ds_map_find_value(m, 'k' + string(i)); ds_map_destroy(m); return s"},
    {"queue_200000",
     "var q, i, s; q = ds_queue_create(); s = 0; for (i = 0; i < 200000; i += 1) { ds_queue_enqueue(q, i);"
     "if (i mod 3 == 2) s += ds_queue_dequeue(q); } while (!ds_queue_empty(q)) s += ds_queue_dequeue(q);"
     "ds_queue_destroy(q); return s"},
    {"priority_3000",
     "var p, i, s; p = ds_priority_create(); for (i = 0; i < 3000; i += 1) ds_priority_add(p, i, (i * 7919) mod 3000);"
     "s = 0; while (!ds_priority_empty(p)) s += ds_priority_delete_min(p); ds_priority_destroy(p); return s"},
    {"grid_cells_300",
     "var g, x, y, s; g = ds_grid_create(300, 300); for (x = 0; x < 300; x += 1) for (y = 0; y < 300; y += 1)"
     "ds_grid_set(g, x, y, x + y); s = 0; for (x = 0; x < 300; x += 1) for (y = 0; y < 300; y += 1)"
     "s += ds_grid_get(g, x, y); ds_grid_destroy(g); return s"},
    {"grid_regions_300", "var g, k, s; g = ds_grid_create(300, 300); s = 0; for (k = 0; k < 20; k += 1) {"
                         "ds_grid_add_region(g, k, k, 299 - k, 299 - k, 1); s += ds_grid_get_sum(g, 0, 0, 299, 299); }"
                         "ds_grid_destroy(g); return s"},
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes("data_structures_vs_lua.lua", runs);

    ScriptWorld world;
    Function_Math_Register();
    Function_Data_Structures_Register();
    CInstance* self = world.Add(0);

    std::printf("%-22s %12s %12s %8s   %s\n", "program", "ours (s)", "lua (s)", "ratio", "check");
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Program& prog : kPrograms) {
        if (!only.empty() && only != prog.name) continue;
        CCode code(prog.code, false);
        if (!code.Compile()) {
            std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
            return 1;
        }
        // Processor time, as Lua's os.clock measures it, so that a busy
        // machine stretches neither side.
        RValue result;
        const double best = Bench_BestCpu(runs, [&] { return Code_Execute(self, self, &code, result); });
        if (best < 0) {
            std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
            return 1;
        }
        char check[64];
        std::snprintf(check, sizeof check, "%.17g", result.val);
        auto it = lua.find(prog.name);
        if (it != lua.end())
            std::printf("%-22s %12.4f %12.4f %8.2f   %s / lua %s\n", prog.name, best, it->second.first,
                        best / it->second.first, check, it->second.second.c_str());
        else std::printf("%-22s %12.4f %12s %8s   %s\n", prog.name, best, "-", "-", check);
    }
    return 0;
}
