/*
 * Holds the game's own constants and answers the compiler's name lookups. Constant_LoadAll reads
 * name and value-text pairs from the stream into two parallel lists. Constant_PrepareAll then
 * defines each pair through Constant_Define, which trims and checks the name, then compiles and
 * evaluates the text. Constant_Find is installed as Code_FindConstant: it tries the resource
 * finders first, then the constant table. Both entry points install the hooks, so the lookup is in
 * place whichever runs first.
 */
#include "script/Constant_Main.h"

#include <memory>

#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Constant.h"
#include "script/Code_ConstantHook.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Script_Main.h"

std::vector<std::string> Constant_LoadedNames;
std::vector<std::string> Constant_LoadedValues;
RConstantResourceHooks Constant_ResourceHooks;

void Constant_InstallHooks() {
    Constant_InitBuiltIns();
    Code_FindConstant = &Constant_Find;
}

bool Constant_LoadAll(CStream& s) {
    Constant_InstallHooks();
    Constant_LoadedNames.clear();
    Constant_LoadedValues.clear();
    // On a version mismatch this returns false with the lists already emptied.
    if (s.ReadInteger() != kVersionConstants) return false;
    int32_t count = s.ReadInteger();
    s.Require(int64_t(count) * 8);  // two String lengths per constant; negative fails too
    // The reserve comes only after Require has checked that the stream holds at least eight bytes
    // per constant.
    Constant_LoadedNames.reserve(static_cast<std::size_t>(count));
    Constant_LoadedValues.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Constant_LoadedNames.push_back(s.ReadString());
        Constant_LoadedValues.push_back(s.ReadString());
    }
    return true;
}

bool Constant_PrepareAll() {
    Constant_InstallHooks();
    for (std::size_t i = 0; i < Constant_LoadedNames.size(); ++i)
        if (!Constant_Define(Constant_LoadedNames[i], Constant_LoadedValues[i])) return false;
    return true;
}

bool Constant_Find(std::string_view name, RValue& value) {
    using TFinder = int (*)(std::string_view);
    const TFinder finders[] = {
        &Object_Find,
        &Sprite_Find,
        Constant_ResourceHooks.sound,
        &Background_Find,
        Constant_ResourceHooks.path,
        &Font_Find,
        &TimeLine_Find,
        &Script_Find,
        Constant_ResourceHooks.room,
        &Trigger_FindConstant,
    };
    // Hooks that are not installed are nullptr and are skipped. The first finder giving an index
    // of 0 or more wins, so a name used by object 3 and by a sprite yields 3.
    for (TFinder find : finders) {
        if (!find) continue;
        int index = find(name);
        if (index >= 0) {
            // A resource index becomes a real value, just like a numeric constant.
            value = RValue(static_cast<double>(index));
            return true;
        }
    }
    return Constant_FindInTable(name, value);
}

bool Constant_IsValidName(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    // "1abc" fails at its first character, while "a1" passes.
    if (!letter(name[0])) return false;
    for (char c : name.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

bool Constant_Evaluate(const std::string& text, RValue& value) {
    auto code = std::make_unique<CCode>(text, true);
    if (!code->Compile()) {
        // Errors from compiling and running are cleared on both paths, so only Constant_Define's
        // dialog reports the failure.
        ErrorPending = false;
        return false;
    }
    auto temp = std::make_unique<CInstance>(0, 0, 0, 0);
    bool ok = Code_Evaluate(temp.get(), temp.get(), code.get(), value);
    ErrorPending = false;
    return ok;
}

bool Constant_Define(const std::string& name, const std::string& text) {
    // Bytes up to and including space are trimmed from both ends, so " hp\t" becomes "hp". An
    // all-blank name trims to empty and fails the validity check.
    std::size_t b = 0, e = name.size();
    while (b < e && static_cast<unsigned char>(name[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(name[e - 1]) <= ' ') --e;
    std::string trimmed = name.substr(b, e - b);
    if (!Constant_IsValidName(trimmed)) {
        Dialog_Message("Constant name " + trimmed + "  is not valid.");
        return false;
    }
    RValue value;
    // The value text is passed untrimmed to the compiler.
    if (!Constant_Evaluate(text, value)) {
        Dialog_Message("Value for constant " + trimmed + "  is not valid.");
        return false;
    }
    Constant_Add(trimmed, value);
    return true;
}
