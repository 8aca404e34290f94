// Walking a long text with string_char_at, position by position. A variable
// lends its value to the call, and what the function notes beside the text
// comes back with it: the time per call should stay flat as the text grows.
// Where the caller passes a fresh copy each time (nothing kept), the walk is
// set against the copies alone: that ratio should stay small and flat too.
#include <chrono>
#include <cstdio>
#include <string>

#include "builtins/Function_Math.h"
#include "script/Code_Function.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Run(const char* label, const std::string& text, TRoutine charAt) {
    RValue args[kMaxFunctionArgs];
    std::size_t checksum = 0;
    long positions = static_cast<long>(text.size());
    args[0] = RValue(text);
    auto start = std::chrono::steady_clock::now();
    for (long i = 1; i <= positions; ++i) {
        args[1] = RValue(static_cast<double>(i));
        RValue result;
        charAt(nullptr, nullptr, 2, args, result);
        checksum += result.str.size();
    }
    double kept = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (long i = 1; i <= positions; ++i) {
        args[0] = RValue(text);
        args[1] = RValue(static_cast<double>(i));
        RValue result;
        charAt(nullptr, nullptr, 2, args, result);
        checksum += result.str.size();
    }
    double walk = Seconds(start);
    start = std::chrono::steady_clock::now();
    for (long i = 1; i <= positions; ++i) {
        args[0] = RValue(text);
        checksum += args[0].str.size() & 1;
    }
    double copy = Seconds(start);
    std::printf("%-12s %7zu bytes: kept %6.1f ns per call; copied each call: walk %.3f s, copies alone %.3f s, "
                "ratio %.2f (checksum %zu)\n",
                label, text.size(), kept * 1e9 / static_cast<double>(positions), walk, copy, walk / copy, checksum);
}

}  // namespace

int main() {
    Function_Math_Register();
    int id = -1;
    Function_Find("string_char_at", id);
    TRoutine charAt = Function_Get(id).f_routine;
    for (std::size_t size : {25000u, 100000u}) {
        std::string ascii(size, 'a');
        std::string mixed;
        while (mixed.size() < size) mixed += "abc\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";
        Run("ASCII text", ascii, charAt);
        Run("mixed text", mixed, charAt);
    }
    return 0;
}
