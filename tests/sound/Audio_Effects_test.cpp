// The ranges each effect record accepts: a value outside refuses the record.
#include <gtest/gtest.h>

#include "platform/audio/Audio_Effects.h"

TEST(AudioEffects, ParameterRanges) {
    EXPECT_TRUE(FX_Valid(RFXChorus{}));
    EXPECT_TRUE(FX_Valid(RFXFlanger{}));
    EXPECT_TRUE(FX_Valid(RFXEcho{}));
    EXPECT_TRUE(FX_Valid(RFXGargle{}));
    EXPECT_TRUE(FX_Valid(RFXEqualizer{}));
    EXPECT_TRUE(FX_Valid(RFXReverb{}));
    EXPECT_TRUE(FX_Valid(RFXCompressor{}));
    EXPECT_FALSE(FX_Valid(RFXChorus{50, 10, 25, 1.1f, 1, 21, 3}));     // delay above 20 ms
    EXPECT_FALSE(FX_Valid(RFXFlanger{50, 100, -50, 0.25f, 1, 5, 2}));  // delay above 4 ms
    EXPECT_FALSE(FX_Valid(RFXFlanger{50, 100, -50, 0.25f, 1, 2, 5}));  // phase 5
    EXPECT_FALSE(FX_Valid(RFXEcho{50, 50, 0, 500, 0}));                // delay below 1 ms
    EXPECT_FALSE(FX_Valid(RFXEcho{50, 50, 500, 500, 2}));
    EXPECT_FALSE(FX_Valid(RFXGargle{0, 0}));
    EXPECT_FALSE(FX_Valid(RFXGargle{1001, 0}));
    EXPECT_FALSE(FX_Valid(RFXReverb{1, 0, 1000, 0.001f}));            // gain above 0 dB
    EXPECT_FALSE(FX_Valid(RFXReverb{0, 0, 1000, 1}));                 // ratio 1
    EXPECT_FALSE(FX_Valid(RFXCompressor{0, 10, 49, -20, 3, 4}));      // release below 50 ms
    EXPECT_FALSE(FX_Valid(RFXCompressor{0, 10, 200, -20, 0.5f, 4}));  // ratio below 1
}
