// The sound built-ins, the sound rows of the resource family and the sound
// actions, called through the function table on sound resources.
#include <initializer_list>

#include "builtins/Function_Action.h"
#include "builtins/Function_Families.h"
#include "core/Option_Main.h"
#include "core/Support_File.h"
#include "core/Support_Stream.h"
#include "platform/audio/Platform_MCI.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "sound/Sound_Main.h"
#include "tests/sound/Sound_Fixture.h"
#include "tests/support/Test_Builtin.h"
#include "tests/support/Test_Reset.h"

namespace {

// Each test starts from a reset runtime and a function table holding only the sound built-ins, the
// resource family and four sound actions, with long.wav in the scratch folder.
class SoundFunctions : public soundtest::SoundEngine {
protected:
    void SetUp() override {
        // The runtime is reset before the engine's own setup, so the engine starts from cleared
        // state; TearDown keeps the same order.
        testrun::ResetRuntime();
        SoundEngine::SetUp();
        // Clearing the table first means a test reaches only the names registered below; each
        // action's last argument matches the number of arguments the tests pass to it.
        Function_Clear();
        Function_Sound_Register();
        Function_Resource_Register();
        Function_Add("action_sound", FA_Sound, 2);
        Function_Add("action_end_sound", FA_EndSound, 1);
        Function_Add("action_if_sound", FA_IfSound, 1);
        Function_Add("action_replace_sound", FA_ReplaceSound, 2);
        // Reports are neither shown nor logged, and the tests read them from Error_Last through
        // Report.
        GameSettings.showerrors = false;
        GameSettings.logerrors = false;
        ASSERT_TRUE(File_MakeTempDirectory(dir.string()));  // the run folder, for sounds played from files
        // The last argument is 8000 * 30 = 240000, thirty times the second, so the file is far
        // longer than the short checks that play it.
        soundtest::MakeWave(dir / "long.wav", 8000, 1, 8000 * 30);
    }
    void TearDown() override {
        testrun::ResetRuntime();
        SoundEngine::TearDown();
    }
    // Builtins are called by name through testrun::CallBuiltin; Num keeps only the numeric part of
    // the result.
    RValue Call(const std::string& name, std::initializer_list<RValue> args) {
        return testrun::CallBuiltin(name, args);
    }
    double Num(const std::string& name, std::initializer_list<RValue> args) { return Call(name, args).val; }
    // The last report, taken.
    std::string Report() {
        std::string r = Error_Last;
        Error_Last.clear();
        return r;
    }
    std::string File(const char* name) { return (dir / name).string(); }
};

// Reports are matched by substring, since a report may carry more text around the message.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Sound 0 is added, then deleted, so every later call names an index that no longer exists.
TEST_F(SoundFunctions, MissingSoundsAreReportedExceptByTheQueries) {
    const double s = Num("sound_add", {RValue(File("long.wav")), RValue(0.0), RValue(1.0)});
    ASSERT_EQ(s, 0);
    EXPECT_EQ(Num("sound_delete", {RValue(s)}), 1);
    for (const char* name : {"sound_play", "sound_loop", "sound_stop"}) {
        Call(name, {RValue(s)});
        EXPECT_TRUE(Has(Report(), "Sound does not exist.")) << name;
    }
    Call("sound_volume", {RValue(s), RValue(0.5)});
    EXPECT_TRUE(Has(Report(), "Sound does not exist."));
    // The two queries answer 0 and, as the next check shows, leave no report.
    EXPECT_EQ(Num("sound_isplaying", {RValue(s)}), 0);
    EXPECT_EQ(Num("action_if_sound", {RValue(s)}), 0);
    EXPECT_EQ(Report(), "");
    Call("action_sound", {RValue(s), RValue(0.0)});
    EXPECT_TRUE(Has(Report(), "Trying to play non-existing sound."));
    // Index 7 was never added, and it gets the same report as a deleted sound.
    Call("action_end_sound", {RValue(7.0)});
    EXPECT_TRUE(Has(Report(), "Trying to stop non-existing sound."));
    // A second delete of the same index fails with 0 and is reported.
    EXPECT_EQ(Num("sound_delete", {RValue(s)}), 0);
    EXPECT_TRUE(Has(Report(), "Trying to delete non-existing sound."));
    EXPECT_EQ(Num("sound_replace", {RValue(s), RValue(File("long.wav")), RValue(0.0), RValue(1.0)}), 0);
    EXPECT_TRUE(Has(Report(), "Trying to replace non-existing sound."));
    EXPECT_EQ(Num("sound_get_kind", {RValue(s)}), -1);
    EXPECT_EQ(Num("sound_get_preload", {RValue(s)}), -1);
    EXPECT_EQ(Call("sound_name", {RValue(s)}).str, "<undefined>");
}

TEST_F(SoundFunctions, PlayStopFadeAndThreeDimensionalCalls) {
    // The third argument is 0, so unlike the other tests this sound is not preloaded.
    const double s = Num("sound_add", {RValue(File("long.wav")), RValue(0.0), RValue(0.0)});
    ASSERT_EQ(s, 0);
    // Not preloaded: the sample comes with the first use.
    EXPECT_EQ(Sound_Get(0)->SoundId(), -1);
    Call("sound_loop", {RValue(s)});
    EXPECT_EQ(Num("sound_isplaying", {RValue(s)}), 1);
    EXPECT_EQ(Num("action_if_sound", {RValue(s)}), 1);
    Call("action_end_sound", {RValue(s)});
    EXPECT_EQ(Num("sound_isplaying", {RValue(s)}), 0);
    Call("action_sound", {RValue(s), RValue(0.6)});
    EXPECT_EQ(Num("sound_isplaying", {RValue(s)}), 1);
    Call("sound_stop_all", {});
    EXPECT_EQ(Num("sound_isplaying", {RValue(s)}), 0);
    // The sample id is read only after a play has made the sample.
    const int id = Sound_Get(0)->SoundId();
    Call("sound_fade", {RValue(s), RValue(0.0), RValue(1000.0)});
    // A volume of 0 becomes -9600 on the sample, while the global volume of 0 further down becomes
    // -10000.
    EXPECT_EQ(Sound_GetSample(id)->volume, -9600);
    EXPECT_EQ(Sound_GetSample(id)->fadeMs, 1000);
    Call("sound_pan", {RValue(s), RValue(0.25)});
    // The pan is scaled by 10000, so 0.25 gives 2500.
    EXPECT_EQ(Sound_GetSample(id)->pan, 2500);
    // Two effect bits, 2 and 8, are switched on so that the gargle and echo settings below have a
    // set to go into.
    Call("sound_effect_set", {RValue(s), RValue(2.0 + 8.0)});
    Call("sound_effect_gargle", {RValue(s), RValue(99.6), RValue(1.0)});
    // The rate 99.6 is stored rounded, as 100.
    EXPECT_EQ(Sound_GetSample(id)->params.gargle.rate, 100);
    EXPECT_EQ(Sound_GetSample(id)->params.gargle.wave, 1);
    Call("sound_effect_echo", {RValue(s), RValue(30.0), RValue(40.0), RValue(100.0), RValue(200.0), RValue(1.0)});
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->params.echo.rightdelay, 200);
    Call("sound_effect_set", {RValue(s), RValue(0.0)});
    EXPECT_EQ(Sound_GetSample(id)->effects, 0);
    Call("sound_3d_set_sound_position", {RValue(s), RValue(5.0), RValue(6.0), RValue(7.0)});
    // The sample's first coordinate stays 0 though 5 was asked.
    EXPECT_FLOAT_EQ(Sound_GetSample(id)->settings3d.position[0], 0);
    Call("sound_global_volume", {RValue(0.0)});
    EXPECT_EQ(Sound_GlobalVolume(), -10000);
    Call("sound_set_search_directory", {RValue(std::string("music"))});
    EXPECT_EQ(Sound_SearchDirectory(), "music");
    EXPECT_EQ(Report(), "");
}

