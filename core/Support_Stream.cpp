/*
 * Implements CStream as one growable byte vector with a read and write position. Integers and
 * Reals are stored little-endian; strings and sub-streams carry an Integer length in front. Every
 * read passes through Require, so a short buffer throws EReadError instead of reading past the
 * end. Compressed sub-streams go through Deflate and Inflate, and scrambled ones through the
 * Support_Scramble routines; both steps are skipped when PlainSubstreams is set. Game data is
 * either unscrambled from an image already in memory (FindGameBlock, then UnscrambleBlock) or read
 * block-only from disk (LoadGameBlock). A damaged block ends the process through EndDamaged.
 */
#include "core/Support_Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/Runner_Exit.h"
#include "core/Support_File.h"
#include "core/Support_Scramble.h"

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Memory.h"

bool CStream::PlainSubstreams = false;

// Clamps instead of throwing. Below s_released it goes to s_released, and past the end it goes to
// Size. For example, on a 100-byte stream SetPosition(150) leaves the position at 100 with
// Remaining 0.
void CStream::SetPosition(int64_t pos) {
    if (pos < static_cast<int64_t>(s_released)) pos = static_cast<int64_t>(s_released);
    if (pos > Size()) pos = Size();
    s_pos = static_cast<std::size_t>(pos);
}

// A negative size becomes 0, and bytes added by growing are zero. Shrinking pulls the position
// back so that Remaining, an unsigned difference, cannot wrap.
void CStream::SetSize(int64_t size) {
    if (size < 0) size = 0;
    s_data.resize(static_cast<std::size_t>(size));
    if (s_pos > s_data.size()) s_pos = s_data.size();
}

// shrink_to_fit hands the memory back. Resetting the release state lets a reused stream seek
// anywhere again.
void CStream::Clear() {
    s_data.clear();
    s_data.shrink_to_fit();
    s_pos = 0;
    s_releasing = false;
    s_released = 0;
}

void CStream::ReleaseAsRead() { s_releasing = true; }

// kLarge is 2 MiB. For example, with base on a 2 MiB boundary, s_released 0 and s_pos 5 MiB: end
// is base + 4 MiB, so [0, 4 MiB) is given back and s_released becomes 4 MiB.
void CStream::ReleaseRead() {
    // Only whole large pages go, and only once the stream is large enough
    // to be made of them.
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    // At least two large pages must have been read past s_released before anything is given back.
    if (s_pos < s_released + 2 * kLarge) return;
    const auto base = reinterpret_cast<std::uintptr_t>(s_data.data());
    // Rounds the address of the position down to a large-page boundary, so the stretch given back
    // ends on one.
    const std::uintptr_t end = (base + s_pos) & ~std::uintptr_t(kLarge - 1);
    // Nothing is given back when that boundary is not past what is already gone.
    if (end <= base + s_released) return;
    Memory_ReleaseLargePages(s_data.data() + s_released, end - base - s_released);
    s_released = end - base;
}

namespace {

// Reads count bytes at offset; false on an error or an early end of file.
bool ReadAt(int fd, uint8_t* dst, std::size_t count, uint64_t offset) {
    // pread takes an explicit offset, so the descriptor's own offset is never used. A got of 0
    // means the file ended before count bytes arrived, and that counts as failure.
    while (count > 0) {
        const ssize_t got = pread(fd, dst, count, static_cast<off_t>(offset));
        // An interrupted call is retried rather than treated as an error.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        dst += got;
        count -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Closes the descriptor on every return and every throw after the open.
struct RFileCloser {
    int fd;
    ~RFileCloser() { close(fd); }
};

}  // namespace

void CStream::LoadFromFile(const std::string& path) {
    // A regular file only: the open of a FIFO would wait for a writer, and
    // a device has no end to read to.
    const int fd = FS_OpenForReading(path);
    if (fd < 0) throw EInOutError("Cannot open file \"" + path + "\"");
    RFileCloser closer{fd};
    struct stat st {};
    // The buffer size comes from fstat. If the file turns out shorter than that, ReadAt fails and
    // the load throws.
    if (fstat(fd, &st) != 0 || st.st_size < 0) throw EInOutError("Cannot read file \"" + path + "\"");
    std::vector<uint8_t> data(static_cast<std::size_t>(st.st_size));
    if (!ReadAt(fd, data.data(), data.size(), 0)) throw EInOutError("Cannot read file \"" + path + "\"");
    // The content is replaced only after a complete read, so a failed load leaves the earlier
    // content in place.
    s_data = std::move(data);
    s_pos = 0;
    s_released = 0;
}

// Writes the whole content whatever the position, truncating any existing file.
void CStream::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Cannot create file \"" + path + "\"");
    if (!s_data.empty()) out.write(reinterpret_cast<const char*>(s_data.data()), Size());
    if (!out) throw EInOutError("Cannot write file \"" + path + "\"");
}

