/*
 * Implements a 32-bit bitmap stored row by row in s_data, s_w wide and s_h high, with alpha in the
 * top byte. Resize, Crop and Stretch move the old image out, reallocate with SetSizeRaw and write
 * it back, most of them through DrawPart. Drawing onto the bitmap clips through ClipPart and, for
 * blend modes other than 0, composes each pixel with BlendPixel. Paint and StretchPaint copy
 * pixels onto a platform TBitmap through PaintPixel. The stream methods write a version, the size
 * and the raw pixel bytes, and read them back.
 */
#include "graphics/BM32_Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Support_Stream.h"
#include "graphics/BM32_Misc.h"
#include "graphics/BM32_PNG.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Image.h"
#include "script/Code_Main.h"

namespace {

// Shifts of 0, 8, 16 and 24 give the four bytes of a pixel, and 24 is the alpha byte.
inline uint32_t Ch(TColor32 c, int shift) { return (c >> shift) & 0xFF; }

// Composes s (source alpha a) onto d by one of the blend modes 1..7; mode 0
// and a = 0 are handled by the callers.
inline void BlendPixel(TColor32& d, TColor32 s, uint32_t a, int mode) {
    // Mode 1 is alpha-over. An opaque source replaces the pixel, and an opaque destination mixes
    // with weights a and 256 - a. In any other case the destination's remaining alpha e weights
    // its colour.
    switch (mode) {
    case 1: {
        if (a == 255) {
            d = s;
            return;
        }
        const uint32_t da = d >> 24;
        if (da == 255) {
            uint32_t out = 0xFF000000u;
            // For example, with a 128, source channel 200 and destination 100: (128*200 + 128*100)
            // >> 8 = 150, and the pixel stays opaque.
            for (int sh = 0; sh < 24; sh += 8) out |= (((a * Ch(s, sh) + (256 - a) * Ch(d, sh)) >> 8) & 0xFF) << sh;
            d = out;
            return;
        }
        // e is the destination alpha left once the source covers a/255 of it. With da 100 and a
        // 100: e = 100*155/255 = 60, the alpha out is 160, and each channel is (100*s + 60*d)/160.
        // Since a > 0 the divisor is never 0, and a + e never exceeds 255.
        const uint32_t e = da * (255 - a) / 255;
        uint32_t out = (a + e) << 24;
        for (int sh = 0; sh < 24; sh += 8) out |= ((a * Ch(s, sh) + e * Ch(d, sh)) / (a + e)) << sh;
        d = out;
        return;
    }
    // Mode 2 only lowers the destination alpha by a, stopping at 0. The colour is unchanged.
    case 2: {
        const uint32_t da = d >> 24;
        d = (d & 0x00FFFFFFu) | ((da > a ? da - a : 0) << 24);
        return;
    }
    // Mode 3 raises the destination alpha by a, capped at 255.
    case 3: {
        const uint32_t da = std::min<uint32_t>(255, (d >> 24) + a);
        d = (d & 0x00FFFFFFu) | (da << 24);
        return;
    }
    // Mode 4 takes the source's hue and keeps the destination's saturation, value and alpha.
    case 4: {
        uint8_t hs, ss, vs, as, hd, sd, vd, ad;
        BM32_Color32ToHSV(s, hs, ss, vs, as);
        BM32_Color32ToHSV(d, hd, sd, vd, ad);
        d = BM32_MakeColor32HSV(hs, sd, vd, ad);
        return;
    }
    // Modes 5 and 6 darken or lighten each colour channel by a/16 + 1, which runs from 1 to 16.
    // With a 255, b is 16, so 10 darkens to 0 and 250 lightens to 255, and alpha is kept.
    case 5:
    case 6: {
        const int b = static_cast<int>(a / 16 + 1);
        uint32_t out = d & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
            const int c = static_cast<int>(Ch(d, sh));
            const int v = mode == 5 ? std::max(0, c - b) : std::min(255, c + b);
            out |= static_cast<uint32_t>(v) << sh;
        }
        d = out;
        return;
    }
    // Mode 7 raises saturation by a/16 + 1 and leaves pixels of saturation 0 unchanged.
    case 7: {
        uint8_t h, sat, v, ad;
        BM32_Color32ToHSV(d, h, sat, v, ad);
        if (sat == 0) return;
        const uint32_t ns = std::min<uint32_t>(255, sat + a / 16 + 1);
        d = BM32_MakeColor32HSV(h, static_cast<uint8_t>(ns), v, ad);
        return;
    }
    default: return;
    }
}

