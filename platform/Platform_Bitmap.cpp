/*
 * Reads a Windows BMP from a byte buffer into a TBitmap of 32-bit ARGB pixels, and writes a
 * TBitmap back as an uncompressed 32-bit BMP. The reader parses the file header and then either
 * the 12-byte core header or an info header of at least 40 bytes. It picks up any masks and
 * palette that follow, then decodes the pixels either through DecodeRLE or row by row. Offsets are
 * checked against the buffer size before they are read, and dimensions are capped by
 * Bitmap_MaxSide and Bitmap_MaxPixels. On false, out is left as an empty TBitmap.
 */
#include "platform/Platform_Bitmap.h"

#include <bit>
#include <cstring>

namespace {

// These are the compression codes found in the info header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

// The most pixels a byte of run-length data is taken to stand for. A run of
// two bytes paints at most 255 pixels; line ends and jumps can leave more
// untouched, which real images use sparingly, so a generous multiple of the
// run's ratio still refuses a few bytes that claim a huge picture.
constexpr long long kRlePixelsPerByte = 1024;

// All multi-byte fields in BMP are little-endian.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// One colour channel of a bit-field image: its mask, where it starts and its
// largest value once shifted down.
struct RChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    // For mask 0x03E0 the shift is 5 and max is 31. Get scales to 0..255 with rounding, so a field
    // of 16 gives (16*255+15)/31 = 132. A zero mask leaves max 0, and Get then returns 0.
    explicit RChannel(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    uint32_t Get(uint32_t pix) const {
        if (max == 0) return 0;
        uint64_t v = (pix & mask) >> shift;
        return static_cast<uint32_t>((v * 255 + max / 2) / max);
    }
};

// Packs the channels as alpha in the top byte, then red, green and blue. Callers pass values of
// 0..255.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Run-length data (8 or 4 bits per index) into a bottom-up picture; pixels the
// runs skip stay opaque black. False when the data ends before the end code.
bool DecodeRLE(const uint8_t* p, std::size_t n, int bits, const std::vector<uint32_t>& palette, TBitmap& out) {
    auto colour = [&](unsigned idx) { return idx < palette.size() ? palette[idx] : 0xFF000000u; };
    // y starts at the last row because RLE data is bottom-up, and it only ever moves upward.
    long long x = 0, y = out.height - 1;
    auto put = [&](unsigned idx) {
        // Pixels past the right edge or above the top are dropped, but x still advances. An index
        // past the palette gives opaque black.
        if (x < out.width && y >= 0) out.At(static_cast<int>(x), static_cast<int>(y)) = colour(idx);
        ++x;
    };
    std::size_t i = 0;
    while (i + 2 <= n) {
        unsigned count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // In a 4-bit run the two nibbles alternate, high nibble first.
            for (unsigned k = 0; k < count; ++k) put(bits == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 15));
        } else if (value == 0) {
            x = 0;
            --y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (i + 2 > n) return false;
            x += p[i];
            y -= p[i + 1];
            i += 2;
        } else {
            std::size_t bytes = bits == 8 ? value : (value + 1) / 2;
            // Literal runs are padded to an even byte count. Three 8-bit indexes take 4 bytes, and
            // three 4-bit indexes take (3+1)/2 = 2 bytes.
            std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (i + padded > n) return false;
            for (unsigned k = 0; k < value; ++k)
                put(bits == 8 ? p[i + k] : (k % 2 == 0 ? p[i + k / 2] >> 4 : p[i + k / 2] & 15));
            i += padded;
        }
    }
    return false;
}

}  // namespace

