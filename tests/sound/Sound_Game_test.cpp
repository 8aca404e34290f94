// A packed game with sounds, run headless: the sounds section written by
// gamepack, read and prepared by the runner, and played from the game's code.
#include "tests/sound/Sound_Fixture.h"

TEST(SoundGame, SoundsFromTheGameDataPlayAndAnswer) {
    const auto dir = testrun::ScratchDir("sound_game");
    soundtest::MakeWave(dir / "beep.wav", 8000, 1, 16000);
    soundtest::MakeMidi(dir / "tune.mid");
    testrun::WriteBytes(dir / "odd.dat", {'n', 'o', 'n', 'e'});
    const std::string code =
        "var f; f = file_text_open_write('results.txt');"
        "file_text_write_string(f, 'kinds ' + string(sound_get_kind(snd_beep)) + ' ' + string(sound_get_kind(snd_tune))"
        " + ' ' + string(sound_get_kind(snd_odd)) + ' ' + string(sound_get_kind(3))); file_text_writeln(f);"
        "sound_loop(snd_beep);"
        "file_text_write_string(f, 'playing ' + string(sound_isplaying(snd_beep)) + ' ' + "
        "string(action_if_sound(snd_beep)));"
        "file_text_writeln(f);"
        "sound_stop(snd_beep);"
        "file_text_write_string(f, 'stopped ' + string(sound_isplaying(snd_beep))); file_text_writeln(f);"
        "file_text_write_string(f, 'names ' + sound_get_name(snd_tune) + ' ' + sound_get_name(3) + ' '"
        " + string(sound_get_preload(snd_tune)) + ' ' + string(se_echo + se_equalizer)); file_text_writeln(f);"
        "file_text_close(f); game_end();";
    const std::string json = R"({
  "settings": {"showerrors": false, "logerrors": true},
  "sounds": [
    {"name": "snd_beep", "file": "beep.wav", "volume": 0.5, "effects": 2},
    {"name": "snd_tune", "file": "tune.mid", "kind": 1, "preload": false},
    {"name": "snd_odd", "file": "odd.dat"},
    null
  ],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "code": ")" +
                             code + R"("}]
})";
    const testrun::Result pack = testrun::Pack(dir, json);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    const testrun::Result run = testrun::Run({(dir / "game").string()}, dir, {{"ALSOFT_DRIVERS", "null"}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
    const std::vector<std::string> lines = testrun::Lines(testrun::ReadText(dir / "results.txt"));
    const std::vector<std::string> want = {"kinds 0 1 3 -1", "playing 1 1", "stopped 0",
                                           "names snd_tune <undefined> 0 66"};
    EXPECT_EQ(lines, want);
}

TEST(SoundGame, GamepackRejectsABadKindAndAMissingFile) {
    const auto dir = testrun::ScratchDir("sound_game_bad");
    testrun::Result r = testrun::Pack(dir, R"({"sounds": [{"name": "s", "kind": 4}]})");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.err.find("sounds[0].kind"), std::string::npos) << r.err;
    r = testrun::Pack(dir, R"({"sounds": [{"name": "s", "file": "absent.wav"}]})");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.err.find("sounds[0].file"), std::string::npos) << r.err;
}
