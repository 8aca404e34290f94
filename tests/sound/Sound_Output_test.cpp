// What OpenAL Soft really plays: its wave-file back end records the mix of a
// packed game, and Python's wave module reads the recording back.
#include "tests/sound/Sound_Fixture.h"

TEST(SoundOutput, APannedLoopReachesTheDeviceOnItsSide) {
    const auto dir = testrun::ScratchDir("sound_output");
    soundtest::MakeWave(dir / "beep.wav", 22050, 1, 22050);
    const auto recording = dir / "mix.wav";
    testrun::WriteBytes(dir / "alsoft.conf", [&] {
        const std::string conf = "[general]\ndrivers = wave\n[wave]\nfile = " + recording.string() + "\n";
        return std::vector<uint8_t>(conf.begin(), conf.end());
    }());
    const std::string json = R"({
  "sounds": [{"name": "snd_beep", "file": "beep.wav"}],
  "objects": [{"name": "obj_clock", "events": [
      {"type": "create", "actions": ["t = 0; sound_pan(snd_beep, -1); sound_loop(snd_beep);"]},
      {"type": "step", "actions": ["t += 1; if (t >= 20) game_end();"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "speed": 30,
             "instances": [{"x": 0, "y": 0, "object": "obj_clock"}]}]
})";
    ASSERT_EQ(testrun::Pack(dir, json).exitStatus, 0);
    const testrun::Result run = testrun::Run(
        {(dir / "game").string()}, dir, {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", (dir / "alsoft.conf").string()}});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_TRUE(std::filesystem::exists(recording));
    // The loudest sample of each channel, read with Python's struct (the
    // recording is WAVE_FORMAT_EXTENSIBLE, which Python's wave module may not read).
    const char* script = R"PY(
import sys, struct
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'RIFF' and data[8:12] == b'WAVE'
pos, fmt, samples = 12, None, None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
    body = data[pos + 8:pos + 8 + size]
    if tag == b'fmt ':
        tagid, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
        if tagid == 0xFFFE: tagid = struct.unpack('<H', body[24:26])[0]
        fmt = (tagid, ch, bits)
    elif tag == b'data':
        samples = body
    pos += 8 + size + (size & 1)
tagid, ch, bits = fmt
if tagid == 3:
    vals = struct.unpack('<%df' % (len(samples) // 4), samples)
else:
    code = {8: 'B', 16: 'h', 32: 'i'}[bits]
    vals = struct.unpack('<%d%s' % (len(samples) // (bits // 8), code), samples)
    vals = [(v - 128 if bits == 8 else v) / float(1 << (bits - 1)) for v in vals]
peaks = [max(abs(v) for v in vals[c::ch]) for c in range(ch)]
open(sys.argv[2], 'w').write('%d %s\n' % (ch, ' '.join('%.6f' % p for p in peaks)))
)PY";
    ASSERT_TRUE(soundtest::Python(script, recording.string() + " " + (dir / "peaks.txt").string()));
    std::istringstream in(testrun::ReadText(dir / "peaks.txt"));
    int channels = 0;
    double left = 0, right = 0;
    in >> channels >> left >> right;
    ASSERT_GE(channels, 2);
    // The master volume of the start plays the sample at its own level (0.305 at its peak).
    EXPECT_NEAR(left, 10000.0 / 32768, 0.05);
    EXPECT_LT(right, left / 20);
}
