/*
 * Tests CStream, a byte buffer with one read/write position. Integers are four little-endian
 * bytes. Booleans are stored as integers. Strings and sub-streams are stored behind a four-byte
 * count, and compressed sub-streams are inflated within a size bound. Malformed input raises
 * EReadError, or EConvertError for hex text. Each test writes with the Write calls, rewinds with
 * SetPosition(0), and reads back in the same order, because every read advances the shared
 * position.
 */
#include <gtest/gtest.h>

#include "core/Support_Stream.h"

namespace {

// Turns int literals into bytes so that expected stream contents can be written as lists; each
// value keeps only its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(Stream, BooleansReadByTheSignOfTheStoredInteger) {
    struct Case {
        int32_t stored;
        bool expected;
    } cases[] = {{1, true}, {7, true}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        CStream s;
        s.WriteInteger(c.stored);
        // Writing leaves the position at the end, so reading back needs a rewind first.
        s.SetPosition(0);
        EXPECT_EQ(s.ReadBoolean(), c.expected) << c.stored;
    }
    CStream t;
    t.WriteBoolean(true);
    EXPECT_EQ(t.Bytes(), Bytes({1, 0, 0, 0}));
}

TEST(Stream, StringsStoreTheirUtf8ByteCount) {
    CStream s;
    s.WriteString("");
    s.WriteString("\xC3\xA9");
    // The count is in bytes, not characters: the empty string stores only the count 0, and the
    // two-byte sequence stores the count 2 followed by its two bytes.
    EXPECT_EQ(s.Bytes(), Bytes({0, 0, 0, 0, 2, 0, 0, 0, 0xC3, 0xA9}));
    CStream neg;
    neg.WriteInteger(-5);
    neg.WriteInteger(42);
    neg.SetPosition(0);
    // A negative count reads as the empty string and consumes only the four count bytes, so the 42
    // after it is still read in place.
    EXPECT_EQ(neg.ReadString(), "");
    EXPECT_EQ(neg.ReadInteger(), 42);
}

TEST(Stream, SubStreamKeepsSourcePositionAndZeroLengthReadsEmpty) {
    CStream src;
    src.WriteInteger(1);
    src.WriteInteger(2);
    src.SetPosition(4);
    CStream s;
    // The whole source is copied regardless of its position (8 bytes, although the position was
    // 4), and the source position is left unchanged.
    s.WriteStream(src);
    EXPECT_EQ(src.Position(), 4);
    // A zero-length sub-stream writes only its count, reads back as an empty stream, and keeps the
    // 99 after it aligned.
    s.WriteStream(CStream());
    s.WriteInteger(99);
    s.SetPosition(0);
    auto a = s.ReadStream();
    EXPECT_EQ(a->Size(), 8);
    EXPECT_EQ(a->Position(), 0);
    auto b = s.ReadStream();
    EXPECT_EQ(b->Size(), 0);
    EXPECT_EQ(s.ReadInteger(), 99);
}

TEST(Stream, CompressedRoundTripAndDamagedDataFails) {
    CStream src;
    for (int i = 0; i < 1000; ++i) src.WriteInteger(i);
    CStream s;
    s.WriteStreamC(src);
    s.SetPosition(0);
    auto back = s.ReadStreamC();
    EXPECT_EQ(back->Bytes(), src.Bytes());

    std::vector<uint8_t> damaged = s.Bytes();
    damaged.resize(damaged.size() / 2);
    // Halving the bytes and rewriting the leading count from the shortened size means the count
    // never exceeds what remains, so the read fails on the cut compressed data itself.
    damaged[0] = static_cast<uint8_t>(damaged.size() - 4);
    damaged[1] = damaged[2] = damaged[3] = 0;
    CStream d(damaged);
    EXPECT_THROW(d.ReadStreamC(), EReadError);

    CStream zero;
    zero.WriteInteger(0);
    zero.SetPosition(0);
    // A compressed sub-stream of length zero is an error, unlike a plain zero-length sub-stream.
    EXPECT_THROW(zero.ReadStreamC(), EReadError);
}