// The clipping shared by DrawPart, ColorMaskedPart and PaintPart: the part
// (xo, yo, wo, ho) of a source sw x sh, placed at (x, y) in a destination
// dw x dh. False when nothing is left.
bool ClipPart(long long& x, long long& y, long long& xo, long long& yo, long long& wo, long long& ho, long long sw,
              long long sh, long long dw, long long dh) {
    // A negative source offset moves the destination point by the same amount. For example, xo -3,
    // x 10, wo 20 becomes xo 0, x 13, wo 17.
    if (xo < 0) {
        x -= xo;
        wo += xo;
        xo = 0;
    }
    if (yo < 0) {
        y -= yo;
        ho += yo;
        yo = 0;
    }
    // The part is cut to the source first and to the destination afterwards.
    if (xo + wo > sw) wo = sw - xo;
    if (yo + ho > sh) ho = sh - yo;
    // A negative destination point moves xo along so source and destination stay aligned. For
    // example, x -5, xo 0, wo 10 becomes x 0, xo 5, wo 5.
    if (x < 0) {
        wo += x;
        xo -= x;
        x = 0;
    }
    if (y < 0) {
        ho += y;
        yo -= y;
        y = 0;
    }
    if (x + wo > dw) wo = dw - x;
    if (y + ho > dh) ho = dh - y;
    // Widths and heights may have gone negative here. All arithmetic is in long long, so int
    // inputs near the limits cannot overflow.
    return wo > 0 && ho > 0;
}

}  // namespace

TBitmap32::TBitmap32(int w, int h) { SetSizeRaw(w, h, 0); }

TBitmap32::TBitmap32(int w, int h, TColor32 col) { SetSizeRaw(w, h, col); }

// testalpha is not used: the copy keeps the source's alpha as it is.
TBitmap32::TBitmap32(const TBitmap32* bb32, bool /*testalpha*/) { Assign(bb32); }

TBitmap32::TBitmap32(const TBitmap* bbb, bool testalpha) { Assign(bbb, testalpha); }

TBitmap32::TBitmap32(const TBitmap* graph) { Assign(graph); }

// A side of zero or less gives an empty 0 by 0 bitmap. Otherwise every pixel is set to col.
void TBitmap32::SetSizeRaw(int w, int h, TColor32 col) {
    if (w <= 0 || h <= 0) {
        Clear();
        return;
    }
    s_data.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), col);
    s_w = w;
    s_h = h;
}

void TBitmap32::Clear() {
    s_data.clear();
    // shrink_to_fit asks for the memory back, not only a size of 0.
    s_data.shrink_to_fit();
    s_w = 0;
    s_h = 0;
}

// A non-positive size or the same size leaves the image untouched. Any other size discards the
// content and sets every pixel to 0.
void TBitmap32::Resize(int neww, int newh) {
    if (neww <= 0 || newh <= 0 || (neww == s_w && newh == s_h)) return;
    SetSizeRaw(neww, newh, 0);
}

// Fills with col even when the size is unchanged, so a call with the current size clears the image
// to col.
void TBitmap32::Resize(int neww, int newh, TColor32 col) {
    if (neww <= 0 || newh <= 0) return;
    Resize(neww, newh);
    std::fill(s_data.begin(), s_data.end(), col);
}

