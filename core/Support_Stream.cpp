#include "core/Support_Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <zlib.h>

#include "core/Runner_Exit.h"
#include "core/Support_File.h"
#include "core/Support_Scramble.h"

#include "platform/Platform_Bitmap.h"

bool CStream::PlainSubstreams = false;

void CStream::SetPosition(int64_t pos) {
    if (pos < 0) pos = 0;
    if (pos > Size()) pos = Size();
    s_pos = static_cast<std::size_t>(pos);
}

void CStream::SetSize(int64_t size) {
    if (size < 0) size = 0;
    s_data.resize(static_cast<std::size_t>(size));
    if (s_pos > s_data.size()) s_pos = s_data.size();
}

void CStream::Clear() {
    s_data.clear();
    s_data.shrink_to_fit();
    s_pos = 0;
}

void CStream::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInOutError("Cannot open file \"" + path + "\"");
    in.seekg(0, std::ios::end);
    std::streamoff len = in.tellg();
    if (len < 0) throw EInOutError("Cannot read file \"" + path + "\"");
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> data(static_cast<std::size_t>(len));
    if (len > 0 && !in.read(reinterpret_cast<char*>(data.data()), len))
        throw EInOutError("Cannot read file \"" + path + "\"");
    s_data = std::move(data);
    s_pos = 0;
}

void CStream::SaveToFile(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EInOutError("Cannot create file \"" + path + "\"");
    if (!s_data.empty()) out.write(reinterpret_cast<const char*>(s_data.data()), Size());
    if (!out) throw EInOutError("Cannot write file \"" + path + "\"");
}

void CStream::Require(int64_t count) const {
    if (count < 0 || count > Remaining()) throw EReadError();
}

void CStream::CopyFrom(CStream& src, int64_t count) {
    src.Require(count);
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
    if (s_pos + count > s_data.size()) s_data.resize(s_pos + count);
    std::memcpy(s_data.data() + s_pos, src, count);
    s_pos += count;
}

int32_t CStream::ReadInteger() {
    Require(4);
    const uint8_t* p = s_data.data() + s_pos;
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

bool CStream::ReadBoolean() { return ReadInteger() > 0; }

void CStream::WriteBoolean(bool v) { WriteInteger(v ? 1 : 0); }

std::string CStream::ReadString() {
    int32_t n = ReadInteger();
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
    if (n == 0) throw EReadError();
    auto sub = std::make_unique<CStream>(Inflate(s_data.data() + s_pos, static_cast<std::size_t>(n)));
    s_pos += static_cast<std::size_t>(n);
    return sub;
}

void CStream::WriteStreamC(const CStream& src) {
    if (PlainSubstreams) return WriteStream(src);
    std::vector<uint8_t> packed = Deflate(src.s_data.data(), src.s_data.size());
    WriteInteger(static_cast<int32_t>(packed.size()));
    WriteBuffer(packed.data(), packed.size());
}

std::unique_ptr<TBitmap> CStream::ReadBitmap() {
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
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            s_pos = s_data.size();
            throw EConvertError("'" + std::string(hex.substr(i, 2)) + "' is not a valid hexadecimal value");
        }
        s_data.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    s_pos = 0;
}

std::vector<uint8_t> CStream::Deflate(const uint8_t* data, std::size_t size) {
    uLongf bound = compressBound(static_cast<uLong>(size));
    std::vector<uint8_t> out(bound);
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception("Compression error");
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) throw Exception("Compression error");
    return out;
}

std::vector<uint8_t> CStream::Inflate(const uint8_t* data, std::size_t size, std::size_t maxSize) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw EReadError();
    std::vector<uint8_t> out;
    std::size_t guess = size < (std::size_t(1) << 20) ? size * 4 + 64 : size * 2;
    out.resize(std::min(guess, maxSize));
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    while (true) {
        if (zs.total_out == out.size()) {
            if (out.size() >= maxSize) break;
            out.resize(std::min(out.size() * 2, maxSize));
        }
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - zs.total_out, 1u << 30));
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated input
    }
    std::size_t total = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw EReadError();
    out.resize(total);
    return out;
}

static void CheckStretch(int64_t size, int64_t from, int64_t count) {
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
    uint32_t key = static_cast<uint32_t>(ReadInteger());
    int32_t n = ReadInteger();
    Require(n);
    auto sub = std::make_unique<CStream>(
        std::vector<uint8_t>(s_data.begin() + s_pos, s_data.begin() + s_pos + static_cast<std::size_t>(n)));
    s_pos += static_cast<std::size_t>(n);
    if (!PlainSubstreams) sub->UnscramblePositional(key, 0, n);
    return sub;
}

void CStream::WriteScrambledStream(const CStream& src) {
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

void CStream::UnscrambleBlock(int64_t blockStart) {
    std::size_t start = 0, size = 0;
    if (blockStart < 0 ||
        !Scramble_UnscrambleBlock(s_data.data(), s_data.size(), static_cast<std::size_t>(blockStart), start, size)) {
        // The program ends here; its run folder goes with it, as at every end.
        File_DeleteTempDirectory();
        std::_Exit(kExitDamaged);
    }
    s_data.resize(start + size);
    s_pos = start;
}
