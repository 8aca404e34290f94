// The effects against expectations computed here from their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/audio/Audio.h"
#include "sound/Sound_DSP.h"

namespace {

// Fills `frames * channels` interleaved samples with one value; the product is formed in `long`
// before the cast to `size_t`.
TAudioPCM Constant(int rate, int channels, long frames, float value) {
    TAudioPCM pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    pcm.samples.assign(static_cast<std::size_t>(frames * channels), value);
    return pcm;
}

// In interleaved order the first `channels` samples are frame 0, so only that frame holds 1.0 on
// every channel and all later frames are zero.
TAudioPCM Impulse(int rate, int channels, long frames) {
    TAudioPCM pcm = Constant(rate, channels, frames, 0.0f);
    for (int c = 0; c < channels; ++c) pcm.samples[static_cast<std::size_t>(c)] = 1.0f;
    return pcm;
}

}  // namespace

TEST(SoundDSP, GargleModulatesWithASquareOrATriangle) {
    // 1000 frames a second at 10 Hz: a period of 100 frames.
    TAudioPCM square = Constant(1000, 2, 300, 0.8f);
    FX_Gargle(RFXGargle{10, 1}, square);
    TAudioPCM triangle = Constant(1000, 1, 300, 0.8f);
    FX_Gargle(RFXGargle{10, 0}, triangle);
    for (long n = 0; n < 300; ++n) {
        // This is the phase within the 100-frame period. At n = 125, t = 0.25, so the square wave
        // expects 0.8 (first half) and the triangle expects 0.8 * 2 * 0.25 = 0.4.
        const double t = static_cast<double>(n % 100) / 100.0;
        const float wantSquare = t < 0.5 ? 0.8f : 0.0f;
        const float wantTriangle = static_cast<float>(0.8 * (t < 0.5 ? 2 * t : 2 - 2 * t));
        EXPECT_FLOAT_EQ(square.samples[static_cast<std::size_t>(2 * n)], wantSquare) << n;
        EXPECT_FLOAT_EQ(square.samples[static_cast<std::size_t>(2 * n + 1)], wantSquare) << n;
        EXPECT_NEAR(triangle.samples[static_cast<std::size_t>(n)], wantTriangle, 1e-6) << n;
    }
}

