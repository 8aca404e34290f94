/*
 * Encodes a TBitmap32 as a PNG file in memory and writes it to disk. BM32_PNG_Encode packs each
 * pixel row as RGBA bytes behind a filter byte and compresses the whole buffer with one zlib call.
 * It then wraps the result in IHDR, IDAT and IEND chunks through PutChunk, which appends the
 * length, type, data and CRC of each chunk. BM32_PNG_Save runs the encoder, turns an allocation
 * failure into false, and deletes a file whose write or close failed.
 */
#include "graphics/BM32_PNG.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "graphics/BM32_Bitmap.h"

namespace {

// Most significant byte first, as PNG stores every length, size and CRC field.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t size) {
    PutBE32(out, static_cast<uint32_t>(size));
    // The CRC covers the type and data but not the length field, so it starts here, after the
    // length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    // The chunk may exceed what one crc32 call takes (uInt).
    for (std::size_t pos = start; pos < out.size();) {
        // Each piece is at most 1 << 30 bytes, which always fits the uInt that crc32 takes.
        const std::size_t n = std::min<std::size_t>(out.size() - pos, 1u << 30);
        crc = crc32(crc, out.data() + pos, static_cast<uInt>(n));
        pos += n;
    }
    PutBE32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> BM32_PNG_Encode(const TBitmap32& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0 || bitmap.Data() == nullptr) return {};
    // One filter byte starts each row, then 4 bytes per pixel; a width of 3 gives a stride of 13.
    const std::size_t stride = static_cast<std::size_t>(w) * 4 + 1;
    std::vector<uint8_t> raw(stride * static_cast<std::size_t>(h));
    const TColor32* px = bitmap.Data();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = raw.data() + stride * static_cast<std::size_t>(y);
        row[0] = 0;
        for (int x = 0; x < w; ++x) {
            // The shifts read TColor32 as alpha in bits 24..31, then red, green and blue:
            // 0x80FF4020 becomes R 0xFF, G 0x40, B 0x20, A 0x80.
            const TColor32 c = px[static_cast<std::size_t>(y) * w + x];
            row[1 + 4 * x] = static_cast<uint8_t>(c >> 16);
            row[2 + 4 * x] = static_cast<uint8_t>(c >> 8);
            row[3 + 4 * x] = static_cast<uint8_t>(c);
            row[4 + 4 * x] = static_cast<uint8_t>(c >> 24);
        }
    }
    // compressBound is the worst-case size; compress2 lowers packedSize to the real length, and
    // the resize below trims to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        return {};
    packed.resize(packedSize);
    // A PNG chunk length must fit in 31 bits.
    if (packed.size() > 0x7FFFFFFFu) return {};

    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    // 25 is the IHDR chunk (4 length, 4 type, 13 data, 4 CRC); each 12 is the overhead of the IDAT
    // and IEND chunks.
    out.reserve(out.size() + 25 + 12 + packed.size() + 12);
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(w));
    PutBE32(ihdr, static_cast<uint32_t>(h));
    // Bit depth 8 and colour type 6, followed by compression, filter and interlace method 0.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
    PutChunk(out, "IDAT", packed.data(), packed.size());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

bool BM32_PNG_Save(const TBitmap32& bitmap, const std::string& fname) {
    std::vector<uint8_t> file;
    try {
        // Only std::bad_alloc, for example from a very large image, is turned into false here.
        file = BM32_PNG_Encode(bitmap);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (file.empty()) return false;
    std::FILE* f = std::fopen(fname.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose is checked too, because buffered data is only flushed there and that flush can fail.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    // Removes the partly written file so that a failed save leaves no output behind.
    std::remove(fname.c_str());
    return false;
}
