/*
 * Keeps every CBackground in one process-wide CRegistry and exposes it through index-based
 * functions. Additions go through AddLoaded, which appends a named slot before loading and takes
 * it back if the load fails, so the load runs on the object at the returned index. Replacements go
 * through SlotForReplace, which fills an empty slot in range before loading into it. Loading the
 * whole section builds backgrounds without textures; Background_InitTextures creates them
 * afterwards.
 */
#include "graphics/Background_Main.h"

#include <memory>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"

CRegistry<CBackground>& Background_Registry() {
    static CRegistry<CBackground> registry;
    return registry;
}

namespace {

// Name prefix for appended slots; AppendNamed adds the index after it.
constexpr std::string_view kNewName = "__newbackground";

template <class Load>
int AddLoaded(Load load) {
    auto back = std::make_unique<CBackground>();
    // The raw pointer is taken before ownership moves to the registry, so the load can reach the
    // object afterwards.
    CBackground* raw = back.get();
    const int ind = Background_Registry().AppendNamed(std::move(back), kNewName);
    if (!load(*raw)) {
        // Takes back the slot appended above, so a failed add leaves the registry at its previous
        // count.
        Background_Registry().RemoveLast();
        return -1;
    }
    return ind;
}

// The background of a slot in range, made when the slot is empty; nullptr out of range.
CBackground* SlotForReplace(int64_t ind) {
    if (ind < 0 || ind >= Background_Registry().Count()) return nullptr;
    // An empty slot in range gets a fresh background with an empty name before it is loaded into.
    if (!Background_Registry().Exists(ind))
        Background_Registry().Set(static_cast<int>(ind), std::make_unique<CBackground>(), std::string());
    return Background_Registry().Get(ind);
}

}  // namespace

void Background_ClearAll() { Background_Registry().Clear(); }

bool Background_LoadAll(CStream& str) {
    return Registry_LoadSection<CBackground>(str, Background_Registry(), kVersionSection,
                                             [](CStream& item) -> std::unique_ptr<CBackground> {
                                                 auto back = std::make_unique<CBackground>();
                                                 // A wrong record version gives nullptr, which makes
                                                 // the whole section fail.
                                                 if (!back->LoadFromStream(item)) return nullptr;
                                                 return back;
                                             });
}

void Background_InitTextures() {
    for (int i = 0; i < Background_Registry().Count(); ++i)
        if (CBackground* back = Background_Registry().Get(i)) back->InitTexture();
}

int Background_Count() { return Background_Registry().Count(); }
bool Background_Exists(int64_t ind) { return Background_Registry().Exists(ind); }
std::string Background_GetName(int64_t ind) { return Background_Registry().GetName(ind); }
int Background_Find(std::string_view name) { return Background_Registry().Find(name); }
CBackground* Background_Get(int64_t ind) { return Background_Registry().Get(ind); }

int Background_AddFromFile(const std::string& fname, bool removeback, bool smooth) {
    return AddLoaded([&](CBackground& s) { return s.LoadFromFile(fname, removeback, smooth); });
}

bool Background_ReplaceFromFile(int64_t ind, const std::string& fname, bool removeback, bool smooth) {
    CBackground* back = SlotForReplace(ind);
    // LoadFromFile clears first, so a failed read leaves this slot holding an empty background
    // rather than its old image.
    return back != nullptr && back->LoadFromFile(fname, removeback, smooth);
}

int Background_AddFromBackgroundFile(const std::string& fname) {
    return AddLoaded([&](CBackground& s) { return s.LoadFromBackgroundFile(fname); });
}

bool Background_ReplaceFromBackgroundFile(int64_t ind, const std::string& fname) {
    CBackground* back = SlotForReplace(ind);
    // Unlike the image-file case, a missing file or wrong magic leaves the slot's old image
    // unchanged.
    return back != nullptr && back->LoadFromBackgroundFile(fname);
}

bool Background_Delete(int64_t ind) { return Background_Registry().Delete(ind); }

int Background_Duplicate(int64_t ind) {
    // Get returns nullptr for both an empty slot and an index out of range.
    const CBackground* src = Background_Registry().Get(ind);
    if (src == nullptr) return -1;
    auto copy = std::make_unique<CBackground>();
    // Assign also builds the copy's texture, so the new slot can be drawn at once.
    copy->Assign(*src);
    return Background_Registry().AppendNamed(std::move(copy), kNewName);
}

bool Background_Assign(int64_t ind, int64_t source) {
    const CBackground* src = Background_Registry().Get(source);
    // The range is checked here, so SlotForReplace below cannot return nullptr. When ind equals
    // source, Assign only rebuilds the texture.
    if (src == nullptr || ind < 0 || ind >= Background_Registry().Count()) return false;
    CBackground* dst = SlotForReplace(ind);
    dst->Assign(*src);
    return true;
}

int Background_AddEmpty() { return Background_Registry().AppendNamed(std::make_unique<CBackground>(), kNewName); }
