// 3D models: the model text file (written, read back, and bad files), the
// recorder's lists, recolouring, the vertex-buffer chains, and drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Graphics_TestDevice.h"
#include "graphics/GraphicsRecorder.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_Draw.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

// Reads in binary mode so the "\r\n" line ends the saver writes reach the comparison unchanged.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// Binary mode keeps each "\n" as written, and the temporary stream closes at the end of the
// statement, so the file is complete before the next line loads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Fills out[0], out[1] and onward in list order and leaves later slots as they were, so callers
// zero the array first; the return value is always 0 and no caller uses it.
double A(std::initializer_list<double> v, double (&out)[10]) {
    int i = 0;
    for (double x : v) out[i++] = x;
    return 0;
}

// Every test gets its file paths from a scratch folder. TearDown resets the runtime and then
// clears the global recorder pointer, so no test starts with the recorder a previous one left set.
class ModelFile : public ::testing::Test {
protected:
    void TearDown() override {
        testrun::ResetRuntime();
        GR_3D_Recorder = nullptr;
    }
    // The path is "<tag>.txt" in the scratch folder, so reusing a tag overwrites the same file.
    std::string File(const char* tag) { return (dir_ / (std::string(tag) + ".txt")).string(); }
    std::filesystem::path dir_ = testrun::ScratchDir();
};

TEST_F(ModelFile, ABlockIsSavedAsThreeLinesOfFourDecimalNumbers) {
    C3D_Model m;
    double a[10] = {};
    A({0, 0, 0, 32, 16.5, -8, 2, 1.25}, a);
    m.AddEntry(10, a);
    const std::string f = File("block");
    ASSERT_TRUE(m.SaveToFile(f));
    EXPECT_EQ(Read(f), "100\r\n1\r\n10 0.0000 0.0000 0.0000 32.0000 16.5000 -8.0000 2.0000 1.2500 0.0000 "
                       "0.0000\r\n");
}

TEST_F(ModelFile, NumbersRoundToTenDigitsAndHugeOnesTurnScientific) {
    C3D_Model m;
    double a[10] = {};
    // The expected line shows about ten significant digits kept: 12345678.123456 prints
    // 12345678.1200 and 123456.78906 prints 123456.7891. Below the fourth decimal, -0.00004 prints
    // 0.0000 with no sign and 0.00005 rounds up to 0.0001. 9999999999.4 stays fixed as
    // 9999999999.0000, while -1e10 and 2.5e12 switch to E notation with nine decimals.
    A({12345678.123456, -0.00004, 0.00005, 1e-300, 123456.78906, 2.5e12, -1e10, 9999999999.4}, a);
    m.AddEntry(3, a);
    const std::string f = File("digits");
    ASSERT_TRUE(m.SaveToFile(f));
    const std::string text = Read(f);
    EXPECT_NE(text.find("3 12345678.1200 0.0000 0.0001 0.0000 123456.7891 2.500000000E+12 -1.000000000E+10 "
                        "9999999999.0000 0.0000 0.0000\r\n"),
              std::string::npos)
        << text;
    // And they read back.
    C3D_Model back;
    ASSERT_TRUE(back.LoadFromFile(f));
    // Argument 5 was written as 2.500000000E+12, so this checks that the scientific form loads
    // back exactly.
    EXPECT_DOUBLE_EQ(back.Entry(0).arg[5], 2.5e12);
}

TEST_F(ModelFile, EveryKindRoundTrips) {
    C3D_Model m;
    for (int kind = 0; kind < 16; ++kind) {
        double a[10];
        // The values are whole numbers or quarters, e.g. kind 3 with i = 5 gives 30 + 5 + 0.25 -
        // 50 = -14.75. They are exact in binary and in four decimals, so DOUBLE_EQ holds after the
        // text round trip.
        for (int i = 0; i < 10; ++i) a[i] = kind * 10 + i + 0.25 * (i % 4) - 50;
        m.AddEntry(kind, a);
    }
    const std::string f = File("trip");
    ASSERT_TRUE(m.SaveToFile(f));
    C3D_Model back;
    // The leftover entry lets the count of 16 after loading show that a load replaces the entries
    // instead of appending to them.
    double junk[10] = {};
    back.AddEntry(2, junk);
    ASSERT_TRUE(back.LoadFromFile(f));
    ASSERT_EQ(back.Size(), 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(back.Entry(k).kind, k);
        for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(back.Entry(k).arg[i], m.Entry(k).arg[i]);
    }
}

