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
int SelectedFont = -1;
CFont* CurrentFont = nullptr;
int HAlign = 0;
int VAlign = 0;

CFont& Current() {
    GR_Text_SelectFont();
    return *CurrentFont;
}

int64_t LineSep(const CFont& font, int64_t sep) { return sep < 0 ? font.TextHeight("M") : sep; }

// Splits a line into words, each up to and including the next space or hyphen.
void Words(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == ' ' || line[i] == '-') {
            out.push_back(line.substr(start, i + 1 - start));
            start = i + 1;
        }
    if (start < line.size()) out.push_back(line.substr(start));
}

struct RLines {
    const CFont* font;
    std::vector<std::string> lines;
    int64_t sep;
};

RLines Layout(std::string_view str, int64_t sep, int64_t w) {
    RLines r;
    GR_Text_SplitLines(str, w, r.lines);
    r.font = CurrentFont;
    r.sep = LineSep(*r.font, sep);
    return r;
}

void DrawPlain(double x, double y, std::string_view str, int64_t sep, int64_t w, bool gradient, TColor c1, TColor c2,
               TColor c3, TColor c4, double alpha) {
    const RLines r = Layout(str, sep, w);
    const int64_t n = static_cast<int64_t>(r.lines.size());
    const int64_t px = GR_Text_Place(x);
    int64_t top = GR_Text_Place(y);
    if (VAlign == 1) top -= (n * r.sep) / 2;
    if (VAlign == 2) top -= n * r.sep;
    const TColor col = gradient ? c1 : GR_Draw_GetColor();
    const double a = gradient ? alpha : GR_Draw_GetAlpha();
    for (const std::string& line : r.lines) {
        int64_t left = px;
        if (HAlign != 0) {
            const int64_t width = r.font->TextWidth(line);
            left -= HAlign == 1 ? width / 2 : width;
        }
        if (gradient) r.font->Draw_String_Color(double(left), double(top), line, c1, c2, c3, c4, a);
        else r.font->Draw_String(double(left), double(top), line, col, a);
        top += r.sep;
    }
}

void DrawTransformed(double x, double y, std::string_view str, int64_t sep, int64_t w, double xscale, double yscale,
                     double angle, bool gradient, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) {
    const RLines r = Layout(str, sep, w);
    const double n = static_cast<double>(r.lines.size());
    const double a = angle * kDegToRad;
    const double ca = std::cos(a), sa = std::sin(a);
    const double stepx = double(r.sep) * yscale * sa;
    const double stepy = double(r.sep) * yscale * ca;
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
    for (const std::string& line : r.lines) {
        double o = 0;
        if (HAlign != 0) {
            const double width = r.font->TextWidth(line);
            o = HAlign == 1 ? -std::nearbyint(xscale * width / 2) : -std::nearbyint(xscale * width);
        }
        const double lx = sx + o * ca, ly = sy - o * sa;
        if (gradient) r.font->Draw_String_Transformed_Color(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, al);
        else r.font->Draw_String_Transformed(lx, ly, line, xscale, yscale, angle, col, al);
        sx += stepx;
        sy += stepy;
    }
}

}  // namespace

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

void GR_Text_SetFont(int64_t ind) {
    if (Font_Exists(ind)) {
        SelectedFont = static_cast<int>(ind);
    } else {
        SelectedFont = -1;
        GR_Text_CreateDefaultFont();
    }
}

int GR_Text_GetSelectedFont() { return SelectedFont; }
void GR_Text_SetHAlign(int64_t a) { HAlign = (a == 1 || a == 2) ? static_cast<int>(a) : 0; }
void GR_Text_SetVAlign(int64_t a) { VAlign = (a == 1 || a == 2) ? static_cast<int>(a) : 0; }
int GR_Text_GetHAlign() { return HAlign; }
int GR_Text_GetVAlign() { return VAlign; }

void GR_Text_Reset() {
    DefaultFont().reset();
    CurrentFont = nullptr;
    SelectedFont = -1;
    HAlign = 0;
    VAlign = 0;
}

void GR_Text_SplitLines(std::string_view str, int64_t w, std::vector<std::string>& list) {
    list.clear();
    const CFont& font = Current();
    const std::string text = String_HashToLineBreak(str);
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (i > 0 && text[i - 1] == '\r') continue;
            joined += '\r';
        } else {
            joined += text[i];
        }
    }
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < joined.size()) {
        std::size_t end = joined.find('\r', start);
        if (end == std::string::npos) end = joined.size();
        const std::string_view line = std::string_view(joined).substr(start, end - start);
        start = end + 1;
        if (w < 0 || line.empty()) {
            list.emplace_back(line);
            continue;
        }
        Words(line, words);
        // The running width of the line grows word by word.
        for (std::size_t i = 0; i < words.size();) {
            std::string out(words[i]);
            int64_t width = font.TextWidth(words[i]);
            ++i;
            while (i < words.size() && width < w) {
                const int64_t next = font.TextWidth(words[i]);
                if (width + next > w) break;
                out += words[i];
                width += next;
                ++i;
            }
            list.push_back(std::move(out));
        }
    }
}

int64_t GR_Text_Width(std::string_view str, int64_t, int64_t w) {
    std::vector<std::string> lines;
    GR_Text_SplitLines(str, w, lines);
    int64_t best = 1;
    for (const auto& line : lines) best = std::max<int64_t>(best, CurrentFont->TextWidth(line));
    return best;
}

int64_t GR_Text_Height(std::string_view str, int64_t sep, int64_t w) {
    std::vector<std::string> lines;
    GR_Text_SplitLines(str, w, lines);
    if (lines.empty()) return 1;
    const int64_t h = CurrentFont->TextHeight("M");
    return h + LineSep(*CurrentFont, sep) * static_cast<int64_t>(lines.size() - 1);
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
