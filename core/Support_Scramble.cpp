#include "core/Support_Scramble.h"

#include <cstring>
#include <zlib.h>

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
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
    // becomes zero, so the steps below need no test for it.
    if (d_state == 0) d_state = 0x9E3779B9u;
}

namespace {

uint32_t XorShift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The decoder works in chunks of kChunkWords generator words (4 bytes each).
// A step is three dependent shifts and exclusive ors, so one chain of steps
// runs at a fraction of the processor's width; a whole chunk is cut into
// kChains runs of kRunWords words whose starting states are known in advance
// and stepped side by side. A step is linear over the bits of the state, so
// the state kRunWords steps on is a fixed 32 x 32 bit matrix times the
// state: column c is where the state holding only bit c goes.
constexpr std::size_t kChains = 8;
constexpr std::size_t kRunWords = 512;
constexpr std::size_t kChunkWords = kChains * kRunWords;
constexpr std::size_t kChunkBytes = kChunkWords * 4;

struct RJump {
    uint32_t column[32];
    RJump() {
        for (int c = 0; c < 32; ++c) {
            uint32_t s = uint32_t(1) << c;
            for (std::size_t k = 0; k < kRunWords; ++k) s = XorShift(s);
            column[c] = s;
        }
    }
    uint32_t Apply(uint32_t s) const {
        uint32_t out = 0;
        for (int c = 0; c < 32; ++c) out ^= column[c] & (0u - ((s >> c) & 1u));
        return out;
    }
};

const RJump& RunJump() {
    static const RJump jump;
    return jump;
}

// The generator words of a whole chunk, from the state before its first word;
// gives the state after its last.
uint32_t ChunkWords(uint32_t state, uint32_t* words) {
    const RJump& jump = RunJump();
    uint32_t s[kChains];
    s[0] = state;
    for (std::size_t c = 1; c < kChains; ++c) s[c] = jump.Apply(s[c - 1]);
    for (std::size_t k = 0; k < kRunWords; ++k)
        for (std::size_t c = 0; c < kChains; ++c) {
            s[c] = XorShift(s[c]);
            words[c * kRunWords + k] = s[c];
        }
    return s[kChains - 1];
}

// The words of a piece shorter than a chunk, one step after the other.
uint32_t SerialWords(uint32_t state, uint32_t* words, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) words[k] = state = XorShift(state);
    return state;
}

// The generator's bytes in stream order: byte k of a word is its bits
// 8k..8k+7, which is where a little-endian machine keeps it in memory.
uint8_t WordByte(const uint32_t* words, std::size_t i) {
    if constexpr (std::endian::native == std::endian::little) return reinterpret_cast<const uint8_t*>(words)[i];
    return static_cast<uint8_t>(words[i >> 2] >> (8 * (i & 3)));
}

// dst[i] = inverse[src[i] - offset of i], the offset being the generator byte
// plus the place (base + i) & 255; dst is src or lies before it.
void UndoBytes(const uint8_t* inverse, const uint32_t* words, const uint8_t* src, uint8_t* dst, std::size_t count,
               std::size_t base) {
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = inverse[static_cast<uint8_t>(src[i] - WordByte(words, i) - (base + i))];
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RUNNER_SCRAMBLE_VBMI 1
// The same with byte permutes: the table is four 64-byte registers, a byte's
// low seven bits pick from a pair of them and its high bit picks the pair.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void UndoBytesVbmi(const uint8_t* inverse, const uint32_t* words,
                                                                          const uint8_t* src, uint8_t* dst,
                                                                          std::size_t count, std::size_t base) {
    const __m512i t0 = _mm512_loadu_si512(inverse), t1 = _mm512_loadu_si512(inverse + 64);
    const __m512i t2 = _mm512_loadu_si512(inverse + 128), t3 = _mm512_loadu_si512(inverse + 192);
    alignas(64) uint8_t lanes[64];
    for (int k = 0; k < 64; ++k) lanes[k] = static_cast<uint8_t>(k);
    __m512i places = _mm512_add_epi8(_mm512_load_si512(lanes), _mm512_set1_epi8(static_cast<char>(base & 255)));
    const __m512i step = _mm512_set1_epi8(64);
    const uint8_t* key = reinterpret_cast<const uint8_t*>(words);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        // Read whole before written: dst lies at or before src.
        const __m512i scrambled = _mm512_loadu_si512(src + i);
        const __m512i sub = _mm512_sub_epi8(_mm512_sub_epi8(scrambled, _mm512_loadu_si512(key + i)), places);
        const __m512i low = _mm512_permutex2var_epi8(t0, sub, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, sub, t3);
        _mm512_storeu_si512(dst + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(sub), low, high));
        places = _mm512_add_epi8(places, step);
    }
    UndoBytes(inverse, words + i / 4, src + i, dst + i, count - i, base + i);
}

bool HaveVbmi() {
    static const bool have = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return have;
}
#endif

}  // namespace

void CPositionalDecoder::Decode(const uint8_t* src, uint8_t* dst, std::size_t count) {
    static_assert(kChunkBytes % 64 == 0);
    alignas(64) uint32_t words[kChunkWords];
    uint32_t state = d_state;
    for (std::size_t at = 0; at < count; at += kChunkBytes) {
        const std::size_t n = std::min(kChunkBytes, count - at);
        // A last word that is only partly used is still taken in full.
        state = n == kChunkBytes ? ChunkWords(state, words) : SerialWords(state, words, (n + 3) / 4);
#ifdef RUNNER_SCRAMBLE_VBMI
        if (HaveVbmi()) {
            UndoBytesVbmi(d_table.inverse, words, src + at, dst + at, n, d_position + at);
            continue;
        }
#endif
        UndoBytes(d_table.inverse, words, src + at, dst + at, n, d_position + at);
    }
    d_state = state;
    d_position += count;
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
