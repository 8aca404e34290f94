#pragma once
// The platform's picture readers: image files decoded into 32-bit pixels
// 0xAARRGGBB (bytes in memory B, G, R, A), the reader chosen by the file's
// extension. PNG through libpng, JPEG through libjpeg, GIF through giflib
// (every image of the file), BMP through the platform's own codec.
//
// Alpha: an image whose file carries no alpha (JPEG, BMP without alpha, PNG
// without alpha channel or transparency chunk) is fully opaque; a PNG with an
// alpha channel or a transparency chunk keeps its alpha; a GIF's transparent
// colour and the parts of its logical screen no image covers are transparent
// black (alpha 0). `hasAlpha` tells which case applies.
//
// Every size read from a file is checked before anything is allocated: sides
// up to Image_MaxSide, Image_MaxPixels pixels at most (for a GIF, its logical
// screen times its image count as well), and no more pixels than the
// compressed bytes present can hold (for a JPEG, 1024 pixels per byte; for a
// GIF's screens, 4194304 pixels in all plus what its bytes could hold). A
// PNG's ancillary chunks are held to 8 MB each (inflated) and 128 of a kind;
// its text chunks are skipped unread. A file that fails any check, or that
// the library rejects, is not read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform_Bitmap.h"

constexpr long long Image_MaxPixels = Bitmap_MaxPixels;
constexpr int Image_MaxSide = Bitmap_MaxSide;

// Reads the file by its extension (compared without regard to case): ".png";
// ".jpg", ".jpeg"; ".gif" (its first image drawn onto its logical screen);
// ".bmp". False when the file does not exist, cannot be read, has another
// extension or is not a well-formed image; `out` is then unchanged.
bool Image_LoadFile(const std::string& path, TBitmap& out);

// The decoders on a file image in memory. False on a damaged or refused image;
// `out` is then unspecified.
bool Image_ReadPNG(const uint8_t* data, std::size_t size, TBitmap& out);
bool Image_ReadJPEG(const uint8_t* data, std::size_t size, TBitmap& out);

// One image of a GIF file as stored: its place within the logical screen, its
// pixels (its own width x height, colours from its local or the global colour
// table, pixels of the transparent colour index alpha 0 and all others 255),
// whether it declares a transparent colour, and the disposal method of its
// graphic control extension (0 when it has none).
struct TGifFrame {
    int left = 0;
    int top = 0;
    TBitmap image;
    bool transparent = false;
    int disposal = 0;
};

// A GIF file: the logical screen size and every image in file order.
struct TGifImage {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<TGifFrame> frames;
};

// Every image of a GIF file (interlaced images are put in row order). False on
// a damaged or refused file, or one without any image.
bool Image_ReadGIF(const uint8_t* data, std::size_t size, TGifImage& out);
// Image_ReadGIF of a file; false when it does not exist or cannot be read.
bool Image_LoadGIFFile(const std::string& path, TGifImage& out);
// Draws one GIF image onto a backdrop whose top-left stands for the logical
// screen's origin: the image lands at its place, cut to the backdrop; with
// `skipTransparent`, pixels of its transparent colour are left out (otherwise
// they are written as transparent black).
void Image_GifDrawFrame(const TGifFrame& frame, TBitmap& backdrop, bool skipTransparent);
