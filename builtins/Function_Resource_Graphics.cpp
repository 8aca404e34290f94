// The sprite, background and font rows of the resource family.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "builtins/Function_File.h"
#include "builtins/Function_Resource.h"
#include "builtins/Function_Resource_Args.h"
#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Support_File.h"
#include "core/Support_Limits.h"
#include "graphics/BM32_PNG.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_File.h"

using namespace res;

namespace {

// The flags of the screen and surface forms of sprites are true only above 0.5.
bool Above(const RValue& v) { return Real(v) > 0.5; }

// A file name a game passes, as a native path.
std::string NativeName(const RValue& v) { return FS_MapPath(Text(v)); }

// Compares the last four characters after lowering each one, so "a.PNG" and "b.Png" match and a
// name shorter than four characters never does; the cast to unsigned char keeps std::tolower away
// from negative char values.
bool IsPngName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// The checks before an image is saved: a name, and in secure mode one in the
// game's folder (`what` names the image in that refusal). False (reported)
// when the save must not go ahead.
bool MaySave(const std::string& name, const char* emptyMessage, const char* what) {
    // The empty name is refused first, so the secure-mode check only ever sees a real name.
    if (name.empty()) {
        Fail(emptyMessage);
        return false;
    }
    // The refusal text is built from `what` and the name: a sprite saved to "a.png" gives "In
    // secure mode you cannot save sprite to file a.png". The answer is exactly what File_MayWrite
    // returns.
    return File_MayWrite(name, std::string("In secure mode you cannot save ") + what + " to file " + name);
}

// Writes the PNG file of a bitmap; nothing for an empty one.
void WritePng(const std::string& path, const TBitmap32& bitmap) {
    // An empty encoding writes no file at all, so no zero-length PNG is left behind.
    const std::vector<uint8_t> file = BM32_PNG_Encode(bitmap);
    if (!file.empty()) File_WriteFile(path, file.data(), file.size());
}

// Writes an image: a PNG with its alpha for a ".png" name (any case), else
// the platform bitmap in the Windows bitmap format. A missing image writes
// nothing; a failed write is dropped without a message.
template <typename Bitmap32, typename WindowsBitmap>
void SaveImage(const std::string& name, Bitmap32 bitmap32, WindowsBitmap windowsBitmap) {
    // The path is mapped once for the write, while the extension test below uses the name as the
    // game passed it.
    const std::string path = FS_MapPath(name);
    // Any std::exception from capturing, encoding or writing is swallowed here, so a failed save
    // never stops the running script.
    try {
        if (IsPngName(name)) {
            // Only the 32-bit getter is called for a PNG and only the Windows one otherwise, so
            // each save builds one bitmap; a null result skips the write.
            if (std::unique_ptr<TBitmap32> bm = bitmap32()) WritePng(path, *bm);
        } else if (std::unique_ptr<TBitmap> bm = windowsBitmap()) {
            const std::vector<uint8_t> file = Bitmap_WriteBMP(*bm);
            File_WriteFile(path, file.data(), file.size());
        }
    } catch (const std::exception&) {
    }
}

// A size a game asks an image to have; a larger one is reported.
bool ImageFits(int64_t w, int64_t h) { return Limit_Check(Limit_Image, Limit_Product(w, h)); }
// Whether a sprite of w x h may hold `images` images; reported when not.
bool SpriteFits(int64_t images, int64_t w, int64_t h) {
    // The count is images times width times height: 10 images of 64 x 64 give 40960, which is
    // checked against Limit_Sprite.
    return Limit_Check(Limit_Sprite, Limit_Product(images, Limit_Product(w, h)));
}

// After a sprite changed its size, origin or masks: the boxes of the running
// room's instances, which may show it.
void SpritesChanged() {
    // With no running room there are no instances to update.
    const CRoom* room = Run_CurrentRoom;
    if (!room) return;
    // Slots from 0 to Number() - 1 are visited, and empty slots are skipped.
    for (int i = 0; i < room->Number(); ++i)
        if (CInstance* inst = room->Instance(i)) inst->Compute_BBox();
}

}  // namespace

// --- sprites ---

