/*
 * Draws and measures multi-line text in the selected font, with the horizontal and vertical
 * alignment held in file statics. Each operation first resolves the current font, which is the
 * selected font while it exists and otherwise a default font created on first use. It then splits
 * the text into g_lines, views into the shared buffer g_text, wrapping at spaces and hyphens when
 * a width is given. The drawing and measuring functions walk those lines, so any g_lines view
 * stays valid only until the next split. GR_Text_Reset drops the default font and restores the
 * font choice and alignment to their defaults.
 */
#include "graphics/Graphics_Text.h"

#include <cmath>
#include <memory>

#include "core/Support_Various.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_Draw.h"
#include <algorithm>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;

// The default font holds a texture: made on first use, it goes at exit before
// the texture table.
std::unique_ptr<CFont>& DefaultFont() {
    static std::unique_ptr<CFont> font;
    return font;
}
// -1 selects the default font. The id is checked again at every use, so a selected font that no
// longer exists falls back to the default.
int SelectedFont = -1;
// Set by GR_Text_SelectFont; it is null after GR_Text_Reset until the next selection.
CFont* CurrentFont = nullptr;
// 0 puts a line's left edge at x, 1 centres it and 2 puts its right edge there; VAlign does the
// same for the block's top, middle and bottom at y.
int HAlign = 0;
int VAlign = 0;

CFont& Current() {
    GR_Text_SelectFont();
    return *CurrentFont;
}

// The text of the operation under way and its lines, as views into it. They
// are reused, so that text allocates nothing once they have grown.
std::string g_text;
// Views into g_text, valid until the next split overwrites it.
std::vector<std::string_view> g_lines;
std::vector<std::string_view> g_words;

// Splits a line into words, each up to and including the next space or hyphen.
void Words(std::string_view line, std::vector<std::string_view>& out) {
    // Example: "well-known fact" gives "well-", "known " and "fact", each with its separator, so
    // the measured widths include it.
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == ' ' || line[i] == '-') {
            out.push_back(line.substr(start, i + 1 - start));
            start = i + 1;
        }
    if (start < line.size()) out.push_back(line.substr(start));
}

