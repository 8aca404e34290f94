// MIDI files as the synthesiser is given them: hostile structures (made by
// the fuzzing seeds' Python) become clean files that Python's struct reads
// strictly, every one plays and loops in bounded time, and a play starts at
// the tick of its time and stops at its end.
#include <time.h>

#include <cmath>
#include <map>
#include <sstream>

#include "platform/audio/Audio_Midi.h"
#include "tests/sound/Sound_Fixture.h"

namespace {

// Reads each `*.clean` file of `dir` strictly (one track, every event with
// its status byte and whole, the chunk's length the bytes there are, the end
// of track last); "name events ticks division" per file, or "name bad".
std::map<std::string, std::vector<long>> ReadClean(const std::filesystem::path& dir) {
    const std::string script = R"PY(
import sys, os, struct
def parse(d):
    assert d[:4] == b'MThd' and struct.unpack('>I', d[4:8])[0] == 6
    fmt, tracks, division = struct.unpack('>HHH', d[8:14])
    assert fmt == 0 and tracks == 1 and 0 < division < 0x8000
    assert d[14:18] == b'MTrk' and 22 + struct.unpack('>I', d[18:22])[0] == len(d)
    t, i, tick, events = d[22:], 0, 0, 0
    def var():
        nonlocal i
        v = 0
        for _ in range(4):
            b = t[i]; i += 1; v = v << 7 | b & 0x7F
            if not b & 0x80: return v
        raise ValueError('quantity')
    while True:
        tick += var()
        s = t[i]; i += 1
        assert s >= 0x80
        if s == 0xFF:
            kind = t[i]; i += 1; n = var()
            if kind == 0x2F:
                assert n == 0 and i == len(t)
                break
            assert kind == 0x51 and n == 3 and int.from_bytes(t[i:i + 3], 'big') > 0
            i += 3
        elif s == 0xF0:
            n = var(); assert t[i + n - 1] == 0xF7; i += n
        else:
            assert s < 0xF0
            n = 1 if s & 0xF0 in (0xC0, 0xD0) else 2
            assert all(b < 0x80 for b in t[i:i + n])
            i += n
        events += 1
    assert tick <= 0x0FFFFFFF
    return events, tick, division
out = open(sys.argv[2], 'w')
for name in sorted(os.listdir(sys.argv[1])):
    if not name.endswith('.clean'): continue
    try:
        out.write('%s %d %d %d\n' % ((name[:-6],) + parse(open(os.path.join(sys.argv[1], name), 'rb').read())))
    except Exception:
        out.write('%s bad\n' % name[:-6])
)PY";
    const auto answer = dir / "answer.txt";
    std::map<std::string, std::vector<long>> out;
    if (!soundtest::Python(script, dir.string() + " " + answer.string())) return out;
    std::istringstream in(testrun::ReadText(answer));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::vector<long>& v = out[name];
        for (long n; words >> n;) v.push_back(n);
    }
    return out;
}

// A song of `notes` quarter notes (soundtest::MakeMidiNotes).
std::shared_ptr<const RMidiSong> Notes(const std::filesystem::path& dir, int notes) {
    soundtest::MakeMidiNotes(dir / "notes.mid", notes);
    const auto bytes = testrun::ReadBytes(dir / "notes.mid");
    return Audio_MidiRead(bytes.data(), bytes.size());
}

// The seconds (from the play's start) at which notes strike in `seconds` of
// a play: where the level of 10 ms rises to four times what it was 30 ms
// before (silence before the start).
std::vector<double> Onsets(TAudioMidi& midi, double seconds) {
    std::vector<float> all, block(2 * 441);
    while (all.size() < seconds * 2 * TAudioMidi::kRate) {
        const int got = midi.Read(block.data(), 441);
        all.insert(all.end(), block.begin(), block.begin() + 2 * got);
        if (got < 441) break;
    }
    std::vector<double> level;
    for (std::size_t i = 0; i + 882 <= all.size(); i += 882) {
        double sum = 0;
        for (std::size_t k = i; k < i + 882; ++k) sum += double(all[k]) * all[k];
        level.push_back(std::sqrt(sum / 882));
    }
    double loud = 0;
    for (double l : level) loud = std::max(loud, l);
    std::vector<double> onsets;
    for (std::size_t i = 0; i < level.size(); ++i)
        if (level[i] > 4 * (i < 3 ? 0 : level[i - 3]) + 1e-9 && level[i] > 0.1 * loud &&
            (onsets.empty() || i / 100.0 - onsets.back() > 0.1))
            onsets.push_back(i / 100.0);
    return onsets;
}

// The processor time this thread has used.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

