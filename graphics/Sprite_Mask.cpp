/*
 * Implements TMask, a collision mask stored as bits: each row holds i_stride 64-bit words, and bit
 * x&63 of word x>>6 marks cell x solid. Build turns 32-bit pixels into cells by alpha, a full box,
 * or an ellipse or diamond inside the box. Merge combines frames into a shared mask, and
 * LoadFromStream and SaveToStream move cells to and from the data format. The collision tests map
 * room pixels back to mask cells through Placement when a sprite is scaled or rotated; otherwise
 * they compare whole 64-cell runs via RowBits.
 */
#include "graphics/Sprite_Mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "platform/Platform_Exception.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// floor of a real as a cell index; NaN and huge values land outside any mask.
inline int64_t FloorCell(double v) {
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(v > -4e18 && v < 4e18)) return -1;
    return static_cast<int64_t>(std::floor(v));
}

// Example: box {0, 0, 9, 9} gives cx 4.5 and rx 5, so pixel 0 has ex -0.9 and lies inside. The
// +0.5 makes the end columns count. Kind 2 is an ellipse, any other kind a diamond. An inverted
// box makes rx or ry not positive, so nothing is inside.
bool InsideShape(int kind, const TRect& b, int x, int y) {
    const double cx = (b.Left + b.Right) / 2.0;
    const double rx = cx - b.Left + 0.5;
    const double cy = (b.Top + b.Bottom) / 2.0;
    const double ry = cy - b.Top + 0.5;
    if (!(rx > 0 && ry > 0)) return false;
    const double ex = (x - cx) / rx;
    const double ey = (y - cy) / ry;
    if (kind == 2) return ex * ex + ey * ey < 1;
    return std::abs(ex) + std::abs(ey) < 1;
}

// How a room pixel maps into one placed mask.
struct Placement {
    enum Form { Plain, Scaled, Rotated } form;
    int64_t x, y, xo, yo;
    double sx, sy, c, s;

    // The angle is negated because the mapping runs from room back to mask, undoing the sprite's
    // rotation.
    Placement(Form f, int x1, int y1, int xo1, int yo1, double scx, double scy, double angle)
        : form(f), x(x1), y(y1), xo(xo1), yo(yo1), sx(scx), sy(scy), c(1), s(0) {
        if (form == Rotated) {
            c = std::cos(-angle * kPi / 180);
            s = std::sin(-angle * kPi / 180);
        }
    }

    bool Solid(const TMask& m, int64_t px, int64_t py) const {
        const int64_t dx = px - x;
        const int64_t dy = py - y;
        switch (form) {
        // Integer only. Placed at x 100 with origin 8, room pixel 106 is cell 14.
        case Plain: return m.Cell(dx + xo, dy + yo);
        case Scaled:
            // Placed at x 100 with origin 8 and sx 2, room pixel 106 gives 6/2+8, which is cell
            // 11.
            return m.Cell(FloorCell(static_cast<double>(dx) / sx + static_cast<double>(xo)),
                          FloorCell(static_cast<double>(dy) / sy + static_cast<double>(yo)));
        case Rotated: break;
        }
        return SolidReal(m, static_cast<double>(dx), static_cast<double>(dy));
    }

    // Rotation form with a real offset from the placement.
    bool SolidReal(const TMask& m, double dx, double dy) const {
        // Rotates the offset back, then divides by the scale. With angle 0, c is 1 and s is 0,
        // which matches the Scaled form.
        return m.Cell(FloorCell(static_cast<double>(xo) + (dx * c + dy * s) / sx),
                      FloorCell(static_cast<double>(yo) + (dy * c - dx * s) / sy));
    }
};

TRect Intersect(const TRect& a, const TRect& b) {
    // The result may be inverted, which callers treat as no overlap.
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

// Shifting a 64-bit value by 64 is undefined, hence the special case. n 36 gives the low 36 bits
// set.
inline uint64_t LowBits(int64_t n) { return n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1); }

}  // namespace

