/*
 * Decodes PNG, JPEG and GIF file images held in memory into TBitmap pixels, weighing every size a
 * header claims against the limits and against the bytes left before any buffer is made. libpng
 * and libjpeg report errors by longjmp, so each decode runs in its own function holding the
 * setjmp, while the caller owns the library structs and the buffers with destructors and tears
 * them down whatever the result. GIF goes through giflib with a read callback over the buffer.
 * Image_LoadFile reads a whole file, picks the decoder by extension and moves the picture into out
 * only on success.
 */
#include "platform/Platform_Image.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/Platform_File.h"

namespace {

// The largest expansion deflate allows (1032 : 1), with room for the stream's
// own overhead; a PNG claiming more pixel bytes than this cannot be real.
constexpr long long kDeflateRatio = 1032;
// A GIF code of at most 12 bits stands for at most 4096 pixels; codes are at
// least 2 bits long.
constexpr long long kLzwPixelsPerByte = 4096 * 4;
// Every image of a GIF is drawn onto its logical screen, which its data does
// not pay for: screens times images may reach this many pixels whatever the
// file's size, and more only as its bytes allow images that large.
constexpr long long kGifFreeScreenPixels = 1LL << 22;
// Every 8 x 8 block of a JPEG costs at least one bit of coded data; a few
// times that covers every real file and refuses a tiny one that claims a
// huge picture (the decoder would fill it in from nothing).
constexpr long long kJpegPixelsPerByte = 64 * 8 * 2;
// Upper bound, 512 MiB, on what libjpeg's memory manager may hand out.
constexpr long kJpegMemoryMax = 512L << 20;
// The largest chunk libpng may allocate (and the largest a compressed chunk
// may inflate to): far above any palette, transparency or colour profile.
constexpr png_alloc_size_t kPngChunkMax = 8u << 20;
// The most ancillary chunks of one kind libpng keeps.
constexpr png_uint_32 kPngChunkCacheMax = 128;
// Text chunks are never read: skipped unread, neither allocated nor inflated.
constexpr png_byte kPngTextChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};

// The area is computed only after both sides passed, in long long, so the product of two in-range
// sides cannot overflow.
bool SizeAcceptable(long long w, long long h) {
    return w > 0 && h > 0 && w <= Image_MaxSide && h <= Image_MaxSide && w * h <= Image_MaxPixels;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    auto whole = FS_ReadFile(path);
    if (!whole) return false;
    bytes = std::move(*whole);
    return true;
}

// The extension with its dot, lower-cased, or empty when the last dot lies in a directory name:
// "a.PNG" gives ".png", "x.d/file" gives "", "a.tar.gz" gives ".gz".
std::string LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// ---- PNG ----------------------------------------------------------------
// libpng reports errors by longjmp; everything it may jump over lives in this
// context, outside the frames it unwinds, and holds no C++ destructors there.

struct PngSource {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// libpng's read callback over the buffer: pos never passes size, so the subtraction cannot wrap,
// and a read past the end raises a libpng error that ends the decode.
void PngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->pos) png_error(png, "read past the end");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

void PngWarning(png_structp, png_const_charp) {}

// Jumps back to the setjmp in PngDecode, which then returns false.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The row pointer vector is owned by Image_ReadPNG and reached through a pointer, so no object
// with a destructor lives in PngDecode's frame.
struct PngJob {
    PngSource src;
    TBitmap* out;
    std::vector<png_bytep>* rows;
};

