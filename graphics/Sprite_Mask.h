#pragma once
// TMask: the per-pixel collision shape of one sprite image, and the precise
// collision tests of placed masks against another mask, a point, a rectangle,
// an ellipse and a segment.
//
// Cells are kept as bits, row by row (one row = `i_stride` 64-bit words, bit x
// of a row is cell (x, y)); bits beyond the width are always 0. A placed mask
// is the mask's image drawn with its origin (xo, yo) at the room position
// (x, y), scaled by (sx, sy) and rotated by `angle` degrees counter-clockwise.
#include <cstdint>
#include <vector>

#include "platform/Platform_Rect.h"

class CStream;
class TBitmap32;

class TMask {
public:
    // Empty mask: 0 x 0, box (0, 0, 0, 0).
    TMask() = default;
    TMask(const TMask&) = default;
    TMask& operator=(const TMask&) = default;
    // The mask of an image. bbmode: 0 automatic (pixels with alpha above
    // `tolerance`), 1 the full image, anything else the given box clipped to
    // the image. kind: 0 precise, 1 rectangle, 2 ellipse, 3 diamond; any other
    // kind leaves every cell false. A nil bitmap gives an empty mask.
    TMask(const TBitmap32* bm, int bbmode, TRect bbox, int kind, int tolerance);
    // The same from raw 0xAARRGGBB pixels, row-major, w * h of them.
    TMask(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance);

    // Adds another image: the box becomes the union of both boxes; kind 0 ors
    // the cells over the common size, kinds 2 and 3 redraw the ellipse or
    // diamond of the union box, kind 1 (and any other) fills the union box.
    void Merge(const TBitmap32* bm, int bbmode, TRect bbox, int kind, int tolerance);
    void Merge(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance);

    // Reads the stored form (version 800, size, box as left, right, bottom,
    // top, then width x height booleans row by row). False, with the mask
    // unchanged, on another version. Throws EReadError when the data end early
    // or a size is negative or larger than the bytes that remain.
    bool LoadFromStream(CStream& str);
    // Writes the same form (used by the tools that make game data).
    void SaveToStream(CStream& str) const;

    int Width() const { return i_w; }
    int Height() const { return i_h; }
    const TRect& BoundingBox() const { return i_bbox; }
    // Cell (x, y); false outside the mask.
    bool Cell(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= i_w || y >= i_h) return false;
        return (i_bits[static_cast<std::size_t>(y) * i_stride + static_cast<std::size_t>(x >> 6)] >> (x & 63)) & 1u;
    }
    void SetCell(int x, int y, bool v);

    // The tests. bb1, bb2: the instances' boxes in room pixels (inclusive);
    // (x1, y1) the instance position, (xo1, yo1) the sprite origin, scales
    // negative for a mirrored image, angles in degrees. They never fail:
    // cells outside the mask are not solid, an empty intersection gives false.
    bool CollisionMask(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scale1x, double scale1y,
                       double angle1, const TMask* msk, const TRect& bb2, int x2, int y2, int xo2, int yo2,
                       double scale2x, double scale2y, double angle2) const;
    // bb1 is not consulted: the caller has tested the point against it.
    bool CollisionPoint(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley, double angle,
                        int x, int y) const;
    bool CollisionRectangle(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley,
                            double angle, const TRect& rr) const;
    // The ellipse inscribed in rr (rr of positive width and height).
    bool CollisionEllipse(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley,
                          double angle, const TRect& rr) const;
    // The segment from (xl, yl) to (xr, yr).
    bool CollisionLine(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley, double angle,
                       int xl, int yl, int xr, int yr) const;

private:
    void Allocate(int w, int h);
    void Build(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance);
    // Any solid cell in row y, columns x0..x1 (already clipped to the mask).
    bool RowAny(int y, int x0, int x1) const;
    // 64 cells of row y starting at column x (x may be negative; cells
    // outside the row read as 0).
    uint64_t RowBits(int y, int64_t x) const;

    int i_w = 0;
    int i_h = 0;
    TRect i_bbox{0, 0, 0, 0};
    int i_stride = 0;  // 64-bit words per row
    std::vector<uint64_t> i_bits;
};