TEST_F(SoundFunctions, AddReplaceDeleteDiscardAndRestore) {
    testrun::WriteBytes(dir / "tune.xyz", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    // A missing file gives -1 and adds no resource, so the next add still gets index 0.
    EXPECT_EQ(Num("sound_add", {RValue(File("missing.wav")), RValue(0.0), RValue(1.0)}), -1);
    EXPECT_EQ(Sound_Count(), 0);
    ASSERT_EQ(Num("sound_add", {RValue(File("long.wav")), RValue(1.0), RValue(1.0)}), 0);
    // A sound added without a name is named from its index.
    EXPECT_EQ(Call("sound_get_name", {RValue(0.0)}).str, "__newsound0");
    EXPECT_EQ(Num("sound_get_kind", {RValue(0.0)}), 1);
    EXPECT_EQ(Num("sound_exists", {RValue(0.0)}), 1);
    // Replacing keeps the name; data the engine cannot read turns the sound
    // into a media-player sound through a temporary copy.
    EXPECT_EQ(Num("sound_replace", {RValue(0.0), RValue(File("tune.xyz")), RValue(0.0), RValue(1.0)}), 1);
    EXPECT_EQ(Sound_Find("__newsound0"), 0);
    // The wav was added with kind 1; unreadable data makes it kind 3.
    EXPECT_EQ(Num("sound_get_kind", {RValue(0.0)}), 3);
    const std::string temp = Sound_Get(0)->TempFile();
    EXPECT_EQ(std::filesystem::path(temp).extension(), ".xyz");
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(File_TempDirectory()));
    // The copy holds all 9 bytes of "not audio" and keeps the .xyz extension.
    EXPECT_EQ(testrun::ReadBytes(temp).size(), 9u);
    // Discard frees the sample; restore makes it again from the copy.
    Call("sound_discard", {RValue(0.0)});
    EXPECT_EQ(Sound_Get(0)->SoundId(), -1);
    Call("sound_restore", {RValue(0.0)});
    ASSERT_GE(Sound_Get(0)->SoundId(), 0);
    EXPECT_EQ(Sound_GetSample(Sound_Get(0)->SoundId())->fname, temp);
    // A failed replace is reported and leaves sound 0 as it was, so the next call can still
    // replace it.
    Call("action_replace_sound", {RValue(0.0), RValue(File("nothing.wav"))});
    EXPECT_TRUE(Has(Report(), "File does not exist."));
    Call("action_replace_sound", {RValue(3.0), RValue(File("long.wav"))});
    EXPECT_TRUE(Has(Report(), "Trying to replace non-existing resource."));
    Call("action_replace_sound", {RValue(0.0), RValue(File("long.wav"))});
    EXPECT_EQ(Num("sound_get_kind", {RValue(0.0)}), 3);  // the kind it has now
    EXPECT_EQ(Num("sound_get_preload", {RValue(0.0)}), 1);
    EXPECT_EQ(Report(), "");
}

