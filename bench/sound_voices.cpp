// Sound on the device: how long changing the effect set of a playing
// three-minute music sample takes on the main thread (the chain runs on the
// streaming thread, block by block: nothing is rendered again), and what 32
// playing voices cost the main thread per step (the pump and a query of each
// sound).
// Runs on whatever device OpenAL Soft opens (ALSOFT_DRIVERS=null mixes
// without output). Times are wall clock on the calling thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/Bench_Common.h"
#include "platform/Platform_App.h"
#include "sound/Sound_DirectX.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// A 16-bit stereo WAV of `seconds` of a chord at 44.1 kHz.
std::vector<uint8_t> Wave(int seconds) {
    const uint32_t frames = 44100u * static_cast<uint32_t>(seconds);
    const uint32_t bytes = frames * 4;
    std::vector<uint8_t> w(44 + bytes);
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, uint16_t v) {
        w[at] = static_cast<uint8_t>(v);
        w[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::copy_n("RIFF", 4, w.begin());
    put32(4, 36 + bytes);
    std::copy_n("WAVEfmt ", 8, w.begin() + 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    std::copy_n("data", 4, w.begin() + 36);
    put32(40, bytes);
    for (uint32_t n = 0; n < frames; ++n) {
        const double t = n / 44100.0;
        const auto v = static_cast<int16_t>(6000 * (std::sin(2 * M_PI * 220 * t) + std::sin(2 * M_PI * 277 * t)));
        put16(44 + 4 * n, static_cast<uint16_t>(v));
        put16(46 + 4 * n, static_cast<uint16_t>(v));
    }
    return w;
}

void Report(const char* what, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("%-48s mean %8.1f us  median %8.1f us  99%% %8.1f us  max %8.1f us  (%zu runs)\n", what,
                sum / us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back(), us.size());
}

}  // namespace

int main() {
    Sound_Init(1);
    if (!Sound_HasDevice()) {
        std::printf("no sound device\n");
        return 0;
    }
    const auto load = Clock::now();
    const int music = Sound_LoadSampleFromStream(Wave(180), kSoundBackground);
    std::printf("loading a 3-minute stereo sample: %.1f ms\n", Since(load) / 1000);
    Sound_PlaySample(music, true);

    // Effect sets in turn, with a parameter change between.
    const int32_t sets[] = {kFX_Echo, kFX_Chorus | kFX_Reverb, kFX_Equalizer | kFX_Flanger, 0, kFX_All};
    std::vector<double> first, change, params;
    const int rounds = EnvInt("BENCH_ROUNDS", 200);
    for (int i = 0; i < rounds; ++i) {
        auto t = Clock::now();
        Sound_SetSampleEffects(music, sets[i % 5]);
        // The first set makes the sample's chain and streams its voice.
        (i < 5 ? first : change).push_back(Since(t));
        t = Clock::now();
        Sound_EffectEcho(music, 40, 30, 100 + i % 100, 120, 0);
        Sound_EffectEqualizer(music, 500 + i, 12, 6);
        params.push_back(Since(t));
    }
    Report("first effect sets of a playing 3-min sample", first);
    Report("change the effect set of a playing 3-min sample", change);
    Report("two parameter changes on it", params);
    Sound_StopAll();

    // A step's sound work with 0 and with 32 playing voices: the pump (with
    // the fade timer running) and sound_isplaying of each of the 32 sounds.
    std::vector<int> sounds;
    const std::vector<uint8_t> shortWave = Wave(20);
    for (int i = 0; i < 32; ++i) sounds.push_back(Sound_LoadSampleFromStream(shortWave, kSoundNormal));
    auto steps = [&](const char* what) {
        std::vector<double> us;
        for (int i = 0; i < 300; ++i) {
            const auto t = Clock::now();
            Application().ProcessMessages();
            int playing = 0;
            for (int s : sounds) playing += Sound_IsSamplePlaying(s) ? 1 : 0;
            us.push_back(Since(t));
            if (playing < 0) std::printf("?");
        }
        Report(what, us);
    };
    steps("step, no voice playing");
    for (int s : sounds) {
        Sound_SetSampleEffects(s, kFX_Echo);
        Sound_PlaySample(s, true);
        Sound_SetSampleVolume(s, 20000, 0.2);  // a fade: the timer updates the voices
    }
    steps("step, 32 voices playing (echo, fading)");
    Sound_End();
    return 0;
}
