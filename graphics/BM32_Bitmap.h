#pragma once
// TBitmap32: the engine's software image, a plain array of TColor32 pixels
// (0xAARRGGBB, bytes in memory B, G, R, A) in main memory, row-major, top row
// first; pixel (x, y) is element x + y * Width(). Every sprite frame,
// background and screenshot exists first as a TBitmap32; textures, collision
// masks and PNG files are made from its pixels.
//
// An empty bitmap has width and height 0 and no pixels. Operations clip
// out-of-range coordinates and ignore null sources; only the stream and file
// functions report failure. Nothing here touches the graphics device.
//
// Blend modes of FillRect, DrawPixel, Fill and DrawPart (a is the source alpha;
// in every mode but 0 a source alpha of 0 leaves the destination unchanged):
//   0 copy, 1 alpha blend, 2 alpha subtract, 3 alpha add, 4 colourise (hue of
//   the source), 5 darken, 6 lighten, 7 saturate; any other mode does nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/BM32_Color.h"
#include "platform/Platform_Rect.h"

class CStream;
struct TBitmap;

using PColor32Array = TColor32*;

class TBitmap32 {
public:
    // Stream form version.
    static constexpr int32_t kStreamVersion = 800;

    TBitmap32() = default;
    // w x h pixels, all 0 (transparent black); empty when a size is 0 or less.
    TBitmap32(int w, int h);
    // w x h pixels, all col.
    TBitmap32(int w, int h, TColor32 col);
    // A copy of bb32 (testalpha has no effect).
    TBitmap32(const TBitmap32* bb32, bool testalpha);
    // From a platform bitmap: Assign(bbb, testalpha).
    TBitmap32(const TBitmap* bbb, bool testalpha);
    // From a platform picture: Assign(graph).
    explicit TBitmap32(const TBitmap* graph);

    TBitmap32(const TBitmap32& other) = default;
    TBitmap32& operator=(const TBitmap32& other) = default;
    TBitmap32(TBitmap32&&) noexcept = default;
    TBitmap32& operator=(TBitmap32&&) noexcept = default;
    ~TBitmap32() = default;

    int Width() const { return s_w; }
    int Height() const { return s_h; }
    // The pixels, Width() * Height() of them; nullptr when empty.
    PColor32Array Data() { return s_data.empty() ? nullptr : s_data.data(); }
    const TColor32* Data() const { return s_data.empty() ? nullptr : s_data.data(); }
    bool Empty() const { return s_data.empty(); }

    // Frees the pixels; width and height become 0.
    void Clear();
    // Nothing when a size is 0 or less or unchanged; otherwise the new size
    // with unspecified (here: transparent black) pixels.
    void Resize(int neww, int newh);
    // When both sizes are positive: the new size, every pixel col.
    void Resize(int neww, int newh, TColor32 col);
    // Canvas resize: the image kept at an anchor given by a keypad code
    // (1 bottom-left .. 9 top-right, 5 centre; any other code top-left), the
    // rest filled with col. Nothing when a size is 0 or less or unchanged.
    void Resize(int neww, int newh, int corner, TColor32 col);
    // Cuts the image to its visible part (alpha > 0) plus a transparent margin
    // of `bound` pixels on every side (a negative bound cuts into it). An image
    // without visible pixels, or a result of no area, leaves it unchanged.
    void Crop(int bound);
    // Resamples to the new size with quality x quality samples per pixel
    // (quality below 1 counts as 1); transparent samples count as transparent
    // black. Nothing when a size is 0 or less or unchanged.
    void Stretch(int neww, int newh, int quality);

    // Copies size and pixels; a source without pixels empties this one; nullptr
    // is ignored.
    void Assign(const TBitmap32* bb32);
    // Copies a platform bitmap; with testalpha an image whose alphas are all 0
    // becomes opaque (BM32_TestAlpha). nullptr is ignored.
    void Assign(const TBitmap* bbb, bool testalpha);
    // Copies a platform picture as drawn onto a 32-bit bitmap (alpha kept),
    // then the alpha test. nullptr is ignored.
    void Assign(const TBitmap* graph);

    // Reads the stream form (version 800, width, height, and when both are
    // positive a nested block of at least width * height * 4 bytes of B, G, R,
    // A pixels). False, with the bitmap untouched, on another version; false,
    // with the bitmap emptied, when the data are short or a size is invalid.
    bool LoadFromStream(CStream& str);
    // Writes the stream form; false when a write fails.
    bool SaveToStream(CStream& str) const;
    // Reads an image file, the reader chosen by the extension (PNG, JPEG, GIF,
    // BMP); false, with the bitmap unchanged, when the file does not exist or
    // cannot be read.
    bool LoadFromImageFile(const std::string& fname);
    // Always writes a PNG file, whatever the extension; the writer's result.
    bool SaveToImageFile(const std::string& fname) const;

    // The pixel, or 0 outside the bitmap.
    TColor32 GetPixel(int x, int y) const;
    // Ignored outside the bitmap.
    void SetPixel(int x, int y, TColor32 col);
    void DrawPixel(int x, int y, TColor32 col, int blendmode);
    // Composes col onto the rectangle clipped to the bitmap.
    void FillRect(int x, int y, int w, int h, TColor32 col, int blendmode);
    // Mode 0 stores col everywhere; any other mode is FillRect of the whole.
    void Fill(TColor32 col, int blendmode);
    // Composes the part (xo, yo, wo, ho) of bm at (x, y), clipped to both
    // bitmaps; nullptr is ignored. bm may be this bitmap: the part is then read
    // as it was before drawing.
    void DrawPart(int x, int y, const TBitmap32* bm, int xo, int yo, int wo, int ho, int blendmode);
    void Draw(int x, int y, const TBitmap32* bm, int blendmode);
    // Paints col through the alpha of a part of bm: alpha 0 skips, 255 stores
    // col, any other alpha a mixes all four bytes (col * a + d * (256 - a)) >> 8.
    void ColorMaskedPart(int x, int y, const TBitmap32* bm, int xo, int yo, int wo, int ho, TColor32 col);
    void ColorMasked(int x, int y, const TBitmap32* bm, TColor32 col);

    // Copies (or with blend: mixes by the source alpha onto an opaque result) a
    // part of this bitmap onto the platform bitmap bm at (x, y), clipped.
    void PaintPart(TBitmap* bm, int x, int y, int xo, int yo, int wo, int ho, bool blend) const;
    void Paint(TBitmap* bm, int x, int y, bool blend) const;
    // The part (xo, yo, wo, ho) stretched to w x h at (x, y), nearest pixel.
    void StretchPaintPart(TBitmap* bm, int x, int y, int w, int h, int xo, int yo, int wo, int ho, bool blend) const;
    void StretchPaint(TBitmap* bm, int x, int y, int w, int h, bool blend) const;
    // A new platform bitmap holding an exact copy of the pixels, alpha
    // included; the caller owns it.
    std::unique_ptr<TBitmap> CreateBitmap() const;

    // The smallest box, inclusive bounds, of every pixel with alpha above
    // tolerance. Starts from (Width - 1, Height - 1, 0, 0), so an image
    // without such pixels gives Left > Right or Top > Bottom (except 1 x 1).
    TRect BoundingBox(int tolerance) const;

private:
    int s_w = 0;
    int s_h = 0;
    std::vector<TColor32> s_data;

    void SetSizeRaw(int w, int h, TColor32 col);
};