BUILTIN_ROUTINE(FR_SpriteExists) { Answer(r, Sprite_Exists(Id(a[0]))); }
// The answer is whatever Sprite_GetName gives for the index, with no existence check here.
BUILTIN_ROUTINE(FR_SpriteName) { r.SetString(Sprite_GetName(Id(a[0]))); }

namespace {
// Shared by the getters below: the sprite is looked up by index, and a missing one answers -1
// through Property.
template <typename Get>
void SpriteProperty(const RValue& ind, RValue& r, Get get) {
    Property(Sprite_Get(Id(ind)), r, get);
}
}  // namespace

// Count is the number of images in the sprite.
BUILTIN_ROUTINE(FR_SpriteGetNumber) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.Count(); });
}
BUILTIN_ROUTINE(FR_SpriteGetWidth) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.Width(); });
}
BUILTIN_ROUTINE(FR_SpriteGetHeight) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.Height(); });
}
// The offset getters read the sprite's origin.
BUILTIN_ROUTINE(FR_SpriteGetXOffset) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.XOrigin(); });
}
BUILTIN_ROUTINE(FR_SpriteGetYOffset) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.YOrigin(); });
}
// The four bounding-box getters each read one side of the same box.
BUILTIN_ROUTINE(FR_SpriteGetBBoxLeft) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.BoundingBox().Left; });
}
BUILTIN_ROUTINE(FR_SpriteGetBBoxRight) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.BoundingBox().Right; });
}
BUILTIN_ROUTINE(FR_SpriteGetBBoxTop) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.BoundingBox().Top; });
}
BUILTIN_ROUTINE(FR_SpriteGetBBoxBottom) {
    SpriteProperty(a[0], r, [](const CSprite& s) { return s.BoundingBox().Bottom; });
}

// A missing sprite changes nothing. Moving the origin moves where the sprite sits around each
// instance, so the instance boxes are computed again afterwards.
BUILTIN_ROUTINE(FR_SpriteSetOffset) {
    CSprite* spr = Sprite_Get(Id(a[0]));
    if (!spr) return;
    spr->SetXOrigin(Int32(a[1]));
    spr->SetYOrigin(Int32(a[2]));
    SpritesChanged();
}
// If either sprite is missing nothing happens, and no error is reported.
BUILTIN_ROUTINE(FR_SpriteSetAlphaFromSprite) {
    CSprite* spr = Sprite_Get(Id(a[0]));
    const CSprite* src = Sprite_Get(Id(a[1]));
    if (spr && src) spr->SetAlphaFromSprite(*src);
}

namespace {
// A new sprite made from a captured rectangle; its index whatever the capture
// gave. removeback is the integer mode, truncated toward zero.
void SpriteCreateFrom(std::unique_ptr<TBitmap> (*capture)(const RValue*), const RValue* a, const RValue& removeback,
                      const RValue& smooth, const RValue& xorig, const RValue& yorig, RValue& r) {
    // The index is reserved and answered before the capture. A capture that yields null therefore
    // still leaves a sprite at that index, and CreateFromBitmap receives a null bitmap.
    const int ind = Sprite_AddEmpty();
    r.SetReal(ind);
    std::unique_ptr<TBitmap> bm = capture(a);
    // The mode is truncated, then kept only within -2..2: 1.7 becomes 1, -2.9 becomes -2, and 3 or
    // -3 becomes 0.
    const double mode = std::trunc(Real(removeback));
    Sprite_Get(ind)->CreateFromBitmap(bm.get(), mode < -2 || mode > 2 ? 0 : static_cast<int>(mode), Above(smooth),
                                      Int32(xorig), Int32(yorig));
}
void SpriteAddFrom(std::unique_ptr<TBitmap> (*capture)(const RValue*), const RValue* a, const RValue& ind,
                   const RValue& removeback, const RValue& smooth) {
    // A missing sprite is reported, and the image is never captured.
    CSprite* spr = Sprite_Get(Id(ind));
    if (!spr) return Fail("Trying to add to non-existing sprite.");
    // An added image takes the sprite's size (the first one its own).
    std::unique_ptr<TBitmap> bm = capture(a);
    // For an empty sprite, the captured bitmap sets the size. For example, adding to 3 images of
    // 32 x 32 checks 4 * 32 * 32 = 4096.
    const bool first = spr->Count() == 0;
    // When the capture gave null, the size check is skipped and AddFromBitmap receives the null
    // bitmap.
    if (bm &&
        !SpriteFits(int64_t{spr->Count()} + 1, first ? bm->width : spr->Width(), first ? bm->height : spr->Height()))
        return;
    // Both flags count only above 0.5 here, unlike the Bool flags of the file loaders.
    spr->AddFromBitmap(bm.get(), Above(removeback), Above(smooth));
    SpritesChanged();
}
// The rectangle x, y, w, h at a[0..3] of the drawing region, or at a[1..4]
// of surface a[0].
std::unique_ptr<TBitmap> FromScreen(const RValue* a) {
    // The four ints are x, y, width and height of the captured region.
    return GR_D3D_Capture_Screen_Part(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]));
}
std::unique_ptr<TBitmap> FromSurface(const RValue* a) {
    // A missing surface gives null, and the callers go on with that null bitmap.
    const int id = Id(a[0]);
    if (!GR_Surface_Exists(id)) return nullptr;
    return GR_Surface_GetBitmapPart(id, Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]));
}
}  // namespace

