// Typed values and sub-streams checked against Python's struct and zlib, and
// the scrambling routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "core/Support_Scramble.h"
#include "core/Support_Stream.h"
#include "tests/support/Test_Run.h"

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

// The positional rule's generator step (xorshift32, zero taken as
// 0x9E3779B9), a key's substitution table and the scrambled form of the
// test bytes (i * 7 + (i >> 3) + key), for the Python references below.
const char* const kPositionalRule = "M = 0xFFFFFFFF\n"
                                    "def step(s):\n"
                                    "    s = s or 0x9E3779B9\n"
                                    "    s ^= (s << 13) & M\n"
                                    "    s ^= s >> 17\n"
                                    "    s ^= (s << 5) & M\n"
                                    "    return s\n"
                                    "def table(key):\n"
                                    "    f = list(range(256))\n"
                                    "    s = key\n"
                                    "    for i in range(255, 0, -1):\n"
                                    "        s = step(s)\n"
                                    "        j = (s * (i + 1)) >> 32\n"
                                    "        f[i], f[j] = f[j], f[i]\n"
                                    "    return f\n"
                                    "def scrambled(key, n):\n"
                                    "    f = table(key)\n"
                                    "    g = key ^ 0x5A17C3E9\n"
                                    "    b = bytearray()\n"
                                    "    for i in range(n):\n"
                                    "        if i % 4 == 0:\n"
                                    "            g = step(g)\n"
                                    "        plain = (i * 7 + (i >> 3) + key) & 255\n"
                                    "        b.append((f[plain] + (g >> (8 * (i % 4))) + i) & 255)\n"
                                    "    return b.hex().upper()\n";

TEST(Scramble, PositionalPairMatchesTheRuleByteByByte) {
    // The rule, one byte at a time in Python: the key's substitution table
    // (xorshift32 steps, each swap's partner the step times the count, high
    // 32 bits), then a generator word every 4 positions from key ^
    // 0x5A17C3E9, the offset of position i its byte i % 4 plus i. Lengths
    // around the groups the routines work in, keys including zero.
    const uint32_t keys[] = {0, 1, 0x5A17C3E9u, 0xFFFFFFFFu, 123456789u};
    const std::size_t lengths[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 255, 256, 257, 1029};
    std::string ours;
    for (uint32_t key : keys)
        for (std::size_t n : lengths) {
            std::vector<uint8_t> data(n);
            for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 3) + key);
            CStream s(data);
            s.ScramblePositional(key, 0, static_cast<int64_t>(n));
            ours += s.ConvertToString() + ";";
            s.UnscramblePositional(key, 0, static_cast<int64_t>(n));
            EXPECT_EQ(s.Bytes(), data) << key << " " << n;
        }
    const std::string reference =
        Python(std::string(kPositionalRule) +
               "print(\"\".join(scrambled(key, n) + \";\" for key in (0, 1, 0x5A17C3E9, 0xFFFFFFFF, 123456789)\n"
               "              for n in (0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 255, 256, 257, 1029)))");
    EXPECT_EQ(ours, reference);
}

