// A packed game with sounds, run headless: the sounds section written by
// gamepack, read and prepared by the runner, and played from the game's code.
#include <chrono>
#include <fstream>

#include "tests/sound/Sound_Fixture.h"

// Sound indices follow the JSON array order (snd_beep 0, snd_tune 1, snd_odd 2), so the literal 3
// in the game code refers to the null slot at the end of the array.
TEST(SoundGame, SoundsFromTheGameDataPlayAndAnswer) {
    const auto dir = testrun::ScratchDir("sound_game");
    soundtest::MakeWave(dir / "beep.wav", 8000, 1, 16000);
    soundtest::MakeMidi(dir / "tune.mid");
    // The four bytes are neither a wave nor a MIDI file; with no kind given, snd_odd is expected
    // to report kind 3.
    testrun::WriteBytes(dir / "odd.dat", {'n', 'o', 'n', 'e'});
    // The game code uses only single quotes and no backslashes, so it can be spliced unescaped
    // into the JSON string of the room's code below.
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
    // snd_tune sets preload to false, which the game reads back as 0. The null entry still takes
    // index 3, which reports kind -1 and the name <undefined>.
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
    // ALSOFT_DRIVERS=null selects OpenAL Soft's null back end, so the game plays sounds with no
    // audio device.
    const testrun::Result run = testrun::Run({(dir / "game").string()}, dir, {{"ALSOFT_DRIVERS", "null"}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // With showerrors off and logerrors on, any runtime error would create game_errors.log, so its
    // absence means none occurred.
    EXPECT_FALSE(std::filesystem::exists(dir / "game_errors.log")) << testrun::ReadText(dir / "game_errors.log");
    const std::vector<std::string> lines = testrun::Lines(testrun::ReadText(dir / "results.txt"));
    // Each string is one line the game writes, in order. The last line checks that se_echo +
    // se_equalizer is 66.
    const std::vector<std::string> want = {"kinds 0 1 3 -1", "playing 1 1", "stopped 0",
                                           "names snd_tune <undefined> 0 66"};
    EXPECT_EQ(lines, want);
}

// Both packs reuse one scratch directory. Each error names the offending field by its JSON path.
TEST(SoundGame, GamepackRejectsABadKindAndAMissingFile) {
    const auto dir = testrun::ScratchDir("sound_game_bad");
    testrun::Result r = testrun::Pack(dir, R"({"sounds": [{"name": "s", "kind": 4}]})");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.err.find("sounds[0].kind"), std::string::npos) << r.err;
    r = testrun::Pack(dir, R"({"sounds": [{"name": "s", "file": "absent.wav"}]})");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.err.find("sounds[0].file"), std::string::npos) << r.err;
}

TEST(SoundGame, HostileMidiFilesNeverStopTheGame) {
    // The sound harness's hostile MIDI files (a 22-byte file whose track
    // claims 0xFFFFFFFC bytes, songs of no length, times past every bound,
    // more tracks than a player takes, ...) as normal sounds, background
    // music and media-player sounds, all looping, one on MCI's sequencer
    // too: the game's steps go on and it ends by itself.
    const auto dir = testrun::ScratchDir("sound_game_hostile_midi");
    const std::vector<std::string> names = soundtest::MakeHostileMidi(dir);
    // At least ten files are needed so that each kind below gets several of them.
    ASSERT_GE(names.size(), 10u);
    std::string sounds, loops;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = "snd_" + std::to_string(i);
        // The kind cycles through i % 4. For i = 0, 1, 2, 3 it gives 0, 1, 3, 1, so the odd
        // indices get 1 and every fourth index from 2 gets 3.
        sounds += std::string(i ? ", " : "") + R"({"name": ")" + name + R"(", "file": ")" + names[i] +
                  R"(", "kind": )" + std::to_string(i % 2 ? 1 : 3 * (i % 4 == 2)) + "}";
        loops += "sound_loop(" + name + "); ";
    }
    // At room speed 30, the step count of 45 is 1.5 s of game time. steps.txt is written only when
    // the 45th step runs, so it proves the steps went on.
    const std::string json =
        R"({
  "settings": {"showerrors": false, "logerrors": true},
  "sounds": [)" +
        sounds + R"(],
  "objects": [{"name": "obj_clock", "events": [
      {"type": "create", "actions": ["t = 0; )" +
        loops + R"(MCI_command('open track-length-0xfffffffc.mid alias h'); MCI_command('play h repeat');"]},
      {"type": "step", "actions": ["t += 1; if (t == 45) { var f; f = file_text_open_write('steps.txt'); file_text_write_string(f, string(t)); file_text_close(f); game_end(); }"]}]}],
  "rooms": [{"name": "room0", "width": 32, "height": 32, "speed": 30,
             "instances": [{"x": 0, "y": 0, "object": "obj_clock"}]}]
})";
    const testrun::Result pack = testrun::Pack(dir, json);
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    // (The guard: a run that has not ended after a minute is sent SIGTERM,
    // and SIGKILL a minute later.)
    std::filesystem::create_directories(dir / "tmp");
    // The elapsed time must stay under the 60000 ms guard, so the game ended by itself and was not
    // terminated.
    const auto t = std::chrono::steady_clock::now();
    const testrun::Result run = testrun::Run({(dir / "game").string()}, dir,
                                             {{"ALSOFT_DRIVERS", "null"}, {"TMPDIR", (dir / "tmp").string()}}, 60000);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 60);
    EXPECT_EQ(testrun::ReadText(dir / "steps.txt"), "45");
    // TMPDIR points at a new, empty folder, so anything the run leaves there is caught.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "the run's temporary folder is left";
}

TEST(SoundGame, WithoutTheCDLibraryNoDiscIsPresentAndTheGameGoesOn) {
    // A file of libcdio's name that is not a library comes first on the
    // library path.
    const auto dir = testrun::ScratchDir("sound_game_no_cdio");
    std::filesystem::create_directories(dir / "broken");
    // The file has the library's name but holds text, so loading it fails.
    std::ofstream(dir / "broken" / "libcdio.so.19") << "not a library";
    const testrun::Result pack = testrun::Pack(
        dir, R"({"rooms": [{"code": "var f; f = file_text_open_write('cd.txt'); file_text_write_string(f, )"
             R"(string(cd_present()) + ' ' + string(cd_number()) + ' ' + string(cd_playing())); )"
             R"(file_text_close(f); game_end();"}]})");
    ASSERT_EQ(pack.exitStatus, 0) << pack.err;
    // LD_LIBRARY_PATH puts the broken directory first, so the loader tries this file before any
    // real library.
    const testrun::Result run =
        testrun::Run({(dir / "game").string()}, dir, {{"LD_LIBRARY_PATH", (dir / "broken").string()}});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The run must succeed and write exactly one line to stderr.
    const std::vector<std::string> lines = testrun::Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // rfind(prefix, 0) == 0 tests that the line starts with the message, which names the path of
    // the broken file.
    EXPECT_EQ(lines[0].rfind("runner: audio CDs need libcdio.so.19, which cannot be loaded (" +
                                 (dir / "broken" / "libcdio.so.19").string(),
                             0),
              0u)
        << run.err;
    // The CD procedures answer 0 for presence, track count and playing instead of stopping the
    // game.
    EXPECT_EQ(testrun::ReadText(dir / "cd.txt"), "0 0 0");
}
