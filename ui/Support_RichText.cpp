/*
 * Reads rich-text or plain text into paragraphs of styled runs, breaks those into lines of
 * pixel-placed pieces, and paints the lines into a bitmap. RichText_Parse either splits plain text
 * at line ends or runs a one-pass parser that keeps a stack of per-group states and sends each
 * character to the font table, the colour table, a skipped destination or the current paragraph.
 * RichText_Layout cuts each paragraph into word tokens, fills lines using the measuring callbacks
 * (by default the font-face ones from RichText_FaceMetrics), and shifts each line for its indent
 * and alignment. RichText_Paint draws the pieces with the same font faces, clipped.
 */
#include "ui/Support_RichText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "core/Support_Various.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Font.h"

namespace {

// Indents are divided by this with integer division, so \li720 becomes 48 pixels.
constexpr int kTwipsPerPixel = 15;  // 1440 twips per inch at 96 dots per inch
// Limits the state stack: groups nested deeper than this are only counted, and they share the
// innermost stored state.
constexpr int kMaxDepth = 1000;

// Bytes 0x80 to 0x9F are looked up in the table; every other byte maps to the code point of the
// same value.
char32_t Cp1252(unsigned char b) {
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    return b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b;
}

// Formatting state of one group, copied when a group opens and dropped when it closes, so changes
// inside a group end with its closing brace.
struct RState {
    int font = -1;
    double size = -1;
    bool bold = false, italic = false, underline = false;
    int color = 0;
    TRichAlign align = TRichAlign::Left;
    int li = 0, fi = 0;
    int uc = 1;
    // Decides where characters go: into the text, the font table, the colour table, or nowhere.
    enum class Dest { Text, Skip, FontTable, ColorTable } dest = Dest::Text;
};

class TParser {
public:
    TParser(std::string_view text, const RRichStyle& base) : p_text(text), p_base(base) {}

