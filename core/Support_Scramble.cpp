#include "core/Support_Scramble.h"

#include <cstring>
#include <zlib.h>

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The per-position offset of the positional pair: a byte drawn from the
// generator every 4 positions, mixed with the position itself.
struct RPositionalStream {
    uint32_t state;
    explicit RPositionalStream(uint32_t key) : state(key ^ 0x5A17C3E9u) {}
    uint32_t NextWord() {
        // The step of Scramble_Step; the state is zero at most at the start.
        if (state == 0) state = 0x9E3779B9u;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

}  // namespace

uint32_t Scramble_Step(uint32_t state) {
    // xorshift32 never leaves a non-zero state; zero is moved off first.
    if (state == 0) state = 0x9E3779B9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void Scramble_MakeTable(uint32_t key, RScrambleTable& table) {
    for (int i = 0; i < 256; ++i) table.forward[i] = static_cast<uint8_t>(i);
    uint32_t state = key;
    for (int i = 255; i > 0; --i) {
        state = Scramble_Step(state);
        int j = static_cast<int>((static_cast<uint64_t>(state) * static_cast<uint64_t>(i + 1)) >> 32);
        std::swap(table.forward[i], table.forward[j]);
    }
    for (int i = 0; i < 256; ++i) table.inverse[table.forward[i]] = static_cast<uint8_t>(i);
}

void Scramble_Encode(uint8_t* data, std::size_t count, uint32_t key) {
    RScrambleTable t;
    Scramble_MakeTable(key, t);
    for (std::size_t i = 0; i < count; ++i) data[i] = t.forward[data[i]];
}

void Scramble_Decode(uint8_t* data, std::size_t count, uint32_t key) {
    RScrambleTable t;
    Scramble_MakeTable(key, t);
    for (std::size_t i = 0; i < count; ++i) data[i] = t.inverse[data[i]];
}

// The positional pair works on eight bytes at a time: two generator words
// give the offsets of eight positions, and the sums and differences are
// taken per byte of a 64-bit word, without carries between the bytes.
namespace {

constexpr uint64_t kHigh = 0x8080808080808080u;

uint64_t AddBytes(uint64_t a, uint64_t b) { return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh); }
uint64_t SubBytes(uint64_t a, uint64_t b) { return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh); }

uint64_t GetU64(const uint8_t* p) { return GetU32(p) | uint64_t(GetU32(p + 4)) << 32; }
void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The offsets of positions i..i+7 (i a multiple of 8): the bytes of the two
// words plus the low bytes of the positions, which never carry into each
// other (i & 255 is at most 248).
uint64_t Offsets(RPositionalStream& g, std::size_t i) {
    const uint64_t lo = g.NextWord();
    const uint64_t words = lo | uint64_t(g.NextWord()) << 32;
    return AddBytes(words, (i & 255) * 0x0101010101010101u + 0x0706050403020100u);
}

// The bytes that follow the last whole group of eight, one at a time.
template <class Byte>
void Tail(RPositionalStream& g, std::size_t i, std::size_t count, Byte&& byte) {
    uint32_t word = 0;
    for (; i < count; ++i) {
        if ((i & 3) == 0) word = g.NextWord();
        byte(i, static_cast<uint8_t>((word >> (8 * (i & 3))) + i));
    }
}

}  // namespace

void Scramble_EncodePositional(uint8_t* data, std::size_t count, uint32_t key) {
    RScrambleTable t;
    Scramble_MakeTable(key, t);
    RPositionalStream g(key);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint8_t* p = data + i;
        uint64_t sub = 0;
        for (int k = 7; k >= 0; --k) sub = sub << 8 | t.forward[p[k]];
        PutU64(p, AddBytes(sub, Offsets(g, i)));
    }
    Tail(g, i, count,
         [&](std::size_t at, uint8_t offset) { data[at] = static_cast<uint8_t>(t.forward[data[at]] + offset); });
}

void Scramble_DecodePositional(uint8_t* data, std::size_t count, uint32_t key) {
    RScrambleTable t;
    Scramble_MakeTable(key, t);
    RPositionalStream g(key);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint8_t* p = data + i;
        const uint64_t sub = SubBytes(GetU64(p), Offsets(g, i));
        for (int k = 0; k < 8; ++k) p[k] = t.inverse[(sub >> (8 * k)) & 255];
    }
    Tail(g, i, count,
         [&](std::size_t at, uint8_t offset) { data[at] = t.inverse[static_cast<uint8_t>(data[at] - offset)]; });
}

uint32_t Scramble_CheckValue(const uint8_t* data, std::size_t count) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (count > 0) {
        uInt chunk = count > (1u << 30) ? (1u << 30) : static_cast<uInt>(count);
        crc = crc32(crc, data, chunk);
        data += chunk;
        count -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t Scramble_SelfKey(const uint8_t* data, std::size_t count) {
    return Scramble_Step(Scramble_CheckValue(data, count) ^ static_cast<uint32_t>(count));
}

std::vector<uint8_t> Scramble_MakeContainer(const std::vector<uint8_t>& content, uint64_t exeSize) {
    std::vector<uint8_t> out(kBlockHeaderSize + content.size() + kTrailerSize);
    uint8_t* p = out.data();
    std::memcpy(p, kBlockMarker, sizeof kBlockMarker);
    uint32_t key = Scramble_SelfKey(content.data(), content.size());
    PutU32(p + 16, key);
    PutU32(p + 20, Scramble_CheckValue(content.data(), content.size()));
    PutU32(p + 24, static_cast<uint32_t>(content.size()));
    if (!content.empty()) std::memcpy(p + kBlockHeaderSize, content.data(), content.size());
    Scramble_EncodePositional(p + kBlockHeaderSize, content.size(), key);
    uint8_t* trailer = p + kBlockHeaderSize + content.size();
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<uint8_t>(exeSize >> (8 * i));
    std::memcpy(trailer + 8, kTrailerMagic, sizeof kTrailerMagic);
    return out;
}

bool Scramble_FindBlock(const uint8_t* file, std::size_t size, std::size_t& blockStart) {
    if (size < kTrailerSize + kBlockHeaderSize) return false;
    const uint8_t* trailer = file + size - kTrailerSize;
    if (std::memcmp(trailer + 8, kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
    uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) offset = (offset << 8) | trailer[i];
    if (offset > size - kTrailerSize - kBlockHeaderSize) return false;
    if (std::memcmp(file + offset, kBlockMarker, sizeof kBlockMarker) != 0) return false;
    blockStart = static_cast<std::size_t>(offset);
    return true;
}

bool Scramble_UnscrambleBlock(uint8_t* file, std::size_t size, std::size_t blockStart, std::size_t& contentStart,
                              std::size_t& contentSize) {
    if (size < kTrailerSize + kBlockHeaderSize || blockStart > size - kTrailerSize - kBlockHeaderSize) return false;
    const uint8_t* head = file + blockStart;
    uint32_t key = GetU32(head + 16);
    uint32_t check = GetU32(head + 20);
    uint32_t n = GetU32(head + 24);
    std::size_t start = blockStart + kBlockHeaderSize;
    if (n != size - kTrailerSize - start) return false;
    Scramble_DecodePositional(file + start, n, key);
    if (Scramble_CheckValue(file + start, n) != check) return false;
    contentStart = start;
    contentSize = n;
    return true;
}
