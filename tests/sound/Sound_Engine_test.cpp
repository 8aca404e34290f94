// The sound engine on the headless device: decoding, the sample table, the
// volume, pan, tempo and master arithmetic, the effect chain and its
// parameters, background music and the media player.
#include <algorithm>
#include <cmath>

#include "platform/audio/Audio.h"
#include "tests/sound/Sound_Fixture.h"

using soundtest::SoundEngine;
using soundtest::WaveValue;

TEST_F(SoundEngine, DecodesPythonWaveFilesSampleBySample) {
    // The voices play one or two channels: four fold into two (even
    // channels left, odd ones right), so that such a file is heard at all.
    for (int channels : {1, 2, 4}) {
        const std::vector<uint8_t> bytes = WaveBytes(8000, channels, 3001);
        TAudioPCM pcm;
        ASSERT_TRUE(Audio_Decode(bytes.data(), bytes.size(), pcm));
        EXPECT_EQ(pcm.rate, 8000);
        const int out = std::min(channels, 2);
        EXPECT_EQ(pcm.channels, out);
        ASSERT_EQ(pcm.Frames(), 3001);
        for (long n : {0L, 1L, 270L, 3000L})
            for (int c = 0; c < out; ++c) {
                float want = 0;
                int count = 0;
                for (int k = c; k < channels; k += 2, ++count) want += WaveValue(n, k) / 32768.0f;
                EXPECT_FLOAT_EQ(pcm.samples[static_cast<std::size_t>(n * out + c)], want / count) << n << "," << c;
            }
    }
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 9, 9};
    TAudioPCM pcm;
    EXPECT_FALSE(Audio_Decode(junk, sizeof junk, pcm));
}

TEST_F(SoundEngine, RendersMidiThroughTheSoundfont) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    soundtest::MakeMidi(dir / "c.mid");
    const std::vector<uint8_t> bytes = testrun::ReadBytes(dir / "c.mid");
    TAudioPCM pcm;
    ASSERT_TRUE(Audio_RenderMidi(bytes.data(), bytes.size(), 1.0, pcm));
    EXPECT_EQ(pcm.channels, 2);
    // The note sounds loud for the half second it is held, then fades.
    auto loudUntil = [](const TAudioPCM& p) {
        float peak = 0;
        for (float v : p.samples) peak = std::max(peak, std::abs(v));
        std::size_t last = 0;
        for (std::size_t i = 0; i < p.samples.size(); ++i)
            if (std::abs(p.samples[i]) > peak * 0.25f) last = i;
        return peak > 0.01f ? static_cast<double>(last / 2) / p.rate : -1.0;
    };
    const double held = loudUntil(pcm);
    EXPECT_GT(held, 0.2);
    EXPECT_LT(held, 1.0);
    EXPECT_GE(pcm.Seconds(), 0.5);
    // Twice the tempo: the note is held half as long.
    TAudioPCM fast;
    ASSERT_TRUE(Audio_RenderMidi(bytes.data(), bytes.size(), 2.0, fast));
    EXPECT_LT(loudUntil(fast), held * 0.75);
    // A MIDI sample is background music of the engine's own.
    const int id = Sound_LoadSampleFromStream(bytes, kSoundBackground);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Sound_GetSample(id)->kind, kSoundBackground);
}

TEST_F(SoundEngine, SampleTableTakesTheFirstFreeSlot) {
    const std::vector<uint8_t> wav = WaveBytes(8000, 1, 800);
    const int a = Sound_LoadSampleFromStream(wav, kSoundNormal);
    const int b = Sound_LoadSampleFromStream(wav, kSound3D);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Sound_GetSample(b)->kind, kSound3D);
    Sound_DeleteSample(a);
    EXPECT_EQ(Sound_GetSample(a), nullptr);
    EXPECT_EQ(Sound_LoadSampleFromStream(wav, kSoundNormal), 0);
    // Data the engine cannot read leaves no sample.
    const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 0, 0, 0};
    EXPECT_EQ(Sound_LoadSampleFromStream(junk, kSoundNormal), -1);
    EXPECT_EQ(Sound_SampleCount(), 3);
    EXPECT_FALSE(Sound_GetSample(2) && Sound_GetSample(2)->inuse);
    // Ids out of range are ignored.
    Sound_PlaySample(99, false);
    Sound_SetSampleVolume(-1, 0, 0.5);
    EXPECT_FALSE(Sound_IsSamplePlaying(99));
}