// corner 7, 8, 9 align the top, 4, 5, 6 the middle and 1, 2, 3 the bottom; 1, 4, 7 align left and
// 3, 6, 9 right. Any other value places the image at (0, 0). For example, corner 5 growing 10x10
// to 20x30 puts the old image at (5, 10).
void TBitmap32::Resize(int neww, int newh, int corner, TColor32 col) {
    if (neww <= 0 || newh <= 0 || (neww == s_w && newh == s_h)) return;
    // The new area is filled with col, then the old image is copied over it with mode 0. When the
    // size shrinks, that copy is clipped.
    const TBitmap32 old(std::move(*this));
    SetSizeRaw(neww, newh, col);
    int dx = 0, dy = 0;
    switch (corner) {
    case 1:
    case 4:
    case 7: dx = 0; break;
    case 2:
    case 5:
    case 8: dx = (neww - old.s_w) / 2; break;
    case 3:
    case 6:
    case 9: dx = neww - old.s_w; break;
    default: break;
    }
    switch (corner) {
    case 7:
    case 8:
    case 9: dy = 0; break;
    case 4:
    case 5:
    case 6: dy = (newh - old.s_h) / 2; break;
    case 1:
    case 2:
    case 3: dy = newh - old.s_h; break;
    default: break;
    }
    DrawPart(dx, dy, &old, 0, 0, old.s_w, old.s_h, 0);
}

// An image with no pixel of nonzero alpha is left unchanged, because BoundingBox would return an
// inverted box for it.
void TBitmap32::Crop(int bound) {
    bool visible = false;
    for (TColor32 p : s_data)
        if ((p >> 24) != 0) {
            visible = true;
            break;
        }
    if (!visible) return;
    const TRect box = BoundingBox(0);
    const long long bw = static_cast<long long>(box.Right) - box.Left + 1;
    const long long bh = static_cast<long long>(box.Bottom) - box.Top + 1;
    // For example, a box 5 wide with bound 2 gives width 9. A negative bound trims the box, and a
    // size of 0 or less stops the crop.
    const long long neww = bw + 2LL * bound;
    const long long newh = bh + 2LL * bound;
    if (neww <= 0 || newh <= 0 || neww > INT32_MAX || newh > INT32_MAX) return;
    const TBitmap32 old(std::move(*this));
    SetSizeRaw(static_cast<int>(neww), static_cast<int>(newh), 0);
    // Only the box itself is copied, so that every margin pixel is transparent
    // black whatever lay beside the box in the old image.
    DrawPart(bound, bound, &old, box.Left, box.Top, static_cast<int>(bw), static_cast<int>(bh), 0);
}

// Each new pixel averages a quality-by-quality grid of source samples. Transparent samples add
// nothing but still count in the divisor, so areas with transparent samples come out with lower
// channels and lower alpha.
void TBitmap32::Stretch(int neww, int newh, int quality) {
    if (neww <= 0 || newh <= 0 || (neww == s_w && newh == s_h)) return;
    if (quality < 1) quality = 1;
    const TBitmap32 old(std::move(*this));
    SetSizeRaw(neww, newh, 0);
    if (old.Empty()) return;
    const double rx = static_cast<double>(neww) / old.s_w;
    const double ry = static_cast<double>(newh) / old.s_h;
    const double count = static_cast<double>(quality) * quality;
    // Maps a new coordinate back to a source column, clamped into range. For example, a width
    // going from 10 to 20 gives rx 2, and 7.5 maps to column 3.
    auto column = [&](double v) {
        const long long c = static_cast<long long>(std::floor(v / rx));
        return static_cast<int>(std::clamp<long long>(c, 0, old.s_w - 1));
    };
    auto row = [&](double v) {
        const long long r = static_cast<long long>(std::floor(v / ry));
        return static_cast<int>(std::clamp<long long>(r, 0, old.s_h - 1));
    };
    for (int y = 0; y < newh; ++y) {
        for (int x = 0; x < neww; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int i = 0; i < quality; ++i) {
                // Samples lie at y + i/quality, so quality 1 samples each pixel's top-left corner,
                // which is nearest-neighbour scaling.
                const int sy = row(static_cast<double>(i) / quality + y);
                for (int j = 0; j < quality; ++j) {
                    const int sx = column(static_cast<double>(j) / quality + x);
                    const TColor32 p = old.s_data[static_cast<std::size_t>(sy) * old.s_w + sx];
                    if ((p >> 24) == 0) continue;
                    for (int k = 0; k < 4; ++k) sum[k] += Ch(p, 8 * k);
                }
            }
            TColor32 out = 0;
            for (int k = 0; k < 4; ++k) {
                // Each channel is rounded to nearest, then capped at 255.
                const auto v = static_cast<uint32_t>(std::nearbyint(static_cast<double>(sum[k]) / count));
                out |= std::min<uint32_t>(v, 255) << (8 * k);
            }
            s_data[static_cast<std::size_t>(y) * neww + x] = out;
        }
    }
}

