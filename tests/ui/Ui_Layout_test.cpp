// Layout arithmetic of the windows beside the game: plain-text wrapping, the
// message box's placement, access keys, the splash picture's fit, and the
// rich-text subset with its line layout (measured with a fixed-pitch fake so
// that positions are exact).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Runner_Splash.h"
#include "ui/Support_Message.h"
#include "ui/Support_RichText.h"
#include "ui/Support_Text.h"

namespace {

// 10 pixels per byte.
int Pitch(std::string_view s) { return static_cast<int>(s.size()) * 10; }

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "[" + l + "]";
    return out;
}

// With Pitch, width 75 holds "one two" (70) but not "one two three" (130). At width 30 "three"
// (50) fits on no line, so it is cut after three characters. Blanks at a break are dropped, and
// width 0 breaks only at line ends.
TEST(TextWrap, BreaksAtBlanksLineEndsAndInsideLongWords) {
    struct Case {
        const char* text;
        int width;
        const char* want;
    } cases[] = {
        {"one two three", 75, "[one two][three]"},
        {"one two three", 130, "[one two three]"},
        {"one two three", 50, "[one][two][three]"},
        {"one two three", 30, "[one][two][thr][ee]"},
        {"abcdefgh", 30, "[abc][def][gh]"},
        {"a\r\nb\rc\nd", 100, "[a][b][c][d]"},
        {"ab   cd", 20, "[ab][cd]"},
        {"", 50, "[]"},
        {"x", 5, "[x]"},                    // one character at least
        {"long words", 0, "[long words]"},  // no width: line ends only
        {"end\r\n", 100, "[end][]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Joined(Text_Wrap(c.text, c.width, Pitch)), c.want) << c.text;
}

TEST(TextWrap, KeepsMultiByteCharactersWhole) {
    // "é" is two bytes: 20 pixels with the fake, so three fit in 60.
    EXPECT_EQ(Joined(Text_Wrap("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 60, Pitch)), "[\xC3\xA9\xC3\xA9\xC3\xA9][\xC3\xA9]");
}

// Automatic size for a 26-pixel label: width 320 with 24-pixel margins leaves a 272 label. Height
// is label + 25 button + 48 = 99, buttons sit 16 above the bottom at 58, and their lefts step by
// 96, an 80-pixel button plus a 16 gap.
TEST(MessageLayout, AutomaticAndFixedPlacement) {
    RMessageLayoutIn in;
    in.labelHeight = 26;
    in.screenWidth = 1280, in.screenHeight = 1024;
    RMessageLayout l = Message_CalculatePositions(in);
    EXPECT_EQ(l.clientWidth, 320);
    EXPECT_EQ(l.labelWidth, 272);
    EXPECT_EQ(l.clientHeight, 26 + 25 + 48);
    EXPECT_EQ(l.buttonTop, 99 - 25 - 16);
    EXPECT_EQ(l.buttonLeft[0], 24);
    EXPECT_EQ(l.buttonLeft[1], 120);
    EXPECT_EQ(l.buttonLeft[2], 216);
    EXPECT_EQ(l.formLeft, (1280 - 320) / 2);
    EXPECT_EQ(l.formTop, (1024 - 99) / 2);

    // A shown edit field adds its 21 height and a 16 gap to the client height, sits that far above
    // the buttons, and is as wide as the label.
    in.editShown = true;
    in.editHeight = 21;
    l = Message_CalculatePositions(in);
    EXPECT_EQ(l.clientHeight, 99 + 21 + 16);
    EXPECT_EQ(l.editTop, l.buttonTop - 21 - 16);
    EXPECT_EQ(l.editWidth, 272);

    // A fixed size of 0 by 0 is automatic, -1 centres; fixed values hold.
    in.editShown = false;
    in.fixedWidth = 0, in.fixedHeight = 0, in.fixedLeft = -1, in.fixedTop = -1;
    EXPECT_EQ(Message_CalculatePositions(in).clientWidth, 320);
    EXPECT_EQ(Message_CalculatePositions(in).clientHeight, 99);
    in.fixedWidth = 400, in.fixedHeight = 200, in.fixedLeft = 0, in.fixedTop = 7;
    l = Message_CalculatePositions(in);
    EXPECT_EQ(l.clientWidth, 400);
    EXPECT_EQ(l.clientHeight, 200);
    EXPECT_EQ(l.buttonTop, 200 - 25 - 16);
    EXPECT_EQ(l.buttonLeft[2], 400 - 80 - 24);
    EXPECT_EQ(l.formLeft, 0);
    EXPECT_EQ(l.formTop, 7);
}

// A trailing ampersand gives no key, so "x&y&" falls back to the character after the earlier
// ampersand.
TEST(MessageLayout, AccessKeyIsAfterTheLastAmpersand) {
    EXPECT_EQ(Message_AccessKey("&Yes"), 'Y');
    EXPECT_EQ(Message_AccessKey("a&b&c"), 'c');
    EXPECT_EQ(Message_AccessKey("ab&"), 0);
    EXPECT_EQ(Message_AccessKey("x&y&"), 'y');
    EXPECT_EQ(Message_AccessKey("none"), 0);
}

// The last argument sets the scale: -1 brings 320 by 240 up to the full 640 by 480, and 1 keeps
// the size and centres it at 160, 120. With 0, 1000 by 100 shrinks to the width, 640 by 64, placed
// (480 - 64) / 2 = 208 down.
TEST(SplashFit, FitsOrScalesAndCentres) {
    RSplashFit f = Splash_Fit(320, 240, 640, 480, -1);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(f.left, 0);
    f = Splash_Fit(320, 240, 640, 480, 1);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.left, 160);
    EXPECT_EQ(f.top, 120);
    f = Splash_Fit(1000, 100, 640, 480, 0);  // fits the width, down
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 64);
    EXPECT_EQ(f.top, 208);
    f = Splash_Fit(3, 3, 10, 10, 0.5);  // 1.5 rounds to even
    EXPECT_EQ(f.width, 2);
}

// --- rich text ---

std::string Shape(const RRichDocument& doc) {
    // Encodes each paragraph as P plus c or r for alignment, and each run as font, twice its size
    // (base 12 shows as 24, matching \fs half-points), flags and a colour. A colour of 0 prints
    // nothing, as after \cf0.
    std::string out;
    for (const RRichParagraph& p : doc.paragraphs) {
        out += "P";
        if (p.align == TRichAlign::Center) out += "c";
        if (p.align == TRichAlign::Right) out += "r";
        out += "{";
        for (const RRichRun& r : p.runs) {
            out += "<" + r.style.font + "," + std::to_string(static_cast<int>(r.style.size * 2));
            if (r.style.bold) out += ",b";
            if (r.style.italic) out += ",i";
            if (r.style.underline) out += ",u";
            if (r.style.color) {
                char c[16];
                std::snprintf(c, sizeof c, ",#%06X", r.style.color);
                out += c;
            }
            out += ">" + r.text;
        }
        out += "}";
    }
    return out;
}

TEST(RichText, ReadsTheStoredSubset) {
    const RRichStyle base{"Arial", 12};
    struct Case {
        const char* rtf;
        const char* shape;
    } cases[] = {
        {"plain\r\nlines", "P{<Arial,24>plain}P{<Arial,24>lines}"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Tahoma;}{\\f1\\froman Times New Roman;}}\\f0\\fs20 Hi \\f1 there\\par}",
         "P{<Tahoma,20>Hi <Times New Roman,20>there}"},
        {"{\\rtf1 \\b bold\\b0  \\i it\\i0  \\ul u\\ulnone  x}",
         "P{<Arial,24,b>bold<Arial,24> <Arial,24,i>it<Arial,24> <Arial,24,u>u<Arial,24> x}"},
        {"{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf1 red\\cf2 blue\\cf0 auto}",
         "P{<Arial,24,#FF0000>red<Arial,24,#0000FF>blue<Arial,24>auto}"},
        {"{\\rtf1\\qc mid\\par\\pard\\qr right\\par\\pard left}",
         "Pc{<Arial,24>mid}Pr{<Arial,24>right}P{<Arial,24>left}"},
        {"{\\rtf1 {\\b in}out}", "P{<Arial,24,b>in<Arial,24>out}"},
        {"{\\rtf1 a\\'e9\\'80 \\u8364? \\uc2\\u8364\\'80\\'80z}",
         "P{<Arial,24>a\xC3\xA9\xE2\x82\xAC \xE2\x82\xAC \xE2\x82\xAC"
         "z}"},
        {"{\\rtf1 \\\\ \\{ \\} x\\~y}", "P{<Arial,24>\\ { } x\xC2\xA0y}"},
        {"{\\rtf1{\\*\\generator Editor;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}text}", "P{<Arial,24>text}"},
        {"{\\rtf1 \\b\\fs32 big\\plain  small}", "P{<Arial,32,b>big<Arial,24> small}"},
        {"{\\rtf1 one\\line two}", "P{<Arial,24>one\ntwo}"},
        {"{\\rtf1 a\\par\\par b}", "P{<Arial,24>a}P{}P{<Arial,24>b}"},
        {"{\\rtf1 unclosed {\\b group", "P{<Arial,24>unclosed <Arial,24,b>group}"},
        {"{\\rtf1 \\unknownword5 kept}", "P{<Arial,24>kept}"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(RichText_Parse(c.rtf, base)), c.shape) << c.rtf;
}

TEST(RichText, DeepNestingAndBrokenInputDoNotCrash) {
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 5000; ++i) deep += "{";
    deep += "x";
    for (int i = 0; i < 5000; ++i) deep += "}";
    deep += "}";
    // Groups 5000 deep parse to the same single run as a flat x.
    EXPECT_EQ(Shape(RichText_Parse(deep)), "P{<Arial,24>x}");
    // Each input ends inside an escape, gives a huge size, closes groups never opened or names a
    // colour past the table; only returning matters.
    for (const char* bad : {"{\\rtf1 \\", "{\\rtf1 \\'", "{\\rtf1 \\'4", "{\\rtf1 \\u", "{\\rtf1 \\fs99999999999 x}",
                            "{\\rtf1 }}}}} x", "{\\rtf1 \\cf77 x}"})
        RichText_Parse(bad);
}

