/*
 * Implements CSprite, whose frames come from the game data stream, from image files (GIF
 * animations or horizontal strips), from stand-alone sprite files or from platform bitmaps. The
 * loaders fill i_bitmap and reset i_tex to -1 per frame. The file and bitmap entry points then
 * build textures with InitTexture and masks with ComputeMask. ComputeMask also recomputes i_bbox,
 * so frame changes need ComputeMask, and InitTexture before drawing. Drawing and collision calls
 * wrap the frame index through Wrap, then hand the texture id or mask, plus the sprite origin, to
 * the texture layer or to TMask.
 */
#include "graphics/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/BM32_Misc.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Image.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180;
// The colour the GIF backdrop is filled with: red 64, green 128, blue 0.
constexpr uint32_t kGifBackdrop = 0xFF408000u;
// Every stored TBitmap32 record holds at least its version and size.
constexpr int64_t kMinBitmapRecord = 12;

// Compares case-insensitively: "Anim.GIF" yields ".GIF", which is lowered to ".gif". A name
// without an extension gives an empty string and matches nothing.
bool HasExtension(const std::string& fname, const char* ext) {
    std::string e = std::filesystem::path(fname).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ext;
}

// Background removal runs first, then edge smoothing on its result. Transparent colours are filled
// last, and only when removal ran.
void PrepareFrame(TBitmap32& frame, bool removeback, bool smooth) {
    if (removeback) BM32_RemoveBackground(&frame, 0);
    if (smooth) BM32_SmoothEdges(&frame);
    if (removeback) BM32_FillTransparentColors(&frame);
}

// Reads a frame count and checks it against the bytes that remain.
int32_t ReadFrameCount(CStream& str) {
    const int32_t n = str.ReadInteger();
    // Each frame needs at least kMinBitmapRecord bytes, so with 100 bytes left at most 8 frames
    // can follow. A larger or negative count is rejected before any resize can act on it.
    if (n < 0 || n > str.Remaining() / kMinBitmapRecord) throw EReadError("Bad frame count");
    return n;
}

}  // namespace

// Releases the texture-table ids; frames and masks go with their vectors.
CSprite::~CSprite() { FreeTexture(); }

void CSprite::Clear() {
    // Runs before i_tex.clear() so the ids are released, not just forgotten.
    FreeTexture();
    i_bitmap.clear();
    i_mask.clear();
    i_tex.clear();
    i_xorig = 0;
    i_yorig = 0;
    i_bbox = TRect{0, 0, 0, 0};
    i_sepmasks = false;
}

void CSprite::Assign(const CSprite& spr) {
    // Without this guard, Clear would empty the source before it is copied.
    if (&spr == this) return;
    Clear();
    i_bbox = spr.i_bbox;
    i_xorig = spr.i_xorig;
    i_yorig = spr.i_yorig;
    i_sepmasks = spr.i_sepmasks;
    i_bitmap = spr.i_bitmap;
    // Masks are copied rather than recomputed. Textures are never shared: InitTexture makes new
    // ids, so each sprite frees only its own.
    i_mask = spr.i_mask;
    InitTexture();
}

// Record layout: version, x origin, y origin, frame count, frames, separate-masks flag, then the
// masks.
bool CSprite::LoadFromStream(CStream& str) {
    Clear();
    if (str.ReadInteger() != kVersionSprite) return false;
    i_xorig = str.ReadInteger();
    i_yorig = str.ReadInteger();
    const int32_t n = ReadFrameCount(str);
    i_bitmap.resize(static_cast<std::size_t>(n));
    for (auto& frame : i_bitmap) frame.LoadFromStream(str);
    i_sepmasks = str.ReadBoolean();
    // With zero frames no mask record is read. Otherwise n masks are read when they are separate,
    // else a single one; for example 3 frames with separate masks read 3 masks.
    if (n > 0) {
        const int32_t masks = i_sepmasks ? n : 1;
        i_mask.resize(static_cast<std::size_t>(masks));
        for (auto& m : i_mask) m.LoadFromStream(str);
    }
    // Ids stay -1 until Sprite_InitTextures calls InitTexture, and drawing meanwhile uses -1.
    i_tex.assign(static_cast<std::size_t>(n), -1);
    // The box comes from the loaded masks; the record stores none here.
    ComputeBoundingBox();
    return true;
}

