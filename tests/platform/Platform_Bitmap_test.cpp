// The BMP codec against images that ImageMagick writes at test time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform_Bitmap.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

struct RGBA {
    int r, g, b, a;
};

class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testrun::ScratchDir(); }

    // Writes a binary PPM of the given pixels.
    std::string WritePPM(const std::string& name, int w, int h, const std::vector<RGBA>& px) {
        std::string path = (dir / name).string();
        std::ofstream f(path, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (const RGBA& p : px) f.put(char(p.r)).put(char(p.g)).put(char(p.b));
        return path;
    }
    // Runs convert with the arguments; returns the bytes of the output file.
    std::vector<uint8_t> Convert(const std::string& args, const std::string& out) {
        std::string cmd = "cd '" + dir.string() + "' && convert -limit thread 1 " + args + " " + out + " 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        if (out == "null:") return {};
        std::string file = out.substr(out.find(':') + 1);
        return ReadFile((dir / file).string());
    }
    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    fs::path dir;
};

// Six colours, 3 x 2, and the alphas 0, 85, 170 repeating.
const std::vector<RGBA> kSix = {{255, 0, 0, 0},     {0, 255, 0, 85}, {0, 0, 255, 170},
                                {255, 255, 255, 0}, {0, 0, 0, 85},   {128, 64, 32, 170}};

void ExpectPixels(const TBitmap& b, int w, int h, const std::vector<RGBA>& px, int tol, bool alpha,
                  const std::string& what) {
    ASSERT_EQ(b.width, w) << what;
    ASSERT_EQ(b.height, h) << what;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = b.At(x, y);
            const RGBA& e = px[static_cast<std::size_t>(y) * w + x];
            int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255, a = p >> 24;
            EXPECT_NEAR(r, e.r, tol) << what << " at " << x << "," << y;
            EXPECT_NEAR(g, e.g, tol) << what << " at " << x << "," << y;
            EXPECT_NEAR(bl, e.b, tol) << what << " at " << x << "," << y;
            EXPECT_NEAR(a, alpha ? e.a : 255, alpha ? tol : 0) << what << " alpha at " << x << "," << y;
        }
    EXPECT_EQ(b.hasAlpha, alpha) << what;
}