    RRichDocument Run() {
        std::vector<RState> stack{RState{}};
        std::size_t i = 0;
        int skipChars = 0;  // characters after \u still to be skipped
        while (i < p_text.size()) {
            const char c = p_text[i];
            RState& st = stack.back();
            if (c == '{') {
                // When the limit is reached, the brace only raises p_overflow, and matching
                // closing braces lower it before any real pop, so the stack stays balanced.
                if (stack.size() < kMaxDepth) stack.push_back(st);
                else ++p_overflow;
                ++i;
                continue;
            }
            if (c == '}') {
                if (p_overflow > 0) --p_overflow;
                else if (stack.size() > 1) {
                    // A font entry that is closed by its group rather than by ';' still has its
                    // name recorded.
                    if (stack.back().dest == RState::Dest::FontTable && !p_fontName.empty()) EndFont();
                    stack.pop_back();
                }
                ++i;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c == '\\') {
                ++i;
                // A lone backslash at the very end of the text ends parsing.
                if (i >= p_text.size()) break;
                const char n = p_text[i];
                if (std::isalpha(static_cast<unsigned char>(n))) {
                    std::size_t s = i;
                    while (i < p_text.size() && std::isalpha(static_cast<unsigned char>(p_text[i]))) ++i;
                    std::string word(p_text.substr(s, i - s));
                    bool hasArg = false;
                    long arg = 0;
                    std::size_t d = i;
                    if (d < p_text.size() &&
                        (p_text[d] == '-' || std::isdigit(static_cast<unsigned char>(p_text[d])))) {
                        std::size_t e = d + 1;
                        // The argument is limited to at most 10 characters, counting a leading
                        // minus.
                        while (e < p_text.size() && std::isdigit(static_cast<unsigned char>(p_text[e])) && e - d < 10)
                            ++e;
                        // A '-' with no digits after it is not an argument; i stays on it, so the
                        // minus is read later as plain text.
                        if (e > d + (p_text[d] == '-' ? 1 : 0)) {
                            arg = std::strtol(std::string(p_text.substr(d, e - d)).c_str(), nullptr, 10);
                            hasArg = true;
                            i = e;
                        }
                    }
                    // A single space after a control word only delimits it and is dropped, so "\b
                    // bold" yields "bold".
                    if (i < p_text.size() && p_text[i] == ' ') ++i;
                    if (skipChars > 0 && word != "u") {
                        --skipChars;
                        continue;
                    }
                    Word(stack, word, hasArg, arg, skipChars);
                    continue;
                }
                ++i;
                if (n == '\'') {
                    // The escape needs two more characters; if they are not both hex digits, only
                    // the backslash and quote are dropped and the following characters are read as
                    // text.
                    if (i + 1 < p_text.size() + 1 && i + 2 <= p_text.size()) {
                        const std::string hex(p_text.substr(i, 2));
                        char* end = nullptr;
                        const long v = std::strtol(hex.c_str(), &end, 16);
                        if (end == hex.c_str() + 2) {
                            i += 2;
                            if (skipChars > 0) {
                                --skipChars;
                                continue;
                            }
                            Char(st, Cp1252(static_cast<unsigned char>(v)));
                        }
                    }
                    continue;
                }
                if (skipChars > 0) {
                    --skipChars;
                    continue;
                }
                // \* marks the whole current group as skipped. \- produces nothing, and an escaped
                // line end ends the paragraph.
                if (n == '*') st.dest = RState::Dest::Skip;
                else if (n == '~') Char(st, 0xA0);
                else if (n == '_') Char(st, 0x2011);
                else if (n == '-') {
                } else if (n == '\\' || n == '{' || n == '}') Char(st, static_cast<unsigned char>(n));
                else if (n == '\r' || n == '\n') Paragraph(st);
                continue;
            }
            if (skipChars > 0) {
                --skipChars;
                ++i;
                continue;
            }
            // Plain bytes: UTF-8 where they form it, else Windows-1252.
            std::size_t pos = i;
            char32_t cp = Font_NextCodepoint(p_text, pos);
            // A replacement character counts as a bad sequence unless the bytes really are the
            // encoded U+FFFD; in that case only the one byte is taken and read through Cp1252.
            if (cp == 0xFFFD && !(p_text.substr(i, 3) == "\xEF\xBF\xBD")) {
                cp = Cp1252(static_cast<unsigned char>(c));
                pos = i + 1;
            }
            i = pos;
            Char(st, cp);
        }
        // Flushes pending text, and also makes sure the document always has at least one
        // paragraph, even for an empty body.
        if (!p_current.runs.empty() || p_doc.paragraphs.empty()) Paragraph(stack.back());
        return std::move(p_doc);
    }

private:
    RRichStyle Style(const RState& st) const {
        RRichStyle s = p_base;
        // A font number takes effect only when the table gave it a non-empty name; otherwise the
        // base font stays.
        if (auto f = p_fonts.find(st.font); f != p_fonts.end() && !f->second.empty()) s.font = f->second;
        if (st.size > 0) s.size = st.size;
        s.bold = st.bold;
        s.italic = st.italic;
        s.underline = st.underline;
        // \cf0 and any index outside the table keep the base colour.
        if (st.color > 0 && st.color < static_cast<int>(p_colors.size())) s.color = p_colors[st.color];
        return s;
    }

    void Char(const RState& st, char32_t cp) {
        // In the font table, ';' ends the current entry and every other character is added to its
        // name.
        if (st.dest == RState::Dest::FontTable) {
            if (cp == ';') EndFont();
            else String_AppendUtf8(p_fontName, cp);
            return;
        }
        if (st.dest == RState::Dest::ColorTable) {
            if (cp == ';') {
                // For example, \red255\green128\blue0; appends 0xFF8000. Components then reset to
                // 0, so an entry with no values (";" alone) gives black.
                p_colors.push_back(p_red << 16 | p_green << 8 | p_blue);
                p_red = p_green = p_blue = 0;
            }
            return;
        }
        if (st.dest != RState::Dest::Text) return;
        RRichStyle s = Style(st);
        p_current.align = st.align;
        // Alignment and indents come from the state of the latest character, so a change in the
        // middle of a paragraph applies to the whole paragraph.
        p_current.leftIndent = st.li / kTwipsPerPixel;
        p_current.firstIndent = st.fi / kTwipsPerPixel;
        // Consecutive characters with equal styles share one run; a style change starts a new run.
        if (p_current.runs.empty() || !(p_current.runs.back().style == s)) p_current.runs.push_back({"", s});
        String_AppendUtf8(p_current.runs.back().text, cp);
    }

    void EndFont() {
        std::string name = p_fontName;
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // A duplicate font number overwrites the earlier name.
        p_fonts[p_fontNumber] = name;
        p_fontName.clear();
    }

