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

    uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a BMP file image (file header included): 1, 4, 8, 16, 24 and 32 bits
// per pixel, uncompressed and bit-field, bottom-up and top-down. False when the
// data is not a well-formed image; `out` is then unspecified.
bool Bitmap_ReadBMP(const uint8_t* data, std::size_t size, TBitmap& out);

// Encodes a BMP file image with 32 bits per pixel (bottom-up rows).
std::vector<uint8_t> Bitmap_WriteBMP(const TBitmap& bmp);
