// The sound engine on the headless device: decoding, the sample table, the
// volume, pan, tempo and master arithmetic, the effect chain and its
// parameters, background music and the media player.
#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <fstream>

#include "platform/audio/Audio.h"
#include "platform/audio/Audio_Midi.h"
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

TEST_F(SoundEngine, SynthesisesMidiLiveAtTheTempoOfTheMoment) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    ASSERT_TRUE(Audio_MidiLoadSoundFont(true));  // (a play waits for it in silence)
    soundtest::MakeMidi(dir / "c.mid");
    const auto bytes = std::make_shared<const std::vector<uint8_t>>(testrun::ReadBytes(dir / "c.mid"));
    EXPECT_DOUBLE_EQ(Audio_MidiSeconds(bytes->data(), bytes->size()), 0.5);
    // The note sounds loud for the half second it is held, then fades and
    // the play ends.
    auto loudUntil = [&](double tempo, double& total) {
        auto midi = Audio_MidiOpen(bytes);
        EXPECT_TRUE(midi);
        if (!midi) return -1.0;
        midi->SetTempo(tempo);
        midi->Start(false);
        std::vector<float> all, block(2 * 1024);
        for (int got = 1024; got == 1024 && all.size() < 44100 * 2 * 10;) {
            got = midi->Read(block.data(), 1024);
            all.insert(all.end(), block.begin(), block.begin() + 2 * got);
        }
        float peak = 0;
        for (float v : all) peak = std::max(peak, std::abs(v));
        std::size_t last = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::abs(all[i]) > peak * 0.25f) last = i;
        total = static_cast<double>(all.size() / 2) / TAudioMidi::kRate;
        return peak > 0.01f ? static_cast<double>(last / 2) / TAudioMidi::kRate : -1.0;
    };
    double total = 0, fastTotal = 0;
    const double held = loudUntil(1.0, total);
    EXPECT_GT(held, 0.2);
    EXPECT_LT(held, 1.0);
    EXPECT_GE(total, 0.5);
    EXPECT_LE(total, 0.5 + 1.5 + kMidiTailSeconds);
    // Twice the tempo: the note is held half as long.
    EXPECT_LT(loudUntil(2.0, fastTotal), held * 0.75);
    // A MIDI sample is background music of the engine's own.
    const int id = Sound_LoadSampleFromStream(*bytes, kSoundBackground);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Sound_GetSample(id)->kind, kSoundBackground);
    Sound_PlaySample(id, true);
    EXPECT_TRUE(Sound_IsSamplePlaying(id));
    Sound_StopSample(id);
    EXPECT_FALSE(Sound_IsSamplePlaying(id));
}

TEST_F(SoundEngine, TheSoundFontIsAskedForByTheFirstMidiSoundOnly) {
    // (Each test runs in a process of its own under ctest.)
    if (Audio_MidiSoundFontAsked()) GTEST_SKIP() << "a MIDI sound was made earlier in this process";
    const int wav = Sound_LoadSampleFromStream(WaveBytes(8000, 1, 800), kSoundNormal);
    Sound_PlaySample(wav, true);
    Sound_SetSampleEffects(wav, kFX_Echo);
    EXPECT_FALSE(Audio_MidiSoundFontAsked());
    soundtest::MakeMidi(dir / "c.mid");
    const int midi = Sound_LoadSampleFromStream(testrun::ReadBytes(dir / "c.mid"), kSoundBackground);
    ASSERT_GE(midi, 0);
    EXPECT_EQ(Audio_MidiSoundFontAsked(), !Audio_SoundFont().empty());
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
    } volumes[] = {{0.5, -4800}, {1, 0}, {0, -9600}, {0.25, -7200}, {0.50005, -4800}, {2, 0}, {-1, -9600}};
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

