/*
 * Tests fonts: charset to code page mapping and UTF-8 conversion, reading and writing the binary
 * font record, sizing and packing the glyph atlas of a rasterised system font, fonts built from
 * sprite frames, and the global font registry. FontRecord writes a record in the order the loader
 * reads it: version, name, size, two flags, a packed first-code field, last code, 256 cells of six
 * integers, atlas width and height, and the atlas bytes. Sprite and font registries are global, so
 * tests that use them clear them at the start and end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Font_Class.h"
#include "graphics/Font_Main.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Glyphs.h"

namespace {

// Builds raw bytes from ints so values above 127 fit into the string's chars.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

TEST(FontCodePage, CharsetsMapToCodePagesAndTextConvertsThroughThem) {
    struct {
        int charset, cp;
    } table[] = {{0, 1252},   {1, 1252},   {2, 1252},   {128, 932},  {129, 949},  {130, 1361},
                 {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                 {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 1252}};
    for (const auto& t : table) EXPECT_EQ(Font_CodePageOfCharset(t.charset), t.cp) << t.charset;

    struct {
        const char* utf8;
        int cp;
        std::string bytes;
    } texts[] = {
        {"A\xC3\xA9\xE2\x82\xAC", 1252, Bytes({'A', 0xE9, 0x80})},  // A, e acute, euro sign
        {"\xD0\x96", 1251, Bytes({0xC6})},                          // Cyrillic Zhe
        {"\xD0\x96", 1252, "?"},                                    // not in the code page
        {"\xE3\x81\x82x", 932, Bytes({0x82, 0xA0, 'x'})},           // hiragana a: two bytes
        {"\xCE\xA9", 1253, Bytes({0xD9})},                          // Greek Omega
        {"", 1252, ""},
    };
    for (const auto& t : texts) EXPECT_EQ(Font_ConvertToCodePage(t.utf8, t.cp), t.bytes) << t.utf8;
    EXPECT_EQ(Font_CodePageByteToUnicode(0x80, 1252), 0x20ACu);
    // A byte with no mapping in the code page and a lead byte of a double-byte code page both give
    // 0.
    EXPECT_EQ(Font_CodePageByteToUnicode(0x81, 1252), 0u);
    EXPECT_EQ(Font_CodePageByteToUnicode(0x82, 932), 0u);  // a lead byte
    EXPECT_EQ(Font_CodePageByteToUnicode('A', 932), uint32_t('A'));
}

// firstField packs the first code in its low 16 bits, the charset in bits 16-23 and the
// antialiasing value in bits 24-31, as the cases below show.
CStream FontRecord(int32_t version, uint32_t firstField, int32_t last, int32_t bw, int32_t bh, int32_t atlasBytes) {
    CStream s;
    s.WriteInteger(version);
    s.WriteString("Arial");
    s.WriteInteger(10);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteInteger(static_cast<int32_t>(firstField));
    s.WriteInteger(last);
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 6; ++k) s.WriteInteger(k == 3 ? c % 17 : c + k);
    s.WriteInteger(bw);
    s.WriteInteger(bh);
    CStream atlas;
    for (int i = 0; i < atlasBytes; ++i) {
        const uint8_t b = static_cast<uint8_t>(i);
        atlas.WriteBuffer(&b, 1);
    }
    s.WriteStream(atlas);
    s.SetPosition(0);
    return s;
}

TEST(FontClass, RecordFirstFieldCarriesCharsetAndAntialiasing) {
    struct Case {
        uint32_t field;
        int first, charset, aa;
    } cases[] = {
        {32, 32, 1, 3},
        {32 | (204u << 16), 32, 204, 3},
        {40 | (0u << 16) | (3u << 24), 40, 1, 2},
        {65535 | (238u << 16) | (1u << 24), 255, 238, 0},  // first bounded to the 256 codes
    };
    // In these cases a zero charset byte reads as charset 1; the top byte maps 0 to antialiasing
    // 3, 3 to 2 and 1 to 0; a first code of 65535 is cut to 255.
    for (const auto& c : cases) {
        CStream rec = FontRecord(800, c.field, 127, 4, 2, 8);
        CFont font;
        ASSERT_TRUE(font.LoadFromStream(rec));
        EXPECT_EQ(font.First(), c.first);
        EXPECT_EQ(font.Charset(), c.charset);
        EXPECT_EQ(font.AntiAlias(), c.aa);
        EXPECT_EQ(font.Name(), "Arial");
        EXPECT_TRUE(font.Bold());
        EXPECT_EQ(font.FontHeight(), 16);  // the largest h among the 256 entries
        EXPECT_EQ(font.Cell(65).x, 65);
        EXPECT_EQ(font.Cell(65).shift, 69);
        EXPECT_EQ(font.AtlasBytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        // The whole record, atlas included, must be consumed.
        EXPECT_EQ(rec.Remaining(), 0);
    }
    CFont font;
    CStream rec = FontRecord(800, 32 | (204u << 16) | (4u << 24), 127, 4, 2, 8);
    ASSERT_TRUE(font.LoadFromStream(rec));
    CStream out;
    font.SaveToStream(out);
    // Saving must reproduce the record byte for byte, so charset and antialiasing are packed back
    // into the first-code field.
    EXPECT_EQ(out.Bytes(), rec.Bytes());
    // Charset 204 gives code page 1251, as in the charset table above.
    EXPECT_EQ(font.CodePage(), 1251);
}

TEST(FontClass, RecordFailsOnVersionAndOnAnAtlasLargerThanItsBytes) {
    CFont font;
    CStream old = FontRecord(799, 32, 127, 0, 0, 0);
    EXPECT_FALSE(font.LoadFromStream(old));
    // A wrong version returns false, but an atlas that does not match its bytes throws: 4 x 3 = 12
    // is more than 8, -1 is negative, and 65536 x 65536 is 2^32, beyond 32 bits.
    for (auto [bw, bh, n] : {std::tuple{4, 3, 8}, std::tuple{-1, 2, 8}, std::tuple{65536, 65536, 8}}) {
        CStream rec = FontRecord(800, 32, 127, bw, bh, n);
        EXPECT_THROW(font.LoadFromStream(rec), EReadError) << bw << " x " << bh;
    }
    CStream cut = FontRecord(800, 32, 127, 0, 0, 0);
    // The cell table alone is 256 x 6 x 4 = 6144 bytes, so dropping the last 3000 bytes makes the
    // read run out inside it.
    cut.SetSize(cut.Size() - 3000);
    EXPECT_THROW(font.LoadFromStream(cut), EReadError);
}

TEST(FontClass, AtlasSizeHalvesWhileTheGlyphsStillFit) {
    struct Case {
        std::vector<std::pair<int, int>> cells;
        int w, h;
    } cases[] = {
        {{}, 1, 1},
        {{{10, 10}}, 16, 16},
        {{{10, 10}, {10, 10}}, 32, 16},
        {{{3000, 10}}, 16, 16},      // wider than any atlas: a row of its own, cut at the edge
        {{{10, 3000}}, 2048, 2048},  // taller than any atlas: the largest
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        // Per the test name, the size halves while the cells still fit: one 10 x 10 cell ends at
        // 16 x 16, two need 32 x 16, and with no cells it reaches 1 x 1.
        CFont::ComputeAtlasSize(c.cells, 2, 2, w, h);
        EXPECT_EQ(w, c.w) << c.cells.size();
        EXPECT_EQ(h, c.h) << c.cells.size();
    }
}

TEST(FontClass, RasterisedSystemFontPacksEveryGlyphInsideItsCell) {
    CFont font;
    font.CreateFont("Arial", 12, false, false, 32, 127);
    ASSERT_GT(font.FontHeight(), 10);
    ASSERT_GT(font.AtlasWidth(), 0);
    EXPECT_LE(font.AtlasWidth(), 512);
    std::vector<uint8_t> covered(font.AtlasBytes().size(), 0);
    // Codes 33..127 are checked for overlap; each atlas byte inside a cell is marked, so a second
    // cell touching it fails.
    for (int c = 33; c <= 127; ++c) {
        const CFont::RGlyphCell g = font.Cell(c);
        ASSERT_GE(g.x, 0) << c;
        ASSERT_GE(g.y, 0) << c;
        ASSERT_LE(g.x + g.w, font.AtlasWidth()) << c;
        ASSERT_LE(g.y + g.h, font.AtlasHeight()) << c;
        EXPECT_LE(g.h, font.FontHeight());
        int ink = 0;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(font.AtlasWidth()) + std::size_t(x);
                EXPECT_EQ(covered[i], 0) << "cells overlap at " << c;
                covered[i] = 1;
                ink += font.AtlasBytes()[i] != 0;
            }
        // Code 127 is left out of the ink check, since it may draw nothing.
        if (c < 127) {
            EXPECT_GT(ink, 0) << "glyph " << c << " left no ink";
        }
    }
    // Any nonzero byte outside every cell is ink written where no glyph owns it.
    for (std::size_t i = 0; i < covered.size(); ++i) {
        if (!covered[i]) {
            ASSERT_EQ(font.AtlasBytes()[i], 0) << "ink outside every cell at " << i;
        }
    }
    // Alpha comes from 65 grey levels: 4 x level, full coverage 255.
    for (uint8_t a : font.AtlasBytes()) ASSERT_TRUE(a == 255 || a % 4 == 0) << int(a);

    const CFont::RGlyphCell space = font.Cell(32);
    EXPECT_GT(space.shift, 0);
    EXPECT_EQ(space.w, space.shift);
    EXPECT_LT(font.TextWidth("i"), font.TextWidth("W"));
    // Two UTF-8 bytes decode to one code outside the font's range, which is measured as a space.
    EXPECT_EQ(font.TextWidth("\xC3\xA9"), space.shift);  // e acute lies outside 32..127
    EXPECT_EQ(font.TextWidth("ab"), font.GetShift('a') + font.GetShift('b'));
    // Even empty text is one line high.
    EXPECT_EQ(font.TextHeight(""), font.FontHeight());

    CFont bold;
    bold.CreateFont("Arial", 12, true, false, 32, 127);
    EXPECT_GE(bold.TextWidth("Hello"), font.TextWidth("Hello"));
    CFont big;
    big.CreateFont("Arial", 24, false, false, 32, 127);
    EXPECT_GT(big.FontHeight(), font.FontHeight() * 3 / 2);

    // The rasteriser's metrics put the cells where text sits: every cell
    // starts at the top of the ascent.
    std::unique_ptr<TGlyphRasterizer> face = TGlyphRasterizer::Open("Arial", 12, false, false);
    ASSERT_TRUE(face);
    RGlyphImage h;
    ASSERT_TRUE(face->Glyph('H', h));
    // Against the rasteriser: the cell runs from the top of the ascent down to the glyph's bottom,
    // ascent + bh - oy, which for H equals the ascent because bh equals oy.
    EXPECT_EQ(font.Cell('H').h, face->Metrics().ascent + h.bh - h.oy);
    EXPECT_EQ(font.Cell('H').h, face->Metrics().ascent);  // H sits on the baseline
}

TEST(FontClass, GlyphsBeyondTheLargestAtlasAreCutNotWrittenOutside) {
    CFont huge;
    huge.CreateFont("Arial", 250, false, false, 32, 255);
    // 224 glyphs at size 250 cannot fit, so the atlas stays at the 2048 square limit while the
    // advances remain full size.
    EXPECT_EQ(huge.AtlasWidth(), 2048);
    EXPECT_EQ(huge.AtlasHeight(), 2048);
    EXPECT_EQ(huge.AtlasBytes().size(), std::size_t(2048) * 2048);
    EXPECT_GT(huge.TextWidth("W"), 250);
}

TEST(FontClass, FontsFromSpritesMeasureTheirFrames) {
    Sprite_ClearAll();
    const int ind = Sprite_AddEmpty();
    CSprite* spr = Sprite_Get(ind);
    TBitmap32 a(8, 10), blank(8, 10);
    a.FillRect(2, 0, 4, 10, 0xFF000000u, 0);  // visible columns 2..5
    spr->AppendFrame(a);
    spr->AppendFrame(blank);
    CFont prop;
    prop.CreateFromSprite(ind, 'A', true, 1);
    EXPECT_TRUE(prop.IsSpriteFont());
    EXPECT_EQ(prop.First(), 'A');
    EXPECT_EQ(prop.Last(), 'B');
    // Proportional mode measures the frame's visible columns; offset -2 moves the glyph left past
    // its blank left edge, and TextWidth("AB") is 4 + 9 = 13.
    EXPECT_EQ(prop.Cell('A').shift, 3 + 1);
    EXPECT_EQ(prop.Cell('A').offset, -2);
    EXPECT_EQ(prop.Cell('B').shift, 8 + 1);  // a blank frame advances like a fixed glyph
    EXPECT_EQ(prop.Cell('B').offset, 0);
    EXPECT_EQ(prop.FontHeight(), 10);
    EXPECT_EQ(prop.TextWidth("AB"), 13);
    EXPECT_EQ(prop.TextWidth("Z"), prop.GetShift('A'));  // no space in range: the first code's advance
    CFont fixed;
    // Fixed mode gives each frame the frame width plus the spacing, 8 + 2 = 10, and two frames
    // starting at 250 end at 251.
    fixed.CreateFromSprite(ind, 250, false, 2);
    EXPECT_EQ(fixed.Last(), 251);
    EXPECT_EQ(fixed.Cell(250).shift, 10);
    // Starting at 255, the range stops at 255 even though the sprite has two frames.
    fixed.CreateFromSprite(ind, 255, false, 0);
    EXPECT_EQ(fixed.Last(), 255);
    CFont none;
    // A sprite index that does not exist leaves a font that is not a sprite font and measures text
    // as 0.
    none.CreateFromSprite(ind + 7, 32, true, 0);
    EXPECT_FALSE(none.IsSpriteFont());
    EXPECT_EQ(none.TextWidth("abc"), 0);
    Sprite_ClearAll();
}

TEST(FontRegistry, AddReplaceAndDelete) {
    Font_ClearAll();
    Sprite_ClearAll();
    const int spr = Sprite_AddEmpty();
    Sprite_Get(spr)->AppendFrame(TBitmap32(4, 4, 0xFF000000u));
    EXPECT_EQ(Font_AddFromSprite(spr, 'a', false, 0), 0);
    EXPECT_EQ(Font_GetName(0), "__newfont0");
    // First -5 and last 300 are clamped to 0 and 255.
    EXPECT_EQ(Font_Add("Arial", 10, false, false, -5, 300), 1);
    EXPECT_EQ(Font_Get(1)->First(), 0);
    EXPECT_EQ(Font_Get(1)->Last(), 255);
    CFont none;  // a last code below the first leaves the range empty, as given
    none.CreateFont("Arial", 10, false, false, 0, -3);
    EXPECT_EQ(none.Last(), -3);
    EXPECT_EQ(none.TextWidth("ab"), 0);
    // Replace rebuilds the font from the system font but keeps the slot's name.
    EXPECT_TRUE(Font_Replace(0, "Arial", 8, false, false, 32, 127));
    EXPECT_EQ(Font_GetName(0), "__newfont0");
    EXPECT_FALSE(Font_Get(0)->IsSpriteFont());
    EXPECT_FALSE(Font_Replace(2, "Arial", 8, false, false, 32, 127));
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_EQ(Font_Find("__newfont0"), -1);
    // Replacing into a deleted slot brings it back with an empty name.
    EXPECT_TRUE(Font_ReplaceFromSprite(0, spr, 'a', true, 0));
    EXPECT_EQ(Font_GetName(0), "");
    EXPECT_TRUE(Font_Exists(0));

    CStream sec;
    sec.WriteInteger(800);
    sec.WriteInteger(2);
    for (int i = 0; i < 2; ++i) {
        CStream item;
        item.WriteBoolean(true);
        item.WriteString(i == 0 ? "fnt_a" : "fnt_b");
        CStream rec = FontRecord(i == 0 ? 800 : 700, 32, 127, 0, 0, 0);
        // The record bytes are appended raw after the name, not as a nested stream, because the
        // loader reads the font record straight on from the slot.
        item.WriteBuffer(rec.Data(), rec.Bytes().size());
        sec.WriteStreamC(item);
    }
    sec.SetPosition(0);
    // The second record has version 700, so the load fails; fnt_a, read before it, stays in slot 0
    // while slot 1 is left empty.
    EXPECT_FALSE(Font_LoadAll(sec));
    EXPECT_EQ(Font_Find("fnt_a"), 0);
    EXPECT_FALSE(Font_Exists(1));
    Font_ClearAll();
    Sprite_ClearAll();
}

}  // namespace
