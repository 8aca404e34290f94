/*
 * Keeps a microsecond clock counted from Clock_Start, whose Clock_Wait sleeps in slices through
 * the application's message wait; appends lines to a trace file opened anew for each line; runs
 * the single linear congruential random generator, whose whole state is the public Random_Seed;
 * and converts, splits and compares text. The UTF-8 readers share DecodeUtf8, which takes a byte
 * that starts no valid sequence as a character of its own, so String_Utf8ToUtf16 and
 * String_CompareUtf16 read malformed text the same way. String_ToFont builds on
 * String_SplitCommaText and the integer parser that String_ToInteger also exposes.
 */
#include "core/Support_Various.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Run_Interrupt.h"
#include "core/Support_File.h"

#include "platform/Platform_App.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_System.h"

// --- frame clock ---

static long long g_clockOrigin = 0;

// Every later Clock_Microseconds counts from this moment; calling it again restarts the count.
void Clock_Start() { g_clockOrigin = System_MonotonicMicroseconds(); }

int64_t Clock_Microseconds() {
    long long elapsed = System_MonotonicMicroseconds() - g_clockOrigin;
    // Going through uint64 and uint32 keeps the low 32 bits with no signed overflow; reading them
    // as int32 makes 2^31 µs come out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(elapsed)));
}

void Clock_Wait(int64_t us) {
    if (us <= 0) return;
    // start is kept because target may lie past the 32-bit range that the clock can reach.
    int64_t start = Clock_Microseconds();
    int64_t target = start + us;
    // Blocks for events and due timers (dispatching them) for all but the
    // last millisecond, then turns the rest over the pump. A game being
    // ended from outside waits no more; a termination signal is seen within
    // a slice of the wait.
    constexpr int64_t kSliceMs = 100;
    while (true) {
        if (Run_EndingFromOutside()) return;
        int64_t now = Clock_Microseconds();
        // now < start means the clock wrapped or was restarted by Clock_Start, and the wait then
        // counts as done.
        if (now >= target || now < start) return;
        int64_t left = target - now;
        // Waits whole milliseconds, leaves about one in hand and is capped at kSliceMs: with 5500
        // µs left it waits (5500 - 1000) / 1000 = 4 ms and loops again. Under 2000 µs it only
        // pumps pending messages, spinning until target.
        if (left >= 2000) Application().WaitMessages(static_cast<int>(std::min((left - 1000) / 1000, kSliceMs)));
        else Application().ProcessMessages();
    }
}

// --- trace log ---

bool Trace_Enabled = false;
static std::string g_tracePath;

std::string Trace_FilePath() {
    // Built lazily from the executable's directory. A path set by Trace_SetFilePath is used
    // instead, and setting an empty one brings the default back on the next call.
    if (g_tracePath.empty()) g_tracePath = System_ExeDir() + "/Trace.log";
    return g_tracePath;
}

void Trace_SetFilePath(const std::string& path) { g_tracePath = path; }

void Trace_Write(const std::string& text) {
    // The file is opened and closed for every line, so no handle stays open between calls and each
    // line has left the stdio buffer by the time the call returns.
    std::string path = Trace_FilePath();
    // In secure mode a link planted under the log's name is not followed.
    const int fd = FS_OpenConfined(path, O_WRONLY | O_CREAT | O_APPEND, SecureMode ? FS_DirName(path) : "");
    FILE* f = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    // When fdopen fails, no FILE owns the descriptor, so it is closed here before throwing.
    if (!f && fd >= 0) ::close(fd);
    if (!f) throw EInOutError("Cannot write the trace log \"" + path + "\"");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    // fclose flushes the buffered line, so a write that fails only at that point is still
    // reported.
    if (std::fclose(f) != 0) throw EInOutError("Cannot write the trace log \"" + path + "\"");
}

void Trace_Log(const std::string& text) {
    if (Trace_Enabled) Trace_Write(text);
}

// --- random generator ---

uint32_t Random_Seed = 0;

uint32_t Random_Next() {
    // Setting Random_Seed directly replays the same draws; with seed 0 the first draw is 1.
    Random_Seed = Random_Seed * 134775813u + 1u;
    return Random_Seed;
}

// The largest draw, 4294967295, gives 1 - 2^-32, so 1.0 itself never comes out.
double Random_Fraction() { return static_cast<double>(Random_Next()) * (1.0 / 4294967296.0); }

uint32_t Random_Below(uint32_t n) {
    // Multiplying in 64 bits and keeping the high half maps the draw onto 0..n-1 without a
    // division: for n = 6, a draw of 0x80000000 gives (2^31 × 6) >> 32 = 3.
    uint64_t s = Random_Next();
    return static_cast<uint32_t>((s * n) >> 32);
}

void Random_Randomize() { Random_Seed = static_cast<uint32_t>(System_MonotonicMicroseconds()); }

// --- text helpers ---

