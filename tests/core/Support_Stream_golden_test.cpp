// Typed values and sub-streams checked against Python's struct and zlib, and
// the scrambling routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "core/Support_Scramble.h"
#include "core/Support_Stream.h"

namespace {

// Runs a Python 3 program and returns its standard output.
std::string Python(const std::string& program) {
    std::string cmd = "python3 -c '" + program + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string Hex(const CStream& s) { return s.ConvertToString(); }

TEST(StreamGolden, TypedValuesMatchPythonStruct) {
    CStream s;
    s.WriteInteger(-2);
    s.WriteInteger(2147483647);
    s.WriteReal(1.5);
    s.WriteReal(-0.1);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString("h\xC3\xA9!");
    s.WriteString("");
    CStream sub;
    sub.WriteInteger(7);
    s.WriteStream(sub);
    std::string py = Python("import struct\n"
                            "t = \"h\\u00e9!\".encode()\n"
                            "b = struct.pack(\"<iidd\", -2, 2147483647, 1.5, -0.1) + struct.pack(\"<ii\", 1, 0)\n"
                            "b += struct.pack(\"<i\", len(t)) + t + struct.pack(\"<i\", 0)\n"
                            "b += struct.pack(\"<i\", 4) + struct.pack(\"<i\", 7)\n"
                            "print(b.hex().upper())");
    ASSERT_FALSE(py.empty()) << "python3 is needed for this test";
    EXPECT_EQ(Hex(s), py);

    // And the reader takes Python's bytes back.
    CStream back;
    back.ConvertFromString(py);
    EXPECT_EQ(back.ReadInteger(), -2);
    EXPECT_EQ(back.ReadInteger(), 2147483647);
    EXPECT_EQ(back.ReadReal(), 1.5);
    EXPECT_EQ(back.ReadReal(), -0.1);
    EXPECT_TRUE(back.ReadBoolean());
    EXPECT_FALSE(back.ReadBoolean());
    EXPECT_EQ(back.ReadString(), "h\xC3\xA9!");
    EXPECT_EQ(back.ReadString(), "");
    EXPECT_EQ(back.ReadStream()->ReadInteger(), 7);
}

TEST(StreamGolden, CompressedStreamsAgreeWithPythonZlib) {
    CStream src;
    for (int i = 0; i < 300; ++i) src.WriteInteger(i * 7);
    CStream s;
    s.WriteStreamC(src);
    // Python inflates what we wrote ...
    std::string py = Python("import zlib,struct,sys\n"
                            "b = bytes.fromhex(\"" +
                            Hex(s) +
                            "\")\n"
                            "n = struct.unpack(\"<i\", b[:4])[0]\n"
                            "d = zlib.decompress(b[4:4+n])\n"
                            "print(len(b) == 4 + n, d == b\"\".join(struct.pack(\"<i\", i*7) for i in range(300)))");
    EXPECT_EQ(py, "True True");
    // ... and we inflate what Python deflated (level 9, not our level).
    std::string packed = Python("import zlib,struct\n"
                                "d = b\"\".join(struct.pack(\"<i\", i*7) for i in range(300))\n"
                                "c = zlib.compress(d, 9)\n"
                                "print((struct.pack(\"<i\", len(c)) + c).hex())");
    CStream in;
    in.ConvertFromString(packed);
    EXPECT_EQ(in.ReadStreamC()->Bytes(), src.Bytes());
}

TEST(Scramble, SubstitutionPairsAreInversesAndDependOnTheKey) {
    std::vector<uint8_t> plain(1000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 % 7);
    CStream s(plain);
    s.ScrambleBytes(1234, 10, 900);
    EXPECT_NE(s.Bytes(), plain);
    EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 10),
              std::vector<uint8_t>(plain.begin(), plain.begin() + 10));
    s.UnscrambleBytes(1234, 10, 900);
    EXPECT_EQ(s.Bytes(), plain);