void CStream::Require(int64_t count) const {
    // Negative counts throw as well. Lengths read from the data as int32 are therefore rejected
    // when negative, before they are used to size anything.
    if (count < 0 || count > Remaining()) throw EReadError();
}

void CStream::CopyFrom(CStream& src, int64_t count) {
    src.Require(count);
    // Writes at this stream's position, overwriting bytes there and growing only past the end.
    WriteBuffer(src.s_data.data() + src.s_pos, static_cast<std::size_t>(count));
    src.s_pos += static_cast<std::size_t>(count);
}

void CStream::ReadBuffer(void* dst, std::size_t count) {
    Require(static_cast<int64_t>(count));
    if (count) std::memcpy(dst, s_data.data() + s_pos, count);
    s_pos += count;
}

void CStream::WriteBuffer(const void* src, std::size_t count) {
    if (count == 0) return;
    // For example, with 10 bytes and position 8, a 4-byte write gives a size of 12 and a position
    // of 12.
    if (s_pos + count > s_data.size()) s_data.resize(s_pos + count);
    std::memcpy(s_data.data() + s_pos, src, count);
    s_pos += count;
}

int32_t CStream::ReadInteger() {
    Require(4);
    const uint8_t* p = s_data.data() + s_pos;
    // For example, bytes 01 00 00 00 give 1, and FF FF FF FF give -1.
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    s_pos += 4;
    return static_cast<int32_t>(u);
}

void CStream::WriteInteger(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    WriteBuffer(b, 4);
}

