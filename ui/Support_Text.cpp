/*
 * Splits text at CR, LF or CR LF and wraps each piece to a pixel width with a caller-given
 * measure, appending every line to one output vector. Text_WrapFace only supplies a font measure.
 * Rectangle fills are cut to the bitmap, and the close box is built from such fills.
 */
#include "ui/Support_Text.h"

#include <algorithm>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Font.h"

namespace {

// The byte length of the UTF-8 character at `pos`.
std::size_t CharLength(std::string_view s, std::size_t pos) {
    std::size_t p = pos;
    Font_NextCodepoint(s, p);
    return p - pos;
}

void WrapLine(std::string_view line, int width, const std::function<int(std::string_view)>& measure,
              std::vector<std::string>& out) {
    // A line that fits, or any line when width is below 1, is kept whole; this covers an empty
    // line.
    if (width < 1 || measure(line) <= width) {
        out.emplace_back(line);
        return;
    }
    std::size_t start = 0;
    while (start < line.size()) {
        // The longest prefix from start that fits, in whole characters.
        std::size_t fit = start, lastBlank = std::string_view::npos;
        // The prefix grows one UTF-8 character at a time, so a break never splits a multibyte
        // sequence. lastBlank records the last blank inside the fitting prefix.
        while (fit < line.size()) {
            const std::size_t next = fit + CharLength(line, fit);
            if (measure(line.substr(start, next - start)) > width) break;
            if (line[fit] == ' ') lastBlank = fit;
            fit = next;
        }
        if (fit >= line.size()) {
            out.emplace_back(line.substr(start));
            return;
        }
        // With one pixel per character and width 5, "aaa bbb ccc" gives fit 5 and lastBlank 3, so
        // "aaa" is emitted. After that come "bbb", then "ccc", which fits whole.
        std::size_t end = fit;
        // The break falls at a blank at fit, else at the last inner blank, else mid-word at fit. A
        // blank at start is skipped because it would give an empty line.
        if (line[fit] == ' ') {
            end = fit;
        } else if (lastBlank != std::string_view::npos && lastBlank > start) {
            end = lastBlank;
        } else if (fit == start) {
            // A single character wider than the width is still taken alone, so the loop always
            // advances.
            end = start + CharLength(line, start);
        }
        std::size_t trimmed = end;
        while (trimmed > start && line[trimmed - 1] == ' ') --trimmed;
        out.emplace_back(line.substr(start, trimmed - start));
        start = end;
        while (start < line.size() && line[start] == ' ') ++start;
    }
}

}  // namespace

std::vector<std::string> Text_Wrap(std::string_view text, int width,
                                   const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of("\r\n", start);
        WrapLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), width,
                 measure, out);
        if (end == std::string_view::npos) break;
        start = end + 1;
        // CR LF counts as one break, and a trailing line end yields a final empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return out;
}

std::vector<std::string> Text_WrapFace(std::string_view text, int width, TFontFace* face) {
    // Without a face, width 0 leaves only the line-end breaks.
    if (!face) return Text_Wrap(text, 0, [](std::string_view) { return 0; });
    return Text_Wrap(text, width, [face](std::string_view s) { return face->TextWidth(s); });
}

void Text_FillRect(TBitmap& b, int x0, int y0, int x1, int y1, unsigned argb) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    // An inverted rectangle, or one wholly outside the bitmap, leaves the loops empty.
    x1 = std::min(x1, b.width), y1 = std::min(y1, b.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) b.At(x, y) = argb;
}

void Text_PaintCloseBox(TBitmap& b, int x, int y, int size) {
    Text_FillRect(b, x, y, x + size, y + size, 0xFF404040u);
    Text_FillRect(b, x + 1, y + 1, x + size - 1, y + size - 1, 0xFFE8E8E8u);
    // The cross: two diagonals two pixels wide, inset by a quarter.
    const int in = size / 4;
    // For size 24, in is 6, so twelve steps paint each diagonal as 2x1 blocks.
    for (int i = in; i < size - in; ++i) {
        Text_FillRect(b, x + i, y + i, x + i + 2, y + i + 1, 0xFF202020u);
        Text_FillRect(b, x + size - i - 2, y + i, x + size - i, y + i + 1, 0xFF202020u);
    }
}
