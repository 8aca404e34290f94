// The sprites and backgrounds of gamepack, read back by the runtime, and the
// stand-alone files of gamepack's writer against those of an independent
// writer in Python.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Sprite_Main.h"
#include "tools/gamepack/Gamepack.h"
#include "tools/gamepack/Gamepack_Json.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Writes one section of a description through gamepack's section writer.
CStream WriteSection(const std::string& json, const std::string& key, const std::string& baseDir,
                     void (*writer)(RPackContext&, CStream&)) {
    // The parsed description lives in this frame, so ctx.game points at it only while the writer
    // runs; the writer also gets, under the section's key, one name per list entry in list order.
    JValue game = Json_Parse(json);
    RPackContext ctx;
    ctx.game = &game;
    ctx.baseDir = baseDir;
    // A missing key adds no names; a null entry or one without a name adds an empty string, so
    // later names keep the index of their entry.
    if (const JValue* list = game.Find(key))
        for (const JValue& item : list->items) {
            const JValue* name = item.IsNull() ? nullptr : item.Find("name");
            ctx.names[key].push_back(name ? name->text : std::string());
        }
    CStream out;
    writer(ctx, out);
    // Rewound so that the loaders read the section from its first byte.
    out.SetPosition(0);
    return out;
}

// The 8 x 4 strip has a solid red left half and a 2 x 2 green square at (5, 1), so split into two
// frames by imgnumb 2, frame 0 is solid and frame 1 holds the square at (1, 1)..(2, 2).
TEST(SpriteGamepack, SpritesAndBackgroundsSectionsReadBack) {
    testrun::TestFolder dir;
    TBitmap32 strip(8, 4);
    strip.FillRect(0, 0, 4, 4, 0xFFFF0000u, 0);
    strip.FillRect(5, 1, 2, 2, 0xFF00FF00u, 0);
    ASSERT_TRUE(strip.SaveToImageFile(dir / "strip.png"));
    ASSERT_TRUE(TBitmap32(3, 3, 0xFF123456u).SaveToImageFile(dir / "back.png"));
    const std::string json = R"({
      "sprites": [
        {"name": "spr_two", "images": ["strip.png"], "imgnumb": 2, "xorig": 1, "yorig": 2, "sepmasks": true},
        null,
        {"name": "spr_rect", "images": ["strip.png", "strip.png"], "kind": 1, "bbmode": 2,
         "left": 1, "top": 1, "right": 2, "bottom": 6},
        {"name": "spr_none"}
      ],
      "backgrounds": [{"name": "bg_back", "image": "back.png"}, {"name": "bg_empty"}]
    })";
    CStream sprites = WriteSection(json, "sprites", dir.path.string(), Gamepack_WriteSprites);
    ASSERT_TRUE(Sprite_LoadAll(sprites));
    // The null entry still takes slot 1, so the count is 4 and the later sprites keep their
    // indices.
    ASSERT_EQ(Sprite_Count(), 4);
    EXPECT_FALSE(Sprite_Exists(1));
    const CSprite* two = Sprite_Get(Sprite_Find("spr_two"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Count(), 2);
    EXPECT_EQ(two->Width(), 4);
    EXPECT_EQ(two->XOrigin(), 1);
    EXPECT_EQ(two->YOrigin(), 2);
    // sepmasks gives one mask per frame; frame 1's mask is set under the green square but not at
    // its clear corner.
    EXPECT_EQ(two->MaskCount(), 2);
    EXPECT_TRUE(two->Mask(1)->Cell(1, 1));
    EXPECT_FALSE(two->Mask(1)->Cell(0, 0));
    // Frame 0 is solid, so the box reaches column 0 and row 3.
    EXPECT_EQ(two->BoundingBox().Left, 0);
    EXPECT_EQ(two->BoundingBox().Bottom, 3);
    // spr_rect keeps its whole 8 x 4 images, a rectangle shape (kind 1) and a manual box (bbmode
    // 2) of columns 1..2 and rows 1..6; without sepmasks both frames share one mask, and the
    // rectangle fills the box once its bottom is clipped to row 3.
    const CSprite* rect = Sprite_Get(2);
    EXPECT_EQ(rect->Count(), 2);
    EXPECT_EQ(rect->MaskCount(), 1);
    EXPECT_EQ(rect->BoundingBox().Bottom, 3);  // the manual box clipped to the image
    EXPECT_TRUE(rect->Mask(0)->Cell(2, 3));
    EXPECT_FALSE(rect->Mask(0)->Cell(3, 3));
    // An entry without images loads as a sprite with no frames.
    EXPECT_EQ(Sprite_Get(3)->Count(), 0);

    CStream backs = WriteSection(json, "backgrounds", dir.path.string(), Gamepack_WriteBackgrounds);
    ASSERT_TRUE(Background_LoadAll(backs));
    ASSERT_EQ(Background_Count(), 2);
    EXPECT_EQ(Background_Get(0)->Bitmap().GetPixel(2, 2), 0xFF123456u);
    // A background without an image has width 0.
    EXPECT_EQ(Background_Get(1)->Width(), 0);
    // The loaders fill runtime-wide lists, cleared here so that other tests start from empty ones.
    Sprite_ClearAll();
    Background_ClearAll();
}

