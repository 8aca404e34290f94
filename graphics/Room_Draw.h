#pragma once
#include <string>
// Drawing the current room once per step: the views follow their instances,
// each visible view is drawn into its port (room colour, backgrounds, then
// instances, tiles and particle systems merged by depth with larger depths
// first, foregrounds, the cursor sprite), and the caption shows the room's
// caption with score, lives and health. Also sizes the drawing region and
// the window from the room when it starts.

// Moves every followed view and records the views for mouse mapping.
void Room_UpdateViews();
// Draws the content of the current room that lies in the room rectangle
// (left, top, right, bottom) into the current viewport and projection.
void Room_DrawView(int left, int top, int right, int bottom);
// The whole frame of the current room, inside the open scene.
void Room_DrawAll();
// The drawing region and the window size from the current room.
void Room_UpdateWindowSize();
// The window caption for the current room and run state.
std::string Room_Caption();
// view_current: the view being drawn, 0 outside the drawing.
extern int Room_ViewCurrent;
