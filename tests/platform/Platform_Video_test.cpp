// The video player's pictures for the game to draw, without a display: an
// Ogg file (Theora and Vorbis) made with GStreamer's test sources is decoded
// to its pictures, in its colour, and ends at the end of its stream.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include "platform/Platform_System.h"
#include "platform/Platform_Video.h"
#include "tests/support/Test_Run.h"

namespace {

// `seconds` of a picture of one colour (ARGB) with a tone.
std::string MakeClip(const std::filesystem::path& dir, const char* argb, int frames) {
    const std::string path = (dir / "clip.ogg").string();
    const std::string desc = "videotestsrc num-buffers=" + std::to_string(frames) +
                             " pattern=solid-color foreground-color=" + argb +
                             " ! video/x-raw,width=64,height=48,framerate=15/1 ! theoraenc ! oggmux name=m ! "
                             "filesink location=\"" +
                             path +
                             "\" audiotestsrc num-buffers=10 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! "
                             "vorbisenc ! m.";
    gst_init(nullptr, nullptr);
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(desc.c_str(), &err);
    EXPECT_NE(p, nullptr) << (err ? err->message : "");
    if (!p) return path;
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_TRUE(m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS);
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return path;
}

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
