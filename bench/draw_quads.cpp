// 20,000 textured, alpha-blended 32 x 32 quads per frame into a 640 x 480
// drawing region, through the texture table and the device, against LÖVE
// drawing the same scene (bench/draw_quads/main.lua) in the same run.
// Prints both rates and their ratio. Set BENCH_QUADS, BENCH_WARMUP and
// BENCH_FRAMES to change the scene size and the measured frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Window.h"
#include "platform/gl/GL_Device.h"

namespace {

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

uint32_t g_seed = 12345;
int NextRandom(int n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<int>(static_cast<double>(g_seed) / 4294967296.0 * n);
}

double OurRate(int quads, int warmup, int frames) {
    TGameWindow* form = GR_Window_MakeForm();
    GR_Window_Init(form);
    if (!GR_D3D_Init(form, 640, 480, false)) return 0;
    GR_Window_SetVisible(true);
    std::vector<uint32_t> pix(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy) / 16;
            double a = std::max(0.0, 1 - d);
            auto byte = [](double v) { return static_cast<uint32_t>(std::nearbyint(v * 255)); };
            pix[y * 32 + x] = byte(a) << 24 | byte(x / 31.0) << 16 | byte(y / 31.0) << 8 | byte(0.5);
        }
    int tex = GR_Texture_CreateFromPixels(32, 32, pix.data());
    std::vector<int> xs(quads), ys(quads);
    for (int i = 0; i < quads; ++i) {
        xs[i] = NextRandom(640 - 32);
        ys[i] = NextRandom(480 - 32);
    }
    GR_D3D_Set_Interpolation(false);
    GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Start_Frame();
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < warmup + frames; ++f) {
        if (f == warmup) t0 = std::chrono::steady_clock::now();
        GR_Draw_Clear(0);
        for (int i = 0; i < quads; ++i) GR_Texture_Draw(tex, 0xFFFFFF, 0, 0, xs[i], ys[i], 1, 1, 0, 1);
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    }
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The checksum pixel also waits for the last frame to be drawn.
    std::printf("check pixel (%d, %d) = %06X\n", xs[0] + 16, ys[0] + 16, GR_D3D_Get_Pixel(xs[0] + 16, ys[0] + 16));
    GR_D3D_Free();
    GR_Window_FreeForm();
    return frames / dt;
}

double LoveRate(int quads, int warmup, int frames) {
    std::string cmd = "BENCH_QUADS=" + std::to_string(quads) + " BENCH_WARMUP=" + std::to_string(warmup) +
                      " BENCH_FRAMES=" + std::to_string(frames) + " love '" BENCH_SOURCE_DIR "/draw_quads' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double fps = 0;
    char line[256];
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "fps %lf", &fps) == 1) break;
    pclose(p);
    return fps;
}

}  // namespace

int main() {
    int quads = EnvInt("BENCH_QUADS", 20000), warmup = EnvInt("BENCH_WARMUP", 10),
        frames = EnvInt("BENCH_FRAMES", 100), rounds = EnvInt("BENCH_ROUNDS", 2);
    std::printf("draw_quads: %d textured alpha-blended 32x32 quads per frame, 640x480, %d frames measured, best of %d\n",
                quads, frames, rounds);
    // The two take turns, so that a busy moment of the machine hurts both.
    double ours = 0, love = 0;
    for (int r = 0; r < rounds; ++r) {
        double o = OurRate(quads, warmup, frames), l = LoveRate(quads, warmup, frames);
        std::printf("round %d: runner %.2f frames/s, love %.2f frames/s\n", r + 1, o, l);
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
