/*
 * Keeps every sound in one registry and wraps its operations: loading a section, preparing,
 * lookup, adding, replacing and deleting. Loading first installs the hook that lets code find
 * sounds by name, then turns each record into a CSound. Adding at run time appends the slot before
 * loading, so the new index is known, and removes it again when the load fails.
 */
#include "sound/Sound_Main.h"

#include <memory>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Constant_Main.h"

CRegistry<CSound>& Sound_Registry() {
    // A function-local static, so the registry is created on the first call from anywhere,
    // whatever the order of start-up.
    static CRegistry<CSound> registry;
    return registry;
}

void Sound_ClearAll() { Sound_Registry().Clear(); }

bool Sound_LoadAll(CStream& str) {
    // Code names the sounds by their names.
    Constant_ResourceHooks.sound = &Sound_Find;
    return Registry_LoadSection<CSound>(str, Sound_Registry(), kVersionSection,
                                        [](CStream& item) -> std::unique_ptr<CSound> {
                                            auto snd = std::make_unique<CSound>();
                                            // nullptr is how the section loader learns that this
                                            // record failed.
                                            if (!snd->LoadFromStream(item)) return nullptr;
                                            return snd;
                                        });
}

bool Sound_PrepareAll() {
    // Empty slots return nullptr from Get and are skipped.
    for (int i = 0; i < Sound_Registry().Count(); ++i)
        if (CSound* snd = Sound_Registry().Get(i)) snd->Prepare();
    return true;
}

int Sound_Count() { return Sound_Registry().Count(); }
bool Sound_Exists(int64_t ind) { return Sound_Registry().Exists(ind); }
std::string Sound_GetName(int64_t ind) { return Sound_Registry().GetName(ind); }
int Sound_Find(std::string_view name) { return Sound_Registry().Find(name); }
CSound* Sound_Get(int64_t ind) { return Sound_Registry().Get(ind); }

int Sound_AddFromFile(const std::string& fname, int kind, bool preload) {
    auto snd = std::make_unique<CSound>();
    CSound* raw = snd.get();
    const int ind = Sound_Registry().AppendNamed(std::move(snd), "__newsound");
    if (!raw->LoadFromFile(fname, kind, preload)) {
        // This removes the right slot only because nothing else is appended between the append and
        // the failed load.
        Sound_Registry().RemoveLast();
        return -1;
    }
    return ind;
}

bool Sound_Replace(int64_t ind, const std::string& fname, int kind, bool preload) {
    if (ind < 0 || ind >= Sound_Registry().Count()) return false;
    // An empty slot inside the range gets a fresh CSound, so replacing works on a deleted sound
    // too.
    if (!Sound_Registry().Exists(ind))
        Sound_Registry().Set(static_cast<int>(ind), std::make_unique<CSound>(), std::string());
    return Sound_Registry().Get(ind)->LoadFromFile(fname, kind, preload);
}

bool Sound_Delete(int64_t ind) { return Sound_Registry().Delete(ind); }
