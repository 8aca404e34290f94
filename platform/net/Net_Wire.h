#pragma once
// Little-endian writing and bounds-checked reading of the network packets.
// A reader that runs past the end stays failed and reads zeros, so a packet
// is decoded in full and then accepted only when `ok` still holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TNetWriter {
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    // A text of at most `limit` bytes, after a 16-bit length.
    void Text(const std::string& s, std::size_t limit) {
        std::size_t n = s.size() < limit ? s.size() : limit;
        U16(static_cast<uint16_t>(n));
        Raw(s.data(), n);
    }
};

struct TNetReader {
    const uint8_t* p;
    std::size_t left;
    bool ok = true;

    TNetReader(const uint8_t* data, std::size_t size) : p(data), left(size) {}

    bool Need(std::size_t n) {
        if (!ok || left < n) ok = false;
        return ok;
    }
    uint8_t U8() {
        if (!Need(1)) return 0;
        --left;
        return *p++;
    }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
        p += 2, left -= 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        p += 4, left -= 4;
        return v;
    }
    void Raw(void* out, std::size_t n) {
        if (!Need(n)) {
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, p, n);
        p += n, left -= n;
    }
    std::string Text(std::size_t limit) {
        std::size_t n = U16();
        if (n > limit || !Need(n)) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
};
