#pragma once
// The words of an atlas font kept as one picture each, so that a line of
// text costs the device one quad per word drawn before instead of one per
// glyph. The texture holding them is the font's atlas with room below it:
// glyphs of words not kept draw from the same texture, so a line stays one
// run of quads.
//
// A word is kept when it is drawn again in a later frame (a number that
// changes every frame is never kept), and only when no two of its glyphs
// show at one texel: the picture is then the glyphs' texels side by side with
// clear texels around them, which leave the destination as it was under the
// blend modes where a clear texel shows nothing (GR_Texture_ClearShowsNothing).
// Kept words are used only where every pixel centre falls on a texel centre
// (Font_WholePixels), so each pixel takes the very texel it takes when the
// glyphs are drawn one by one.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CFont;

struct RFontWord {
    int left = 0, top = 0, width = 0, height = 0;  // the picture in the texture
    int dx = 0, dy = 0;                            // its corner from the pen where the word begins
    int advance = 0;                               // the glyphs' advances together
};

class CFontWords {
public:
    explicit CFontWords(const CFont& font) : w_font(font) {}
    ~CFontWords();
    CFontWords(const CFontWords&) = delete;
    CFontWords& operator=(const CFontWords&) = delete;

    // The texture (made on first use); -1 when there is none.
    int Texture();
    // To be called before each line is laid out (nothing of the font's
    // drawn from this texture waiting to be sent).
    void BeginLine();
    // The kept word (bytes of the font's code page) into `out`; false when
    // it is not kept. Texture() first.
    bool Find(std::string_view word, RFontWord& out);
    // How many words are kept as pictures now.
    std::size_t Kept() const;

    // Room below the atlas for kept words, and the longest word kept.
    static constexpr int kAreaHeight = 512, kMinWidth = 1024, kLongestWord = 40;

private:
    struct RHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using TWordMap = std::unordered_map<std::string, RFontWord, RHash, std::equal_to<>>;
    bool Keep(std::string_view word, RFontWord& out);
    bool Place(int w, int h, int& x, int& y);
    void Forget();  // every kept word, and their pictures

    const CFont& w_font;
    int w_tex = -1;
    int w_width = 0, w_height = 0;
    TWordMap w_kept;
    // Words drawn in one frame so far, with the frame (the device's presents).
    std::unordered_map<std::string, uint64_t, RHash, std::equal_to<>> w_seen;
    // Shelves of the free area: the current row's top, height and next free column.
    int w_rowTop = 0, w_rowHeight = 0, w_rowX = 0;
    bool w_full = false;             // a word found no room
    std::vector<uint32_t> w_pixels;  // a picture being sent
};

// Whether text drawn at (x, y) now puts every pixel centre on a texel centre:
// a whole-pixel position under a transform that only moves by whole pixels.
bool Font_WholePixels(double x, double y);
