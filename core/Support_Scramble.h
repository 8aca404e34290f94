#pragma once
// The scrambling of the game data and the container that carries it, both
// halves in one place: the runtime reads with the undo routines (through
// CStream), gamepack writes with the do routines.
//
// Container, appended to a copy of the runner executable:
//
//     [runner executable]
//     start marker      16 bytes  kBlockMarker
//     key               4 bytes   uint32, little-endian
//     check value       4 bytes   uint32, CRC-32 of the plain content
//     content size n    4 bytes   uint32
//     content           n bytes   scrambled with Scramble_EncodePositional(key)
//     trailer           16 bytes  uint64 offset of the start marker, then kTrailerMagic
//
// The reader looks only at the trailer and at the marker it points to; it never
// scans the file.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint8_t kBlockMarker[16] = {'V', 'Q', 'G',  'A',  'M',  'E',  'D',  'A',
                                             'T', 'A', 0x1A, 0x00, 0x08, 0x01, 0x00, 0x00};
inline constexpr uint8_t kTrailerMagic[8] = {'V', 'Q', 'T', 'R', 'A', 'I', 'L', 0x01};
inline constexpr std::size_t kTrailerSize = 16;
inline constexpr std::size_t kBlockHeaderSize = 16 + 12;

// The generator step of the scrambling: the state after `state`.
uint32_t Scramble_Step(uint32_t state);

// The substitution table of a key (a permutation of 0..255) and its inverse.
struct RScrambleTable {
    uint8_t forward[256];
    uint8_t inverse[256];
};
void Scramble_MakeTable(uint32_t key, RScrambleTable& table);

// Keyed byte substitution over a stretch, and its inverse.
void Scramble_Encode(uint8_t* data, std::size_t count, uint32_t key);
void Scramble_Decode(uint8_t* data, std::size_t count, uint32_t key);
// The position-dependent pair: each byte also depends on its place in the stretch.
void Scramble_EncodePositional(uint8_t* data, std::size_t count, uint32_t key);
void Scramble_DecodePositional(uint8_t* data, std::size_t count, uint32_t key);

// Undoes the positional scrambling of one stretch that is taken in pieces,
// each piece going on where the one before ended; every piece but the last
// must be a multiple of 8 bytes long. A piece is read from `src` and written
// to `dst`, which is either `src` itself or an address before it in the same
// buffer (the plain bytes can move towards the buffer's start as they are
// unscrambled).
class CPositionalDecoder {
public:
    explicit CPositionalDecoder(uint32_t key);
    void Decode(const uint8_t* src, uint8_t* dst, std::size_t count);

private:
    RScrambleTable d_table;
    uint32_t d_state;
    std::size_t d_position = 0;
};

// The 32-bit check value of a stretch (CRC-32).
uint32_t Scramble_CheckValue(const uint8_t* data, std::size_t count);
// The key a writer derives from the content itself (self-keyed sub-streams).
uint32_t Scramble_SelfKey(const uint8_t* data, std::size_t count);

// Writer half: the bytes to append to a runner executable of `exeSize` bytes
// so that it carries `content` (block and trailer).
std::vector<uint8_t> Scramble_MakeContainer(const std::vector<uint8_t>& content, uint64_t exeSize);

// Reader half. The block start a file of `fileSize` bytes names in its last
// kTrailerSize bytes, when it leaves room for a block header there (whether a
// start marker is there is for the caller to look).
bool Scramble_ReadTrailer(const uint8_t* trailer, uint64_t fileSize, uint64_t& blockStart);
// The key, check value and content size of the block header at blockStart
// of a file of fileSize bytes: false unless the header starts with the
// marker and its content fills the file up to the trailer.
bool Scramble_ReadHeader(const uint8_t* header, uint64_t blockStart, uint64_t fileSize, uint32_t& key, uint32_t& check,
                         std::size_t& contentSize);
// Where the trailer of a file image points, when it points at a
// start marker; false when the file carries no block (too short, no trailer,
// an offset out of range, no marker there).
bool Scramble_FindBlock(const uint8_t* file, std::size_t size, std::size_t& blockStart);
// Unscrambles the block at blockStart in place and checks it. True with the
// plain content at [contentStart, contentStart + contentSize) when the sizes
// agree with the trailer and the check value matches.
bool Scramble_UnscrambleBlock(uint8_t* file, std::size_t size, std::size_t blockStart, std::size_t& contentStart,
                              std::size_t& contentSize);