// Each bad entry must throw EGamepack with a message that starts with the JSON path of the
// offending value and a colon: an unknown key, a missing file, a second image of 4 x 3 after one
// of 3 x 3, and a string where a number belongs.
TEST(SpriteGamepack, BadDescriptionsNameTheirPath) {
    testrun::TestFolder dir;
    ASSERT_TRUE(TBitmap32(3, 3, 0xFF123456u).SaveToImageFile(dir / "a.png"));
    ASSERT_TRUE(TBitmap32(4, 3, 0xFF123456u).SaveToImageFile(dir / "b.png"));
    struct Case {
        const char* json;
        const char* path;
    } cases[] = {
        {R"({"sprites": [{"name": "s", "colour": 1}]})", "sprites[0].colour"},
        {R"({"sprites": [{"name": "s", "images": ["missing.png"]}]})", "sprites[0].images[0]"},
        {R"({"sprites": [{"name": "s", "images": ["a.png", "b.png"]}]})", "sprites[0].images[1]"},
        {R"({"sprites": [{"name": "s", "xorig": "left"}]})", "sprites[0].xorig"},
    };
    for (const auto& c : cases) {
        try {
            WriteSection(c.json, "sprites", dir.path.string(), Gamepack_WriteSprites);
            // Reached only when the writer threw nothing.
            ADD_FAILURE() << c.json;
        } catch (const EGamepack& e) {
            // rfind with start position 0 can only match at the very beginning, so this checks for
            // a prefix.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.path) + ":", 0), 0u) << e.what();
        }
    }
    try {
        WriteSection(R"({"backgrounds": [{"image": "nothere.png"}]})", "backgrounds", dir.path.string(),
                     Gamepack_WriteBackgrounds);
        ADD_FAILURE();
    } catch (const EGamepack& e) {
        EXPECT_EQ(std::string(e.what()).rfind("backgrounds[0].image:", 0), 0u) << e.what();
    }
}

// The inflated body of a stand-alone file.
std::vector<uint8_t> Body(const std::string& file) {
    CStream s;
    s.LoadFromFile(file);
    // Each stand-alone file starts with the integer 1234321; what follows is a nested stream, and
    // only its bytes are compared.
    EXPECT_EQ(s.ReadInteger(), 1234321);
    return s.ReadStreamC()->Bytes();
}

