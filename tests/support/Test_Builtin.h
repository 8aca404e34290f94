#pragma once
// Calls a built-in function by name the way compiled code does, after checking
// that the table takes exactly this many arguments.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "script/Code_Function.h"

namespace testrun {

inline RValue CallBuiltin(const std::string& name, std::initializer_list<RValue> args) {
    int id = -1;
    EXPECT_TRUE(Function_Find(name, id)) << name;
    if (id < 0) return {};
    EXPECT_EQ(Function_ArgCount(id), static_cast<int>(args.size())) << name;
    RValue a[kMaxFunctionArgs];
    int argc = 0;
    for (const RValue& v : args) a[argc++] = v;
    RValue result;
    Function_Get(id).f_routine(nullptr, nullptr, argc, a, result);
    return result;
}

}  // namespace testrun
