#pragma once
// Short video files for the tests of the video player, made at test time by
// GStreamer's test sources: an Ogg file (Theora and Vorbis) of a picture of
// one colour with a tone.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testrun {

// `frames` pictures (64 x 48, 15 a second) of one colour ("0xAARRGGBB") in
// dir/clip.ogg; its path.
inline std::string MakeClip(const std::filesystem::path& dir, const char* argb, int frames) {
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

}  // namespace testrun
