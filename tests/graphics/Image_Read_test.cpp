#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "platform/Platform_Image.h"
#include "tests/support/Test_Run.h"
#include "tests/support/Test_SmallFiles.h"

namespace fs = std::filesystem;

namespace {

// Fixtures are made at test time by ImageMagick from raw pixels written here,
// and our decoding is compared with ImageMagick's decoding of the same file.
class ImageRead : public ::testing::Test {
protected:
    void SetUp() override { dir = testrun::ScratchDir().string(); }

    std::string Path(const std::string& name) const { return (fs::path(dir) / name).string(); }

    static std::string Run(const std::string& cmd) {
        std::FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return {};
        std::string out;
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }

    // Writes w x h pixels (0xAARRGGBB) as raw RGBA and converts them with the
    // given ImageMagick options into `name`, written with the format prefix.
    std::string Make(const std::string& name, const std::string& prefix, int w, int h, const std::vector<uint32_t>& px,
                     const std::string& opts) {
        const std::string raw = Path("src.rgba");
        std::ofstream f(raw, std::ios::binary);
        for (uint32_t c : px) {
            const char b[4] = {char(c >> 16), char(c >> 8), char(c), char(c >> 24)};
            f.write(b, 4);
        }
        f.close();
        const std::string out = Path(name);
        const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " -depth 8 rgba:" + raw + " " + opts + " " + prefix + out + " 2>&1";
        const std::string msg = Run(cmd);
        EXPECT_TRUE(fs::exists(out)) << cmd << "\n" << msg;
        return out;
    }

    // ImageMagick's decoding as 0xAARRGGBB pixels.
    static std::vector<uint32_t> Decode(const std::string& file) {
        const std::string raw = Run("convert '" + file + "' -depth 8 rgba:-");
        std::vector<uint32_t> px(raw.size() / 4);
        for (std::size_t i = 0; i < px.size(); ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(raw.data()) + 4 * i;
            px[i] = (uint32_t(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
        }
        return px;
    }

    static int MaxDiff(uint32_t a, uint32_t b) {
        int d = 0;
        for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)));
        return d;
    }

    static void ExpectSame(const TBitmap& ours, const std::vector<uint32_t>& theirs, int tolerance,
                           const std::string& what) {
        ASSERT_EQ(ours.pixels.size(), theirs.size()) << what;
        int worst = 0;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            // A fully transparent pixel's colour is each decoder's own choice.
            if ((ours.pixels[i] >> 24) == 0 && (theirs[i] >> 24) == 0) continue;
            worst = std::max(worst, MaxDiff(ours.pixels[i], theirs[i]));
        }
        EXPECT_LE(worst, tolerance) << what;
    }

    std::string dir;
};

std::vector<uint32_t> Noise(int n, bool alpha, uint32_t seed = 99) {
    std::vector<uint32_t> px(n);
    for (auto& p : px) {
        seed = seed * 134775813u + 1;
        p = alpha ? seed : (seed | 0xFF000000u);
    }
    return px;
}

// Smooth content, so that lossy files stay close to their source.
std::vector<uint32_t> Smooth(int w, int h) {
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(0xFF000000u | ((x * 8) << 16) | ((y * 8) << 8) | ((x + y) * 4));
    return px;
}