TEST(SoundDSP, EchoRepeatsAnImpulseAtItsDelayWithFeedback) {
    // Left 10 ms, right 20 ms at 1000 Hz; wet/dry 50 %, feedback 50 %.
    TAudioPCM pcm = Impulse(1000, 2, 100);
    // At 1000 Hz, 10 ms is 10 frames. At a 50 % mix, frame 0 keeps half the dry impulse and frame
    // 10 adds half the delayed 1.0. Each further repeat is halved by the feedback: 0.25 at 20 and
    // 0.125 at 30.
    FX_Echo(RFXEcho{50, 50, 10, 20, 0}, pcm);
    auto at = [&](long n, int c) { return pcm.samples[static_cast<std::size_t>(2 * n + c)]; };
    EXPECT_FLOAT_EQ(at(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(at(10, 0), 0.5f);   // w x[n-10]
    EXPECT_FLOAT_EQ(at(20, 0), 0.25f);  // w fb
    EXPECT_FLOAT_EQ(at(30, 0), 0.125f);
    // Halfway between two left repeats nothing should sound, so any smearing of the delay line
    // shows up here.
    EXPECT_FLOAT_EQ(at(15, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(20, 1), 0.5f);
    EXPECT_FLOAT_EQ(at(40, 1), 0.25f);
    EXPECT_FLOAT_EQ(at(10, 1), 0.0f);
    // Pan delay crosses the repeats over to the other channel.
    TAudioPCM cross = Impulse(1000, 2, 100);
    // Sample 1 is the right channel of frame 0.
    cross.samples[1] = 0.0f;  // the impulse on the left only
    // At 100 % wet no dry signal remains. The pan delay sends each repeat to the opposite channel:
    // the left repeat at frame 10 (1.0) feeds the right line, which plays it 20 frames later with
    // feedback 0.5. That leaves nothing on the left at frame 20.
    FX_Echo(RFXEcho{100, 50, 10, 20, 1}, cross);
    EXPECT_FLOAT_EQ(cross.samples[2 * 10], 1.0f);      // left, first repeat
    EXPECT_FLOAT_EQ(cross.samples[2 * 30 + 1], 0.5f);  // right, fed from the left 20 frames before
    EXPECT_FLOAT_EQ(cross.samples[2 * 20], 0.0f);
}

TEST(SoundDSP, EqualizerBoostsItsCentreAndLeavesFarFrequencies) {
    const int rate = 44100;
    // Plays a sine of amplitude 0.1 for half a second. It takes the peak over the second half
    // only, so the filter's start-up transient is excluded, and returns the gain in dB. A peak of
    // about 0.398 gives 12 dB.
    auto gainAt = [&](double freq, const RFXEqualizer& eq) {
        TAudioPCM pcm = Constant(rate, 1, rate / 2, 0.0f);
        for (std::size_t n = 0; n < pcm.samples.size(); ++n)
            pcm.samples[n] = static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * freq * n / rate));
        FX_Equalizer(eq, pcm);
        double peak = 0;
        for (std::size_t n = pcm.samples.size() / 2; n < pcm.samples.size(); ++n)
            peak = std::max(peak, std::abs(static_cast<double>(pcm.samples[n])));
        return 20 * std::log10(peak / 0.1);
    };
    const RFXEqualizer boost{1000, 12, 12};
    EXPECT_NEAR(gainAt(1000, boost), 12.0, 0.2);
    // 100 Hz lies far outside the band around 1000 Hz, so it should pass within 1 dB.
    EXPECT_NEAR(gainAt(100, boost), 0.0, 1.0);
    // Zero gain must leave even the centre frequency untouched.
    EXPECT_NEAR(gainAt(1000, RFXEqualizer{1000, 12, 0}), 0.0, 0.01);
    EXPECT_NEAR(gainAt(1000, RFXEqualizer{1000, 12, -15}), -15.0, 0.3);
}

TEST(SoundDSP, CompressorLowersLoudPassagesByItsRatio) {
    // 0 dB in, threshold -20 dB, ratio 4: 15 dB less once the level settled.
    TAudioPCM pcm = Constant(8000, 1, 8000, 1.0f);
    // The level is 20 dB above the threshold of -20 dB. A ratio of 4 keeps 5 dB of that, so the
    // output is -15 dB.
    FX_Compressor(RFXCompressor{0, 1, 50, -20, 4, 0}, pcm);
    EXPECT_NEAR(20 * std::log10(pcm.samples.back()), -15.0, 0.1);
    // Quiet signals pass; the gain applies to everything.
    TAudioPCM quiet = Constant(8000, 1, 800, 0.01f);
    // At -40 dB the input stays under the threshold, so only the 6 dB gain applies: 0.01 *
    // 10^(6/20) ≈ 0.01995.
    FX_Compressor(RFXCompressor{6, 1, 50, -20, 4, 0}, quiet);
    EXPECT_NEAR(quiet.samples.back(), 0.01f * std::pow(10.0, 6 / 20.0), 1e-6);
}

TEST(SoundDSP, ParameterRanges) {
    // The default of every parameter record must pass; each false case below moves a field out of
    // range.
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
}

TEST(SoundDSP, EveryEffectKeepsTheLengthAndStaysFinite) {
    RFXParams params;
    // Doubling walks every single-effect bit from 1 up to `kFX_RoomReverb`, applying each effect
    // alone to a 5000-frame stereo impulse.
    for (int32_t bit = 1; bit <= kFX_RoomReverb; bit <<= 1) {
        TAudioPCM pcm = Impulse(22050, 2, 5000);
        FX_Apply(bit, params, pcm);
        ASSERT_EQ(pcm.Frames(), 5000) << bit;
        // Feedback paths and filters must not turn an impulse into NaN or infinity.
        for (float v : pcm.samples) ASSERT_TRUE(std::isfinite(v)) << bit;
    }
}