TEST_F(ModelFile, HandWrittenFilesReadAnyWhiteSpaceAndSkipLineEnds) {
    const std::string f = File("hand");
    // Words after the version and count numbers are skipped to the line end. The first entry is
    // followed by stray words, and the second entry's ten arguments run across a tab and a line
    // break ("4 5 6 255 0.5" then five zeros), so argument 3 is 255 and argument 4 is 0.5.
    Write(f, "100 written by hand\n2 entries\n  2 1 2 3   0 0 0 0 0 0 0 trailing words\n"
             "3\t4 5 6 255 0.5\n0 0 0 0 0\n");
    C3D_Model m;
    ASSERT_TRUE(m.LoadFromFile(f));
    ASSERT_EQ(m.Size(), 2);
    EXPECT_EQ(m.Entry(0).kind, 2);
    EXPECT_EQ(m.Entry(0).arg[2], 3);
    EXPECT_EQ(m.Entry(1).kind, 3);
    EXPECT_EQ(m.Entry(1).arg[3], 255);
    EXPECT_EQ(m.Entry(1).arg[4], 0.5);
}

TEST_F(ModelFile, BadFilesGiveFalse) {
    // sizeAfter reflects when the loader clears and sizes the model. Header failures, including a
    // count too large for the file, leave it at 0. Once a usable count is read, the model holds
    // that many entries even if a later entry fails, e.g. 2 for the cut-short file and 1 for the
    // bad-number cases.
    struct RCase {
        const char* text;
        int sizeAfter;  // entries the model holds afterwards
    };
    const RCase cases[] = {
        {"101\r\n1\r\n10 0 0 0 1 1 1 1 1 0 0\r\n", 0},  // another version
        {"", 0},
        {"100\r\n", 0},
        {"100\r\nmany\r\n", 0},
        {"100\r\n-1\r\n", 0},
        {"100\r\n2000000000\r\n2 0 0 0 0 0 0 0 0 0 0\r\n", 0},  // more than the file can hold
        {"100\r\n2\r\n2 1.0000 2.0000 3.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\r\n2 1.0000",
         2},                                             // cut short
        {"100\r\n1\r\n2 1 x 3 0 0 0 0 0 0 0\r\n", 1},    // not a number
        {"100\r\n1\r\n2.5 1 2 3 0 0 0 0 0 0 0\r\n", 1},  // a kind is whole
        {"100\r\n1\r\n2 1 2 3 0 0 0 0 0 nan 0\r\n", 1},
    };
    const std::string f = File("bad");
    // All cases share one path, overwritten each time, and each starts from a fresh model holding
    // one entry, so sizeAfter shows that entry was dropped.
    for (const RCase& c : cases) {
        Write(f, c.text);
        C3D_Model m;
        double a[10] = {};
        m.AddEntry(2, a);
        EXPECT_FALSE(m.LoadFromFile(f)) << c.text;
        EXPECT_EQ(m.Size(), c.sizeAfter) << c.text;
        // In the cut-short case, entry 0 was read in full (argument 2 is 3), while entry 1 stopped
        // after its kind, so its argument 1 is still 0.
        if (m.Size() == 2) {
            EXPECT_EQ(m.Entry(0).arg[2], 3);  // read before the end
            EXPECT_EQ(m.Entry(1).arg[1], 0);  // not read
        }
    }
    C3D_Model m;
    // A file that does not exist fails to load, and a path in a folder that does not exist fails
    // to save.
    EXPECT_FALSE(m.LoadFromFile(f + ".missing"));
    EXPECT_FALSE(m.SaveToFile((testrun::ScratchDir() / "no/such/folder/model.txt").string()));
}

// Slots are numbered from 0 and a freed slot is the lowest reused; destroying slot 1 twice is
// harmless and Model_Get then gives nullptr. Indexes -1, 3 (one past the last) and 1 << 30 are
// ignored by every call, and Save and Load return false for them.
TEST_F(ModelFile, TheTableReusesTheLowestFreeSlotAndIgnoresBadIndexes) {
    EXPECT_EQ(Model_Create(), 0);
    EXPECT_EQ(Model_Create(), 1);
    EXPECT_EQ(Model_Create(), 2);
    Model_Destroy(1);
    Model_Destroy(1);
    EXPECT_EQ(Model_Get(1), nullptr);
    EXPECT_EQ(Model_Create(), 1);
    double a[10] = {};
    Model_AddEntry(2, 2, a);
    EXPECT_EQ(Model_Get(2)->Size(), 1);
    Model_Clear(2);
    EXPECT_EQ(Model_Get(2)->Size(), 0);
    for (int bad : {-1, 3, 1 << 30}) {
        Model_AddEntry(bad, 2, a);
        Model_Clear(bad);
        Model_Destroy(bad);
        Model_Draw(bad, 0, 0, 0, -1);
        EXPECT_FALSE(Model_Save(bad, File("unused")));
        EXPECT_FALSE(Model_Load(bad, File("unused")));
    }
}

