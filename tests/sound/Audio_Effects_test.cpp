// The effect records' ranges, and the chain run on the sound: each effect
// as its parameters say, the effects one after the other in the chain's
// order, state kept across changes, and the end of a tail.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/Audio_Effects.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = std::numbers::pi;

// Runs `in` (interleaved) through a chain of the set, in blocks of 512.
std::vector<float> Through(int32_t effects, const RFXParams& p, std::vector<float> x, int channels = 1) {
    TFXChain chain(kRate, channels);
    chain.Set(effects, p);
    const int frames = static_cast<int>(x.size()) / channels;
    for (int at = 0; at < frames; at += 512) chain.Process(x.data() + at * channels, std::min(512, frames - at));
    return x;
}

std::vector<float> Impulse(double seconds, int at = 0, int channels = 1) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate) * channels, 0.0f);
    for (int c = 0; c < channels; ++c) x[static_cast<std::size_t>(at * channels + c)] = 1;
    return x;
}

std::vector<float> Sine(double seconds, double f, double amplitude) {
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(amplitude * std::sin(2 * kPi * f * n / kRate));
    return x;
}

// The amplitude of frequency f in the frames [from, to) of a mono signal.
double Amplitude(const std::vector<float>& x, double f, double from, double to) {
    double re = 0, im = 0;
    const auto a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
    for (std::size_t n = a; n < b; ++n) {
        re += x[n] * std::cos(2 * kPi * f * n / kRate);
        im += x[n] * std::sin(2 * kPi * f * n / kRate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(b - a);
}

double Peak(const std::vector<float>& x, double from, double to, int channels = 1, int channel = 0) {
    double peak = 0;
    for (auto n = static_cast<std::size_t>(from * kRate); n < static_cast<std::size_t>(to * kRate); ++n)
        peak = std::max(peak, std::abs(static_cast<double>(x[n * channels + channel])));
    return peak;
}

float At(const std::vector<float>& x, double seconds, int channels = 1, int channel = 0) {
    return x[static_cast<std::size_t>(std::lround(seconds * kRate)) * channels + channel];
}

}  // namespace

TEST(AudioEffects, ParameterRanges) {
    EXPECT_TRUE(FX_Valid(RFXChorus{}));
    EXPECT_TRUE(FX_Valid(RFXFlanger{}));
    EXPECT_TRUE(FX_Valid(RFXEcho{}));
    EXPECT_TRUE(FX_Valid(RFXGargle{}));
    EXPECT_TRUE(FX_Valid(RFXEqualizer{}));
    EXPECT_TRUE(FX_Valid(RFXReverb{}));
    EXPECT_TRUE(FX_Valid(RFXCompressor{}));
    EXPECT_FALSE(FX_Valid(RFXChorus{50, 10, 25, 1.1f, 1, 21, 3}));     // delay above 20 ms
    EXPECT_FALSE(FX_Valid(RFXFlanger{50, 100, -50, 0.25f, 1, 5, 2}));  // delay above 4 ms
    EXPECT_FALSE(FX_Valid(RFXFlanger{50, 100, -50, 0.25f, 1, 2, 5}));  // phase 5
    EXPECT_FALSE(FX_Valid(RFXEcho{50, 50, 0, 500, 0}));                // delay below 1 ms
    EXPECT_FALSE(FX_Valid(RFXEcho{50, 50, 500, 500, 2}));
    EXPECT_FALSE(FX_Valid(RFXGargle{0, 0}));
    EXPECT_FALSE(FX_Valid(RFXGargle{1001, 0}));
    EXPECT_FALSE(FX_Valid(RFXReverb{1, 0, 1000, 0.001f}));            // gain above 0 dB
    EXPECT_FALSE(FX_Valid(RFXReverb{0, 0, 1000, 1}));                 // ratio 1
    EXPECT_FALSE(FX_Valid(RFXCompressor{0, 10, 49, -20, 3, 4}));      // release below 50 ms
    EXPECT_FALSE(FX_Valid(RFXCompressor{0, 10, 200, -20, 0.5f, 4}));  // ratio below 1
    // The ends of the ranges, as reals rounded to the records' floats.
    EXPECT_TRUE(FX_Valid(RFXCompressor{60, static_cast<float>(0.01), 3000, -60, 100, 4}));
    EXPECT_TRUE(FX_Valid(RFXReverb{-96, -96, static_cast<float>(0.001), static_cast<float>(0.999)}));
}

TEST(AudioEffects, EchoRepeatsAtEachSidesDelayAndCrossesWithPanDelay) {
    RFXParams p;
    p.echo = {50, 50, 100, 250, 0};
    const auto x = Through(kFX_Echo, p, Impulse(1, 0, 2), 2);
    EXPECT_FLOAT_EQ(At(x, 0, 2, 0), 0.5f);     // the dry half
    EXPECT_FLOAT_EQ(At(x, 0.1, 2, 0), 0.5f);   // the wet half, a delay later
    EXPECT_FLOAT_EQ(At(x, 0.2, 2, 0), 0.25f);  // fed back by half
    EXPECT_FLOAT_EQ(At(x, 0.25, 2, 1), 0.5f);  // the right side's delay
    EXPECT_FLOAT_EQ(At(x, 0.5, 2, 1), 0.25f);
    EXPECT_LT(Peak(x, 0.01, 0.09, 2, 0), 1e-6);
    // Pan delay: a click on the left comes back on the right, then the left.
    p.echo.pandelay = 1;
    std::vector<float> left = Impulse(1, 0, 2);
    left[1] = 0;
    const auto y = Through(kFX_Echo, p, left, 2);
    EXPECT_FLOAT_EQ(At(y, 0.1, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(At(y, 0.35, 2, 1), 0.25f);
    EXPECT_FLOAT_EQ(At(y, 0.45, 2, 0), 0.125f);
    EXPECT_LT(Peak(y, 0.11, 0.34, 2, 1) + Peak(y, 0.11, 0.44, 2, 0), 1e-6);
}

TEST(AudioEffects, ChorusAndFlangerDelayTheWetSoundAndSweepTheDelay) {
    // Without depth the wet sound is the sound `delay` ms late.
    RFXParams p;
    p.chorus = {100, 0, 0, 1, 1, 16, 2};
    p.flanger = {100, 0, 0, 1, 1, 3, 2};
    for (auto [bit, ms] : {std::pair{kFX_Chorus, 16.0}, std::pair{kFX_Flanger, 3.0}}) {
        const auto x = Through(bit, p, Impulse(0.1));
        const auto at = static_cast<std::size_t>(ms * kRate / 1000);
        EXPECT_NEAR(x[at] + x[at + 1], 1, 1e-3) << bit;  // between two frames
        EXPECT_LT(Peak(x, 0, ms / 1000 - 0.0005) + Peak(x, ms / 1000 + 0.0005, 0.1), 1e-6) << bit;
    }
    // With depth a steady tone beats against its swept copy (here from 9.7
    // to 10.8 ms: a full turn of 1 kHz); the right channel's sweep is
    // `phase` away (180 degrees: opposite).
    p.chorus = {50, 5, 0, 1, 1, 10.25f, 4};
    std::vector<float> tone;
    for (float v : Sine(1, 1000, 0.5)) tone.insert(tone.end(), {v, v});
    const auto y = Through(kFX_Chorus, p, tone, 2);
    std::vector<float> l, r;
    for (std::size_t n = 0; n < y.size(); n += 2) {
        l.push_back(y[n]);
        r.push_back(y[n + 1]);
    }
    double lo = 1, hi = 0, apart = 0;
    for (double t = 0.05; t < 0.95; t += 0.01) {
        const double a = Peak(l, t, t + 0.01), b = Peak(r, t, t + 0.01);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        apart = std::max(apart, std::abs(a - b));
    }
    EXPECT_LT(lo, 0.1);
    EXPECT_GT(hi, 0.45);
    EXPECT_GT(apart, 0.3);
}

TEST(AudioEffects, GargleModulatesTheLevelAtItsRate) {
    RFXParams p;
    p.gargle = {10, 1};  // square: full, then silent, ten times a second
    const std::vector<float> one(kRate, 1.0f);
    const auto sq = Through(kFX_Gargle, p, one);
    EXPECT_FLOAT_EQ(At(sq, 0.02), 1);
    EXPECT_FLOAT_EQ(At(sq, 0.07), 0);
    EXPECT_FLOAT_EQ(At(sq, 0.12), 1);
    p.gargle = {10, 0};  // triangle
    const auto tri = Through(kFX_Gargle, p, one);
    EXPECT_NEAR(At(tri, 0.025), 0.5, 1e-3);
    EXPECT_NEAR(At(tri, 0.05), 1, 1e-3);
    EXPECT_NEAR(At(tri, 0.075), 0.5, 1e-3);
}

TEST(AudioEffects, EqualizerRaisesItsBandByItsGain) {
    RFXParams p;
    p.equalizer = {1000, 12, 12};
    for (auto [f, db] : {std::pair{1000.0, 12.0}, std::pair{8000.0, 0.0}, std::pair{120.0, 0.0}}) {
        const auto x = Through(kFX_Equalizer, p, Sine(1, f, 0.1));
        EXPECT_NEAR(20 * std::log10(Amplitude(x, f, 0.5, 1) / 0.1), db, 0.7) << f;
    }
    p.equalizer = {1000, 12, -15};
    EXPECT_NEAR(20 * std::log10(Amplitude(Through(kFX_Equalizer, p, Sine(1, 1000, 0.1)), 1000, 0.5, 1) / 0.1), -15,
                0.3);
}

TEST(AudioEffects, CompressorDividesTheLevelAboveTheThreshold) {
    // Threshold -20 dB, ratio 4, then +6 dB: a 0 dB tone comes out at -9 dB,
    // one of -30 dB only raised.
    RFXParams p;
    p.compressor = {6, 0.01f, 50, -20, 4, 0};
    const double loud = 20 * std::log10(Peak(Through(kFX_Compressor, p, Sine(1, 1000, 1)), 0.5, 1));
    EXPECT_NEAR(loud, -20 + 20.0 / 4 + 6, 1);
    EXPECT_NEAR(20 * std::log10(Peak(Through(kFX_Compressor, p, Sine(1, 1000, 0.0316)), 0.5, 1)), -30 + 6, 0.2);
    // The gain comes down over the attack time, and the sound is heard
    // `delay` ms late.
    p.compressor = {0, 200, 50, -20, 4, 4};
    const auto slow = Through(kFX_Compressor, p, Sine(1, 1000, 1));
    EXPECT_GT(Peak(slow, 0.01, 0.02), 0.7);
    EXPECT_LT(Peak(slow, 0.9, 1), 0.25);
    EXPECT_LT(Peak(slow, 0, 0.0039), 1e-6);
}

TEST(AudioEffects, DistortionAddsHarmonicsTheMoreTheHigherTheEdge) {
    RFXParams p;
    auto third = [&](float edge, double amplitude) {
        p.distortion.edge = edge;
        const auto x = Through(kFX_Distortion, p, Sine(1, 500, amplitude));
        return Amplitude(x, 1500, 0.5, 1) / Amplitude(x, 500, 0.5, 1);
    };
    EXPECT_LT(third(0, 0.5), 1e-3);
    EXPECT_GT(third(15, 0.5), 0.02);
    EXPECT_GT(third(60, 0.5), 3 * third(15, 0.5));
    EXPECT_GT(third(15, 0.5), 3 * third(15, 0.1));  // and the louder the sound
}

TEST(AudioEffects, ReverbDecaysInItsTimeAndRoomReverbReflectsAfterSevenMilliseconds) {
    // The time the impulse response's energy takes to fall from -5 dB to
    // -35 dB of its total, doubled, is the decay time.
    auto decay = [](int32_t bit, const RFXParams& p) {
        std::vector<float> x = Through(bit, p, Impulse(4));
        x[0] = 0;
        std::vector<double> left(x.size() + 1, 0.0);
        for (std::size_t n = x.size(); n-- > 0;) left[n] = left[n + 1] + double(x[n]) * x[n];
        double t5 = 0, t35 = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double db = 10 * std::log10(left[n] / left[0] + 1e-30);
            if (db > -5) t5 = double(n) / kRate;
            if (db > -35) t35 = double(n) / kRate;
        }
        return 2 * (t35 - t5);
    };
    RFXParams p;
    p.reverb = {0, 0, 1000, 0.5f};
    EXPECT_NEAR(decay(kFX_Reverb, p), 1.0, 0.2);
    p.reverb.time = 2500;
    EXPECT_NEAR(decay(kFX_Reverb, p), 2.5, 0.4);
    EXPECT_NEAR(decay(kFX_RoomReverb, p), 1.49, 0.3);
    // Input gain on everything, the mix on the reverberation only.
    p.reverb = {-6, -96, 1000, 0.5f};
    const auto dry = Through(kFX_Reverb, p, Impulse(1));
    EXPECT_NEAR(dry[0], 0.5, 0.01);
    EXPECT_LT(Peak(dry, 0.001, 1), 1e-4);
    // The room: dry, then the reflections (-2602 mB of the room's -1000 mB).
    const auto room = Through(kFX_RoomReverb, p, Impulse(0.1));
    EXPECT_FLOAT_EQ(room[0], 1);
    EXPECT_LT(Peak(room, 0.0001, 0.0069), 1e-6);
    double reflections = 0;  // (softened a little at high frequencies)
    for (auto n = static_cast<std::size_t>(0.0069 * kRate); n < static_cast<std::size_t>(0.012 * kRate); ++n)
        reflections += room[n];
    EXPECT_NEAR(reflections, std::pow(10.0, -3602 / 2000.0), 0.001);
}

TEST(AudioEffects, TheChainRunsInItsOrderNotInTheOrderOfTheBits) {
    // Echo (bit 2) comes before gargle (bit 8): a click while the square
    // gargle is silent is not heard, its echo 50 ms later, in the loud half,
    // is. Gargle first would have left nothing to echo.
    RFXParams p;
    p.echo = {50, 0, 50, 50, 0};
    p.gargle = {10, 1};
    const auto x = Through(kFX_Gargle | kFX_Echo, p, Impulse(0.3, kRate * 6 / 100));
    EXPECT_FLOAT_EQ(At(x, 0.06), 0);
    EXPECT_FLOAT_EQ(At(x, 0.11), 0.5);
}

TEST(AudioEffects, AnEffectThatStaysKeepsItsTailAndParametersChangeAtOnce) {
    RFXParams p;
    p.echo = {50, 50, 200, 200, 0};
    TFXChain chain(kRate, 1);
    chain.Set(kFX_Echo, p);
    std::vector<float> x = Impulse(0.5);
    chain.Process(x.data(), kRate / 10);
    // A new set with the echo in it, and an equalizer; the echo's repeat of
    // the click still comes. A gargle set from this frame on silences it.
    chain.Set(kFX_Echo | kFX_Equalizer, p);
    chain.Process(x.data() + kRate / 10, kRate / 5);
    EXPECT_NEAR(At(x, 0.2), 0.5, 0.01);
    p.gargle = {1, 1};
    chain.Set(kFX_Echo | kFX_Gargle, p);
    EXPECT_EQ(chain.Effects(), kFX_Echo | kFX_Gargle);
    chain.Process(x.data() + 3 * kRate / 10, kRate / 5);
    EXPECT_NEAR(At(x, 0.4), 0.25, 0.01);  // in the gargle's loud half
}

TEST(AudioEffects, ATailRingsUntilTheChainHoldsNothingMore) {
    // Long repeats crossing sides behind a square gargle, a long reverb with
    // a chorus fed back, and every effect: once the chain says its tail has
    // ended, silence in gives silence out.
    RFXParams p;
    p.echo = {50, 70, 300, 700, 1};
    p.reverb = {0, 0, 3000, 0.5f};
    p.gargle = {2, 1};
    p.chorus.feedback = 90;
    p.compressor.gain = 60;
    for (int32_t set :
         {int32_t(kFX_Echo), kFX_Reverb | kFX_Chorus, kFX_Echo | kFX_Gargle | kFX_Compressor, int32_t(kFX_All)}) {
        TFXChain chain(kRate, 2);
        chain.Set(set, p);
        std::vector<float> block(1024, 0.0f);
        block[0] = block[1] = 1;
        int blocks = 0;
        do {
            chain.Process(block.data(), 512);
            std::fill(block.begin(), block.end(), 0.0f);
        } while (chain.Ringing() && ++blocks < 60 * kRate / 512);
        EXPECT_LT(blocks, 40 * kRate / 512) << set;
        EXPECT_GT(blocks, 2 * kRate / 512) << set;
        float peak = 0;
        for (int i = 0; i < 10 * kRate / 512; ++i) {
            std::fill(block.begin(), block.end(), 0.0f);
            chain.Process(block.data(), 512);
            for (float v : block) peak = std::max(peak, std::abs(v));
        }
        EXPECT_LT(peak, 1e-4f) << set;
    }
}
