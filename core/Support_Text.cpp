#include "core/Support_Text.h"
#include "core/Support_Various.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

TextCodePageSource Text_CurrentFontCodePage = nullptr;

int Text_FontCodePage() { return Text_CurrentFontCodePage ? Text_CurrentFontCodePage() : kTextAnsiCodePage; }

namespace {

using Byte = unsigned char;

inline const Byte* Bytes(std::string_view s) { return reinterpret_cast<const Byte*>(s.data()); }
inline bool IsContinuation(Byte b) { return (b & 0xC0) == 0x80; }

// Length (1..4) of the well-formed UTF-8 sequence at p and its code point, or
// 0 when the byte at p starts none.
int SequenceAt(const Byte* s, std::size_t n, std::size_t p, char32_t& cp) {
    Byte b = s[p];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t rest = n - p;
    if (b >= 0xC2 && b <= 0xDF) {
        if (rest < 2 || !IsContinuation(s[p + 1])) return 0;
        cp = (char32_t(b & 0x1F) << 6) | (s[p + 1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (rest < 3) return 0;
        Byte lo = b == 0xE0 ? 0xA0 : 0x80;
        Byte hi = b == 0xED ? 0x9F : 0xBF;
        if (s[p + 1] < lo || s[p + 1] > hi || !IsContinuation(s[p + 2])) return 0;
        cp = (char32_t(b & 0x0F) << 12) | (char32_t(s[p + 1] & 0x3F) << 6) | (s[p + 2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (rest < 4) return 0;
        Byte lo = b == 0xF0 ? 0x90 : 0x80;
        Byte hi = b == 0xF4 ? 0x8F : 0xBF;
        if (s[p + 1] < lo || s[p + 1] > hi) return 0;
        if (!IsContinuation(s[p + 2]) || !IsContinuation(s[p + 3])) return 0;
        cp = (char32_t(b & 0x07) << 18) | (char32_t(s[p + 1] & 0x3F) << 12) | (char32_t(s[p + 2] & 0x3F) << 6) |
             (s[p + 3] & 0x3F);
        return 4;
    }
    return 0;
}

// Bytes of the character at p (a lone byte is one) and its UTF-16 units.
inline void CharAt(const Byte* s, std::size_t n, std::size_t p, std::size_t& bytes, int& units) {
    char32_t cp;
    int len = SequenceAt(s, n, p, cp);
    bytes = len == 0 ? 1 : static_cast<std::size_t>(len);
    units = len == 4 ? 2 : 1;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the leading run of ASCII bytes, eight at a time.
std::size_t AsciiPrefix(const Byte* s, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= n; i += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + i);
        __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                   _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        if (_mm_movemask_epi8(any)) break;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && s[i] < 0x80) ++i;
    return i;
}

// The start of the character that holds byte offset p (p itself when one
// starts there, n at or past the end).
std::size_t CharStart(const Byte* s, std::size_t n, std::size_t p) {
    if (p >= n) return n;
    if (p == 0 || !IsContinuation(s[p])) return p;
    for (std::size_t j = 1; j <= 3 && j <= p; ++j) {
        if (IsContinuation(s[p - j])) continue;
        char32_t cp;
        return static_cast<std::size_t>(SequenceAt(s, n, p - j, cp)) > j ? p - j : p;
    }
    return p;
}

// The first offset at or after `pos` where the bytes of `needle` (not empty)
// stand in `text`, or npos. Sixteen places are tried at once by their first
// and last bytes; only places where both match are compared in full.
std::size_t FindBytes(std::string_view text, std::string_view needle, std::size_t pos) {
    const std::size_t n = text.size(), m = needle.size();
    if (pos > n || m > n - pos) return std::string_view::npos;
    if (m == 1) {
        const void* hit = std::memchr(text.data() + pos, needle[0], n - pos);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    }
#if defined(__SSE2__)
    {
        const Byte* s = Bytes(text);
        const Byte* w = Bytes(needle);
        const __m128i first = _mm_set1_epi8(static_cast<char>(w[0]));
        const __m128i last = _mm_set1_epi8(static_cast<char>(w[m - 1]));
        for (; pos + m - 1 + 16 <= n; pos += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + pos + m - 1));
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            for (; mask; mask &= mask - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(mask));
                // The bytes between, compared here: a call would cost the
                // loop its registers.
                std::size_t k = 1;
                while (k < m - 1 && s[at + k] == w[k]) ++k;
                if (k >= m - 1) return at;
            }
        }
    }
#endif
    return text.find(needle, pos);
}

// Whether byte offset p starts a character (or is the end).
bool IsBoundary(const Byte* s, std::size_t n, std::size_t p) { return p >= n || CharStart(s, n, p) == p; }

// Maps code-unit positions of one text to byte offsets and back. The ASCII
// prefix maps one to one; after it a mark every kStride characters lets a
// lookup walk at most that many characters.
class TUtf16Map {
public:
    static constexpr std::size_t kStride = 32;
    using RMark = std::pair<int64_t, std::size_t>;  // (unit, byte) at a character start

