#pragma once
// Sound test helpers: WAV and MIDI files made by Python (its wave and struct
// modules), and the headless audio device for the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sound/Sound_DirectX.h"
#include "tests/support/Test_Run.h"

namespace soundtest {

// The value Python writes for frame n, channel c (16-bit).
inline int WaveValue(long n, int c) { return static_cast<int>((n * 37 + c * 1000) % 20000) - 10000; }

// Debian's Python (with numpy) when it is there.
inline std::string PythonProgram() {
    std::error_code ec;
    return std::filesystem::exists("/usr/bin/python3", ec) ? "/usr/bin/python3" : "python3";
}

inline bool Python(const std::string& script, const std::string& args) {
    const auto file = testrun::ScratchDir("python") / "make.py";
    testrun::WriteBytes(file, std::vector<uint8_t>(script.begin(), script.end()));
    const int rc = std::system((PythonProgram() + " " + file.string() + " " + args).c_str());
    std::filesystem::remove(file);
    return rc == 0;
}

// A 16-bit mono WAV whose frame n is the Python expression `expr` (in n and
// rate, -1..1), made with Python's wave module.
inline void MakeWaveOf(const std::filesystem::path& path, int rate, long frames, const std::string& expr) {
    const std::string script = R"PY(
import sys, wave, struct, math
path, rate, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def value(n):
    return )PY" + expr + R"PY(
w = wave.open(path, 'wb')
w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b''.join(struct.pack('<h', max(-32767, min(32767, int(round(value(n) * 32767))))) for n in range(frames)))
w.close()
)PY";
    ASSERT_TRUE(Python(script, path.string() + " " + std::to_string(rate) + " " + std::to_string(frames)));
}

// Reads the recording of OpenAL Soft's wave-file back end into `rate` and
// `x` (frames by channels, floats) with struct and numpy; prepended to the
// analysis scripts, which take the recording as argv[1] and write their
// answer to argv[2].
inline const char* kReadRecording = R"PY(
import sys, struct
import numpy as np
def read_recording(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
    pos, fmt, samples = 12, None, b''
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b'fmt ':
            tagid, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tagid == 0xFFFE: tagid = struct.unpack('<H', body[24:26])[0]
            fmt = (tagid, ch, rate, bits)
        elif tag == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    tagid, ch, rate, bits = fmt
    if tagid == 3: x = np.frombuffer(samples, dtype='<f4').astype(np.float64)
    elif bits == 16: x = np.frombuffer(samples, dtype='<i2') / 32768.0
    elif bits == 32: x = np.frombuffer(samples, dtype='<i4') / 2147483648.0
    else: x = (np.frombuffer(samples, dtype=np.uint8) - 128) / 128.0
    return rate, x[:len(x) // ch * ch].reshape(-1, ch)
rate, x = read_recording(sys.argv[1])
# Short-time level (RMS over 10 ms) of the mix of all channels.
def envelope(sig, step):
    n = len(sig) // step
    return np.sqrt((sig[:n * step].reshape(n, step) ** 2).mean(axis=1))
step = rate // 100
mix = x.mean(axis=1)
level = envelope(mix, step)
onset = int(np.argmax(level > level.max() * 0.1))
out = open(sys.argv[2], 'w')
)PY";

// Packs the game and runs it with OpenAL Soft writing what it mixes to a
// WAV file in `dir`; the recording's path, or "" when the run failed.
inline std::filesystem::path Record(const std::filesystem::path& dir, const std::string& json) {
    const auto recording = dir / "mix.wav";
    const std::string conf = "[general]\ndrivers = wave\n[wave]\nfile = " + recording.string() + "\n";
    testrun::WriteBytes(dir / "alsoft.conf", std::vector<uint8_t>(conf.begin(), conf.end()));
    const testrun::Result pack = testrun::Pack(dir, json);
    EXPECT_EQ(pack.exitStatus, 0) << pack.err;
    const testrun::Result run = testrun::Run(
        {(dir / "game").string()}, dir, {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (dir / "alsoft.conf").string()}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::error_code ec;
    return run.exitStatus == 0 && std::filesystem::exists(recording, ec) ? recording : std::filesystem::path();
}

// Runs the analysis (after kReadRecording) on the recording; its answer as
// numbers.
inline std::vector<double> Analyse(const std::filesystem::path& recording, const std::string& script) {
    const auto answer = recording.parent_path() / "answer.txt";
    std::vector<double> out;
    if (!Python(std::string(kReadRecording) + script, recording.string() + " " + answer.string())) return out;
    std::istringstream in(testrun::ReadText(answer));
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// A game of one room whose only object runs `create` once and `step` every
// step (room speed 30), with the sounds given as gamepack rows.
inline std::string GameWith(const std::string& sounds, const std::string& create, const std::string& step) {
    return R"({
  "sounds": [)" +
           sounds + R"(],
  "objects": [{"name": "obj_clock", "events": [
      {"type": "create", "actions": [")" +
           create + R"("]},
      {"type": "step", "actions": [")" +
           step + R"("]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "speed": 30,
             "instances": [{"x": 0, "y": 0, "object": "obj_clock"}]}]
})";
}

// A 16-bit WAV of WaveValue samples.
inline void MakeWave(const std::filesystem::path& path, int rate, int channels, long frames) {
    const char* script = R"PY(
import sys, wave, struct
path, rate, ch, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
w = wave.open(path, 'wb')
w.setnchannels(ch); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b''.join(struct.pack('<h', (n * 37 + c * 1000) % 20000 - 10000) for n in range(frames) for c in range(ch)))
w.close()
)PY";
    ASSERT_TRUE(Python(script, path.string() + " " + std::to_string(rate) + " " + std::to_string(channels) + " " +
                                   std::to_string(frames)));
}

// A one-track MIDI file: middle C held for half a second at 120 bpm.
inline void MakeMidi(const std::filesystem::path& path) {
    const char* script = R"PY(
import sys, struct
events = bytes([0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
data = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(events)) + events
open(sys.argv[1], 'wb').write(data)
)PY";
    ASSERT_TRUE(Python(script, path.string()));
}

// A one-track MIDI file of `notes` quarter notes at 120 bpm, 0.5 s apart and
// each held 0.25 s (the first at 0), ending 0.5 s after the last one struck.
inline void MakeMidiNotes(const std::filesystem::path& path, int notes) {
    const char* script = R"PY(
import sys, struct
ev = bytes([0x00, 0xC0, 0x00])
for i in range(int(sys.argv[2])):
    ev += bytes([0x81, 0x70] if i else [0x00]) + bytes([0x90, 60 + i % 12, 110])
    ev += bytes([0x81, 0x70, 0x80, 60 + i % 12, 0])
ev += bytes([0x81, 0x70, 0xFF, 0x2F, 0x00])
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(ev)) + ev)
)PY";
    ASSERT_TRUE(Python(script, path.string() + " " + std::to_string(notes)));
}

