#pragma once
// CStream: the one binary reader and writer. An in-memory byte buffer with a
// position, typed little-endian reads and writes, nested plain and zlib
// sub-streams, a stored bitmap, and a hexadecimal text form of the content.
//
// Every read that finds fewer bytes than it needs throws EReadError; every
// length read from the data is checked against the bytes that remain before
// anything is allocated.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform_Exception.h"

struct TBitmap;

class CStream {
public:
    // Upper bound on the size a compressed sub-stream may inflate to.
    static constexpr std::size_t kMaxInflatedSize = std::size_t(512) << 20;

    // For fuzzing only: compressed and self-keyed scrambled sub-streams are
    // written and read as they stand (no deflate, no scrambling), so that a
    // fuzzer's changes reach the records behind them. Never set in a run.
    static bool PlainSubstreams;

    CStream() = default;
    explicit CStream(std::vector<uint8_t> bytes) : s_data(std::move(bytes)) {}

    // --- the memory-stream base ---
    int64_t Position() const { return static_cast<int64_t>(s_pos); }
    void SetPosition(int64_t pos);
    int64_t Size() const { return static_cast<int64_t>(s_data.size()); }
    void SetSize(int64_t size);
    int64_t Remaining() const { return static_cast<int64_t>(s_data.size() - s_pos); }
    void Clear();
    void LoadFromFile(const std::string& path);      // throws EInOutError
    void SaveToFile(const std::string& path) const;  // throws EInOutError
    // Copies count bytes from src at its position (src advances).
    void CopyFrom(CStream& src, int64_t count);
    void ReadBuffer(void* dst, std::size_t count);
    void WriteBuffer(const void* src, std::size_t count);
    // Throws EReadError unless count bytes remain.
    void Require(int64_t count) const;

    const std::vector<uint8_t>& Bytes() const { return s_data; }
    std::vector<uint8_t>& Bytes() { return s_data; }
    const uint8_t* Data() const { return s_data.data(); }
    uint8_t* Data() { return s_data.data(); }

    // Turns the stream into one that is read from the front only, once (the
    // game data's resources): as compressed sub-streams are read, the memory
    // of the whole 2 MB pieces before the position goes back to the system,
    // so that what is inflated from them can take it up, and the position
    // can no longer be set before them (SetPosition stops there).
    void ReleaseAsRead();

    // --- typed values ---
    int32_t ReadInteger();
    void WriteInteger(int32_t v);
    double ReadReal();
    void WriteReal(double v);
    bool ReadBoolean();  // true when the stored Integer is > 0
    void WriteBoolean(bool v);
    std::string ReadString();  // count <= 0 gives "" and reads nothing more
    void WriteString(std::string_view utf8);

    std::unique_ptr<CStream> ReadStream();
    void WriteStream(const CStream& src);
    std::unique_ptr<CStream> ReadStreamC();
    void WriteStreamC(const CStream& src);

    // Boolean present, then a compressed BMP file image. A damaged image gives
    // nullptr with the sub-stream consumed.
    std::unique_ptr<TBitmap> ReadBitmap();
    void WriteBitmap(const TBitmap* bmp);

    std::string ConvertToString() const;
    // Throws EConvertError at the first bad pair; the bytes before it stay.
    void ConvertFromString(std::string_view hex);

    // --- scrambling of the game data (tables and layout: core/Support_Scramble.h) ---
    // Keyed byte substitution over the stretch [from, from + count) and its
    // inverse (the inverse serves extension-package data). EReadError when the
    // stretch is not inside the stream.
    void ScrambleBytes(uint32_t key, int64_t from, int64_t count);
    void UnscrambleBytes(uint32_t key, int64_t from, int64_t count);
    // The position-dependent pair: a byte's substitute also depends on its
    // place in the stretch.
    void ScramblePositional(uint32_t key, int64_t from, int64_t count);
    void UnscramblePositional(uint32_t key, int64_t from, int64_t count);
    // The generator step behind the keys and tables.
    static uint32_t ScrambleStep(uint32_t state);
    // Self-keyed scrambled sub-stream: Integer key (derived from the content),
    // Integer n, then the n content bytes scrambled positionally with the key.
    // The read checks n against the bytes that remain and returns a new stream
    // at position 0.
    std::unique_ptr<CStream> ReadScrambledStream();
    void WriteScrambledStream(const CStream& src);
    // The same read for a sub-stream that is the last thing read from this
    // stream: the sub-stream takes over this stream's buffer, its bytes
    // unscrambled and moved to the buffer's start in one pass, and this
    // stream is left empty. Throws as ReadScrambledStream does (this stream
    // is then unchanged).
    std::unique_ptr<CStream> TakeScrambledStream();
    // The whole-block unscrambler of a program file image: finds the game
    // data block through the trailer at the end (false when there is none),
    // unscrambles it in place and checks its 32-bit check value. On success
    // the stream is cut to the plain content and positioned at its start. A
    // failed check ends the program at once with exit status 3 and no output
    // (the run's temporary folder is deleted first).
    bool FindGameBlock(int64_t& blockStart) const;
    void UnscrambleBlock(int64_t blockStart);
    // The same for a program file on disk, of which only the block is read:
    // the trailer and block header first, then the content in large pieces,
    // each unscrambled and added to the check value as it arrives. Loaded:
    // the stream holds the plain content, at position 0. NoBlock: the file
    // carries no block; Unreadable: it cannot be opened or read (the stream
    // is empty in both). A block whose sizes disagree with the trailer or
    // whose check fails ends the program as UnscrambleBlock does.
    enum class TBlockLoad { Loaded, NoBlock, Unreadable };
    TBlockLoad LoadGameBlock(const std::string& path);

    // --- zlib helpers shared with the writers ---
    static std::vector<uint8_t> Deflate(const uint8_t* data, std::size_t size);
    // Throws EReadError unless the data inflates completely within maxSize.
    static std::vector<uint8_t> Inflate(const uint8_t* data, std::size_t size, std::size_t maxSize = kMaxInflatedSize);

private:
    void ReleaseRead();

    std::vector<uint8_t> s_data;
    std::size_t s_pos = 0;
    bool s_releasing = false;
    // Bytes before this offset may have been given back (ReleaseAsRead).
    std::size_t s_released = 0;
};