TEST_F(ImageRead, PngVariantsMatchImageMagick) {
    const int w = 13, h = 9;
    struct Case {
        const char* name;
        const char* prefix;
        const char* opts;
        bool alpha;
    } cases[] = {
        {"rgba.png", "PNG32:", "", true},
        {"rgb.png", "PNG24:", "-alpha off", false},
        {"pal.png", "PNG8:", "", true},
        {"gray.png", "PNG:", "-alpha off -colorspace Gray -define png:color-type=0", false},
        {"gray2.png", "PNG:", "-alpha off -colorspace Gray -depth 2 -define png:color-type=0 -define png:bit-depth=2",
         false},
        {"grayalpha.png", "PNG:", "-colorspace Gray -define png:color-type=4", true},
        {"rgba16.png", "PNG64:", "-depth 16", true},
        {"interlaced.png", "PNG32:", "-interlace PNG", true},
    };
    for (const auto& c : cases) {
        const std::string file = Make(c.name, c.prefix, w, h, Noise(w * h, true), c.opts);
        TBitmap ours;
        ASSERT_TRUE(Image_LoadFile(file, ours)) << c.name;
        EXPECT_EQ(ours.width, w);
        EXPECT_EQ(ours.height, h);
        EXPECT_EQ(ours.hasAlpha, c.alpha) << c.name;
        ExpectSame(ours, Decode(file), 0, c.name);
        if (!c.alpha) {
            for (uint32_t p : ours.pixels) ASSERT_EQ(p >> 24, 255u) << c.name;
        }
    }
}

TEST_F(ImageRead, JpegAndBmpMatchImageMagickAndAreOpaque) {
    const int w = 24, h = 17;
    struct Case {
        const char* name;
        const char* prefix;
        const char* opts;
        int tolerance;
    } cases[] = {
        {"colour.jpg", "JPEG:", "-quality 92", 0},
        {"gray.jpeg", "JPEG:", "-colorspace Gray", 0},
        {"progressive.jpg", "JPEG:", "-interlace JPEG -sampling-factor 2x2", 0},
        {"cmyk.jpg", "JPEG:", "-colorspace CMYK", 2},
        {"b24.bmp", "BMP3:", "-alpha off", 0},
        {"b8.bmp", "BMP3:", "-alpha off -colors 16 -type Palette", 0},
    };
    for (const auto& c : cases) {
        const std::string file = Make(c.name, c.prefix, w, h, Smooth(w, h), c.opts);
        TBitmap ours;
        ASSERT_TRUE(Image_LoadFile(file, ours)) << c.name;
        EXPECT_EQ(ours.width, w);
        EXPECT_FALSE(ours.hasAlpha);
        ExpectSame(ours, Decode(file), c.tolerance, c.name);
        TBitmap32 bm;
        ASSERT_TRUE(bm.LoadFromImageFile(file));
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(bm.Data()[i] >> 24, 255u) << c.name;
    }
}

TEST_F(ImageRead, BitmapFromImageFileKeepsAlpha) {
    const int w = 5, h = 4;
    std::vector<uint32_t> px = Noise(w * h, true);
    px[3] = 0x00000000u;
    const std::string file = Make("alpha.png", "PNG32:", w, h, px, "");
    TBitmap32 bm;
    ASSERT_TRUE(bm.LoadFromImageFile(file));
    for (int i = 0; i < w * h; ++i)
        if (px[i] >> 24) {
            EXPECT_EQ(bm.Data()[i], px[i]) << i;
        }
    EXPECT_EQ(bm.Data()[3] >> 24, 0u);

    // Upper-case extension; failures leave the bitmap as it was.
    fs::copy_file(file, Path("UPPER.PNG"));
    TBitmap32 up;
    EXPECT_TRUE(up.LoadFromImageFile(Path("UPPER.PNG")));
    fs::copy_file(file, Path("wrong.tga"));
    EXPECT_FALSE(bm.LoadFromImageFile(Path("wrong.tga")));
    EXPECT_FALSE(bm.LoadFromImageFile(Path("missing.png")));
    EXPECT_FALSE(bm.LoadFromImageFile(Path("noextension")));
    EXPECT_EQ(bm.Width(), w);
    EXPECT_EQ(bm.Data()[0], px[0]);
}