bool CSprite::LoadFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo) {
    std::error_code ec;
    // Passing an error_code makes a missing or inaccessible path return false instead of throwing.
    if (!std::filesystem::is_regular_file(fname, ec)) return false;
    // The extension alone picks the loader; imgnumb only matters for strips.
    const bool ok = HasExtension(fname, ".gif") ? LoadGifFromFile(fname, removeback, smooth)
                                                : LoadStripFromFile(fname, imgnumb, removeback, smooth);
    if (!ok) return false;
    // The origin is set after the loader because both loaders call Clear, which zeroes it.
    i_xorig = xo;
    i_yorig = yo;
    InitTexture();
    // One shared mask: box from every pixel with alpha above 0 (bbmode 0), cells by alpha (kind
    // 0), tolerance 0.
    ComputeMask(false, 0, TRect{0, 0, 0, 0}, 0, 0);
    return true;
}

bool CSprite::LoadGifFromFile(const std::string& fname, bool removeback, bool smooth) {
    TGifImage gif;
    // The file is read before Clear, so a failed read leaves the sprite as it was.
    if (!Image_LoadGIFFile(fname, gif)) return false;
    Clear();
    TBitmap backdrop;
    // max keeps the backdrop at least 1x1 when the logical screen size is 0.
    backdrop.width = std::max(gif.screenWidth, 1);
    backdrop.height = std::max(gif.screenHeight, 1);
    backdrop.pixels.assign(static_cast<std::size_t>(backdrop.width) * backdrop.height, kGifBackdrop);
    i_bitmap.reserve(gif.frames.size());
    for (const TGifFrame& image : gif.frames) {
        Image_GifDrawFrame(image, backdrop, image.transparent);
        // Each frame is built from the backdrop as it stands after this image was drawn onto it.
        // BM32_MakeOpaque runs before PrepareFrame, so any background removal starts from a fully
        // opaque frame.
        TBitmap32 frame(&backdrop, true);
        BM32_MakeOpaque(&frame);
        PrepareFrame(frame, removeback, smooth);
        i_bitmap.push_back(std::move(frame));
        // With disposal 1 the next image is drawn over this one; any other value restarts the next
        // image from the plain backdrop colour.
        if (image.disposal != 1) std::fill(backdrop.pixels.begin(), backdrop.pixels.end(), kGifBackdrop);
    }
    i_tex.assign(i_bitmap.size(), -1);
    return true;
}

bool CSprite::LoadStripFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth) {
    Clear();
    TBitmap32 image;
    // Clear already ran, so a failed read leaves the sprite empty.
    if (!image.LoadFromImageFile(fname)) return false;
    // More frames than columns would only add empty frames.
    const int count = std::clamp(imgnumb, 1, std::max(image.Width(), 1));
    // Example: width 100 and imgnumb 3 give count 3 and fw 33, so column 99 is in no frame.
    // imgnumb 0 gives count 1 and the full width.
    const int fw = image.Width() / count;
    i_bitmap.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TBitmap32 frame(fw, image.Height());
        // Copies strip columns i*fw to i*fw+fw-1, at full height, to the frame's top left.
        frame.DrawPart(0, 0, &image, i * fw, 0, fw, image.Height(), 0);
        PrepareFrame(frame, removeback, smooth);
        i_bitmap.push_back(std::move(frame));
    }
    i_tex.assign(i_bitmap.size(), -1);
    return true;
}

