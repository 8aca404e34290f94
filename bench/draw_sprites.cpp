// 10,000 animated sprites per frame into a 640 x 480 drawing region, each
// drawn with its own frame, scale, rotation, blend colour and alpha (the
// parameters of draw_sprite_ext) through CSprite::Draw, against LÖVE drawing
// the same scene (bench/draw_sprites/main.lua) in the same run, both timed
// from a finished frame to a finished frame. Prints both rates, both main
// threads' processor time per frame and the ratios. BENCH_SPRITES, BENCH_WARMUP, BENCH_FRAMES and
// BENCH_ROUNDS change the scene size and the measured frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Bench_Frames.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Sprite_Class.h"

namespace {

uint32_t g_seed = 12345;
int NextRandom(int n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<int>(static_cast<double>(g_seed) / 4294967296.0 * n);
}

RFrameRate OurRate(int sprites, int warmup, int frames) {
    if (!Bench_OpenWindow()) return {};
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
    const RFrameRate rate = Bench_Frames(warmup, frames, [&](int f) {
        GR_Draw_Clear(0);
        for (int i = 0; i < sprites; ++i) {
            const int p = phase[i] + f;
            const double s = 0.5 + (p % 100) / 100.0;
            // LÖVE's sprite i + 1 of frame f shows image (i + 1 + f) mod 4.
            spr.Draw(i + 1 + f, xs[i], ys[i], s, s, p * 2 % 360, colours[i], 0.25 + (p % 4) * 0.25);
        }
    });
    std::printf("  check pixel (%d, %d) = %06X\n", xs[0], ys[0], GR_D3D_Get_Pixel(xs[0], ys[0]));
    spr.Clear();
    Bench_CloseWindow();
    return rate;
}

}  // namespace

int main() {
    int sprites = EnvInt("BENCH_SPRITES", 10000), warmup = EnvInt("BENCH_WARMUP", 5),
        frames = EnvInt("BENCH_FRAMES", 40), rounds = EnvInt("BENCH_ROUNDS", 3);
    std::printf("draw_sprites: %d animated sprites (4 frames of 32x32) per frame with scale, rotation, colour and "
                "alpha, 640x480, %d frames measured, best of %d\n",
                sprites, frames, rounds);
    RFrameRate ours, love;
    for (int r = 1; r <= rounds; ++r) {
        const RFrameRate o = OurRate(sprites, warmup, frames);
        const RFrameRate l =
            Bench_Love("BENCH_SPRITES=" + std::to_string(sprites) + " BENCH_WARMUP=" + std::to_string(warmup) +
                           " BENCH_FRAMES=" + std::to_string(frames),
                       "draw_sprites");
        Bench_Round(r, o, l, ours, love);
    }
    Bench_Summary("draw_sprites", ours, love);
    return 0;
}