TEST_F(ImageRead, GifFramesKeepPlacementDisposalAndTransparency) {
    // Frame 3's source: blue in its top-left 3 x 2, the rest transparent.
    std::vector<uint32_t> part(6 * 4, 0x00000000u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) part[y * 6 + x] = 0xFF0000FFu;
    Make("part.png", "PNG32:", 6, 4, part, "");
    const std::string gif = Path("anim.gif");
    const std::string p = Path("part.png");
    Run("convert -dispose None -page 10x8+0+0 -size 10x8 xc:red -dispose Background -page +2+1 -size 4x3 xc:lime "
        "-dispose None -page +5+4 " +
        p + " -dispose Previous -page +1+1 " + p + " -loop 0 " + gif);
    ASSERT_TRUE(fs::exists(gif));

    TGifImage img;
    ASSERT_TRUE(Image_LoadGIFFile(gif, img));
    EXPECT_EQ(img.screenWidth, 10);
    EXPECT_EQ(img.screenHeight, 8);
    ASSERT_EQ(img.frames.size(), 4u);
    // ImageMagick's view of each frame: page size, own size, offset, disposal, alpha.
    std::istringstream id(Run("identify -format '%W %H %w %h %X %Y %D %A\\n' " + gif));
    const std::map<std::string, int> disposal = {{"Undefined", 0}, {"None", 1}, {"Background", 2}, {"Previous", 3}};
    // Every frame at its own size, one after the other.
    const std::vector<uint32_t> all = Decode(gif);
    std::size_t at = 0;
    for (std::size_t i = 0; i < img.frames.size(); ++i) {
        int pw, ph, fw, fh, fx, fy;
        std::string d, a;
        ASSERT_TRUE(id >> pw >> ph >> fw >> fh >> fx >> fy >> d >> a) << i;
        const TGifFrame& f = img.frames[i];
        EXPECT_EQ(f.image.width, fw) << i;
        EXPECT_EQ(f.image.height, fh) << i;
        EXPECT_EQ(f.left, fx) << i;
        EXPECT_EQ(f.top, fy) << i;
        EXPECT_EQ(f.disposal, disposal.at(d)) << i;
        EXPECT_EQ(f.transparent, a == "True") << i;
        const std::size_t n = std::size_t(fw) * fh;
        ASSERT_LE(at + n, all.size());
        ExpectSame(f.image, std::vector<uint32_t>(all.begin() + at, all.begin() + at + n), 0,
                   "frame " + std::to_string(i));
        at += n;
    }
    EXPECT_EQ(img.frames[2].image.At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(img.frames[2].image.At(5, 3) >> 24, 0u);

    // Drawn onto a backdrop, the transparent colour is left out on request.
    TBitmap back;
    back.width = 10;
    back.height = 8;
    back.pixels.assign(80, 0xFF408000u);
    Image_GifDrawFrame(img.frames[2], back, true);
    EXPECT_EQ(back.At(5, 4), 0xFF0000FFu);
    EXPECT_EQ(back.At(9, 7), 0xFF408000u);
    EXPECT_EQ(back.At(4, 4), 0xFF408000u);
    Image_GifDrawFrame(img.frames[2], back, false);
    EXPECT_EQ(back.At(9, 7), 0u);
    TGifFrame off = img.frames[1];
    off.left = 8;
    off.top = -1;
    Image_GifDrawFrame(off, back, true);  // cut at the backdrop's edges
    EXPECT_EQ(back.At(9, 0), 0xFF00FF00u);

    // As a picture, a GIF is its first image on its logical screen.
    TBitmap first;
    ASSERT_TRUE(Image_LoadFile(gif, first));
    EXPECT_EQ(first.width, 10);
    ExpectSame(first, Decode(gif + "[0]"), 0, "first frame");
}

TEST_F(ImageRead, GifSingleAndInterlacedMatchImageMagick) {
    const int w = 16, h = 11;
    for (const char* opts : {"", "-interlace GIF"}) {
        const std::string file =
            Make(std::string("g") + (opts[0] ? "i" : "") + ".gif", "GIF:", w, h, Smooth(w, h), opts);
        TBitmap ours;
        ASSERT_TRUE(Image_LoadFile(file, ours)) << opts;
        EXPECT_EQ(ours.width, w);
        EXPECT_EQ(ours.height, h);
        ExpectSame(ours, Decode(file), 0, opts);
    }
}

// A PNG whose header claims w x h RGBA pixels, with a tiny valid IDAT.
std::vector<uint8_t> ForgedPng(uint32_t w, uint32_t h) {
    std::vector<uint8_t> out = smallfiles::PngStart(w, h);
    std::vector<uint8_t> raw(68, 0);  // the rows of a 4 x 4 image
    uLongf n = compressBound(68);
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), 68);
    z.resize(n);
    smallfiles::PutChunk(out, "IDAT", z);
    smallfiles::PutChunk(out, "IEND", {});
    return out;
}