TEST_F(SoundFunctions, RecordsAndTheSection) {
    // A record without data of kind 0 never gets a sample.
    CSound empty;
    empty.s_kind = 0;
    CStream rec;
    empty.SaveToStream(rec);
    rec.SetPosition(0);
    CSound read;
    // A record of kind 0 with no data still loads; only a leading 801 is refused below, with the
    // same object reused.
    ASSERT_TRUE(read.LoadFromStream(rec));
    EXPECT_EQ(read.Kind(), 0);
    EXPECT_FALSE(read.HasData());
    EXPECT_EQ(read.GetSoundId(), -1);
    CStream wrong;
    wrong.WriteInteger(801);
    wrong.SetPosition(0);
    EXPECT_FALSE(read.LoadFromStream(wrong));
    CStream section;
    section.WriteInteger(799);
    section.WriteInteger(0);
    section.SetPosition(0);
    // A section whose leading integer is 799 and whose count is 0 makes the whole load fail.
    EXPECT_FALSE(Sound_LoadAll(section));
}

TEST_F(SoundFunctions, MciCommandRepliesNothingToWhatTheDeviceRejects) {
    const RValue r = Call("MCI_command", {RValue(std::string("open nothing type waveaudio"))});
    // The reply is a string (kind 1) and empty when the device refuses the command.
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.str, "");
    MCI_SetSender([](const std::string&, std::string& reply, std::size_t size) {
        reply = std::string(300, 'z');
        reply[5] = '\0';
        return size == 255 ? 0 : 1;
    });
    EXPECT_EQ(Call("MCI_command", {RValue(std::string("status x"))}).str, "zzzzz");
    // With the default sender restored and no CD source set, the CD queries answer 0.
    MCI_SetSender(nullptr);
    EXPECT_EQ(Num("cd_present", {}), 0);
    EXPECT_EQ(Num("cd_track_length", {RValue(1.0)}), 0);
}
