/*
 * Opens shared libraries with dlopen, finds their symbols with dlsym and calls them through
 * libffi, with each argument and the result a double or a text pointer; the text of the latest
 * dlerror failure is kept per thread for Library_LastError.
 */
#include "platform/Platform_Library.h"

#include <dlfcn.h>
#include <ffi.h>

namespace {
thread_local std::string g_lastError;

void TakeError() {
    const char* e = dlerror();
    g_lastError = e ? e : "";
}
}  // namespace

TLibraryHandle Library_Load(const std::string& path) {
    // Clears any pending dlerror, so that a failure reported afterwards belongs to this dlopen.
    dlerror();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) TakeError();
    return h;
}

void* Library_Symbol(TLibraryHandle library, const std::string& name) {
    if (!library) return nullptr;
    dlerror();
    void* p = dlsym(library, name.c_str());
    if (!p) TakeError();
    return p;
}

void Library_Free(TLibraryHandle library) {
    if (library) dlclose(library);
}

std::string Library_LastError() { return g_lastError; }

bool Library_Call(void* function, const RLibraryArg* args, int count, bool textResult, double& real,
                  const char*& text) {
    // Refuses a null function, a count outside 0..16, or a missing array when there are arguments;
    // zero arguments need no array.
    if (!function || count < 0 || count > kLibraryMaxArgs || (count > 0 && !args)) return false;
    ffi_type* types[kLibraryMaxArgs];
    // libffi takes the address of each argument, so values points into reals and texts, which must
    // stay alive until ffi_call below.
    void* values[kLibraryMaxArgs];
    double reals[kLibraryMaxArgs];
    const char* texts[kLibraryMaxArgs];
    for (int i = 0; i < count; ++i) {
        if (args[i].isText) {
            texts[i] = args[i].text;
            types[i] = &ffi_type_pointer;
            values[i] = &texts[i];
        } else {
            reals[i] = args[i].real;
            types[i] = &ffi_type_double;
            values[i] = &reals[i];
        }
    }
    ffi_cif cif;
    ffi_type* resultType = textResult ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), resultType, types) != FFI_OK) return false;
    // The result slot must be at least as wide as a machine word.
    union {
        double d;
        void* p;
        ffi_arg word;
    } result{};
    ffi_call(&cif, reinterpret_cast<void (*)()>(function), &result, values);
    if (textResult) text = static_cast<const char*>(result.p);
    else real = result.d;
    return true;
}