// A real GIF whose logical screen and first image descriptor are patched to
// claim other sizes.
std::vector<uint8_t> ForgedGif(std::vector<uint8_t> g, uint16_t sw, uint16_t sh, uint16_t w, uint16_t h) {
    auto put16 = [&](std::size_t at, uint16_t v) {
        g[at] = uint8_t(v);
        g[at + 1] = uint8_t(v >> 8);
    };
    put16(6, sw);
    put16(8, sh);
    std::size_t pos = 13;
    if (g[10] & 0x80) pos += 3u << ((g[10] & 7) + 1);
    while (pos < g.size() && g[pos] == 0x21) {
        pos += 2;
        while (pos < g.size() && g[pos] != 0) pos += g[pos] + 1u;
        ++pos;
    }
    EXPECT_LT(pos + 9, g.size());
    EXPECT_EQ(g[pos], 0x2C);
    put16(pos + 5, w);
    put16(pos + 7, h);
    return g;
}

TEST_F(ImageRead, DamagedAndOversizedFilesAreRefused) {
    const int w = 20, h = 20;
    const std::string png = Make("ok.png", "PNG32:", w, h, Noise(w * h, true), "");
    const std::string jpg = Make("ok.jpg", "JPEG:", w, h, Smooth(w, h), "");
    const std::string gif = Make("ok.gif", "GIF:", w, h, Smooth(w, h), "");
    auto bytes = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint8_t> p = bytes(png), j = bytes(jpg), g = bytes(gif);
    TBitmap out;
    TGifImage anim;
    // Cut short.
    EXPECT_FALSE(Image_ReadPNG(p.data(), p.size() / 2, out));
    EXPECT_FALSE(Image_ReadPNG(p.data(), 20, out));
    EXPECT_FALSE(Image_ReadGIF(g.data(), g.size() / 2, anim));
    EXPECT_FALSE(Image_ReadGIF(g.data(), 10, anim));
    EXPECT_FALSE(Image_ReadJPEG(j.data(), 10, out));
    Image_ReadJPEG(j.data(), j.size() / 2, out);  // libjpeg pads a cut scan; it must only not crash
    // A flipped byte in the PNG data fails its checksum.
    std::vector<uint8_t> bad = p;
    bad[bad.size() / 2] ^= 0x55;
    EXPECT_FALSE(Image_ReadPNG(bad.data(), bad.size(), out));
    // Sizes the file cannot hold, or beyond the limits, are refused before
    // anything is allocated.
    for (auto [fw, fh] : {std::pair<uint32_t, uint32_t>{60000, 60000}, {5000, 5000}, {70000, 1}, {0, 5}}) {
        const auto f = ForgedPng(fw, fh);
        EXPECT_FALSE(Image_ReadPNG(f.data(), f.size(), out)) << fw << "x" << fh;
    }
    const auto small = ForgedPng(4, 4);
    EXPECT_TRUE(Image_ReadPNG(small.data(), small.size(), out));
    for (auto [sw, sh, fw, fh] : {std::tuple<int, int, int, int>{65535, 65535, 65535, 65535},
                                  {8000, 8000, 8000, 8000},
                                  {100, 100, 30000, 30000},
                                  {9000, 9000, 20, 20}}) {
        const auto f = ForgedGif(g, uint16_t(sw), uint16_t(sh), uint16_t(fw), uint16_t(fh));
        EXPECT_FALSE(Image_ReadGIF(f.data(), f.size(), anim)) << sw << "x" << sh << " " << fw << "x" << fh;
    }
    const auto same = ForgedGif(g, 20, 20, 20, 20);
    EXPECT_TRUE(Image_ReadGIF(same.data(), same.size(), anim));
    // Without its trailer byte the file still holds its image.
    EXPECT_TRUE(Image_ReadGIF(g.data(), g.size() - 1, anim));
    EXPECT_EQ(anim.frames.size(), 1u);
    // Garbage under every extension.
    const std::vector<uint8_t> junk(300, 0x5A);
    for (const char* name : {"junk.png", "junk.jpg", "junk.gif", "junk.bmp"}) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(junk.data()), junk.size());
        TBitmap keep;
        keep.width = 1;
        keep.height = 1;
        keep.pixels = {7};
        EXPECT_FALSE(Image_LoadFile(Path(name), keep)) << name;
        EXPECT_EQ(keep.pixels, std::vector<uint32_t>{7}) << name;
    }
}