std::string String_HashToLineBreak(std::string_view text) {
    std::string out;
    String_HashToLineBreak(text, out);
    return out;
}

void String_HashToLineBreak(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '#') {
            if (i > 0 && text[i - 1] == '\\') {
                // out is never empty here, because the backslash at i - 1 was already copied, and
                // it is that backslash which becomes '#': "a\#b" gives "a#b", while "a#b" gives a,
                // CR, b.
                out.back() = '#';
            } else {
                out += '\r';
            }
        } else {
            out += c;
        }
    }
}

int String_Utf8Length(std::string_view text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // a run of ASCII bytes, eight at a time
        for (uint64_t w; i + 8 <= text.size(); i += 8, count += 8) {
            std::memcpy(&w, text.data() + i, 8);
            // A word with no byte at or above 0x80 is eight ASCII characters and is counted at
            // once; any other byte stops the run and is read singly below.
            if (w & 0x8080808080808080ull) break;
        }
        if (i >= text.size()) break;
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t step = 1;
        // Only the lead byte sets the step, and continuation bytes are not checked: C3 A9 counts
        // as one character, while a stray byte 80..C1, FE or FF counts as one of its own. A
        // sequence cut short at the end still counts once, since i then passes the end.
        if (b >= 194 && b <= 223) step = 2;
        else if (b >= 224 && b <= 239) step = 3;
        else if (b >= 240 && b <= 247) step = 4;
        else if (b >= 248 && b <= 251) step = 5;
        else if (b == 252 || b == 253) step = 6;
        ++count;
        i += step;
    }
    return count;
}

namespace {
// Decodes one code point at text[i], advancing i. Invalid bytes decode as themselves.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // Lead bytes C2..DF take 2 bytes, E0..EF take 3 and F0..F4 take 4. C0, C1 and the continuation
    // bytes 80..BF get 0 and are refused.
    int len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (b >= 0xF5) len = 0;
    // A sequence that would run past the end is treated like a bad continuation or an overlong,
    // surrogate or too-large result below: it consumes one byte and returns the lead byte itself,
    // so decoding goes on at the next byte.
    if (len == 0 || i + static_cast<std::size_t>(len) > text.size()) {
        ++i;
        return b;
    }
    // The lead keeps 5, 4 or 3 payload bits and each continuation adds 6: E2 82 AC gives 0x02,
    // then 0x82, then 0x20AC.
    char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms cannot be overlong once C0 and C1 are refused; three- and four-byte forms are
    // checked by value here.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return b;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

}  // namespace

void String_AppendUtf8(std::string& out, char32_t cp) {
    // Example: 0xE9 gives 0xC0 | (0xE9 >> 6) = C3, then 0x80 | 0x29 = A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string String_Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = DecodeUtf8(text, i);
        // A code point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            // A byte that decoded as itself becomes the unit of the same value.
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string String_Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the second unit is skipped.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        String_AppendUtf8(out, u);
    }
    return out;
}