TMask::TMask(const TBitmap32* bm, int bbmode, TRect bbox, int kind, int tolerance) {
    // A null or zero-size bitmap skips Build, so the mask keeps its member defaults.
    if (bm != nullptr && bm->Width() > 0 && bm->Height() > 0)
        Build(bm->Width(), bm->Height(), bm->Data(), bbmode, bbox, kind, tolerance);
}

TMask::TMask(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance) {
    if (pixels != nullptr && w > 0 && h > 0) Build(w, h, pixels, bbmode, bbox, kind, tolerance);
}

void TMask::Allocate(int w, int h) {
    i_w = std::max(w, 0);
    i_h = std::max(h, 0);
    // Rounds up to whole words: width 100 needs 2 words per row.
    i_stride = static_cast<int>((int64_t(i_w) + 63) / 64);
    i_bits.assign(static_cast<std::size_t>(i_stride) * static_cast<std::size_t>(i_h), 0);
}

void TMask::SetCell(int x, int y, bool v) {
    // Cells outside the mask are ignored, so callers need no bounds checks.
    if (x < 0 || y < 0 || x >= i_w || y >= i_h) return;
    uint64_t& word = i_bits[static_cast<std::size_t>(y) * i_stride + static_cast<std::size_t>(x >> 6)];
    const uint64_t bit = uint64_t(1) << (x & 63);
    if (v) word |= bit;
    else word &= ~bit;
}

void TMask::Build(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance) {
    Allocate(w, h);
    // The top byte of each pixel is compared with tolerance.
    auto alpha = [&](int x, int y) { return static_cast<int>(pixels[static_cast<std::size_t>(y) * w + x] >> 24); };
    if (bbmode == 0) {
        // Starts inverted. If no pixel exceeds tolerance, the box stays inverted ({w-1, h-1, 0,
        // 0}) and the cell loop below sets nothing.
        i_bbox = TRect{w - 1, h - 1, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (alpha(x, y) > tolerance) {
                    i_bbox.Left = std::min(i_bbox.Left, x);
                    i_bbox.Right = std::max(i_bbox.Right, x);
                    i_bbox.Top = std::min(i_bbox.Top, y);
                    i_bbox.Bottom = std::max(i_bbox.Bottom, y);
                }
    } else if (bbmode == 1) {
        i_bbox = TRect{0, 0, w - 1, h - 1};
    } else {
        // A given box is clamped into the bitmap, though it may still be inverted.
        i_bbox = TRect{std::clamp(bbox.Left, 0, w - 1), std::clamp(bbox.Top, 0, h - 1),
                       std::clamp(bbox.Right, 0, w - 1), std::clamp(bbox.Bottom, 0, h - 1)};
    }
    const TRect b = i_bbox;
    // Cells are set only inside the box: kind 0 by alpha, kind 1 all, kinds 2 and 3 by shape, and
    // any other kind none.
    for (int y = std::max(b.Top, 0); y <= std::min(b.Bottom, h - 1); ++y)
        for (int x = std::max(b.Left, 0); x <= std::min(b.Right, w - 1); ++x) {
            bool v = false;
            switch (kind) {
            case 0: v = alpha(x, y) > tolerance; break;
            case 1: v = true; break;
            case 2:
            case 3: v = InsideShape(kind, b, x, y); break;
            default: break;
            }
            if (v) SetCell(x, y, true);
        }
}

void TMask::Merge(const TBitmap32* bm, int bbmode, TRect bbox, int kind, int tolerance) {
    if (bm == nullptr) Merge(0, 0, nullptr, bbmode, bbox, kind, tolerance);
    else Merge(bm->Width(), bm->Height(), bm->Data(), bbmode, bbox, kind, tolerance);
}

void TMask::Merge(int w, int h, const uint32_t* pixels, int bbmode, TRect bbox, int kind, int tolerance) {
    // The other frame is built at its own size with the same settings.
    const TMask other(w, h, pixels, bbmode, bbox, kind, tolerance);
    const TRect u{std::min(i_bbox.Left, other.i_bbox.Left), std::min(i_bbox.Top, other.i_bbox.Top),
                  std::max(i_bbox.Right, other.i_bbox.Right), std::max(i_bbox.Bottom, other.i_bbox.Bottom)};
    i_bbox = u;
    if (kind == 0) {
        const int cw = std::min(i_w, other.i_w);
        const int ch = std::min(i_h, other.i_h);
        const int words = (cw + 63) / 64;
        for (int y = 0; y < ch; ++y)
            for (int i = 0; i < words; ++i) {
                // Only the area both masks share is ORed. In the last word, bits past the common
                // width are masked off: width 100 keeps the low 36 bits of word 1.
                const uint64_t keep = (i == words - 1) ? LowBits(cw - i * 64) : ~uint64_t(0);
                i_bits[static_cast<std::size_t>(y) * i_stride + i] |=
                    other.i_bits[static_cast<std::size_t>(y) * other.i_stride + i] & keep;
            }
        return;
    }
    // For kinds 1 to 3 the whole union box is refilled, so an ellipse or diamond spans every
    // frame's box rather than OR-ing each one.
    for (int y = std::max(u.Top, 0); y <= std::min(u.Bottom, i_h - 1); ++y)
        for (int x = std::max(u.Left, 0); x <= std::min(u.Right, i_w - 1); ++x)
            SetCell(x, y, (kind == 2 || kind == 3) ? InsideShape(kind, u, x, y) : true);
}

// Layout: version, width, height, box as Left, Right, Bottom, Top, then one 4-byte value per cell,
// row by row, where a positive value marks a solid cell.
bool TMask::LoadFromStream(CStream& str) {
    if (str.ReadInteger() != kVersionMask) return false;
    const int32_t w = str.ReadInteger();
    const int32_t h = str.ReadInteger();
    TRect box;
    box.Left = str.ReadInteger();
    box.Right = str.ReadInteger();
    box.Bottom = str.ReadInteger();
    box.Top = str.ReadInteger();
    if (w < 0 || h < 0) throw EReadError("Bad mask size");
    const int64_t cells = int64_t(w) * int64_t(h);
    // The cell data must fit in what remains: a 10x10 mask needs 400 bytes.
    if (cells > str.Remaining() / 4) throw EReadError("Mask larger than its data");
    const std::size_t pos = static_cast<std::size_t>(str.Position());
    const uint8_t* p = str.Data() + pos;
    Allocate(w, h);
    i_bbox = box;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            int32_t v;
            // Reading straight from the buffer with memcpy avoids unaligned access and takes the
            // bytes in host order.
            std::memcpy(&v, p, 4);
            if (v > 0) SetCell(x, y, true);
        }
    // The cells were read from the buffer, not through the stream, so the position is moved past
    // them here.
    str.SetPosition(static_cast<int64_t>(pos) + cells * 4);
    return true;
}

