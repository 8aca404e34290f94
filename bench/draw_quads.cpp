// 20,000 textured, alpha-blended 32 x 32 quads per frame into a 640 x 480
// drawing region, through the texture table and the device, against LÖVE
// drawing the same scene (bench/draw_quads/main.lua) in the same run, both
// timed from a finished frame to a finished frame. Prints both rates, both
// main threads' processor time per frame and the ratios. BENCH_QUADS,
// BENCH_WARMUP, BENCH_FRAMES and BENCH_ROUNDS change the scene size and the
// measured frames.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Bench_Frames.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"

namespace {

uint32_t g_seed = 12345;
int NextRandom(int n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<int>(static_cast<double>(g_seed) / 4294967296.0 * n);
}

RFrameRate OurRate(int quads, int warmup, int frames) {
    if (!Bench_OpenWindow()) return {};
    std::vector<uint32_t> pix(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy) / 16;
            double a = std::max(0.0, 1 - d);
            auto byte = [](double v) { return static_cast<uint32_t>(std::nearbyint(v * 255)); };
            pix[y * 32 + x] = byte(a) << 24 | byte(x / 31.0) << 16 | byte(y / 31.0) << 8 | byte(0.5);
        }
    const int tex = GR_Texture_CreateFromPixels(32, 32, pix.data());
    std::vector<int> xs(quads), ys(quads);
    g_seed = 12345;
    for (int i = 0; i < quads; ++i) {
        xs[i] = NextRandom(640 - 32);
        ys[i] = NextRandom(480 - 32);
    }
    GR_D3D_Set_Interpolation(false);
    GR_D3D_Set_Blend_Mode(0);
    const RFrameRate rate = Bench_Frames(warmup, frames, [&](int) {
        GR_Draw_Clear(0);
        for (int i = 0; i < quads; ++i) GR_Texture_Draw(tex, 0xFFFFFF, 0, 0, xs[i], ys[i], 1, 1, 0, 1);
    });
    std::printf("  check pixel (%d, %d) = %06X\n", xs[0] + 16, ys[0] + 16, GR_D3D_Get_Pixel(xs[0] + 16, ys[0] + 16));
    Bench_CloseWindow();
    return rate;
}

}  // namespace

int main() {
    const int quads = EnvInt("BENCH_QUADS", 20000), warmup = EnvInt("BENCH_WARMUP", 10),
              frames = EnvInt("BENCH_FRAMES", 60), rounds = EnvInt("BENCH_ROUNDS", 3);
    std::printf("draw_quads: %d textured alpha-blended 32x32 quads per frame, 640x480, %d frames measured, "
                "best of %d\n",
                quads, frames, rounds);
    RFrameRate ours, love;
    for (int r = 1; r <= rounds; ++r) {
        const RFrameRate o = OurRate(quads, warmup, frames);
        const RFrameRate l =
            Bench_Love("BENCH_QUADS=" + std::to_string(quads) + " BENCH_WARMUP=" + std::to_string(warmup) +
                           " BENCH_FRAMES=" + std::to_string(frames),
                       "draw_quads");
        Bench_Round(r, o, l, ours, love);
    }
    Bench_Summary("draw_quads", ours, love);
    return 0;
}