bool Bitmap_ReadBMP(const uint8_t* data, std::size_t size, TBitmap& out) {
    out = TBitmap();
    // The buffer must hold at least the 14-byte file header and the smallest, 12-byte core header.
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offBits = Get32(data + 10);
    const uint8_t* h = data + 14;
    const std::size_t avail = size - 14;
    const uint32_t hs = Get32(h);
    // hs must fit within the bytes left after the file header, so every header field read below
    // lies inside the buffer.
    if (hs < 12 || hs > avail) return false;

    long long width, height;
    int bpp;
    uint32_t compression = BI_RGB, clrUsed = 0;
    std::size_t palEntry = 4;
    bool topDown = false;
    if (hs == 12) {  // core header
        // The core header has unsigned 16-bit sizes, no compression field and 3-byte palette
        // entries.
        width = Get16(h + 4);
        height = Get16(h + 6);
        bpp = Get16(h + 10);
        palEntry = 3;
    } else {
        if (hs < 40) return false;
        width = static_cast<int32_t>(Get32(h + 4));
        int32_t hh = static_cast<int32_t>(Get32(h + 8));
        // A negative height in the info header marks rows stored top to bottom.
        topDown = hh < 0;
        height = hh < 0 ? -static_cast<long long>(hh) : hh;
        bpp = Get16(h + 14);
        compression = Get32(h + 16);
        clrUsed = Get32(h + 32);
        if (hs == 64 && compression == BI_BITFIELDS) return false;  // OS/2 2.x: 3 means Huffman
    }
    if (width < 0 || width > Bitmap_MaxSide || height > Bitmap_MaxSide || width * height > Bitmap_MaxPixels)
        return false;

    // Where the masks and the palette sit: after the header (the masks of
    // BI_BITFIELDS with a plain info header come first).
    std::size_t pos = 14 + hs;
    RChannel red, green, blue, alpha;
    bool haveAlphaMask = false;
    if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
        if (bpp != 16 && bpp != 32) return false;
        uint32_t m[4] = {0, 0, 0, 0};
        // Info headers of 52 bytes or more, other than the 64-byte OS/2 one, carry the masks
        // inside the header. Otherwise the masks follow the header: four for BI_ALPHABITFIELDS and
        // three otherwise.
        if (hs >= 52 && hs != 64) {
            for (int i = 0; i < 3; ++i) m[i] = Get32(h + 40 + 4 * i);
            if (hs >= 56) m[3] = Get32(h + 52);
        } else {
            std::size_t n = compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (pos + 4 * n > size) return false;
            for (std::size_t i = 0; i < n; ++i) m[i] = Get32(data + pos + 4 * i);
            pos += 4 * n;
        }
        red = RChannel(m[0]);
        green = RChannel(m[1]);
        blue = RChannel(m[2]);
        alpha = RChannel(m[3]);
        haveAlphaMask = m[3] != 0;
    } else if (compression == BI_RLE8 || compression == BI_RLE4) {
        // RLE8 requires 8 bpp and RLE4 requires 4 bpp, and both must be bottom-up.
        if (bpp != (compression == BI_RLE8 ? 8 : 4) || topDown) return false;
    } else if (compression != BI_RGB) {
        return false;
    } else if (bpp == 16) {
        // Uncompressed 16-bit pixels are 5-5-5 with the top bit ignored and alpha set to 255.
        red = RChannel(0x7C00);
        green = RChannel(0x03E0);
        blue = RChannel(0x001F);
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        std::size_t n = clrUsed == 0 ? (std::size_t{1} << bpp) : clrUsed;
        // For example, bpp 4 with clrUsed 300 reads 16 entries. Palette entries are stored blue,
        // green, red.
        if (n > (std::size_t{1} << bpp)) n = std::size_t{1} << bpp;  // entries past the index range are never used
        if (pos + n * palEntry > size) return false;
        palette.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const uint8_t* e = data + pos + i * palEntry;
            palette[i] = Argb(255, e[2], e[1], e[0]);
        }
        pos += n * palEntry;
    }

    if (offBits != 0 && offBits < 14 + hs) return false;  // pixels inside the header
    // An offset of 0 means the pixels follow the palette.
    std::size_t start = offBits != 0 ? offBits : pos;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (start > size) return false;
        // For example, 10 bytes of RLE data allow at most (10+1)*1024 = 11264 pixels.
        if (width * height > static_cast<long long>(size - start + 1) * kRlePixelsPerByte) return false;
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
        if (!DecodeRLE(data + start, size - start, bpp, palette, out)) {
            out = TBitmap();
            return false;
        }
        return true;
    }
    // Rows are padded to 4 bytes. A width of 5 at 24 bpp is 120 bits, rounded up to 4 words, which
    // is 16 bytes.
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    // The check is written as a division so that rowBytes * height cannot overflow.
    if (start > size || (height > 0 && rowBytes > (size - start) / static_cast<std::size_t>(height))) return false;

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    bool anyAlpha = false;  // a non-zero fourth byte in an uncompressed 32-bit image
    for (long long row = 0; row < height; ++row) {
        const uint8_t* src = data + start + static_cast<std::size_t>(row) * rowBytes;
        long long y = topDown ? row : height - 1 - row;
        uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        for (long long x = 0; x < width; ++x) {
            uint32_t p;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // Packed indexes run from the most significant bit. At 4 bpp, x = 3 is bit 12, so
                // byte 1 shifted by 8-4-4 = 0, which is its low nibble.
                unsigned idx = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                p = idx < palette.size() ? palette[idx] : 0xFF000000u;
                break;
            }
            case 16: {
                uint32_t v = Get16(src + 2 * x);
                p = Argb(haveAlphaMask ? alpha.Get(v) : 255, red.Get(v), green.Get(v), blue.Get(v));
                break;
            }
            case 24: {
                const uint8_t* s = src + 3 * x;
                p = Argb(255, s[2], s[1], s[0]);
                break;
            }
            default: {
                uint32_t v = Get32(src + 4 * x);
                if (compression == BI_RGB) {
                    p = v;
                    if (v >> 24) anyAlpha = true;
                } else {
                    p = Argb(haveAlphaMask ? alpha.Get(v) : 255, red.Get(v), green.Get(v), blue.Get(v));
                }
                break;
            }
            }
            dst[x] = p;
        }
    }
    // When every fourth byte of a 32-bit BI_RGB image is zero, the byte is taken as unused and the
    // image is made opaque. Any nonzero fourth byte keeps them all as alpha.
    if (bpp == 32 && compression == BI_RGB && !anyAlpha)
        for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    for (uint32_t p : out.pixels)
        if ((p >> 24) != 255) {
            out.hasAlpha = true;
            break;
        }
    return true;
}