TEST_F(SoundEngine, VolumeMasterAndTempoArithmetic) {
    const int id = Sound_LoadSampleFromStream(WaveBytes(8000, 1, 800), kSoundNormal);
    ASSERT_GE(id, 0);
    struct {
        double volume;
        int32_t expected;
    } volumes[] = {{0.5, -4800}, {1, 0}, {0, -9600}, {0.25, -7200}, {0.50005, -4800}};
    for (const auto& v : volumes) {
        Sound_SetSampleVolume(id, 0, v.volume);
        EXPECT_EQ(Sound_GetSample(id)->volume, v.expected) << v.volume;
        EXPECT_EQ(Sound_CurrentVolume(id), v.expected);
    }
    struct {
        double value;
        int32_t expected;
    } masters[] = {{0, -10000}, {2, 1000}, {1, 1000}, {0.5, -4500}, {-1, -10000}};
    for (const auto& m : masters) {
        Sound_SetGlobalVolume(m.value);
        EXPECT_EQ(Sound_GlobalVolume(), m.expected) << m.value;
    }
    struct {
        double factor;
        float expected;
    } tempos[] = {{0, 0.01f}, {1.5, 1.5f}, {1000, 100.0f}, {-3, 0.01f}};
    for (const auto& t : tempos) {
        Sound_SetBackgroundTempo(t.factor);
        EXPECT_FLOAT_EQ(Sound_BackgroundTempo(), t.expected) << t.factor;
    }
    // A fade starts where the volume stands and ends at the target.
    Sound_SetSampleVolume(id, 0, 1);
    Sound_SetSampleVolume(id, 60000, 0);
    EXPECT_EQ(Sound_GetSample(id)->volume, -9600);
    const int32_t now = Sound_CurrentVolume(id);
    EXPECT_LE(now, 0);
    EXPECT_GT(now, -9600);
}

TEST_F(SoundEngine, PanAttenuatesTheOtherSide) {
    const int id = Sound_LoadSampleFromStream(WaveBytes(8000, 1, 400), kSoundNormal);
    ASSERT_GE(id, 0);
    Sound_SetSamplePan(id, -0.5);
    EXPECT_EQ(Sound_GetSample(id)->pan, -5000);
    TAudioPCM out = Sound_RenderSample(id);
    ASSERT_EQ(out.channels, 2);
    const float right = static_cast<float>(std::pow(10.0, -5000 / 2000.0));
    for (long n : {5L, 100L, 399L}) {
        const float dry = WaveValue(n, 0) / 32768.0f;
        EXPECT_FLOAT_EQ(out.samples[static_cast<std::size_t>(2 * n)], dry);
        EXPECT_NEAR(out.samples[static_cast<std::size_t>(2 * n + 1)], dry * right, 1e-6);
    }
    Sound_SetSamplePan(id, 1);
    out = Sound_RenderSample(id);
    EXPECT_NEAR(out.samples[11], WaveValue(5, 0) / 32768.0f, 1e-6);
    EXPECT_NEAR(out.samples[10], WaveValue(5, 0) / 32768.0f * 1e-5f, 1e-7);
}