void TMask::SaveToStream(CStream& str) const {
    // The fields go in the same order LoadFromStream reads them.
    str.WriteInteger(kVersionMask);
    str.WriteInteger(i_w);
    str.WriteInteger(i_h);
    str.WriteInteger(i_bbox.Left);
    str.WriteInteger(i_bbox.Right);
    str.WriteInteger(i_bbox.Bottom);
    str.WriteInteger(i_bbox.Top);
    for (int y = 0; y < i_h; ++y)
        for (int x = 0; x < i_w; ++x) str.WriteBoolean(Cell(x, y));
}

// Returns the 64 cells starting at column x, with bit 0 for column x; cells outside the row come
// back as 0.
uint64_t TMask::RowBits(int y, int64_t x) const {
    if (y < 0 || y >= i_h || x >= i_w || x <= -64) return 0;
    const uint64_t* row = i_bits.data() + static_cast<std::size_t>(y) * i_stride;
    // For negative x, the shift leaves the low -x bits 0: x -3 gives row[0] << 3, with columns -3
    // to -1 empty.
    if (x < 0) return row[0] << (-x);
    const int64_t i = x >> 6;
    const int shift = static_cast<int>(x & 63);
    uint64_t v = row[i] >> shift;
    // A run that straddles two words takes its high part from the next word. x 70 gives row[1] >>
    // 6 combined with row[2] << 58.
    if (shift != 0 && i + 1 < i_stride) v |= row[i + 1] << (64 - shift);
    return v;
}