double CStream::ReadReal() {
    Require(8);
    uint64_t u = 0;
    // Built from the highest byte down, so byte 0 lands in the low bits, matching WriteReal's byte
    // order.
    for (int i = 7; i >= 0; --i) u = (u << 8) | s_data[s_pos + i];
    s_pos += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

void CStream::WriteReal(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
    WriteBuffer(b, 8);
}

// Any positive Integer reads as true; zero and negatives read as false.
bool CStream::ReadBoolean() { return ReadInteger() > 0; }

void CStream::WriteBoolean(bool v) { WriteInteger(v ? 1 : 0); }

std::string CStream::ReadString() {
    int32_t n = ReadInteger();
    // Only the 4 count bytes are consumed. The text bytes that follow are copied as they stand.
    if (n <= 0) return std::string();
    Require(n);
    std::string s(reinterpret_cast<const char*>(s_data.data() + s_pos), static_cast<std::size_t>(n));
    s_pos += static_cast<std::size_t>(n);
    return s;
}

void CStream::WriteString(std::string_view utf8) {
    WriteInteger(static_cast<int32_t>(utf8.size()));
    WriteBuffer(utf8.data(), utf8.size());
}

std::unique_ptr<CStream> CStream::ReadStream() {
    int32_t n = ReadInteger();
    // A negative n throws here, and n of 0 gives an empty stream. The sub-stream is a copy
    // positioned at 0.
    Require(n);
    auto sub = std::make_unique<CStream>(
        std::vector<uint8_t>(s_data.begin() + s_pos, s_data.begin() + s_pos + static_cast<std::size_t>(n)));
    s_pos += static_cast<std::size_t>(n);
    return sub;
}

void CStream::WriteStream(const CStream& src) {
    WriteInteger(static_cast<int32_t>(src.Size()));
    WriteBuffer(src.s_data.data(), src.s_data.size());
}

std::unique_ptr<CStream> CStream::ReadStreamC() {
    if (PlainSubstreams) return ReadStream();
    int32_t n = ReadInteger();
    Require(n);
    // An empty compressed record cannot be a valid zlib stream, so it is rejected before Inflate
    // is called.
    if (n == 0) throw EReadError();
    auto sub = std::make_unique<CStream>(Inflate(s_data.data() + s_pos, static_cast<std::size_t>(n)));
    s_pos += static_cast<std::size_t>(n);
    // After each compressed record, whole large pages behind the position are offered back so the
    // inflated data can reuse them.
    if (s_releasing) ReleaseRead();
    return sub;
}

void CStream::WriteStreamC(const CStream& src) {
    if (PlainSubstreams) return WriteStream(src);
    std::vector<uint8_t> packed = Deflate(src.s_data.data(), src.s_data.size());
    WriteInteger(static_cast<int32_t>(packed.size()));
    WriteBuffer(packed.data(), packed.size());
}

std::unique_ptr<TBitmap> CStream::ReadBitmap() {
    // Returns nullptr both for an absent image and for one that fails to decode. In both cases the
    // whole record has been consumed.
    if (!ReadBoolean()) return nullptr;
    std::unique_ptr<CStream> image = ReadStreamC();
    auto bmp = std::make_unique<TBitmap>();
    if (!Bitmap_ReadBMP(image->Data(), image->Bytes().size(), *bmp)) return nullptr;
    return bmp;
}

void CStream::WriteBitmap(const TBitmap* bmp) {
    WriteBoolean(bmp != nullptr);
    if (!bmp) return;
    CStream image(Bitmap_WriteBMP(*bmp));
    WriteStreamC(image);
}

std::string CStream::ConvertToString() const {
    // Two upper-case digits per byte, high half first; for example, byte 0x3C gives "3C".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.resize(s_data.size() * 2);
    for (std::size_t i = 0; i < s_data.size(); ++i) {
        out[2 * i] = digits[s_data[i] >> 4];
        out[2 * i + 1] = digits[s_data[i] & 15];
    }
    return out;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void CStream::ConvertFromString(std::string_view hex) {
    Clear();
    s_data.reserve(hex.size() / 2);
    // Reads pairs only, so an odd trailing character is ignored; "ABC" gives the single byte 0xAB.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            // The position is left after the bytes already converted.
            s_pos = s_data.size();
            throw EConvertError("'" + std::string(hex.substr(i, 2)) + "' is not a valid hexadecimal value");
        }
        s_data.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    s_pos = 0;
}

std::vector<uint8_t> CStream::Deflate(const uint8_t* data, std::size_t size) {
    // compressBound is large enough for a single Z_FINISH call to take all the input, so deflate
    // runs once.
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> out(bound);
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception("Compression error");
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    // Trimmed to what was actually produced.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw Exception("Compression error");
    return out;
}

std::vector<uint8_t> CStream::Inflate(const uint8_t* data, std::size_t size, std::size_t maxSize) {
    // The size of the result is known only at its end: the data inflates
    // into a buffer kept from one call to the next (grown, and so cleared,
    // only when a result is larger than any before), and the result is one
    // copy of what it holds. A buffer grown past kKeptScratch goes at the end.
    constexpr std::size_t kKeptScratch = std::size_t(16) << 20;
    // The buffer is thread_local so that threads inflating at the same time never share it.
    thread_local std::vector<uint8_t> scratch;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EReadError();
    // The first call starts at 1 MiB, or maxSize if that is smaller. The room then doubles (2, 4,
    // 8 MiB and so on), capped at maxSize.
    if (scratch.empty()) scratch.resize(std::min<std::size_t>(std::size_t(1) << 20, maxSize));
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (true) {
        // The room is the buffer, but never past maxSize.
        std::size_t room = std::min(scratch.size(), maxSize);
        if (zs.total_out == room) {
            // Output that fills maxSize without reaching the stream end stops here, and the call
            // then throws because rc is not Z_STREAM_END.
            if (room >= maxSize) break;
            scratch.resize(std::min(scratch.size() * 2, maxSize));
            room = scratch.size();
        }
        zs.next_out = scratch.data() + zs.total_out;
        // avail_out is a uInt, so each call is given at most 1 GiB of room.
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(room - zs.total_out, 1u << 30));
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated input
    }
    const std::size_t total = zs.total_out;
    inflateEnd(&zs);
    std::vector<uint8_t> out;
    // The result is copied out only on success. An oversized buffer is freed on both paths before
    // any throw.
    if (rc == Z_STREAM_END) out.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(total));
    if (scratch.size() > kKeptScratch) std::vector<uint8_t>().swap(scratch);
    if (rc != Z_STREAM_END) throw EReadError();
    return out;
}