TEST_F(SoundEngine, EffectChainAndParameters) {
    const int id = Sound_LoadSampleFromStream(WaveBytes(8000, 2, 400), kSoundNormal);
    ASSERT_GE(id, 0);
    // Parameters of an effect that is not in the chain go nowhere.
    Sound_EffectEqualizer(id, 1000, 6, 10);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.center, 8000);
    Sound_SetSampleEffects(id, kFX_Equalizer + kFX_Chorus);
    EXPECT_EQ(Sound_GetSample(id)->effects, 65);
    Sound_EffectEqualizer(id, 1000, 6, 10);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.center, 1000);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.gain, 10);
    // A record with any value out of range is refused whole.
    struct {
        double center, bandwidth, gain;
    } bad[] = {{79, 6, 0}, {16001, 6, 0}, {1000, 0.5, 0}, {1000, 37, 0}, {1000, 6, 15.5}, {1000, 6, NAN}};
    for (const auto& b : bad) {
        Sound_EffectEqualizer(id, b.center, b.bandwidth, b.gain);
        EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.center, 1000);
        EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.gain, 10);
    }
    Sound_EffectChorus(id, 40, 20, -99, 10, 0, 20, 4);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.chorus.feedback, -99);
    Sound_EffectChorus(id, 40, 20, 25, 1, 2, 16, 3);  // wave 2 does not exist
    EXPECT_EQ(Sound_GetSample(id)->params.chorus.wave, 0);
    // Echo is not in the chain.
    Sound_EffectEcho(id, 50, 50, 100, 100, 0);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.echo.leftdelay, 500);
    // A new chain starts with fresh effects; se_none removes them all.
    Sound_SetSampleEffects(id, kFX_Equalizer);
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.equalizer.center, 8000);
    Sound_SetSampleEffects(id, 0);
    EXPECT_EQ(Sound_GetSample(id)->effects, 0);
    const TAudioPCM out = Sound_RenderSample(id);
    EXPECT_FLOAT_EQ(out.samples[123], WaveValue(61, 1) / 32768.0f);
}

TEST_F(SoundEngine, ThreeDimensionalSettingsOnlyForThreeDimensionalSamples) {
    const std::vector<uint8_t> wav = WaveBytes(8000, 2, 400);
    const int flat = Sound_LoadSampleFromStream(wav, kSoundNormal);
    const int pos = Sound_LoadSampleFromStream(wav, kSound3D);
    Sound_3D_SetPosition(flat, 1, 2, 3);
    EXPECT_FLOAT_EQ(Sound_GetSample(flat)->settings3d.position[0], 0);
    Sound_3D_SetPosition(pos, 1, 2, 3);
    Sound_3D_SetDistance(pos, -5, 50);
    Sound_3D_SetCone(pos, 0, 0, 1, 30, 90, 0.5);
    const RSoundSample* s = Sound_GetSample(pos);
    EXPECT_FLOAT_EQ(s->settings3d.position[2], 3);
    EXPECT_FLOAT_EQ(s->settings3d.minDistance, 0);
    EXPECT_FLOAT_EQ(s->settings3d.maxDistance, 50);
    EXPECT_EQ(s->settings3d.coneOutside, 90);
    EXPECT_NEAR(s->settings3d.coneOutsideGain, std::pow(10.0, -5000 / 2000.0), 1e-6);
    // A positional voice plays one channel, the mean of both.
    const TAudioPCM mono = Sound_RenderSample(pos);
    ASSERT_EQ(mono.channels, 1);
    EXPECT_FLOAT_EQ(mono.samples[7], (WaveValue(7, 0) + WaveValue(7, 1)) / 2 / 32768.0f);
}

TEST_F(SoundEngine, BackgroundMusicReplacesBackgroundMusicAndNormalSoundsMix) {
    const std::vector<uint8_t> wav = WaveBytes(8000, 1, 8000 * 30);
    const int music1 = Sound_LoadSampleFromStream(wav, kSoundBackground);
    const int music2 = Sound_LoadSampleFromStream(wav, kSoundBackground);
    const int effect = Sound_LoadSampleFromStream(wav, kSoundNormal);
    Sound_PlaySample(music1, true);
    Sound_PlaySample(effect, false);
    EXPECT_TRUE(Sound_IsSamplePlaying(music1));
    EXPECT_TRUE(Sound_IsSamplePlaying(effect));
    Sound_PlaySample(music2, false);
    EXPECT_FALSE(Sound_IsSamplePlaying(music1));
    EXPECT_TRUE(Sound_IsSamplePlaying(music2));
    EXPECT_TRUE(Sound_IsSamplePlaying(effect));
    Sound_StopAll();
    EXPECT_FALSE(Sound_IsSamplePlaying(music2));
    EXPECT_FALSE(Sound_IsSamplePlaying(effect));
}

