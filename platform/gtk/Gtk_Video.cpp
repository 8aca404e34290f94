// The video player on GStreamer: playbin decodes the file, the pictures go
// to a GTK widget (gtksink) or to an application sink whose latest picture
// the owner takes; the sound goes to the desktop's audio output, or, where
// there is none, to a sink that keeps the stream's pace without output.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtk/gtk.h>

#include <cstring>
#include <filesystem>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Loader.h"
#include "platform/Platform_Video.h"
#include "platform/gtk/Gtk_Private.h"

// Evaluated once per process: gst_init_check runs only when the loader succeeds, and a failure is
// cached, so later calls return false without retrying.
bool Video_Available() {
    static const bool ok = Loader_Load(kLoaderVideo) && gst_init_check(nullptr, nullptr, nullptr);
    return ok;
}

namespace {

// The widget of a gtksink, owned by the sink and referenced here.
class TVideoWidget : public TWidget {
public:
    // SetNative takes a reference of its own, so the widget outlives the reference from
    // g_object_get that Open drops right after.
    explicit TVideoWidget(GtkWidget* w) { SetNative(w); }
};

// The desktop's audio output, or a sink that drops the sound in real time.
GstElement* AudioSink() {
    // autoaudiosink picks its real child element on the way to READY, so the bin is readied and
    // its children checked; a fakesink child means no usable output was found.
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (sink && gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        bool fake = false;
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink));
        GValue v = G_VALUE_INIT;
        while (gst_iterator_next(it, &v) == GST_ITERATOR_OK) {
            GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&v)));
            if (f && std::strcmp(GST_OBJECT_NAME(f), "fakesink") == 0) fake = true;
            // Each item is a fresh object reference in the GValue; resetting it releases that
            // reference before the next item is fetched.
            g_value_reset(&v);
        }
        g_value_unset(&v);
        gst_iterator_free(it);
        // Returned to NULL so playbin can take the sink and drive its state itself.
        gst_element_set_state(sink, GST_STATE_NULL);
        if (!fake) return sink;
    }
    if (sink) gst_object_unref(sink);
    GstElement* fake = gst_element_factory_make("fakesink", nullptr);
    // With sync on, the fakesink drops buffers on the pipeline clock rather than at once, so the
    // pictures are not hurried along with the sound.
    if (fake) g_object_set(fake, "sync", TRUE, nullptr);
    return fake;
}

}  // namespace

// The pipeline owns playbin; videoSink is an extra reference for Drain, Open's caps query and
// Close. playing is set by Play and cleared by Stop, Close or an end or error on the bus. fresh
// tells Frame whether frame holds a picture it has not yet handed out.
struct TVideoPlayer::Impl {
    GstElement* pipeline = nullptr;
    GstElement* videoSink = nullptr;  // referenced
    std::unique_ptr<TVideoWidget> view;
    bool playing = false;
    TBitmap frame;
    bool fresh = false;

    // Takes every waiting picture off the application sink, keeping the last
    // (the sink holds the end of the stream back until it is empty).
    void Drain() {
        // Only appsink output has pictures to pull; with gtksink they go straight to the widget. A
        // zero timeout returns nullptr once the queue is empty, which ends the loop.
        if (!videoSink || !GST_IS_APP_SINK(videoSink)) return;
        while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(videoSink), 0)) {
            Take(s);
            gst_sample_unref(s);
        }
    }
    // Reads plane 0 as BGRx (the caps Open gives the appsink) into 0xAARRGGBB with alpha forced
    // opaque: bytes 10 20 30 xx become 0xFF302010. Rows are addressed through the stride, which
    // may exceed width times 4. If mapping fails, frame and fresh are left unchanged.
    void Take(GstSample* s) {
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(s);
        GstBuffer* buf = gst_sample_get_buffer(s);
        if (!caps || !buf || !gst_video_info_from_caps(&info, caps)) return;
        GstVideoFrame vf;
        if (!gst_video_frame_map(&vf, &info, buf, GST_MAP_READ)) return;
        const int w = GST_VIDEO_FRAME_WIDTH(&vf), h = GST_VIDEO_FRAME_HEIGHT(&vf);
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&vf, 0);
        const auto* data = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&vf, 0));
        frame.SetSize(w, h);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = data + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + x * 4;  // B, G, R, x
                frame.At(x, y) = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
        gst_video_frame_unmap(&vf);
        fresh = true;
    }
    // Pops only EOS and ERROR messages, without waiting; either one ends playing. Other messages
    // stay on the bus.
    void PollBus() {
        if (!pipeline) return;
        GstBus* bus = gst_element_get_bus(pipeline);
        while (GstMessage* m =
                   gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            playing = false;
            gst_message_unref(m);
        }
        gst_object_unref(bus);
    }
};

TVideoPlayer::TVideoPlayer() : p_impl(std::make_unique<Impl>()) {}

TVideoPlayer::~TVideoPlayer() { Close(); }