void TBitmap32::Assign(const TBitmap32* bb32) {
    // A null source and self-assignment change nothing.
    if (bb32 == nullptr || bb32 == this) return;
    if (bb32->Empty()) {
        Clear();
        return;
    }
    s_w = bb32->s_w;
    s_h = bb32->s_h;
    s_data = bb32->s_data;
}

void TBitmap32::Assign(const TBitmap* bbb, bool testalpha) {
    if (bbb == nullptr) return;
    Clear();
    if (bbb->width <= 0 || bbb->height <= 0) return;
    const std::size_t n = static_cast<std::size_t>(bbb->width) * static_cast<std::size_t>(bbb->height);
    // A pixel buffer shorter than width x height leaves this bitmap empty.
    if (bbb->pixels.size() < n) return;
    s_data.assign(bbb->pixels.begin(), bbb->pixels.begin() + static_cast<std::ptrdiff_t>(n));
    s_w = bbb->width;
    s_h = bbb->height;
    if (testalpha) BM32_TestAlpha(this);
}

void TBitmap32::Assign(const TBitmap* graph) {
    // The platform draws a picture onto a 32-bit bitmap by copying its pixels,
    // alpha included (an image without alpha arrives opaque), so the backdrop
    // never shows through; what remains is the alpha test.
    Assign(graph, true);
}

// Reads the version, width and height, then, only for a nonzero area, a byte count and that many
// bytes. The first width x height x 4 of those bytes are the pixels.
bool TBitmap32::LoadFromStream(CStream& str) {
    try {
        if (str.ReadInteger() != kStreamVersion) return false;
        const int32_t w = str.ReadInteger();
        const int32_t h = str.ReadInteger();
        Clear();
        const long long area = static_cast<long long>(w) * h;
        // A zero area has no byte count. 0 x 5 is valid, while one negative side gives false.
        if (area <= 0) return w >= 0 && h >= 0;
        const int32_t n = str.ReadInteger();
        if (n < 0) return false;
        str.Require(n);
        const long long start = str.Position();
        if (w < 0 || h < 0 || static_cast<long long>(n) / 4 < area) {  // area * 4 may not fit
            // A bad record still has its n bytes skipped, so the stream is left at what follows.
            str.SetPosition(start + n);
            return false;
        }
        s_data.resize(static_cast<std::size_t>(area));
        str.ReadBuffer(s_data.data(), static_cast<std::size_t>(area) * 4);
        // Any bytes beyond the pixels are skipped.
        str.SetPosition(start + n);
        s_w = w;
        s_h = h;
        return true;
    } catch (const EReadError&) {
        Clear();
        return false;
    }
}