int String_CompareUtf16(std::string_view a, std::string_view b) {
    // The bytes both texts share from the start decide nothing: find where
    // they first differ, eight bytes at a time.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t k = 0;
    for (uint64_t wa, wb; k + 8 <= common; k += 8) {
        std::memcpy(&wa, a.data() + k, 8);
        std::memcpy(&wb, b.data() + k, 8);
        if (wa != wb) break;
    }
    while (k < common && a[k] == b[k]) ++k;
    if (k == common && a.size() == b.size()) return 0;
    if (k < common) {
        const auto ca = static_cast<unsigned char>(a[k]), cb = static_cast<unsigned char>(b[k]);
        // An ASCII byte is a character of its own: when both differing bytes
        // are, the characters before them are equal. Where a character starts
        // in both (at the start or after an ASCII byte), an ASCII byte is
        // below every other character's first unit.
        if (ca < 0x80 && cb < 0x80) return ca < cb ? -1 : 1;
        if ((ca < 0x80 || cb < 0x80) && (k == 0 || static_cast<unsigned char>(a[k - 1]) < 0x80))
            return ca < cb ? -1 : 1;
    }
    // Otherwise the texts are read by characters from just after the last
    // ASCII byte before the difference, where a character starts in both.
    std::size_t i = k;
    while (i > 0 && static_cast<unsigned char>(a[i - 1]) >= 0x80) --i;
    // The texts share every byte before k, so the back-up point found in a is also a character
    // start in b.
    std::size_t j = i;
    while (i < a.size() && j < b.size()) {
        // equal runs of ASCII, eight bytes at a time
        for (uint64_t wa, wb; i + 8 <= a.size() && j + 8 <= b.size(); i += 8, j += 8) {
            std::memcpy(&wa, a.data() + i, 8);
            std::memcpy(&wb, b.data() + j, 8);
            // A word that differs or holds a non-ASCII byte ends the fast run, and the bytes are
            // then taken one character at a time.
            if (wa != wb || (wa & 0x8080808080808080ull)) break;
        }
        if (i >= a.size() || j >= b.size()) break;
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb) return ca < cb ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        char32_t pa = DecodeUtf8(a, i), pb = DecodeUtf8(b, j);
        // Equal code points, including the same stray byte decoded as itself, move on to the next
        // character.
        if (pa == pb) continue;
        // Compare the first UTF-16 units, then the second ones of a surrogate pair.
        auto unit = [](char32_t cp, int k) -> char32_t {
            // A zero second unit is only compared when the first units match. That needs both code
            // points to be pairs, since no decoded code point lies in D800..DFFF.
            if (cp < 0x10000) return k == 0 ? cp : 0;
            cp -= 0x10000;
            return k == 0 ? 0xD800 + (cp >> 10) : 0xDC00 + (cp & 0x3FF);
        };
        // UTF-16 order differs from code point order: U+FF21 (EF BC A1) has first unit FF21, above
        // the D83D of U+1F600 (F0 9F 98 80), so that pair returns 1 although FF21 is the smaller
        // code point.
        char32_t a0 = unit(pa, 0), b0 = unit(pb, 0);
        if (a0 != b0) return a0 < b0 ? -1 : 1;
        char32_t a1 = unit(pa, 1), b1 = unit(pb, 1);
        return a1 < b1 ? -1 : 1;
    }
    // The texts are equal up to where one ends, so the longer one sorts after.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::vector<std::string> String_SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    // Blanks are bytes 1..32; NUL is not a blank and is kept inside an unquoted item.
    auto blank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; };
    std::size_t i = 0, n = text.size();
    while (i < n && blank(text[i])) ++i;
    while (i < n) {
        std::string item;
        // An unclosed quote takes the rest of the text, and a doubled quote inside stands for one
        // quote, so "a""b" yields a"b.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && !blank(text[i]) && text[i] != ',') item += text[i++];
        }
        // Each pass adds one item, so two commas in a row give an empty item between them.
        items.push_back(std::move(item));
        while (i < n && blank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            // Example: ` a, "b,c" ,` gives a, then b,c, then an empty item. Without this step the
            // final comma would add nothing, because the loop ends here.
            if (i + 1 == n) items.emplace_back();
            ++i;
            while (i < n && blank(text[i])) ++i;
        }
    }
    return items;
}

static int ParseFontInteger(const std::string& item) {
    std::size_t i = 0;
    bool negative = false;
    // A lone sign, a lone '$' or "0x" with no digits reaches the check below and throws.
    if (i < item.size() && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
    int base = 10;
    if (i < item.size() && item[i] == '$') base = 16, ++i;
    else if (i + 1 < item.size() && item[i] == '0' && (item[i + 1] == 'x' || item[i + 1] == 'X')) base = 16, i += 2;
    if (i >= item.size()) throw EConvertError("'" + item + "' is not a valid integer value");
    long long v = 0;
    for (; i < item.size(); ++i) {
        char c = item[i];
        int d = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) throw EConvertError("'" + item + "' is not a valid integer value");
        v = v * base + d;
        // Checking after each digit keeps v from overflowing and caps every number at 0xFFFFFFFF.
        if (v > 0xFFFFFFFFLL) throw EConvertError("'" + item + "' is not a valid integer value");
    }
    // Decimal stays within the int range, with one more allowed when negative so that -2147483648
    // parses. Hex may use all 32 bits and wraps, so "$FFFFFFFF" gives -1.
    if (base == 10 && v > (negative ? 2147483648LL : 2147483647LL))
        throw EConvertError("'" + item + "' is not a valid integer value");
    // The sign is applied in 64 bits and the result is then cut to 32, so "-$1" gives -1.
    return static_cast<int>(static_cast<uint32_t>(negative ? -v : v));
}

int String_ToInteger(const std::string& text) { return ParseFontInteger(text); }

std::unique_ptr<RTextFont> String_ToFont(std::string_view text) {
    std::vector<std::string> items = String_SplitCommaText(text);
    // Items past the seventh are ignored.
    if (items.size() < 7) throw EConvertError("List index out of bounds (" + std::to_string(items.size()) + ")");
    auto f = std::make_unique<RTextFont>();
    f->family = items[0];
    f->size = ParseFontInteger(items[1]);
    uint32_t bgr = static_cast<uint32_t>(ParseFontInteger(items[2]));
    // The stored colour has red in the low byte; swapping the outer bytes gives 0xRRGGBB, so 255
    // (pure red) becomes 0xFF0000.
    f->color = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    f->bold = items[3] == "1";
    f->italic = items[4] == "1";
    f->underline = items[5] == "1";
    f->strikeout = items[6] == "1";
    return f;
}

TFontSpec RTextFont::ToFontSpec() const {
    TFontSpec font;
    font.family = family;
    font.size = size;
    font.bold = bold;
    font.italic = italic;
    font.color = color;
    return font;
}
