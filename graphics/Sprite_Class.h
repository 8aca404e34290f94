#pragma once
// CSprite: the animated image of the game. A list of frames (each a TBitmap32
// with its own texture id), an origin, a bounding box and collision masks: one
// mask per frame with separate masks, else one mask for all frames.
//
// Frame index rule: drawing, textures and collisions take a frame index
// modulo the frame count, made non-negative (-1 is the last frame); the image
// getters (GetBitmap, GetWindowsBitmap, GetBoundingBoxImg) reject an index
// outside 0 .. Count() - 1.
//
// Textures are made in the texture table (they need the device); without a
// device a texture id stays -1 and drawing with it does nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/BM32_Bitmap.h"
#include "graphics/BM32_Color.h"
#include "graphics/Sprite_Mask.h"

class CStream;
struct TBitmap;

class CSprite {
public:
    // Magic number of a stand-alone sprite file (".vqspr").
    static constexpr int32_t kFileMagic = 1234321;

    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    int Count() const { return static_cast<int>(i_bitmap.size()); }
    int XOrigin() const { return i_xorig; }
    int YOrigin() const { return i_yorig; }
    void SetXOrigin(int v) { i_xorig = v; }
    void SetYOrigin(int v) { i_yorig = v; }
    const TRect& BoundingBox() const { return i_bbox; }
    void SetBoundingBox(const TRect& r) { i_bbox = r; }
    bool SeparateMasks() const { return i_sepmasks; }
    // The size of frame 0, or 1 without frames.
    int Width() const { return i_bitmap.empty() ? 1 : i_bitmap[0].Width(); }
    int Height() const { return i_bitmap.empty() ? 1 : i_bitmap[0].Height(); }
    int GetWidth() const { return Width(); }
    int GetHeight() const { return Height(); }

    // Frees frames, textures and masks; origin 0, box (0, 0, 0, 0), one mask.
    void Clear();
    // Becomes a copy of spr (box, origin, frames, masks), then new textures.
    void Assign(const CSprite& spr);

    // The sprite record of the game data (version 800). The sprite is cleared
    // first; false only on another version. The box is computed from the
    // masks; textures are made later (Sprite_InitTextures). Throws EReadError
    // when the data end early or a count exceeds the bytes that remain.
    bool LoadFromStream(CStream& str);
    // An image file: ".gif" (any case) through LoadGifFromFile, anything else
    // as a strip; then origin (xo, yo), textures, one precise mask with an
    // automatic box. False when the file is missing or unreadable.
    bool LoadFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo);
    // Every image of a GIF file drawn over a backdrop of the logical screen
    // filled with red 64, green 128, blue 0; the backdrop is filled again after
    // each image unless the image's disposal method is 1 (do not dispose).
    // False, with the sprite unchanged, when the file cannot be read.
    bool LoadGifFromFile(const std::string& fname, bool removeback, bool smooth);
    // An image cut into imgnumb frames side by side (1 when imgnumb <= 0),
    // each width div count wide.
    bool LoadStripFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth);
    // A stand-alone sprite file. False, with the sprite unchanged, when it is
    // missing, unreadable or its magic is wrong; false with the sprite empty
    // when the body is damaged or its version is not 800.
    bool LoadFromSpriteFile(const std::string& fname);
    // One frame from a platform bitmap. removeback: 2 takes the bitmap's alpha
    // as it is, 1 removes the background colour, -1 makes the frame opaque.
    void CreateFromBitmap(const TBitmap* bbb, int removeback, bool smooth, int xo, int yo);
    // Appends a frame from a platform bitmap, stretched to the sprite's size
    // (a sprite without frames takes the bitmap's own size).
    void AddFromBitmap(const TBitmap* bbb, bool removeback, bool smooth);
    // Appends copies of spr's frames stretched to this sprite's size; a sprite
    // without frames takes them at their own size.
    void AddFromSprite(const CSprite& spr);
    // Alpha of frame i from the brightness of spr's frame i mod its count.
    void SetAlphaFromSprite(const CSprite& spr);

    // Rebuilds the masks and the box (see TMask for the arguments).
    void ComputeMask(bool sepmasks, int bbmode, TRect bbox, int kind, int tolerance);
    void ComputeBoundingBox();
    void FreeMask();

    // Frees the old textures, then one preloaded texture per frame; the
    // frames share a texture page where they fit (see Graphics_Texture.h).
    void InitTexture();
    void FreeTexture();
    // The texture id of a frame (frame index rule), -1 without frames.
    int GetTexture(int64_t ind) const;

    // A copy of a frame, owned by the caller; nullptr for a bad index.
    std::unique_ptr<TBitmap32> GetBitmap(int64_t ind) const;
    std::unique_ptr<TBitmap> GetWindowsBitmap(int64_t ind) const;
    // BoundingBox(0) of a frame's image; (0, 0, 0, 0) for a bad index.
    TRect GetBoundingBoxImg(int64_t ind) const;
    // Read access for writers and tests (no index rule: nullptr outside).
    const TBitmap32* Frame(int ind) const;
    const TMask* Mask(int ind) const;
    int MaskCount() const { return static_cast<int>(i_mask.size()); }
    // Appends a frame as it is (no mask or texture change; for the tools).
    void AppendFrame(TBitmap32 frame);

    // Precise collisions of frame img1 placed at (x1, y1) with the sprite's
    // origin; false without frames (and for CheckCollision when spr is nil or
    // has none).
    bool CheckCollision(int64_t img1, const TRect& bb1, int x1, int y1, double scale1x, double scale1y, double angle1,
                        const CSprite* spr, int64_t img2, const TRect& bb2, int x2, int y2, double scale2x,
                        double scale2y, double angle2) const;
    bool CheckCollisionPoint(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley, double angle,
                             int x, int y) const;
    bool CheckCollisionRectangle(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                                 double angle, const TRect& rr) const;
    bool CheckCollisionEllipse(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                               double angle, const TRect& rr) const;
    bool CheckCollisionLine(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley, double angle,
                            int xl, int yl, int xr, int yr) const;

    // Draw variants: nothing without frames; colours are TColor, alpha 0..1,
    // angles in degrees.
    void DrawSimple(int64_t ind, double x, double y) const;
    void DrawSpritePos(int64_t ind, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, double alpha) const;
    void Draw(int64_t ind, double x, double y, double xscale, double yscale, double angle, TColor color,
              double alpha) const;
    void DrawStretched(int64_t ind, double x, double y, double w, double h, TColor color, double alpha) const;
    void DrawPart(int64_t ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                  double yscale, TColor color, double alpha) const;
    void DrawGeneral(int64_t ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                     double yscale, double angle, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const;
    void DrawTiled(int64_t ind, double x, double y, double xscale, double yscale, bool htiled, bool vtiled, double xr,
                   double yr, double wr, double hr, TColor color, double alpha) const;

private:
    // The frame for drawing and collisions (frame index rule); Count() > 0.
    int Wrap(int64_t ind) const;
    const TMask* MaskFor(int64_t ind) const;

    std::vector<TBitmap32> i_bitmap;
    int i_xorig = 0;
    int i_yorig = 0;
    TRect i_bbox{0, 0, 0, 0};
    std::vector<TMask> i_mask;
    bool i_sepmasks = false;
    std::vector<int> i_tex;
};
