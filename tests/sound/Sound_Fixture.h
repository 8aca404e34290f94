#pragma once
// Sound test helpers: WAV and MIDI files made by Python (its wave and struct
// modules), and the headless audio device for the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sound/Sound_DirectX.h"
#include "tests/support/Test_Run.h"

namespace soundtest {

// The value Python writes for frame n, channel c (16-bit).
inline int WaveValue(long n, int c) { return static_cast<int>((n * 37 + c * 1000) % 20000) - 10000; }

inline bool Python(const std::string& script, const std::string& args) {
    const auto file = testrun::ScratchDir("python") / "make.py";
    testrun::WriteBytes(file, std::vector<uint8_t>(script.begin(), script.end()));
    const int rc = std::system(("python3 " + file.string() + " " + args).c_str());
    std::filesystem::remove(file);
    return rc == 0;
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