TEST_F(BitmapTest, ReadsEveryDepthAndHeaderThatImageMagickWrites) {
    WritePPM("six.ppm", 3, 2, kSix);
    // Alpha from the table: -fx sets 0, 1/3, 2/3 along each row.
    const std::string alpha = "six.ppm -alpha set -channel A -fx i/3 +channel";
    std::vector<RGBA> grey;  // 40 colours: forces an 8-bit palette
    for (int i = 0; i < 40; ++i) grey.push_back({i * 6, 255 - i * 6, (i * 37) % 256, 255});
    WritePPM("forty.ppm", 20, 2, grey);
    std::vector<RGBA> wide;  // each colour twice: real runs
    for (const RGBA& p : grey) wide.push_back(p), wide.push_back(p);
    std::vector<RGBA> bw = {{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                            {0, 0, 0, 255}, {0, 0, 0, 255},       {255, 255, 255, 255}};
    for (int i = 0; i < 9; ++i) bw.push_back(bw[i % 6]);  // 5 x 3: rows of one padded byte
    WritePPM("bw.ppm", 5, 3, bw);

    struct Case {
        const char* what;
        std::string args;
        std::string out;
        int w, h;
        const std::vector<RGBA>* px;
        int tol;
        bool alpha;
    } cases[] = {
        {"24-bit info header", "six.ppm", "BMP3:a.bmp", 3, 2, &kSix, 0, false},
        {"24-bit core header", "six.ppm", "BMP2:b.bmp", 3, 2, &kSix, 0, false},
        {"24-bit V5 header", "six.ppm", "BMP:c.bmp", 3, 2, &kSix, 0, false},
        {"4-bit palette", "six.ppm -type palette", "BMP3:d.bmp", 3, 2, &kSix, 0, false},
        {"4-bit palette V5", "six.ppm -type palette", "BMP:d2.bmp", 3, 2, &kSix, 0, false},
        {"8-bit palette run-length, runs", "forty.ppm -scale 200%x100% -type palette", "BMP3:e3.bmp", 40, 2, &wide, 0,
         false},
        {"8-bit palette run-length", "forty.ppm -type palette", "BMP3:e2.bmp", 20, 2, &grey, 0, false},
        {"8-bit palette", "forty.ppm -type palette", "-compress none BMP3:e.bmp", 20, 2, &grey, 0, false},
        {"1-bit palette", "bw.ppm -type bilevel", "BMP3:f.bmp", 5, 3, &bw, 0, false},
        {"1-bit core header", "bw.ppm -type bilevel", "BMP2:f2.bmp", 5, 3, &bw, 0, false},
        {"16-bit 565 bit fields", "six.ppm -define bmp:subtype=RGB565", "BMP:g.bmp", 3, 2, &kSix, 8, false},
        {"16-bit 555 bit fields", "six.ppm -define bmp:subtype=RGB555", "BMP:g2.bmp", 3, 2, &kSix, 8, false},
        {"16-bit 4444 with alpha mask", alpha + " -define bmp:subtype=ARGB4444", "BMP:h.bmp", 3, 2, &kSix, 17, true},
        {"32-bit bit fields with alpha mask", alpha, "BMP:i.bmp", 3, 2, &kSix, 0, true},
        {"32-bit BI_RGB with alpha byte", alpha + " -define bmp3:alpha=true", "BMP3:j.bmp", 3, 2, &kSix, 0, true},
        {"32-bit BI_RGB opaque", "six.ppm -alpha set -define bmp3:alpha=true", "BMP3:k.bmp", 3, 2, &kSix, 0, false},
    };
    // One convert run writes every file (a process per file is slow, and so is
    // each palette reduction): neighbours with the same arguments share one
    // image, written once per case. `out` may carry write options before the
    // file. Settings outlive the parentheses, so the defines are undone.
    std::string all;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (i == 0 || cases[i - 1].args != c.args) all += "\\( " + c.args + " ";
        std::size_t sp = c.out.rfind(' ');
        all += (sp == std::string::npos ? "" : c.out.substr(0, sp + 1)) + "-write " + c.out.substr(sp + 1) + " ";
        if (i + 1 == std::size(cases) || cases[i + 1].args != c.args) {
            all += "+delete \\) ";
            for (const char* def : {"bmp:subtype", "bmp3:alpha"})
                if (c.args.find(def) != std::string::npos) all += std::string("+define ") + def + " ";
        }
    }
    Convert(all + "xc:", "null:");
    for (const Case& c : cases) {
        std::vector<uint8_t> file = ReadFile((dir / c.out.substr(c.out.find(':') + 1)).string());
        TBitmap b;
        ASSERT_TRUE(Bitmap_ReadBMP(file.data(), file.size(), b)) << c.what;
        ExpectPixels(b, c.w, c.h, *c.px, c.tol, c.alpha, c.what);
        // Every truncation of a good file is refused without reading past it.
        for (std::size_t n = 0; n < file.size(); ++n) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            TBitmap t;
            EXPECT_FALSE(Bitmap_ReadBMP(cut.data(), cut.size(), t)) << c.what << " cut to " << n;
        }
    }
}

void Set32(std::vector<uint8_t>& d, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(BitmapTest, TopDownRowsAndPaletteSizeRules) {
    WritePPM("six.ppm", 3, 2, kSix);
    std::vector<uint8_t> file = Convert("six.ppm", "BMP3:a.bmp");
    // Negative height with the rows swapped is the same picture.
    std::vector<uint8_t> td = file;
    Set32(td, 22, static_cast<uint32_t>(-2));
    const std::size_t row = 12;  // 3 * 3 bytes padded to 12
    std::copy(file.begin() + 54, file.begin() + 54 + row, td.begin() + 54 + row);
    std::copy(file.begin() + 54 + row, file.begin() + 54 + 2 * row, td.begin() + 54);
    TBitmap b;
    ASSERT_TRUE(Bitmap_ReadBMP(td.data(), td.size(), b));
    ExpectPixels(b, 3, 2, kSix, 0, false, "top-down");

    // A palette colour count of 0 means 2^bits entries; a count past that is capped.
    std::vector<uint8_t> pal = Convert("six.ppm -type palette", "BMP3:d.bmp");
    for (uint32_t used : {0u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> p = pal;
        Set32(p, 46, used);
        TBitmap pb;
        ASSERT_TRUE(Bitmap_ReadBMP(p.data(), p.size(), pb)) << used;
        ExpectPixels(pb, 3, 2, kSix, 0, false, "palette count " + std::to_string(used));
    }
    // A palette shorter than the indexes used: the missing colours read as black.
    std::vector<uint8_t> p1 = pal;
    Set32(p1, 46, 1);
    TBitmap pb1;
    ASSERT_TRUE(Bitmap_ReadBMP(p1.data(), p1.size(), pb1));
    int black = 0;
    for (uint32_t px : pb1.pixels) black += px == 0xFF000000u;
    EXPECT_GE(black, 5);
}

TEST(Bitmap, FourBitRunLengthWithAbsoluteRunsAndEndCodes) {
    std::vector<uint8_t> d = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0, 40, 0, 0,
                              0,   4,   0, 0, 0, 2, 0, 0, 0, 1, 0,  4, 0, 2, 0,  0, 0};
    d.resize(54, 0);
    d[46] = 3;                                                       // three palette entries
    const uint8_t pal[] = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};  // black, red, blue (B, G, R, 0)
    d.insert(d.end(), std::begin(pal), std::end(pal));
    // bottom row: a run of four alternating 1, 2; end of line; top row: an
    // absolute run of three (2, 1, 2), padded to a word; end of picture.
    const uint8_t rle[] = {4, 0x12, 0, 0, 0, 3, 0x21, 0x20, 0, 1};
    d.insert(d.end(), std::begin(rle), std::end(rle));
    TBitmap b;
    ASSERT_TRUE(Bitmap_ReadBMP(d.data(), d.size(), b));
    const uint32_t K = 0xFF000000u, R = 0xFFFF0000u, B = 0xFF0000FFu;
    EXPECT_EQ(b.pixels, (std::vector<uint32_t>{B, R, B, K, R, B, R, B}));
    d.resize(d.size() - 2);  // no end code
    EXPECT_FALSE(Bitmap_ReadBMP(d.data(), d.size(), b));
}

