// Steps of the main loop on whole rooms, built in-process and stepped with
// Run_Step as the loop does (no frame wait):
//   1. 1,000 and 10,000 moving instances with a step event of a few lines,
//      not drawn: steps per second and the growth of the cost per instance;
//   2. 2,000 and 8,000 instances in collision pairs (two objects, one with a
//      collision event with the other, 16 x 16 precise masks, moving, the
//      room grown with the count so that the density stays the same);
//   3. 10,000 moving, turning instances drawn as 32 x 32 sprites into a
//      640 x 480 window every step, against LÖVE moving, turning and drawing
//      the same scene
//      (bench/run_steps/main.lua) in the same run, with the ratio.
// BENCH_STEPS, BENCH_FRAMES change the measured steps and frames; BENCH_PART
// (moving, collisions or drawn) runs one part only.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "builtins/Function_Families.h"
#include "core/Event_Main.h"
#include "core/Instance_Class.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Main.h"
#include "Bench_Frames.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Constant_Main.h"
#include "script/Variable_Instance.h"

namespace {

uint32_t g_seed = 12345;
double NextRandom(double n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<double>(g_seed) / 4294967296.0 * n;
}

// The step event of every moving instance: wrap around the room, turn the image.
const char* kWrapCode = "if (x < 0) x += room_w; else if (x >= room_w) x -= room_w;\n"
                        "if (y < 0) y += room_h; else if (y >= room_h) y -= room_h;\n"
                        "image_angle += 1;";

long long g_hits = 0;

void Setup() {
    Variable_Instance_Register();
    Function_RegisterAll();
    Function_Add(
        "bench_hit", [](CInstance*, CInstance*, int, RValue*, RValue&) { ++g_hits; }, 0);
    Constant_InstallHooks();
    Object_InstallHooks();
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
}

void ClearWorld() {
    Run_GameEnd();
    Run_ResetGlobals();
    Object_ClearAll();
    Room_ClearAll();
    Room_Order.clear();
}

int AddSprite(int side, bool texture) {
    const int s = Sprite_AddEmpty();
    CSprite* spr = Sprite_Get(s);
    TBitmap32 frame(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = x - side / 2.0 + 0.5, dy = y - side / 2.0 + 0.5;
            const bool in = dx * dx + dy * dy <= side * side / 4.0;
            frame.SetPixel(
                x, y, in ? 0xFF000000u | uint32_t(x * 255 / side) << 16 | uint32_t(y * 255 / side) << 8 | 0x80u : 0u);
        }
    spr->AppendFrame(std::move(frame));
    spr->SetXOrigin(side / 2);
    spr->SetYOrigin(side / 2);
    spr->ComputeMask(false, 0, TRect{0, 0, side - 1, side - 1}, 0, 0);
    if (texture) spr->InitTexture();
    return s;
}

int AddObject(const std::string& name, int sprite, const std::string& stepCode) {
    auto o = std::make_unique<CObject>();
    o->o_spriteindex = sprite;
    const int obj = Object_Append(std::move(o), name);
    CEvent* create = Object_Get(obj)->CreateEvent(kEvCreate, 0);
    create->AddCodeAction("hspeed = random_range(-2, 2); vspeed = random_range(-2, 2);");
    CEvent* step = Object_Get(obj)->CreateEvent(kEvStep, kEvStepNormal);
    step->AddCodeAction(stepCode);
    if (!create->Compile() || !step->Compile()) std::fprintf(stderr, "compile: %s\n", ErrorText.c_str());
    return obj;
}

// Fills a room with `count` instances of the objects in turn and starts the game.
void StartRoom(int width, int height, int count, std::initializer_list<int> objects) {
    const int r = Room_Add();
    CRoom* room = Room_Get(r);
    room->r_width = width;
    room->r_height = height;
    room->r_speed = 1000;
    g_seed = 12345;
    for (int i = 0; i < count; ++i)
        room->AddInstance(std::floor(NextRandom(width)), std::floor(NextRandom(height)),
                          *(objects.begin() + i % static_cast<int>(objects.size())));
    Room_Order.push_back(r);
    Event_ListsChanged();
    Run_GameRunning = true;
    Run_GameStart();
}

// Steps per second over `steps` steps (after a few unmeasured ones).
double StepRate(int steps) {
    for (int i = 0; i < 3; ++i) Run_Step();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) Run_Step();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return steps / dt;
}

