/*
 * Reads joysticks through SDL's joystick subsystem, which Init starts on first need. Joystick
 * numbers are SDL device indexes plus one. Open caches one handle per index in g_open and reopens
 * it when the device has been unplugged. Virtual joysticks made for tests are recorded in
 * g_virtual so that they can be driven and later closed and detached.
 */
#include "platform/Platform_Joystick.h"

#include <SDL.h>

#include <map>

namespace {

bool g_init = false;
std::map<int, SDL_Joystick*> g_open;  // by device index
std::map<int, int> g_virtual;         // our number -> device index

bool Init() {
    // Joysticks are read whether or not a window of ours has the focus.
    if (!g_init) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (!g_init) g_init = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return g_init;
}

SDL_Joystick* Open(int index) {
    auto it = g_open.find(index);
    if (it != g_open.end()) {
        // A cached handle whose device has been unplugged is closed and dropped, so a device now
        // at that index is opened fresh.
        if (SDL_JoystickGetAttached(it->second)) return it->second;
        SDL_JoystickClose(it->second);
        g_open.erase(it);
    }
    if (index >= SDL_NumJoysticks()) return nullptr;
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j) g_open[index] = j;
    return j;
}

uint32_t Axis(SDL_Joystick* j, int a) {
    if (a >= SDL_JoystickNumAxes(j)) return 32767;
    // Moves SDL's signed range up by 32768: -32768 gives 0, 0 gives 32768 and 32767 gives 65535. A
    // missing axis reads as the centre 32767.
    return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(j, a)) + 32768);
}

}  // namespace

void Joystick_Prepare() { Init(); }

bool Joystick_Read(int id, RJoystickState& out) {
    if (id < 1 || !Init()) return false;
    // Refreshes the device state here, so a read does not depend on the event loop having run.
    SDL_JoystickUpdate();
    SDL_Joystick* j = Open(id - 1);
    if (!j) return false;
    out = RJoystickState{};
    out.x = Axis(j, 0);
    out.y = Axis(j, 1);
    out.z = Axis(j, 2);
    out.r = Axis(j, 3);
    out.u = Axis(j, 4);
    out.v = Axis(j, 5);
    const int nb = SDL_JoystickNumButtons(j);
    for (int b = 0; b < nb && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) out.buttons |= 1u << b;
    if (SDL_JoystickNumHats(j) > 0) {
        static const int kPov[] = {-1, 0, 9000, 4500, 18000, -1, 13500, -1, 27000, 31500, -1, -1, 22500};
        const Uint8 hat = SDL_JoystickGetHat(j, 0);
        // SDL's hat value indexes the table: SDL_HAT_RIGHTUP (3) gives 4500, a quarter of the way
        // to right. Values outside the table or marked -1 read as centred.
        out.pov = hat < 13 ? kPov[hat] : -1;
    }
    return true;
}

bool Joystick_Caps(int id, RJoystickCaps& out) {
    if (id < 1 || !Init()) return false;
    SDL_JoystickUpdate();
    SDL_Joystick* j = Open(id - 1);
    if (!j) return false;
    out = RJoystickCaps{};
    if (const char* name = SDL_JoystickName(j)) out.name = name;
    out.axes = SDL_JoystickNumAxes(j);
    out.buttons = SDL_JoystickNumButtons(j);
    out.hasPov = SDL_JoystickNumHats(j) > 0;
    // Counts that SDL reports as negative are clamped to 0.
    if (out.axes < 0) out.axes = 0;
    if (out.buttons < 0) out.buttons = 0;
    return true;
}

int Joystick_AttachVirtual() {
    if (!Init()) return 0;
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    if (index < 0) return 0;
    // The number follows the same index-plus-one rule as Joystick_Read, so the virtual device can
    // also be read as a joystick.
    const int id = index + 1;
    g_virtual[id] = index;
    Open(index);
    return id;
}

void Joystick_SetVirtualAxis(int id, int axis, int value) {
    if (SDL_Joystick* j = g_virtual.count(id) ? Open(g_virtual[id]) : nullptr)
        SDL_JoystickSetVirtualAxis(j, axis, static_cast<Sint16>(value));
}

void Joystick_SetVirtualButton(int id, int button, bool down) {
    if (SDL_Joystick* j = g_virtual.count(id) ? Open(g_virtual[id]) : nullptr)
        SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0);
}

void Joystick_DetachVirtual(int id) {
    auto it = g_virtual.find(id);
    if (it == g_virtual.end()) return;
    auto o = g_open.find(it->second);
    if (o != g_open.end()) {
        // The cached handle is closed before the device is detached, so g_open never keeps a
        // handle to a removed device.
        SDL_JoystickClose(o->second);
        g_open.erase(o);
    }
    SDL_JoystickDetachVirtual(it->second);
    g_virtual.erase(it);
}