TEST_F(BitmapTest, DamagedHeadersAreRefused) {
    WritePPM("six.ppm", 3, 2, kSix);
    const std::vector<uint8_t> file = Convert("six.ppm", "BMP3:a.bmp");
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
    } cases[] = {
        {"signature", 0, 0x4D42 ^ 0x0101},
        {"pixel offset past the end", 10, 0x7FFFFFF0},
        {"pixel offset inside the header", 10, 30},
        {"header size past the end", 14, 0x10000},
        {"header size between core and info", 14, 20},
        {"huge width", 18, 0x7FFFFFFF},
        {"negative width", 18, 0xFFFFFFFF},
        {"huge height", 22, 0x40000000},
        {"most negative height", 22, 0x80000000},
        {"many pixels within the side limit", 18, 60000},
        {"unknown depth", 28, 7},
        {"run-length compression on 24 bits", 30, 1},
        {"bit fields on 24 bits", 30, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = file;
        if (c.what == std::string("signature")) d[0] = 'X';
        else Set32(d, c.at, c.value);
        if (c.at == 18 && c.value == 60000) Set32(d, 22, 60000);
        TBitmap b;
        EXPECT_FALSE(Bitmap_ReadBMP(d.data(), d.size(), b)) << c.what;
        EXPECT_TRUE(b.pixels.empty()) << c.what;
    }
    TBitmap b;
    EXPECT_FALSE(Bitmap_ReadBMP(nullptr, 0, b));
}

TEST_F(BitmapTest, WrittenImagesReadBackAndImageMagickAgrees) {
    TBitmap src(3, 2);
    for (std::size_t i = 0; i < kSix.size(); ++i)
        src.pixels[i] = (uint32_t(kSix[i].a) << 24) | (kSix[i].r << 16) | (kSix[i].g << 8) | kSix[i].b;
    src.hasAlpha = true;
    std::vector<uint8_t> bytes = Bitmap_WriteBMP(src);
    ASSERT_EQ(bytes.size(), 54u + 3 * 2 * 4);
    TBitmap back;
    ASSERT_TRUE(Bitmap_ReadBMP(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.pixels, src.pixels);
    EXPECT_TRUE(back.hasAlpha);

    // Without alpha the file holds 255 in the fourth byte, and it reads back opaque.
    src.hasAlpha = false;
    bytes = Bitmap_WriteBMP(src);
    ASSERT_TRUE(Bitmap_ReadBMP(bytes.data(), bytes.size(), back));
    ExpectPixels(back, 3, 2, kSix, 0, false, "opaque read-back");

    // ImageMagick reads the colours we wrote.
    {
        std::ofstream f(dir / "w.bmp", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ppm = Convert("w.bmp -alpha off", "PPM:w.ppm");
    std::string expectHead = "P6\n3 2\n255\n";
    ASSERT_GE(ppm.size(), expectHead.size() + 18);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<std::ptrdiff_t>(expectHead.size())), expectHead);
    for (std::size_t i = 0; i < kSix.size(); ++i) {
        const uint8_t* p = ppm.data() + expectHead.size() + 3 * i;
        EXPECT_EQ(p[0], kSix[i].r);
        EXPECT_EQ(p[1], kSix[i].g);
        EXPECT_EQ(p[2], kSix[i].b);
    }

    // An empty bitmap writes a header only and reads back empty.
    bytes = Bitmap_WriteBMP(TBitmap());
    ASSERT_TRUE(Bitmap_ReadBMP(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.Empty());
}

}  // namespace
