// Place tests and contact moves: every moving instance of a room asks
// whether the place ahead is free of solid instances and then moves towards
// contact (at most 8 pixels) each step, as platform and top-down games do;
// one solid wall stands among every four movers. The room grows with the
// count so that the density stays the same; the time per step should then
// grow linearly with the number of instances.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "core/Run_Command.h"
#include "core/Support_Various.h"
#include "graphics/Sprite_Main.h"

namespace {

int AddBoxSprite(int size) {
    auto spr = std::make_unique<CSprite>();
    spr->AppendFrame(TBitmap32(size, size, 0xFF000000u));
    spr->ComputeMask(false, 1, TRect{0, 0, 0, 0}, 1, 0);
    return Sprite_Registry().Append(std::move(spr), "spr_box");
}

struct RResult {
    double stepsPerSecond;
    double movesPerStep;
};

RResult Run(int count, int mover, int wall) {
    CRoom room;
    Run_CurrentRoom = &room;
    // One instance per 48 x 48 pixels on average.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    room.r_width = room.r_height = side * 48;
    Random_Seed = 7;
    for (int k = 0; k < count; ++k) {
        CInstance* inst = room.AddInstance((k % side) * 48 + 8, (k / side) * 48 + 8, mover);
        inst->SetDirection(Random_Below(8) * 45.0);
        inst->SetSpeed(2);
    }
    for (int k = 0; k < count / 4; ++k) room.AddInstance(Random_Below(room.r_width), Random_Below(room.r_height), wall);
    long moved = 0;
    int steps = 0;
    auto t0 = std::chrono::steady_clock::now();
    double elapsed = 0;
    while (elapsed < 1.5 || steps < 5) {
        for (int k = 0; k < count; ++k) {
            CInstance* inst = room.Instance(k);
            double nx = inst->i_x + inst->i_hspeed, ny = inst->i_y + inst->i_vspeed;
            if (Place_Free(inst, nx, ny)) {
                Move_Contact(inst, false, inst->i_direction, 8);
                ++moved;
            } else {
                inst->SetDirection(inst->i_direction + 90);
            }
            // Keep the instances inside the room.
            double x = inst->i_x, y = inst->i_y;
            if (x < 0) x += room.r_width;
            if (x >= room.r_width) x -= room.r_width;
            if (y < 0) y += room.r_height;
            if (y >= room.r_height) y -= room.r_height;
            inst->SetPosition(x, y);
        }
        ++steps;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Run_CurrentRoom = nullptr;
    return {steps / elapsed, static_cast<double>(moved) / steps};
}

}  // namespace

int main() {
    auto add = [](int sprite, bool solid, const char* name) {
        auto obj = std::make_unique<CObject>();
        obj->o_spriteindex = sprite;
        obj->o_solid = solid;
        return Object_Append(std::move(obj), name);
    };
    int mover = add(AddBoxSprite(16), false, "obj_mover");
    int wall = add(AddBoxSprite(24), true, "obj_wall");
    Object_InstallHooks();

    RResult small = Run(1000, mover, wall);
    RResult large = Run(2000, mover, wall);
    std::printf("place test + contact move per moving instance per step (plus a wall per 4 movers)\n");
    std::printf("  1000 instances: %8.1f steps/s (%.0f moves per step)\n", small.stepsPerSecond, small.movesPerStep);
    std::printf("  2000 instances: %8.1f steps/s (%.0f moves per step)\n", large.stepsPerSecond, large.movesPerStep);
    // Linear growth gives a ratio of 2; quadratic growth gives 4.
    std::printf("  time per step, 2000 / 1000: %.2f (linear: 2)\n", small.stepsPerSecond / large.stepsPerSecond);
    return 0;
}
