#pragma once
// Small image files that claim to be huge, made byte by byte: the inputs that
// must cost a reader neither gigabytes nor seconds (tests and benchmarks).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace smallfiles {

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
inline void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PNG chunk: length, type, body, CRC of type and body.
inline void PutChunk(std::vector<uint8_t>& out, const std::string& type, const std::vector<uint8_t>& body) {
    PutBe32(out, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> tb(type.begin(), type.end());
    tb.insert(tb.end(), body.begin(), body.end());
    out.insert(out.end(), tb.begin(), tb.end());
    PutBe32(out, static_cast<uint32_t>(crc32(0, tb.data(), static_cast<uInt>(tb.size()))));
}

// The signature and the header of a w x h 8-bit RGBA PNG.
inline std::vector<uint8_t> PngStart(uint32_t w, uint32_t h) {
    std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, w);
    PutBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    return out;
}

// 170 bytes: a 1 x 1 PNG whose text chunk declares 1.4 GB (0x55555555
// bytes), of which the file holds 129.
inline std::vector<uint8_t> PngHugeTextChunk() {
    std::vector<uint8_t> out = PngStart(1, 1);
    PutBe32(out, 0x55555555u);
    for (char c : std::string("tEXt")) out.push_back(static_cast<uint8_t>(c));
    const std::string text = "Comment";
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    out.resize(170, 'x');
    return out;
}

// A complete 1 x 1 PNG (one red pixel) carrying a text chunk and a
// compressed text chunk that inflates to `inflated` bytes.
inline std::vector<uint8_t> PngWithTextBomb(std::size_t inflated) {
    std::vector<uint8_t> out = PngStart(1, 1);
    std::vector<uint8_t> text = {'T', 'i', 't', 'l', 'e', 0, 'h', 'i'};
    PutChunk(out, "tEXt", text);
    std::vector<uint8_t> zeros(inflated, 0);
    uLongf n = compressBound(static_cast<uLong>(inflated));
    std::vector<uint8_t> z(n);
    compress2(z.data(), &n, zeros.data(), static_cast<uLong>(inflated), 9);
    z.resize(n);
    std::vector<uint8_t> ztxt = {'B', 'o', 'm', 'b', 0, 0};
    ztxt.insert(ztxt.end(), z.begin(), z.end());
    PutChunk(out, "zTXt", ztxt);
    const std::vector<uint8_t> row = {0, 255, 0, 0, 255};
    uLongf m = compressBound(5);
    std::vector<uint8_t> idat(m);
    compress(idat.data(), &m, row.data(), 5);
    idat.resize(m);
    PutChunk(out, "IDAT", idat);
    PutChunk(out, "IEND", {});
    return out;
}

// 60 bytes: an 8-bit run-length BMP declaring 8192 x 8192 pixels, one
// palette entry and only an end-of-bitmap code as data.
inline std::vector<uint8_t> Rle8Huge() {
    std::vector<uint8_t> out = {'B', 'M'};
    PutLe(out, 60, 4);           // file size
    PutLe(out, 0, 4);            // reserved
    PutLe(out, 14 + 40 + 4, 4);  // pixel data offset
    PutLe(out, 40, 4);           // info header
    PutLe(out, 8192, 4);         // width
    PutLe(out, 8192, 4);         // height
    PutLe(out, 1, 2);            // planes
    PutLe(out, 8, 2);            // bits per pixel
    PutLe(out, 1, 4);            // BI_RLE8
    PutLe(out, 2, 4);            // data size
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 1, 4);  // colours used
    PutLe(out, 0, 4);
    PutLe(out, 0x00FF0000u, 4);     // the one palette entry
    out.insert(out.end(), {0, 1});  // end of bitmap
    return out;
}

}  // namespace smallfiles