    void Build(std::string_view text, std::size_t ascii) {
        const Byte* s = Bytes(text);
        std::size_t n = text.size();
        i_ascii = ascii;
        i_marks.clear();
        std::size_t p = ascii;
        int64_t unit = static_cast<int64_t>(ascii);
        std::size_t count = 0;
        while (p < n) {
            if (count++ % kStride == 0) i_marks.emplace_back(unit, p);
            std::size_t bytes;
            int units;
            CharAt(s, n, p, bytes, units);
            p += bytes;
            unit += units;
        }
        if (i_marks.empty()) i_marks.emplace_back(unit, p);
        i_length = unit;
        i_last = i_marks.front();
    }

    int64_t Length() const { return i_length; }

    // The character holding unit u (0 .. length): its byte offset, and whether
    // u is the second unit of its surrogate pair.
    std::pair<std::size_t, bool> Locate(std::string_view text, int64_t u) const {
        if (u <= static_cast<int64_t>(i_ascii)) return {static_cast<std::size_t>(u), false};
        // From the character found last when u lies a little past it (a
        // walk position by position), else from the mark before u.
        RMark from = i_last;
        if (u < from.first || u - from.first >= static_cast<int64_t>(kStride)) {
            from = *--std::upper_bound(i_marks.begin(), i_marks.end(), u,
                                       [](int64_t v, const RMark& m) { return v < m.first; });
        }
        const Byte* s = Bytes(text);
        std::size_t n = text.size();
        int64_t k = from.first;
        std::size_t p = from.second;
        while (p < n) {
            std::size_t bytes;
            int units;
            CharAt(s, n, p, bytes, units);
            if (u < k + units) {
                i_last = {k, p};
                return {p, u != k};
            }
            p += bytes;
            k += units;
        }
        return {n, false};
    }