// The lines of a text in the current font into g_lines (see GR_Text_SplitLines).
const CFont& SplitLines(std::string_view str, int64_t w) {
    const CFont& font = Current();
    String_HashToLineBreak(str, g_text);
    // A line feed after a carriage return goes; any other becomes one.
    std::size_t out = 0;
    char prev = 0;
    for (const char c : g_text) {
        const char was = prev;
        prev = c;
        if (c == '\n' && was == '\r') continue;
        g_text[out++] = c == '\n' ? '\r' : c;
    }
    g_text.resize(out);
    g_lines.clear();
    const std::string_view text(g_text);
    std::size_t start = 0;
    // A trailing "\r" adds no empty last line, and an empty text gives no lines; "a\r\rb" gives
    // "a", "" and "b".
    while (start < text.size()) {
        std::size_t end = text.find('\r', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A negative w turns wrapping off; empty lines are kept as they are.
        if (w < 0 || line.empty()) {
            g_lines.push_back(line);
            continue;
        }
        Words(line, g_words);
        // The running width of the line grows word by word; a wrapped line is
        // the words from its first to its last, as they stand in the text.
        for (std::size_t i = 0; i < g_words.size();) {
            const char* first = g_words[i].data();
            int64_t width = font.TextWidth(g_words[i]);
            std::size_t last = i++;
            // The first word is always taken, so a word wider than w gets a line of its own.
            // Example with w 100 and word widths 40, 50 and 30: 40 + 50 = 90 fits, and adding 30
            // would make 120, so the third word starts the next line.
            while (i < g_words.size() && width < w) {
                const int64_t next = font.TextWidth(g_words[i]);
                if (width + next > w) break;
                width += next;
                last = i++;
            }
            // The line runs from the first word's start to the last word's end, including that
            // word's trailing space or hyphen.
            g_lines.emplace_back(first, static_cast<std::size_t>(g_words[last].data() + g_words[last].size() - first));
        }
    }
    return font;
}

// A negative sep means the height of "M".
int64_t LineSep(const CFont& font, int64_t sep) { return sep < 0 ? font.TextHeight("M") : sep; }

void DrawPlain(double x, double y, std::string_view str, int64_t sep, int64_t w, bool gradient, TColor c1, TColor c2,
               TColor c3, TColor c4, double alpha) {
    const CFont& font = SplitLines(str, w);
    const int64_t lineSep = LineSep(font, sep);
    const int64_t n = static_cast<int64_t>(g_lines.size());
    const int64_t px = GR_Text_Place(x);
    int64_t top = GR_Text_Place(y);
    // Example: 3 lines with a separation of 20 lift the top by 30 when centred and by 60 when
    // aligned to the bottom.
    if (VAlign == 1) top -= (n * lineSep) / 2;
    if (VAlign == 2) top -= n * lineSep;
    // Gradient drawing uses the given colours and alpha; plain drawing uses the current draw
    // colour and alpha.
    const TColor col = gradient ? c1 : GR_Draw_GetColor();
    const double a = gradient ? alpha : GR_Draw_GetAlpha();
    for (const std::string_view line : g_lines) {
        int64_t left = px;
        if (HAlign != 0) {
            const int64_t width = font.TextWidth(line);
            left -= HAlign == 1 ? width / 2 : width;
        }
        if (gradient) font.Draw_String_Color(double(left), double(top), line, c1, c2, c3, c4, a);
        else font.Draw_String(double(left), double(top), line, col, a);
        top += lineSep;
    }
}

void DrawTransformed(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale, double yscale,
                     double angle, bool gradient, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) {
    const CFont& font = SplitLines(str, w);
    const int64_t lineSep = LineSep(font, sep);
    const double n = static_cast<double>(g_lines.size());
    const double a = angle * kDegToRad;
    const double ca = std::cos(a), sa = std::sin(a);
    // Each line moves by lineSep * yscale along the direction rotated by the angle: at 0 degrees
    // the step is (0, lineSep * yscale).
    const double stepx = double(lineSep) * yscale * sa;
    const double stepy = double(lineSep) * yscale * ca;
    double sx = double(GR_Text_Place(x));
    double sy = double(GR_Text_Place(y));
    if (VAlign == 1) {
        sx -= std::nearbyint(n * stepx / 2);
        sy -= std::nearbyint(n * stepy / 2);
    } else if (VAlign == 2) {
        sx -= std::nearbyint(n * stepx);
        sy -= std::nearbyint(n * stepy);
    }
    const TColor col = gradient ? c1 : GR_Draw_GetColor();
    const double al = gradient ? alpha : GR_Draw_GetAlpha();
    for (const std::string_view line : g_lines) {
        double o = 0;
        if (HAlign != 0) {
            const double width = font.TextWidth(line);
            o = HAlign == 1 ? -std::nearbyint(xscale * width / 2) : -std::nearbyint(xscale * width);
        }
        // The alignment offset runs along the rotated baseline (cos a, -sin a), so rotated lines
        // are aligned along their own direction.
        const double lx = sx + o * ca, ly = sy - o * sa;
        if (gradient) font.Draw_String_Transformed_Color(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, al);
        else font.Draw_String_Transformed(lx, ly, line, xscale, yscale, angle, col, al);
        sx += stepx;
        sy += stepy;
    }
}

}  // namespace