// An empty image writes no byte count, which matches LoadFromStream's zero-area case.
bool TBitmap32::SaveToStream(CStream& str) const {
    try {
        str.WriteInteger(kStreamVersion);
        str.WriteInteger(s_w);
        str.WriteInteger(s_h);
        if (!s_data.empty()) {
            const std::size_t bytes = s_data.size() * 4;
            // Pixel data over INT32_MAX bytes does not fit the 32-bit count. It returns false
            // after the version and size were already written.
            if (bytes > static_cast<std::size_t>(INT32_MAX)) return false;
            str.WriteInteger(static_cast<int32_t>(bytes));
            str.WriteBuffer(s_data.data(), bytes);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TBitmap32::LoadFromImageFile(const std::string& fname) {
    TBitmap pic;
    if (!Image_LoadFile(fname, pic)) return false;
    Assign(&pic);
    return true;
}

bool TBitmap32::SaveToImageFile(const std::string& fname) const { return BM32_PNG_Save(*this, fname); }

TColor32 TBitmap32::GetPixel(int x, int y) const {
    // A read outside the image gives 0, which is transparent black.
    if (x < 0 || y < 0 || x >= s_w || y >= s_h) return 0;
    return s_data[static_cast<std::size_t>(y) * s_w + x];
}

void TBitmap32::SetPixel(int x, int y, TColor32 col) {
    if (x < 0 || y < 0 || x >= s_w || y >= s_h) return;
    s_data[static_cast<std::size_t>(y) * s_w + x] = col;
}

void TBitmap32::DrawPixel(int x, int y, TColor32 col, int blendmode) { FillRect(x, y, 1, 1, col, blendmode); }

void TBitmap32::FillRect(int x, int y, int w, int h, TColor32 col, int blendmode) {
    // Clipping is done in long long. For example, x -3 and w 5 on a 10-wide image fills columns 0
    // and 1.
    long long lx = x, ly = y, lw = w, lh = h;
    if (lx < 0) {
        lw += lx;
        lx = 0;
    }
    if (ly < 0) {
        lh += ly;
        ly = 0;
    }
    if (lx >= s_w || ly >= s_h) return;
    if (lx + lw > s_w) lw = s_w - lx;
    if (ly + lh > s_h) lh = s_h - ly;
    if (lw <= 0 || lh <= 0) return;
    const uint32_t a = col >> 24;
    // When blending, a colour of alpha 0 changes nothing, so the call returns early. Mode 0 still
    // writes that colour.
    if (blendmode != 0 && a == 0) return;
    for (long long yy = ly; yy < ly + lh; ++yy) {
        TColor32* row = s_data.data() + static_cast<std::size_t>(yy) * s_w;
        if (blendmode == 0) {
            std::fill(row + lx, row + lx + lw, col);
        } else {
            for (long long xx = lx; xx < lx + lw; ++xx) BlendPixel(row[xx], col, a, blendmode);
        }
    }
}

void TBitmap32::Fill(TColor32 col, int blendmode) {
    if (blendmode == 0) std::fill(s_data.begin(), s_data.end(), col);
    else FillRect(0, 0, s_w, s_h, col, blendmode);
}

void TBitmap32::DrawPart(int x, int y, const TBitmap32* bm, int xo, int yo, int wo, int ho, int blendmode) {
    if (bm == nullptr) return;
    // Drawing onto itself goes through a copy, so overlapping rows read the original pixels.
    if (bm == this) {
        const TBitmap32 copy(*this);
        DrawPart(x, y, &copy, xo, yo, wo, ho, blendmode);
        return;
    }
    long long lx = x, ly = y, lxo = xo, lyo = yo, lwo = wo, lho = ho;
    if (!ClipPart(lx, ly, lxo, lyo, lwo, lho, bm->s_w, bm->s_h, s_w, s_h)) return;
    for (long long k = 0; k < lho; ++k) {
        const TColor32* src = bm->s_data.data() + static_cast<std::size_t>(lyo + k) * bm->s_w + lxo;
        TColor32* dst = s_data.data() + static_cast<std::size_t>(ly + k) * s_w + lx;
        if (blendmode == 0) {
            // Mode 0 copies whole rows, alpha included.
            std::memcpy(dst, src, static_cast<std::size_t>(lwo) * sizeof(TColor32));
            continue;
        }
        for (long long m = 0; m < lwo; ++m) {
            const uint32_t a = src[m] >> 24;
            // Transparent source pixels are skipped, since BlendPixel expects a > 0.
            if (a != 0) BlendPixel(dst[m], src[m], a, blendmode);
        }
    }
}

void TBitmap32::Draw(int x, int y, const TBitmap32* bm, int blendmode) {
    if (bm == nullptr) return;
    DrawPart(x, y, bm, 0, 0, bm->s_w, bm->s_h, blendmode);
}

void TBitmap32::ColorMaskedPart(int x, int y, const TBitmap32* bm, int xo, int yo, int wo, int ho, TColor32 col) {
    if (bm == nullptr) return;
    if (bm == this) {
        const TBitmap32 copy(*this);
        ColorMaskedPart(x, y, &copy, xo, yo, wo, ho, col);
        return;
    }
    long long lx = x, ly = y, lxo = xo, lyo = yo, lwo = wo, lho = ho;
    if (!ClipPart(lx, ly, lxo, lyo, lwo, lho, bm->s_w, bm->s_h, s_w, s_h)) return;
    for (long long k = 0; k < lho; ++k) {
        const TColor32* src = bm->s_data.data() + static_cast<std::size_t>(lyo + k) * bm->s_w + lxo;
        TColor32* dst = s_data.data() + static_cast<std::size_t>(ly + k) * s_w + lx;
        for (long long m = 0; m < lwo; ++m) {
            const uint32_t a = src[m] >> 24;
            if (a == 0) continue;
            // Only the source's alpha is used as the mask, not its colour. An opaque mask pixel
            // writes col, and a partial one mixes all four bytes, alpha included, with weights a
            // and 256 - a.
            if (a == 255) {
                dst[m] = col;
                continue;
            }
            uint32_t out = 0;
            for (int sh = 0; sh < 32; sh += 8)
                out |= (((Ch(col, sh) * a + Ch(dst[m], sh) * (256 - a)) >> 8) & 0xFF) << sh;
            dst[m] = out;
        }
    }
}

void TBitmap32::ColorMasked(int x, int y, const TBitmap32* bm, TColor32 col) {
    if (bm == nullptr) return;
    ColorMaskedPart(x, y, bm, 0, 0, bm->s_w, bm->s_h, col);
}

namespace {

// Unlike BlendPixel mode 1, a partly transparent source always gives an opaque result, whatever
// the destination's alpha.
inline void PaintPixel(uint32_t& d, TColor32 s, bool blend) {
    if (!blend) {
        d = s;
        return;
    }
    const uint32_t a = s >> 24;
    if (a == 0) return;
    if (a == 255) {
        d = s;
        return;
    }
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) out |= (((Ch(s, sh) * a + Ch(d, sh) * (256 - a)) >> 8) & 0xFF) << sh;
    d = out;
}

// A platform bitmap whose buffer is shorter than width x height is left alone.
bool PlatformBitmapUsable(const TBitmap* bm) {
    return bm != nullptr && bm->width > 0 && bm->height > 0 &&
           bm->pixels.size() >= static_cast<std::size_t>(bm->width) * static_cast<std::size_t>(bm->height);
}

}  // namespace

void TBitmap32::PaintPart(TBitmap* bm, int x, int y, int xo, int yo, int wo, int ho, bool blend) const {
    if (!PlatformBitmapUsable(bm)) return;
    long long lx = x, ly = y, lxo = xo, lyo = yo, lwo = wo, lho = ho;
    // Here this bitmap is the source and the platform bitmap is the destination.
    if (!ClipPart(lx, ly, lxo, lyo, lwo, lho, s_w, s_h, bm->width, bm->height)) return;
    for (long long k = 0; k < lho; ++k) {
        const TColor32* src = s_data.data() + static_cast<std::size_t>(lyo + k) * s_w + lxo;
        uint32_t* dst = bm->pixels.data() + static_cast<std::size_t>(ly + k) * bm->width + lx;
        for (long long m = 0; m < lwo; ++m) PaintPixel(dst[m], src[m], blend);
    }
}

void TBitmap32::Paint(TBitmap* bm, int x, int y, bool blend) const { PaintPart(bm, x, y, 0, 0, s_w, s_h, blend); }

void TBitmap32::StretchPaintPart(TBitmap* bm, int x, int y, int w, int h, int xo, int yo, int wo, int ho,
                                 bool blend) const {
    if (!PlatformBitmapUsable(bm)) return;
    if (wo <= 0 || ho <= 0 || w <= 0 || h <= 0) return;
    // Equal sizes skip scaling and take the clipped, unscaled path.
    if (wo == w && ho == h) {
        PaintPart(bm, x, y, xo, yo, wo, ho, blend);
        return;
    }
    for (long long k = 0; k < h; ++k) {
        const long long dy = y + k;
        if (dy < 0 || dy >= bm->height) continue;
        // Each destination row k samples source row yo + k*ho/h. The 0.00001 keeps values that
        // should be whole from landing one row short. For example, ho 10 and h 20 map rows 0 and 1
        // to 0, and rows 2 and 3 to 1.
        const long long sy = static_cast<long long>(std::floor(yo + static_cast<double>(k) * ho / h + 0.00001));
        if (sy < 0 || sy >= s_h) continue;
        // Pixels outside either bitmap are skipped one at a time, with no clipping beforehand.
        for (long long m = 0; m < w; ++m) {
            const long long dx = x + m;
            if (dx < 0 || dx >= bm->width) continue;
            const long long sx = static_cast<long long>(std::floor(xo + static_cast<double>(m) * wo / w + 0.00001));
            if (sx < 0 || sx >= s_w) continue;
            PaintPixel(bm->pixels[static_cast<std::size_t>(dy) * bm->width + dx],
                       s_data[static_cast<std::size_t>(sy) * s_w + sx], blend);
        }
    }
}

void TBitmap32::StretchPaint(TBitmap* bm, int x, int y, int w, int h, bool blend) const {
    StretchPaintPart(bm, x, y, w, h, 0, 0, s_w, s_h, blend);
}

// The platform bitmap gets the pixels as they are and is marked as having alpha.
std::unique_ptr<TBitmap> TBitmap32::CreateBitmap() const {
    auto bm = std::make_unique<TBitmap>();
    bm->width = s_w;
    bm->height = s_h;
    bm->pixels = s_data;
    bm->hasAlpha = true;
    return bm;
}

TRect TBitmap32::BoundingBox(int tolerance) const {
    TRect r;
    // The box starts inverted, so the first pixel counted sets all four edges. When no pixel
    // counts, the inverted box is returned.
    r.Left = s_w - 1;
    r.Top = s_h - 1;
    r.Right = 0;
    r.Bottom = 0;
    for (int y = 0; y < s_h; ++y) {
        const TColor32* row = s_data.data() + static_cast<std::size_t>(y) * s_w;
        for (int x = 0; x < s_w; ++x) {
            // Only pixels whose alpha is above tolerance count, so 0 finds every pixel that is not
            // fully transparent.
            if (static_cast<int>(row[x] >> 24) <= tolerance) continue;
            r.Left = std::min(r.Left, x);
            r.Right = std::max(r.Right, x);
            r.Top = std::min(r.Top, y);
            r.Bottom = std::max(r.Bottom, y);
        }
    }
    return r;
}