// A few bytes that claim a huge image are refused from their headers, before
// the claimed size is allocated or decoded.
TEST_F(ImageRead, SmallFilesClaimingHugeImagesAreRefused) {
    TBitmap out;
    TGifImage anim;
    const std::vector<uint8_t> text = smallfiles::PngHugeTextChunk();
    ASSERT_EQ(text.size(), 170u);
    EXPECT_FALSE(Image_ReadPNG(text.data(), text.size(), out));
    const std::vector<uint8_t> rle = smallfiles::Rle8Huge();
    ASSERT_EQ(rle.size(), 60u);
    EXPECT_FALSE(Bitmap_ReadBMP(rle.data(), rle.size(), out));
    EXPECT_TRUE(out.pixels.empty());

    // Text chunks are skipped unread: a picture that carries them, a
    // compressed one that would inflate to 16 MB included, still reads.
    const std::vector<uint8_t> bomb = smallfiles::PngWithTextBomb(16u << 20);
    ASSERT_LT(bomb.size(), 100000u);
    ASSERT_TRUE(Image_ReadPNG(bomb.data(), bomb.size(), out));
    EXPECT_EQ(out.pixels, std::vector<uint32_t>{0xFFFF0000u});
    const std::string bombFile = Path("bomb.png");
    std::ofstream(bombFile, std::ios::binary).write(reinterpret_cast<const char*>(bomb.data()), bomb.size());
    const std::string check = Run("pngcheck -v '" + bombFile + "' 2>&1");
    EXPECT_NE(check.find("chunk zTXt"), std::string::npos) << check;
    EXPECT_NE(check.find("No errors detected"), std::string::npos) << check;

    // A JPEG and a GIF of ImageMagick's, patched to claim more than their
    // bytes can hold.
    auto bytes = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<uint8_t> jpg = bytes(Make("small.jpg", "JPEG:", 16, 16, Smooth(16, 16), ""));
    ASSERT_TRUE(Image_ReadJPEG(jpg.data(), jpg.size(), out));
    bool patched = false;
    for (std::size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
            jpg[i + 5] = 8000 >> 8, jpg[i + 6] = 8000 & 255, jpg[i + 7] = 8000 >> 8, jpg[i + 8] = 8000 & 255;
            patched = true;
            break;
        }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(Image_ReadJPEG(jpg.data(), jpg.size(), out));
    const std::vector<uint8_t> g = bytes(Make("small.gif", "GIF:", 20, 20, Smooth(20, 20), ""));
    // A screen of 2048 x 2048 is allowed to any file; one just past what the
    // file's bytes could fill (16384 pixels a byte) is not.
    const auto allowed = ForgedGif(g, 2048, 2048, 20, 20);
    EXPECT_TRUE(Image_ReadGIF(allowed.data(), allowed.size(), anim));
    const uint16_t tall = static_cast<uint16_t>((g.size() + 1) * 16384 / 65535 + 1);
    ASSERT_GT(65535LL * tall, 1LL << 22);
    const auto wide = ForgedGif(g, 65535, tall, 20, 20);
    EXPECT_FALSE(Image_ReadGIF(wide.data(), wide.size(), anim));
}

}  // namespace
