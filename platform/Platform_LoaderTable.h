#pragma once
// The tables behind the loader (Platform_Loader.h), written when the runtime
// is built (tools/loader/loader_stubs.py): the libraries loaded on first use,
// their groups, and the functions the runtime calls in them, each with the
// slot its stub jumps through.

struct RLoaderLibrary {
    const char* soname;
};

struct RLoaderGroup {
    const char* name;
    const int* libraries;  // indexes into kLoaderLibraries, ended by -1
};

struct RLoaderSymbol {
    const char* name;
    int library;  // index into kLoaderLibraries
};

// Each table ends with an empty row that the count leaves out.
extern const RLoaderLibrary kLoaderLibraries[];
extern const int kLoaderLibraryCount;
extern const RLoaderGroup kLoaderGroups[];
extern const int kLoaderGroupCount;
extern const RLoaderSymbol kLoaderSymbols[];
extern const int kLoaderSymbolCount;

// The function of each symbol once found; an empty slot sends its stub to
// Loader_Resolve.
extern "C" __attribute__((visibility("hidden"))) void* runner_loader_slots[];
