#include "script/Constant_Main.h"

#include "core/Support_Stream.h"

std::vector<std::string> Constant_LoadedNames;
std::vector<std::string> Constant_LoadedValues;

bool Constant_LoadAll(CStream& s) {
    Constant_LoadedNames.clear();
    Constant_LoadedValues.clear();
    if (s.ReadInteger() != 800) return false;
    int32_t count = s.ReadInteger();
    s.Require(int64_t(count) * 8);  // two String lengths per constant; negative fails too
    Constant_LoadedNames.reserve(static_cast<std::size_t>(count));
    Constant_LoadedValues.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Constant_LoadedNames.push_back(s.ReadString());
        Constant_LoadedValues.push_back(s.ReadString());
    }
    return true;
}

bool Constant_PrepareAll() { return true; }