RRichMetrics Fake() {
    RRichMetrics m;
    // Ten pixels a byte, twelve when bold. A line's height is ascent + descent, so size 12 gives
    // 12 + 3 = 15 and size 20 gives 20 + 5 = 25.
    m.width = [](const RRichStyle& s, std::string_view t) { return static_cast<int>(t.size()) * (s.bold ? 12 : 10); };
    m.ascent = [](const RRichStyle& s) { return static_cast<int>(s.size); };
    m.descent = [](const RRichStyle& s) { return static_cast<int>(s.size) / 4; };
    return m;
}

std::string Lines(const RRichLayout& l) {
    std::string out;
    for (const RRichLine& line : l.lines) {
        out += std::to_string(line.top) + "+" + std::to_string(line.height) + ":";
        for (const RRichPiece& p : line.pieces) out += std::to_string(p.x) + "'" + p.text + "' ";
        out += "|";
    }
    return out;
}

TEST(RichText, LaysOutLinesByWordsAlignmentAndTallestStyle) {
    // Words wrap across runs; the bold run measures wider; a line is as tall
    // as its largest size.
    RRichDocument doc =
        RichText_Parse("{\\rtf1 aaa \\b bb\\b0  cc {\\fs40 dd}\\par\\qc mid\\par\\qr end}", {"Arial", 12});
    const RRichLayout l = RichText_Layout(doc, 100, Fake());
    // At width 100, bold "bb" spans 40 to 64 and "cc" ends at 94, leaving no room for "dd" at size
    // 20, which opens a 25-high line. "mid" centres at (100 - 30) / 2 = 35 and "end" right-aligns
    // at 70.
    EXPECT_EQ(Lines(l), "0+15:0'aaa ' 40'bb' 64' ' 74'cc ' |"
                        "15+25:0'dd' |"
                        "40+15:35'mid' |"
                        "55+15:70'end' |");
    EXPECT_EQ(l.height, 70);
    // An empty paragraph keeps the height of its style; a word wider than
    // the line is cut.
    const RRichLayout e =
        RichText_Layout(RichText_Parse("{\\rtf1 \\fs16 \\par abcdefghijkl}", {"Arial", 12}), 50, Fake());
    // Size 8 from \fs16 gives lines of 8 + 2 = 10, even for the empty first paragraph, and the
    // 120-pixel word is cut every 50 pixels, five characters each.
    EXPECT_EQ(Lines(e), "0+10:|10+10:0'abcde' |20+10:0'fghij' |30+10:0'kl' |");
}

}  // namespace
