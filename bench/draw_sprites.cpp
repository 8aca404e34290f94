// 10,000 animated sprites per frame into a 640 x 480 drawing region, each
// drawn with its own frame, scale, rotation, blend colour and alpha (the
// parameters of draw_sprite_ext) through CSprite::Draw, against LÖVE drawing
// the same scene (bench/draw_sprites/main.lua) in the same run. Prints both
// rates and their ratio. BENCH_SPRITES, BENCH_WARMUP, BENCH_FRAMES and
// BENCH_ROUNDS change the scene size and the measured frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Window.h"
#include "Bench_Common.h"

namespace {

uint32_t g_seed = 12345;
int NextRandom(int n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<int>(static_cast<double>(g_seed) / 4294967296.0 * n);
}

// Frames per second; `mainBusy` gets the main thread's processor time per
// frame (building the frame, without its waits).
double OurRate(int sprites, int warmup, int frames, double& mainBusy) {
    TGameWindow* form = GR_Window_MakeForm();
    GR_Window_Init(form);
    if (!GR_D3D_Init(form, 640, 480, false)) return 0;
    GR_Window_SetVisible(true);
    CSprite spr;
    auto byte = [](double v) { return static_cast<uint32_t>(std::nearbyint(v * 255)); };
    for (int f = 0; f < 4; ++f) {
        TBitmap32 frame(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy) / 16;
                double a = std::max(0.0, 1 - d);
                frame.SetPixel(
                    x, y, byte(a) << 24 | byte(((x + 8 * f) % 32) / 31.0) << 16 | byte(y / 31.0) << 8 | byte(f / 3.0));
            }
        spr.AppendFrame(std::move(frame));
    }
    spr.SetXOrigin(16);
    spr.SetYOrigin(16);
    spr.InitTexture();
    g_seed = 12345;
    std::vector<int> xs(sprites), ys(sprites), phase(sprites);
    std::vector<TColor> colours(sprites);
    for (int i = 0; i < sprites; ++i) {
        xs[i] = NextRandom(640);
        ys[i] = NextRandom(480);
        phase[i] = NextRandom(360);
        const uint32_t r = NextRandom(256), g = NextRandom(256), b = NextRandom(256);
        colours[i] = r | g << 8 | b << 16;
    }
    GR_D3D_Set_Interpolation(true);
    GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Start_Frame();
    auto t0 = std::chrono::steady_clock::now();
    double run0 = 0, queue0 = 0;
    for (int f = 1; f <= warmup + frames; ++f) {
        if (f == warmup + 1) {
            t0 = std::chrono::steady_clock::now();
            Bench_ThreadTimes(run0, queue0);
        }
        GR_Draw_Clear(0);
        for (int i = 0; i < sprites; ++i) {
            const int p = phase[i] + f;
            const double s = 0.5 + (p % 100) / 100.0;
            spr.Draw(i + 1 + f, xs[i], ys[i], s, s, p * 2 % 360, colours[i], 0.25 + (p % 4) * 0.25);
        }
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    }
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double run1 = 0, queue1 = 0;
    Bench_ThreadTimes(run1, queue1);
    mainBusy = (run1 - run0) / frames;
    // Reading a pixel also waits for the last frame to be drawn.
    std::printf("check pixel (%d, %d) = %06X\n", xs[0], ys[0], GR_D3D_Get_Pixel(xs[0], ys[0]));
    spr.Clear();
    GR_D3D_Free();
    GR_Window_FreeForm();
    return frames / dt;
}

double LoveRate(int sprites, int warmup, int frames) {
    return Bench_LoveFps("BENCH_SPRITES=" + std::to_string(sprites) + " BENCH_WARMUP=" + std::to_string(warmup) +
                             " BENCH_FRAMES=" + std::to_string(frames),
                         "draw_sprites");
}

}  // namespace

int main() {
    int sprites = EnvInt("BENCH_SPRITES", 10000), warmup = EnvInt("BENCH_WARMUP", 5),
        frames = EnvInt("BENCH_FRAMES", 40), rounds = EnvInt("BENCH_ROUNDS", 2);
    std::printf("draw_sprites: %d animated sprites (4 frames of 32x32) per frame with scale, rotation, colour and "
                "alpha, 640x480, %d frames measured, best of %d\n",
                sprites, frames, rounds);
    double ours = 0, love = 0;
    for (int r = 0; r < rounds; ++r) {
        double busy = 0;
        double o = OurRate(sprites, warmup, frames, busy), l = LoveRate(sprites, warmup, frames);
        std::printf("round %d: runner %.2f frames/s (main thread on a processor %.1f ms per frame), love %.2f "
                    "frames/s\n",
                    r + 1, o, busy * 1e3, l);
        ours = std::max(ours, o);
        love = std::max(love, l);
    }
    std::printf("runner: %.2f frames/s\n", ours);
    if (love <= 0) {
        std::printf("love: not available\n");
        return 0;
    }
    std::printf("love:   %.2f frames/s\n", love);
    std::printf("ratio runner/love: %.2f\n", ours / love);
    return 0;
}
