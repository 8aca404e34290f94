#pragma once
// A video player with sound (GStreamer, platform/gtk/): it plays one file,
// either into a widget of a window beside the game or into pictures that the
// game draws itself. Its sound goes to the desktop's audio output; without
// one it is dropped and the video keeps its own pace.
#include <memory>
#include <string>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Widgets.h"

class TVideoPlayer {
public:
    // How the pictures are shown: in View() (needs the toolkit), or taken by
    // the owner with Frame().
    enum class TOutput { Widget, Frames };

    TVideoPlayer();
    ~TVideoPlayer();
    TVideoPlayer(const TVideoPlayer&) = delete;
    TVideoPlayer& operator=(const TVideoPlayer&) = delete;

    // Opens a file and readies its first picture; false when it cannot be
    // played (no media framework, not a file it decodes). The display size
    // of the video (0 x 0 for sound alone) is known afterwards. With Widget
    // output the view is placed into `host` (then sized by the caller).
    bool Open(const std::string& path, TOutput output, TWindow* host = nullptr);
    void Close();
    bool IsOpen() const;
    int VideoWidth() const { return p_width; }
    int VideoHeight() const { return p_height; }

    void Play();
    void Stop();
    // Back to the start (keeps playing when it plays).
    void Rewind();
    // True from Play until the end of the stream, an error or Stop.
    bool Playing();

    // The widget showing the video (Widget output), nullptr otherwise.
    TWidget* View();
    // The latest picture (Frames output), 0xFFRRGGBB at the video's size;
    // true when it is newer than the one taken before.
    bool Frame(TBitmap& out);

private:
    struct Impl;
    std::unique_ptr<Impl> p_impl;
    int p_width = 0, p_height = 0;
};

// True when the media framework can be started in this process.
bool Video_Available();