// For screen creation, a[0..3] hold the rectangle, a[4] removeback, a[5] smooth, and a[6], a[7]
// the origin. The surface form shifts each of these by one to make room for the surface id.
BUILTIN_ROUTINE(FR_SpriteCreateFromScreen) { SpriteCreateFrom(FromScreen, a, a[4], a[5], a[6], a[7], r); }
// a[0] is the sprite, so a + 1 lets FromScreen and FromSurface read their rectangle from index 0
// of the shifted array.
BUILTIN_ROUTINE(FR_SpriteAddFromScreen) { SpriteAddFrom(FromScreen, a + 1, a[0], a[5], a[6]); }
BUILTIN_ROUTINE(FR_SpriteCreateFromSurface) { SpriteCreateFrom(FromSurface, a, a[5], a[6], a[7], a[8], r); }
BUILTIN_ROUTINE(FR_SpriteAddFromSurface) { SpriteAddFrom(FromSurface, a + 1, a[0], a[6], a[7]); }

BUILTIN_ROUTINE(FR_SpriteAdd) {
    // The file name is mapped to a native path, and the answer is the index Sprite_AddFromFile
    // returns.
    r.SetReal(Sprite_AddFromFile(NativeName(a[0]), Int32(a[1]), Bool(a[2]), Bool(a[3]), Int32(a[4]), Int32(a[5])));
}
BUILTIN_ROUTINE(FR_SpriteReplace) {
    const int64_t ind = Id(a[0]);
    // Existence is checked before the file is read, and the load's success answers 1 or 0.
    if (!Sprite_Exists(ind)) return Fail("Trying to replace non-existing sprite.");
    Answer(r, Sprite_ReplaceFromFile(ind, NativeName(a[1]), Int32(a[2]), Bool(a[3]), Bool(a[4]), Int32(a[5]),
                                     Int32(a[6])));
    // Instance boxes are refreshed whether or not the replace succeeded.
    SpritesChanged();
}
BUILTIN_ROUTINE(FR_SpriteAddSprite) { r.SetReal(Sprite_AddFromSpriteFile(NativeName(a[0]))); }
BUILTIN_ROUTINE(FR_SpriteReplaceSprite) {
    const int64_t ind = Id(a[0]);
    if (!Sprite_Exists(ind)) return Fail("Trying to replace non-existing sprite.");
    Answer(r, Sprite_ReplaceFromSpriteFile(ind, NativeName(a[1])));
    SpritesChanged();
}
BUILTIN_ROUTINE(FR_SpriteDelete) {
    // On failure the report is made and r is left untouched; on success the answer is 1.
    if (!Sprite_Delete(Id(a[0]))) return Fail("Trying to delete non-existing sprite.");
    r.SetReal(1);
    SpritesChanged();
}
BUILTIN_ROUTINE(FR_SpriteDuplicate) {
    const int64_t ind = Id(a[0]);
    if (!Sprite_Exists(ind)) return Fail("Trying to duplicate non-existing sprite.");
    // The answer is the index of the new copy.
    r.SetReal(Sprite_Duplicate(ind));
}
BUILTIN_ROUTINE(FR_SpriteAssign) {
    // A failed assign is reported and leaves instance boxes alone; r is never set.
    if (!Sprite_Assign(Id(a[0]), Id(a[1]))) return Fail("Error assigning a sprite.");
    SpritesChanged();
}
BUILTIN_ROUTINE(FR_SpriteMerge) {
    CSprite* dst = Sprite_Get(Id(a[0]));
    if (!dst) return Fail("Trying to merge to non-existing sprite.");
    const CSprite* src = Sprite_Get(Id(a[1]));
    if (!src) return Fail("Trying to merge from non-existing sprite.");
    // As in SpriteAddFrom, an empty destination takes the source's size. For example, 2 images of
    // 16 x 16 plus 3 more checks 5 * 16 * 16 = 1280.
    const bool first = dst->Count() == 0;
    if (!SpriteFits(int64_t{dst->Count()} + src->Count(), first ? src->Width() : dst->Width(),
                    first ? src->Height() : dst->Height()))
        return;
    // The merge runs only after both sprites exist and the total passes the limit.
    dst->AddFromSprite(*src);
    SpritesChanged();
}
BUILTIN_ROUTINE(FR_SpriteSave) {
    const CSprite* spr = Sprite_Get(Id(a[0]));
    if (!spr) return Fail("Trying to save non-existing sprite bitmap.");
    // The file name is a[2] and the image index is a[1].
    const std::string& name = Text(a[2]);
    if (!MaySave(name, "Trying to save sprite bitmap to empty image file name.", "sprite")) return;
    const int64_t img = Id(a[1]);
    // Both lambdas capture spr and img by reference. They run inside SaveImage before it returns.
    SaveImage(
        name, [&] { return spr->GetBitmap(img); }, [&] { return spr->GetWindowsBitmap(img); });
}
BUILTIN_ROUTINE(FR_SpriteSaveStrip) {
    const CSprite* spr = Sprite_Get(Id(a[0]));
    if (!spr) return Fail("Trying to save non-existing sprite bitmap.");
    const std::string& name = Text(a[1]);
    if (!MaySave(name, "Trying to save sprite bitmap to empty image file name.", "sprite")) return;
    // Frames sit side by side: 4 frames of 32 x 24 give a 128 x 24 strip, with frame i at x = 32 *
    // i.
    const int n = spr->Count(), w = spr->Width(), h = spr->Height();
    // An empty sprite saves nothing. The width product is taken in int64_t, so the limit sees it
    // before w * n is computed in int below.
    if (n == 0 || !ImageFits(int64_t{w} * n, h)) return;
    TBitmap32 strip(w * n, h);
    for (int i = 0; i < n; ++i)
        if (std::unique_ptr<TBitmap32> frame = spr->GetBitmap(i)) strip.DrawPart(w * i, 0, frame.get(), 0, 0, w, h, 0);
    // The strip is always written as PNG, whatever extension the name has.
    try {
        WritePng(FS_MapPath(name), strip);
    } catch (const std::exception&) {
    }
}
BUILTIN_ROUTINE(FR_SpriteCollisionMask) {
    CSprite* spr = Sprite_Get(Id(a[0]));
    if (!spr) return Fail("Trying to set collision mode for non-existing sprite.");
    // a[3..6] form the rectangle passed to ComputeMask, and a[1], a[2], a[7], a[8] are passed as
    // they stand.
    spr->ComputeMask(Bool(a[1]), Int32(a[2]), TRect{Int32(a[3]), Int32(a[4]), Int32(a[5]), Int32(a[6])}, Int32(a[7]),
                     Int32(a[8]));
    SpritesChanged();
}

