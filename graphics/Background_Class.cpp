/*
 * Implements CBackground. Each loader or creator clears the object, fills i_bitmap, applies the
 * optional clean-up in PrepareImage, and then calls InitTexture, so the texture always matches the
 * image it was made from. LoadFromStream and SetBitmap do not make a texture; that is left to a
 * later InitTexture call. FreeTexture sets i_tex back to -1, so it can be called any number of
 * times. The draw methods pass i_tex on with origin (0, 0) and convert angles from degrees to
 * radians.
 */
#include "graphics/Background_Class.h"

#include <filesystem>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/BM32_Misc.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Exception.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;

// Removal runs first so that smoothing can work on the alpha-0 pixels it produced. Smoothing can
// bring an alpha of 32 down to 0, so the colour fill runs last and also covers those pixels. A
// tolerance of 0 removes only the exact colour of the bottom-left pixel.
void PrepareImage(TBitmap32& bm, bool removeback, bool smooth) {
    if (removeback) BM32_RemoveBackground(&bm, 0);
    if (smooth) BM32_SmoothEdges(&bm);
    if (removeback) BM32_FillTransparentColors(&bm);
}

}  // namespace

CBackground::~CBackground() { FreeTexture(); }

void CBackground::Clear() {
    i_bitmap.Clear();
    FreeTexture();
}

void CBackground::Assign(const CBackground& back) {
    // Assigning to itself skips the copy but still rebuilds the texture.
    if (&back != this) i_bitmap.Assign(&back.i_bitmap);
    InitTexture();
}

bool CBackground::LoadFromStream(CStream& str) {
    Clear();
    // The clear comes before the version check, so a record of another version leaves the
    // background empty.
    if (str.ReadInteger() != kVersionBackground) return false;
    i_bitmap.LoadFromStream(str);
    return true;
}

bool CBackground::LoadFromFile(const std::string& fname, bool removeback, bool smooth) {
    Clear();
    if (!i_bitmap.LoadFromImageFile(fname)) return false;
    PrepareImage(i_bitmap, removeback, smooth);
    InitTexture();
    return true;
}

bool CBackground::LoadFromBackgroundFile(const std::string& fname) {
    std::error_code ec;
    // The error_code overload does not throw; a missing file returns false before anything is
    // cleared.
    if (!std::filesystem::is_regular_file(fname, ec)) return false;
    CStream file;
    std::unique_ptr<CStream> body;
    try {
        file.LoadFromFile(fname);
        // The magic is checked before Clear, so a foreign file leaves the current image and
        // texture untouched.
        if (file.ReadInteger() != kFileMagic) return false;
        body = file.ReadStreamC();
    } catch (const Exception&) {
        return false;
    }
    // From here on, every failure leaves the background empty.
    Clear();
    try {
        CStream& s = *body;
        if (s.ReadInteger() != kVersionBackground) return false;
        // These seven fields are read only to move past them; their values are not used.
        s.ReadBoolean();
        for (int i = 0; i < 6; ++i) s.ReadInteger();
        i_bitmap.LoadFromStream(s);
        // Only the colour fill is applied to this image; background removal and smoothing are not.
        BM32_FillTransparentColors(&i_bitmap);
        InitTexture();
        return true;
    } catch (const Exception&) {
        // Clears again to discard a partly loaded bitmap and any texture.
        Clear();
        return false;
    }
}

void CBackground::CreateFromBitmap(const TBitmap* bbb, bool removeback, bool smooth) {
    Clear();
    i_bitmap.Assign(bbb);
    PrepareImage(i_bitmap, removeback, smooth);
    InitTexture();
}

void CBackground::CreateColor(int w, int h, TColor col) {
    Clear();
    // A zero or negative size leaves the image empty, so InitTexture makes no texture.
    if (w > 0 && h > 0) i_bitmap = TBitmap32(w, h, BM32_ColorToColor32(col, 255));
    InitTexture();
}

void CBackground::CreateGradient(int w, int h, TColor col1, TColor col2, int kind) {
    Clear();
    // A null result leaves the background empty.
    if (std::unique_ptr<TBitmap32> g = BM32_CreateGradient(w, h, col1, col2, kind)) i_bitmap = std::move(*g);
    InitTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground& back) {
    if (&back == this) {
        // Copies the image first so that BM32_SetAlphaFromBitmap gets a source separate from the
        // bitmap it changes.
        const TBitmap32 src = back.i_bitmap;
        BM32_SetAlphaFromBitmap(&i_bitmap, &src);
    } else {
        BM32_SetAlphaFromBitmap(&i_bitmap, &back.i_bitmap);
    }
    InitTexture();
}

void CBackground::InitTexture() {
    // Freeing first means rebuilding never leaves the old texture allocated; an empty image keeps
    // i_tex at -1.
    FreeTexture();
    if (i_bitmap.Empty()) return;
    i_tex = GR_Texture_CreateFromBitmap(&i_bitmap);
    GR_Texture_Preload(i_tex);
}

void CBackground::FreeTexture() {
    if (i_tex >= 0) GR_Texture_Free(i_tex);
    i_tex = -1;
}

// Returns a separate copy; changes to it do not reach this background or its texture.
std::unique_ptr<TBitmap32> CBackground::GetBitmap() const { return std::make_unique<TBitmap32>(i_bitmap); }

std::unique_ptr<TBitmap> CBackground::GetWindowsBitmap() const { return i_bitmap.CreateBitmap(); }

void CBackground::DrawSimple(double x, double y) const { GR_Texture_DrawSimple(i_tex, x, y); }

void CBackground::Draw(double x, double y, double xscale, double yscale, double angle, TColor color,
                       double alpha) const {
    GR_Texture_Draw(i_tex, color, 0, 0, x, y, xscale, yscale, angle * kDegToRad, alpha);
}

void CBackground::DrawStretched(double x, double y, double w, double h, TColor color, double alpha) const {
    // The negated tests also reject NaN, and the empty check prevents a division by a zero width.
    // For example, a 64-pixel-wide image stretched to w = 128 is drawn with an x scale of 2.
    if (!(w > 0) || !(h > 0) || i_bitmap.Empty()) return;
    GR_Texture_Draw(i_tex, color, 0, 0, x, y, w / Width(), h / Height(), 0, alpha);
}

void CBackground::DrawPart(double xo, double yo, double w, double h, double x, double y, double xscale, double yscale,
                           TColor color, double alpha) const {
    GR_Texture_DrawPart(i_tex, color, xo, yo, w, h, x, y, xscale, yscale, 0, alpha);
}

void CBackground::DrawGeneral(double xo, double yo, double w, double h, double x, double y, double xscale,
                              double yscale, double angle, TColor c1, TColor c2, TColor c3, TColor c4,
                              double alpha) const {
    GR_Texture_DrawGeneral(i_tex, c1, c2, xo, yo, w, h, x, y, xscale, yscale, angle * kDegToRad, c3, c4, alpha);
}

void CBackground::DrawTiled(double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr,
                            double yr, double wr, double hr, TColor color, double alpha) const {
    GR_Texture_DrawTiled(i_tex, htiled, vtiled, 0, 0, x, y, xscale, yscale, xr, yr, wr, hr, color, alpha);
}
