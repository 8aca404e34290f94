#pragma once
// TLoadForm: the loading screen shown while the game data is read and the
// game is prepared. Its picture, bar pictures, transparency and opacity come
// from the game settings; the filled bar follows LoadForm_SetProgress.
//
// The layout is computed here and the client area is composed into a
// software pixel buffer (Compose), which the window beside the game shows
// with the label over it (Platform_Widgets.h); without a display there is no
// window and only the layout and the progress are kept.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform_Bitmap.h"

class TLoadWindow;

struct RRect {
    int left = 0, top = 0, width = 0, height = 0;
};

class TLoadForm {
public:
    // Client size when there is no loading picture (the size the bars were
    // laid out for: a 289-pixel bar 24 pixels from each side).
    static constexpr int kDefaultWidth = 337;
    static constexpr int kDefaultHeight = 104;
    static constexpr int kBarLeft = 24;
    static constexpr int kBarHeight = 16;

    std::unique_ptr<TBitmap> LoadImage;     // the picture, or none
    std::unique_ptr<TBitmap> EmptyPicture;  // LoadEmptyShape's picture
    std::unique_ptr<TBitmap> FullPicture;   // LoadFullShape's picture
    RRect LoadEmptyShape{24, 72, 289, 16};
    RRect LoadFullShape{24, 72, 0, 16};
    bool BarsVisible = false;
    bool StretchFull = true;  // the filled bar's picture is stretched, else cut
    bool LabelVisible = false;
    std::string LabelText;
    int LabelTop = 72;

    int ClientWidth = kDefaultWidth;
    int ClientHeight = kDefaultHeight;
    int Left = 0, Top = 0;  // on the screen
    bool TransparentColorOn = false;
    uint32_t TransparentColor = 0;  // 0xAARRGGBB of the picture's bottom-left pixel
    bool AlphaBlend = false;
    int AlphaBlendValue = 255;
    bool Shown = false;

    // The window showing it (made at the first prepare when there is a
    // display).
    std::unique_ptr<TLoadWindow> Window;

    TLoadForm();
    ~TLoadForm();

    // The client area as pixels: the picture and the bars, not the label;
    // transparent pixels keep their colour, the window makes them
    // see-through.
    TBitmap Compose() const;
};

extern TLoadForm LoadForm;

// Sets the filled bar to round(percent x empty bar width / 100) (ties to
// even) and the label's text, traces the text, and takes the pending window
// messages off the queue.
void LoadForm_SetProgress(int percent, const std::string& text);
// Takes the loading screen's pictures and options over from the game
// settings (which no longer hold them afterwards), lays it out, centres it on
// the screen (or a screen of the given size), sets progress 0 "Loading" and
// shows it.
void LoadForm_Prepare(bool labelFlag);
void LoadForm_Prepare(bool labelFlag, int screenWidth, int screenHeight);
// Hides the loading screen and frees its three pictures.
void LoadForm_Close();
// Frees the loading screen's window (program end, before the application goes).
void LoadForm_Free();