bool PngDecode(png_structp png, png_infop info, PngJob& job) {
    // A nonzero return means libpng failed somewhere below; out may then hold partial data.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &job.src, PngRead);
    // libpng itself refuses a header with a larger side during png_read_info.
    png_set_user_limits(png, Image_MaxSide, Image_MaxSide);
    png_set_chunk_malloc_max(png, kPngChunkMax);
    png_set_chunk_cache_max(png, kPngChunkCacheMax);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngTextChunks, 3);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    if (!SizeAcceptable(w, h)) return false;
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    // The raw rows (filter byte included) must fit into what the remaining
    // compressed bytes can inflate to.
    const long long rawRow = (static_cast<long long>(w) * channels * depth + 7) / 8 + 1;
    const long long remaining = static_cast<long long>(job.src.size - job.src.pos);
    // With 100 compressed bytes left, at most (100 + 64) * 1032 = 169248 raw bytes may be claimed;
    // a 10000 x 10000 RGBA 8-bit image needs 40001 * 10000 and is refused.
    if (rawRow * static_cast<long long>(h) > (remaining + 64) * kDeflateRatio) return false;

    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // png_set_expand turns a tRNS chunk into an alpha channel, so it counts as alpha just like a
    // real one.
    job.out->hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    // These transforms bring every colour type and depth to 8-bit B, G, R, A: palettes and low
    // depths expanded, 16 bits scaled down, grey widened to RGB and, without alpha, a 0xFF filler
    // appended.
    png_set_expand(png);
    if (depth == 16) png_set_scale_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    if (!job.out->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Lets png_read_image run the interlace passes itself, so interlaced files land in row order.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Guards the direct writes below: each output row must be exactly one uint32_t per pixel.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) return false;

    job.out->width = static_cast<int>(w);
    job.out->height = static_cast<int>(h);
    job.out->pixels.assign(static_cast<std::size_t>(w) * h, 0);
    job.rows->resize(h);
    // Row pointers aim into the pixel buffer, so libpng writes the final pixels in place.
    for (png_uint_32 y = 0; y < h; ++y)
        (*job.rows)[y] = reinterpret_cast<png_bytep>(job.out->pixels.data() + static_cast<std::size_t>(y) * w);
    png_read_image(png, job.rows->data());
    // Reads through the rest of the stream, so damage after the image data still fails the decode.
    png_read_end(png, nullptr);
    return true;
}

// ---- JPEG ---------------------------------------------------------------

struct JpegError {
    // First member, so the jpeg_error_mgr pointer libjpeg passes back can be cast to the whole
    // JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's exit on a fatal error with a jump to the setjmp in JpegDecode.
void JpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegOutputMessage(j_common_ptr) {}

struct JpegJob {
    const uint8_t* data;
    std::size_t size;
    TBitmap* out;
    // CMYK scanline buffer, owned by Image_ReadJPEG so no destructor sits in the frame the longjmp
    // leaves.
    std::vector<uint8_t>* cmykRow;
};

bool JpegDecode(jpeg_decompress_struct& cinfo, JpegError& err, JpegJob& job) {
    // Set before the decompressor is created, so a failure anywhere from here returns false;
    // Image_ReadJPEG destroys cinfo afterwards either way.
    if (setjmp(err.jump)) return false;
    jpeg_create_decompress(&cinfo);
    // The decoder's own buffers (whole-image coefficients of a progressive
    // file) may not grow past this; there is no backing store to fall to.
    cinfo.mem->max_memory_to_use = kJpegMemoryMax;
    jpeg_mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height)) return false;
    // 1024 pixels per byte: a 1000-byte file may claim at most 1,024,000 pixels, about 1000 x
    // 1024.
    if (static_cast<long long>(cinfo.image_width) * cinfo.image_height >
        static_cast<long long>(job.size) * kJpegPixelsPerByte)
        return false;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK are decoded to CMYK and converted below; every other space is written by the
    // decoder straight into the pixel rows as B, G, R, A.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const unsigned w = cinfo.output_width, h = cinfo.output_height;
    if (!SizeAcceptable(w, h)) return false;
    job.out->width = static_cast<int>(w);
    job.out->height = static_cast<int>(h);
    job.out->hasAlpha = false;
    job.out->pixels.assign(static_cast<std::size_t>(w) * h, 0xFF000000u);
    if (cmyk) job.cmykRow->resize(static_cast<std::size_t>(w) * 4);
    // With an Adobe marker the samples are used as stored, without one they are flipped (255 - v)
    // first; either way each channel is multiplied by k, so c = 200, k = 128 gives r = 25600 / 255
    // = 100.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < h) {
        const std::size_t y = cinfo.output_scanline;
        uint32_t* dst = job.out->pixels.data() + y * w;
        JSAMPROW row = cmyk ? job.cmykRow->data() : reinterpret_cast<JSAMPROW>(dst);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (!cmyk) {
            // Sets alpha to 255 whatever the decoder left in the fourth byte.
            for (unsigned x = 0; x < w; ++x) dst[x] |= 0xFF000000u;
            continue;
        }
        for (unsigned x = 0; x < w; ++x) {
            unsigned c = row[4 * x], m = row[4 * x + 1], yy = row[4 * x + 2], k = row[4 * x + 3];
            if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            const uint32_t r = c * k / 255, g = m * k / 255, b = yy * k / 255;
            dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// ---- GIF ----------------------------------------------------------------

struct GifSource {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// giflib's read callback: copies at most what remains, treats a negative count as zero and returns
// the number of bytes copied, so a truncated file shows up as a short read.
int GifRead(GifFileType* gif, GifByteType* out, int count) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

// Closes the giflib handle on every return path of Image_ReadGIF; the close status is ignored.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif != nullptr) DGifCloseFile(gif, &err);
    }
};

}  // namespace

