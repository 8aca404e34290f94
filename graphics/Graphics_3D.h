#pragma once
// 3D mode and the current depth, read by every 2D drawing.

// Whether 3D mode is on (z-buffer, alpha test, perspective views).
extern bool GR_3D_Mode;
// The z of every 2D vertex and quad: 0 outside 3D mode.
extern double GR_3D_Depth;