TEST(Stream, InflationIsBounded) {
    std::vector<uint8_t> big(1 << 20, 0);
    std::vector<uint8_t> packed = CStream::Deflate(big.data(), big.size());
    // Inflate takes the largest allowed output: 1 MiB of zeros against a limit of 1000 throws,
    // while a limit of exactly 1 MiB succeeds.
    EXPECT_THROW(CStream::Inflate(packed.data(), packed.size(), 1000), EReadError);
    EXPECT_EQ(CStream::Inflate(packed.data(), packed.size(), big.size()).size(), big.size());
}

TEST(Stream, ReadOnceStreamGivesBackWhatItPassedAndNeverReadsItAgain) {
    // Compressed items of 1.5 MB that do not compress, read one after the
    // other from a stream that gives back what it has passed: every item
    // reads whole, and the position cannot be set before the part given
    // back, while a plain stream goes back to 0.
    constexpr int kItems = 6;
    // 3 << 19 is 1,572,864 bytes, that is 1.5 MiB per item.
    constexpr std::size_t kItemBytes = std::size_t(3) << 19;
    std::vector<CStream> items(kItems);
    uint32_t seed = 7;
    for (CStream& item : items) {
        std::vector<uint8_t> bytes(kItemBytes);
        // Each byte is the top byte of a linear congruential step, so the items do not compress
        // and each stays about 1.5 MiB when packed.
        for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        item = CStream(std::move(bytes));
    }
    CStream packed;
    for (const CStream& item : items) packed.WriteStreamC(item);
    packed.WriteInteger(42);
    for (bool releasing : {false, true}) {
        CStream s(packed.Bytes());
        if (releasing) s.ReleaseAsRead();
        for (const CStream& item : items) {
            std::unique_ptr<CStream> back = s.ReadStreamC();
            ASSERT_EQ(back->Bytes(), item.Bytes()) << releasing;
        }
        const int64_t end = s.Position();
        s.SetPosition(0);
        if (releasing) {
            // On the releasing stream, SetPosition(0) ends at least 2 MiB in, at the start of the
            // part still held, and no later than where reading stopped.
            EXPECT_GE(s.Position(), int64_t(2) << 20);
            EXPECT_LE(s.Position(), end);
        } else {
            EXPECT_EQ(s.Position(), 0);
        }
        // Seeking forward to the recorded end works on both streams, and reading the trailing 42
        // shows that every item was read exactly.
        s.SetPosition(end);
        EXPECT_EQ(s.ReadInteger(), 42);
    }
}

TEST(Stream, TruncatedAndOversizedLengthsRaiseReadError) {
    CStream s(Bytes({1, 2}));
    // Two bytes cannot hold an integer. Below, a string count of 1000 with only four bytes after
    // it fails, and a negative sub-stream count fails, unlike a negative string count.
    EXPECT_THROW(s.ReadInteger(), EReadError);
    CStream t;
    t.WriteInteger(1000);
    t.WriteInteger(0);
    t.SetPosition(0);
    EXPECT_THROW(t.ReadString(), EReadError);
    CStream u;
    u.WriteInteger(-3);
    u.SetPosition(0);
    EXPECT_THROW(u.ReadStream(), EReadError);
}

TEST(Stream, HexadecimalTextForm) {
    CStream s(Bytes({0x00, 0x0A, 0xFF}));
    s.SetPosition(2);
    // Every byte becomes two uppercase hex digits, starting from byte 0 whatever the position.
    EXPECT_EQ(s.ConvertToString(), "000AFF");
    EXPECT_EQ(CStream().ConvertToString(), "");
    CStream t;
    // Lowercase digits are accepted, a trailing odd digit is dropped, and the position is left at
    // 0.
    t.ConvertFromString("0aff1");
    EXPECT_EQ(t.Bytes(), Bytes({0x0A, 0xFF}));
    EXPECT_EQ(t.Position(), 0);
    CStream u;
    EXPECT_THROW(u.ConvertFromString("0A0G"), EConvertError);
    // The bad digit throws, but the byte converted before it stays in the stream.
    EXPECT_EQ(u.Bytes(), Bytes({0x0A}));
}

}  // namespace
