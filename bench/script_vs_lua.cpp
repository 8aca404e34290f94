// The script executor against the Lua 5.4 interpreter on equivalent programs:
// a numeric loop, nested loops filling a 2-D array, string building, a
// recursive script and a with statement over 1000 instances. Prints each
// program's time on both sides and the ratio (ours / Lua).
//   bench_script_vs_lua [runs] [program name]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>
#include <map>
#include <string>

#include "script/Code_Function.h"
#include "tests/script/ScriptWorld.h"
#include "Bench_Common.h"

namespace {

struct Program {
    const char* name;
    const char* code;
};

const Program kPrograms[] = {
    {"numeric_loop", "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += i; return s"},
    {"array_2d",
     "var i, j; for (i = 0; i < 1000; i += 1) for (j = 0; j < 1000; j += 1) a[i, j] = i * j; return a[999, 999]"},
    {"string_building", "var i, s; s = \"\"; for (i = 0; i < 100000; i += 1) s += \"ab\"; return bench_length(s)"},
    {"recursive_script", "return fib(25)"},
    {"with_1000_instances", "repeat (1000) with (obj_item) v += 1; return ("
                            "LAST"
                            ").v"},
};

void StringLength(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    result = RValue(static_cast<double>(args[0].str.size()));
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes("script_vs_lua.lua", runs);

    ScriptWorld world;
    ScriptWorld::RegisterArgumentVariables();
    Function_Add("bench_length", StringLength, 1);
    world.DefineConstant("obj_item", RValue(1.0));
    if (world.AddScript("fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)") <
        0) {
        std::fprintf(stderr, "%s\n", world.LastError().c_str());
        return 1;
    }
    CInstance* last = nullptr;
    for (int k = 0; k < 1000; ++k) {
        last = world.Add(1);
        last->i_vars.SetVar(Variable_GetIndex("v"), 0, RValue(0.0));
    }
    CInstance* self = world.Add(0);

    std::printf("%-22s %12s %12s %8s   %s\n", "program", "ours (s)", "lua (s)", "ratio", "check");
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Program& prog : kPrograms) {
        if (!only.empty() && only != prog.name) continue;
        std::string text = prog.code;
        auto at = text.find("LAST");
        if (at != std::string::npos) text.replace(at, 4, std::to_string(last->i_id));
        CCode code(text, false);
        if (!code.Compile()) {
            std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
            return 1;
        }
        double best = 1e300;
        RValue result;
        for (int r = 0; r < runs; ++r) {
            for (auto& inst : world.Room().r_instance) inst->i_vars.Clear();
            for (auto& inst : world.Room().r_instance) inst->i_vars.SetVar(Variable_GetIndex("v"), 0, RValue(0.0));
            auto start = std::chrono::steady_clock::now();
            bool ok = Code_Execute(self, self, &code, result);
            double t = Seconds(std::chrono::steady_clock::now() - start);
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
                return 1;
            }
            best = std::min(best, t);
        }
        char check[64];
        std::snprintf(check, sizeof check, "%.17g", result.val);
        auto it = lua.find(prog.name);
        if (it != lua.end()) {
            std::printf("%-22s %12.4f %12.4f %8.2f   %s / lua %s\n", prog.name, best, it->second.first,
                        best / it->second.first, check, it->second.second.c_str());
            auto counted = lua.find(std::string(prog.name) + "_luafor");
            if (counted != lua.end())
                std::printf("%-22s %12s %12.4f %8.2f   (lua numeric for)\n", "", "", counted->second.first,
                            best / counted->second.first);
        } else {
            std::printf("%-22s %12.4f %12s %8s   %s\n", prog.name, best, "-", "-", check);
        }
    }
    return 0;
}
