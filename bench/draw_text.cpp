// 200 lines of text of about 55 characters per frame through draw_text (the
// built-in, with its value conversion), in the default font (Arial, 12
// points) into a 640 x 480 drawing region, against LÖVE printing the same
// lines in the same font file at the same pixel size
// (bench/draw_text/main.lua) in the same run. BENCH_LINES, BENCH_WARMUP,
// BENCH_FRAMES and BENCH_ROUNDS change the scene and the measured frames.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Bench_Frames.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Text.h"
#include "platform/Platform_Font.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace {

uint32_t g_seed = 12345;
double NextRandom(double n) {
    g_seed = g_seed * 134775813u + 1u;
    return static_cast<double>(g_seed) / 4294967296.0 * n;
}

const char* const kWords[] = {"quick", "brown", "fox", "jumps", "over",  "the",  "lazy", "dog",
                              "while", "seven", "red", "kites", "drift", "past", "old",  "towers"};

RFrameRate OurRate(int lines, int warmup, int frames) {
    if (!Bench_OpenWindow()) return {};
    int drawText = -1;
    Function_Find("draw_text", drawText);
    const TRoutine routine = Function_Get(drawText).f_routine;
    g_seed = 12345;
    std::vector<std::string> texts;
    std::vector<double> xs, ys;
    for (int i = 1; i <= lines; ++i) {
        std::string t = "Line " + std::to_string(i) + ":";
        while (t.size() < 48) t += std::string(" ") + kWords[static_cast<int>(std::floor(NextRandom(16)))];
        texts.push_back(t + " ");
        xs.push_back(std::floor(NextRandom(200)));
        ys.push_back(std::floor(NextRandom(460)));
    }
    GR_Draw_SetColor(0xFFFFFF);
    GR_Draw_SetAlpha(1);
    GR_Text_SetFont(-1);
    RValue args[16], result;
    const RFrameRate r = Bench_Frames(warmup, frames, [&](int frame) {
        GR_Draw_Clear(0);
        for (int i = 0; i < lines; ++i) {
            args[0].SetReal(xs[i]);
            args[1].SetReal(ys[i]);
            args[2].SetString(texts[i] + std::to_string(frame));
            routine(nullptr, nullptr, 3, args, result);
        }
    });
    GR_Text_Reset();
    Bench_CloseWindow();
    return r;
}

}  // namespace

int main() {
    const int lines = EnvInt("BENCH_LINES", 200), warmup = EnvInt("BENCH_WARMUP", 10),
              frames = EnvInt("BENCH_FRAMES", 100), rounds = EnvInt("BENCH_ROUNDS", 3);
    Function_RegisterAll();
    const std::string font = Font_FindFile("Arial", false, false);
    std::printf("draw_text: %d lines of about 55 characters per frame, Arial 12 points (%s, 16 pixels), 640x480, %d "
                "frames measured, best of %d\n",
                lines, font.c_str(), frames, rounds);
    RFrameRate ours, love;
    for (int r = 1; r <= rounds; ++r) {
        const RFrameRate o = OurRate(lines, warmup, frames);
        const RFrameRate l =
            Bench_Love("BENCH_LINES=" + std::to_string(lines) + " BENCH_WARMUP=" + std::to_string(warmup) +
                           " BENCH_FRAMES=" + std::to_string(frames) + " BENCH_FONT='" + font + "' BENCH_PIXELS=16",
                       "draw_text");
        Bench_Round(r, o, l, ours, love);
    }
    Bench_Summary("draw_text", ours, love);
    return 0;
}