bool CSprite::LoadFromSpriteFile(const std::string& fname) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fname, ec)) return false;
    CStream file;
    std::unique_ptr<CStream> body;
    // First phase: the magic and the inner stream are read before the sprite changes, so any
    // failure here returns false with the sprite untouched.
    try {
        file.LoadFromFile(fname);
        if (file.ReadInteger() != kFileMagic) return false;
        body = file.ReadStreamC();
    } catch (const Exception&) {
        return false;
    }
    // From here on, every failure leaves the sprite empty.
    Clear();
    try {
        CStream& s = *body;
        if (s.ReadInteger() != kVersionSprite) return false;
        const int32_t xo = s.ReadInteger();
        const int32_t yo = s.ReadInteger();
        const int32_t n = ReadFrameCount(s);
        // Frames go into a local vector, and i_bitmap is replaced only after all fields have been
        // read.
        std::vector<TBitmap32> frames(static_cast<std::size_t>(n));
        for (auto& frame : frames) {
            frame.LoadFromStream(s);
            BM32_FillTransparentColors(&frame);
        }
        // The rest are mask settings, which are handed to ComputeMask rather than stored masks.
        // The box is stored in the order Left, Right, Bottom, Top.
        const int32_t kind = s.ReadInteger();
        const int32_t tolerance = s.ReadInteger();
        const bool sepmasks = s.ReadBoolean();
        const int32_t bbmode = s.ReadInteger();
        TRect box;
        box.Left = s.ReadInteger();
        box.Right = s.ReadInteger();
        box.Bottom = s.ReadInteger();
        box.Top = s.ReadInteger();
        i_xorig = xo;
        i_yorig = yo;
        i_bitmap = std::move(frames);
        i_tex.assign(i_bitmap.size(), -1);
        // Textures first, then masks and bounding box from the stored settings.
        InitTexture();
        ComputeMask(sepmasks, bbmode, box, kind, tolerance);
        return true;
    } catch (const Exception&) {
        // Any read error after the first Clear clears again, so no partially read frames remain.
        Clear();
        return false;
    }
}

void CSprite::CreateFromBitmap(const TBitmap* bbb, int removeback, bool smooth, int xo, int yo) {
    Clear();
    // Only removeback 2 passes false here, the case the header ties to keeping the bitmap's alpha.
    // Value 1 removes the background and fills colours, -1 forces opacity after smoothing, and 0
    // does neither.
    TBitmap32 frame(bbb, removeback != 2);
    if (removeback == 1) BM32_RemoveBackground(&frame, 0);
    if (smooth) BM32_SmoothEdges(&frame);
    if (removeback == 1) BM32_FillTransparentColors(&frame);
    if (removeback == -1) BM32_MakeOpaque(&frame);
    i_bitmap.push_back(std::move(frame));
    i_tex.assign(1, -1);
    i_xorig = xo;
    i_yorig = yo;
    InitTexture();
    ComputeMask(false, 0, TRect{0, 0, 0, 0}, 0, 0);
}

void CSprite::AddFromBitmap(const TBitmap* bbb, bool removeback, bool smooth) {
    TBitmap32 frame(bbb, false);
    PrepareFrame(frame, removeback, smooth);
    // Every added frame is stretched to frame 0's size so all frames share one size. The first
    // frame keeps its own size.
    if (!i_bitmap.empty()) frame.Stretch(Width(), Height(), 1);
    i_bitmap.push_back(std::move(frame));
    // Textures are rebuilt for all frames. The masks keep i_sepmasks but switch to an automatic
    // box and precise cells, replacing any settings read from a sprite file.
    InitTexture();
    ComputeMask(i_sepmasks, 0, TRect{0, 0, 0, 0}, 0, 0);
}

void CSprite::AddFromSprite(const CSprite& spr) {
    // Emptiness and size are taken before appending because Width and Height read frame 0.
    const bool empty = i_bitmap.empty();
    const int w = Width(), h = Height();
    // Iterating spr.i_bitmap directly while pushing into it, when spr is this sprite, would
    // invalidate the loop.
    std::vector<TBitmap32> added = spr.i_bitmap;  // spr may be this sprite
    for (auto& frame : added) {
        if (!empty) frame.Stretch(w, h, 1);
        i_bitmap.push_back(std::move(frame));
    }
    InitTexture();
    ComputeMask(i_sepmasks, 0, TRect{0, 0, 0, 0}, 0, 0);
}