bool TMask::RowAny(int y, int x0, int x1) const {
    for (int64_t x = x0; x <= x1; x += 64)
        if (RowBits(y, x) & LowBits(x1 - x + 1)) return true;
    return false;
}

bool TMask::CollisionMask(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scale1x, double scale1y,
                          double angle1, const TMask* msk, const TRect& bb2, int x2, int y2, int xo2, int yo2,
                          double scale2x, double scale2y, double angle2) const {
    if (msk == nullptr) return false;
    const TRect r = Intersect(bb1, bb2);
    if (r.Left > r.Right || r.Top > r.Bottom) return false;

    // Without scaling or rotation, the masks can be compared 64 columns at a time.
    if (scale1x == 1 && scale1y == 1 && scale2x == 1 && scale2y == 1 && angle1 == 0 && angle2 == 0) {
        // Room columns where both masks have cells, then 64 columns at a time.
        const int64_t left = std::max<int64_t>({r.Left, int64_t(x1) - xo1, int64_t(x2) - xo2});
        const int64_t right =
            std::min<int64_t>({r.Right, int64_t(x1) - xo1 + i_w - 1, int64_t(x2) - xo2 + msk->i_w - 1});
        const int64_t top = std::max<int64_t>({r.Top, int64_t(y1) - yo1, int64_t(y2) - yo2});
        const int64_t bottom =
            std::min<int64_t>({r.Bottom, int64_t(y1) - yo1 + i_h - 1, int64_t(y2) - yo2 + msk->i_h - 1});
        for (int64_t y = top; y <= bottom; ++y) {
            // Converts a room row to each mask's row: with y1 20 and origin 5, room row 15 is mask
            // row 0.
            const int row1 = static_cast<int>(y - y1 + yo1);
            const int row2 = static_cast<int>(y - y2 + yo2);
            for (int64_t x = left; x <= right; x += 64) {
                const uint64_t a = RowBits(row1, x - x1 + xo1);
                const uint64_t b = msk->RowBits(row2, x - x2 + xo2);
                // LowBits drops columns past right in the last run. Columns beyond either mask are
                // already 0 from RowBits.
                if (a & b & LowBits(right - x + 1)) return true;
            }
        }
        return false;
    }
    // Any rotation switches both placements to the Rotated form, which also handles scale.
    // Otherwise every pixel in the intersection is tested through the Scaled form.
    const Placement::Form form = (angle1 != 0 || angle2 != 0) ? Placement::Rotated : Placement::Scaled;
    const Placement p1(form, x1, y1, xo1, yo1, scale1x, scale1y, angle1);
    const Placement p2(form, x2, y2, xo2, yo2, scale2x, scale2y, angle2);
    for (int64_t x = r.Left; x <= r.Right; ++x)
        for (int64_t y = r.Top; y <= r.Bottom; ++y)
            if (p1.Solid(*this, x, y) && p2.Solid(*msk, x, y)) return true;
    return false;
}

// The box is not used; the single point is simply mapped into the mask.
bool TMask::CollisionPoint(const TRect&, int x1, int y1, int xo1, int yo1, double scalex, double scaley, double angle,
                           int x, int y) const {
    const Placement p(angle == 0 ? Placement::Scaled : Placement::Rotated, x1, y1, xo1, yo1, scalex, scaley, angle);
    return p.Solid(*this, x, y);
}

bool TMask::CollisionRectangle(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley,
                               double angle, const TRect& rr) const {
    const TRect r = Intersect(bb1, rr);
    if (r.Left > r.Right || r.Top > r.Bottom) return false;
    if (scalex == 1 && scaley == 1 && angle == 0) {
        const int64_t left = std::max<int64_t>(r.Left, int64_t(x1) - xo1);
        const int64_t right = std::min<int64_t>(r.Right, int64_t(x1) - xo1 + i_w - 1);
        const int64_t top = std::max<int64_t>(r.Top, int64_t(y1) - yo1);
        const int64_t bottom = std::min<int64_t>(r.Bottom, int64_t(y1) - yo1 + i_h - 1);
        // Only the column range needs a check, because an empty row range makes the loop below run
        // zero times.
        if (left > right) return false;
        for (int64_t y = top; y <= bottom; ++y)
            if (RowAny(static_cast<int>(y - y1 + yo1), static_cast<int>(left - x1 + xo1),
                       static_cast<int>(right - x1 + xo1)))
                return true;
        return false;
    }
    // The Rotated form with angle 0 reduces to plain scaling.
    const Placement p(Placement::Rotated, x1, y1, xo1, yo1, scalex, scaley, angle);
    for (int64_t x = r.Left; x <= r.Right; ++x)
        for (int64_t y = r.Top; y <= r.Bottom; ++y)
            if (p.Solid(*this, x, y)) return true;
    return false;
}