    int64_t UnitsBefore(std::string_view text, std::size_t byte) const {
        if (byte <= i_ascii) return static_cast<int64_t>(byte);
        auto it = std::upper_bound(i_marks.begin(), i_marks.end(), byte,
                                   [](std::size_t v, const RMark& m) { return v < m.second; });
        --it;
        const Byte* s = Bytes(text);
        std::size_t n = text.size();
        int64_t k = it->first;
        std::size_t p = it->second;
        while (p < byte && p < n) {
            std::size_t bytes;
            int units;
            CharAt(s, n, p, bytes, units);
            p += bytes;
            k += units;
        }
        return k;
    }

private:
    std::size_t i_ascii = 0;
    int64_t i_length = 0;
    std::vector<RMark> i_marks;
    mutable RMark i_last;  // the start of the character Locate found last
};

// Facts: bit 31 clear, the number of leading bytes known to be ASCII (a
// lower bound); bit 31 set, the stamp of the cache entry kept for the text.
constexpr TTextFacts kEntryFact = 0x80000000u;
constexpr TTextFacts kFactValue = 0x7FFFFFFFu;

// Texts shorter than this are not worth keeping: their maps are built anew.
constexpr std::size_t kCacheMinBytes = 64;

// What is kept of one long text that is not all ASCII, under a stamp that
// the text's facts name. Its position map and character count are worked
// out on first need.
struct TTextEntry {
    TTextFacts stamp = 0;  // 0: unused
    std::string text;
    std::size_t ascii = 0;  // the length of its leading ASCII run
    bool mapped = false;
    TUtf16Map map;
    int64_t characters = -1;  // as String_Utf8Length counts them; -1 until counted
};

struct TTextCache {
    static constexpr std::size_t kEntries = 8;
    TTextEntry entries[kEntries];
    std::size_t next = 0;  // the entry taken next, round the table
    TTextFacts stamp = 0;  // the last stamp given
    TUtf16Map scratch;     // the map of a short text
};

TTextCache& Cache() {
    static TTextCache cache;
    return cache;
}

// The entry that the facts name, when it is still kept.
TTextEntry* EntryOf(std::string_view text, TTextFacts facts) {
    if (!(facts & kEntryFact)) return nullptr;
    const TTextFacts stamp = facts & kFactValue;
    for (TTextEntry& e : Cache().entries)
        if (e.stamp == stamp && e.text.size() == text.size()) {
            assert(text.size() > 4096 || e.text == text);
            return &e;
        }
    return nullptr;
}

// The entry of a long text that is not all ASCII (`ascii` the length of its
// leading ASCII run): the one its facts name, one kept for the same text, or
// a new one. The facts then name it.
TTextEntry& EntryFor(std::string_view text, TTextFacts& facts, std::size_t ascii) {
    if (TTextEntry* e = EntryOf(text, facts)) return *e;
    TTextCache& cache = Cache();
    for (TTextEntry& e : cache.entries)
        if (e.stamp != 0 && e.text == text) {
            facts = kEntryFact | e.stamp;
            return e;
        }
    TTextEntry& e = cache.entries[cache.next];
    cache.next = (cache.next + 1) % TTextCache::kEntries;
    cache.stamp = cache.stamp == kFactValue ? 1 : cache.stamp + 1;
    e.stamp = cache.stamp;
    e.text.assign(text);
    e.ascii = ascii;
    e.mapped = false;
    e.characters = -1;
    facts = kEntryFact | e.stamp;
    return e;
}

// The position map of a text, built once for a long text while its facts
// are kept.
const TUtf16Map& MapOf(std::string_view text, TTextFacts& facts) {
    TTextEntry* e = EntryOf(text, facts);
    if (!e) {
        if (facts & kEntryFact) facts = 0;  // the entry is gone
        const std::size_t ascii = Text_AsciiPrefix(text, facts);
        if (ascii == text.size() || text.size() < kCacheMinBytes) {
            TUtf16Map& map = Cache().scratch;
            map.Build(text, ascii);
            return map;
        }
        e = &EntryFor(text, facts, ascii);
    }
    if (!e->mapped) {
        e->map.Build(text, e->ascii);
        e->mapped = true;
    }
    return e->map;
}

locale_t CaseLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

// Appends the text in the other case to out; its first `ascii` bytes are
// known to be ASCII.
void MapCase(std::string_view text, std::size_t ascii, bool upper, std::string& out) {
    const Byte* s = Bytes(text);
    std::size_t n = text.size();
    out.reserve(out.size() + n);
    locale_t loc = CaseLocale();
    // ASCII letters flip the case bit: a whole run of ASCII at a time.
    const Byte first = upper ? 'a' : 'A';
    std::size_t p = 0;
    while (p < n) {
        const std::size_t known = p == 0 ? std::min(ascii, n) : 0;
        if (const std::size_t run = known + AsciiPrefix(s + p + known, n - p - known)) {
            const std::size_t at = out.size();
            out.resize(at + run);
            char* d = out.data() + at;
            for (std::size_t i = 0; i < run; ++i) {
                const Byte b = s[p + i];
                d[i] = static_cast<char>(b ^ (static_cast<Byte>(b - first) < 26 ? 0x20 : 0));
            }
            p += run;
            if (p >= n) break;
        }
        char32_t cp;
        int len = SequenceAt(s, n, p, cp);
        if (len == 0 || !loc) {
            out.append(text.substr(p, len == 0 ? 1 : static_cast<std::size_t>(len)));
            p += len == 0 ? 1 : static_cast<std::size_t>(len);
            continue;
        }
        wint_t c = static_cast<wint_t>(cp);
        wint_t mapped = upper ? towupper_l(c, loc) : towlower_l(c, loc);
        if (mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) mapped = static_cast<wint_t>(cp);
        String_AppendUtf8(out, static_cast<char32_t>(mapped));
        p += static_cast<std::size_t>(len);
    }
}

bool IsKnownCodePage(int cp) {
    switch (cp) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
    case 1361: return true;
    default: return false;
    }
}

