#pragma once
// The graphics family of built-in functions: display and window, drawing
// (frame, colours, blending, shapes, primitives, textures), text, sprite and
// background drawing, tiles and surfaces. Function_Graphics_Register adds the
// family's rows in this order, each group from its own table:
//   display and window, drawing, text/sprite/background, tiles and surfaces.
// Every handler converts its arguments (integers rounded ties-to-even,
// booleans true at 0.5, coordinates unrounded), checks the resource it names
// and calls the graphics engine; the handlers keep no state of their own.
#include <string>

#include "script/Code_Main.h"

// The rows of each group, appended to the function table in the group's order.
void Function_Graphics_AddWindow();       // display, window, region, mouse
void Function_Graphics_AddDrawing();      // screen and frame .. textures
void Function_Graphics_AddText();         // fonts and text, sprites, backgrounds
void Function_Graphics_AddTileSurface();  // tiles, surfaces

// The text draw_text shows for a value: a string as it is; an integral real
// as its digits; any other real with two decimals (scientific beyond 10
// digits before the point), the decimal point being `separator`.
std::string Function_Graphics_ValueText(const RValue& v, char separator);

// The room rectangle the current projection shows (x1, y1, x2, y2), from the
// device's world, view and projection transforms at the current depth. False
// when there is no device or the transforms are not a flat 2D mapping (3D
// perspective): then every part of the room may be visible.
bool Function_Graphics_VisibleRect(double& x1, double& y1, double& x2, double& y2);

// The rectangle (x, y, w, h) that the tiled forms cover: the current room
// (the region before the first room), cut down to what the current
// projection shows, widened by mx, my so that every tile reaching into the
// view is still drawn. False when nothing of it shows.
bool Function_Graphics_TiledArea(double mx, double my, double& x, double& y, double& w, double& h);