bool TMask::CollisionEllipse(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley,
                             double angle, const TRect& rr) const {
    const double cx = (double(rr.Left) + rr.Right) / 2;
    const double cy = (double(rr.Top) + rr.Bottom) / 2;
    // rr encloses the ellipse: {0, 0, 10, 4} gives centre (5, 2) and radii 5 and 2.
    const double rx = (double(rr.Right) - rr.Left) / 2;
    const double ry = (double(rr.Bottom) - rr.Top) / 2;
    // A flat ellipse has no inside pixels by the formula; its callers test it as a rectangle.
    if (!(rx > 0 && ry > 0)) return CollisionRectangle(bb1, x1, y1, xo1, yo1, scalex, scaley, angle, rr);
    const TRect r = Intersect(bb1, rr);
    const bool plain = scalex == 1 && scaley == 1 && angle == 0;
    // The integer Plain form is used when nothing is scaled or rotated.
    const Placement p(plain ? Placement::Plain : Placement::Rotated, x1, y1, xo1, yo1, scalex, scaley, angle);
    for (int64_t x = r.Left; x <= r.Right; ++x) {
        const double ex = (x - cx) / rx;
        for (int64_t y = r.Top; y <= r.Bottom; ++y) {
            const double ey = (y - cy) / ry;
            if (ex * ex + ey * ey <= 1 && p.Solid(*this, x, y)) return true;
        }
    }
    return false;
}

bool TMask::CollisionLine(const TRect& bb1, int x1, int y1, int xo1, int yo1, double scalex, double scaley,
                          double angle, int xl, int yl, int xr, int yr) const {
    // A horizontal or vertical line is tested as a rectangle one pixel thick: (3, 5) to (9, 5)
    // becomes {3, 5, 9, 5}.
    if (xl == xr || yl == yr)
        return CollisionRectangle(bb1, x1, y1, xo1, yo1, scalex, scaley, angle,
                                  TRect{std::min(xl, xr), std::min(yl, yr), std::max(xl, xr), std::max(yl, yr)});
    const Placement p(Placement::Rotated, x1, y1, xo1, yo1, scalex, scaley, angle);
    const int64_t dxl = int64_t(xr) - xl;
    const int64_t dyl = int64_t(yr) - yl;
    // For a steep line, y steps one room row at a time, limited to bb1's rows.
    if (std::abs(dxl) < std::abs(dyl)) {
        int64_t xa = xl, ya = yl, xb = xr, yb = yr;
        if (ya > yb) {
            std::swap(xa, xb);
            std::swap(ya, yb);
        }
        for (int64_t y = std::max<int64_t>(bb1.Top, ya); y <= std::min<int64_t>(bb1.Bottom, yb); ++y) {
            // The exact x on the line is passed to SolidReal without rounding. From (0, 0) to (2,
            // 10), row 5 gives x 1.0.
            const double px = double(xa) + double(y - ya) * double(xb - xa) / double(yb - ya);
            if (p.SolidReal(*this, px - x1, double(y - y1))) return true;
        }
        return false;
    }
    int64_t xa = xl, ya = yl, xb = xr, yb = yr;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // For a shallow line, x steps one room column at a time, limited to bb1's columns. From (0, 0)
    // to (10, 2), column 5 gives y 1.0.
    for (int64_t x = std::max<int64_t>(bb1.Left, xa); x <= std::min<int64_t>(bb1.Right, xb); ++x) {
        const double py = double(ya) + double(x - xa) * double(yb - ya) / double(xb - xa);
        if (p.SolidReal(*this, double(x - x1), py - y1)) return true;
    }
    return false;
}
