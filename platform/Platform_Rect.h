#pragma once
// TRect: a rectangle given by its edges (Left, Top, Right, Bottom). Whether
// Right and Bottom are inside or outside is up to each user and said there.

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
