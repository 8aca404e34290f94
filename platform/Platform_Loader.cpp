#include "platform/Platform_Loader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform_LoaderTable.h"

namespace {

// What each group serves, for the message when it cannot be loaded.
struct RGroupPurpose {
    const char* group;
    const char* purpose;
};
const RGroupPurpose kPurposes[] = {
    {kLoaderToolkit, "the windows beside the game"},
    {kLoaderWeb, "web pages"},
    {kLoaderVideo, "videos"},
    {kLoaderSynth, "MIDI music"},
    {kLoaderNetwork, "multiplayer games over TCP/IP"},
    {kLoaderCD, "audio CDs"},
};

struct RLibraryState {
    void* handle = nullptr;
    bool tried = false;
    std::string error;
};

enum class TGroupState { NotTried, Loaded, Failed };

struct RLoader {
    std::mutex lock;
    std::vector<RLibraryState> libraries;
    std::vector<TGroupState> groups;
    RLoader() : libraries(kLoaderLibraryCount), groups(kLoaderGroupCount, TGroupState::NotTried) {}
};

RLoader& Loader() {
    static RLoader loader;
    return loader;
}

// Opens a library (once); nullptr with its error kept when it cannot be.
void* Open(RLoader& l, int index) {
    RLibraryState& s = l.libraries[index];
    if (!s.tried) {
        s.tried = true;
        // Global, as a library linked at start would be: what it loads
        // itself (plugins, modules) finds it by name either way.
        s.handle = dlopen(kLoaderLibraries[index].soname, RTLD_NOW | RTLD_GLOBAL);
        if (!s.handle) {
            const char* e = dlerror();
            s.error = e ? e : "unknown error";
        }
    }
    return s.handle;
}

// Finds the function of a slot; false when its library has none.
bool Fill(RLoader& l, int symbol) {
    if (__atomic_load_n(&runner_loader_slots[symbol], __ATOMIC_ACQUIRE)) return true;
    void* handle = Open(l, kLoaderSymbols[symbol].library);
    if (!handle) return false;
    void* f = dlsym(handle, kLoaderSymbols[symbol].name);
    if (!f) return false;
    __atomic_store_n(&runner_loader_slots[symbol], f, __ATOMIC_RELEASE);
    return true;
}

int GroupIndex(const char* group) {
    for (int i = 0; i < kLoaderGroupCount; ++i)
        if (std::strcmp(kLoaderGroups[i].name, group) == 0) return i;
    return -1;
}

const char* Purpose(const char* group) {
    for (const RGroupPurpose& p : kPurposes)
        if (std::strcmp(p.group, group) == 0) return p.purpose;
    return group;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "runner: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

bool Loader_Load(const char* group) {
    RLoader& l = Loader();
    std::lock_guard<std::mutex> guard(l.lock);
    const int g = GroupIndex(group);
    if (g < 0) return false;
    if (l.groups[g] != TGroupState::NotTried) return l.groups[g] == TGroupState::Loaded;
    std::string failure;
    // The libraries are listed as they are linked, each before those it
    // needs: opened from the last, the first that fails is the one missing.
    const int* first = kLoaderGroups[g].libraries;
    const int* end = first;
    while (*end >= 0) ++end;
    for (const int* lib = end; lib != first && failure.empty();) {
        --lib;
        if (Open(l, *lib)) continue;
        failure =
            std::string(kLoaderLibraries[*lib].soname) + ", which cannot be loaded (" + l.libraries[*lib].error + ")";
    }
    for (int i = 0; i < kLoaderSymbolCount && failure.empty(); ++i) {
        bool inGroup = false;
        for (const int* lib = kLoaderGroups[g].libraries; *lib >= 0; ++lib)
            inGroup |= *lib == kLoaderSymbols[i].library;
        if (inGroup && !Fill(l, i))
            failure = std::string(kLoaderLibraries[kLoaderSymbols[i].library].soname) +
                      ", which cannot be loaded (it has no " + kLoaderSymbols[i].name + ")";
    }
    l.groups[g] = failure.empty() ? TGroupState::Loaded : TGroupState::Failed;
    if (!failure.empty()) Say(std::string(Purpose(group)) + " need " + failure);
    return failure.empty();
}

bool Loader_Loaded(const char* group) {
    RLoader& l = Loader();
    std::lock_guard<std::mutex> guard(l.lock);
    const int g = GroupIndex(group);
    return g >= 0 && l.groups[g] == TGroupState::Loaded;
}

// Called by a stub whose slot is empty (the caller's arguments wait in its
// registers): the function to go on to. A library that cannot be loaded here
// ends the program, as nothing can stand in for the call.
extern "C" __attribute__((visibility("hidden"))) void* Loader_Resolve(unsigned symbol) {
    RLoader& l = Loader();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!Fill(l, static_cast<int>(symbol))) {
        const RLoaderSymbol& s = kLoaderSymbols[symbol];
        const RLibraryState& lib = l.libraries[s.library];
        Say(std::string(s.name) + " needs " + kLoaderLibraries[s.library].soname + ", which cannot be loaded (" +
            (lib.handle ? "it has no such function" : lib.error) + ")");
        std::abort();
    }
    return __atomic_load_n(&runner_loader_slots[symbol], __ATOMIC_ACQUIRE);
}
