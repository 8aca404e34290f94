#pragma once
// How name resolution asks for a constant: resource names first, then the
// constant table (the constant unit installs the finder at start-up). Without
// a finder no name is a constant.
#include <string_view>

#include "script/Code_Main.h"

using ConstantFinder = bool (*)(std::string_view name, RValue& value);
extern ConstantFinder Code_FindConstant;