// --- backgrounds ---

BUILTIN_ROUTINE(FR_BackgroundExists) { Answer(r, Background_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_BackgroundName) { r.SetString(Background_GetName(Id(a[0]))); }
BUILTIN_ROUTINE(FR_BackgroundGetWidth) {
    Property(Background_Get(Id(a[0])), r, [](const CBackground& b) { return b.Width(); });
}
BUILTIN_ROUTINE(FR_BackgroundGetHeight) {
    Property(Background_Get(Id(a[0])), r, [](const CBackground& b) { return b.Height(); });
}
// A missing background on either side changes nothing, with no report.
BUILTIN_ROUTINE(FR_BackgroundSetAlphaFromBackground) {
    CBackground* back = Background_Get(Id(a[0]));
    const CBackground* src = Background_Get(Id(a[1]));
    if (back && src) back->SetAlphaFromBackground(*src);
}
// As with sprites, the index is reserved before the capture, so a null capture still leaves a
// background; the flags are a[4] and a[5].
BUILTIN_ROUTINE(FR_BackgroundCreateFromScreen) {
    const int ind = Background_AddEmpty();
    r.SetReal(ind);
    std::unique_ptr<TBitmap> bm = FromScreen(a);
    Background_Get(ind)->CreateFromBitmap(bm.get(), Bool(a[4]), Bool(a[5]));
}
// The surface form reads the surface id and rectangle from a[0..4] and its flags from a[5], a[6].
BUILTIN_ROUTINE(FR_BackgroundCreateFromSurface) {
    const int ind = Background_AddEmpty();
    r.SetReal(ind);
    std::unique_ptr<TBitmap> bm = FromSurface(a);
    Background_Get(ind)->CreateFromBitmap(bm.get(), Bool(a[5]), Bool(a[6]));
}
// A refused size makes no background: the answer is -1.
BUILTIN_ROUTINE(FR_BackgroundCreateColor) {
    const int w = Int32(a[0]), h = Int32(a[1]);
    // A refused size returns before any index is reserved, so no empty background is left behind.
    if (!ImageFits(w, h)) return r.SetReal(-1);
    const int ind = Background_AddEmpty();
    r.SetReal(ind);
    Background_Get(ind)->CreateColor(w, h, Color(a[2]));
}
BUILTIN_ROUTINE(FR_BackgroundCreateGradient) {
    const int w = Int32(a[0]), h = Int32(a[1]);
    if (!ImageFits(w, h)) return r.SetReal(-1);
    const int ind = Background_AddEmpty();
    r.SetReal(ind);
    // a[2] and a[3] are the two colours, and a[4] is passed to CreateGradient as an int.
    Background_Get(ind)->CreateGradient(w, h, Color(a[2]), Color(a[3]), Int32(a[4]));
}
BUILTIN_ROUTINE(FR_BackgroundAdd) { r.SetReal(Background_AddFromFile(NativeName(a[0]), Bool(a[1]), Bool(a[2]))); }
BUILTIN_ROUTINE(FR_BackgroundReplace) {
    const int64_t ind = Id(a[0]);
    if (!Background_Exists(ind)) return Fail("Trying to replace non-existing background.");
    // Existence is checked first, and the load's success answers 1 or 0.
    Answer(r, Background_ReplaceFromFile(ind, NativeName(a[1]), Bool(a[2]), Bool(a[3])));
}
BUILTIN_ROUTINE(FR_BackgroundAddBackground) { r.SetReal(Background_AddFromBackgroundFile(NativeName(a[0]))); }
BUILTIN_ROUTINE(FR_BackgroundReplaceBackground) {
    const int64_t ind = Id(a[0]);
    if (!Background_Exists(ind)) return Fail("Trying to replace non-existing background.");
    Answer(r, Background_ReplaceFromBackgroundFile(ind, NativeName(a[1])));
}
BUILTIN_ROUTINE(FR_BackgroundDelete) {
    // Unlike sprite deletion, no instance boxes are computed again.
    if (!Background_Delete(Id(a[0]))) return Fail("Trying to delete non-existing background.");
    r.SetReal(1);
}
BUILTIN_ROUTINE(FR_BackgroundDuplicate) {
    const int64_t ind = Id(a[0]);
    if (!Background_Exists(ind)) return Fail("Trying to duplicate non-existing background.");
    r.SetReal(Background_Duplicate(ind));
}
BUILTIN_ROUTINE(FR_BackgroundAssign) {
    // Failure is reported, and r is not set either way.
    if (!Background_Assign(Id(a[0]), Id(a[1]))) Fail("Error assigning a background.");
}
BUILTIN_ROUTINE(FR_BackgroundSave) {
    const CBackground* back = Background_Get(Id(a[0]));
    if (!back) return Fail("Trying to save non-existing background bitmap.");
    const std::string& name = Text(a[1]);
    if (!MaySave(name, "Trying to save background bitmap to empty image file name.", "background")) return;
    // The same save path as sprites, with no image index.
    SaveImage(
        name, [&] { return back->GetBitmap(); }, [&] { return back->GetWindowsBitmap(); });
}

// --- fonts ---

BUILTIN_ROUTINE(FR_FontExists) { Answer(r, Font_Exists(Id(a[0]))); }
BUILTIN_ROUTINE(FR_FontName) { r.SetString(Font_GetName(Id(a[0]))); }
// A missing font gives an empty string rather than -1.
BUILTIN_ROUTINE(FR_FontGetFontname) {
    const CFont* font = Font_Get(Id(a[0]));
    r.SetString(font ? font->Name() : std::string());
}

namespace {
// Shared by the font getters: a missing font answers -1.
template <typename Get>
void FontProperty(const RValue& ind, RValue& r, Get get) {
    Property(Font_Get(Id(ind)), r, get);
}
}  // namespace

BUILTIN_ROUTINE(FR_FontGetSize) {
    FontProperty(a[0], r, [](const CFont& f) { return f.Size(); });
}
BUILTIN_ROUTINE(FR_FontGetBold) {
    // Bold and italic become 1 or 0, which Property turns into a real.
    FontProperty(a[0], r, [](const CFont& f) { return f.Bold() ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_FontGetItalic) {
    FontProperty(a[0], r, [](const CFont& f) { return f.Italic() ? 1 : 0; });
}
BUILTIN_ROUTINE(FR_FontGetFirst) {
    FontProperty(a[0], r, [](const CFont& f) { return f.First(); });
}
BUILTIN_ROUTINE(FR_FontGetLast) {
    FontProperty(a[0], r, [](const CFont& f) { return f.Last(); });
}
BUILTIN_ROUTINE(FR_FontAdd) {
    // The first argument is a font name, so it is passed as text and not mapped to a native path
    // like the file names above.
    r.SetReal(Font_Add(Text(a[0]), Int32(a[1]), Bool(a[2]), Bool(a[3]), Int32(a[4]), Int32(a[5])));
}
BUILTIN_ROUTINE(FR_FontReplace) {
    const int64_t ind = Id(a[0]);
    if (!Font_Exists(ind)) return Fail("Trying to replace non-existing font.");
    Answer(r, Font_Replace(ind, Text(a[1]), Int32(a[2]), Bool(a[3]), Bool(a[4]), Int32(a[5]), Int32(a[6])));
}
// The sprite must exist before its index is narrowed to int for Font_AddFromSprite.
BUILTIN_ROUTINE(FR_FontAddSprite) {
    const int64_t spr = Id(a[0]);
    if (!Sprite_Exists(spr)) return Fail("Trying to create font from non-existing sprite.");
    r.SetReal(Font_AddFromSprite(static_cast<int>(spr), Int32(a[1]), Bool(a[2]), Int32(a[3])));
}
// The font is checked before the sprite, so a call where both are missing reports only the font.
BUILTIN_ROUTINE(FR_FontReplaceSprite) {
    const int64_t ind = Id(a[0]);
    if (!Font_Exists(ind)) return Fail("Trying to replace non-existing font.");
    const int64_t spr = Id(a[1]);
    if (!Sprite_Exists(spr)) return Fail("Trying to replace font from non-existing sprite.");
    Answer(r, Font_ReplaceFromSprite(ind, static_cast<int>(spr), Int32(a[2]), Bool(a[3]), Int32(a[4])));
}
BUILTIN_ROUTINE(FR_FontDelete) {
    if (!Font_Delete(Id(a[0]))) return Fail("Trying to delete non-existing font.");
    // The answer is 1 only after a delete that succeeded.
    r.SetReal(1);
}
