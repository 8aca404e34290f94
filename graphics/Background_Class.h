#pragma once
// CBackground: one image for room backgrounds and foregrounds, tiles and free
// drawing: a TBitmap32 (possibly empty) and its texture (-1 for none; a
// background without a texture draws nothing). The origin is always (0, 0).
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Color.h"

class CStream;
struct TBitmap;

class CBackground {
public:
    // Magic number of a stand-alone background file (".vqbck").
    static constexpr int32_t kFileMagic = 1234321;

    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    int Width() const { return i_bitmap.Width(); }
    int Height() const { return i_bitmap.Height(); }
    const TBitmap32& Bitmap() const { return i_bitmap; }

    // Empties the image and frees the texture.
    void Clear();
    // Copies the image of back, then a new texture.
    void Assign(const CBackground& back);
    // The background record (version 710, then the image). Cleared first;
    // false on another version. The texture comes later
    // (Background_InitTextures).
    bool LoadFromStream(CStream& str);
    // An image file, then removeback / smooth, then a new texture; false when
    // the file cannot be read.
    bool LoadFromFile(const std::string& fname, bool removeback, bool smooth);
    // A stand-alone background file. False, unchanged, when it is missing,
    // unreadable or its magic is wrong; false and empty when the body is
    // damaged or its version is not 710.
    bool LoadFromBackgroundFile(const std::string& fname);
    // Takes over a platform bitmap as a picture (alpha test), then as
    // LoadFromFile.
    void CreateFromBitmap(const TBitmap* bbb, bool removeback, bool smooth);
    // w x h of the colour with alpha 255 (empty unless both are positive).
    void CreateColor(int w, int h, TColor col);
    void CreateGradient(int w, int h, TColor col1, TColor col2, int kind);
    void SetAlphaFromBackground(const CBackground& back);
    // Replaces the image as it is (for the tools); no texture change.
    void SetBitmap(TBitmap32 bm) { i_bitmap = std::move(bm); }

    void InitTexture();
    void FreeTexture();
    int GetTexture() const { return i_tex; }
    std::unique_ptr<TBitmap32> GetBitmap() const;
    std::unique_ptr<TBitmap> GetWindowsBitmap() const;

    // Draw variants; colours TColor, alpha 0..1, angles in degrees.
    void DrawSimple(double x, double y) const;
    void Draw(double x, double y, double xscale, double yscale, double angle, TColor color, double alpha) const;
    void DrawStretched(double x, double y, double w, double h, TColor color, double alpha) const;
    void DrawPart(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                  TColor color, double alpha) const;
    void DrawGeneral(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                     double angle, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const;
    void DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr, double yr,
                   double wr, double hr, TColor color, double alpha) const;

private:
    TBitmap32 i_bitmap;
    int i_tex = -1;
};