class AudioMidi : public ::testing::Test {
protected:
    void SetUp() override { dir = testrun::ScratchDir(); }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(AudioMidi, HostileStructuresBecomeCleanFiles) {
    soundtest::MakeHostileMidi(dir);
    // Events kept, the tick of the end, ticks per quarter note; {} for a
    // file that is not read as MIDI.
    const std::map<std::string, std::vector<long>> want = {
        {"track-length-0xfffffffc.mid", {0, 0, 96}},
        {"empty-song.mid", {0, 0, 96}},
        {"tracks-missing.mid", {2, 96, 96}},
        {"chunk-past-end.mid", {2, 96, 96}},  // to the end of the data
        {"200-tracks.mid", {400, 209, 96}},   // more than a player takes, merged
        {"tempo-zero.mid", {3, 96, 96}},      // the tempo becomes 1 µs
        {"five-byte-quantity.mid", {1, 0, 96}},
        {"data-for-status.mid", {0, 0, 96}},
        {"smpte-25x40.mid", {3, 1000, 1000}},           // a second of 1000 ticks: its tempo first
        {"rmid.mid", {2, 96, 96}},                      // the file inside
        {"ticks-past-the-bound.mid", {1, 691200, 96}},  // an hour at 120 bpm
        {"sysex-long-and-short.mid", {3, 96, 96}},      // the long one dropped
        {"division-zero.mid", {}},
    };
    for (const auto& [name, expected] : want) {
        const auto bytes = testrun::ReadBytes(dir / name);
        ASSERT_FALSE(bytes.empty()) << name;
        const auto song = Audio_MidiRead(bytes.data(), bytes.size());
        EXPECT_EQ(song != nullptr, !expected.empty()) << name;
        if (song) testrun::WriteBytes(dir / (name + ".clean"), song->file);
    }
    EXPECT_EQ(testrun::ReadBytes(dir / "track-length-0xfffffffc.mid").size(), 22u);
    const auto read = ReadClean(dir);
    for (const auto& [name, expected] : want) {
        if (expected.empty()) continue;
        ASSERT_TRUE(read.count(name)) << name;
        EXPECT_EQ(read.at(name), expected) << name;
    }
    // A clean file reads back as itself.
    const auto bytes = testrun::ReadBytes(dir / "200-tracks.mid");
    const auto song = Audio_MidiRead(bytes.data(), bytes.size());
    const auto again = Audio_MidiRead(song->file.data(), song->file.size());
    EXPECT_EQ(again->file, song->file);
}

TEST_F(AudioMidi, EveryHostileFilePlaysAndLoopsInBoundedTime) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    ASSERT_TRUE(Audio_MidiLoadSoundFont(true));
    soundtest::MakeHostileMidi(dir);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto bytes = testrun::ReadBytes(entry.path());
        const auto song = Audio_MidiRead(bytes.data(), bytes.size());
        if (!song) continue;
        const std::string name = entry.path().filename().string();
        for (bool loop : {false, true}) {
            TAudioMidi midi(song);
            midi.Start(loop);
            std::vector<float> block(2 * 1024);
            long frames = 0;
            double slowest = 0;
            for (int got = 1024; got == 1024 && frames < 3 * TAudioMidi::kRate;) {
                const double t = CpuSeconds();
                got = midi.Read(block.data(), 1024);
                slowest = std::max(slowest, CpuSeconds() - t);
                frames += got;
            }
            EXPECT_LT(slowest, kMidiBlockBudgetSeconds + 0.1) << name;
            // A loop goes on (a song of no length plays once); a play ends
            // after its song and the notes' release.
            if (loop && song->ticks > 0) {
                EXPECT_GE(frames, 3 * TAudioMidi::kRate) << name;
            }
            if (!loop && song->seconds < 1) {
                EXPECT_LT(frames, (song->seconds + kMidiTailSeconds + 0.1) * TAudioMidi::kRate) << name;
            }
        }
    }
}

TEST_F(AudioMidi, APlayStartsAtTheTickOfItsTimeEndsAtItsEndAndLoopsToTheStart) {
    if (Audio_SoundFont().empty()) GTEST_SKIP() << "no GM soundfont installed";
    ASSERT_TRUE(Audio_MidiLoadSoundFont(true));
    const auto song = Notes(dir, 6);  // notes at 0, 0.5 .. 2.5 s; the end at 3 s
    ASSERT_TRUE(song);
    EXPECT_DOUBLE_EQ(song->seconds, 3.0);
    EXPECT_EQ(song->TickAt(1.25), 1200);
    EXPECT_DOUBLE_EQ(song->SecondsAt(1200), 1.25);
    // From 1.25 s: the next note comes a quarter of a second in.
    TAudioMidi from(song, 1.25);
    from.Start(false);
    const auto a = Onsets(from, 2);
    ASSERT_GE(a.size(), 2u);
    EXPECT_NEAR(a[0], 0.25, 0.03);
    EXPECT_NEAR(a[1], 0.75, 0.03);
    EXPECT_NEAR(from.Seconds(), 1.75, 1e-9);
    // From 0.5 s to 1.6 s: notes at 0 and 0.5 s of the play, then the end.
    TAudioMidi part(song, 0.5, 1.6);
    part.Start(false);
    const auto b = Onsets(part, 4);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_NEAR(b[0], 0.0, 0.03);  // the note at the time it starts from
    EXPECT_NEAR(b[2], 1.0, 0.03);
    // Looping: after the end (3 s) the first note again.
    TAudioMidi loop(song);
    loop.Start(true);
    const auto c = Onsets(loop, 4);
    ASSERT_GE(c.size(), 8u);
    EXPECT_NEAR(c[6], 3.0, 0.03);
}
