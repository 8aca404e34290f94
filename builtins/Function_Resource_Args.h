#pragma once
// The resource family's shared steps beside the argument kit.
#include <cstdint>
#include <string>

#include "builtins/Function_Args.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"

namespace res {

using namespace arg;

// The answer of an "_exists" function and of the other Boolean results.
inline void Answer(RValue& r, bool b) { r.SetReal(b ? 1.0 : 0.0); }

// Reports a bad argument (not fatal); the handler then stops.
inline void Fail(const char* message) { Error_Runtime(message, false); }

// A numeric property of a resource: get(resource), or -1 when it does not
// exist.
template <typename T, typename Get>
void Property(const T* resource, RValue& r, Get get) {
    r.SetReal(resource ? static_cast<double>(get(*resource)) : -1.0);
}
// A change of a resource; nothing when it does not exist.
template <typename T, typename How>
void Change(T* resource, How how) {
    if (resource) how(*resource);
}

}  // namespace res
