// gamepack: the code check. The built game is read back with the runner's own
// reader and every piece of its code compiled with the runner's compiler, in
// the order of the runner's start-up, so that a game that would not compile
// when it starts is refused when it is packed.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Event_Main.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Run_Reset.h"
#include "core/Runner_Sections.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Class.h"
#include "core/Trigger_Main.h"
#include "extensions/Extension_Class.h"
#include "extensions/Extension_Main.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "script/Constant_Main.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Instance.h"
#include "tools/gamepack/Gamepack.h"

namespace {

// The messages the runtime showed while the check ran.
std::vector<std::string> g_messages;

// The runtime's texts break their lines at CR; its error form drops their
// line feeds. Here the lines end with LF alone.
std::string WithLineFeeds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c == '\r') out += '\n';
        else if (c != '\n') out += c;
    return out;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& text) {
    throw EGamepack(path, WithLineFeeds(text));
}

// A message the runtime showed refuses the game at the path of what showed it.
void RefuseOnMessage(const std::string& path) {
    if (!g_messages.empty()) Refuse(path, g_messages.front());
}

// The runtime's state around the check: from the program's start and back,
// with its messages collected instead of shown, and its error reports only
// recorded (no error form, no log).
struct RCheckScope {
    RCheckScope() {
        Run_Reset(TResetScope::Program);
        Dialog_MessageHook = [](const std::string& text) { g_messages.push_back(text); };
        Variable_Instance_Register();
        Variable_BuiltIn_Register();
        Function_RegisterAll();
        // What the registration had to say (the secure mode's preferences) is
        // none of the game's.
        g_messages.clear();
    }
    ~RCheckScope() {
        Dialog_MessageHook = nullptr;
        Run_Reset(TResetScope::Program);
    }
};

// The content as the runner reads it after its unscrambling, section by
// section with the runner's readers, but without a loading screen and without
// the game information, whose reader makes its window and holds no code.
bool ReadGame(const std::vector<uint8_t>& content) {
    CStream s(content);
    try {
        if (s.ReadInteger() != kVersionGame) return false;
        s.ReadBoolean();  // debug mode
        if (!Option_LoadFromStream(s)) return false;
        s.ReadString();  // the library record
        s.ReadStreamC();
        std::unique_ptr<CStream> r = s.ReadScrambledStream();
        const int64_t reserved = std::max<int32_t>(r->ReadInteger(), 0);
        r->Require(reserved * 4);
        r->SetPosition(r->Position() + reserved * 4);
        r->ReadInteger();  // game id
        uint8_t guid[16];
        r->ReadBuffer(guid, sizeof guid);
        for (const RSection& section : Runner_Sections) {
            if (section.read == Runner_ReadGameInfo) {
                if (r->ReadInteger() != kVersionGameInfo) return false;
                r->ReadStreamC();
            } else if (!section.read(*r)) {
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The action whose compilation failed, by the event context the runner's
// compilation leaves (kind "objects" or "timelines"): the key of its code, or
// its argument when the runner's report names one.
std::string FailedAction(const RPackContext& ctx, const char* kind) {
    auto it = ctx.eventPaths.find({kind, Event_Object, Event_Type, Event_Number});
    const std::string path = (it != ctx.eventPaths.end() ? it->second : std::string(kind)) + ".actions[" +
                             std::to_string(Event_Action) + "]";
    static const std::string kArgument = "COMPILATION ERROR in argument ";
    const std::size_t at = Error_Last.find(kArgument);
    if (at == std::string::npos) return ctx.CodeKey(path);
    return path + ".args[" + std::to_string(std::atoi(Error_Last.c_str() + at + kArgument.size())) + "]";
}

void CheckExtensions() {
    const bool compiled = Extension_Prepare();
    for (std::size_t p = 0; p < Extension_Packages.size(); ++p) {
        const CExtensionPackage& package = Extension_Packages[p];
        for (std::size_t f = 0; f < package.Includes.size(); ++f) {
            const CExtensionFile& file = package.Includes[f];
            const std::string at = "extensions[" + std::to_string(p) + "].files[" + std::to_string(f) + "]";
            // A constant's value that does not evaluate is shown as a message.
            if (!g_messages.empty())
                for (std::size_t c = 0; c < file.Constants.size(); ++c) {
                    const std::size_t before = g_messages.size();
                    Constant_Define(file.Constants[c].Name, file.Constants[c].Value);
                    if (g_messages.size() > before)
                        Refuse(at + ".constants[" + std::to_string(c) + "]", g_messages.back());
                }
            // The function being compiled keeps its script; those compiled
            // before it have given theirs up.
            if (compiled || file.Kind != kExtFileScript) continue;
            for (std::size_t k = 0; k < file.Functions.size(); ++k)
                if (!file.Functions[k].Script.empty()) Refuse(at + ".functions[" + std::to_string(k) + "]", ErrorText);
        }
    }
    RefuseOnMessage("extensions");
}

void CheckConstants() {
    if (Constant_PrepareAll()) return;
    for (std::size_t i = 0; i < Constant_LoadedNames.size(); ++i) {
        g_messages.clear();
        if (!Constant_Define(Constant_LoadedNames[i], Constant_LoadedValues[i]))
            RefuseOnMessage("constants[" + std::to_string(i) + "]");
    }
    RefuseOnMessage("constants");
}

void CheckTriggers(const RPackContext& ctx) {
    if (Trigger_PrepareAll()) return;
    for (int i = 0; i < Trigger_Count(); ++i)
        if (CTrigger* t = Trigger_Get(i); t && !t->Prepare())
            Refuse(ctx.CodeKey("triggers[" + std::to_string(i) + "]"), ErrorText);
}

void CheckScripts(const RPackContext& ctx) {
    if (Script_CompileAll()) return;
    // The script that failed is the first one left without its code.
    for (int i = 0; i < Script_Count(); ++i)
        if (CScript* s = Script_Get(i); s && !s->Code())
            Refuse(ctx.CodeKey("scripts[" + std::to_string(i) + "]"), ErrorText);
}

}  // namespace

void Gamepack_CheckCode(const std::vector<uint8_t>& content, const RPackContext& ctx) {
    RCheckScope scope;
    // Data the runner refuses was asked for (a test of a damaged game): the
    // runner reports it when it starts.
    if (!ReadGame(content)) return;
    if (!g_messages.empty()) {
        for (const auto& [path, name] : ctx.actionFunctions) {
            int id = -1;
            if (!Function_Find(name, id)) Refuse(path, g_messages.front());
        }
        RefuseOnMessage("");
    }
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;

    CheckExtensions();
    CheckConstants();
    CheckTriggers(ctx);
    CheckScripts(ctx);
    if (!TimeLine_CompileAll()) Refuse(FailedAction(ctx, "timelines"), ErrorText);
    if (!Object_CompileAll()) Refuse(FailedAction(ctx, "objects"), ErrorText);
    // What the game start and the room starts compile.
    for (const auto& [path, text] : ctx.startCode) {
        if (text.empty()) continue;
        CCode code(text, false);
        if (!code.Compile()) Refuse(path, ErrorText);
    }
    RefuseOnMessage("");
}
