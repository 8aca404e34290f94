#pragma once
// Small services shared by many units: the frame clock and its wait, the trace
// log, the system's one random generator, and text helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

struct TFontSpec;

// --- frame clock ---
void Clock_Start();
// Microseconds since Clock_Start, kept to the low 32 bits as a signed value
// (it wraps after about 35.8 minutes; callers treat a step back as a restart).
int64_t Clock_Microseconds();
// Waits `us` microseconds while keeping the windows responsive.
void Clock_Wait(int64_t us);

// --- trace log ("Trace.log" beside the executable, CR LF line ends) ---
extern bool Trace_Enabled;
// Appends one line, always. Throws EInOutError when the file cannot be written.
void Trace_Write(const std::string& text);
// Trace_Write only when tracing is on.
void Trace_Log(const std::string& text);
// Where the trace log goes (tests may redirect it).
std::string Trace_FilePath();
void Trace_SetFilePath(const std::string& path);

// --- the one random generator of the system ---
// seed := seed * 134775813 + 1 (mod 2^32) before every draw.
extern uint32_t Random_Seed;
uint32_t Random_Next();             // advances and returns the new seed
double Random_Fraction();           // the new seed × 2^-32: [0, 1)
uint32_t Random_Below(uint32_t n);  // upper 32 bits of new seed × n: 0 .. n-1 (0 for n = 0)
void Random_Randomize();            // seeds from the low 32 bits of the monotonic clock

// --- text helpers ---
// "#" becomes a carriage return; "\#" becomes "#".
std::string String_HashToLineBreak(std::string_view text);
// The same into `out` (replaced), whose memory is reused.
void String_HashToLineBreak(std::string_view text, std::string& out);
// Number of characters of a UTF-8 text by its lead bytes.
int String_Utf8Length(std::string_view text);
// Splits a comma text: items separated by commas, and outside double quotes
// also by blanks and control characters; a double-quoted item keeps commas
// and blanks ("" inside it is one quote); a comma at the very end adds an
// empty item.
std::vector<std::string> String_SplitCommaText(std::string_view text);
// A whole number in decimal or hexadecimal ("$1F", "0x1F"), optionally signed,
// kept to 32 bits; anything else throws EConvertError.
int String_ToInteger(const std::string& text);
// A font from a comma text "name,size,colour,bold,italic,underline,strikeout"
// (size in points and colour as a TColor, red in the lowest byte, both
// integers; the four styles are on when they equal "1"). Fewer than seven
// items, or a size or colour that is not an integer, throw EConvertError.
struct RTextFont {
    std::string family;
    int size = 0;        // points
    uint32_t color = 0;  // 0xRRGGBB
    bool bold = false, italic = false, underline = false, strikeout = false;
    // The platform's font of these (underline and strike-out aside).
    TFontSpec ToFontSpec() const;
};
std::unique_ptr<RTextFont> String_ToFont(std::string_view text);

// --- UTF-16 views of UTF-8 text (positions the system counts in UTF-16 units) ---
// Decodes UTF-8 into UTF-16 code units. A byte that does not start a valid
// sequence stands for itself (as a Windows-1252-free Latin-1 code).
// Appends the UTF-8 form of one code point.
void String_AppendUtf8(std::string& out, char32_t cp);
std::u16string String_Utf8ToUtf16(std::string_view text);
// Encodes UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string String_Utf16ToUtf8(std::u16string_view text);
// Ordinal comparison of two UTF-8 texts unit by unit as UTF-16 code units, a
// prefix sorting first: negative, 0 or positive.
int String_CompareUtf16(std::string_view a, std::string_view b);
