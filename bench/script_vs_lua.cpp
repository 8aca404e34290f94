// The script executor against the Lua 5.4 interpreter on equivalent programs:
// a 50-million-step numeric loop, nested loops filling a 2000 x 2000 array
// (the largest square under the array element limit),
// string building, fib(33) through script calls, a with statement over 1000
// instances, 10 million calls of the built-in functions sqrt and
// point_distance, and 10,000 instances running a step event for 1,000 steps.
// Each program is beside its Lua twin as a Lua user would write it (numeric
// for, locals, nested tables) and beside the "while" twin that mirrors the
// language's for loop. Prints per program our time, Lua's, the ratio and
// both results (they must agree).
//   bench_script_vs_lua [runs] [program name]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "script/Code_Function.h"
#include "tests/script/ScriptWorld.h"
#include "Bench_Common.h"

namespace {

struct Program {
    const char* name;
    const char* code;  // nullptr: the step program
};

const Program kPrograms[] = {
    {"numeric_loop", "var i, s; s = 0; for (i = 0; i < 50000000; i += 1) s += i; return s"},
    {"array_2d",
     "var i, j; for (i = 0; i < 2000; i += 1) for (j = 0; j < 2000; j += 1) a[i, j] = i * j; return a[1999, 1999]"},
    {"string_building", "var i, s; s = \"\"; for (i = 0; i < 100000; i += 1) s += \"ab\"; return bench_length(s)"},
    {"recursive_script", "return fib(33)"},
    {"with_1000_instances", "repeat (1000) with (obj_item) v += 1; return ("
                            "LAST"
                            ").v"},
    {"builtin_sqrt", "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += sqrt(i); return s"},
    {"builtin_point_distance",
     "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += point_distance(0, 0, i, i + 1); return s"},
    {"step_10000_instances", nullptr},
};
const char* kStepCode = "x += hspeed; if (x > room_width) x = 0;";

void StringLength(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    result = RValue(static_cast<double>(args[0].str.size()));
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 10,000 instances of an object whose step event runs kStepCode, in a room
// of their own, stepped 1,000 times through the event dispatch; the result
// is the sum of their x.
class StepProgram {
public:
    StepProgram() {
        auto o = std::make_unique<CObject>();
        object_ = Object_Append(std::move(o), "obj_stepper");
        CEvent* step = Object_Get(object_)->CreateEvent(kEvStep, kEvStepNormal);
        step->AddCodeAction(kStepCode);
        ok_ = step->Compile();
        room_.r_width = 640;
    }
    bool Compiled() const { return ok_; }
    double Run() {
        CRoom* saved = Run_CurrentRoom;
        room_.Clear();
        for (int k = 0; k < 10000; ++k) room_.AddInstance(k % 640, 0, object_)->SetHSpeed(1 + k % 5);
        Run_CurrentRoom = &room_;
        Event_ListsChanged();
        for (int s = 0; s < 1000; ++s) Event_PerformAll(kEvStep, kEvStepNormal);
        double sum = 0;
        for (int k = 0; k < room_.Number(); ++k) sum += room_.Instance(k)->i_x;
        Run_CurrentRoom = saved;
        return sum;
    }

private:
    int object_ = -1;
    bool ok_ = false;
    CRoom room_;
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";

    Bench_KeepFreedMemory();
    const auto lua = Bench_LuaTimes("script_vs_lua.lua", runs, only);

    ScriptWorld world;
    Variable_ClearBuiltIns();
    ScriptWorld::RegisterBuiltInVariables();
    Function_RegisterAll();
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
    StepProgram stepper;
    if (!stepper.Compiled()) {
        std::fprintf(stderr, "step event: %s\n", ErrorText.c_str());
        return 1;
    }

    std::printf("%-24s %9s %9s %6s %11s %6s   %s\n", "program", "ours (s)", "lua (s)", "ratio", "while (s)", "ratio",
                "result: ours / lua");
    for (const Program& prog : kPrograms) {
        if (!only.empty() && only != prog.name) continue;
        std::unique_ptr<CCode> code;
        if (prog.code) {
            std::string text = prog.code;
            auto at = text.find("LAST");
            if (at != std::string::npos) text.replace(at, 4, std::to_string(last->i_id));
            code = std::make_unique<CCode>(text, false);
            if (!code->Compile()) {
                std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
                return 1;
            }
        }
        double best = 1e300;
        RValue result;
        for (int r = 0; r < runs; ++r) {
            for (auto& inst : world.Room().r_instance) inst->i_vars.Clear();
            for (auto& inst : world.Room().r_instance) inst->i_vars.SetVar(Variable_GetIndex("v"), 0, RValue(0.0));
            auto start = std::chrono::steady_clock::now();
            bool ok = true;
            if (code) ok = Code_Execute(self, self, code.get(), result);
            else result = RValue(stepper.Run());
            const double t = Seconds(std::chrono::steady_clock::now() - start);
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", prog.name, ErrorText.c_str());
                return 1;
            }
            best = std::min(best, t);
        }
        char check[64];
        std::snprintf(check, sizeof check, "%.17g", result.val);
        auto twin = lua.find(prog.name);
        auto loop = lua.find(std::string(prog.name) + "_while");
        char theirs[40] = "-", ratio[16] = "-", whileTime[40] = "-", whileRatio[16] = "-";
        std::string value = "-";
        if (twin != lua.end()) {
            std::snprintf(theirs, sizeof theirs, "%.4f", twin->second.first);
            std::snprintf(ratio, sizeof ratio, "%.2f", best / twin->second.first);
            value = twin->second.second;
        }
        if (loop != lua.end()) {
            std::snprintf(whileTime, sizeof whileTime, "%.4f", loop->second.first);
            std::snprintf(whileRatio, sizeof whileRatio, "%.2f", best / loop->second.first);
        }
        std::printf("%-24s %9.4f %9s %6s %11s %6s   %s / %s%s\n", prog.name, best, theirs, ratio, whileTime, whileRatio,
                    check, value.c_str(), value == "-" || value == check ? "" : "  DIFFERENT");
    }
    return 0;
}