    void Paragraph(const RState& st) {
        // A \par inside a skipped or table destination adds no paragraph.
        if (st.dest != RState::Dest::Text) return;
        p_current.endStyle = Style(st);
        // An empty paragraph has no character to carry the layout state, so it takes that state
        // here, at the moment the paragraph ends.
        if (p_current.runs.empty()) {
            p_current.align = st.align;
            p_current.leftIndent = st.li / kTwipsPerPixel;
            p_current.firstIndent = st.fi / kTwipsPerPixel;
        }
        p_doc.paragraphs.push_back(std::move(p_current));
        p_current = RRichParagraph{};
    }

    void Word(std::vector<RState>& stack, const std::string& w, bool hasArg, long arg, int& skipChars) {
        RState& st = stack.back();
        // A toggle with no argument or a non-zero argument turns the flag on: \b and \b1 set bold,
        // \b0 clears it.
        const bool on = !hasArg || arg != 0;
        if (w == "fonttbl") st.dest = RState::Dest::FontTable;
        else if (w == "colortbl") st.dest = RState::Dest::ColorTable;
        else if (w == "stylesheet" || w == "info" || w == "pict" || w == "object" || w == "header" || w == "footer" ||
                 w == "headerl" || w == "headerr" || w == "footerl" || w == "footerr" || w == "listtable" ||
                 w == "listoverridetable" || w == "rsidtbl" || w == "generator" || w == "themedata" ||
                 w == "colorschememapping" || w == "latentstyles" || w == "datastore" || w == "xmlnstbl" ||
                 w == "mmathPr" || w == "filetbl" || w == "revtbl")
            st.dest = RState::Dest::Skip;
        else if (w == "f") {
            if (st.dest == RState::Dest::FontTable) {
                if (!p_fontName.empty()) EndFont();
                // Inside the font table, \fN begins a new entry and first records any name still
                // pending without a ';'.
                p_fontNumber = static_cast<int>(arg);
            } else {
                st.font = static_cast<int>(arg);
            }
        } else if (w == "red") p_red = static_cast<uint32_t>(std::clamp(arg, 0L, 255L));
        else if (w == "green") p_green = static_cast<uint32_t>(std::clamp(arg, 0L, 255L));
        else if (w == "blue") p_blue = static_cast<uint32_t>(std::clamp(arg, 0L, 255L));
        else if (w == "fs") {
            // The value is in half points, so \fs24 gives 12 points; values outside 1..3200 are
            // ignored.
            if (hasArg && arg > 0 && arg <= 3200) st.size = arg / 2.0;
        } else if (w == "b") st.bold = on;
        else if (w == "i") st.italic = on;
        else if (w == "ul") st.underline = on;
        else if (w == "ulnone") st.underline = false;
        else if (w == "cf") st.color = static_cast<int>(arg);
        else if (w == "plain") {
            st.font = -1;
            st.size = -1;
            st.bold = st.italic = st.underline = false;
            st.color = 0;
        } else if (w == "pard") {
            st.align = TRichAlign::Left;
            st.li = st.fi = 0;
        } else if (w == "ql" || w == "qj") st.align = TRichAlign::Left;
        else if (w == "qc") st.align = TRichAlign::Center;
        else if (w == "qr") st.align = TRichAlign::Right;
        else if (w == "li") st.li = static_cast<int>(std::clamp(arg, 0L, 1000000L));
        else if (w == "fi") st.fi = static_cast<int>(std::clamp(arg, -1000000L, 1000000L));
        else if (w == "par") Paragraph(st);
        else if (w == "line") Char(st, '\n');
        else if (w == "tab") Char(st, '\t');
        else if (w == "uc") st.uc = static_cast<int>(std::clamp(arg, 0L, 10L));
        else if (w == "u") {
            long v = arg < 0 ? arg + 65536 : arg;
            Char(st, static_cast<char32_t>(v >= 0 && v <= 0x10FFFF ? v : 0xFFFD));
            skipChars = st.uc;
        } else if (w == "lquote") Char(st, 0x2018);
        else if (w == "rquote") Char(st, 0x2019);
        else if (w == "ldblquote") Char(st, 0x201C);
        else if (w == "rdblquote") Char(st, 0x201D);
        else if (w == "bullet") Char(st, 0x2022);
        else if (w == "endash") Char(st, 0x2013);
        else if (w == "emdash") Char(st, 0x2014);
    }

