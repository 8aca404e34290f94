/*
 * Thin display and mouse calls over the platform display-mode functions: the getters read fields
 * of the current mode, and the setters build a TDisplayMode in which 0 keeps the current value.
 * Mode changes go through the game window when one exists.
 */
#include "graphics/Graphics_Display.h"

#include "graphics/Graphics_Window.h"
#include "platform/Platform_Window.h"

int Display_GetWidth() { return Display_CurrentMode().width; }
int Display_GetHeight() { return Display_CurrentMode().height; }
int Display_GetFrequency() { return Display_CurrentMode().frequency; }
int Display_GetColorDepth() { return Display_CurrentMode().depth; }

bool Display_TestAll(int width, int height, int frequency, int depth) {
    return Display_HasMode(TDisplayMode{width, height, frequency, depth});
}

// Without a game window the mode is only tested, not set, so the answer just tells whether the
// display offers it.
bool Display_SetAll(int width, int height, int frequency, int depth) {
    TGameWindow* form = GR_Window_GetForm();
    if (!form) return Display_HasMode(TDisplayMode{width, height, frequency, depth});
    return Display_SetMode(*form, TDisplayMode{width, height, frequency, depth});
}

void Display_SetSize(int width, int height) { Display_SetAll(width, height, 0, 0); }
void Display_SetFrequency(int frequency) { Display_SetAll(0, 0, frequency, 0); }
void Display_SetColorDepth(int depth) { Display_SetAll(0, 0, 0, depth); }
void Display_Restore() { Display_RestoreMode(GR_Window_GetForm()); }

int Display_MouseGetX() {
    int x, y;
    Display_GetMouse(x, y);
    return x;
}

int Display_MouseGetY() {
    int x, y;
    Display_GetMouse(x, y);
    return y;
}

void Display_MouseSet(int x, int y) { Display_SetMouse(x, y); }
