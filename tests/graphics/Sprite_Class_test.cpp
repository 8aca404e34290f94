/*
 * Tests the sprite class and the sprite registry: reading sprite records from streams, cutting
 * strips from image files, GIF frames under disposal rules, a sprite file written by a separate
 * Python script, merging frames, masks and bounding boxes, and numbered registry slots. Helpers
 * build streams in the record layout (version, origins, frame count, frames, mask flag, masks),
 * while the ImageMagick convert tool and python3 produce the files. Each failed load is checked to
 * leave the sprite either empty or unchanged, as its case states. The registry test is one ordered
 * sequence, because each step relies on slots made or freed before it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Support_Stream.h"
#include "graphics/BM32_Bitmap.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Exception.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

// Returns system()'s status. Tests require 0, so a tool that cannot be run fails the assertion.
int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

TBitmap32 Solid(int w, int h, TColor32 col) { return TBitmap32(w, h, col); }

// A sprite record as the game data stores it.
CStream SpriteRecord(int32_t version, int xo, int yo, const std::vector<TBitmap32>& frames, bool sepmasks,
                     const std::vector<TMask>& masks) {
    // The fields go in the order the loader reads them: version, x origin, y origin, frame count,
    // each frame, the separate-mask flag, then the masks. Position 0 rewinds so the load starts at
    // the version.
    CStream s;
    s.WriteInteger(version);
    s.WriteInteger(xo);
    s.WriteInteger(yo);
    s.WriteInteger(static_cast<int32_t>(frames.size()));
    for (const auto& f : frames) f.SaveToStream(s);
    s.WriteBoolean(sepmasks);
    for (const auto& m : masks) m.SaveToStream(s);
    s.SetPosition(0);
    return s;
}

TEST(SpriteClass, EmptySpriteHasSizeOneAndNeverCollides) {
    CSprite spr;
    EXPECT_EQ(spr.Count(), 0);
    EXPECT_EQ(spr.Width(), 1);
    EXPECT_EQ(spr.Height(), 1);
    // A texture of -1 means no texture.
    EXPECT_EQ(spr.GetTexture(0), -1);
    const TRect any{-100, -100, 100, 100};
    EXPECT_FALSE(spr.CheckCollisionPoint(0, any, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_FALSE(spr.CheckCollisionRectangle(0, any, 0, 0, 1, 1, 0, any));
    EXPECT_FALSE(spr.CheckCollision(0, any, 0, 0, 1, 1, 0, &spr, 0, any, 0, 0, 1, 1, 0));
    EXPECT_EQ(spr.GetBitmap(0), nullptr);
    spr.DrawSimple(0, 0, 0);  // draws nothing, does not fail
}

TEST(SpriteClass, RecordReadsFramesAndMasksAndTheBoxComesFromTheMasks) {
    std::vector<TBitmap32> frames{Solid(4, 3, 0xFF0000FFu), Solid(4, 3, 0xFF00FF00u)};
    TMask m0(&frames[0], 2, TRect{1, 1, 2, 2}, 1, 0);
    TMask m1(&frames[1], 2, TRect{0, 0, 0, 0}, 1, 0);
    CStream rec = SpriteRecord(800, 2, 1, frames, true, {m0, m1});
    CSprite spr;
    ASSERT_TRUE(spr.LoadFromStream(rec));
    // Nothing left over shows the loader read exactly the record's bytes.
    EXPECT_EQ(rec.Remaining(), 0);
    EXPECT_EQ(spr.Count(), 2);
    EXPECT_EQ(spr.XOrigin(), 2);
    EXPECT_EQ(spr.YOrigin(), 1);
    EXPECT_EQ(spr.Width(), 4);
    EXPECT_EQ(spr.Height(), 3);
    EXPECT_TRUE(spr.SeparateMasks());
    const TRect box = spr.BoundingBox();
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Top, 0);
    // The box is the union of the masks' boxes, {1,1,2,2} and {0,0,0,0}.
    EXPECT_EQ(box.Right, 2);
    EXPECT_EQ(box.Bottom, 2);
    // Frame index rule: -1 is the last frame, 3 is frame 1, for collisions as for drawing.
    const TRect any{-100, -100, 100, 100};
    for (int64_t img : {int64_t(1), int64_t(-1), int64_t(3), int64_t(-3)}) {
        // With the instance at (10, 10) and origin (2, 1), point (8, 9) maps to cell (8 - 10 + 2,
        // 9 - 10 + 1) = (0, 0). With two frames, indexes 1, -1, 3 and -3 all wrap to frame 1,
        // whose mask box covers only (0, 0).
        EXPECT_TRUE(spr.CheckCollisionPoint(img, any, 10, 10, 1, 1, 0, 8, 9)) << img;    // cell (0, 0)
        EXPECT_FALSE(spr.CheckCollisionPoint(img, any, 10, 10, 1, 1, 0, 9, 10)) << img;  // cell (1, 1)
    }
    EXPECT_TRUE(spr.CheckCollisionPoint(0, any, 10, 10, 1, 1, 0, 9, 10));
    // Index -2 wraps to frame 0, whose mask box reaches cell (1, 1).
    EXPECT_TRUE(spr.CheckCollisionPoint(-2, any, 10, 10, 1, 1, 0, 9, 10));
    // The image getters reject indexes outside the frames.
    EXPECT_EQ(spr.GetBitmap(-1), nullptr);
    EXPECT_EQ(spr.GetBitmap(2), nullptr);
    ASSERT_NE(spr.GetBitmap(1), nullptr);
    EXPECT_EQ(spr.GetBitmap(1)->GetPixel(0, 0), 0xFF00FF00u);
    const TRect none = spr.GetBoundingBoxImg(5);
    // An out-of-range frame gives a box whose fields add to 0.
    EXPECT_EQ(none.Left + none.Top + none.Right + none.Bottom, 0);
}

TEST(SpriteClass, RecordFailsOnVersionAndRejectsCountsBeyondTheData) {
    CSprite spr;
    CStream old = SpriteRecord(799, 0, 0, {}, false, {});
    EXPECT_FALSE(spr.LoadFromStream(old));
    EXPECT_EQ(spr.Count(), 0);

    CStream huge;
    huge.WriteInteger(800);
    huge.WriteInteger(0);
    huge.WriteInteger(0);
    // A count of 0x40000000 frames with only one integer after it throws EReadError instead of
    // returning false.
    huge.WriteInteger(0x40000000);
    huge.WriteInteger(800);
    huge.SetPosition(0);
    EXPECT_THROW(spr.LoadFromStream(huge), EReadError);
    CStream negative = SpriteRecord(800, 0, 0, {}, false, {});
    // Bytes 12 to 15 hold the frame count. Setting both end bytes of the 0 count to 0xFF sets its
    // sign bit whichever byte order the stream uses, so the count is negative.
    negative.Bytes()[12] = 0xFF;
    negative.Bytes()[15] = 0xFF;
    EXPECT_THROW(spr.LoadFromStream(negative), EReadError);

    // No frames: no mask records follow the flag.
    CStream none = SpriteRecord(800, 3, 4, {}, true, {});
    EXPECT_TRUE(spr.LoadFromStream(none));
    EXPECT_EQ(spr.MaskCount(), 0);
}

TEST(SpriteClass, StripCutsEqualFramesAndDropsTheRest) {
    testrun::TestFolder dir;
    TBitmap32 strip(100, 2);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 2; ++y) strip.SetPixel(x, y, 0xFF000000u | uint32_t(x));
    ASSERT_TRUE(strip.SaveToImageFile(dir / "strip.png"));
    CSprite spr;
    // 100 columns into 3 frames gives 100 / 3 = 33 each, and column 99 is dropped. Each pixel's
    // blue value is its column, so frame i starts at 33 * i.
    ASSERT_TRUE(spr.LoadFromFile(dir / "strip.png", 3, false, false, 5, 6));
    ASSERT_EQ(spr.Count(), 3);
    EXPECT_EQ(spr.Width(), 33);
    EXPECT_EQ(spr.XOrigin(), 5);
    EXPECT_EQ(spr.YOrigin(), 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(spr.Frame(i)->GetPixel(0, 0), 0xFF000000u | uint32_t(33 * i)) << i;
        EXPECT_EQ(spr.Frame(i)->GetPixel(32, 1), 0xFF000000u | uint32_t(33 * i + 32)) << i;
    }
    // One precise mask over all frames with an automatic box.
    EXPECT_EQ(spr.MaskCount(), 1);
    EXPECT_FALSE(spr.SeparateMasks());
    // The frames are fully opaque, so the automatic box reaches column 32, the last of 33.
    EXPECT_EQ(spr.BoundingBox().Right, 32);

    // A count of 0 or less is one frame; more frames than columns are not made.
    ASSERT_TRUE(spr.LoadStripFromFile(dir / "strip.png", 0, false, false));
    EXPECT_EQ(spr.Count(), 1);
    // A count above the 100 columns gives one frame per column.
    ASSERT_TRUE(spr.LoadStripFromFile(dir / "strip.png", 1000000, false, false));
    EXPECT_EQ(spr.Count(), 100);
    EXPECT_FALSE(spr.LoadFromFile(dir / "missing.png", 1, false, false, 0, 0));
}

TEST(SpriteClass, GifFramesFollowTheBackdropAndDisposalRules) {
    testrun::TestFolder dir;
    // 4 x 1 frames: red (disposal 1, none); blue with a transparent first pixel
    // (disposal 2, background); green likewise (no disposal given); white likewise.
    const std::string d = dir.path.string();
    // Makes pixel 0 of each image transparent and leaves the other pixels opaque.
    const std::string alpha = " -alpha set -channel A -fx \"i==0?0:1\" +channel ";
    ASSERT_EQ(Shell("convert -size 4x1 xc:red " + d + "/a.png && convert -size 4x1 xc:blue" + alpha + d +
                    "/b.png && convert -size 4x1 xc:lime" + alpha + d + "/c.png && convert -size 4x1 xc:white" + alpha +
                    d + "/d.png && convert -dispose None " + d + "/a.png -dispose Background " + d +
                    "/b.png -dispose Undefined " + d + "/c.png " + d + "/d.png " + d + "/anim.GIF"),
              0);
    CSprite spr;
    // One frame asked for a GIF still gives all four of its frames, and the upper-case extension
    // is still read as a GIF.
    ASSERT_TRUE(spr.LoadFromFile(dir / "anim.GIF", 1, false, false, 0, 0));
    ASSERT_EQ(spr.Count(), 4);
    const uint32_t backdrop = 0xFF408000u;
    struct Expect {
        int frame;
        uint32_t first, rest;
    } cases[] = {
        {0, 0xFFFF0000u, 0xFFFF0000u},  // drawn over the backdrop
        {1, 0xFFFF0000u, 0xFF0000FFu},  // frame 0 kept under its transparent pixel
        {2, backdrop, 0xFF00FF00u},     // frame 1 was disposed: the backdrop shows
        {3, backdrop, 0xFFFFFFFFu},     // so was frame 2 (no disposal given)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spr.Frame(c.frame)->GetPixel(0, 0), c.first) << c.frame;
        EXPECT_EQ(spr.Frame(c.frame)->GetPixel(3, 0), c.rest) << c.frame;
    }
    // removeback takes out the backdrop where the bottom-left pixel shows it.
    ASSERT_TRUE(spr.LoadGifFromFile(dir / "anim.GIF", true, false));
    EXPECT_EQ(spr.Frame(2)->GetPixel(0, 0) >> 24, 0u);
    EXPECT_EQ(spr.Frame(2)->GetPixel(1, 0), 0xFF00FF00u);
    // A PNG given to the GIF loader fails and leaves the four frames in place.
    EXPECT_FALSE(spr.LoadGifFromFile(dir / "a.png", false, false));
    EXPECT_EQ(spr.Count(), 4);  // unchanged on failure
}

TEST(SpriteClass, SpriteFileFromAnIndependentWriter) {
    testrun::TestFolder dir;
    // The script writes py.vqspr, pyhuge.vqspr and py.vqbck into the folder.
    ASSERT_EQ(Shell("python3 " TEST_SOURCE_DIR "/graphics/data/make_vq_files.py " + dir.path.string()), 0);
    CSprite spr;
    ASSERT_TRUE(spr.LoadFromSpriteFile(dir / "py.vqspr"));
    ASSERT_EQ(spr.Count(), 2);
    EXPECT_EQ(spr.XOrigin(), 1);
    EXPECT_EQ(spr.YOrigin(), 1);
    EXPECT_EQ(spr.Width(), 3);
    EXPECT_EQ(spr.Height(), 2);
    EXPECT_EQ(spr.Frame(0)->GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(spr.Frame(0)->GetPixel(2, 1), 0x80123456u);
    // Transparent pixels take a neighbour's colour (the left one first).
    EXPECT_EQ(spr.Frame(0)->GetPixel(1, 0), 0x000000FFu);
    EXPECT_TRUE(spr.SeparateMasks());
    ASSERT_EQ(spr.MaskCount(), 2);
    const TRect b = spr.BoundingBox();
    EXPECT_EQ(b.Left, 1);
    EXPECT_EQ(b.Top, 0);
    EXPECT_EQ(b.Right, 2);
    EXPECT_EQ(b.Bottom, 1);
    EXPECT_TRUE(spr.Mask(1)->Cell(1, 0));
    EXPECT_FALSE(spr.Mask(1)->Cell(0, 0));

    // A frame count beyond the data: false, the sprite left empty.
    EXPECT_FALSE(spr.LoadFromSpriteFile(dir / "pyhuge.vqspr"));
    EXPECT_EQ(spr.Count(), 0);
    // A body of another version (a background file): false, the sprite empty.
    ASSERT_TRUE(spr.LoadFromSpriteFile(dir / "py.vqspr"));
    EXPECT_FALSE(spr.LoadFromSpriteFile(dir / "py.vqbck"));
    EXPECT_EQ(spr.Count(), 0);
    // A wrong magic or a missing file: false, the sprite unchanged.
    ASSERT_TRUE(spr.LoadFromSpriteFile(dir / "py.vqspr"));
    CStream wrong;
    // An integer the loader does not take as the file's magic.
    wrong.WriteInteger(1234320);
    wrong.SaveToFile(dir / "wrong.vqspr");
    EXPECT_FALSE(spr.LoadFromSpriteFile(dir / "wrong.vqspr"));
    EXPECT_FALSE(spr.LoadFromSpriteFile(dir / "none.vqspr"));
    // Both failures happen before the sprite is cleared, so the two frames loaded just before
    // remain.
    EXPECT_EQ(spr.Count(), 2);
}

TEST(SpriteClass, MergingIntoAnEmptySpriteTakesTheFramesAsTheyAre) {
    CSprite src;
    for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}) src.AppendFrame(Solid(32, 32, c));
    // One mask over all three frames; it is carried over to the sprite that receives them.
    src.ComputeMask(false, 1, TRect{}, 1, 0);
    CSprite empty;
    empty.AddFromSprite(src);
    ASSERT_EQ(empty.Count(), 3);
    EXPECT_EQ(empty.Width(), 32);
    EXPECT_EQ(empty.Frame(2)->GetPixel(31, 31), 0xFFFF0000u);
    EXPECT_EQ(empty.MaskCount(), 1);

    // Into a sprite with frames: stretched to its size.
    CSprite small;
    small.AppendFrame(Solid(2, 2, 0xFFFFFFFFu));
    small.AddFromSprite(src);
    ASSERT_EQ(small.Count(), 4);
    // The red 32 × 32 frame is scaled down to the 2 × 2 size of the sprite it joins.
    EXPECT_EQ(small.Frame(3)->Width(), 2);
    EXPECT_EQ(small.Frame(3)->GetPixel(1, 1), 0xFFFF0000u);
    // With itself: every frame once more.
    small.AddFromSprite(small);
    // Eight frames show each of the four is added exactly once, even though the source is the
    // sprite growing.
    EXPECT_EQ(small.Count(), 8);
}

TEST(SpriteClass, FramesFromPlatformBitmaps) {
    TBitmap bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.pixels.assign(4, 0x00336699u);  // every alpha 0
    CSprite spr;
    spr.CreateFromBitmap(&bmp, 2, false, 1, 1);
    EXPECT_EQ(spr.Frame(0)->GetPixel(0, 0), 0x00336699u);
    spr.CreateFromBitmap(&bmp, 0, false, 1, 1);
    EXPECT_EQ(spr.Frame(0)->GetPixel(0, 0), 0xFF336699u);
    EXPECT_EQ(spr.XOrigin(), 1);
    // Appended frames are stretched to the sprite's size.
    TBitmap big;
    big.width = 4;
    big.height = 4;
    big.pixels.assign(16, 0xFF112233u);
    spr.AddFromBitmap(&big, false, false);
    ASSERT_EQ(spr.Count(), 2);
    EXPECT_EQ(spr.Frame(1)->Width(), 2);
    CSprite none;
    // A sprite with no frames takes the appended bitmap's own size, so it is not stretched.
    none.AddFromBitmap(&big, false, false);
    EXPECT_EQ(none.Width(), 4);
}

TEST(SpriteClass, SeparateMasksGiveTheUnionOfTheirBoxes) {
    CSprite spr;
    TBitmap32 a(6, 6), b(6, 6);
    a.SetPixel(1, 4, 0xFF000000u);
    b.SetPixel(3, 2, 0xFF000000u);
    spr.AppendFrame(a);
    spr.AppendFrame(b);
    // A separate mask for each frame, each holding one opaque pixel, so the box is their union:
    // left and top from b, right and bottom from a.
    spr.ComputeMask(true, 0, TRect{}, 0, 0);
    EXPECT_EQ(spr.MaskCount(), 2);
    EXPECT_EQ(spr.BoundingBox().Left, 1);
    EXPECT_EQ(spr.BoundingBox().Top, 2);
    EXPECT_EQ(spr.BoundingBox().Right, 3);
    EXPECT_EQ(spr.BoundingBox().Bottom, 4);
    // One shared mask holds both frames' cells.
    spr.ComputeMask(false, 0, TRect{}, 0, 0);
    EXPECT_EQ(spr.MaskCount(), 1);
    EXPECT_TRUE(spr.Mask(0)->Cell(1, 4));
    EXPECT_TRUE(spr.Mask(0)->Cell(3, 2));
    CSprite copy;
    // The copy carries the frames and the shared mask.
    copy.Assign(spr);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_TRUE(copy.Mask(0)->Cell(3, 2));
}

CStream SpritesSection(const std::vector<std::pair<bool, std::string>>& slots) {
    // The section is the version 800, the slot count, then one sub-stream per slot. Each holds the
    // exists flag and, for a present slot, the name and a record of one white 2 × 2 frame with one
    // mask.
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(static_cast<int32_t>(slots.size()));
    for (const auto& [exists, name] : slots) {
        CStream item;
        item.WriteBoolean(exists);
        if (exists) {
            item.WriteString(name);
            CStream rec = SpriteRecord(800, 0, 0, {Solid(2, 2, 0xFFFFFFFFu)}, false,
                                       {TMask(2, 2, std::vector<uint32_t>(4, 0xFF000000u).data(), 1, TRect{}, 1, 0)});
            item.WriteBuffer(rec.Data(), rec.Bytes().size());
        }
        s.WriteStreamC(item);
    }
    s.SetPosition(0);
    return s;
}

TEST(SpriteRegistry, SectionSlotsNamesAndNewSprites) {
    CStream sec = SpritesSection({{true, "spr_a"}, {false, ""}, {true, "spr_b"}});
    // The steps run in order: slot 1 is empty, names of empty or out-of-range slots read
    // "<undefined>", and Find matches case-sensitively.
    ASSERT_TRUE(Sprite_LoadAll(sec));
    EXPECT_EQ(Sprite_Count(), 3);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_TRUE(Sprite_Exists(2));
    EXPECT_EQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_b"), 2);
    EXPECT_EQ(Sprite_Find("SPR_B"), -1);

    // New sprites take the next index, 3, and a name built from it.
    EXPECT_EQ(Sprite_AddEmpty(), 3);
    EXPECT_EQ(Sprite_GetName(3), "__newsprite3");
    // Duplicating an empty slot gives -1; duplicating slot 0 adds slot 4 holding the same frame.
    EXPECT_EQ(Sprite_Duplicate(1), -1);
    EXPECT_EQ(Sprite_Duplicate(0), 4);
    EXPECT_EQ(Sprite_GetName(4), "__newsprite4");
    EXPECT_EQ(Sprite_Get(4)->Count(), 1);
    // A failed file load returns -1 and adds no slot, so the count stays 5.
    EXPECT_EQ(Sprite_AddFromFile("/nonexistent/x.png", 1, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 5);

    // Assign fails for a target at or past the count, a negative target, or an empty source.
    // Filling empty slot 1 from slot 0 copies the frames but leaves the name empty.
    EXPECT_FALSE(Sprite_Assign(5, 0));
    EXPECT_FALSE(Sprite_Assign(-1, 0));
    EXPECT_FALSE(Sprite_Assign(0, 1));
    EXPECT_TRUE(Sprite_Assign(1, 0));
    EXPECT_EQ(Sprite_Get(1)->Count(), 1);
    EXPECT_EQ(Sprite_GetName(1), "");

    // Deleting empties the slot without shrinking the table: a second delete fails, the name is no
    // longer found and the count stays 5.
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_FALSE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Find("spr_b"), -1);
    EXPECT_EQ(Sprite_Count(), 5);
    EXPECT_FALSE(Sprite_ReplaceFromFile(9, "/nonexistent/x.png", 1, false, false, 0, 0));

    CStream bad = SpritesSection({{true, "a"}});
    // A section of another version fails and leaves the registry with no slots.
    bad.Bytes()[0] = 0x21;  // section version 801
    EXPECT_FALSE(Sprite_LoadAll(bad));
    EXPECT_EQ(Sprite_Count(), 0);
    // Empties the registry so its slots do not outlive this test.
    Sprite_ClearAll();
}

}  // namespace
