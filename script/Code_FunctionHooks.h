#pragma once
// How the function table asks the script and extension registries for a name
// before its own rows (scripts first, then extension functions). The
// registries install these when they are built.
#include <string_view>

using FunctionScriptFinder = int (*)(std::string_view name);  // script index or -1
using FunctionExtensionFinder = bool (*)(std::string_view name, int& extensionId);
using FunctionExtensionArgCount = int (*)(int extensionId);

extern FunctionScriptFinder Function_FindScript;
extern FunctionExtensionFinder Function_FindExtension;
extern FunctionExtensionArgCount Function_ExtensionArgCount;