    // The positional pair: equal plain bytes give different scrambled ones.
    std::vector<uint8_t> zeros(64, 0);
    CStream z(zeros);
    z.ScramblePositional(99, 0, 64);
    int distinct = 0;
    for (int i = 1; i < 64; ++i) distinct += z.Bytes()[i] != z.Bytes()[0];
    EXPECT_GT(distinct, 50);
    CStream other(zeros);
    other.ScramblePositional(100, 0, 64);
    EXPECT_NE(other.Bytes(), z.Bytes());
    z.UnscramblePositional(99, 0, 64);
    EXPECT_EQ(z.Bytes(), zeros);

    EXPECT_THROW(s.ScrambleBytes(1, 990, 11), EReadError);
    EXPECT_THROW(s.UnscramblePositional(1, -1, 2), EReadError);
}

TEST(Scramble, SelfKeyedSubStreamRoundTripsAndChecksItsLength) {
    CStream src;
    src.WriteString("resource block");
    CStream s;
    s.WriteScrambledStream(src);
    s.WriteInteger(5);
    EXPECT_EQ(s.Bytes().size(), 8 + src.Bytes().size() + 4);
    EXPECT_EQ(std::search(s.Bytes().begin(), s.Bytes().end(), src.Bytes().begin() + 4, src.Bytes().end()),
              s.Bytes().end());  // the text does not show
    s.SetPosition(0);
    auto back = s.ReadScrambledStream();
    EXPECT_EQ(back->Bytes(), src.Bytes());
    EXPECT_EQ(back->Position(), 0);
    EXPECT_EQ(s.ReadInteger(), 5);

    CStream cut(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 12));
    EXPECT_THROW(cut.ReadScrambledStream(), EReadError);
}

TEST(Scramble, TheBlockIsFoundThroughTheTrailerAndChecked) {
    std::vector<uint8_t> exe(5000, 0x90);
    std::vector<uint8_t> content = {8, 1, 2, 3, 4, 5};
    std::vector<uint8_t> block = Scramble_MakeContainer(content, exe.size());
    std::vector<uint8_t> file = exe;
    file.insert(file.end(), block.begin(), block.end());

    CStream s(file);
    int64_t start = -1;
    ASSERT_TRUE(s.FindGameBlock(start));
    EXPECT_EQ(start, 5000);
    s.UnscrambleBlock(start);
    EXPECT_EQ(s.Remaining(), 6);
    EXPECT_EQ(s.Bytes().back(), 5);

    // No trailer, a trailer pointing past the end or at no marker: no block.
    EXPECT_FALSE(CStream(exe).FindGameBlock(start));
    std::vector<uint8_t> bad = file;
    bad[bad.size() - 16] ^= 1;  // offset now points at no marker
    EXPECT_FALSE(CStream(bad).FindGameBlock(start));
    bad = file;
    bad[bad.size() - 10] = 0x7F;  // offset far past the end
    EXPECT_FALSE(CStream(bad).FindGameBlock(start));

    // A flipped content byte fails the check: the program ends, silently.
    bad = file;
    bad[5000 + kBlockHeaderSize + 2] ^= 0x40;
    EXPECT_EXIT(
        {
            CStream b(bad);
            b.UnscrambleBlock(5000);
            std::fprintf(stderr, "survived");
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "^$");
}

}  // namespace

#include "platform/Platform_Bitmap.h"

namespace {

TEST(StreamBitmap, DamagedImageGivesNoBitmapAndIsConsumed) {
    TBitmap b;
    b.width = 2;
    b.height = 1;
    b.pixels = {0xFF0000FFu, 0xFF00FF00u};
    CStream s;
    s.WriteBitmap(&b);
    s.WriteBitmap(nullptr);
    CStream junk;
    junk.WriteString("not an image");
    s.WriteBoolean(true);
    s.WriteStreamC(junk);
    s.WriteInteger(9);
    s.SetPosition(0);
    auto back = s.ReadBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->At(1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(s.ReadBitmap(), nullptr);
    EXPECT_EQ(s.ReadBitmap(), nullptr);
    EXPECT_EQ(s.ReadInteger(), 9);
}

}  // namespace