    // A view into the caller's text, which must stay valid while Run executes.
    std::string_view p_text;
    RRichStyle p_base;
    RRichDocument p_doc;
    RRichParagraph p_current;
    // Maps font numbers from the font table to their trimmed names.
    std::map<int, std::string> p_fonts;
    int p_fontNumber = 0;
    std::string p_fontName;
    // Colour table entries in order, so \cfN uses entry N.
    std::vector<uint32_t> p_colors;
    uint32_t p_red = 0, p_green = 0, p_blue = 0;
    // Number of opened groups not pushed because of kMaxDepth.
    int p_overflow = 0;
};

// Splits at CR, LF or CRLF, giving one base-style paragraph per line. Empty lines become
// paragraphs with no runs, so "a\n" gives "a" and one empty paragraph.
RRichDocument PlainDocument(std::string_view text, const RRichStyle& base) {
    RRichDocument doc;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n", start);
        RRichParagraph p;
        p.endStyle = base;
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) p.runs.push_back({std::string(line), base});
        doc.paragraphs.push_back(std::move(p));
        if (end == std::string_view::npos) break;
        start = end + 1;
        // A CR followed by LF counts as a single line end.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return doc;
}

// A word of a line: text up to and including its trailing blanks, in one style.
struct RToken {
    std::string text;
    // Points into the paragraph's run, so the paragraph must outlive the tokens.
    const RRichStyle* style;
    bool lineBreak = false;
};

// Breaks each run into words, each keeping its trailing blanks: "ab  cd" gives "ab  " and "cd".
// Leading blanks form a token of their own, and tokens never cross run boundaries.
std::vector<RToken> Tokens(const RRichParagraph& p) {
    std::vector<RToken> out;
    for (const RRichRun& run : p.runs) {
        std::string cur;
        auto flush = [&] {
            if (!cur.empty()) out.push_back({cur, &run.style});
            cur.clear();
        };
        for (std::size_t i = 0; i < run.text.size(); ++i) {
            const char c = run.text[i];
            // A line break (\line) becomes a token of its own that ends the line.
            if (c == '\n') {
                flush();
                out.push_back({"", &run.style, true});
                continue;
            }
            const char put = c == '\t' ? ' ' : c;
            // A word ends only when a non-blank follows a blank; a tab counts as a blank and adds
            // four spaces.
            if (put != ' ' && !cur.empty() && cur.back() == ' ') flush();
            if (c == '\t') cur += "    ";
            else cur += put;
        }
        flush();
    }
    return out;
}

}  // namespace

RRichDocument RichText_Parse(std::string_view text, const RRichStyle& base) {
    // Only text that begins with "{\rtf" is parsed as rich text.
    if (text.substr(0, 5) != "{\\rtf") return PlainDocument(text, base);
    return TParser(text, base).Run();
}

TFontFace* RichText_Face(const RRichStyle& style) {
    return Font_GetFace(style.font, style.size, style.bold, style.italic);
}

RRichMetrics RichText_FaceMetrics() {
    RRichMetrics m;
    // A style for which no face is found measures as zero.
    m.width = [](const RRichStyle& s, std::string_view t) {
        TFontFace* f = RichText_Face(s);
        return f ? f->TextWidth(t) : 0;
    };
    m.ascent = [](const RRichStyle& s) {
        TFontFace* f = RichText_Face(s);
        return f ? f->Ascent() : 0;
    };
    m.descent = [](const RRichStyle& s) {
        TFontFace* f = RichText_Face(s);
        return f ? f->Descent() : 0;
    };
    return m;
}

