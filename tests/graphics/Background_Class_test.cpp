/*
 * Tests loading backgrounds from a saved section and from standalone files, building colour and
 * gradient backgrounds, and the global background registry. BackgroundsSection writes a section in
 * the layout Background_LoadAll reads: section version, slot count and, per slot, a nested stream
 * with an exists flag and, for used slots, the name, a record version and a 3 x 2 bitmap. The
 * registry is global, so tests that use it end with Background_ClearAll.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Support_Stream.h"
#include "graphics/Background_Class.h"
#include "graphics/Background_Main.h"
#include "graphics/BM32_Bitmap.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;

namespace {

CStream BackgroundsSection(const std::vector<std::pair<std::string, int32_t>>& slots) {
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(static_cast<int32_t>(slots.size()));
    for (const auto& [name, version] : slots) {
        CStream item;
        // An empty name writes only a false flag, making an undefined slot whose name reads back
        // as "<undefined>".
        item.WriteBoolean(!name.empty());
        if (!name.empty()) {
            item.WriteString(name);
            item.WriteInteger(version);
            TBitmap32(3, 2, 0xFF804020u).SaveToStream(item);
        }
        // Each slot is written as its own nested stream through WriteStreamC, so the loader can
        // read it as one unit.
        s.WriteStreamC(item);
    }
    // Rewinds so the loader starts at the section version.
    s.SetPosition(0);
    return s;
}

TEST(BackgroundClass, RecordVersion710InsideTheVersion800Section) {
    CStream sec = BackgroundsSection({{"bg_sky", 710}, {"", 0}, {"bg_sea", 710}});
    ASSERT_TRUE(Background_LoadAll(sec));
    EXPECT_EQ(Background_Count(), 3);
    ASSERT_NE(Background_Get(2), nullptr);
    EXPECT_EQ(Background_Get(2)->Width(), 3);
    EXPECT_EQ(Background_Get(2)->Bitmap().GetPixel(2, 1), 0xFF804020u);
    EXPECT_EQ(Background_Get(2)->GetTexture(), -1);  // made later, with the device
    EXPECT_EQ(Background_Find("bg_sea"), 2);
    EXPECT_EQ(Background_GetName(1), "<undefined>");

    // The second record carries version 800 where 710 is expected, so loading stops there after
    // slot 0 has been read and slot 1 does not exist.
    CStream bad = BackgroundsSection({{"bg_sky", 710}, {"bg_old", 800}, {"bg_sea", 710}});
    EXPECT_FALSE(Background_LoadAll(bad));
    EXPECT_EQ(Background_Count(), 3);  // the slots read so far stay
    EXPECT_TRUE(Background_Exists(0));
    EXPECT_FALSE(Background_Exists(1));
    Background_ClearAll();
}

TEST(BackgroundClass, BackgroundFileFromAnIndependentWriter) {
    testrun::TestFolder dir;
    // The Python script writes the files without the C++ writer, so the reader is checked against
    // the format rather than against its own output.
    ASSERT_EQ(std::system(("python3 " TEST_SOURCE_DIR "/graphics/data/make_vq_files.py " + dir.path.string()).c_str()),
              0);
    CBackground back;
    ASSERT_TRUE(back.LoadFromBackgroundFile(dir / "py.vqbck"));
    EXPECT_EQ(back.Width(), 2);
    EXPECT_EQ(back.Height(), 2);
    EXPECT_EQ(back.Bitmap().GetPixel(0, 0), 0xFF112233u);
    EXPECT_EQ(back.Bitmap().GetPixel(1, 0), 0x00112233u);  // transparent: the left neighbour's colour
    EXPECT_EQ(back.Bitmap().GetPixel(1, 1), 0xFFAABBCCu);

    EXPECT_FALSE(back.LoadFromBackgroundFile(dir / "py.vqspr"));  // body version 800
    EXPECT_EQ(back.Width(), 0);
    // Each failing load follows a good reload, so the width shows what that failure did: a wrong
    // body version empties the background, while a missing file leaves the loaded one as it was.
    ASSERT_TRUE(back.LoadFromBackgroundFile(dir / "py.vqbck"));
    EXPECT_FALSE(back.LoadFromBackgroundFile(dir / "pybad.vqbck"));
    EXPECT_EQ(back.Width(), 0);  // body version 709: left empty
    ASSERT_TRUE(back.LoadFromBackgroundFile(dir / "py.vqbck"));
    EXPECT_FALSE(back.LoadFromBackgroundFile(dir / "missing.vqbck"));
    EXPECT_EQ(back.Width(), 2);  // a missing file changes nothing
}

TEST(BackgroundClass, ColourAndGradientBackgrounds) {
    CBackground back;
    // A zero dimension gives an empty background, and DrawStretched on it draws nothing.
    back.CreateColor(0, 5, 0x0000FF);
    EXPECT_EQ(back.Width(), 0);
    back.DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);  // nothing to draw
    back.CreateColor(3, 2, 0x0000FF);               // TColor red
    // The low byte of the TColor value lands in bits 16-23 of the bitmap pixel, and alpha is set
    // to 255.
    EXPECT_EQ(back.Bitmap().GetPixel(2, 1), 0xFFFF0000u);
    back.CreateGradient(4, 1, 0x000000, 0xFFFFFF, 0);
    EXPECT_EQ(back.Width(), 4);
    EXPECT_EQ(back.Bitmap().GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(back.Bitmap().GetPixel(3, 0) >> 24, 0xFFu);
}

TEST(BackgroundRegistry, AddAssignReplaceAndDelete) {
    Background_ClearAll();
    EXPECT_EQ(Background_AddEmpty(), 0);
    EXPECT_EQ(Background_GetName(0), "__newbackground0");
    Background_Get(0)->CreateColor(2, 2, 0x00FF00);
    // A failed add returns -1 and adds no slot.
    EXPECT_EQ(Background_AddFromFile("/nonexistent/b.png", false, false), -1);
    EXPECT_EQ(Background_Count(), 1);
    EXPECT_EQ(Background_AddFromBackgroundFile("/nonexistent/b.vqbck"), -1);
    EXPECT_EQ(Background_Duplicate(0), 1);
    EXPECT_EQ(Background_GetName(1), "__newbackground1");
    EXPECT_EQ(Background_Get(1)->Width(), 2);
    EXPECT_TRUE(Background_Delete(1));
    // Assign takes the target first: target 2 is beyond the slots, and source 1 was just deleted,
    // so both fail; Assign(1, 0) copies slot 0's image into slot 1 but leaves its name empty.
    EXPECT_FALSE(Background_Assign(2, 0));
    EXPECT_FALSE(Background_Assign(0, 1));
    EXPECT_TRUE(Background_Assign(1, 0));
    EXPECT_EQ(Background_GetName(1), "");
    EXPECT_EQ(Background_Find("__newbackground1"), -1);
    EXPECT_EQ(Background_Get(1)->Bitmap().GetPixel(1, 1), 0xFF00FF00u);

    testrun::TestFolder dir;
    TBitmap32(5, 4, 0xFF00FF00u).SaveToImageFile(dir / "b.png");
    EXPECT_TRUE(Background_Delete(1));
    EXPECT_TRUE(Background_ReplaceFromFile(1, dir / "b.png", false, false));
    EXPECT_EQ(Background_Get(1)->Width(), 5);
    EXPECT_EQ(Background_GetName(1), "");
    EXPECT_FALSE(Background_ReplaceFromFile(2, dir / "b.png", false, false));
    // With the first flag true the load makes pixels of the background colour transparent; the
    // file has one colour, so pixel (0, 0) gets alpha 0.
    EXPECT_EQ(Background_AddFromFile(dir / "b.png", true, false), 2);
    EXPECT_EQ(Background_Get(2)->Bitmap().GetPixel(0, 0) >> 24, 0u);  // the whole image is background colour
    Background_ClearAll();
}

}  // namespace