void CSprite::SetAlphaFromSprite(const CSprite& spr) {
    if (spr.i_bitmap.empty()) return;
    const std::size_t n = spr.i_bitmap.size();
    // Example: 5 frames here and 2 in spr take alpha from spr frames 0, 1, 0, 1, 0.
    for (std::size_t i = 0; i < i_bitmap.size(); ++i) {
        if (&spr == this) {
            // When spr is this sprite, the source frame is copied first so it is not the frame
            // being changed.
            const TBitmap32 src = spr.i_bitmap[i % n];
            BM32_SetAlphaFromBitmap(&i_bitmap[i], &src);
        } else {
            BM32_SetAlphaFromBitmap(&i_bitmap[i], &spr.i_bitmap[i % n]);
        }
    }
    // Only textures are rebuilt; the masks still reflect the old alpha until ComputeMask runs.
    InitTexture();
}

void CSprite::ComputeMask(bool sepmasks, int bbmode, TRect bbox, int kind, int tolerance) {
    // Masks are emptied first, so the shared case starts from no masks and an empty sprite ends
    // with none.
    FreeMask();
    i_sepmasks = sepmasks;
    if (i_bitmap.empty()) {
        i_bbox = TRect{0, 0, 0, 0};
        return;
    }
    if (sepmasks) {
        i_mask.reserve(i_bitmap.size());
        for (const auto& frame : i_bitmap) i_mask.emplace_back(&frame, bbmode, bbox, kind, tolerance);
    } else {
        // The shared mask is built from frame 0, and each later frame is merged in with the same
        // settings. With 3 frames, one mask holds every cell that any frame makes solid.
        i_mask.emplace_back(&i_bitmap[0], bbmode, bbox, kind, tolerance);
        for (std::size_t i = 1; i < i_bitmap.size(); ++i) i_mask[0].Merge(&i_bitmap[i], bbmode, bbox, kind, tolerance);
    }
    ComputeBoundingBox();
}

void CSprite::ComputeBoundingBox() {
    if (i_bitmap.empty() || i_mask.empty()) {
        i_bbox = TRect{0, 0, 0, 0};
        return;
    }
    if (!i_sepmasks) {
        i_bbox = i_mask[0].BoundingBox();
        return;
    }
    // Starts inverted, left at the right edge and right at 0, so the first mask's box takes over
    // each side. A 32x32 sprite starts at {31, 31, 0, 0}.
    i_bbox = TRect{Width() - 1, Height() - 1, 0, 0};
    for (const auto& m : i_mask) {
        i_bbox.Left = std::min(i_bbox.Left, m.BoundingBox().Left);
        i_bbox.Top = std::min(i_bbox.Top, m.BoundingBox().Top);
        i_bbox.Right = std::max(i_bbox.Right, m.BoundingBox().Right);
        i_bbox.Bottom = std::max(i_bbox.Bottom, m.BoundingBox().Bottom);
    }
}

void CSprite::FreeMask() { i_mask.clear(); }

void CSprite::InitTexture() {
    FreeTexture();
    // One slot per frame, at -1 until its texture is created.
    i_tex.assign(i_bitmap.size(), -1);
    GR_TexturePages pages;  // the frames share a page where they fit
    for (std::size_t i = 0; i < i_bitmap.size(); ++i) {
        i_tex[i] = GR_Texture_CreateFromBitmap(&i_bitmap[i]);
        GR_Texture_Preload(i_tex[i]);
    }
}

void CSprite::FreeTexture() {
    for (int& t : i_tex) {
        if (t >= 0) GR_Texture_Free(t);
        // Resetting to -1 means a second call, such as Clear followed by the destructor, frees
        // nothing twice.
        t = -1;
    }
}

