/*
 * Whole-image pixel edits on a TBitmap32, working in place on Data() in row-major order, plus
 * building gradient images. Each edit except BM32_SetAlphaFromBitmap returns at once on a null or
 * empty bitmap. BM32_CreateGradient fills a new bitmap with col1 and then draws layers of shapes
 * through GradientCanvas. Later layers overwrite earlier ones, so the drawing order sets the
 * result.
 */
#include "graphics/BM32_Misc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/BM32_Bitmap.h"
#include "script/Code_Main.h"

// The bitmap is made opaque only when every alpha is 0; one pixel with any alpha leaves it
// unchanged.
void BM32_TestAlpha(TBitmap32* bm) {
    if (bm == nullptr || bm->Empty()) return;
    TColor32* p = bm->Data();
    const std::size_t n = static_cast<std::size_t>(bm->Width()) * bm->Height();
    for (std::size_t i = 0; i < n; ++i)
        if ((p[i] >> 24) != 0) return;
    for (std::size_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
}

void BM32_ReplaceColor(TBitmap32* bm, TColor32 colfrom, TColor32 colto, int tolerance, bool comparealpha,
                       bool setalpha) {
    if (bm == nullptr || bm->Empty()) return;
    TColor32* p = bm->Data();
    const std::size_t n = static_cast<std::size_t>(bm->Width()) * bm->Height();
    // Bytes 0..2 are blue, green and red; comparealpha adds byte 3 to the test.
    const int channels = comparealpha ? 4 : 3;
    // With setalpha the matched pixel becomes colto entirely. Without it the pixel keeps its alpha
    // and takes colto's colour: 0x80112233 with colto 0xFF445566 gives 0x80445566.
    const TColor32 keep = setalpha ? 0 : 0xFF000000u;
    for (std::size_t i = 0; i < n; ++i) {
        bool near = true;
        for (int k = 0; k < channels && near; ++k) {
            const int a = static_cast<int>((p[i] >> (8 * k)) & 0xFF);
            const int b = static_cast<int>((colfrom >> (8 * k)) & 0xFF);
            // Tolerance applies to each channel on its own, not to a sum; a negative tolerance
            // matches nothing.
            near = std::abs(a - b) <= tolerance;
        }
        if (near) p[i] = (p[i] & keep) | (colto & ~keep);
    }
}

void BM32_RemoveColor(TBitmap32* bm, TColor32 col, int tolerance) {
    // Matching pixels keep their colour and get alpha 0; the alpha of col is not compared.
    BM32_ReplaceColor(bm, col, col & 0x00FFFFFFu, tolerance, false, true);
}

void BM32_RemoveBackground(TBitmap32* bm, int tolerance) {
    if (bm == nullptr || bm->Empty()) return;
    // The bottom-left pixel is taken as the background colour.
    BM32_RemoveColor(bm, bm->GetPixel(0, bm->Height() - 1), tolerance);
}

void BM32_SmoothEdges(TBitmap32* bm) {
    if (bm == nullptr || bm->Empty()) return;
    const int w = bm->Width(), h = bm->Height();
    TColor32* p = bm->Data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Each fully transparent pixel takes 32 alpha from every pixel in its 3 x 3 block that
            // has at least 32. The work is in place: a pixel brought down to 0 before the scan
            // reaches it then counts as transparent itself.
            if ((p[static_cast<std::size_t>(y) * w + x] >> 24) != 0) continue;
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx) {
                    TColor32& q = p[static_cast<std::size_t>(yy) * w + xx];
                    if ((q >> 24) >= 32) q -= 32u << 24;
                }
            }
        }
    }
}

