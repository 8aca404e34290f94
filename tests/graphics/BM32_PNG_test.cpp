/*
 * Tests the PNG writer of TBitmap32 by checking its files with outside tools instead of its own
 * reader. The PngWriter fixture gives each test a scratch folder, runs shell commands through
 * popen, and writes a Python script that walks the chunks, checks each CRC and prints the header
 * fields, the zlib header bytes and the inflated rows as hex. Tests compare that output,
 * pngcheck's exit status and ImageMagick's raw RGBA dump against rows built from the bitmap's own
 * pixels.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_PNG.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

class PngWriter : public ::testing::Test {
protected:
    // SetUp runs before each test, so every path built by Path lies under the folder returned by
    // testrun::ScratchDir.
    void SetUp() override { dir = testrun::ScratchDir().string(); }

    std::string Path(const std::string& name) const { return (fs::path(dir) / name).string(); }

    // Run collects the command's whole standard output in 64 KiB reads until fread returns 0; if
    // popen fails it returns an empty string and leaves status untouched, which is why callers
    // start status at -1 so that case fails.
    static std::string Run(const std::string& cmd, int* status = nullptr) {
        std::FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return {};
        std::string out;
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // pclose returns the wait status, which is 0 only when the command exited with code 0.
        const int rc = pclose(p);
        if (status != nullptr) *status = rc;
        return out;
    }

    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // A default-constructed istreambuf_iterator marks end of stream, so the whole file is
        // read; a file that cannot be opened gives an empty vector.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }

    // Python's own reading of the file: the chunk types in order, the IHDR
    // fields, the zlib header, and the inflated rows as hex, one per line.
    std::string PythonDecode(const std::string& png) {
        const std::string script = Path("decode.py");
        // The temporary ofstream is flushed and closed at the end of this statement, before
        // python3 reads the script. Row slicing assumes colour type 6 at 8 bits, so each row is 4
        // w + 1 bytes with the filter byte first: 149 bytes for w = 37.
        std::ofstream(script) << "import struct, sys, zlib\n"
                                 "d = open(sys.argv[1], 'rb').read()\n"
                                 "assert d[:8] == bytes([137, 80, 78, 71, 13, 10, 26, 10])\n"
                                 "p, types, idat = 8, [], b''\n"
                                 "while p < len(d):\n"
                                 "    n, t = struct.unpack('>I4s', d[p:p + 8])\n"
                                 "    body = d[p + 8:p + 8 + n]\n"
                                 "    crc, = struct.unpack('>I', d[p + 8 + n:p + 12 + n])\n"
                                 "    assert crc == zlib.crc32(t + body), t\n"
                                 "    types.append(t.decode())\n"
                                 "    if t == b'IHDR': print('IHDR', *struct.unpack('>IIBBBBB', body))\n"
                                 "    if t == b'IDAT': idat += body\n"
                                 "    p += 12 + n\n"
                                 "print('CHUNKS', *types)\n"
                                 "print('ZLIB', idat[0], idat[1])\n"
                                 "raw = zlib.decompress(idat)\n"
                                 "w, h = struct.unpack('>II', d[16:24])\n"
                                 "for y in range(h):\n"
                                 "    print('ROW', raw[y * (4 * w + 1):(y + 1) * (4 * w + 1)].hex())\n";
        return Run("python3 " + script + " " + png);
    }

    // Lowercase digits, high nibble first, match Python's bytes.hex, so a whole expected row
    // compares as one string: byte 0x80 gives "80".
    static std::string Hex(const std::vector<uint8_t>& v) {
        static const char* digits = "0123456789abcdef";
        std::string s;
        for (uint8_t b : v) {
            s += digits[b >> 4];
            s += digits[b & 15];
        }
        return s;
    }

    std::string dir;
};

// Each pixel takes the next value of a linear congruential step that wraps modulo 2^32, so alpha
// and colour vary and every run gets the same image.
TBitmap32 Pattern(int w, int h) {
    TBitmap32 bm(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 134775813u + 1;
            bm.SetPixel(x, y, seed);
        }
    bm.SetPixel(0, 0, 0x00ABCDEFu);  // transparent but coloured
    return bm;
}

TEST_F(PngWriter, FilesPassPngcheckAndDecodeToTheSamePixels) {
    const TBitmap32 bm = Pattern(37, 23);
    const std::string png = Path("shot.png");
    ASSERT_TRUE(bm.SaveToImageFile(png));
    int status = -1;
    const std::string check = Run("pngcheck -v " + png + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;

    const std::string py = PythonDecode(png);
    // IHDR fields in order: width 37, height 23, bit depth 8, colour type 6 (RGBA), then
    // compression, filter and interlace 0.
    EXPECT_NE(py.find("IHDR 37 23 8 6 0 0 0\n"), std::string::npos) << py;
    EXPECT_NE(py.find("CHUNKS IHDR IDAT IEND\n"), std::string::npos) << py;
    EXPECT_NE(py.find("ZLIB 120 156\n"), std::string::npos) << py;  // deflate, default level
    std::string rows;
    for (int y = 0; y < bm.Height(); ++y) {
        // The leading 0 requires every row to be stored unfiltered; pixels then go out as R, G, B,
        // A taken from the ARGB TColor32, so 0x80FF0000 becomes ff 00 00 80.
        std::vector<uint8_t> row = {0};
        for (int x = 0; x < bm.Width(); ++x) {
            const TColor32 c = bm.GetPixel(x, y);
            row.insert(row.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
        rows += "ROW " + Hex(row) + "\n";
    }
    // The rows are joined and searched as one block, so a missing, extra-filtered or misordered
    // row fails the check.
    EXPECT_NE(py.find(rows), std::string::npos) << py;

    // convert prints the decoded image as raw 8-bit RGBA on stdout, 37 x 23 x 4 = 3404 bytes.
    const std::string im = Run("convert " + png + " -depth 8 rgba:-");
    ASSERT_EQ(im.size(), std::size_t(37 * 23 * 4));
    for (int i = 1; i < 37 * 23; ++i) {  // pixel 0 is transparent; its colour is the decoder's business
        const TColor32 c = bm.Data()[i];
        const auto* p = reinterpret_cast<const uint8_t*>(im.data()) + 4 * i;
        // The bytes are packed back into ARGB so they compare directly with Data()[i], whose index
        // runs in the same row order as convert's output.
        ASSERT_EQ((p[0] << 16) | (p[1] << 8) | p[2] | (uint32_t(p[3]) << 24), c) << "pixel " << i;
    }
}

TEST_F(PngWriter, OnePixelDataAndTheFixedIend) {
    TBitmap32 bm(1, 1, 0x80FF0000u);  // red 255, alpha 128
    const std::string png = Path("one.png");
    ASSERT_TRUE(BM32_PNG_Save(bm, png));
    const std::string py = PythonDecode(png);
    EXPECT_NE(py.find("ROW 00ff000080\n"), std::string::npos) << py;
    const std::vector<uint8_t> file = ReadFile(png);
    ASSERT_GE(file.size(), 12u);
    // The file must end with an IEND chunk of length 0 whose CRC is constant, since the chunk has
    // no data.
    const std::vector<uint8_t> iend(file.end() - 12, file.end());
    EXPECT_EQ(iend, (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 174, 66, 96, 130}));
}

TEST_F(PngWriter, AnyExtensionGetsPngAndALargeImageOneIdat) {
    const TBitmap32 bm = Pattern(700, 300);  // raw data far larger than the usual chunk sizes
    const std::string name = Path("picture.BMP");
    // The .BMP extension does not change the format; byte 1 of a PNG signature is 'P'. The raw
    // data is 700 x 300 x 4 + 300 = 840300 bytes, and it must still arrive in one IDAT.
    ASSERT_TRUE(bm.SaveToImageFile(name));
    const std::vector<uint8_t> file = ReadFile(name);
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file[1], 'P');
    const std::string py = PythonDecode(name);
    EXPECT_NE(py.find("CHUNKS IHDR IDAT IEND\n"), std::string::npos);
    int status = -1;
    Run("pngcheck -q " + name + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
}

TEST_F(PngWriter, FailuresLeaveNoFile) {
    const std::string empty = Path("empty.png");
    // An empty bitmap makes both Save and Encode fail, and the save must not create the file.
    EXPECT_FALSE(BM32_PNG_Save(TBitmap32(), empty));
    EXPECT_FALSE(fs::exists(empty));
    EXPECT_TRUE(BM32_PNG_Encode(TBitmap32()).empty());

    const std::string missing = Path("no/such/folder/x.png");
    EXPECT_FALSE(TBitmap32(2, 2).SaveToImageFile(missing));
    EXPECT_FALSE(fs::exists(missing));

    // Overwrites an existing file.
    const std::string again = Path("again.png");
    // The old text is longer than nothing, so a save that kept stale bytes would no longer equal
    // the fresh encoding.
    std::ofstream(again) << "old content that is longer than nothing";
    ASSERT_TRUE(BM32_PNG_Save(TBitmap32(1, 1), again));
    EXPECT_EQ(ReadFile(again), BM32_PNG_Encode(TBitmap32(1, 1)));
}

}  // namespace