int CSprite::Wrap(int64_t ind) const {
    const int64_t n = static_cast<int64_t>(i_bitmap.size());
    if (ind >= 0 && ind < n) return static_cast<int>(ind);  // the usual case, without dividing
    // C++ % keeps the sign of the dividend, hence the added n. With 4 frames, index 6 gives 2, -1
    // gives 3, and -5 gives ((-1)+4)%4 = 3.
    return static_cast<int>(((ind % n) + n) % n);
}

int CSprite::GetTexture(int64_t ind) const {
    if (i_bitmap.empty()) return -1;
    const int i = Wrap(ind);
    // Guards against i_tex being shorter than the frame list; in that case -1 is returned.
    return i < static_cast<int>(i_tex.size()) ? i_tex[static_cast<std::size_t>(i)] : -1;
}

std::unique_ptr<TBitmap32> CSprite::GetBitmap(int64_t ind) const {
    if (ind < 0 || ind >= Count()) return nullptr;
    // A heap copy, so callers may change it without touching the sprite.
    return std::make_unique<TBitmap32>(i_bitmap[static_cast<std::size_t>(ind)]);
}

std::unique_ptr<TBitmap> CSprite::GetWindowsBitmap(int64_t ind) const {
    if (ind < 0 || ind >= Count()) return nullptr;
    return i_bitmap[static_cast<std::size_t>(ind)].CreateBitmap();
}

TRect CSprite::GetBoundingBoxImg(int64_t ind) const {
    if (ind < 0 || ind >= Count()) return TRect{0, 0, 0, 0};
    return i_bitmap[static_cast<std::size_t>(ind)].BoundingBox(0);
}

const TBitmap32* CSprite::Frame(int ind) const {
    // No wrapping here, unlike drawing: -1 gives nullptr rather than the last frame.
    return ind >= 0 && ind < Count() ? &i_bitmap[static_cast<std::size_t>(ind)] : nullptr;
}

const TMask* CSprite::Mask(int ind) const {
    return ind >= 0 && ind < MaskCount() ? &i_mask[static_cast<std::size_t>(ind)] : nullptr;
}

void CSprite::AppendFrame(TBitmap32 frame) {
    i_bitmap.push_back(std::move(frame));
    i_tex.push_back(-1);
}

const TMask* CSprite::MaskFor(int64_t ind) const {
    if (i_bitmap.empty() || i_mask.empty()) return nullptr;
    // A shared mask serves every frame, whatever the index; separate masks wrap like frames.
    const std::size_t i = i_sepmasks ? static_cast<std::size_t>(Wrap(ind)) : 0;
    return i < i_mask.size() ? &i_mask[i] : nullptr;
}

bool CSprite::CheckCollision(int64_t img1, const TRect& bb1, int x1, int y1, double scale1x, double scale1y,
                             double angle1, const CSprite* spr, int64_t img2, const TRect& bb2, int x2, int y2,
                             double scale2x, double scale2y, double angle2) const {
    if (spr == nullptr) return false;
    const TMask* m1 = MaskFor(img1);
    const TMask* m2 = spr->MaskFor(img2);
    if (m1 == nullptr || m2 == nullptr) return false;
    // Each sprite passes its own origin so TMask can map room pixels to its cells. bb1 and bb2
    // limit the room area that is tested.
    return m1->CollisionMask(bb1, x1, y1, i_xorig, i_yorig, scale1x, scale1y, angle1, m2, bb2, x2, y2, spr->i_xorig,
                             spr->i_yorig, scale2x, scale2y, angle2);
}

bool CSprite::CheckCollisionPoint(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                                  double angle, int x, int y) const {
    // The shape tests below all forward to the frame's mask with this sprite's origin, and give
    // false without a mask.
    const TMask* m = MaskFor(img1);
    return m != nullptr && m->CollisionPoint(bb1, x1, y1, i_xorig, i_yorig, scalex, scaley, angle, x, y);
}