TEST_F(SoundEngine, PanInHundredthsOfADecibel) {
    const int id = Sound_LoadSampleFromStream(WaveBytes(8000, 1, 400), kSoundNormal);
    ASSERT_GE(id, 0);
    Sound_SetSamplePan(id, -0.5);
    EXPECT_EQ(Sound_GetSample(id)->pan, -5000);
    Sound_SetSamplePan(id, 1.5);
    EXPECT_EQ(Sound_GetSample(id)->pan, 10000);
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

TEST_F(SoundEngine, PlaysOfANormalSoundLayerUpToSixtyFourVoices) {
    const std::vector<uint8_t> wav = WaveBytes(8000, 1, 8000 * 30);
    const int id = Sound_LoadSampleFromStream(wav, kSoundNormal);
    const int music = Sound_LoadSampleFromStream(wav, kSoundBackground);
    ASSERT_GE(id, 0);
    Sound_PlaySample(id, false);
    Sound_PlaySample(id, false);
    EXPECT_EQ(Sound_PlayingVoices(id), 2);
    for (int i = 0; i < 70; ++i) Sound_PlaySample(id, false);
    EXPECT_EQ(Sound_PlayingVoices(id), kSoundMaxVoices);
    EXPECT_EQ(Sound_GetSample(id)->voices.size(), static_cast<std::size_t>(kSoundMaxVoices));
    // Settings reach every voice; stop stops them all.
    Sound_SetSampleVolume(id, 0, 0.5);
    Sound_SetSampleEffects(id, kFX_Echo);
    EXPECT_TRUE(Sound_IsSamplePlaying(id));
    Sound_StopSample(id);
    EXPECT_EQ(Sound_PlayingVoices(id), 0);
    EXPECT_FALSE(Sound_IsSamplePlaying(id));
    // Background music plays again on its one voice.
    Sound_PlaySample(music, true);
    Sound_PlaySample(music, true);
    EXPECT_EQ(Sound_PlayingVoices(music), 1);
}

TEST_F(SoundEngine, SmallHostileMidiFilesCostLittleToLoadAndToPlay) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    ASSERT_TRUE(Audio_MidiLoadSoundFont(true));
    // A 44-byte file whose one note comes after 2^28 ticks at the slowest
    // tempo (years), and one of 3000 notes struck at once and never released.
    const char* script = R"PY(
import sys, struct
def midi(events, division=1):
    return b'MThd' + struct.pack('>IHHH', 6, 0, 1, division) + b'MTrk' + struct.pack('>I', len(events)) + events
late = bytes([0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00])
many = bytes([0x00, 0xC0, 0x00]) + b''.join(bytes([0x00, 0x90 | (i % 16), 20 + i % 100, 127]) for i in range(3000))
many += bytes([0x83, 0x60, 0xFF, 0x2F, 0x00])
open(sys.argv[1], 'wb').write(midi(late))
open(sys.argv[2], 'wb').write(midi(many, 480))
)PY";
    ASSERT_TRUE(soundtest::Python(script, (dir / "late.mid").string() + " " + (dir / "many.mid").string()));
    auto rssMb = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
        return 0L;
    };
    // The work is bounded by what is asked for, not by what a file claims:
    // nothing is rendered ahead (memory stays), a block read gives that
    // block and no more, and the notes sounding at once stay within the
    // synthesiser's voices however many the file strikes.
    for (const char* name : {"late.mid", "many.mid"}) {
        const auto bytes = std::make_shared<const std::vector<uint8_t>>(testrun::ReadBytes(dir / name));
        if (std::string(name) == "late.mid") {
            EXPECT_EQ(bytes->size(), 44u);
        }
        const long before = rssMb();
        const int id = Sound_LoadSampleFromStream(*bytes, kSoundBackground);
        ASSERT_GE(id, 0) << name;
        Sound_PlaySample(id, false);
        EXPECT_TRUE(Sound_IsSamplePlaying(id));
        Sound_DeleteSample(id);
        auto midi = Audio_MidiOpen(bytes);
        ASSERT_TRUE(midi);
        EXPECT_LE(midi->Seconds(), kMidiMaxPlaySeconds);
        EXPECT_EQ(midi->Voices(), 0) << name;  // no synthesiser before the first play
        midi->Start(false);
        std::vector<float> block(2 * 1024);
        int most = 0;
        for (int i = 0; i < TAudioMidi::kRate / 1024; ++i) {
            ASSERT_EQ(midi->Read(block.data(), 1024), 1024) << name << " block " << i;
            most = std::max(most, midi->Voices());
        }
        EXPECT_LE(most, kMidiPolyphony) << name;
        if (std::string(name) == "many.mid") {
            EXPECT_GT(most, kMidiPolyphony / 2);  // the notes do sound
        }
        EXPECT_LT(rssMb() - before, 200) << name;
    }
}

TEST_F(SoundEngine, EveryEffectAndEveryWholeSetMixesOnTheDevice) {
    // The device mixes in real time (OpenAL Soft's null device in the
    // tests): each set plays for a moment, defaults and extreme parameters.
    const int id = Sound_LoadSampleFromStream(WaveBytes(22050, 2, 22050 * 10), kSoundNormal);
    ASSERT_GE(id, 0);
    Sound_PlaySample(id, true);
    for (int32_t set = 1; set <= kFX_All; set = set < kFX_RoomReverb    ? set << 1
                                                : set == kFX_RoomReverb ? kFX_All
                                                                        : kFX_All + 1) {
        Sound_SetSampleEffects(id, set);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Sound_EffectReverb(id, -96, -96, 0.001, 0.001);
        Sound_EffectReverb(id, 0, 0, 3000, 0.999);
        Sound_EffectEcho(id, 100, 100, 2000, 1, 1);
        Sound_EffectChorus(id, 100, 100, -99, 10, 0, 20, 0);
        Sound_EffectFlanger(id, 100, 100, 99, 10, 1, 4, 4);
        Sound_EffectGargle(id, 1000, 1);
        Sound_EffectEqualizer(id, 16000, 36, -15);
        Sound_EffectCompressor(id, 60, 500, 3000, -60, 100, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_TRUE(Sound_IsSamplePlaying(id)) << set;
    }
    Sound_StopSample(id);
}
