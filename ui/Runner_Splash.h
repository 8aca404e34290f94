#pragma once
// Splash screens: an image, a rich-text file, a web page or a video, shown
// inside the game window (the default; the game does not step meanwhile) or
// in a window of its own, ended by the close button, Esc, a click, a delay
// or the game window's close request.
//
// On this platform there is no video player and no embedded browser: a
// video file that exists is accepted but cannot play, so its splash ends at
// once (as a video that has stopped); a web splash opens the address in the
// desktop's browser (xdg-open, the address as one argument) and does not
// wait.
//
// Without a display, a splash that nothing but the player could end (no
// delay and no scripted input left) prints "runner: " and what it shows (the
// file name or address) to standard error and ends at once; one with a delay
// waits for it.
#include <cstdint>
#include <string>

class TWindow;

struct RSplashSettings {
    bool main = true;    // inside the game window
    double scale = -1;   // 0 or below: fit the area
    uint32_t color = 0;  // TColor
    bool fullScreen = false;
    bool border = true;
    std::string caption;
    bool top = true;        // stays on top
    bool interrupt = true;  // modal
    bool cursor = true;
    int left = -1, topPos = -1;
    int width = 640, height = 480;
    bool adapt = true;
    bool stopKey = true;
    bool stopMouse = true;
    bool closeButton = true;
};
extern RSplashSettings SplashSettings;

// False when the file does not exist or its name has 127 characters or more.
bool Splash_ShowVideo(const std::string& file, bool loop);
// False when the file does not exist (or is not an image the platform reads).
bool Splash_ShowImage(const std::string& file, int delayMs);
// False when the file does not exist.
bool Splash_ShowText(const std::string& file, int delayMs);
// Always true.
bool Splash_ShowWeb(const std::string& address, int delayMs);

// Whether a splash is shown inside the game window.
bool Splash_ShownInWindow();
// The splash's own window, made on first use and kept for the run.
TWindow& Splash_Form();
// The game window's key-up and close handlers pass keys here while a splash
// is inside it: key 0 (a close request) ends the splash, Esc ends it when
// stopping by key is on.
void Splash_HandleWindowKey(int key);
// The game window's mouse-down handler calls this while a splash is inside
// it: a click ends it when stopping by mouse is on.
void Splash_HandleWindowMouse();
// Ends the splash.
void Splash_End();

// The picture's size and place in an area: the scale when above 0, else the
// largest that fits; the size rounded, the place centred.
struct RSplashFit {
    int left = 0, top = 0, width = 0, height = 0;
};
RSplashFit Splash_Fit(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, double scale);
