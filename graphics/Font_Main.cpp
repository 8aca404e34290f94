/*
 * Keeps every font in one registry and wraps it with functions that clear, load, texture, query,
 * append, replace and delete fonts by index. Loading builds each font from its own record through
 * Registry_LoadSection. Appended fonts all pass kNewName as their name. Replacements go through
 * PutInSlot, which keeps the slot's old name.
 */
#include "graphics/Font_Main.h"

#include <memory>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CRegistry<CFont>& Font_Registry() {
    static CRegistry<CFont> registry;
    return registry;
}

namespace {

constexpr std::string_view kNewName = "__newfont";

// False for an index outside 0..Count()-1. Otherwise the font goes into the slot under the name it
// already had, or under an empty name when the slot held no font.
bool PutInSlot(int64_t ind, std::unique_ptr<CFont> font) {
    if (ind < 0 || ind >= Font_Registry().Count()) return false;
    std::string name = Font_Registry().Exists(ind) ? Font_Registry().GetName(ind) : std::string();
    Font_Registry().Set(static_cast<int>(ind), std::move(font), std::move(name));
    return true;
}

}  // namespace

void Font_ClearAll() { Font_Registry().Clear(); }

bool Font_LoadAll(CStream& str) {
    return Registry_LoadSection<CFont>(str, Font_Registry(), kVersionSection,
                                       [](CStream& item) -> std::unique_ptr<CFont> {
                                           // Each record is read into a new font. A record whose
                                           // version LoadFromStream rejects gives nullptr instead
                                           // of a font.
                                           auto font = std::make_unique<CFont>();
                                           if (!font->LoadFromStream(item)) return nullptr;
                                           return font;
                                       });
}

void Font_InitTextures() {
    // Get gives nullptr for slots that hold no font, and those slots are skipped.
    for (int i = 0; i < Font_Registry().Count(); ++i)
        if (CFont* f = Font_Registry().Get(i)) f->InitTexture();
}

int Font_Count() { return Font_Registry().Count(); }
bool Font_Exists(int64_t ind) { return Font_Registry().Exists(ind); }
std::string Font_GetName(int64_t ind) { return Font_Registry().GetName(ind); }
int Font_Find(std::string_view name) { return Font_Registry().Find(name); }
CFont* Font_Get(int64_t ind) { return Font_Registry().Get(ind); }

int Font_Add(const std::string& name, int size, bool bold, bool italic, int first, int last) {
    auto font = std::make_unique<CFont>();
    font->CreateFont(name, size, bold, italic, first, last);
    return Font_Registry().AppendNamed(std::move(font), kNewName);
}

int Font_AddFromSprite(int spr, int first, bool prop, int sep) {
    auto font = std::make_unique<CFont>();
    font->CreateFromSprite(spr, first, prop, sep);
    return Font_Registry().AppendNamed(std::move(font), kNewName);
}

bool Font_Replace(int64_t ind, const std::string& name, int size, bool bold, bool italic, int first, int last) {
    // The range is checked before the font is built, so an out-of-range index costs no
    // rasterising. PutInSlot then checks it again.
    if (ind < 0 || ind >= Font_Registry().Count()) return false;
    auto font = std::make_unique<CFont>();
    font->CreateFont(name, size, bold, italic, first, last);
    return PutInSlot(ind, std::move(font));
}

bool Font_ReplaceFromSprite(int64_t ind, int spr, int first, bool prop, int sep) {
    // Checked first for the same reason: the sprite font is only built for a slot that exists.
    if (ind < 0 || ind >= Font_Registry().Count()) return false;
    auto font = std::make_unique<CFont>();
    font->CreateFromSprite(spr, first, prop, sep);
    return PutInSlot(ind, std::move(font));
}

bool Font_Delete(int64_t ind) { return Font_Registry().Delete(ind); }
