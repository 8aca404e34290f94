// The audio device's streaming thread against the caller's: producers that
// are slow or hostile, effect chains changing under playing voices, live
// MIDI, CD audio read on a thread of its own, and the multimedia commands.
// The caller never waits for what the streaming thread does, and what it
// asks for holds. These tests are also built with ThreadSanitizer.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/Audio.h"
#include "platform/audio/Audio_Midi.h"
#include "platform/audio/Platform_MCI.h"
#include "tests/sound/Sound_Fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A producer whose every block takes `ms` to make.
class TSlowProducer final : public TAudioProducer {
public:
    explicit TSlowProducer(int ms) : p_ms(ms) {}
    int Rate() const override { return 44100; }
    int Channels() const override { return 2; }
    void Start(bool) override { p_starts++; }
    int Read(float* out, int frames) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(p_ms));
        std::fill(out, out + 2 * frames, 0.1f);
        p_reads++;
        return frames;
    }
    double Seconds() const override { return -1; }
    std::atomic<int> p_starts{0}, p_reads{0};

private:
    int p_ms;
};

// A second of a 440 Hz tone at 44.1 kHz, in one or two channels.
TAudioPCM Tone(int channels) {
    TAudioPCM pcm;
    pcm.rate = 44100;
    pcm.channels = channels;
    for (int n = 0; n < 44100; ++n)
        for (int c = 0; c < channels; ++c) pcm.samples.push_back(0.3f * std::sin(2 * 3.14159265f * 440 * n / 44100));
    return pcm;
}

void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class AudioThreads : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        dir = testrun::ScratchDir();
        bool failed = false;
        device = Audio_Open(failed);
        if (failed || device->Headless()) GTEST_SKIP() << "no OpenAL device";
    }
    void TearDown() override {
        MCI_SetCDSource("");
        MCI_CloseAll();
        Audio_Close();
    }
    // Runs `f`, and keeps the longest time a call took.
    template <class F>
    void Timed(F&& f) {
        const Clock::time_point t = Clock::now();
        f();
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t).count());
    }
    std::string Send(const std::string& command) {
        std::string reply;
        Timed([&] { MCI_SendString(command, reply, 255); });
        return reply;
    }
    TAudioDevice* device = nullptr;
    std::filesystem::path dir;
    double longest = 0;
};

}  // namespace