std::vector<uint8_t> Bitmap_WriteBMP(const TBitmap& bmp) {
    // A negative size is written as 0.
    const uint32_t w = bmp.width > 0 ? static_cast<uint32_t>(bmp.width) : 0;
    const uint32_t hgt = bmp.height > 0 ? static_cast<uint32_t>(bmp.height) : 0;
    // A pixel vector shorter than width × height yields a bare 54-byte header with 0×0 size and no
    // pixels.
    const bool valid = static_cast<std::size_t>(w) * hgt <= bmp.pixels.size();
    const uint32_t imageBytes = valid ? w * hgt * 4 : 0;
    std::vector<uint8_t> v;
    v.reserve(54 + imageBytes);
    v.push_back('B');
    v.push_back('M');
    Put32(v, 54 + imageBytes);
    Put32(v, 0);
    // The pixels start right after the 14-byte file header and the 40-byte info header.
    Put32(v, 54);
    Put32(v, 40);
    Put32(v, valid ? w : 0);
    // A positive height means bottom-up, so rows are written from the last row up.
    Put32(v, valid ? hgt : 0);
    Put16(v, 1);
    Put16(v, 32);
    Put32(v, BI_RGB);
    Put32(v, imageBytes);
    Put32(v, 3780);  // 96 dots per inch
    Put32(v, 3780);
    Put32(v, 0);
    Put32(v, 0);
    if (!valid) return v;
    for (uint32_t row = hgt; row-- > 0;) {
        const uint32_t* src = bmp.pixels.data() + static_cast<std::size_t>(row) * w;
        // Without hasAlpha, the alpha byte is forced to 255 so that readers see an opaque image.
        for (uint32_t x = 0; x < w; ++x) Put32(v, bmp.hasAlpha ? src[x] : (src[x] | 0xFF000000u));
    }
    return v;
}
