/*
 * Holds every CSprite in one registry, created on first use, behind free functions that load the
 * sprites section and add, replace, duplicate, assign or delete sprites. Adding goes through
 * AddLoaded, which appends a slot before loading and removes it again on failure. Replacing goes
 * through SlotForReplace, which first puts a fresh sprite into an empty slot within range. Sprites
 * read from the game data get their textures only when Sprite_InitTextures runs.
 */
#include "graphics/Sprite_Main.h"

#include <memory>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CRegistry<CSprite>& Sprite_Registry() {
    // A function-local static, so the registry is built on the first call.
    static CRegistry<CSprite> registry;
    return registry;
}

namespace {

constexpr std::string_view kNewName = "__newsprite";

template <class Load>
int AddLoaded(Load load) {
    auto spr = std::make_unique<CSprite>();
    CSprite* raw = spr.get();
    // The slot is appended before loading so the index is known. RemoveLast drops it on failure,
    // which relies on nothing else being appended during the load.
    const int ind = Sprite_Registry().AppendNamed(std::move(spr), kNewName);
    if (!load(*raw)) {
        Sprite_Registry().RemoveLast();
        return -1;
    }
    return ind;
}

// The sprite of a slot in range, made when the slot is empty; nullptr out of range.
CSprite* SlotForReplace(int64_t ind) {
    if (ind < 0 || ind >= Sprite_Registry().Count()) return nullptr;
    if (!Sprite_Registry().Exists(ind))
        Sprite_Registry().Set(static_cast<int>(ind), std::make_unique<CSprite>(), std::string());
    return Sprite_Registry().Get(ind);
}

}  // namespace

void Sprite_ClearAll() { Sprite_Registry().Clear(); }

bool Sprite_LoadAll(CStream& str) {
    return Registry_LoadSection<CSprite>(str, Sprite_Registry(), kVersionSection,
                                         [](CStream& item) -> std::unique_ptr<CSprite> {
                                             auto spr = std::make_unique<CSprite>();
                                             // A record of another version yields nullptr, which
                                             // makes the section load fail.
                                             if (!spr->LoadFromStream(item)) return nullptr;
                                             return spr;
                                         });
}

void Sprite_InitTextures() {
    for (int i = 0; i < Sprite_Registry().Count(); ++i)
        if (CSprite* spr = Sprite_Registry().Get(i)) spr->InitTexture();
}

int Sprite_Count() { return Sprite_Registry().Count(); }
bool Sprite_Exists(int64_t ind) { return Sprite_Registry().Exists(ind); }
std::string Sprite_GetName(int64_t ind) { return Sprite_Registry().GetName(ind); }
int Sprite_Find(std::string_view name) { return Sprite_Registry().Find(name); }
CSprite* Sprite_Get(int64_t ind) { return Sprite_Registry().Get(ind); }

int Sprite_AddFromFile(const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo, int yo) {
    return AddLoaded([&](CSprite& s) { return s.LoadFromFile(fname, imgnumb, removeback, smooth, xo, yo); });
}

bool Sprite_ReplaceFromFile(int64_t ind, const std::string& fname, int imgnumb, bool removeback, bool smooth, int xo,
                            int yo) {
    CSprite* spr = SlotForReplace(ind);
    return spr != nullptr && spr->LoadFromFile(fname, imgnumb, removeback, smooth, xo, yo);
}

int Sprite_AddFromSpriteFile(const std::string& fname) {
    return AddLoaded([&](CSprite& s) { return s.LoadFromSpriteFile(fname); });
}

bool Sprite_ReplaceFromSpriteFile(int64_t ind, const std::string& fname) {
    CSprite* spr = SlotForReplace(ind);
    return spr != nullptr && spr->LoadFromSpriteFile(fname);
}

bool Sprite_Delete(int64_t ind) { return Sprite_Registry().Delete(ind); }

int Sprite_Duplicate(int64_t ind) {
    const CSprite* src = Sprite_Registry().Get(ind);
    if (src == nullptr) return -1;
    auto copy = std::make_unique<CSprite>();
    // Assign copies frames, masks, origin and box, and builds new textures for the copy.
    copy->Assign(*src);
    return Sprite_Registry().AppendNamed(std::move(copy), kNewName);
}

bool Sprite_Assign(int64_t ind, int64_t source) {
    const CSprite* src = Sprite_Registry().Get(source);
    // The range is checked here so SlotForReplace cannot return nullptr below. ind equal to source
    // leaves the sprite unchanged, because Assign ignores self-assignment.
    if (src == nullptr || ind < 0 || ind >= Sprite_Registry().Count()) return false;
    CSprite* dst = SlotForReplace(ind);
    dst->Assign(*src);
    return true;
}

int Sprite_AddEmpty() { return Sprite_Registry().AppendNamed(std::make_unique<CSprite>(), kNewName); }
