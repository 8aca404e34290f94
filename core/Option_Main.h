#pragma once
// The game's settings as the author chose them, read once from the game data.
#include <memory>

#include "platform/Platform_Bitmap.h"

class CStream;

struct GameSettings_t {
    bool fullscreen = false;
    bool interpolate = false;
    bool noborder = false;
    bool showcursor = true;
    int scale = 100;
    bool sizeable = false;
    bool stayontop = false;
    int windowcolor = 0xFFFFFF;
    bool changeresolution = false;
    int colordepth = 0;
    int resolution = 0;
    int frequency = 0;
    bool nobuttons = false;
    bool vsync = false;
    bool noscreensaver = true;
    bool keyf4 = true;
    bool keyf1 = true;
    bool keyesc = true;
    bool keyf5f6 = true;
    bool keyf9 = true;
    bool closeasesc = true;
    int priority = 0;
    bool freezeinactive = false;
    bool showprogress = true;
    std::unique_ptr<TBitmap> progressback;
    std::unique_ptr<TBitmap> progressfront;
    std::unique_ptr<TBitmap> loadimage;
    bool loadtransparent = false;
    int loadalpha = 255;
    bool scaleprogress = true;
    bool showerrors = true;
    bool logerrors = false;
    bool aborterrors = false;
    bool undefinedzero = false;
    bool argumenterrors = true;
};

extern GameSettings_t GameSettings;

void Option_SetDefaults();
// Reads the settings block (Integer 800, then a compressed stream). False, with
// every field at its default, when the version is wrong.
bool Option_LoadFromStream(CStream& s);
