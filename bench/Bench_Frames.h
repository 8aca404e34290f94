#pragma once
// The runner side of the drawing benchmarks, timed as bench/love_bench.lua
// times LÖVE's side: a game window and device as start-up makes them, and a
// frame loop whose measured frames begin and end with a pixel read, which
// waits until every frame before it is drawn.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Bench_Common.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Memory.h"
#include "platform/Platform_Window.h"

// The game window with a 640 x 480 drawing region and an open scene; false
// when no device can be made.
inline bool Bench_OpenWindow() {
    Memory_KeepHeap();  // as the runner's start
    TGameWindow* form = GR_Window_MakeForm();
    GR_Window_Init(form);
    if (!GR_D3D_Init(form, 640, 480, false)) return false;
    GR_Window_SetVisible(true);
    return GR_D3D_Start_Frame();
}

inline void Bench_CloseWindow() {
    GR_D3D_Free();
    GR_Window_FreeForm();
}

// The processor seconds of the whole process so far.
inline double Bench_ProcessSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `warmup` frames, then `frames` measured ones; frame(i) (i from 1)
// builds frame i, which is then ended and presented as the main loop does.
template <class Frame>
RFrameRate Bench_Frames(int warmup, int frames, Frame&& frame) {
    auto oneFrame = [&](int i) {
        frame(i);
        GR_D3D_Finish_Frame();
        GR_D3D_Start_Frame();
    };
    for (int i = 1; i <= warmup; ++i) oneFrame(i);
    GR_D3D_Get_Pixel(0, 0);
    double run0 = 0, queued0 = 0;
    Bench_ThreadTimes(run0, queued0);
    const double all0 = Bench_ProcessSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = warmup + 1; i <= warmup + frames; ++i) oneFrame(i);
    GR_D3D_Get_Pixel(0, 0);
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double run1 = 0, queued1 = 0;
    Bench_ThreadTimes(run1, queued1);
    return {frames / dt, (run1 - run0) / frames, (Bench_ProcessSeconds() - all0) / frames};
}

// Prints one round and keeps the best of each side: the highest frame rate
// and the lowest processor time per frame.
inline void Bench_Round(int round, const RFrameRate& ours, const RFrameRate& love, RFrameRate& bestOurs,
                        RFrameRate& bestLove) {
    std::printf("  round %d: runner %.2f frames/s, main thread %.2f ms/frame, all threads %.2f ms/frame; love %.2f "
                "frames/s, main thread %.2f ms/frame, all threads %.2f ms/frame\n",
                round, ours.fps, ours.cpu * 1e3, ours.all * 1e3, love.fps, love.cpu * 1e3, love.all * 1e3);
    auto keep = [](const RFrameRate& r, RFrameRate& best) {
        if (r.fps > best.fps) best.fps = r.fps;
        if (r.cpu > 0 && (best.cpu == 0 || r.cpu < best.cpu)) best.cpu = r.cpu;
        if (r.all > 0 && (best.all == 0 || r.all < best.all)) best.all = r.all;
    };
    keep(ours, bestOurs);
    keep(love, bestLove);
}

// The summary line of a scene: both sides and the ratios (frame rate: runner
// over LÖVE; main thread and all threads per frame: LÖVE over runner; higher
// is better for the runner in each).
inline void Bench_Summary(const std::string& scene, const RFrameRate& ours, const RFrameRate& love) {
    if (love.fps <= 0) {
        std::printf("%s: runner %.2f frames/s, %.2f ms/frame; love not available\n", scene.c_str(), ours.fps,
                    ours.cpu * 1e3);
        return;
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%s: runner %.2f frames/s, main %.2f ms, all %.2f ms | love %.2f frames/s, main %.2f ms, all %.2f ms "
                "| ratios: frames/s %.2f, main thread %.2f, all threads %.2f\n",
                scene.c_str(), ours.fps, ours.cpu * 1e3, ours.all * 1e3, love.fps, love.cpu * 1e3, love.all * 1e3,
                ratio(ours.fps, love.fps), ratio(love.cpu, ours.cpu), ratio(love.all, ours.all));
}