// One converter per code page and direction, opened on first use and kept
// open to the end (the table is never destroyed, so the converters stay its).
iconv_t Converter(int codePage, bool toUtf8) {
    static auto& converters = *new std::map<std::pair<int, bool>, iconv_t>;
    if (!IsKnownCodePage(codePage)) codePage = kTextAnsiCodePage;
    auto key = std::make_pair(codePage, toUtf8);
    auto it = converters.find(key);
    if (it != converters.end()) return it->second;
    std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", name.c_str()) : iconv_open(name.c_str(), "UTF-8");
    converters.emplace(key, cd);
    return cd;
}

// Single bytes of code page 932 that the converter lacks: 0x80 and the three
// bytes after the double-byte range map to the characters Windows gives them.
char32_t Cp932SingleByte(Byte b) {
    if (b == 0x80) return 0x80;
    if (b == 0xA0) return 0xF8F0;
    if (b >= 0xFD) return 0xF8F1 + (b - 0xFD);
    return 0;
}

int Cp932ByteOf(char32_t cp) {
    if (cp == 0x80) return 0x80;
    if (cp == 0xF8F0) return 0xA0;
    if (cp >= 0xF8F1 && cp <= 0xF8F3) return static_cast<int>(0xFD + (cp - 0xF8F1));
    return 0;
}

bool ConverterOk(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

}  // namespace

std::size_t Text_AsciiPrefixOf(std::string_view text, TTextFacts& facts, std::size_t upTo) {
    const std::size_t n = text.size();
    if (facts & kEntryFact) {
        if (const TTextEntry* e = EntryOf(text, facts)) return e->ascii;
        facts = 0;
    }
    std::size_t known = facts;
    // Facts past the end belong to some other text.
    if (known > n) known = 0;
    assert(AsciiPrefix(Bytes(text), std::min<std::size_t>(known, 4096)) == std::min<std::size_t>(known, 4096));
    if (known >= upTo) return known;
    known += AsciiPrefix(Bytes(text) + known, std::min(upTo, n) - known);
    facts = Text_AsciiFacts(known);
    return known;
}

TTextFacts Text_ConcatFactsOf(std::string_view a, TTextFacts fa, std::string_view b, TTextFacts fb) {
    std::size_t known = 0;
    if (fa & kEntryFact) {
        if (const TTextEntry* e = EntryOf(a, fa)) known = e->ascii;
    } else if (fa <= a.size()) {
        known = fa;
    }
    if (known < a.size()) return Text_AsciiFacts(known);
    return Text_AsciiFacts(a.size() + Text_AsciiPrefix(b, fb));
}

int64_t Text_Utf16Length(std::string_view text, TTextFacts& facts) {
    const std::size_t ascii = Text_AsciiPrefix(text, facts);
    if (ascii == text.size()) return static_cast<int64_t>(ascii);
    return MapOf(text, facts).Length();
}
int64_t Text_Utf16Length(std::string_view text) {
    TTextFacts facts = 0;
    return Text_Utf16Length(text, facts);
}

