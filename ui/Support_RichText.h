#pragma once
// Rich text for the game information and text splashes: the part of the
// rich-text format that stored documents use, read into paragraphs of
// styled runs, and laid out and painted by our own code.
//
// Read: groups, the font table (\fN names), the colour table (\redN \greenN
// \blueN), \f, \fs (half points), \b, \i, \ul (\ulnone, \b0, ...), \cf,
// \plain, \pard, \par, \line, \tab, \ql \qc \qr \qj (justified is laid out
// as left), \li and \fi (indents in twips), \'hh (Windows-1252), \uN with
// \ucN, the escaped \\ \{ \}, \~ and the named quotes, dashes and bullet.
// Other destinations (\*, stylesheet, info, pictures, objects, headers) are
// skipped; other control words are ignored. A text that does not begin with
// "{\rtf" is plain text: each line a paragraph in the default style.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TFontFace;
struct TBitmap;

struct RRichStyle {
    std::string font = "Arial";
    double size = 12;  // points
    bool bold = false, italic = false, underline = false;
    uint32_t color = 0x000000;  // 0xRRGGBB
    bool operator==(const RRichStyle&) const = default;
};

struct RRichRun {
    std::string text;  // UTF-8
    RRichStyle style;
};

enum class TRichAlign { Left, Center, Right };

struct RRichParagraph {
    std::vector<RRichRun> runs;
    TRichAlign align = TRichAlign::Left;
    int leftIndent = 0;   // pixels
    int firstIndent = 0;  // pixels, added to the first line
    RRichStyle endStyle;  // the style at the paragraph's end (height of an empty line)
};

struct RRichDocument {
    std::vector<RRichParagraph> paragraphs;
};

// Parses a document; `base` is the style of text before any formatting.
// Never fails: unknown or broken parts are skipped.
RRichDocument RichText_Parse(std::string_view text, const RRichStyle& base = {});

// Measures for the layout (a font face per style by default).
struct RRichMetrics {
    std::function<int(const RRichStyle&, std::string_view)> width;
    std::function<int(const RRichStyle&)> ascent;
    std::function<int(const RRichStyle&)> descent;
};
RRichMetrics RichText_FaceMetrics();
TFontFace* RichText_Face(const RRichStyle& style);

struct RRichPiece {
    int x = 0;
    int width = 0;
    std::string text;
    RRichStyle style;
};
struct RRichLine {
    int top = 0, height = 0, baseline = 0;  // baseline counted from top
    std::vector<RRichPiece> pieces;
};
struct RRichLayout {
    std::vector<RRichLine> lines;
    int height = 0;
};

// Lays the document out into lines of at most `width` pixels (words are
// kept whole unless one alone is wider than the line): left, centred or
// right within the width less the indents; a line is as high as its tallest
// style's ascent plus descent.
RRichLayout RichText_Layout(const RRichDocument& doc, int width, const RRichMetrics& metrics);

// Paints a layout with its top-left at (x, y) into the bitmap, clipped to
// [cx0, cx1) x [cy0, cy1).
void RichText_Paint(TBitmap& dst, const RRichLayout& layout, int x, int y, int cx0, int cy0, int cx1, int cy1);