TEST(SpriteGamepack, StandAloneFilesMatchAnIndependentWriter) {
    testrun::TestFolder dir;
    // The script writes py.vqspr and py.vqbck into the folder; a nonzero exit status fails the
    // test at once.
    ASSERT_EQ(std::system(("python3 " TEST_SOURCE_DIR "/graphics/data/make_vq_files.py " + dir.path.string()).c_str()),
              0);
    // The content of py.vqspr, through gamepack's writer.
    const uint32_t f0[] = {0xFF0000FF, 0x00000000, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0x80123456};
    const uint32_t f1[] = {0, 0, 0, 0, 0, 0xFF0000FF};
    CSprite spr;
    for (const uint32_t* px : {f0, f1}) {
        TBitmap32 frame(3, 2);
        // Pixels are listed row by row: entry i is column i % 3 of row i / 3.
        for (int i = 0; i < 6; ++i) frame.SetPixel(i % 3, i / 3, px[i]);
        spr.AppendFrame(frame);
    }
    spr.SetXOrigin(1);
    spr.SetYOrigin(1);
    // These arguments must match what the script put into py.vqspr for the two bodies to agree
    // byte for byte.
    Gamepack_WriteSpriteFile(dir / "ours.vqspr", spr, 1, 0, true, 2, TRect{1, 0, 2, 1});
    EXPECT_EQ(Body(dir / "ours.vqspr"), Body(dir / "py.vqspr"));
    CSprite back;
    ASSERT_TRUE(back.LoadFromSpriteFile(dir / "ours.vqspr"));
    EXPECT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Frame(1)->GetPixel(2, 1), 0xFF0000FFu);

    CBackground bg;
    ASSERT_TRUE(bg.LoadFromBackgroundFile(dir / "py.vqbck"));
    CBackground raw;
    TBitmap32 image(2, 2);
    const uint32_t px[] = {0xFF112233, 0x00445566, 0xFF778899, 0xFFAABBCC};
    for (int i = 0; i < 4; ++i) image.SetPixel(i % 2, i / 2, px[i]);
    raw.SetBitmap(image);
    Gamepack_WriteBackgroundFile(dir / "ours.vqbck", raw);
    const std::vector<uint8_t> ours = Body(dir / "ours.vqbck"), theirs = Body(dir / "py.vqbck");
    // Sizes are asserted first because std::equal with three iterators reads as many bytes from
    // theirs as the range taken from ours.
    ASSERT_EQ(ours.size(), theirs.size());
    // Version and image agree; the skipped fields between them may differ.
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 4, theirs.begin()));
    EXPECT_TRUE(std::equal(ours.begin() + 32, ours.end(), theirs.begin() + 32));
    CBackground again;
    ASSERT_TRUE(again.LoadFromBackgroundFile(dir / "ours.vqbck"));
    EXPECT_EQ(again.Bitmap().GetPixel(1, 1), 0xFFAABBCCu);
}

}  // namespace

namespace {

TEST(SpriteGamepack, FontsAreRasterisedIntoTheirRecords) {
    const std::string json = R"({"fonts": [
        {"name": "fnt_big", "fontname": "Arial", "size": 20, "bold": true, "first": 48, "last": 57},
        null,
        {"name": "fnt_cyr", "charset": 204, "antialias": 1}
    ]})";
    CStream fonts = WriteSection(json, "fonts", ".", Gamepack_WriteFonts);
    ASSERT_TRUE(Font_LoadAll(fonts));
    // As with sprites, the null entry keeps slot 1, so fnt_cyr is at index 2.
    ASSERT_EQ(Font_Count(), 3);
    const CFont* big = Font_Get(Font_Find("fnt_big"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Size(), 20);
    EXPECT_TRUE(big->Bold());
    EXPECT_EQ(big->First(), 48);
    EXPECT_EQ(big->Last(), 57);
    EXPECT_GT(big->FontHeight(), 20);
    EXPECT_GT(big->TextWidth("0123"), 40);
    // The same code made it: the atlas is what the runtime rasterises.
    CFont same;
    // Same name, size, bold flag and character range 48..57 as fnt_big.
    same.CreateFont("Arial", 20, true, false, 48, 57);
    EXPECT_EQ(big->AtlasBytes(), same.AtlasBytes());
    const CFont* cyr = Font_Get(2);
    EXPECT_EQ(cyr->Charset(), 204);
    EXPECT_EQ(cyr->AntiAlias(), 1);
    // The UTF-8 text below is measured as bytes of this code page.
    EXPECT_EQ(cyr->CodePage(), 1251);
    EXPECT_GT(cyr->TextWidth("\xD0\x96"), 0);  // Zhe is byte 0xC6 there, outside 32..127: the space's advance
    // A first character of 300 is rejected by the writer.
    EXPECT_THROW(WriteSection(R"({"fonts": [{"first": 300}]})", "fonts", ".", Gamepack_WriteFonts), EGamepack);
    Font_ClearAll();
}

}  // namespace