int64_t Text_CharacterCount(std::string_view text, TTextFacts& facts) {
    const std::size_t ascii = Text_AsciiPrefix(text, facts);
    if (ascii == text.size()) return static_cast<int64_t>(ascii);
    // ASCII bytes count one each, and the count goes on from there alike.
    if (text.size() < kCacheMinBytes) return static_cast<int64_t>(ascii) + String_Utf8Length(text.substr(ascii));
    TTextEntry& e = EntryFor(text, facts, ascii);
    if (e.characters < 0) e.characters = static_cast<int64_t>(e.ascii) + String_Utf8Length(text.substr(e.ascii));
    return e.characters;
}

void Text_Utf16SliceInto(std::string_view text, int64_t from, int64_t to, TTextFacts& facts, std::string& out) {
    // Within a run of ASCII from the start the units are the bytes (a kept
    // map knows that run itself).
    if (from >= 0 && from < to && to <= static_cast<int64_t>(text.size()) && !(facts & kEntryFact)) {
        const auto end = static_cast<std::size_t>(to);
        if (Text_AsciiPrefix(text, facts, end) >= end) {
            out.append(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
            return;
        }
    }
    const TUtf16Map& map = MapOf(text, facts);
    int64_t length = map.Length();
    from = std::clamp<int64_t>(from, 0, length);
    to = std::clamp<int64_t>(to, 0, length);
    if (from >= to) return;
    auto [startByte, startInside] = map.Locate(text, from);
    auto [endByte, endInside] = map.Locate(text, to);
    if (startInside) {
        out += kReplacement;
        startByte += 4;
    }
    if (endByte > startByte) out.append(text.substr(startByte, endByte - startByte));
    if (endInside) out += kReplacement;
}
std::string Text_Utf16Slice(std::string_view text, int64_t from, int64_t to, TTextFacts& facts) {
    std::string out;
    Text_Utf16SliceInto(text, from, to, facts, out);
    return out;
}
std::string Text_Utf16Slice(std::string_view text, int64_t from, int64_t to) {
    TTextFacts facts = 0;
    return Text_Utf16Slice(text, from, to, facts);
}

std::string Text_Utf16Splice(std::string_view text, int64_t from, int64_t to, std::string_view insert,
                             TTextFacts& facts) {
    const TUtf16Map& map = MapOf(text, facts);
    int64_t length = map.Length();
    from = std::clamp<int64_t>(from, 0, length);
    to = std::clamp<int64_t>(to, from, length);
    auto [headEnd, headCut] = map.Locate(text, from);
    auto [tailStart, tailCut] = map.Locate(text, to);
    std::string out;
    out.reserve(text.size() + insert.size() + 6);
    out.append(text.substr(0, headEnd));
    if (headCut && tailCut && insert.empty()) {
        // The first unit of the pair at headEnd and the second of the one at tailStart.
        char32_t a, b;
        SequenceAt(Bytes(text), text.size(), headEnd, a);
        SequenceAt(Bytes(text), text.size(), tailStart, b);
        String_AppendUtf8(out, (a & ~char32_t(0x3FF)) | (b & 0x3FF));
    } else {
        if (headCut) out += kReplacement;
        out.append(insert);
        if (tailCut) out += kReplacement;
    }
    if (tailCut) tailStart += 4;
    out.append(text.substr(tailStart));
    return out;
}
std::string Text_Utf16Splice(std::string_view text, int64_t from, int64_t to, std::string_view insert) {
    TTextFacts facts = 0;
    return Text_Utf16Splice(text, from, to, insert, facts);
}

int64_t Text_Utf16UnitsBefore(std::string_view text, std::size_t byteOffset, TTextFacts& facts) {
    byteOffset = std::min(byteOffset, text.size());
    if (Text_AsciiPrefix(text, facts, byteOffset) >= byteOffset) return static_cast<int64_t>(byteOffset);
    return MapOf(text, facts).UnitsBefore(text, byteOffset);
}
int64_t Text_Utf16UnitsBefore(std::string_view text, std::size_t byteOffset) {
    TTextFacts facts = 0;
    return Text_Utf16UnitsBefore(text, byteOffset, facts);
}

std::size_t Text_CharStart(std::string_view text, std::size_t byteOffset) {
    return CharStart(Bytes(text), text.size(), byteOffset);
}

std::size_t Text_Find(std::string_view text, std::string_view needle, std::size_t start) {
    const std::size_t n = text.size(), m = needle.size();
    if (m == 0 || start > n || m > n - start) return std::string_view::npos;
    const Byte* s = Bytes(text);
    // A needle that begins with a byte other than a continuation byte begins
    // a character wherever it stands; one whose last byte is ASCII ends one.
    const bool startsChar = !IsContinuation(static_cast<Byte>(needle.front()));
    const bool endsChar = static_cast<Byte>(needle.back()) < 0x80;
    for (std::size_t pos = FindBytes(text, needle, start); pos != std::string_view::npos;
         pos = FindBytes(text, needle, pos + 1)) {
        if ((startsChar || IsBoundary(s, n, pos)) && (endsChar || IsBoundary(s, n, pos + m))) return pos;
    }
    return std::string_view::npos;
}

std::string Text_Lower(std::string_view text) {
    std::string out;
    MapCase(text, 0, false, out);
    return out;
}
std::string Text_Upper(std::string_view text) {
    std::string out;
    MapCase(text, 0, true, out);
    return out;
}
void Text_CaseInto(std::string_view text, std::size_t ascii, bool upper, std::string& out) {
    assert(AsciiPrefix(Bytes(text), std::min(ascii, text.size())) == std::min(ascii, text.size()));
    MapCase(text, ascii, upper, out);
}

std::string Text_FromCodePage(std::string_view bytes, int codePage) {
    std::string out;
    out.reserve(bytes.size());
    iconv_t cd = Converter(codePage, true);
    char buffer[256];
    // Converts from p as far as the converter goes, then writes out what it
    // holds back (code pages with combining marks wait for the next byte).
    auto convert = [&](std::size_t& p) {
        char* in = const_cast<char*>(bytes.data() + p);
        std::size_t inLeft = bytes.size() - p;
        std::size_t r;
        int err;
        do {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            err = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        } while (r == static_cast<std::size_t>(-1) && err == E2BIG);
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        p = static_cast<std::size_t>(in - bytes.data());
        return r != static_cast<std::size_t>(-1);
    };
    std::size_t p = 0;
    while (p < bytes.size()) {
        Byte b = static_cast<Byte>(bytes[p]);
        if (b < 0x80 && codePage != 1361) {
            out += static_cast<char>(b);
            ++p;
            continue;
        }
        if (ConverterOk(cd) && convert(p)) continue;
        char32_t single = codePage == 932 ? Cp932SingleByte(static_cast<Byte>(bytes[p])) : 0;
        if (single) String_AppendUtf8(out, single);
        else out += kReplacement;
        ++p;
    }
    return out;
}

std::string Text_ToCodePage(std::string_view text, int codePage) {
    std::string out;
    out.reserve(text.size());
    iconv_t cd = Converter(codePage, false);
    const Byte* s = Bytes(text);
    std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n) {
        if (s[p] < 0x80 && codePage != 1361) {
            out += static_cast<char>(s[p]);
            ++p;
            continue;
        }
        char32_t cp;
        int len = SequenceAt(s, n, p, cp);
        if (len == 0 || !ConverterOk(cd)) {
            out += '?';
            p += len == 0 ? 1 : static_cast<std::size_t>(len);
            continue;
        }
        char* in = const_cast<char*>(text.data() + p);
        std::size_t inLeft = static_cast<std::size_t>(len);
        char buffer[16];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        if (r == static_cast<std::size_t>(-1)) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            int single = codePage == 932 ? Cp932ByteOf(cp) : 0;
            out += single ? static_cast<char>(single) : '?';
        } else {
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        }
        p += static_cast<std::size_t>(len);
    }
    return out;
}