std::string WrapCode(int width, int height) {
    std::string code = kWrapCode;
    for (auto [key, value] : {std::pair{"room_w", width}, std::pair{"room_h", height}})
        for (std::size_t p; (p = code.find(key)) != std::string::npos;) code.replace(p, 6, std::to_string(value));
    return code;
}

double MovingRate(int count, int steps) {
    AddObject("obj_mover", -1, WrapCode(640, 480));
    StartRoom(640, 480, count, {0});
    Run_AutomaticDraw = false;
    const double rate = StepRate(steps);
    ClearWorld();
    return rate;
}

double CollisionRate(int count, int steps, long long& events) {
    const double grow = std::sqrt(count / 2000.0);
    const int w = static_cast<int>(640 * grow), h = static_cast<int>(480 * grow);
    const int spr = AddSprite(16, false);
    const int a = AddObject("obj_a", spr, WrapCode(w, h));
    const int b = AddObject("obj_b", spr, WrapCode(w, h));
    CEvent* hit = Object_Get(a)->CreateEvent(kEvCollision, b);
    hit->AddCodeAction("bench_hit();");
    hit->Compile();
    StartRoom(w, h, count, {a, b});
    Run_AutomaticDraw = false;
    const double rate = StepRate(steps);
    events = g_hits;
    g_hits = 0;
    ClearWorld();
    Sprite_ClearAll();
    return rate;
}

// The drawn scene: each frame is one step of the room, drawn and presented
// as the main loop does.
RFrameRate DrawnRate(int count, int frames) {
    if (!Bench_OpenWindow()) return {};
    // As the graphics start-up does: a game's default leaves interpolation off.
    GR_D3D_Set_Interpolation(GameSettings.interpolate);
    const int spr = AddSprite(32, true);
    AddObject("obj_sprite", spr, WrapCode(640, 480));
    StartRoom(640, 480, count, {0});
    Run_AutomaticDraw = true;
    const RFrameRate rate = Bench_Frames(3, frames, [](int) { Run_Step(); });
    std::printf("  check pixel (320, 240) = %06X\n", GR_D3D_Get_Pixel(320, 240));
    ClearWorld();
    Sprite_ClearAll();
    Bench_CloseWindow();
    return rate;
}

}  // namespace

int main() {
    const int steps = EnvInt("BENCH_STEPS", 100), frames = EnvInt("BENCH_FRAMES", 60);
    Setup();
    const char* partEnv = std::getenv("BENCH_PART");
    const std::string part = partEnv ? partEnv : "";
    auto runs = [&](const char* name) { return part.empty() || part == name; };

    if (runs("moving")) {
        std::printf("run_steps: moving instances with a step event of three lines, not drawn, %d steps\n", steps);
        const double m1 = MovingRate(1000, steps * 10), m10 = MovingRate(10000, steps);
        std::printf("  1,000 instances: %.1f steps/s (%.3f us per instance and step)\n", m1, 1e6 / m1 / 1000);
        std::printf("  10,000 instances: %.1f steps/s (%.3f us per instance and step)\n", m10, 1e6 / m10 / 10000);
        std::printf("  cost growth per instance, 10,000 against 1,000: %.2f (1.00 is linear)\n", (m1 / m10) / 10);
    }
    if (runs("collisions")) {

        long long e2 = 0, e8 = 0;
        const double c2 = CollisionRate(2000, steps, e2), c8 = CollisionRate(8000, steps / 4 + 1, e8);
        std::printf("run_steps: instances of two objects in collision pairs, 16x16 precise masks, moving\n");
        std::printf("  2,000 instances (640x480): %.1f steps/s (%lld collision events)\n", c2, e2);
        std::printf("  8,000 instances (1280x960): %.1f steps/s (%lld collision events)\n", c8, e8);
        std::printf("  cost growth per instance, 8,000 against 2,000: %.2f (1.00 is linear)\n", (c2 / c8) / 4);
    }
    if (!runs("drawn")) return 0;

    const int rounds = EnvInt("BENCH_ROUNDS", 3);
    std::printf("run_steps: 10,000 moving instances drawn as 32x32 sprites, 640x480, %d frames, best of %d\n", frames,
                rounds);
    RFrameRate ours, love;
    for (int r = 1; r <= rounds; ++r) {
        const RFrameRate o = DrawnRate(10000, frames);
        const RFrameRate l = Bench_Love("BENCH_SPRITES=10000 BENCH_FRAMES=" + std::to_string(frames), "run_steps");
        Bench_Round(r, o, l, ours, love);
    }
    Bench_Summary("run_steps drawn", ours, love);
    return 0;
}