TEST_F(AudioThreads, TheCallerNeverWaitsForASlowProducerOrAHostileFile) {
    // Every block of this producer takes a second to make.
    auto slow = std::make_shared<TSlowProducer>(1000);
    const int v = device->VoiceCreate(false);
    ASSERT_GE(v, 0);
    Timed([&] { device->VoiceSetStream(v, slow); });
    Timed([&] { device->VoicePlay(v, true); });
    EXPECT_TRUE(device->VoiceIsPlaying(v));
    for (int i = 0; i < 60; ++i) {
        Timed([&] { device->VoiceIsPlaying(v); });
        Timed([&] { device->VoicePosition(v); });
        Timed([&] { device->VoiceSetGain(v, 0.5f); });
        Wait(20);
    }
    EXPECT_GE(slow->p_reads.load(), 1);
    EXPECT_EQ(slow->p_starts.load(), 1);  // on the streaming thread
    Timed([&] { device->VoiceStop(v); });
    Timed([&] { device->VoicePlay(v, false); });
    Timed([&] { device->VoiceFree(v); });
    // Songs a synthesiser's player would go round for ever when looped.
    if (Audio_MidiLoadSoundFont(true) && !Audio_SoundFont().empty()) {
        const uint8_t empty[] = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                                 96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
        const uint8_t claims[] = {'M', 'T', 'h', 'd', 0,   0,   0,   6,    0,    0,    0,
                                  1,   0,   96,  'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFC};
        for (auto bytes : {std::vector<uint8_t>(empty, empty + sizeof empty),
                           std::vector<uint8_t>(claims, claims + sizeof claims)}) {
            auto midi = Audio_MidiOpen(std::make_shared<const std::vector<uint8_t>>(bytes));
            ASSERT_TRUE(midi);
            const int m = device->VoiceCreate(false);
            Timed([&] { device->VoiceSetStream(m, midi); });
            Timed([&] { device->VoicePlay(m, true); });
            bool ended = false;
            for (int i = 0; i < 500 && !ended; ++i) {
                Timed([&] { ended = !device->VoiceIsPlaying(m); });
                Wait(10);
            }
            EXPECT_TRUE(ended);  // nothing to loop: it played once
            Timed([&] { device->VoiceFree(m); });
        }
    }
    EXPECT_LT(longest, 0.5);  // (generous: a sanitizer and a loaded machine slow every call)
}

TEST_F(AudioThreads, ChainsChangeUnderPlayingVoicesAndAPlayStillEndsWhereItsDataEnds) {
    const int stereo = device->BufferCreate(Tone(2)), mono = device->BufferCreate(Tone(1));
    ASSERT_GE(stereo, 0);
    int chains[2] = {device->ChainCreate(), device->ChainCreate()};
    std::vector<int> voices;
    for (int i = 0; i < 4; ++i) {
        voices.push_back(device->VoiceCreate(i == 3));
        device->VoiceSetBuffer(voices.back(), i == 3 ? mono : stereo);
        device->VoiceSetChain(voices.back(), chains[i % 2]);
        device->VoicePlay(voices.back(), true);
    }
    std::shared_ptr<TAudioMidi> midi;
    if (!Audio_SoundFont().empty()) {
        soundtest::MakeMidi(dir / "c.mid");
        midi = Audio_MidiOpen(std::make_shared<const std::vector<uint8_t>>(testrun::ReadBytes(dir / "c.mid")));
        voices.push_back(device->VoiceCreate(false));
        device->VoiceSetStream(voices.back(), midi);
        device->VoiceSetChain(voices.back(), chains[1]);
        device->VoicePlay(voices.back(), true);
    }
    // Sets, parameters, chains and plays change every few milliseconds.
    RFXParams p;
    for (int i = 0; i < 150; ++i) {
        const int v = voices[static_cast<std::size_t>(i) % voices.size()];
        p.echo.leftdelay = static_cast<float>(1 + (i * 37) % 2000);
        p.reverb.time = static_cast<float>(1 + (i * 53) % 3000);
        p.chorus.wetdry = static_cast<float>(i % 101);
        Timed([&] { device->ChainSet(chains[i % 2], (i * 97) % (kFX_All + 1), p); });
        switch (i % 7) {
        case 0: Timed([&] { device->VoiceSetChain(v, i % 3 ? chains[i % 2] : -1); }); break;
        case 1: Timed([&] { device->VoiceStop(v); }); break;
        case 2: Timed([&] { device->VoicePlay(v, i % 2 == 0); }); break;
        case 3: Timed([&] { device->VoicePause(v); }); break;
        case 4: Timed([&] { device->VoiceResume(v); }); break;
        case 5:
            Timed([&] {
                device->ChainFree(chains[0]);
                chains[0] = device->ChainCreate();
            });
            break;
        default: Timed([&] { device->VoicePosition(v); });
        }
        Timed([&] { device->VoiceIsPlaying(v); });
        if (midi) midi->SetTempo(0.5 + i % 4);
        Wait(i % 5);
    }
    for (int v : voices) {
        device->VoiceStop(v);
        EXPECT_FALSE(device->VoiceIsPlaying(v));
    }
    EXPECT_LT(longest, 0.5);
    // One play of the second of tone through an echo: playing until its data
    // has been heard, then not (the echo rings on), at the end of its data.
    p.echo = {50, 50, 300, 300, 0};
    device->ChainSet(chains[0], kFX_Echo, p);
    device->VoiceSetChain(voices[0], chains[0]);
    const Clock::time_point t = Clock::now();
    device->VoicePlay(voices[0], false);
    EXPECT_TRUE(device->VoiceIsPlaying(voices[0]));
    while (device->VoiceIsPlaying(voices[0]) && Clock::now() - t < std::chrono::seconds(10)) Wait(10);
    const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
    EXPECT_GT(seconds, 0.9);
    EXPECT_LT(seconds, 5);  // (a loaded machine may hold the mixer back)
    EXPECT_EQ(device->VoicePosition(voices[0]), 44100);
    for (int v : voices) device->VoiceFree(v);
    device->BufferFree(stereo);
    device->BufferFree(mono);
}

TEST_F(AudioThreads, CDAudioAndTheSequencerPlayAndSeekWhileTheyStream) {
    MCI_SetCDSource(soundtest::MakeDiscImage(dir));
    EXPECT_EQ(Send("open cdaudio"), "1");
    Send("set cdaudio time format milliseconds");
    for (int i = 0; i < 12; ++i) {
        Send("play cdaudio from " + std::to_string(500 * (i % 8)) + (i % 3 ? " to 5500" : ""));
        Wait(30);
        const long at = std::atol(Send("status cdaudio position").c_str());
        EXPECT_GE(at, 500 * (i % 8) - 14) << i;  // (whole sectors of 13.3 ms)
        EXPECT_LE(at, 6000) << i;
        Send(i % 2 ? "pause cdaudio" : "seek cdaudio to 2000");
        Send("resume cdaudio");
        if (i == 6) {
            Send("set cdaudio door open");
            Send("set cdaudio door closed");
        }
    }
    Send("stop cdaudio");
    EXPECT_EQ(Send("status cdaudio mode"), "stopped");
    if (!Audio_SoundFont().empty()) {
        soundtest::MakeMidi(dir / "c.mid");
        EXPECT_EQ(Send("open " + (dir / "c.mid").string() + " alias m"), "2");
        for (int i = 0; i < 8; ++i) {
            Send("play m from " + std::to_string(60 * i) + (i % 2 ? " repeat" : ""));
            Wait(20);
            Send("seek m to " + std::to_string(50 * i));
            EXPECT_EQ(Send("status m position"), std::to_string(50 * i));
        }
    }
    Send("close all");
}