bool CSprite::CheckCollisionRectangle(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                                      double angle, const TRect& rr) const {
    const TMask* m = MaskFor(img1);
    return m != nullptr && m->CollisionRectangle(bb1, x1, y1, i_xorig, i_yorig, scalex, scaley, angle, rr);
}

bool CSprite::CheckCollisionEllipse(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                                    double angle, const TRect& rr) const {
    const TMask* m = MaskFor(img1);
    return m != nullptr && m->CollisionEllipse(bb1, x1, y1, i_xorig, i_yorig, scalex, scaley, angle, rr);
}

bool CSprite::CheckCollisionLine(int64_t img1, const TRect& bb1, int x1, int y1, double scalex, double scaley,
                                 double angle, int xl, int yl, int xr, int yr) const {
    const TMask* m = MaskFor(img1);
    return m != nullptr && m->CollisionLine(bb1, x1, y1, i_xorig, i_yorig, scalex, scaley, angle, xl, yl, xr, yr);
}

void CSprite::DrawSimple(int64_t ind, double x, double y) const {
    if (i_bitmap.empty()) return;
    // Only this variant subtracts the origin itself; it applies no scale, rotation or colour.
    GR_Texture_DrawSimple(GetTexture(ind), x - i_xorig, y - i_yorig);
}

void CSprite::DrawSpritePos(int64_t ind, double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                            double y4, double alpha) const {
    if (i_bitmap.empty()) return;
    // The four corner points are passed straight through, so the origin plays no part.
    GR_Texture_DrawPos(GetTexture(ind), x1, y1, x2, y2, x3, y3, x4, y4, alpha);
}

void CSprite::Draw(int64_t ind, double x, double y, double xscale, double yscale, double angle, TColor color,
                   double alpha) const {
    if (i_bitmap.empty()) return;
    // The origin goes to the texture layer instead of being subtracted here, and the angle is
    // converted from degrees to radians.
    GR_Texture_Draw(GetTexture(ind), color, i_xorig, i_yorig, x, y, xscale, yscale, angle * kDegToRad, alpha);
}

void CSprite::DrawStretched(int64_t ind, double x, double y, double w, double h, TColor color, double alpha) const {
    // !(w > 0) rejects zero, negative and NaN. A 32x16 frame drawn with w 64 and h 16 gets scales
    // 2 and 1, and with origin 0, (x, y) is its top left.
    if (i_bitmap.empty() || !(w > 0) || !(h > 0)) return;
    GR_Texture_Draw(GetTexture(ind), color, 0, 0, x, y, w / Width(), h / Height(), 0, alpha);
}

void CSprite::DrawPart(int64_t ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                       double yscale, TColor color, double alpha) const {
    if (i_bitmap.empty()) return;
    // No origin and no rotation are passed for a part.
    GR_Texture_DrawPart(GetTexture(ind), color, xo, yo, w, h, x, y, xscale, yscale, 0, alpha);
}

void CSprite::DrawGeneral(int64_t ind, double xo, double yo, double w, double h, double x, double y, double xscale,
                          double yscale, double angle, TColor c1, TColor c2, TColor c3, TColor c4, double alpha) const {
    if (i_bitmap.empty()) return;
    // c1 and c2 go before the rectangle and c3 and c4 after the angle, following
    // GR_Texture_DrawGeneral's argument order.
    GR_Texture_DrawGeneral(GetTexture(ind), c1, c2, xo, yo, w, h, x, y, xscale, yscale, angle * kDegToRad, c3, c4,
                           alpha);
}

void CSprite::DrawTiled(int64_t ind, double x, double y, double xscale, double yscale, bool htiled, bool vtiled,
                        double xr, double yr, double wr, double hr, TColor color, double alpha) const {
    if (i_bitmap.empty()) return;
    // The origin is passed through, and the region xr, yr, wr, hr limits the tiling.
    GR_Texture_DrawTiled(GetTexture(ind), htiled, vtiled, i_xorig, i_yorig, x, y, xscale, yscale, xr, yr, wr, hr, color,
                         alpha);
}
