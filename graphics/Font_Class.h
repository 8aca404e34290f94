#pragma once
// CFont: a font resource that turns text into textured quads. An atlas font
// holds the glyphs of one system font as an 8-bit alpha atlas with metrics per
// character code (stored in the game data, or rasterised at run time); a
// sprite font maps consecutive character codes to the frames of a sprite.
//
// Text is first converted to the font's Windows code page; each resulting byte
// is one glyph index 0..255. Codes outside first..last draw nothing and
// advance like the space (or the first code when the space is not covered).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/BM32_Color.h"

class CStream;
class CFontWords;

// The Windows code page of a character set (1252 for ANSI and for any set
// without a code page of its own, including the default set 1).
int Font_CodePageOfCharset(int charset);
// UTF-8 text converted into a code page; characters the code page lacks
// become its default character "?".
std::string Font_ConvertToCodePage(std::string_view utf8, int codepage);
// The same into `out` (replaced), whose memory is reused.
void Font_ConvertToCodePage(std::string_view utf8, int codepage, std::string& out);
// The Unicode character of one byte of a code page; 0 when the byte is not a
// character by itself there (undefined, or a lead byte of a double-byte code).
uint32_t Font_CodePageByteToUnicode(uint8_t byte, int codepage);

class CFont;
// The text converted into the font's code page (one byte per glyph index).
std::string Font_ConvertString(std::string_view str, const CFont& font);

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    const std::string& Name() const { return s_name; }
    int Size() const { return s_size; }
    bool Bold() const { return s_bold; }
    bool Italic() const { return s_italic; }
    int Charset() const { return s_charset; }
    int AntiAlias() const { return s_AntiAlias; }
    int First() const { return s_first; }
    int Last() const { return s_last; }
    int SpriteIndex() const { return s_spr; }
    int CodePage() const { return Font_CodePageOfCharset(s_charset); }
    int FontHeight() const { return s_FontHeight; }
    int AtlasWidth() const { return s_bw; }
    int AtlasHeight() const { return s_bh; }
    const std::vector<uint8_t>& AtlasBytes() const { return s_bytes; }
    int GetTexture() const { return s_tex; }
    // How many words are kept as pictures (Font_Words.h).
    std::size_t WordsKept() const;
    bool IsSpriteFont() const { return s_spr >= 0; }

    // Metrics of a character code (0 outside 0..255).
    struct RGlyphCell {
        int x, y, w, h, shift, offset;
    };
    RGlyphCell Cell(int c) const;

    // An atlas font rasterised from the installed system font (first bounded
    // to 0..255, last lowered to 255; character set 1, antialiasing 3), with
    // its texture.
    // The tools that make game data may give another character set and level.
    void CreateFont(const std::string& name, int size, bool bold, bool italic, int first, int last, int charset = 1,
                    int antialias = 3);
    // A sprite font: code first + i is frame i of sprite ind. With prop, each
    // glyph is the visible part of its frame; a frame with no visible pixel
    // advances by the sprite's width + sep. Nothing but a cleared font when
    // the sprite does not exist.
    void CreateFromSprite(int ind, int first, bool prop, int sep);
    // Name empty, size 12, plain, range 32..128, no sprite, character set 1,
    // antialiasing 3, no atlas, no texture; the metrics stay.
    void Clear();
    // Clear, then a copy of obj (nullptr: stays cleared); then InitTexture.
    void Assign(const CFont* obj);
    // The font record (version 800); Clear first; false on another version.
    // Throws EReadError when the data end early or the atlas size exceeds its
    // bytes.
    bool LoadFromStream(CStream& str);
    // Writes the same record (for the tools that make game data).
    void SaveToStream(CStream& str) const;

    // The atlas texture (white, the atlas bytes as alpha) of an atlas font
    // with a name; sprite fonts have none.
    void InitTexture();
    void FreeTexture();

    // One line of text. Colours are TColor, alpha 0..1, angles in degrees.
    void Draw_String(double x, double y, std::string_view str, TColor col, double alpha) const;
    void Draw_String_Transformed(double x, double y, std::string_view str, double xsc, double ysc, double angle,
                                 TColor col, double alpha) const;
    void Draw_String_Color(double x, double y, std::string_view str, TColor c1, TColor c2, TColor c3, TColor c4,
                           double alpha) const;
    void Draw_String_Transformed_Color(double x, double y, std::string_view str, double xsc, double ysc, double angle,
                                       TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const;
    // Sum of the advances of the converted text.
    int TextWidth(std::string_view str) const;
    // The font's height, whatever the text.
    int TextHeight(std::string_view) const { return s_FontHeight; }
    // The advance of byte c.
    int GetShift(int c) const;
    // The text converted to the font's code page.
    std::string Convert(std::string_view str) const { return Font_ConvertToCodePage(str, CodePage()); }

    // Atlas size for a list of (w, h) cells packed in rows with the given gaps:
    // halving from 2048 x 2048, height first, while everything still fits.
    static void ComputeAtlasSize(const std::vector<std::pair<int, int>>& cells, int gapx, int gapy, int& width,
                                 int& height);

private:
    friend class CFontWords;
    void CreateIt();
    void DrawLine(double x, double y, std::string_view str, double xsc, double ysc, double angle, bool transformed,
                  bool gradient, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const;

    std::string s_name;
    int s_size = 12;
    bool s_bold = false;
    bool s_italic = false;
    int s_charset = 1;
    int s_AntiAlias = 3;
    int s_first = 32;
    int s_last = 128;
    int s_spr = -1;
    std::array<int, 256> s_x{}, s_y{}, s_w{}, s_h{}, s_shift{}, s_offset{};
    // The part of each glyph's cell that shows (GR_Texture_ShownPart), made
    // with the texture.
    std::array<std::array<int, 4>, 256> s_shown{};
    int s_bw = 0;
    int s_bh = 0;
    std::vector<uint8_t> s_bytes;
    int s_tex = -1;
    int s_FontHeight = 0;
    // Words kept as pictures (Font_Words.h), made when first wanted.
    mutable std::unique_ptr<CFontWords> s_words;
};