RRichLayout RichText_Layout(const RRichDocument& doc, int width, const RRichMetrics& m) {
    RRichLayout out;
    int y = 0;
    for (const RRichParagraph& p : doc.paragraphs) {
        std::vector<RToken> tokens = Tokens(p);
        std::size_t t = 0;
        bool first = true;
        // The loop always runs at least once, so an empty paragraph still produces one line.
        do {
            RRichLine line;
            line.top = y;
            // The first-line indent is added only on a paragraph's first line; negative totals
            // clamp to 0, and the available width is at least 1 pixel.
            const int indent = std::max(0, p.leftIndent + (first ? p.firstIndent : 0));
            const int avail = std::max(1, width - indent);
            int x = 0, ascent = 0, descent = 0;
            while (t < tokens.size()) {
                const RToken& tok = tokens[t];
                if (tok.lineBreak) {
                    ascent = std::max(ascent, m.ascent(*tok.style));
                    descent = std::max(descent, m.descent(*tok.style));
                    ++t;
                    break;
                }
                std::string_view word = tok.text;
                std::size_t trimmed = word.size();
                while (trimmed > 0 && word[trimmed - 1] == ' ') --trimmed;
                const int wordWidth = m.width(*tok.style, word.substr(0, trimmed));
                // A word fits if its visible part (without trailing blanks) fits, but x then
                // advances by its full width, blanks included.
                if (x > 0 && x + wordWidth > avail) break;
                if (x == 0 && wordWidth > avail) {
                    // A word wider than the line: as many characters as fit (one at least).
                    std::size_t cut = 0, pos = 0;
                    while (pos < word.size()) {
                        std::size_t next = pos;
                        Font_NextCodepoint(word, next);
                        // Adds whole code points, always keeping the first one, so a single
                        // character wider than the line still takes a line of its own.
                        if (cut > 0 && m.width(*tok.style, word.substr(0, next)) > avail) break;
                        cut = next;
                        pos = next;
                    }
                    RRichPiece piece{x, m.width(*tok.style, word.substr(0, cut)), std::string(word.substr(0, cut)),
                                     *tok.style};
                    ascent = std::max(ascent, m.ascent(*tok.style));
                    descent = std::max(descent, m.descent(*tok.style));
                    line.pieces.push_back(std::move(piece));
                    if (cut < word.size()) {
                        // The rest of the word replaces the token and starts the next line.
                        tokens[t] = RToken{std::string(word.substr(cut)), tok.style};
                    } else {
                        ++t;
                    }
                    break;
                }
                const int full = m.width(*tok.style, word);
                line.pieces.push_back({x, full, tok.text, *tok.style});
                ascent = std::max(ascent, m.ascent(*tok.style));
                descent = std::max(descent, m.descent(*tok.style));
                x += full;
                ++t;
            }
            // A line with no pieces and no line break, as in an empty paragraph, takes its height
            // from the paragraph's end style.
            if (line.pieces.empty() && ascent == 0) {
                ascent = m.ascent(p.endStyle);
                descent = m.descent(p.endStyle);
            }
            // Trailing blanks take no room when placing the line.
            int used = 0;
            if (!line.pieces.empty()) {
                RRichPiece& last = line.pieces.back();
                std::string_view s = last.text;
                std::size_t n = s.size();
                while (n > 0 && s[n - 1] == ' ') --n;
                used = last.x + m.width(last.style, s.substr(0, n));
            }
            int shift = indent;
            // With centring, for example avail 200 and used 120, the shift is indent + 40; right
            // alignment would add 80 instead.
            if (p.align == TRichAlign::Center) shift += std::max(0, (avail - used) / 2);
            else if (p.align == TRichAlign::Right) shift += std::max(0, avail - used);
            for (RRichPiece& piece : line.pieces) piece.x += shift;
            line.baseline = ascent;
            line.height = ascent + descent;
            y += line.height;
            out.lines.push_back(std::move(line));
            first = false;
        } while (t < tokens.size());
    }
    out.height = y;
    return out;
}

void RichText_Paint(TBitmap& dst, const RRichLayout& layout, int x, int y, int cx0, int cy0, int cx1, int cy1) {
    for (const RRichLine& line : layout.lines) {
        const int top = y + line.top;
        // Lines go down the page in order, so the first line starting at or below the clip bottom
        // ends the loop.
        if (top >= cy1) break;
        if (top + line.height <= cy0) continue;
        for (const RRichPiece& piece : line.pieces) {
            TFontFace* f = RichText_Face(piece.style);
            if (!f) continue;
            // Places the text so that the face's ascent meets the line's shared baseline, which
            // lines up different sizes.
            const int ty = top + line.baseline - f->Ascent();
            f->DrawText(dst, x + piece.x, ty, piece.text, piece.style.color, 255, cx0, cy0, cx1, cy1);
            if (piece.style.underline) {
                std::string_view s = piece.text;
                std::size_t n = s.size();
                while (n > 0 && s[n - 1] == ' ') --n;
                // The underline is one opaque pixel row just below the baseline, spanning the
                // piece without its trailing blanks, clipped to both the clip box and the bitmap.
                const int uy = top + line.baseline + 1;
                const int ux1 = x + piece.x + f->TextWidth(s.substr(0, n));
                for (int ux = std::max(x + piece.x, cx0); ux < std::min(ux1, cx1); ++ux)
                    if (uy >= cy0 && uy < cy1 && ux >= 0 && ux < dst.width && uy >= 0 && uy < dst.height)
                        dst.At(ux, uy) = 0xFF000000u | piece.style.color;
            }
        }
    }
}
