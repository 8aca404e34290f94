// What OpenAL Soft plays, recorded: packed games run with OpenAL Soft's
// wave-file back end, and Python (struct, numpy) measures the recording.
// Levels are 10 ms RMS bins of the channels' mix from the first loud bin
// ("onset"); the game's steps are 1/30 s apart.
#include "platform/audio/Audio_Midi.h"
#include "tests/sound/Sound_Fixture.h"

namespace {

using soundtest::Analyse;
using soundtest::GameWith;
using soundtest::MakeWaveOf;
using soundtest::Record;

class SoundRecording : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testrun::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(SoundRecording, EchoRepeatsAtItsDelayAfterTheDrySoundEnds) {
    // 50 ms of 440 Hz; echo at 150 ms on both sides, feedback 50 %.
    MakeWaveOf(dir / "burst.wav", 44100, 2205, "0.5 * math.sin(2 * math.pi * 440 * n / rate)");
    const auto rec = Record(dir, GameWith(R"({"name": "snd_burst", "file": "burst.wav"})",
                                          "t = 0; sound_effect_set(snd_burst, se_echo);"
                                          " sound_effect_echo(snd_burst, 50, 50, 150, 150, 0); sound_play(snd_burst);",
                                          "t += 1; if (t >= 30) game_end();"));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, R"PY(
dry = level[onset:onset + 5].mean()
def at(a, b): return level[onset + a:onset + b].mean() / dry
out.write('%f %f %f %f %f %f\n' % (at(15, 20), at(30, 35), at(45, 50), at(8, 13), at(22, 28), at(37, 43)))
)PY");
    ASSERT_EQ(v.size(), 6u);
    // Repeats at 150, 300 and 450 ms, each quieter than the one before ...
    EXPECT_GT(v[0], 0.2);
    EXPECT_GT(v[1], 0.08);
    EXPECT_LT(v[1], v[0]);
    EXPECT_GT(v[2], 0.03);
    EXPECT_LT(v[2], v[1]);
    // ... with silence between them.
    for (int i = 3; i < 6; ++i) EXPECT_LT(v[i], v[2] / 2) << i;
}

TEST_F(SoundRecording, TwoPlaysOfOneSoundLayerAndTheLevelDoublesWhereTheyOverlap) {
    // Two seconds of a constant level (with 5 ms ramps); the second play
    // starts half a second after the first.
    MakeWaveOf(dir / "level.wav", 44100, 88200, "0.2 * min(1.0, n / 220.0, (88199 - n) / 220.0)");
    const auto rec =
        Record(dir, GameWith(R"({"name": "snd_level", "file": "level.wav"})", "t = 0; sound_play(snd_level);",
                             "t += 1; if (t == 15) sound_play(snd_level); if (t >= 90) game_end();"));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, R"PY(
one = level[onset + 10:onset + 25].mean()
# where both play: from 50 ms after the second play started until the first ends
second = onset + 25 + int(np.argmax(level[onset + 25:] > one * 1.5))
out.write('%f %f %f\n' % (second - onset, level[second + 5:onset + 195].mean() / one,
                          level[onset + 210:second + 190].mean() / one))
)PY");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_GT(v[0], 30);  // the second play half a second later (or more, under load)
    EXPECT_LT(v[0], 170);
    EXPECT_NEAR(v[1], 2.0, 0.1);  // both together
    EXPECT_NEAR(v[2], 1.0, 0.1);  // the second alone
}