bool Image_ReadPNG(const uint8_t* data, std::size_t size, TBitmap& out) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<png_bytep> rows;
    PngJob job{{data, size, 0}, &out, &rows};
    const bool ok = PngDecode(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool Image_ReadJPEG(const uint8_t* data, std::size_t size, TBitmap& out) {
    if (size < 4) return false;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.output_message = JpegOutputMessage;
    std::vector<uint8_t> cmykRow;
    JpegJob job{data, size, &out, &cmykRow};
    const bool ok = JpegDecode(cinfo, err, job);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool Image_ReadGIF(const uint8_t* data, std::size_t size, TGifImage& out) {
    GifSource src{data, size, 0};
    int err = 0;
    GifCloser file{DGifOpen(&src, GifRead, &err)};
    GifFileType* gif = file.gif;
    if (gif == nullptr) return false;
    out = TGifImage();
    out.screenWidth = gif->SWidth;
    out.screenHeight = gif->SHeight;
    if (out.screenWidth < 0 || out.screenHeight < 0 || out.screenWidth > Image_MaxSide ||
        out.screenHeight > Image_MaxSide)
        return false;
    // A screen with a zero side counts as one pixel here, so the screens-times-images limit still
    // grows with each image.
    const long long screen = std::max(1LL, static_cast<long long>(out.screenWidth) * out.screenHeight);
    const long long screensMost =
        std::min(Image_MaxPixels, std::max(kGifFreeScreenPixels, static_cast<long long>(size + 1) * kLzwPixelsPerByte));
    long long totalPixels = 0;
    // Graphic control values apply to the next image only and are reset once it is stored.
    int disposal = 0;
    bool transparent = false;
    int transparentIndex = -1;
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            // A file that ends after a complete image without its trailer
            // byte still holds every image.
            if (src.pos == src.size && !out.frames.empty()) break;
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        // Each extension is read to its last sub-block so the stream stays aligned on the next
        // record.
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
            bool first = true;
            while (ext != nullptr) {
                // In the first sub-block of a graphic control extension, byte 0 is its length,
                // byte 1 packs the disposal method (bits 2 to 4) and the transparency flag (bit
                // 0), and byte 4 is the transparent index.
                if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4) {
                    disposal = (ext[1] >> 2) & 7;
                    transparent = (ext[1] & 1) != 0;
                    transparentIndex = transparent ? ext[4] : -1;
                }
                first = false;
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& d = gif->Image;
        const long long w = d.Width, h = d.Height;
        if (!SizeAcceptable(w, h)) return false;
        totalPixels += w * h;
        const long long remaining = static_cast<long long>(src.size - src.pos);
        // Three limits: this image against the bytes left (16384 pixels per byte), all images'
        // pixels together against Image_MaxPixels, and the screens against screensMost.
        if (w * h > (remaining + 1) * kLzwPixelsPerByte || totalPixels > Image_MaxPixels ||
            screen * static_cast<long long>(out.frames.size() + 1) > screensMost)
            return false;
        // The local colour table wins over the global one; with neither, every non-transparent
        // pixel becomes opaque black.
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        TGifFrame frame;
        frame.left = d.Left;
        frame.top = d.Top;
        frame.transparent = transparent;
        frame.disposal = disposal;
        frame.image.width = static_cast<int>(w);
        frame.image.height = static_cast<int>(h);
        frame.image.hasAlpha = transparent;
        frame.image.pixels.assign(static_cast<std::size_t>(w * h), 0xFF000000u);
        line.resize(static_cast<std::size_t>(w));
        auto store = [&](long long y) {
            uint32_t* dst = frame.image.pixels.data() + static_cast<std::size_t>(y * w);
            for (long long x = 0; x < w; ++x) {
                const int idx = line[static_cast<std::size_t>(x)];
                // The transparent index gives 0 (transparent black); an index past the table's
                // colour count gives opaque black.
                if (idx == transparentIndex) {
                    dst[x] = 0;
                } else if (map != nullptr && idx < map->ColorCount) {
                    const GifColorType& c = map->Colors[idx];
                    dst[x] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
                } else {
                    dst[x] = 0xFF000000u;
                }
            }
        };
        if (d.Interlace) {
            // Interlaced rows arrive in four passes and each line is stored at its real row: for h
            // = 5 the order is rows 0, 4, 2, then 1 and 3.
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (long long y = start[pass]; y < h; y += step[pass]) {
                    if (DGifGetLine(gif, line.data(), static_cast<int>(w)) == GIF_ERROR) return false;
                    store(y);
                }
        } else {
            for (long long y = 0; y < h; ++y) {
                if (DGifGetLine(gif, line.data(), static_cast<int>(w)) == GIF_ERROR) return false;
                store(y);
            }
        }
        out.frames.push_back(std::move(frame));
        disposal = 0;
        transparent = false;
        transparentIndex = -1;
    }
    // A file holding only extensions and a trailer is refused.
    return !out.frames.empty();
}

bool Image_LoadGIFFile(const std::string& path, TGifImage& out) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    // Decoded into a temporary so out is untouched on failure.
    TGifImage gif;
    if (!Image_ReadGIF(bytes.data(), bytes.size(), gif)) return false;
    out = std::move(gif);
    return true;
}

