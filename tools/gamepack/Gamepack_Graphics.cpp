// The sprites, backgrounds and fonts sections of gamepack, and the writers of
// stand-alone sprite and background files. Images are read and fonts
// rasterised with the runtime's own code, so a packed game holds exactly what
// the runtime would make of the same files.
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/Background_Class.h"
#include "graphics/Font_Class.h"
#include "graphics/Sprite_Class.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_Font.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// The record is the origin, the frame count and each frame, then the separate-masks flag. The
// masks follow only when there is at least one frame.
void WriteSpriteRecord(const CSprite& spr, CStream& record) {
    record.WriteInteger(kVersionSprite);
    record.WriteInteger(spr.XOrigin());
    record.WriteInteger(spr.YOrigin());
    record.WriteInteger(spr.Count());
    for (int i = 0; i < spr.Count(); ++i) spr.Frame(i)->SaveToStream(record);
    record.WriteBoolean(spr.SeparateMasks());
    if (spr.Count() > 0)
        for (int i = 0; i < spr.MaskCount(); ++i) spr.Mask(i)->SaveToStream(record);
}

// sprites[i]: images (files; a GIF gives all its images, any other file
// imgnumb frames side by side), origin, load options and mask settings.
void SpriteRecord(RPackContext& ctx, JObjectReader& r, CStream& record) {
    // "imgnumb" is at least 1. It only matters for non-GIF files, which are split into that many
    // frames placed side by side.
    const int imgnumb = r.Int("imgnumb", 1, 1, INT32_MAX);
    const bool removeback = r.Bool("removeback", false);
    const bool smooth = r.Bool("smooth", false);
    CSprite spr;
    if (const JValue* images = r.Array("images")) {
        for (std::size_t i = 0; i < images->items.size(); ++i) {
            const std::string path = r.PathOf("images") + "[" + std::to_string(i) + "]";
            const std::string file = ctx.AssetFile(Json_ToString(images->items[i], path), path);
            CSprite part;
            // Each file is loaded into its own sprite, and its frames are appended to `spr` in
            // order. The first frame appended fixes the size every later frame must match.
            if (!part.LoadFromFile(file, imgnumb, removeback, smooth, 0, 0))
                throw EGamepack(path, "the image \"" + file + "\" cannot be read");
            for (int f = 0; f < part.Count(); ++f) {
                const TBitmap32* frame = part.Frame(f);
                // For example, a 32 x 32 first frame followed by a 16 x 16 frame is refused with
                // "(32 x 32)" in the message.
                if (spr.Count() > 0 && (frame->Width() != spr.Width() || frame->Height() != spr.Height()))
                    throw EGamepack(path, "every frame must have the size of the first (" +
                                              std::to_string(spr.Width()) + " x " + std::to_string(spr.Height()) + ")");
                spr.AppendFrame(*frame);
            }
        }
    }
    spr.SetXOrigin(r.Int("xorig", 0));
    spr.SetYOrigin(r.Int("yorig", 0));
    const bool sepmasks = r.Bool("sepmasks", false);
    const int kind = r.Int("kind", 0, 0, 3);
    const int tolerance = r.Int("tolerance", 0, 0, 255);
    const int bbmode = r.Int("bbmode", 0, 0, 2);
    // The default box covers the whole sprite. For a 32 x 32 sprite that is left 0, right 31, top
    // 0, bottom 31.
    TRect box;
    box.Left = r.Int("left", 0);
    box.Right = r.Int("right", spr.Width() - 1);
    box.Bottom = r.Int("bottom", spr.Height() - 1);
    box.Top = r.Int("top", 0);
    // The masks are computed before the record is written, because `WriteSpriteRecord` stores
    // them.
    spr.ComputeMask(sepmasks, bbmode, box, kind, tolerance);
    WriteSpriteRecord(spr, record);
}