// Rounds down, allowing 0.001 of slack away from zero: 2.9995 gives 3, 2.5 gives 2 and -2.5 gives
// -3. NaN gives 0, and values out of range are clamped to the int64 limits.
int64_t GR_Text_Place(double v) {
    if (std::isnan(v)) return 0;
    const double f = v >= 0 ? std::floor(v + 0.001) : std::floor(v - 0.001);
    if (f >= 9.2e18) return INT64_MAX;
    if (f <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(f);
}

void GR_Text_CreateDefaultFont() {
    if (DefaultFont()) return;
    DefaultFont() = std::make_unique<CFont>();
    DefaultFont()->CreateFont("Arial", 12, false, false, 32, 127);
}

void GR_Text_SelectFont() {
    if (Font_Exists(SelectedFont)) {
        CurrentFont = Font_Get(SelectedFont);
        return;
    }
    GR_Text_CreateDefaultFont();
    CurrentFont = DefaultFont().get();
}

CFont* GR_Text_GetFont() {
    GR_Text_SelectFont();
    return CurrentFont;
}

// An id that does not exist selects the default font and creates it at once.
void GR_Text_SetFont(int64_t ind) {
    if (Font_Exists(ind)) {
        SelectedFont = static_cast<int>(ind);
    } else {
        SelectedFont = -1;
        GR_Text_CreateDefaultFont();
    }
}

int GR_Text_GetSelectedFont() { return SelectedFont; }
// Any value other than 1 or 2 means 0.
void GR_Text_SetHAlign(int64_t a) { HAlign = (a == 1 || a == 2) ? static_cast<int>(a) : 0; }
void GR_Text_SetVAlign(int64_t a) { VAlign = (a == 1 || a == 2) ? static_cast<int>(a) : 0; }
int GR_Text_GetHAlign() { return HAlign; }
int GR_Text_GetVAlign() { return VAlign; }

void GR_Text_Reset() {
    // The default font is freed here and created again on its next use.
    DefaultFont().reset();
    CurrentFont = nullptr;
    SelectedFont = -1;
    HAlign = 0;
    VAlign = 0;
}

void GR_Text_SplitLines(std::string_view str, int64_t w, std::vector<std::string>& list) {
    SplitLines(str, w);
    // Copied into strings so that the list outlives the shared buffers.
    list.assign(g_lines.begin(), g_lines.end());
}

int64_t GR_Text_Width(std::string_view str, int64_t, int64_t w) {
    const CFont& font = SplitLines(str, w);
    int64_t best = 1;
    // The widest line, but at least 1, even for an empty text.
    for (const std::string_view line : g_lines) best = std::max<int64_t>(best, font.TextWidth(line));
    return best;
}

int64_t GR_Text_Height(std::string_view str, int64_t sep, int64_t w) {
    const CFont& font = SplitLines(str, w);
    if (g_lines.empty()) return 1;
    const int64_t h = font.TextHeight("M");
    // One "M" height plus one separation for each further line, e.g. 3 lines, separation 20 and
    // "M" height 15 give 15 + 40 = 55.
    return h + LineSep(font, sep) * static_cast<int64_t>(g_lines.size() - 1);
}

void GR_Text_Draw(double x, double y, std::string_view str, int64_t sep, int64_t w) {
    DrawPlain(x, y, str, sep, w, false, 0, 0, 0, 0, 1);
}

void GR_Text_DrawTransformed(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale,
                             double yscale, double angle) {
    DrawTransformed(x, y, str, sep, w, xscale, yscale, angle, false, 0, 0, 0, 0, 1);
}

void GR_Text_DrawColor(double x, double y, std::string_view str, int64_t sep, int64_t w, TColor c1, TColor c2,
                       TColor c3, TColor c4, double alpha) {
    DrawPlain(x, y, str, sep, w, true, c1, c2, c3, c4, alpha);
}

void GR_Text_DrawTransformedColor(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale,
                                  double yscale, double angle, TColor c1, TColor c2, TColor c3, TColor c4,
                                  double alpha) {
    DrawTransformed(x, y, str, sep, w, xscale, yscale, angle, true, c1, c2, c3, c4, alpha);
}
