// The loader of the libraries only some games need, on the MIDI synthesiser's
// library (which this test program, like the runner, is not linked with).
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/Platform_Loader.h"

namespace {

bool Mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(library) != std::string::npos) return true;
    return false;
}

TEST(Loader, ALibraryIsMappedAtTheFirstCallOfOneOfItsFunctions) {
    ASSERT_FALSE(Mapped("libfluidsynth")) << "linked at start";
    EXPECT_FALSE(Loader_Loaded(kLoaderSynth));
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);  // the first call opens the library
    EXPECT_TRUE(Mapped("libfluidsynth"));
    // Kept to the end, as the runtime keeps its own (the loader offers no
    // function to free settings).
    static fluid_settings_t* const s = new_fluid_settings();
    ASSERT_NE(s, nullptr);
    // Reals and texts reach the library as given on a function's first call
    // (which goes through the loader): the gain's range is 0 to 10.
    EXPECT_EQ(fluid_settings_setnum(s, "synth.gain", 20.0), FLUID_FAILED);
    EXPECT_EQ(fluid_settings_setnum(s, "synth.gain", 0.5), FLUID_OK);
    EXPECT_EQ(fluid_settings_setint(s, "synth.polyphony", 64), FLUID_OK);
    EXPECT_EQ(fluid_settings_setstr(s, "no.such.setting", "x"), FLUID_FAILED);
    fluid_synth_t* synth = new_fluid_synth(s);
    ASSERT_NE(synth, nullptr);
    float left[64], right[64];
    EXPECT_EQ(fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1), FLUID_OK);
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);
    delete_fluid_synth(synth);
    // The whole group loads (once) and says so.
    EXPECT_TRUE(Loader_Load(kLoaderSynth));
    EXPECT_TRUE(Loader_Load(kLoaderSynth));
    EXPECT_TRUE(Loader_Loaded(kLoaderSynth));
}

TEST(Loader, AGroupItDoesNotKnowIsNotLoaded) {
    EXPECT_FALSE(Loader_Load("no such group"));
    EXPECT_FALSE(Loader_Loaded("no such group"));
}

}  // namespace
