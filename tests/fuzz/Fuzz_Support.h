#pragma once
// What the harnesses share: a folder of their own to work in, the input put
// in a file there, the built-in tables and quiet settings, and emptying every
// resource registry between inputs.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataNew_Main.h"
#include "core/Event_Action.h"
#include "core/Object_Main.h"
#include "core/Option_Main.h"
#include "core/Runner_Load.h"
#include "core/Path_Main.h"
#include "core/Room_Main.h"
#include "core/Run_Reset.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "extensions/Extension_Main.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Window.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Sprite_Main.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Script_Main.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Instance.h"
#include "sound/Sound_Main.h"

namespace fuzz {

// Seeds: a harness whose seeds are made by the code under test (game data,
// saved games, stand-alone files) writes them when the environment variable
// FUZZ_WRITE_SEEDS names a folder, at its initialisation, and exits.
// The folder is taken as an absolute path before the harness moves to Folder().
inline const char* SeedFolder() {
    static const std::string folder = [] {
        const char* named = std::getenv("FUZZ_WRITE_SEEDS");
        return named && *named ? std::filesystem::absolute(named).string() : std::string();
    }();
    return folder.empty() ? nullptr : folder.c_str();
}
inline void WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = std::string(SeedFolder()) + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
}

// A fresh folder under /tmp, made on first use and removed when the program
// exits.
inline const std::string& Folder() {
    // Never destroyed: the clean-up at exit runs after static destructors.
    static const std::string& folder = *new std::string([] {
        SeedFolder();
        std::string tmpl = "/tmp/runner-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path("/", ec);
            std::filesystem::remove_all(Folder(), ec);
        });
        return tmpl;
    }());
    return folder;
}

// Folder() is the current folder while one lives, so that what the code under
// test reads or writes by a bare name (files a game names, the error log) is
// there; the folder before comes back after, for libFuzzer's own relative
// paths (the corpus, the inputs named on its command line).
class TInFolder {
public:
    TInFolder() : f_back(std::filesystem::current_path(f_ec)) {
        if (::chdir(Folder().c_str()) != 0) std::abort();
    }
    ~TInFolder() {
        if (!f_back.empty()) std::filesystem::current_path(f_back, f_ec);
    }
    TInFolder(const TInFolder&) = delete;
    TInFolder& operator=(const TInFolder&) = delete;

private:
    std::error_code f_ec;
    std::filesystem::path f_back;
};

// LLVMFuzzerInitialize of a harness whose seeds `write` writes (in Folder()):
// with a seed folder named, writes them and exits; otherwise 0.
template <class F>
int SeedsOnly(F write) {
    if (!SeedFolder()) return 0;
    {
        const TInFolder in;
        write();
    }
    std::exit(0);
}

// Writes the input as the file `name` in Folder(); its path.
inline std::string PutFile(const std::string& name, const uint8_t* data, std::size_t size) {
    std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// The built-in variable and function tables as start-up fills them, settings
// at their defaults with errors neither shown nor logged. Once per program.
inline void Start() {
    static bool started = [] {
        Folder();
        // The loading screen that reading game data shows goes before the
        // application object it is registered with (made here, so that it
        // is destroyed after this runs).
        Application();
        std::atexit([] { LoadForm_Free(); });
        Variable_Instance_Register();
        Variable_BuiltIn_Register();
        Function_RegisterAll();
        return true;
    }();
    (void)started;
    Option_SetDefaults();
    GameSettings.showerrors = false;
    GameSettings.logerrors = false;
    ErrorPending = false;
    ErrorText.clear();
}

// Start() and the game window with its device, as start-up makes them (the
// offscreen video driver serves); once per program. Aborts when there is none.
inline void StartDevice() {
    Start();
    static bool made = [] {
        TGameWindow* form = Application().InitVideo() ? GR_Window_MakeForm() : nullptr;
        if (!form || !form->Valid()) {
            std::fprintf(stderr, "no game window (set SDL_VIDEODRIVER=offscreen)\n");
            std::abort();
        }
        GR_Window_Init(form);
        if (!GR_D3D_Init(form, 640, 480, false)) std::abort();
        // Gone before the application object that the window is registered with.
        std::atexit([] {
            GR_D3D_Free();
            GR_Window_FreeForm();
        });
        return true;
    }();
    (void)made;
}

// Calls a built-in function by name with real or text arguments; its result.
inline RValue Call(const std::string& name, std::initializer_list<RValue> args) {
    int id = -1;
    if (!Function_Find(name, id) || id < 0 || id >= Function_Count()) std::abort();
    RValue a[kMaxFunctionArgs];
    int argc = 0;
    for (const RValue& v : args) a[argc++] = v;
    RValue result;
    Function_Get(id).f_routine(nullptr, nullptr, argc, a, result);
    ErrorPending = false;
    return result;
}

// Every resource kind of the game data emptied, and the rest of the runtime
// as a new program has it, so that one input leaves nothing for the next.
inline void ClearGame() { Run_Reset(TResetScope::Program); }

inline std::string_view Text(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
