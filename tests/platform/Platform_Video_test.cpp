// The video player's pictures for the game to draw, without a display: an
// Ogg file (Theora and Vorbis) made with GStreamer's test sources is decoded
// to its pictures, in its colour, and ends at the end of its stream.
#include <gtest/gtest.h>

#include "platform/Platform_System.h"
#include "platform/Platform_Video.h"
#include "tests/support/Test_Clip.h"
#include "tests/support/Test_Run.h"

namespace {

using testrun::MakeClip;

TEST(Video, FramesAreDecodedInTheirColourUntilTheEndOfTheStream) {
    ASSERT_TRUE(Video_Available());
    const auto dir = testrun::ScratchDir("video_frames");
    const std::string clip = MakeClip(dir, "0xff0000ff", 15);  // one second of blue
    TVideoPlayer player;
    ASSERT_TRUE(player.Open(clip, TVideoPlayer::TOutput::Frames));
    EXPECT_EQ(player.VideoWidth(), 64);
    EXPECT_EQ(player.VideoHeight(), 48);
    TBitmap frame;
    ASSERT_TRUE(player.Frame(frame));  // the first picture, ready before playing
    ASSERT_EQ(frame.width, 64);
    const uint32_t px = frame.At(32, 24);
    EXPECT_LT((px >> 16) & 255, 40u);
    EXPECT_LT((px >> 8) & 255, 40u);
    EXPECT_GT(px & 255, 200u);
    const long long t0 = System_MonotonicMicroseconds();
    player.Play();
    int pictures = 0;
    while (player.Playing() && System_MonotonicMicroseconds() - t0 < 10000000) {
        if (player.Frame(frame)) ++pictures;
        System_SleepMilliseconds(10);
    }
    const long long took = (System_MonotonicMicroseconds() - t0) / 1000;
    EXPECT_FALSE(player.Playing());
    EXPECT_GE(took, 900);  // at the stream's own pace
    EXPECT_LT(took, 8000);
    EXPECT_GE(pictures, 5);
    // Rewound, it plays again.
    player.Rewind();
    player.Play();
    EXPECT_TRUE(player.Playing());
    player.Stop();
    EXPECT_FALSE(player.Playing());
}

TEST(Video, WhatCannotBePlayedIsRefused) {
    ASSERT_TRUE(Video_Available());
    const auto dir = testrun::ScratchDir("video_refused");
    testrun::WriteBytes(dir / "clip.avi", {'x', 'y'});
    TVideoPlayer player;
    EXPECT_FALSE(player.Open((dir / "clip.avi").string(), TVideoPlayer::TOutput::Frames));
    EXPECT_FALSE(player.Open((dir / "missing.ogg").string(), TVideoPlayer::TOutput::Frames));
    EXPECT_FALSE(player.IsOpen());
    TBitmap frame;
    EXPECT_FALSE(player.Frame(frame));
    EXPECT_FALSE(player.Playing());
}

}  // namespace
