/*
 * Maps variable names to ids. Built-in names keep the row from Variable_FindBuiltIn; every other
 * name is stored once, so a repeated name gets the same id: kUserVariableBase plus its place in
 * UserVariableNames. Looking up a built-in argument name also records use of the argument array or
 * the highest numbered argument.
 */
#include "script/Code_Variable.h"

#include <unordered_map>

#include "script/Code_Main.h"
#include "script/Variable_Main.h"

std::vector<std::string> UserVariableNames;

namespace {
std::unordered_map<std::string, int>& UserIndex() {
    static std::unordered_map<std::string, int> map;
    return map;
}
}  // namespace

int Variable_GetIndex(std::string_view name) {
    int row = Variable_FindBuiltIn(name);
    if (row >= 0) {
        if (name == "argument") {
            Code_ArgumentArray = true;
        } else if (name.size() >= 9 && name.size() <= 10 && name.substr(0, 8) == "argument") {
            int n = 0;
            bool digits = true;
            for (char c : name.substr(8)) {
                if (c < '0' || c > '9') digits = false;
                else n = n * 10 + (c - '0');
            }
            // "argument7" raises the highest to 7; "argument07" and "argument16" leave it as it
            // is.
            if (digits && n <= 15 && !(name.size() == 10 && name[8] == '0') && n > Code_HighestArgument)
                Code_HighestArgument = n;
        }
        return row;
    }
    auto& map = UserIndex();
    auto it = map.find(std::string(name));
    if (it != map.end()) return kUserVariableBase + it->second;
    // The size before appending is the new name's place, so the vector and the map agree.
    int index = static_cast<int>(UserVariableNames.size());
    UserVariableNames.emplace_back(name);
    map.emplace(std::string(name), index);
    return kUserVariableBase + index;
}

std::string Variable_GetUserName(int id) {
    int index = id - kUserVariableBase;
    // An id outside the user range gives placeholder text, not an error.
    if (index < 0 || index >= static_cast<int>(UserVariableNames.size())) return "<unknown variable>";
    return UserVariableNames[static_cast<std::size_t>(index)];
}

std::string Variable_GetName(int id) {
    return id < kUserVariableBase ? Variable_GetBuiltInName(id) : Variable_GetUserName(id);
}
