/*
 * Converts text between its Unicode form and the way it looks in a font of a Windows character
 * set, using iconv. Charset_Apply gathers runs of characters that Windows-1252 holds, turns them
 * into bytes and decodes each run with the set's code page through Decode, copying every other
 * character unchanged. Charset_Revert encodes each character with the code page and reads the
 * resulting bytes back as Windows-1252 characters. Both return the input unchanged when the set
 * has no code page or iconv cannot open the conversion.
 */
#include "platform/Platform_Charset.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/Platform_Font.h"

std::string Charset_CodePage(int charset) {
    switch (charset) {
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    case 255: return "CP437";
    default: return {};
    }
}

namespace {

// The Windows-1252 byte of a code point, or -1.
int AnsiByte(uint32_t cp) {
    // Entry i holds the code point of byte 0x80 + i; a 0 entry marks a byte with no character, and
    // the search below skips such entries.
    static const uint16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // ASCII and the range 0xA0..0xFF keep their value as the byte, so U+00E9 gives 0xE9.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (high[i] != 0 && high[i] == cp) return 0x80 + i;
    return -1;
}

// Reads bytes in a code page; a byte the code page cannot read (alone or as
// the start of a sequence) is kept as the character it stood for.
std::string Decode(iconv_t cd, const std::string& bytes, const std::vector<std::string>& originals) {
    std::string out;
    std::size_t at = 0;
    char buf[64];
    while (at < bytes.size()) {
        // Resets the shift state, so a sequence cut off by an earlier failure cannot affect the
        // new start.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data()) + at;
        std::size_t inLeft = bytes.size() - at;
        while (inLeft > 0) {
            char* o = buf;
            std::size_t outLeft = sizeof buf;
            // Output comes in 64-byte pieces. E2BIG only means the buffer filled, so the loop goes
            // on. Success, EILSEQ or EINVAL ends it with `in` and `inLeft` at the first unread
            // byte.
            const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
        }
        // Some code pages hold the last letter back for a combining mark
        // that may follow: it is written out here.
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, &o, &outLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        // `originals` holds one entry per byte of `bytes`, so the unread offset also indexes the
        // character that byte came from.
        at = bytes.size() - inLeft;
        // The byte the code page could not read gets its original UTF-8 character, and conversion
        // restarts at the next byte. With three bytes where only the second fails, the first is
        // decoded, the second is restored, and the third is decoded in a new round.
        if (inLeft > 0) out += originals[at++];
    }
    return out;
}

}  // namespace

std::string Charset_Apply(const std::string& utf8, int charset) {
    const std::string cp = Charset_CodePage(charset);
    if (cp.empty()) return utf8;
    // Converts from the code page into UTF-8; for example, charset 204 reads the byte 0xE9 as
    // whatever CP1251 assigns it.
    iconv_t cd = iconv_open("UTF-8", cp.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    std::string out, bytes;
    std::vector<std::string> originals;
    // Decodes the gathered run in one piece, so that a multi-byte sequence spread over several
    // characters stays together, then empties both buffers.
    auto flush = [&] {
        if (!bytes.empty()) out += Decode(cd, bytes, originals);
        bytes.clear();
        originals.clear();
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        const uint32_t c = Font_NextCodepoint(utf8, pos);
        const int b = AnsiByte(c);
        // A character outside Windows-1252 closes the current run and is copied as it stands.
        if (b < 0) {
            flush();
            out.append(utf8, start, pos - start);
            continue;
        }
        // A multi-byte code page needs the run whole.
        bytes += static_cast<char>(b);
        // Kept so that Decode can restore this character if its byte is unreadable.
        originals.push_back(utf8.substr(start, pos - start));
    }
    flush();
    iconv_close(cd);
    return out;
}

std::string Charset_Revert(const std::string& utf8, int charset) {
    const std::string cp = Charset_CodePage(charset);
    if (cp.empty()) return utf8;
    // Converts from UTF-8 into the code page, the opposite direction to Charset_Apply.
    iconv_t cd = iconv_open(cp.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    // The Windows-1252 characters of the bytes 0x80 to 0x9F.
    static const char* const high[32] = {
        "\u20AC", "\u0081", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021", "\u02C6", "\u2030", "\u0160",
        "\u2039", "\u0152", "\u008D", "\u017D", "\u008F", "\u0090", "\u2018", "\u2019", "\u201C", "\u201D", "\u2022",
        "\u2013", "\u2014", "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "\u009D", "\u017E", "\u0178"};
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t start = pos;
        Font_NextCodepoint(utf8, pos);
        const std::string ch = utf8.substr(start, pos - start);
        char buf[8];
        char* in = const_cast<char*>(ch.data());
        std::size_t inLeft = ch.size();
        char* o = buf;
        std::size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // One-byte characters (ASCII) are kept without conversion. A character the code page
        // lacks, or whose bytes overflow the 8-byte buffer, makes iconv fail and is kept as well.
        if (ch.size() == 1 || iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            out += ch;
            continue;
        }
        for (char* b = buf; b < o; ++b) {
            const unsigned char byte = static_cast<unsigned char>(*b);
            if (byte < 0x80) out += static_cast<char>(byte);
            else if (byte < 0xA0) out += high[byte - 0x80];
            else {
                // A byte from 0xA0 upward is the Latin-1 code point of the same value, written as
                // two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
                out += static_cast<char>(0xC0 | (byte >> 6));
                out += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    iconv_close(cd);
    return out;
}