void BM32_MakeOpaque(TBitmap32* bm) {
    if (bm == nullptr || bm->Empty()) return;
    TColor32* p = bm->Data();
    const std::size_t n = static_cast<std::size_t>(bm->Width()) * bm->Height();
    // Only alpha changes; colour bytes stay.
    for (std::size_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
}

void BM32_FillTransparentColors(TBitmap32* bm) {
    if (bm == nullptr || bm->Empty()) return;
    const int w = bm->Width(), h = bm->Height();
    TColor32* p = bm->Data();
    const int dx[4] = {-1, 1, 0, 0};
    const int dy[4] = {0, 0, -1, 1};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            TColor32& c = p[static_cast<std::size_t>(y) * w + x];
            // A transparent pixel takes the colour of its first non-transparent neighbour in the
            // order left, right, up, down, and its alpha stays 0. Filled pixels therefore never
            // pass colour on.
            if ((c >> 24) != 0) continue;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const TColor32 n = p[static_cast<std::size_t>(ny) * w + nx];
                if ((n >> 24) == 0) continue;
                c = n & 0x00FFFFFFu;
                break;
            }
        }
    }
}

void BM32_SetAlphaFromBitmap(TBitmap32* bm, const TBitmap32* src) {
    if (bm == nullptr || src == nullptr) return;
    // Only the overlap of the two sizes is touched.
    const int w = std::min(bm->Width(), src->Width());
    const int h = std::min(bm->Height(), src->Height());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TColor32 s = src->GetPixel(x, y);
            // Alpha becomes the mean of the source's red, green and blue: white gives 255, pure
            // red 85.
            const uint32_t a = (((s >> 16) & 0xFF) + ((s >> 8) & 0xFF) + (s & 0xFF)) / 3;
            bm->SetPixel(x, y, (bm->GetPixel(x, y) & 0x00FFFFFFu) | (a << 24));
        }
    }
}

// Like BM32_MergeColor but computed directly on the three low bytes; the top byte is 0 and f is
// not clamped.
TColor BM32_GradientColor(TColor c1, TColor c2, double f) {
    uint32_t out = 0;
    for (int sh = 0; sh < 24; sh += 8) {
        const double a = (c1 >> sh) & 0xFF;
        const double b = (c2 >> sh) & 0xFF;
        out |= (static_cast<uint32_t>(Value_RoundInt64((1 - f) * a + f * b)) & 0xFF) << sh;
    }
    return out;
}

namespace {

// The platform canvas's primitives on an opaque image: lines without their end
// point, rectangles and ellipses by their bounding box with right and bottom
// excluded, pen and brush of one colour.
class GradientCanvas {
public:
    // Holds a reference, so the bitmap must outlive the canvas.
    explicit GradientCanvas(TBitmap32& bm) : c_bm(bm) {}

    // Bresenham steps; the end point is never drawn, so a zero-length line draws nothing.
    // Off-bitmap points are skipped one by one.
    void Line(long long x0, long long y0, long long x1, long long y1, TColor col) {
        const TColor32 c = BM32_ColorToColor32(col, 255);
        const long long dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
        const long long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        long long err = dx + dy;
        const long long w = c_bm.Width(), h = c_bm.Height();
        while (x0 != x1 || y0 != y1) {
            if (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h) c_bm.SetPixel(static_cast<int>(x0), static_cast<int>(y0), c);
            const long long e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    void FillRect(long long l, long long t, long long r, long long b, TColor col) {
        // Right and bottom are exclusive; an empty or inverted box draws nothing, before and after
        // clipping.
        if (r <= l || b <= t) return;
        l = std::max(0LL, l);
        t = std::max(0LL, t);
        r = std::min<long long>(c_bm.Width(), r);
        b = std::min<long long>(c_bm.Height(), b);
        if (r <= l || b <= t) return;
        c_bm.FillRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t),
                      BM32_ColorToColor32(col, 255), 0);
    }

    // A pixel belongs to the ellipse when its centre lies inside the ellipse
    // inscribed in the box; each row is filled as one span.
    void FillEllipse(long long l, long long t, long long r, long long b, TColor col) {
        if (r <= l || b <= t) return;
        const TColor32 c = BM32_ColorToColor32(col, 255);
        // Example: box 0..4 gives cx = 2, rx = 2. Row 0 has fy = -0.75 and half of about 1.32, so
        // it fills x = 1..2.
        const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
        const double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
        const long long y0 = std::max(0LL, t), y1 = std::min<long long>(c_bm.Height(), b);
        const long long w = c_bm.Width();
        for (long long y = y0; y < y1; ++y) {
            const double fy = (y + 0.5 - cy) / ry;
            const double rest = 1.0 - fy * fy;
            if (rest < 0) continue;
            const double half = rx * std::sqrt(rest);
            const long long x0 = std::max({0LL, l, static_cast<long long>(std::ceil(cx - half - 0.5))});
            const long long x1 = std::min({w - 1, r - 1, static_cast<long long>(std::floor(cx + half - 0.5))});
            if (x1 < x0) continue;
            c_bm.FillRect(static_cast<int>(x0), static_cast<int>(y), static_cast<int>(x1 - x0 + 1), 1, c, 0);
        }
    }

private:
    TBitmap32& c_bm;
};

}  // namespace