static void CheckStretch(int64_t size, int64_t from, int64_t count) {
    // Tests count against size - from rather than testing from + count, which could overflow.
    if (from < 0 || count < 0 || from > size || count > size - from) throw EReadError();
}

void CStream::ScrambleBytes(uint32_t key, int64_t from, int64_t count) {
    CheckStretch(Size(), from, count);
    Scramble_Encode(s_data.data() + from, static_cast<std::size_t>(count), key);
}

void CStream::UnscrambleBytes(uint32_t key, int64_t from, int64_t count) {
    CheckStretch(Size(), from, count);
    Scramble_Decode(s_data.data() + from, static_cast<std::size_t>(count), key);
}

void CStream::ScramblePositional(uint32_t key, int64_t from, int64_t count) {
    CheckStretch(Size(), from, count);
    Scramble_EncodePositional(s_data.data() + from, static_cast<std::size_t>(count), key);
}

void CStream::UnscramblePositional(uint32_t key, int64_t from, int64_t count) {
    CheckStretch(Size(), from, count);
    Scramble_DecodePositional(s_data.data() + from, static_cast<std::size_t>(count), key);
}

uint32_t CStream::ScrambleStep(uint32_t state) { return Scramble_Step(state); }

std::unique_ptr<CStream> CStream::ReadScrambledStream() {
    // With PlainSubstreams the key is still read, to stay in step, but it is not used.
    uint32_t key = static_cast<uint32_t>(ReadInteger());
    int32_t n = ReadInteger();
    Require(n);
    auto sub = std::make_unique<CStream>(
        std::vector<uint8_t>(s_data.begin() + s_pos, s_data.begin() + s_pos + static_cast<std::size_t>(n)));
    s_pos += static_cast<std::size_t>(n);
    if (!PlainSubstreams) sub->UnscramblePositional(key, 0, n);
    return sub;
}

std::unique_ptr<CStream> CStream::TakeScrambledStream() {
    if (PlainSubstreams) return ReadScrambledStream();
    // The header is read without moving the position, so a throw leaves this stream unchanged.
    Require(8);
    const uint8_t* p = s_data.data() + s_pos;
    const uint32_t key = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    const int32_t n =
        static_cast<int32_t>(uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24);
    // Require(8) has already guaranteed Remaining is at least 8, so Remaining() - 8 cannot be
    // negative.
    if (n < 0 || n > Remaining() - 8) throw EReadError();
    // Reads from just after the header and writes to the buffer's start. The destination therefore
    // lies before the source, which CPositionalDecoder allows.
    CPositionalDecoder(key).Decode(s_data.data() + s_pos + 8, s_data.data(), static_cast<std::size_t>(n));
    s_data.resize(static_cast<std::size_t>(n));
    auto sub = std::make_unique<CStream>(std::move(s_data));
    // After the move the vector's state is valid but unspecified; clear makes it empty for
    // certain.
    s_data.clear();
    s_pos = 0;
    s_released = 0;
    return sub;
}

void CStream::WriteScrambledStream(const CStream& src) {
    // The key is taken from the plain content. The content is then written unscrambled and
    // scrambled in place at its recorded offset.
    uint32_t key = Scramble_SelfKey(src.s_data.data(), src.s_data.size());
    WriteInteger(static_cast<int32_t>(key));
    WriteInteger(static_cast<int32_t>(src.Size()));
    int64_t at = Position();
    WriteBuffer(src.s_data.data(), src.s_data.size());
    if (!PlainSubstreams) ScramblePositional(key, at, src.Size());
}