TEST_F(SoundRecording, PanMovesTheSoundBetweenTheChannelsWhilePlaying) {
    MakeWaveOf(dir / "tone.wav", 44100, 88200, "0.3 * math.sin(2 * math.pi * 440 * n / rate)");
    const auto rec =
        Record(dir, GameWith(R"({"name": "snd_tone", "file": "tone.wav"})",
                             "t = 0; sound_pan(snd_tone, -1); sound_loop(snd_tone);",
                             "t += 1; if (t == 15) sound_pan(snd_tone, 1); if (t == 30) sound_pan(snd_tone, 0);"
                             " if (t == 38) sound_pan(snd_tone, 0.1); if (t >= 45) game_end();"));
    ASSERT_FALSE(rec.empty());
    // The game's steps may come late under load: the parts of the recording
    // are found by their balance, not by their time.
    const auto v = Analyse(rec, R"PY(
left, right = envelope(x[:, 0], step), envelope(x[:, 1], step)
loud = np.maximum(left, right) > 0.5 * np.maximum(left, right).max()
r = right / np.maximum(left, 1e-9)
lefts, rights = np.where(loud & (r < 0.05))[0], np.where(loud & (r > 20))[0]
centre = np.where(loud & (abs(r - 1) < 0.05))[0]
mostly = np.where(loud & (r > 1.5) & (r < 20))[0]
middle = lambda a: np.median(a) if len(a) else -1
out.write('%d %d %d %d %f %f %f %f %f\n' % (len(lefts), len(rights), len(centre), len(mostly),
          left[centre].mean() / 0.3 * np.sqrt(2) if len(centre) else 0,
          middle(lefts), middle(rights), middle(centre), middle(mostly)))
)PY");
    ASSERT_EQ(v.size(), 9u);
    EXPECT_GE(v[0], 30);          // left only
    EXPECT_GE(v[1], 30);          // right only
    EXPECT_GE(v[2], 15);          // both sides ...
    EXPECT_NEAR(v[4], 1.0, 0.1);  // ... each at the sound's own level
    EXPECT_GE(v[3], 15);          // 0.1: mostly right already
    EXPECT_LT(v[5], v[6]);
    EXPECT_LT(v[6], v[7]);
    EXPECT_LT(v[7], v[8]);
}

TEST_F(SoundRecording, EqualizerGainShowsAtItsBandOnly) {
    // 500 Hz and 4000 Hz; then +12 dB at 500 Hz, a band an octave wide.
    MakeWaveOf(dir / "two.wav", 44100, 44100,
               "0.2 * math.sin(2 * math.pi * 500 * n / rate) + 0.2 * math.sin(2 * math.pi * 4000 * n / rate)");
    const auto rec = Record(dir, GameWith(R"({"name": "snd_two", "file": "two.wav"})", "t = 0; sound_loop(snd_two);",
                                          "t += 1; if (t == 30) { sound_effect_set(snd_two, se_equalizer);"
                                          " sound_effect_equalizer(snd_two, 500, 12, 12); } if (t >= 60) game_end();"));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, R"PY(
def amp(a, b, f):
    seg = mix[(onset + a) * step:(onset + b) * step]
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg))))
    k = int(round(f * len(seg) / rate))
    return spectrum[k - 2:k + 3].max()
# before: the first half second; after: the last half second before the game ended
end = len(level) - onset - 10
def db(f): return 20 * np.log10(amp(end - 50, end, f) / amp(10, 60, f))
out.write('%f %f\n' % (db(500), db(4000)))
)PY");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 12.0, 1.5);
    EXPECT_NEAR(v[1], 0.0, 1.5);
}

TEST_F(SoundRecording, ChorusAndFlangerModulateASteadyTone) {
    // A steady 1 kHz tone: dry, then with chorus, then with flanger (their
    // default parameters); the level of each 10 ms varies with the delay's
    // sweep only when an effect is on.
    MakeWaveOf(dir / "tone.wav", 44100, 44100, "0.3 * math.sin(2 * math.pi * 1000 * n / rate)");
    const auto rec =
        Record(dir, GameWith(R"({"name": "snd_tone", "file": "tone.wav"})", "t = 0; sound_loop(snd_tone);",
                             "t += 1; if (t == 15) sound_effect_set(snd_tone, se_chorus);"
                             " if (t == 60) sound_effect_set(snd_tone, se_flanger); if (t >= 150) game_end();"));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, R"PY(
def variation(a, b):
    seg = level[onset + a:onset + b]
    return seg.std() / seg.mean()
# the chorus comes in where the level first leaves the dry level; the
# flanger plays for the last 2.5 s before the game ended (its sweep at
# 0.25 Hz passes the notches of 1 kHz a few times in them)
dry = level[onset + 5:onset + 45].mean()
chorus = 45 + int(np.argmax(abs(level[onset + 45:] / dry - 1) > 0.1))
end = len(level) - onset - 10
out.write('%f %f %f\n' % (variation(5, 45), variation(chorus + 5, chorus + 120), variation(end - 200, end)))
)PY");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_LT(v[0], 0.03);
    EXPECT_GT(v[1], 0.1);
    EXPECT_GT(v[2], 0.1);
}

TEST_F(SoundRecording, TempoChangeHalfwayShortensTheRestOfTheMidiMusic) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    // 24 quarter notes at 120 bpm, 0.5 s apart (twelve seconds); the tempo
    // doubles after 2 s of steps, and the notes after that come twice as
    // often. (Under load the music may start a little after the first step,
    // so the change can fall somewhat early in it: the first three gaps end
    // at 1.5 s.)
    const char* script = R"PY(