void Image_GifDrawFrame(const TGifFrame& frame, TBitmap& backdrop, bool skipTransparent) {
    const TBitmap& img = frame.image;
    // A frame whose pixels do not cover width x height is not drawn; a negative height counts as
    // zero.
    if (img.pixels.size() < static_cast<std::size_t>(img.width) * static_cast<std::size_t>(std::max(img.height, 0)))
        return;
    for (int y = 0; y < img.height; ++y) {
        // Positions are summed in long long and clipped to the backdrop, whose pixels must hold
        // its width x height.
        const long long by = static_cast<long long>(frame.top) + y;
        if (by < 0 || by >= backdrop.height) continue;
        for (int x = 0; x < img.width; ++x) {
            const long long bx = static_cast<long long>(frame.left) + x;
            if (bx < 0 || bx >= backdrop.width) continue;
            const uint32_t p = img.At(x, y);
            // The write is skipped only when skipTransparent is set, the frame declares a
            // transparent colour and the pixel's alpha is 0.
            if (skipTransparent && frame.transparent && (p >> 24) == 0) continue;
            backdrop.pixels[static_cast<std::size_t>(by) * backdrop.width + bx] = p;
        }
    }
}

bool Image_LoadFile(const std::string& path, TBitmap& out) {
    const std::string ext = LowerExtension(path);
    // The extension alone picks the decoder; content in another format just fails that decoder.
    enum { PNG, JPEG, GIF, BMP } kind;
    if (ext == ".png") kind = PNG;
    else if (ext == ".jpg" || ext == ".jpeg") kind = JPEG;
    else if (ext == ".gif") kind = GIF;
    else if (ext == ".bmp") kind = BMP;
    else return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    TBitmap pic;
    bool ok = false;
    switch (kind) {
    case PNG: ok = Image_ReadPNG(bytes.data(), bytes.size(), pic); break;
    case JPEG: ok = Image_ReadJPEG(bytes.data(), bytes.size(), pic); break;
    case BMP: ok = Bitmap_ReadBMP(bytes.data(), bytes.size(), pic); break;
    case GIF: {
        TGifImage gif;
        ok = Image_ReadGIF(bytes.data(), bytes.size(), gif);
        if (ok) {
            // The first image on its logical screen; what it leaves
            // uncovered is transparent.
            const int w = std::max(gif.screenWidth, 1), h = std::max(gif.screenHeight, 1);
            pic.width = w;
            pic.height = h;
            pic.hasAlpha = true;
            pic.pixels.assign(static_cast<std::size_t>(w) * h, 0);
            Image_GifDrawFrame(gif.frames[0], pic, true);
        }
        break;
    }
    }
    if (!ok) return false;
    out = std::move(pic);
    return true;
}
