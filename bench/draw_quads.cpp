// 20,000 textured, alpha-blended 32 x 32 quads per frame into a 640 x 480
// drawing region, through the texture table and the device, against LÖVE
// drawing the same scene (bench/draw_quads/main.lua) in the same run.
// Prints both rates and their ratio. Set BENCH_QUADS, BENCH_WARMUP and
// BENCH_FRAMES to change the scene size and the measured frames.
#include <sys/resource.h>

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
#include "Bench_Common.h"

namespace {

// Processor seconds used so far by this process (with its rasteriser
// threads) or by its finished children.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The calling thread's time on a processor and waiting for one, in seconds
// (/proc/thread-self/schedstat); zeros when unreadable.
void ThreadTimes(double& running, double& queued) {
    running = queued = 0;
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return;
    unsigned long long run = 0, wait = 0;
    if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
        running = run / 1e9;
        queued = wait / 1e9;
    }
    std::fclose(f);
}

struct RRate {
    double fps = 0;
    double cpuPerFrame = 0;      // processor seconds per frame, all threads
    double blockedPerFrame = 0;  // seconds per frame the main thread slept (waiting for the rasteriser)
    double residentGrowth = 0;   // megabytes of resident memory gained over the measured frames
};

uint32_t g_seed = 12345;
int NextRandom(int n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<int>(static_cast<double>(g_seed) / 4294967296.0 * n);
}

RRate OurRate(int quads, int warmup, int frames) {
    TGameWindow* form = GR_Window_MakeForm();
    GR_Window_Init(form);
    if (!GR_D3D_Init(form, 640, 480, false)) return {};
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
    g_seed = 12345;
    for (int i = 0; i < quads; ++i) {
        xs[i] = NextRandom(640 - 32);
        ys[i] = NextRandom(480 - 32);
    }
    GR_D3D_Set_Interpolation(false);
    GR_D3D_Set_Blend_Mode(0);
    GR_D3D_Start_Frame();
    auto t0 = std::chrono::steady_clock::now();
    double c0 = 0, run0 = 0, queue0 = 0, mem0 = 0;
    for (int f = 0; f < warmup + frames; ++f) {
        if (f == warmup) {
            // Reading a pixel waits until the warm-up frames are drawn.
            GR_D3D_Get_Pixel(0, 0);
            t0 = std::chrono::steady_clock::now();
            c0 = CpuSeconds(RUSAGE_SELF);
            ThreadTimes(run0, queue0);
            mem0 = Bench_ResidentMB();
        }
        GR_Draw_Clear(0);
        for (int i = 0; i < quads; ++i) GR_Texture_Draw(tex, 0xFFFFFF, 0, 0, xs[i], ys[i], 1, 1, 0, 1);
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    }
    // And here until the last frame is drawn.
    uint32_t check = GR_D3D_Get_Pixel(xs[0] + 16, ys[0] + 16);
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = CpuSeconds(RUSAGE_SELF) - c0;
    double run1, queue1;
    ThreadTimes(run1, queue1);
    const double grown = Bench_ResidentMB() - mem0;
    const double blocked = dt - (run1 - run0) - (queue1 - queue0);
    std::printf("check pixel (%d, %d) = %06X\n", xs[0] + 16, ys[0] + 16, check);
    GR_D3D_Free();
    GR_Window_FreeForm();
    return {frames / dt, cpu / frames, blocked / frames, grown};
}

// LÖVE's rate as it measures it, and its processor time per frame over the
// whole run (start-up included, so a little high).
RRate LoveRate(int quads, int warmup, int frames) {
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    const double fps =
        Bench_LoveFps("BENCH_QUADS=" + std::to_string(quads) + " BENCH_WARMUP=" + std::to_string(warmup) +
                          " BENCH_FRAMES=" + std::to_string(frames),
                      "draw_quads");
    if (fps <= 0) return {};
    return {fps, (CpuSeconds(RUSAGE_CHILDREN) - c0) / (warmup + frames)};
}

}  // namespace

int main() {
    int quads = EnvInt("BENCH_QUADS", 20000), warmup = EnvInt("BENCH_WARMUP", 10), frames = EnvInt("BENCH_FRAMES", 60),
        rounds = EnvInt("BENCH_ROUNDS", 2);
    std::printf("draw_quads: %d textured alpha-blended 32x32 quads per frame, 640x480, %d frames measured, "
                "best of %d\n",
                quads, frames, rounds);
    // The two take turns, so that a busy moment of the machine hurts both;
    // the best round of each counts. Processor time per frame is the steadier
    // figure on a shared machine.
    RRate ours, love;
    for (int r = 0; r < rounds; ++r) {
        RRate o = OurRate(quads, warmup, frames), l = LoveRate(quads, warmup, frames);
        std::printf("round %d: runner %.2f frames/s (%.3f cpu s/frame, main thread asleep %.1f ms/frame, resident "
                    "memory %+.1f MB over the measured frames), love %.2f frames/s (%.3f cpu s/frame)\n",
                    r + 1, o.fps, o.cpuPerFrame, o.blockedPerFrame * 1e3, o.residentGrowth, l.fps, l.cpuPerFrame);
        if (o.fps > ours.fps) ours.fps = o.fps;
        if (l.fps > love.fps) love.fps = l.fps;
        if (o.cpuPerFrame > 0 && (ours.cpuPerFrame == 0 || o.cpuPerFrame < ours.cpuPerFrame))
            ours.cpuPerFrame = o.cpuPerFrame;
        if (l.cpuPerFrame > 0 && (love.cpuPerFrame == 0 || l.cpuPerFrame < love.cpuPerFrame))
            love.cpuPerFrame = l.cpuPerFrame;
    }
    std::printf("runner: %.2f frames/s, %.3f cpu s/frame\n", ours.fps, ours.cpuPerFrame);
    if (love.fps <= 0) {
        std::printf("love: not available\n");
        return 0;
    }
    std::printf("love:   %.2f frames/s, %.3f cpu s/frame\n", love.fps, love.cpuPerFrame);
    std::printf("ratio runner/love: %.2f frames/s, %.2f cpu time per frame\n", ours.fps / love.fps,
                ours.cpuPerFrame / love.cpuPerFrame);
    return 0;
}
