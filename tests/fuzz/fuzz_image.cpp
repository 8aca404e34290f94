// The picture readers on a file image in memory: PNG, JPEG, GIF (every image
// of the file, each drawn onto its logical screen as a sprite's frames are)
// and BMP. Each reader takes the input; the others refuse it at their magic.
// A picture that reads has the size it says and no more pixels than that.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Image.h"

namespace {

void CheckShape(const TBitmap& b) {
    if (b.width < 0 || b.height < 0 || static_cast<long long>(b.width) * b.height > Image_MaxPixels ||
        b.pixels.size() != static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height)) {
        std::fprintf(stderr, "a picture of %d x %d holds %zu pixels\n", b.width, b.height, b.pixels.size());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TBitmap png;
    if (Image_ReadPNG(data, size, png)) CheckShape(png);
    TBitmap jpeg;
    if (Image_ReadJPEG(data, size, jpeg)) CheckShape(jpeg);
    TBitmap bmp;
    if (Bitmap_ReadBMP(data, size, bmp)) CheckShape(bmp);
    TGifImage gif;
    if (Image_ReadGIF(data, size, gif)) {
        TBitmap screen(gif.screenWidth, gif.screenHeight);
        CheckShape(screen);
        for (const TGifFrame& frame : gif.frames) {
            CheckShape(frame.image);
            Image_GifDrawFrame(frame, screen, frame.disposal == 1);
        }
    }
    return 0;
}