TEST(Scramble, LongStretchesUndoAsPythonScrambledThem) {
    // Stretches long enough for the undo's large steps (several times 16 KB,
    // with a ragged end), scrambled one byte at a time in Python and undone
    // whole, in pieces and moved towards the buffer's start.
    const std::string scrambledHex = Python(
        std::string(kPositionalRule) +
        "print(\";\".join(scrambled(key, n) for key, n in ((0xC0FFEE, 70001), (0, 49152), (0x5A17C3E9, 16388))))");
    const struct {
        uint32_t key;
        std::size_t n;
    } cases[] = {{0xC0FFEEu, 70001}, {0, 49152}, {0x5A17C3E9u, 16388}};
    std::size_t from = 0;
    for (const auto& c : cases) {
        const std::size_t to = std::min(scrambledHex.find(';', from), scrambledHex.size());
        CStream scrambled;
        scrambled.ConvertFromString(std::string_view(scrambledHex).substr(from, to - from));
        from = to + 1;
        ASSERT_EQ(scrambled.Bytes().size(), c.n);
        std::vector<uint8_t> plain(c.n);
        for (std::size_t i = 0; i < c.n; ++i) plain[i] = static_cast<uint8_t>(i * 7 + (i >> 3) + c.key);

        CStream whole(scrambled.Bytes());
        whole.UnscramblePositional(c.key, 0, whole.Size());
        EXPECT_EQ(whole.Bytes(), plain) << c.key;

        for (std::size_t shift : {std::size_t(0), std::size_t(8), std::size_t(13)}) {
            std::vector<uint8_t> buf(shift, 0xEE);
            buf.insert(buf.end(), scrambled.Bytes().begin(), scrambled.Bytes().end());
            CPositionalDecoder decoder(c.key);
            std::size_t at = 0;
            for (std::size_t piece : {std::size_t(16384 + 8), std::size_t(40), std::size_t(32768), c.n}) {
                piece = std::min(piece, c.n - at);
                decoder.Decode(buf.data() + shift + at, buf.data() + at, piece);
                at += piece;
            }
            buf.resize(c.n);
            EXPECT_EQ(buf, plain) << c.key << " " << shift;
        }
    }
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

TEST(Scramble, PiecewiseAndMovingUndoEqualTheWholeUndo) {
    // Pieces of several sizes (multiples of 8 but the last), written in
    // place or moved towards the buffer's start as they are undone.
    std::vector<uint8_t> plain(3001);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + (i >> 5));
    const uint32_t key = 0xC0FFEEu;
    std::vector<uint8_t> scrambled = plain;
    Scramble_EncodePositional(scrambled.data(), scrambled.size(), key);
    for (std::size_t shift : {std::size_t(0), std::size_t(3), std::size_t(8), std::size_t(100)}) {
        std::vector<uint8_t> buf(shift, 0xEE);
        buf.insert(buf.end(), scrambled.begin(), scrambled.end());
        CPositionalDecoder decoder(key);
        std::size_t at = 0;
        for (std::size_t piece : {8, 24, 16, 1000, 40, 4000}) {
            piece = std::min(piece, plain.size() - at);
            decoder.Decode(buf.data() + shift + at, buf.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(at, plain.size());
        EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at)), plain) << shift;
    }

    // The loader's form of the scrambled sub-stream: the same bytes as the
    // copying read, in the parent's buffer, which is left empty.
    CStream src;
    for (int i = 0; i < 500; ++i) src.WriteInteger(i * 7919);
    CStream s;
    s.WriteString("before");
    s.WriteScrambledStream(src);
    s.SetPosition(10);
    const uint8_t* buffer = s.Data();
    auto taken = s.TakeScrambledStream();
    EXPECT_EQ(taken->Bytes(), src.Bytes());
    EXPECT_EQ(taken->Position(), 0);
    EXPECT_EQ(taken->Data(), buffer);
    EXPECT_EQ(s.Size(), 0);
    CStream cut(std::vector<uint8_t>(src.Bytes().begin(), src.Bytes().begin() + 40));
    cut.SetPosition(0);
    cut.Bytes()[4] = 0xFF;  // a length far past the end
    EXPECT_THROW(cut.TakeScrambledStream(), EReadError);
    EXPECT_EQ(cut.Size(), 40);
}

TEST(Scramble, TheBlockIsLoadedFromTheFileAlone) {
    const std::filesystem::path dir = testrun::ScratchDir();
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::vector<uint8_t> exe(70001, 0x90);
    // Contents below, at and well above the loader's piece of 256 KB.
    for (std::size_t n : {std::size_t(0), std::size_t(13), std::size_t(256) << 10, (std::size_t(600) << 10) + 5}) {
        std::vector<uint8_t> content(n);
        for (std::size_t i = 0; i < n; ++i) content[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
        std::vector<uint8_t> file = exe;
        const std::vector<uint8_t> block = Scramble_MakeContainer(content, exe.size());
        file.insert(file.end(), block.begin(), block.end());
        CStream s;
        ASSERT_EQ(s.LoadGameBlock(write("game", file)), CStream::TBlockLoad::Loaded) << n;
        EXPECT_EQ(s.Bytes(), content) << n;
        EXPECT_EQ(s.Position(), 0);

        if (n < 1000) continue;
        // A flipped byte in the last piece fails the check: the program ends, silently.
        file[file.size() - kTrailerSize - 3] ^= 0x10;
        const std::string damaged = write("damaged", file);
        EXPECT_EXIT(
            {
                CStream b;
                b.LoadGameBlock(damaged);
                std::fprintf(stderr, "survived");
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), "^$");
    }
    CStream s;
    EXPECT_EQ(s.LoadGameBlock(write("plain", exe)), CStream::TBlockLoad::NoBlock);
    EXPECT_EQ(s.LoadGameBlock(write("short", {1, 2, 3})), CStream::TBlockLoad::NoBlock);
    EXPECT_EQ(s.LoadGameBlock((dir / "missing").string()), CStream::TBlockLoad::Unreadable);
    EXPECT_EQ(s.LoadGameBlock(dir.string()), CStream::TBlockLoad::Unreadable);
    EXPECT_EQ(s.Size(), 0);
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