// Writes the hostile MIDI files of the sound harness's seeds
// (tests/fuzz/make_media_seeds.py) into `dir`; their names.
inline std::vector<std::string> MakeHostileMidi(const std::filesystem::path& dir) {
    const std::string script = R"PY(
import sys, os
sys.path.insert(0, sys.argv[1])
import make_media_seeds
for name, data in make_media_seeds.hostile_midi().items():
    open(os.path.join(sys.argv[2], name), 'wb').write(data)
)PY";
    EXPECT_TRUE(Python(script, std::string(TEST_SOURCE_DIR) + "/fuzz " + dir.string()));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".mid") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A BIN/CUE disc image in `dir` of three audio tracks of 2, 3 and 1 s:
// sample n of track t is round(8000 sin(2 pi f n / 44100)) on the left with
// f = 441 t, and its negation on the right. The cue sheet's path.
inline std::string MakeDiscImage(const std::filesystem::path& dir) {
    const char* script = R"PY(
import sys, struct, math, os
folder = sys.argv[1]
parts = []
for track, seconds in ((1, 2), (2, 3), (3, 1)):
    for n in range(44100 * seconds):
        v = int(round(8000 * math.sin(2 * math.pi * 441 * track * n / 44100.0)))
        parts.append(struct.pack('<hh', v, -v))
open(os.path.join(folder, 'disc.bin'), 'wb').write(b''.join(parts))
open(os.path.join(folder, 'disc.cue'), 'w').write(
    'FILE "disc.bin" BINARY\n'
    '  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
    '  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n'
    '  TRACK 03 AUDIO\n    INDEX 01 00:05:00\n')
)PY";
    EXPECT_TRUE(Python(script, dir.string()));
    return (dir / "disc.cue").string();
}

// The engine on the headless device, ended after each test.
class SoundEngine : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        dir = testrun::ScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Sound_Init(1);
    }
    void TearDown() override { Sound_End(); }
    std::vector<uint8_t> WaveBytes(int rate, int channels, long frames) {
        const auto p = dir / "w.wav";
        MakeWave(p, rate, channels, frames);
        return testrun::ReadBytes(p);
    }
    std::filesystem::path dir;
};

}  // namespace soundtest