// A model of one primitive of `kind` whose vertices are numbered in x.
C3D_Model& Primitive(C3D_Model& m, int kind, int n, int vertexKind = 2) {
    // An entry of kind 0 opens a primitive whose kind is in argument 0, and an entry of kind 1
    // closes it. Between them come n vertex entries whose x equals their position, so Xs shows the
    // order the recorder kept.
    double a[10] = {static_cast<double>(kind)};
    m.AddEntry(0, a);
    for (int i = 0; i < n; ++i) {
        double v[10] = {static_cast<double>(i), 0, 0, 0x00FF00, 1};
        m.AddEntry(vertexKind, v);
    }
    double none[10] = {};
    m.AddEntry(1, none);
    return m;
}

std::vector<int> Xs(const std::vector<GR_Vertex3D>& v) {
    std::vector<int> out;
    // Truncating to int is exact here because every vertex x is a whole number.
    for (const auto& p : v) out.push_back(static_cast<int>(p.x));
    return out;
}

TEST_F(ModelFile, RecordingTurnsStripsAndFansIntoListsFacingOneWay) {
    C3D_Model strip, fan, lines, list, points;
    Primitive(strip, 5, 5).Draw(0, 0, 0, -1);
    // Five strip vertices make three triangles. The middle one, vertices 1, 2, 3, is stored
    // reversed as 3, 2, 1, so all three wind the same way.
    EXPECT_EQ(Xs(strip.Mesh()->Triangles()), (std::vector<int>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
    Primitive(fan, 6, 4).Draw(0, 0, 0, -1);
    EXPECT_EQ(Xs(fan.Mesh()->Triangles()), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    Primitive(lines, 3, 3).Draw(0, 0, 0, -1);
    // Kind 3 with three vertices records two joined segments, 0-1 and 1-2.
    EXPECT_EQ(Xs(lines.Mesh()->Lines()), (std::vector<int>{0, 1, 1, 2}));
    // Lists keep whole primitives only.
    Primitive(list, 4, 5).Draw(0, 0, 0, -1);
    // Kind 4 with five vertices yields one triangle; the last two vertices cannot complete another
    // and are dropped.
    EXPECT_EQ(Xs(list.Mesh()->Triangles()), (std::vector<int>{0, 1, 2}));
    Primitive(points, 1, 2).Draw(0, 0, 0, -1);
    EXPECT_EQ(Xs(points.Mesh()->Points()), (std::vector<int>{0, 1}));
    // Entries added after the first draw change nothing until Clear.
    double v[10] = {9, 0, 0};
    // The mesh was recorded at the first Draw, so this later vertex does not reach it and the
    // point count stays at 2.
    points.AddEntry(2, v);
    points.Draw(0, 0, 0, -1);
    EXPECT_EQ(points.Mesh()->Points().size(), 2u);
}

TEST_F(ModelFile, OnlyVerticesInTheDrawColourFollowItsChanges) {
    GR_Draw_SetAlpha(1);
    GR_Draw_SetColor(0x0000FF);
    C3D_Model plain, own;
    Primitive(plain, 4, 3).Draw(0, 0, 0, -1);
    Primitive(own, 4, 3, 3).Draw(0, 0, 0, -1);
    // Kind 2 vertices come out in the current draw colour rather than their own 0x00FF00, while
    // kind 3 vertices keep their own colour and are not changed by the draw colour.
    EXPECT_EQ(plain.Mesh()->Triangles()[0].color, 0xFFFF0000u);
    EXPECT_EQ(own.Mesh()->Triangles()[0].color, 0xFF00FF01u);
    EXPECT_EQ(own.Mesh()->GetColour(), 1u);
    GR_Draw_SetColor(0xFF0000);
    plain.Draw(0, 0, 0, -1);
    own.Draw(0, 0, 0, -1);
    // Redrawing after the draw colour changes recolours the already recorded kind 2 vertices. The
    // kind 3 mesh keeps the colour it had.
    EXPECT_EQ(plain.Mesh()->Triangles()[2].color, 0xFF0000FEu);
    EXPECT_EQ(own.Mesh()->Triangles()[2].color, 0xFF00FF01u);
    // Puts the draw colour back to 0 after this test.
    GR_Draw_SetColor(0);
}

class ModelDraw : public GraphicsDeviceTest {
protected:
    // The runtime is reset before the device is torn down, so models holding device buffers are
    // released while the device still exists.
    void TearDown() override {
        testrun::ResetRuntime();
        GraphicsDeviceTest::TearDown();
    }
};

TEST_F(ModelDraw, LargeMeshesSplitIntoBuffersOfThreeTimesThePrimitiveLimit) {
    const uint32_t saved = GR_D3D_MaxPrimitiveCount;
    // A limit of 65535 makes each buffer hold 3 × 65535 = 196605. The 300000 list vertices then
    // split into 196605 and 300000 - 196605 = 103395, with no third node. The limit is restored
    // before any assertion, so a failure cannot leave it changed.
    GR_D3D_MaxPrimitiveCount = 65535;
    std::vector<GR_Vertex3D> verts(300000, GR_Vertex3D{0, 0, 0, 0, 0, 0, 0, 0, 0});
    CGraphicsRecorder rec;
    rec.AddPrims(4, static_cast<int>(verts.size()), verts.data());
    rec.Draw(-1, 0, 0, 0);
    GR_D3D_MaxPrimitiveCount = saved;
    const CVBufferList* node = rec.TriangleChain();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->m_pPrimCount, 196605u);
    ASSERT_TRUE(node->m_pNext);
    EXPECT_EQ(node->m_pNext->m_pPrimCount, 103395u);
    EXPECT_FALSE(node->m_pNext->m_pNext);
}

TEST_F(ModelDraw, TheSameModelDrawnTwiceGivesTheSameShapeAtBothPlaces) {
    GR_Draw_SetColor(0x00FF00);
    const int ind = Model_Create();
    double a[10] = {0, 0, 0, 20, 10, 0, 1, 1};
    // Entry kind 15 with arguments 20 and 10 in slots 3 and 4 draws the floor.
    Model_AddEntry(ind, 15, a);  // a floor 20 x 10 in the flat room view
    Model_Draw(ind, 100, 100, 0, -1);
    Model_Draw(ind, 300, 50, 0, -1);
    // The grid runs 2 pixels beyond the 20 × 10 floor on every side, so any offset or size
    // difference between the two copies shows.
    for (int dy = -2; dy <= 12; dy += 2)
        for (int dx = -2; dx <= 22; dx += 2) EXPECT_EQ(Px(100 + dx, 100 + dy), Px(300 + dx, 50 + dy));
    EXPECT_EQ(Px(110, 105), 0x00FF00u);
    EXPECT_EQ(Px(95, 105), 0u);
    // The world transform is as it was.
    D3DMATRIX w;
    GR_D3D_Device->GetTransform(D3DTS_WORLD, &w);
    // A non-zero translation here would mean the model's own placement was left in the world
    // transform.
    EXPECT_EQ(w.m[3][0], 0.0f);
    // A model of no entries draws nothing.
    GR_Draw_Clear(0);
    // The screen is cleared first so that any pixel the empty model drew would show at (10, 10).
    Model_Draw(Model_Create(), 0, 0, 0, -1);
    EXPECT_EQ(Px(10, 10), 0u);
}

TEST_F(ModelDraw, AModelGoesOnDrawingOnADeviceMadeAgain) {
    GR_Draw_SetColor(0x00FF00);
    const int ind = Model_Create();
    double a[10] = {0, 0, 0, 20, 10, 0, 1, 1};
    Model_AddEntry(ind, 15, a);
    Model_Draw(ind, 100, 100, 0, -1);
    // The device and window are freed and made again with the model still alive, so the second
    // draw must work with buffers for the new device.
    GR_D3D_Free();
    GR_Window_FreeForm();
    GraphicsDeviceTest::SetUp();
    GR_Draw_SetColor(0x00FF00);
    Model_Draw(ind, 100, 100, 0, -1);
    EXPECT_EQ(Px(110, 105), 0x00FF00u);
}

}  // namespace
