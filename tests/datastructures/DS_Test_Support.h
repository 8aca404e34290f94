#pragma once
// What the data-structure tests share: a generator of their own (so that
// their random cases never change), values shown field by field, and
// running one of the Python readers and models beside them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "datastructures/Support_Data_Structures.h"
#include "script/Code_Main.h"
#include "tests/support/Test_Run.h"

namespace dstest {

struct RDraw {
    uint32_t seed;
    // 0 .. n - 1.
    uint32_t Below(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint32_t>((uint64_t(seed) * n) >> 32);
    }
};

// Every field of a value: its kind, its number in hexadecimal and its text.
inline std::string ShowAll(const RValue& v) {
    char num[64];
    std::snprintf(num, sizeof num, "%d/%a/", v.kind, v.val);
    return num + v.str;
}

// A value with every field given, stale texts and facts included.
inline RValue MakeValue(int32_t kind, double val, const char* str, uint32_t facts) {
    RValue v;
    v.kind = kind;
    v.val = val;
    v.str = str;
    v.facts = facts;
    return v;
}

// Every field of a value, the number by its bits (NaN payloads told apart).
inline std::string AllFields(const RValue& v) {
    uint64_t bits;
    std::memcpy(&bits, &v.val, sizeof bits);
    return std::to_string(v.kind) + "/" + std::to_string(bits) + "/" + v.str + "/" + std::to_string(v.facts);
}

// The text form of a kind whose content is a count n, n values of one
// array, then n of the other (a map: keys, values; a priority queue:
// priorities, values).
inline std::string TwoArrayText(int32_t kind, const std::vector<RValue>& first, const std::vector<RValue>& second) {
    CStream s;
    s.WriteInteger(kind);
    s.WriteInteger(static_cast<int32_t>(first.size()));
    for (const RValue& v : first) DS_WriteValue(s, v);
    for (const RValue& v : second) DS_WriteValue(s, v);
    return s.ConvertToString();
}

// The lines that tests/datastructures/<script> prints when given `file`;
// false when Python did not run or failed.
inline bool RunPython(const char* script, const std::filesystem::path& file, std::vector<std::string>& lines) {
    const std::string cmd =
        "python3 '" + std::string(TEST_SOURCE_DIR) + "/datastructures/" + script + "' '" + file.string() + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return false;
    std::string output;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) output.append(buf, n);
    if (::pclose(p) != 0) return false;
    lines = testrun::Lines(output);
    return true;
}

}  // namespace dstest