import sys, struct
ev = bytes([0x00, 0xC0, 0x00])
for i in range(24):
    ev += bytes([0x00, 0x90, 60 + i % 12, 110]) + bytes([0x81, 0x70, 0x80, 60 + i % 12, 0])
    ev += bytes([0x81, 0x70, 0x90, 60 + i % 12, 0]) if i < 23 else b''
ev += bytes([0x00, 0xFF, 0x2F, 0x00])
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(ev)) + ev)
)PY";
    ASSERT_TRUE(soundtest::Python(script, (dir / "tune.mid").string()));
    const auto rec =
        Record(dir, GameWith(R"({"name": "snd_tune", "file": "tune.mid", "kind": 1})", "t = 0; sound_play(snd_tune);",
                             "t += 1; if (t == 60) sound_background_tempo(2); if (t >= 150) game_end();"));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, R"PY(
# note onsets: the level rises to three times what it was 30 ms before
onsets, last = [], -100
for i in range(onset + 3, len(level)):
    if level[i] > 3 * level[i - 3] and level[i] > 0.1 * level.max() and i - last > 10:
        onsets.append((i - onset) / 100.0); last = i
gaps = np.diff(onsets)
fast = [g for g in gaps if abs(g - 0.25) < 0.05]
out.write('%f %f %d\n' % (np.median(gaps[:3]), np.median(gaps[-6:]), len(fast)))
)PY");
    // (Under a heavy load a block may come late and one gap grow and its
    // neighbour shrink: the middle of the first three, which all come
    // before the change, and of the last ones, and their number, tell.)
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 0.5, 0.04);   // the first notes at the file's tempo
    EXPECT_NEAR(v[1], 0.25, 0.04);  // the last ones twice as fast
    EXPECT_GE(v[2], 6);
}

