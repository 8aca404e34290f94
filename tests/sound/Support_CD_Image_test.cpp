// CD audio read digitally from a BIN/CUE image made by Python, which libcdio
// opens as it opens a drive: the disc's table, the exact samples paranoia
// reads, and the CD procedures and their replies while a track plays.
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/audio/Audio_CD.h"
#include "platform/audio/Audio_Midi.h"
#include "platform/audio/Platform_MCI.h"
#include "sound/Support_CD.h"
#include "tests/sound/Sound_Fixture.h"

namespace {

// The samples of soundtest::MakeDiscImage's disc.
int Expected(int track, long n) {
    return static_cast<int>(std::lround(8000 * std::sin(2 * 3.141592653589793 * 441 * track * n / 44100.0)));
}

class CDImage : public soundtest::SoundEngine {
protected:
    void SetUp() override {
        SoundEngine::SetUp();
        cue = soundtest::MakeDiscImage(dir);
        MCI_SetCDSource(cue);
    }
    void TearDown() override {
        MCI_SetCDSource("");
        SoundEngine::TearDown();
    }
    static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::string cue;
};

std::string Send(const std::string& command) {
    std::string reply;
    MCI_SendString(command, reply, 255);
    return reply;
}

}  // namespace

TEST_F(CDImage, TheDiscsTableAndItsSamplesReadDigitally) {
    const auto disc = std::make_shared<TCDDisc>(cue);
    ASSERT_TRUE(disc->Open());
    ASSERT_EQ(disc->Tracks(), 3);
    EXPECT_EQ(disc->TrackStart(1), 0);
    EXPECT_EQ(disc->TrackStart(2), 150);
    EXPECT_EQ(disc->TrackStart(3), 375);
    EXPECT_EQ(disc->DiscEnd(), 450);
    EXPECT_EQ(disc->TrackAt(200), 2);
    EXPECT_TRUE(disc->IsAudio(2));
    // Track 2, sample by sample, as paranoia reads it.
    std::vector<int16_t> samples;
    ASSERT_TRUE(disc->Read(disc->TrackStart(2), 225, samples));
    ASSERT_EQ(samples.size(), 2u * 3 * 44100);
    for (long n : {0L, 1L, 587L, 588L, 44100L, 3 * 44100L - 1}) {
        EXPECT_EQ(samples[static_cast<std::size_t>(2 * n)], Expected(2, n)) << n;
        EXPECT_EQ(samples[static_cast<std::size_t>(2 * n + 1)], -Expected(2, n)) << n;
    }
    // The stream of it gives the same and ends with the track (silence while
    // the reader has not caught up is counted apart).
    TCDStream stream(disc, disc->TrackStart(2), disc->TrackStart(3));
    stream.Start(false);
    Wait(100);
    std::vector<float> block(2 * 1024);
    int64_t frames = 0;
    bool same = true;
    for (int got = 1024; got == 1024;) {
        got = stream.Read(block.data(), 1024);
        if (frames == 43 * 1024 && stream.Waited() == 0)
            same = std::lround(block[0] * 32768) == Expected(2, 43 * 1024) &&
                   std::lround(block[1] * 32768) == -Expected(2, 43 * 1024);
        frames += got;
    }
    EXPECT_EQ(frames - stream.Waited(), 3 * 44100);
    EXPECT_TRUE(same);
}

TEST_F(CDImage, TheCDProceduresPlayPauseSeekAndStopATrack) {
    CD_Init();
    EXPECT_TRUE(CD_Present());
    EXPECT_EQ(CD_Number(), 3);
    EXPECT_EQ(CD_Length(), 6000);
    EXPECT_EQ(CD_TrackLength(2), 3000);
    EXPECT_EQ(CD_TrackLength(4), 0);
    EXPECT_FALSE(CD_Playing());
    EXPECT_TRUE(CD_Paused());  // stopped counts
    // Track 2 alone; the position moves on while it plays.
    CD_Play(2, 2);
    EXPECT_TRUE(CD_Playing());
    Wait(400);
    EXPECT_EQ(CD_Track(), 2);
    const int p1 = CD_Position();
    EXPECT_GE(p1, 2000);
    EXPECT_LT(p1, 3500);
    EXPECT_LT(CD_TrackPosition(), 2000);
    // (The position is what the device has played, which a loaded machine
    // may hold back for a moment.)
    Wait(1100);
    const int p2 = CD_Position();
    EXPECT_GT(p2 - p1, 200);
    const int within = CD_TrackPosition();
    EXPECT_GE(within, (p2 - 2000) / 1000 * 1000);
    EXPECT_LE(within, (p2 - 2000) / 1000 * 1000 + 1000);
    // Pause holds the place; resume goes on from it.
    CD_Pause();
    EXPECT_FALSE(CD_Playing());
    EXPECT_TRUE(CD_Paused());
    const int held = CD_Position();
    Wait(300);
    EXPECT_EQ(CD_Position(), held);
    CD_Resume();
    EXPECT_TRUE(CD_Playing());
    EXPECT_GE(CD_Position(), held);
    // Two seconds into the track, playing on from there.
    CD_SetTrackPosition(2000);
    EXPECT_TRUE(CD_Playing());
    EXPECT_GE(CD_Position(), 4000);
    EXPECT_EQ(CD_Track(), 2);
    // From there, with no end given, it plays to the end of the disc.
    for (int i = 0; i < 150 && CD_Playing(); ++i) Wait(100);
    EXPECT_FALSE(CD_Playing());
    EXPECT_EQ(CD_Position(), 6000);
    CD_Stop();
    EXPECT_TRUE(CD_Paused());
    // Seeking while stopped moves the place without playing.
    CD_SetPosition(1000);
    EXPECT_FALSE(CD_Playing());
    EXPECT_EQ(CD_Position(), 1000);
    EXPECT_EQ(CD_Track(), 1);
    // The door: no disc while it is open.
    CD_OpenDoor();
    EXPECT_FALSE(CD_Present());
    EXPECT_EQ(Send("status cdaudio mode"), "open");
    CD_CloseDoor();
    EXPECT_TRUE(CD_Present());
}

