#pragma once
// TBitmap: the platform's picture, a top-down array of 32-bit pixels
// 0xAARRGGBB (in memory the bytes B, G, R, A), and the Windows bitmap (BMP)
// file codec.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, row 0 at the top
    // True when the source carried an alpha channel (32-bit images with alpha
    // in use); otherwise every pixel's alpha is 255.
    bool hasAlpha = false;

    TBitmap() = default;
    // A w x h bitmap filled with `fill` (negative sizes count as 0).
    TBitmap(int w, int h, uint32_t fill = 0xFF000000u) { SetSize(w, h, fill); }
    void SetSize(int w, int h, uint32_t fill = 0xFF000000u) {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        pixels.assign(static_cast<std::size_t>(width) * height, fill);
    }
    bool Empty() const { return width <= 0 || height <= 0; }

    uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The largest image the reader accepts, in pixels (and per side).
constexpr long long Bitmap_MaxPixels = 1LL << 26;
constexpr int Bitmap_MaxSide = 65535;

// Decodes a BMP file image (file header "BM" included). Reads the core
// (12-byte), info (40-byte), V2/V3, OS/2 2.x and V4/V5 headers; 1, 4 and 8 bits
// per pixel through the palette (its size is the header's colour count, or
// 2^bits when that is 0; an index past the palette reads as opaque black),
// 16 bits (5-5-5 unless bit fields say otherwise), 24 bits, and 32 bits;
// uncompressed (BI_RGB) and bit-field (BI_BITFIELDS, BI_ALPHABITFIELDS, masks
// after the info header or inside the V2..V5 headers); bottom-up and top-down
// (negative height); run-length compressed 8 and 4-bit images (BI_RLE8,
// BI_RLE4, bottom-up), the form ImageMagick writes 8-bit palettes in.
//
// Alpha: a bit-field image with an alpha mask keeps its alpha as stored. An
// uncompressed 32-bit image keeps its fourth byte as alpha unless every fourth
// byte is 0, in which case the image is opaque (writers of the older formats
// leave that byte 0). `hasAlpha` is set when the resulting alphas are not all
// 255. Every other image is opaque.
//
// Every size in the headers is checked against the bytes present (for a
// run-length image: at most 1024 pixels per byte of its data); an image
// larger than Bitmap_MaxPixels is refused. False when the data is not a
// well-formed image; `out` is then left empty.
bool Bitmap_ReadBMP(const uint8_t* data, std::size_t size, TBitmap& out);

// Encodes a BMP file image: BITMAPINFOHEADER, 32 bits per pixel, BI_RGB,
// bottom-up rows, the fourth byte of each pixel holding its alpha (255 for a
// bitmap without alpha). Reading the result back gives the same pixels, except
// that an image whose alphas are all 0 reads back opaque (see above).
std::vector<uint8_t> Bitmap_WriteBMP(const TBitmap& bmp);