// Close first, so a second Open releases the stream before. Widget output needs the desktop;
// appsink output does not.
bool TVideoPlayer::Open(const std::string& path, TOutput output, TWindow* host) {
    Close();
    if (!Video_Available()) return false;
    if (output == TOutput::Widget && !Desktop_Available()) return false;
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).string();
    gchar* uri = gst_filename_to_uri(full.c_str(), nullptr);
    if (!uri) return false;
    GstElement* play = gst_element_factory_make("playbin", nullptr);
    GstElement* vsink = nullptr;
    if (output == TOutput::Widget) {
        vsink = gst_element_factory_make("gtksink", nullptr);
    } else {
        vsink = gst_element_factory_make("appsink", nullptr);
        if (vsink) {
            // BGRx with square pixels lets Take read 4 bytes per pixel with no aspect correction.
            // max-buffers 2 with drop discards older pictures when the owner pulls slowly, so
            // memory stays bounded and Frame gets a recent picture.
            GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,pixel-aspect-ratio=1/1");
            g_object_set(vsink, "caps", caps, "sync", TRUE, "max-buffers", 2u, "drop", TRUE, nullptr);
            gst_caps_unref(caps);
        }
    }
    if (!play || !vsink) {
        if (play) gst_object_unref(play);
        if (vsink) gst_object_unref(vsink);
        g_free(uri);
        return false;
    }
    Impl& im = *p_impl;
    im.pipeline = play;
    // playbin sinks and keeps the floating reference it is given; this extra one keeps videoSink
    // valid independently until Close drops it.
    im.videoSink = GST_ELEMENT(gst_object_ref(vsink));
    g_object_set(play, "uri", uri, "video-sink", vsink, nullptr);
    g_free(uri);
    // When neither audio factory exists, the property is left unset.
    if (GstElement* audio = AudioSink()) g_object_set(play, "audio-sink", audio, nullptr);
    if (output == TOutput::Widget) {
        GtkWidget* w = nullptr;
        g_object_get(vsink, "widget", &w, nullptr);
        if (w) {
            im.view = std::make_unique<TVideoWidget>(w);
            g_object_unref(w);
            // In its window before the sink starts, or the sink makes a
            // window of its own for it.
            if (host) host->Place(*im.view, 0, 0, 1, 1);
        }
    }
    // Ready the first picture, so that the size is known.
    if (gst_element_set_state(play, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(play, nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
        // A change to PAUSED that fails or is not done within 10 seconds closes the player again,
        // so IsOpen is false after a false return.
        Close();
        return false;
    }
    p_width = p_height = 0;
    GstPad* pad = gst_element_get_static_pad(vsink, "sink");
    if (pad) {
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps)) {
                // The width is scaled by the pixel aspect ratio: 720x576 at 16/15 gives 768x576.
                // Zeros are raised to 1 so the division stays defined, and the product is taken in
                // long long so it cannot overflow int. Without caps the size stays 0x0.
                const int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&info)),
                          parD = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
                p_width = static_cast<int>(static_cast<long long>(GST_VIDEO_INFO_WIDTH(&info)) * parN / parD);
                p_height = GST_VIDEO_INFO_HEIGHT(&info);
            }
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    if (GST_IS_APP_SINK(vsink))
        if (GstSample* s = gst_app_sink_try_pull_preroll(GST_APP_SINK(vsink), 0)) {
            im.Take(s);
            gst_sample_unref(s);
        }
    return true;
}

// The pipeline goes to NULL before its reference is dropped, so streaming stops before the widget
// and the sink reference are released. Every field is reset, so calling Close twice does no harm.
void TVideoPlayer::Close() {
    Impl& im = *p_impl;
    if (im.pipeline) {
        gst_element_set_state(im.pipeline, GST_STATE_NULL);
        gst_object_unref(im.pipeline);
    }
    im.view.reset();
    if (im.videoSink) gst_object_unref(im.videoSink);
    im.pipeline = nullptr;
    im.videoSink = nullptr;
    im.playing = false;
    im.fresh = false;
    im.frame = TBitmap();
    p_width = p_height = 0;
}

bool TVideoPlayer::IsOpen() const { return p_impl->pipeline != nullptr; }

void TVideoPlayer::Play() {
    if (!p_impl->pipeline) return;
    // An EOS or error left from an earlier run is popped first; otherwise the next Playing call
    // would clear the flag set here.
    p_impl->PollBus();
    if (gst_element_set_state(p_impl->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) p_impl->playing = true;
}

void TVideoPlayer::Stop() {
    if (!p_impl->pipeline) return;
    // Pausing keeps the position, so Play resumes from there.
    gst_element_set_state(p_impl->pipeline, GST_STATE_PAUSED);
    p_impl->playing = false;
}

void TVideoPlayer::Rewind() {
    if (!p_impl->pipeline) return;
    // A pending end or error is discarded first; the playing flag is not changed here.
    p_impl->PollBus();
    gst_element_seek_simple(p_impl->pipeline, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
}

bool TVideoPlayer::Playing() {
    // Draining first lets the appsink pass the end of the stream on to the bus, where PollBus sees
    // it.
    p_impl->Drain();
    p_impl->PollBus();
    return p_impl->playing;
}

// nullptr with appsink output, or when gtksink gave no widget.
TWidget* TVideoPlayer::View() { return p_impl->view.get(); }

bool TVideoPlayer::Frame(TBitmap& out) {
    p_impl->Drain();
    if (!p_impl->fresh) return false;
    // A copy, so later pictures do not change the caller's bitmap; false when nothing new arrived
    // since the last call.
    out = p_impl->frame;
    p_impl->fresh = false;
    return true;
}
