#include "platform/Platform_InputScript.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Platform_Joystick.h"
#include "platform/Platform_Window.h"

namespace {

struct RScriptEvent {
    long long step = 0;
    std::string command;
    std::string a, b;
    std::string rest;
};

std::vector<RScriptEvent> g_events;
std::size_t g_next = 0;
bool g_loaded = false;
int g_joystick = 0;

void Parse(const std::string& text) {
    g_events.clear();
    g_next = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream ls(line);
        RScriptEvent e;
        if (!(ls >> e.step)) {
            std::string first;
            std::istringstream cs(line);
            if (!(cs >> first) || first[0] == '#') continue;
            std::fprintf(stderr, "input script: line %d unreadable\n", lineNo);
            continue;
        }
        ls >> e.command;
        if (e.command == "text") {
            std::getline(ls, e.rest);
            if (!e.rest.empty() && e.rest[0] == ' ') e.rest.erase(0, 1);
        } else {
            ls >> e.a >> e.b;
        }
        g_events.push_back(e);
    }
    std::stable_sort(g_events.begin(), g_events.end(),
                     [](const RScriptEvent& x, const RScriptEvent& y) { return x.step < y.step; });
}

Uint8 Button(const std::string& name) {
    if (name == "right") return SDL_BUTTON_RIGHT;
    if (name == "middle") return SDL_BUTTON_MIDDLE;
    return SDL_BUTTON_LEFT;
}

void PushOne(const RScriptEvent& e, unsigned windowId) {
    SDL_Event ev{};
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (e.command == "key_down" || e.command == "key_up") {
        SDL_Scancode sc = SDL_GetScancodeFromName(e.a.c_str());
        if (sc == SDL_SCANCODE_UNKNOWN) {
            // Names with blanks ("Left Ctrl") are written with "_" for them.
            std::string spaced = e.a;
            std::replace(spaced.begin(), spaced.end(), '_', ' ');
            sc = SDL_GetScancodeFromName(spaced.c_str());
        }
        if (sc == SDL_SCANCODE_UNKNOWN) {
            std::fprintf(stderr, "input script: unknown key %s\n", e.a.c_str());
            return;
        }
        const bool down = e.command == "key_down";
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = windowId;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        ev.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    } else if (e.command == "text") {
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = windowId;
        SDL_strlcpy(ev.text.text, e.rest.c_str(), sizeof ev.text.text);
    } else if (e.command == "mouse_move") {
        const int x = std::atoi(e.a.c_str()), y = std::atoi(e.b.c_str());
        if (window) SDL_WarpMouseInWindow(window, x, y);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = windowId;
        ev.motion.x = x;
        ev.motion.y = y;
    } else if (e.command == "mouse_down" || e.command == "mouse_up") {
        const bool down = e.command == "mouse_down";
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = windowId;
        ev.button.button = Button(e.a);
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        SDL_GetMouseState(&ev.button.x, &ev.button.y);
    } else if (e.command == "wheel") {
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = windowId;
        ev.wheel.y = e.a == "down" ? -1 : 1;
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    } else if (e.command == "close") {
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = windowId;
        ev.window.event = SDL_WINDOWEVENT_CLOSE;
    } else if (e.command == "joy_axis" || e.command == "joy_button") {
        if (!g_joystick) g_joystick = Joystick_AttachVirtual();
        if (!g_joystick) return;
        if (e.command == "joy_axis")
            Joystick_SetVirtualAxis(g_joystick, std::atoi(e.a.c_str()), std::atoi(e.b.c_str()));
        else Joystick_SetVirtualButton(g_joystick, std::atoi(e.a.c_str()), std::atoi(e.b.c_str()) != 0);
        return;
    } else {
        std::fprintf(stderr, "input script: unknown command %s\n", e.command.c_str());
        return;
    }
    ev.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&ev);
}

}  // namespace

void InputScript_Load() {
    if (g_loaded) return;
    g_loaded = true;
    const char* path = std::getenv("RUNNER_INPUT_SCRIPT");
    if (!path || !*path) return;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "input script: cannot read %s\n", path);
        return;
    }
    std::ostringstream s;
    s << f.rdbuf();
    Parse(s.str());
}

void InputScript_LoadText(const std::string& text) {
    g_loaded = true;
    Parse(text);
}

void InputScript_Push(long long step, const TGameWindow* window) {
    InputScript_Load();
    if (!window || !window->Valid()) return;
    const unsigned windowId = window->WindowId();
    while (g_next < g_events.size() && g_events[g_next].step <= step) PushOne(g_events[g_next++], windowId);
}

void InputScript_PushNext(const TGameWindow* window) {
    InputScript_Load();
    if (g_next < g_events.size()) InputScript_Push(g_events[g_next].step, window);
}

bool InputScript_Pending() { return g_next < g_events.size(); }
