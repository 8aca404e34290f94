#include "core/Support_Scramble.h"

#include <cstring>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    CPositionalDecoder(key).Decode(data, data, count);
}

CPositionalDecoder::CPositionalDecoder(uint32_t key) : d_state(RPositionalStream(key).state) {
    Scramble_MakeTable(key, d_table);
    // The generator moves a zero state off once; a non-zero state never
    // becomes zero, so the loop below needs no test for it.
    if (d_state == 0) d_state = 0x9E3779B9u;
}

void CPositionalDecoder::Decode(const uint8_t* src, uint8_t* dst, std::size_t count) {
    const uint8_t* inverse = d_table.inverse;
    const std::size_t base = d_position;
    uint32_t state = d_state;
    auto step = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: the differences per byte in one vector
    // operation, the substitution through the table byte by byte.
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (; i + 16 <= count; i += 16) {
        const uint32_t w0 = step(), w1 = step(), w2 = step(), w3 = step();
        const __m128i words =
            _mm_setr_epi32(static_cast<int>(w0), static_cast<int>(w1), static_cast<int>(w2), static_cast<int>(w3));
        const __m128i places = _mm_add_epi8(_mm_set1_epi8(static_cast<char>((base + i) & 255)), lanes);
        // Read whole before written: dst lies at or before src.
        const __m128i scrambled = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        alignas(16) uint8_t sub[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(sub), _mm_sub_epi8(_mm_sub_epi8(scrambled, words), places));
        uint8_t* d = dst + i;
        for (int k = 0; k < 16; ++k) d[k] = inverse[sub[k]];
    }
#endif
    for (; i + 8 <= count; i += 8) {
        const uint64_t lo = step();
        const uint64_t words = lo | uint64_t(step()) << 32;
        const uint64_t offsets = AddBytes(words, ((base + i) & 255) * 0x0101010101010101u + 0x0706050403020100u);
        // Read whole before written: dst lies at or before src.
        const uint64_t sub = SubBytes(GetU64(src + i), offsets);
        uint8_t* d = dst + i;
        for (int k = 0; k < 8; ++k) d[k] = inverse[(sub >> (8 * k)) & 255];
    }
    RPositionalStream g(0);
    g.state = state;
    Tail(g, base + i, base + count, [&](std::size_t at, uint8_t offset) {
        dst[at - base] = inverse[static_cast<uint8_t>(src[at - base] - offset)];
    });
    d_state = g.state;
    d_position = base + count;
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

bool Scramble_ReadTrailer(const uint8_t* trailer, uint64_t fileSize, uint64_t& blockStart) {
    if (fileSize < kTrailerSize + kBlockHeaderSize) return false;
    if (std::memcmp(trailer + 8, kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
    uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) offset = (offset << 8) | trailer[i];
    if (offset > fileSize - kTrailerSize - kBlockHeaderSize) return false;
    blockStart = offset;
    return true;
}

bool Scramble_ReadHeader(const uint8_t* header, uint64_t blockStart, uint64_t fileSize, uint32_t& key, uint32_t& check,
                         std::size_t& contentSize) {
    if (fileSize < kTrailerSize + kBlockHeaderSize || blockStart > fileSize - kTrailerSize - kBlockHeaderSize)
        return false;
    if (std::memcmp(header, kBlockMarker, sizeof kBlockMarker) != 0) return false;
    key = GetU32(header + 16);
    check = GetU32(header + 20);
    const uint32_t n = GetU32(header + 24);
    if (n != fileSize - kTrailerSize - kBlockHeaderSize - blockStart) return false;
    contentSize = n;
    return true;
}

bool Scramble_FindBlock(const uint8_t* file, std::size_t size, std::size_t& blockStart) {
    uint64_t offset = 0;
    if (size < kTrailerSize || !Scramble_ReadTrailer(file + size - kTrailerSize, size, offset)) return false;
    if (std::memcmp(file + offset, kBlockMarker, sizeof kBlockMarker) != 0) return false;
    blockStart = static_cast<std::size_t>(offset);
    return true;
}

bool Scramble_UnscrambleBlock(uint8_t* file, std::size_t size, std::size_t blockStart, std::size_t& contentStart,
                              std::size_t& contentSize) {
    uint32_t key = 0, check = 0;
    std::size_t n = 0;
    if (blockStart > size || !Scramble_ReadHeader(file + blockStart, blockStart, size, key, check, n)) return false;
    const std::size_t start = blockStart + kBlockHeaderSize;
    Scramble_DecodePositional(file + start, n, key);
    if (Scramble_CheckValue(file + start, n) != check) return false;
    contentStart = start;
    contentSize = n;
    return true;
}