// backgrounds[i]: an image file (none: an empty image) and its load options.
void BackgroundRecord(RPackContext& ctx, JObjectReader& r, CStream& record) {
    const bool removeback = r.Bool("removeback", false);
    const bool smooth = r.Bool("smooth", false);
    CBackground back;
    // A null "image" is treated like an absent one, which leaves the empty image.
    if (const JValue* image = r.Get("image"); image && !image->IsNull()) {
        const std::string path = r.PathOf("image");
        const std::string file = ctx.AssetFile(Json_ToString(*image, path), path);
        if (!back.LoadFromFile(file, removeback, smooth))
            throw EGamepack(path, "the image \"" + file + "\" cannot be read");
    }
    record.WriteInteger(kVersionBackground);
    // Only the bitmap is stored. "removeback" and "smooth" affect only how the file is loaded.
    back.Bitmap().SaveToStream(record);
}

// fonts[i]: a system font rasterised into the record's atlas. A family that
// is not installed (and is no alias fontconfig knows) is worth a warning: the
// game would show another font.
void FontRecord(RPackContext& ctx, JObjectReader& r, CStream& record) {
    const std::string family = r.String("fontname", "Arial");
    const int size = r.Int("size", 12, 1, 1000);
    const bool bold = r.Bool("bold", false);
    const bool italic = r.Bool("italic", false);
    const int first = r.Int("first", 32, 0, 255);
    const int last = r.Int("last", 127, 0, 255);
    const int charset = r.Int("charset", 1, 0, 255);
    const int antialias = r.Int("antialias", 3, 0, 254);
    // A non-empty result names the family that replaces the one requested. This adds a warning but
    // does not stop the pack.
    const std::string used = Font_SubstituteFamily(family);
    if (!used.empty())
        ctx.warnings.push_back(r.PathOf("fontname") + ": warning: no font family \"" + family +
                               "\" is installed; fontconfig substitutes \"" + used + "\"");
    CFont font;
    // The font is created with the family as requested; the substitute is used only in the warning
    // text.
    font.CreateFont(family, size, bold, italic, first, last, charset, antialias);
    font.SaveToStream(record);
}

// Shared by both stand-alone files: the `CSprite::kFileMagic` Integer, then the body as one
// compressed stream, saved to `path`.
void WriteFile(CStream& body, const std::string& path) {
    CStream file;
    file.WriteInteger(CSprite::kFileMagic);
    file.WriteStreamC(body);
    file.SaveToFile(path);
}

}  // namespace

// Sprites, backgrounds and fonts all use the generic named section, each with its own record
// writer.
void Gamepack_WriteSprites(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "sprites", kVersionSection, SpriteRecord);
}

void Gamepack_WriteBackgrounds(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "backgrounds", kVersionSection, BackgroundRecord);
}

void Gamepack_WriteFonts(RPackContext& ctx, CStream& out) {
    Gamepack_WriteGenericSection(ctx, out, "fonts", kVersionSection, FontRecord);
}

// Unlike the in-game record, this file stores the mask settings (kind, tolerance, separate masks,
// box mode and box) rather than computed masks.
void Gamepack_WriteSpriteFile(const std::string& path, const CSprite& spr, int kind, int tolerance, bool sepmasks,
                              int bbmode, const TRect& box) {
    CStream body;
    body.WriteInteger(kVersionSprite);
    body.WriteInteger(spr.XOrigin());
    body.WriteInteger(spr.YOrigin());
    body.WriteInteger(spr.Count());
    for (int i = 0; i < spr.Count(); ++i) spr.Frame(i)->SaveToStream(body);
    body.WriteInteger(kind);
    body.WriteInteger(tolerance);
    body.WriteBoolean(sepmasks);
    body.WriteInteger(bbmode);
    body.WriteInteger(box.Left);
    body.WriteInteger(box.Right);
    body.WriteInteger(box.Bottom);
    body.WriteInteger(box.Top);
    WriteFile(body, path);
}

void Gamepack_WriteBackgroundFile(const std::string& path, const CBackground& back) {
    CStream body;
    body.WriteInteger(kVersionBackground);
    body.WriteBoolean(false);
    for (int i = 0; i < 6; ++i) body.WriteInteger(0);
    back.Bitmap().SaveToStream(body);
    WriteFile(body, path);
}