TEST_F(SoundEngine, MediaPlayerPlaysOneFileAtATime) {
    soundtest::MakeWave(dir / "a.wav", 8000, 1, 8000 * 30);
    soundtest::MakeWave(dir / "b.wav", 8000, 1, 8000 * 30);
    testrun::WriteBytes(dir / "c.dat", {1, 2, 3});
    EXPECT_EQ(Sound_LoadSampleFromFile((dir / "missing.wav").string(), kSoundMedia), -1);
    const int a = Sound_LoadSampleFromFile((dir / "a.wav").string(), kSoundMedia);
    const int b = Sound_LoadSampleFromFile((dir / "b.wav").string(), kSoundMedia);
    // A file the engine cannot decode itself is left to the media player.
    const int c = Sound_LoadSampleFromFile((dir / "c.dat").string(), kSoundNormal);
    ASSERT_GE(c, 0);
    EXPECT_EQ(Sound_GetSample(c)->kind, kSoundMedia);
    Sound_PlaySample(a, false);
    EXPECT_TRUE(Sound_IsSamplePlaying(a));
    EXPECT_FALSE(Sound_IsSamplePlaying(b));
    // Stopping a sound whose file the player does not hold changes nothing.
    Sound_StopSample(b);
    EXPECT_TRUE(Sound_IsSamplePlaying(a));
    Sound_PlaySample(b, true);
    EXPECT_FALSE(Sound_IsSamplePlaying(a));
    EXPECT_TRUE(Sound_IsSamplePlaying(b));
    Sound_StopSample(b);
    EXPECT_FALSE(Sound_IsSamplePlaying(b));
    // Volume, pan and effects do nothing for media-player sounds.
    Sound_SetSampleVolume(a, 0, 0.5);
    Sound_SetSampleEffects(a, kFX_Echo);
    EXPECT_EQ(Sound_GetSample(a)->volume, 0);
    EXPECT_EQ(Sound_GetSample(a)->effects, 0);
}

TEST_F(SoundEngine, MediaPlayerRefusesLongFileNames) {
    const std::string name(120, 'x');
    const auto longPath = dir / (name + ".wav");
    soundtest::MakeWave(longPath, 8000, 1, 800);
    ASSERT_GE(longPath.string().size(), 127u);
    const int id = Sound_LoadSampleFromFile(longPath.string(), kSoundMedia);
    ASSERT_GE(id, 0);
    ::testing::internal::CaptureStderr();
    Sound_PlaySample(id, false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Music file name too long for player."), std::string::npos) << err;
    EXPECT_FALSE(Sound_IsSamplePlaying(id));
}

TEST_F(SoundEngine, MediaPlayerCountsTheNameInCharactersNotBytes) {
    // 126 characters, most of them two bytes long in UTF-8: short enough. A
    // short folder leaves room for most of them.
    const auto folder = testrun::ScratchDir("m");
    const std::size_t base = folder.string().size() + 1 + 4;
    ASSERT_LT(base, 100u);
    std::string name;
    for (std::size_t i = base; i < 126; ++i) name += "\xc3\xa9";
    const auto path = folder / (name + ".wav");
    soundtest::MakeWave(path, 8000, 1, 8000 * 30);
    ASSERT_GE(path.string().size(), 127u);
    const int id = Sound_LoadSampleFromFile(path.string(), kSoundMedia);
    ASSERT_GE(id, 0);
    ::testing::internal::CaptureStderr();
    Sound_PlaySample(id, false);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Music file name too long for player."), std::string::npos) << err;
    EXPECT_TRUE(Sound_IsSamplePlaying(id));
}