TEST_F(CDImage, RepliesInEachTimeFormat) {
    struct {
        const char* command;
        const char* reply;
    } rows[] = {
        {"open cdaudio alias disc", "1"},
        {"open cdaudio alias disc", ""},  // the name is in use
        {"status disc time format", "msf"},
        {"status disc length", "00:06:00"},
        {"status disc position track 2", "00:04:00"},  // msf counts the two seconds before track 1
        {"set disc time format tmsf wait", ""},
        {"status disc position track 3", "03:00:00:00"},
        {"status disc length track 2", "00:03:00"},
        {"status disc type track 1", "audio"},
        {"seek disc to 2:00:01:12", ""},
        {"status disc position", "02:00:01:12"},
        {"status disc current track", "2"},
        {"set disc time format milliseconds", ""},
        {"status disc position", "3160"},
        {"seek disc to 7000", ""},  // beyond the disc
        {"status disc mode", "stopped"},
        {"status disc media present", "true"},
        {"status disc number of tracks", "3"},
        {"play disc from 5000 to 4000", ""},
        {"status disc mode", "stopped"},
        {"play disc from 5900", ""},
        {"status disc mode", "playing"},
        {"play disc from 5700 wait", ""},  // returns when the play has ended
        {"status disc mode", "stopped"},
        {"status disc position", "6000"},
        {"fly disc to the moon", ""},
        {"close disc", ""},
        {"status disc mode", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(Send(row.command), row.reply) << row.command;
}

TEST_F(CDImage, FileDevicesPlayWaveAndMidiFilesAndRejectWhatTheyCannotDo) {
    soundtest::MakeWave(dir / "Beep.wav", 8000, 1, 16000);
    soundtest::MakeMidi(dir / "tune.mid");
    const std::string beep = (dir / "beep.WAV").string();  // names are matched without regard to case
    struct {
        std::string command;
        std::string reply;
    } rows[] = {
        {"open \"" + beep + "\" alias b", "1"},
        {"status b length", "2000"},
        {"status b mode", "stopped"},
        {"play b from 500", ""},
        {"status b mode", "playing"},
        {"pause b", ""},
        {"status b mode", "paused"},
        {"resume b", ""},
        {"stop b", ""},
        {"status b mode", "stopped"},
        {"seek b to 1500", ""},
        {"status b position", "1500"},
        {"play b wait", ""},
        {"status b mode", "stopped"},
        {"status b position", "2000"},         // where the play ended
        {"play b from 1800 repeat wait", ""},  // never ends: returns at once
        {"status b mode", "playing"},
        {"stop b", ""},
        {"seek b to 2500", ""},
        {"set b time format frames", ""},
        {"record b", ""},
        {"close b", ""},
        {"open sequencer!" + (dir / "tune.mid").string() + " alias m", "1"},
        {"status m length", "500"},
        {"play m", ""},
        {"status m mode", "playing"},
        {"play m from 100", ""},
        {"close m", ""},
        {"open " + (dir / "missing.wav").string() + " alias x", ""},
        {"open waveaudio alias w", ""},
        {"open " + (dir / "tune.mid").string() + " type waveaudio alias x", ""},
        {"status nothing mode", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(Send(row.command), row.reply) << row.command;
}

TEST_F(CDImage, TheSequencerSeeksAndPlaysFromAndTo) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    ASSERT_TRUE(Audio_MidiLoadSoundFont(true));
    soundtest::MakeMidiNotes(dir / "six.mid", 6);  // three seconds
    EXPECT_EQ(Send("open " + (dir / "six.mid").string() + " alias m"), "1");
    EXPECT_EQ(Send("status m length"), "3000");
    // Seeking while stopped moves the place; play goes on from it.
    Send("seek m to 1200");
    EXPECT_EQ(Send("status m position"), "1200");
    EXPECT_EQ(Send("status m mode"), "stopped");
    Send("play m");
    EXPECT_EQ(Send("status m mode"), "playing");
    long at = 1200;
    for (int i = 0; i < 500 && at <= 1200; ++i) {
        Wait(10);
        at = std::atol(Send("status m position").c_str());
    }
    EXPECT_GT(at, 1200);
    EXPECT_LT(at, 3000);
    // From and to: the play ends at its end, and stands there.
    const auto t = std::chrono::steady_clock::now();
    Send("play m from 2000 to 2300 wait");
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 0.25);
    EXPECT_EQ(Send("status m mode"), "stopped");
    EXPECT_EQ(Send("status m position"), "2300");
    Send("seek m to end");
    EXPECT_EQ(Send("status m position"), "3000");
    Send("seek m to 3500");  // beyond the end: refused
    EXPECT_EQ(Send("status m position"), "3000");
    // Near the end: plays to it.
    Send("play m from 2800");
    for (int i = 0; i < 300 && Send("status m mode") == "playing"; ++i) Wait(10);
    EXPECT_EQ(Send("status m position"), "3000");
    Send("close m");
}
