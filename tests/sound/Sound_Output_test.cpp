// What OpenAL Soft really plays: its wave-file back end records the mix of a
// packed game, and Python's wave module reads the recording back.
#include "tests/sound/Sound_Fixture.h"

TEST(SoundOutput, APannedLoopReachesTheDeviceOnItsSide) {
    const auto dir = testrun::ScratchDir("sound_output");
    soundtest::MakeWave(dir / "beep.wav", 22050, 1, 22050);
    const auto rec = soundtest::Record(dir, soundtest::GameWith(R"({"name": "snd_beep", "file": "beep.wav"})",
                                                                "t = 0; sound_pan(snd_beep, -1); sound_loop(snd_beep);",
                                                                "t += 1; if (t >= 20) game_end();"));
    ASSERT_FALSE(rec.empty());
    // The loudest sample of each channel.
    const auto v = soundtest::Analyse(rec, R"PY(
out.write('%d %s\n' % (x.shape[1], ' '.join('%.6f' % abs(x[:, c]).max() for c in range(x.shape[1]))))
)PY");
    ASSERT_GE(v.size(), 3u);
    ASSERT_GE(v[0], 2);
    // The master volume of the start plays the sample at its own level (0.305 at its peak).
    EXPECT_NEAR(v[1], 10000.0 / 32768, 0.05);
    EXPECT_LT(v[2], v[1] / 20);
}
