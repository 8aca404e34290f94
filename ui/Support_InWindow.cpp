/*
 * Paints a picture into a bitmap the size of the game window's drawing region, uploads it as a
 * texture and draws it over that region, then pumps messages and scripted input until the caller's
 * `ended` flag, termination or a quit request stops the loop. The texture is made on the first
 * present and is uploaded again only when `repaint` reports a change. It is freed on return.
 */
#include "ui/Support_InWindow.h"

#include <vector>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_InputScript.h"
#include "platform/Platform_Window.h"

// A region of 0 or below, as before the window has a size, falls back to 640 x 480.
void InWindow_Size(int& width, int& height) {
    width = GR_Window_GetRegionWidth();
    height = GR_Window_GetRegionHeight();
    if (width < 1) width = 640;
    if (height < 1) height = 480;
}

namespace {

// The projection matches the picture's size, so the texture covers the region pixel for pixel.
// Without a device nothing is drawn and `texture` stays -1. Ending the frame and starting the next
// leaves a frame open for whatever draws after.
void Present(const TBitmap& picture, int& texture, bool upload) {
    if (!GR_D3D_Device) return;
    if (texture < 0) texture = GR_Texture_CreateFromPixels(picture.width, picture.height, picture.pixels.data());
    else if (upload) GR_Texture_SetData(texture, picture.pixels.data());
    GR_D3D_Set_Viewport(0, 0, picture.width, picture.height);
    GR_D3D_Set_Projection(0, 0, picture.width, picture.height, 0);
    GR_Texture_DrawSimple(texture, 0, 0);
    GR_D3D_Finish_Frame();
    GR_D3D_Start_Frame();
}

}  // namespace

void InWindow_Run(const std::function<void(TBitmap&)>& paint, const std::function<bool()>& repaint,
                  const std::function<bool()>& ended, bool endsByItself) {
    int w = 0, h = 0;
    InWindow_Size(w, h);
    TBitmap picture(w, h);
    paint(picture);
    int texture = -1;
    Present(picture, texture, true);
    TApplication& app = Application();
    const TGameWindow* window = GR_Window_GetForm();
    // Asked to stop (a termination signal): the showing ends.
    while (!ended() && !app.Terminated() && !app.QuitRequested()) {
        // Checked on each pass because scripted input can run out: a headless wait with no delay
        // then stops instead of waiting for ever.
        const bool canEnd = endsByItself || Dialog_HaveDisplay() || InputScript_Pending();
        if (!canEnd) break;
        InputScript_PushNext(window);
        app.WaitMessages(30);
        // Checked again after the wait, so a key or click that ended the showing does not cost one
        // more paint.
        if (ended()) break;
        const bool changed = repaint();
        if (changed) paint(picture);
        Present(picture, texture, changed);
    }
    if (texture >= 0) GR_Texture_Free(texture);
}