namespace {

// A game that plays `snd_two` (looping) in segments of 1.2 s, 1.5 s apart:
// before segment k it installs the set `sets[k]` with the parameters below;
// then it ends. The analysis finds the segments by the silence between them.
std::string SegmentsGame(const std::vector<int>& sets) {
    std::string choose = "e = 0;";
    for (std::size_t k = 0; k < sets.size(); ++k)
        choose += " if (k == " + std::to_string(k) + ") e = " + std::to_string(sets[k]) + ";";
    return GameWith(R"({"name": "snd_two", "file": "two.wav"})", "t = 0; k = 0; e = 0;",
                    "t += 1; if (t mod 45 == 1) { k = (t - 1) div 45; if (k >= " + std::to_string(sets.size()) +
                        ") game_end(); else { " + choose +
                        " sound_effect_set(snd_two, e); sound_effect_gargle(snd_two, 10, 1);"
                        " sound_effect_equalizer(snd_two, 300, 12, 15);"
                        " sound_effect_compressor(snd_two, 12, 0.01, 50, -20, 4, 0); sound_loop(snd_two); } }"
                        " if (t mod 45 == 37) sound_stop(snd_two);");
}

// Finds the segments (runs of sound apart by more than 150 ms of silence)
// and measures each, over its first loop of the sound: the share of 5 ms
// bins that are silent (gargle), the level of 300 Hz against 2000 Hz
// (equalizer), the level of the loud half of the loop against the quiet
// one (compressor), and the third harmonic of 300 Hz against 300 Hz in the
// loud half and in the quiet one (distortion), in dB. One line per segment.
const char* kSegments = R"PY(
on = level > 1e-4
segs, start, last = [], None, None
for i in np.nonzero(on)[0]:
    if start is None: start = i
    elif i - last > 15: segs.append(start); start = i
    last = i
segs.append(start)
def amp(sig, f):
    spectrum = np.abs(np.fft.rfft(sig * np.hanning(len(sig))))
    k = int(round(f * len(sig) / rate))
    return spectrum[k - 2:k + 3].max() + 1e-12
def db(a, b): return 20 * np.log10(a / b)
for a in segs:
    s = a * step
    loop = mix[s + rate // 20:s + rate * 19 // 20]
    loud, quiet = mix[s + rate // 10:s + rate * 4 // 10], mix[s + rate * 6 // 10:s + rate * 9 // 10]
    fine = envelope(loop, rate // 200)
    gaps = (fine < 0.05 * fine.max()).mean()
    rms = lambda x: np.sqrt((x ** 2).mean())
    out.write('%f %f %f %f %f\n' % (gaps, db(amp(loop, 300), amp(loop, 2000)), db(rms(loud), rms(quiet)),
              db(amp(loud, 900), amp(loud, 300)), db(amp(quiet, 900), amp(quiet, 300))))
)PY";

// 300 Hz and 2000 Hz at 0.1 each for half a second, then a quarter of that
// (-12 dB) for the other half.
void MakeLoudThenQuiet(const std::filesystem::path& path) {
    MakeWaveOf(path, 44100, 44100,
               "(0.1 if n < 22050 else 0.025) * (math.sin(2 * math.pi * 300 * n / rate) + "
               "math.sin(2 * math.pi * 2000 * n / rate))");
}

}  // namespace

TEST_F(SoundRecording, ADistortionAfterTheEqualizerShapesTheEqualisedSound) {
    // Distortion alone, then with the equalizer (+15 dB at 300 Hz) before
    // it in the chain: the third harmonic of 300 Hz grows with the 300 Hz
    // the distortion is given. (Had the equalizer come after, it would have
    // raised 300 Hz well above its harmonic; run side by side, the
    // distortion would not have been heard at all.)
    MakeLoudThenQuiet(dir / "two.wav");
    const auto rec = Record(dir, SegmentsGame({kFX_Distortion, kFX_Equalizer | kFX_Distortion}));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, kSegments);
    ASSERT_EQ(v.size(), 10u);
    EXPECT_GT(v[3], -50);       // the distortion's harmonic, alone
    EXPECT_GT(v[8] - v[3], 8);  // more than twice as strong after the equalizer
    EXPECT_GT(v[6] - v[1], 8);  // and the equalizer raised 300 Hz
}

TEST_F(SoundRecording, EachOfFourEffectsInOneChainIsHeardInItsOrder) {
    // Gargle (a square at 10 Hz), equalizer (+15 dB at 300 Hz), compressor
    // (-20 dB, 4:1, +12 dB) and distortion, added one by one, and the three
    // but the equalizer; each leaves its mark while the others stay.
    MakeLoudThenQuiet(dir / "two.wav");
    const int g = kFX_Gargle, e = kFX_Equalizer, c = kFX_Compressor, d = kFX_Distortion;
    const auto rec = Record(dir, SegmentsGame({0, g, g | e, g | e | c, g | e | c | d, g | c | d}));
    ASSERT_FALSE(rec.empty());
    const auto v = Analyse(rec, kSegments);
    ASSERT_EQ(v.size(), 30u);
    auto at = [&](int segment, int what) { return v[static_cast<std::size_t>(segment * 5 + what)]; };
    enum { kGaps, kEq, kLoudQuiet, kHarmonicLoud, kHarmonicQuiet };
    // Dry: no gaps, the two tones level, the quiet half 12 dB down, no harmonic.
    EXPECT_LT(at(0, kGaps), 0.05);
    EXPECT_NEAR(at(0, kEq), 0, 2);
    EXPECT_NEAR(at(0, kLoudQuiet), 12, 1.5);
    EXPECT_LT(at(0, kHarmonicLoud), -45);
    // The gargle, always: half of each tenth of a second is silent (less
    // the bins that straddle an edge).
    for (int s = 1; s < 6; ++s) EXPECT_NEAR(at(s, kGaps), 0.43, 0.1) << s;
    EXPECT_NEAR(at(1, kEq), 0, 2);
    EXPECT_NEAR(at(1, kLoudQuiet), 12, 1.5);
    EXPECT_NEAR(at(2, kEq), 15, 2);  // the equalizer
    EXPECT_NEAR(at(2, kLoudQuiet), 12, 1.5);
    EXPECT_NEAR(at(3, kEq), 15, 2);
    EXPECT_LT(at(3, kLoudQuiet), 5);       // the compressor
    EXPECT_LT(at(3, kHarmonicLoud), -35);  // (its fast gain leaves a trace)
    // All four: the distortion's harmonic, as strong in the quiet half as in
    // the loud one because the compressor came before it ...
    EXPECT_GT(at(4, kHarmonicLoud), at(3, kHarmonicLoud) + 10);
    EXPECT_LT(at(4, kLoudQuiet), 5);
    EXPECT_LT(std::abs(at(4, kHarmonicLoud) - at(4, kHarmonicQuiet)), 6);
    // ... and without the equalizer 300 Hz lies some 15 dB lower against
    // 2000 Hz, and its harmonic with it.
    EXPECT_GT(at(4, kEq) - at(5, kEq), 10);
    EXPECT_GT(at(4, kHarmonicLoud), at(5, kHarmonicLoud));
}