bool CStream::FindGameBlock(int64_t& blockStart) const {
    std::size_t start = 0;
    if (!Scramble_FindBlock(s_data.data(), s_data.size(), start)) return false;
    blockStart = static_cast<int64_t>(start);
    return true;
}

// A damaged game block ends the program here; its run folder goes with it,
// as at every end.
[[noreturn]] static void EndDamaged() {
    // std::_Exit runs no destructors or exit handlers, so the temporary folder must be deleted
    // explicitly first.
    File_DeleteTempDirectory();
    std::_Exit(kExitDamaged);
}

void CStream::UnscrambleBlock(int64_t blockStart) {
    std::size_t start = 0, size = 0;
    if (blockStart < 0 ||
        !Scramble_UnscrambleBlock(s_data.data(), s_data.size(), static_cast<std::size_t>(blockStart), start, size))
        EndDamaged();
    // Cuts off the trailer but keeps the bytes in front of the content. The position is set at the
    // content start.
    s_data.resize(start + size);
    s_pos = start;
}

CStream::TBlockLoad CStream::LoadGameBlock(const std::string& path) {
    // Clearing first leaves every non-Loaded return with an empty stream.
    Clear();
    const int fd = FS_OpenForReading(path);
    if (fd < 0) return TBlockLoad::Unreadable;
    RFileCloser closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TBlockLoad::Unreadable;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint8_t trailer[kTrailerSize], header[kBlockHeaderSize];
    uint64_t blockStart = 0;
    // Anything shorter than a trailer plus a block header, 44 bytes, cannot carry a block.
    if (fileSize < kTrailerSize + kBlockHeaderSize) return TBlockLoad::NoBlock;
    if (!ReadAt(fd, trailer, kTrailerSize, fileSize - kTrailerSize)) return TBlockLoad::Unreadable;
    if (!Scramble_ReadTrailer(trailer, fileSize, blockStart)) return TBlockLoad::NoBlock;
    if (!ReadAt(fd, header, kBlockHeaderSize, blockStart)) return TBlockLoad::Unreadable;
    // A missing marker means the file carries no block (NoBlock). Only a block whose marker is
    // present but whose header disagrees counts as damaged.
    if (std::memcmp(header, kBlockMarker, sizeof kBlockMarker) != 0) return TBlockLoad::NoBlock;
    uint32_t key = 0, check = 0;
    std::size_t n = 0;
    if (!Scramble_ReadHeader(header, blockStart, fileSize, key, check, n)) EndDamaged();
    // Pieces small enough that each is still in the cache when the check
    // value goes over it, and a multiple of 8 bytes as the decoder needs.
    constexpr std::size_t kPiece = std::size_t(256) << 10;
    // The content and what its records inflate to (about twice its size)
    // are taken from memory that large pages back. The content first, so
    // that it is not carved out of the prepared heap.
    s_data.reserve(n);
    // Advice is given on the reserved memory before the heap is prepared, so the content is placed
    // first, as the comment above requires.
    Memory_AdviseLargePages(s_data.data(), n);
    Memory_PrepareHeap(2 * n);
    CPositionalDecoder decoder(key);
    uLong crc = crc32(0L, Z_NULL, 0);
    // For example, n = 600 KiB is read as pieces of 256, 256 and 88 KiB. kPiece is a multiple of
    // 8, as the decoder needs for every piece but the last.
    for (std::size_t at = 0; at < n; at += kPiece) {
        const std::size_t piece = std::min(kPiece, n - at);
        // Grown a piece at a time (within the reserve), so that the piece
        // is still in the cache when it is read into.
        s_data.resize(at + piece);
        uint8_t* p = s_data.data() + at;
        if (!ReadAt(fd, p, piece, blockStart + kBlockHeaderSize + at)) {
            Clear();
            return TBlockLoad::Unreadable;
        }
        // Decodes in place, with the destination equal to the source.
        decoder.Decode(p, p, piece);
        // The CRC runs over the unscrambled bytes, because the check value is that of the plain
        // content.
        crc = crc32(crc, p, static_cast<uInt>(piece));
    }
    // The check is made only once all pieces are in, and a mismatch ends the program.
    if (static_cast<uint32_t>(crc) != check) EndDamaged();
    return TBlockLoad::Loaded;
}
