// The graphics steps of start-up and clean-up: display mode, the game window,
// the device, then the textures of the graphic resources and the first scene.
#include <string>

#include "core/Option_Main.h"
#include "core/Runner_Form.h"
#include "core/Support_Various.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_D3DX8.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Main.h"
#include "particles/Particle_Main.h"
#include "platform/Platform_Dialog.h"

namespace {

// The display mode the settings ask for; 0 keeps the current value.
struct RDisplayWish {
    // A zero keeps that part of the current mode; `change` decides whether Display_SetAll is
    // called at all.
    int width = 0, height = 0, frequency = 0, depth = 0;
    bool change = false;
};

// With changeresolution off, every field is zero and `change` is false. Otherwise colordepth 1
// gives 16 and 2 gives 32, resolution 3 picks 800x600, and frequency 3 picks 85; out-of-range
// codes leave 0.
RDisplayWish SettingsDisplayWish() {
    RDisplayWish w;
    const GameSettings_t& s = GameSettings;
    if (!s.changeresolution) return w;
    w.change = true;
    switch (s.colordepth) {
    case 1: w.depth = 16; break;
    case 2: w.depth = 32; break;
    default: break;
    }
    static const int sizes[][2] = {{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    if (s.resolution >= 1 && s.resolution <= 6) {
        w.width = sizes[s.resolution - 1][0];
        w.height = sizes[s.resolution - 1][1];
    }
    static const int rates[] = {60, 70, 85, 100, 120};
    if (s.frequency >= 1 && s.frequency <= 5) w.frequency = rates[s.frequency - 1];
    return w;
}

}  // namespace

bool Runner_InitGraphics() {
    Runner_EnableMMCSS();
    RDisplayWish wish = SettingsDisplayWish();
    // The current display depth is checked only when the settings fix none. At 24 bits, for
    // example, the user is asked: "no" ends start-up with false, and "yes" asks for 16 bits.
    if (wish.depth == 0) {
        int depth = Display_GetColorDepth();
        if (depth != 16 && depth != 32) {
            if (!Dialog_YesNo("This application requires 16-bit or 32-bit color mode. Should I switch to a valid color "
                              "mode?",
                              true))
                return false;
            wish.depth = 16;
            wish.change = true;
        }
    }
    // The window is made before the display mode changes.
    TGameWindow* form = GR_Window_MakeForm();
    GR_Window_Init(form);
    if (wish.change) Display_SetAll(wish.width, wish.height, wish.frequency, wish.depth);

    const GameSettings_t& s = GameSettings;
    // Scale comes from a percentage: 100 gives 1.0 and 200 gives 2.0.
    GR_Window_SetRegionSize(8, 8, true);
    GR_Window_SetRegionScale(true, s.scale / 100.0);
    GR_Window_SetSizeable(s.sizeable);
    GR_Window_SetStayOnTop(s.stayontop);
    GR_Window_SetColor(static_cast<uint32_t>(s.windowcolor));
    GR_Window_SetShowBorder(!s.noborder);
    GR_Window_SetShowIcons(!s.nobuttons);
    GR_Window_SetFullScreen(s.fullscreen);

    Trace_Log("Init_Graphics :: GR_D3D_Init");
    // On failure Runner_Prepare ends the sound engine and start-up fails.
    if (!GR_D3D_Init(form, 640, 480, s.vsync)) return false;
    GR_D3D_Set_Interpolation(s.interpolate);

    // The game's images share texture pages, so that drawing one after
    // another batches.
    GR_Texture_BeginPages();
    Trace_Log("Init_Graphics :: Background_InitTextures");
    Background_InitTextures();
    Trace_Log("Init_Graphics :: Sprite_InitTextures");
    Sprite_InitTextures();
    Trace_Log("Init_Graphics :: Background_FontTextures");
    Font_InitTextures();
    GR_Texture_EndPages();

    Trace_Log("Init_Graphics :: GR_D3D_Start_Frame");
    // The first scene is opened before start-up reports success.
    GR_D3D_Start_Frame();
    Trace_Log("Init_Graphics :: Finished");
    return true;
}

// The order is the reverse of start-up: graphic resources first, then the D3DX helpers and the
// device, then the display mode, and last the window that was made first.
void Runner_CleanupGraphics() {
    // The graphic resources hold textures: they go before the device.
    GR_Text_Reset();
    Font_ClearAll();
    Particle_FreeAll();
    Sprite_ClearAll();
    Background_ClearAll();
    GR_D3DX8_Free();
    GR_D3D_Free();
    Display_Restore();
    GR_Window_FreeForm();
}