std::unique_ptr<TBitmap32> BM32_CreateGradient(int w, int h, TColor col1, TColor col2, int kind) {
    // A size of 0 or less still yields one col1 pixel, but W and H below keep the given sizes.
    auto bm = std::make_unique<TBitmap32>(std::max(w, 1), std::max(h, 1), BM32_ColorToColor32(col1, 255));
    GradientCanvas cv(*bm);
    const long long W = w, H = h;
    const int m = std::min(w, h);
    auto color = [&](long long i, long long n) { return BM32_GradientColor(col1, col2, static_cast<double>(i) / n); };
    switch (kind) {
    case 0:
        // Kind 0 draws columns left to right; column i gets i / w of the way to col2, so the last
        // column never quite reaches col2.
        for (long long i = 0; i < W; ++i) cv.Line(i, 0, i, H, color(i, W));
        break;
    case 1:
        for (long long i = 0; i < H; ++i) cv.Line(0, i, W, i, color(i, H));
        break;
    case 2:
    case 3: {
        const int e = m / 2;
        if (e == 0) break;  // no steps: the plain col1
        // Kinds 2 and 3 shrink the box by one pixel per side at each step, smaller over larger.
        // With w = h = 4, e = 2 and the last box is empty, so the centre ends at the half-way
        // colour.
        for (long long i = 0; i <= e; ++i) {
            if (kind == 2) cv.FillRect(i, i, W - i, H - i, color(i, e));
            else cv.FillEllipse(i, i, W - i, H - i, color(i, e));
        }
        break;
    }
    case 4: {
        // Kind 4 mirrors columns from both side edges toward the middle; the line at x = W lies
        // outside the bitmap and is skipped.
        const int e = w / 2;
        if (e == 0) break;
        for (long long i = 0; i <= e; ++i) {
            cv.Line(i, 0, i, H, color(i, e));
            cv.Line(W - i, 0, W - i, H, color(i, e));
        }
        break;
    }
    case 5: {
        // Kind 5 does the same with rows from the top and bottom edges.
        const int e = h / 2;
        if (e == 0) break;
        for (long long i = 0; i <= e; ++i) {
            cv.Line(0, i, W, i, color(i, e));
            cv.Line(0, H - i, W, H - i, color(i, e));
        }
        break;
    }
    case 6:
    case 7:
        if (h == 0) break;
        // Kind 6 draws lines parallel to the top-left to bottom-right diagonal, kind 7 parallel to
        // the other diagonal. Each step shifts a pair of lines i pixels down and up, moving toward
        // col2.
        for (long long i = 0; i <= H; ++i) {
            if (kind == 6) {
                cv.Line(0, i, W, H + i, color(i, H));
                cv.Line(0, -i, W, H - i, color(i, H));
            } else {
                cv.Line(0, H + i, W, i, color(i, H));
                cv.Line(0, H - i, W, -i, color(i, H));
            }
        }
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        // Kinds 8..11 draw discs centred on the top-left, top-right, bottom-left and bottom-right
        // corner. Radius f falls from m to 1, and each disc mixes by f / m, so the corner nears
        // col2 while radius m and beyond stay col1.
        for (long long f = m; f >= 1; --f) {
            const TColor c = BM32_GradientColor(col2, col1, static_cast<double>(f) / m);
            const long long cx = (kind == 9 || kind == 11) ? W : 0;
            const long long cy = (kind == 10 || kind == 11) ? H : 0;
            cv.FillEllipse(cx - f, cy - f, cx + f, cy + f, c);
        }
        break;
    // Any other kind leaves the plain col1 image.
    default: break;
    }
    return bm;
}
