#pragma once
// The display: its size, refresh rate and colour depth, display-mode tests
// and changes, and the mouse cursor in screen coordinates.
//
// A mode change is used while the game window is full screen (the display
// shows the desktop mode again when the window leaves full screen or the
// program ends). Colour depth 24 as the X server reports it counts as 32.

int Display_GetWidth();
int Display_GetHeight();
int Display_GetFrequency();
int Display_GetColorDepth();
// Each value > 0 is asked for; the others keep the current one.
bool Display_TestAll(int width, int height, int frequency, int depth);
bool Display_SetAll(int width, int height, int frequency, int depth);
void Display_SetSize(int width, int height);
void Display_SetFrequency(int frequency);
void Display_SetColorDepth(int depth);
void Display_Restore();
int Display_MouseGetX();
int Display_MouseGetY();
void Display_MouseSet(int x, int y);
