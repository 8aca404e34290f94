// The game window's SDL events turned into the input handlers' calls.
#include "core/IO_Main.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"

namespace {

// The game window's input in virtual-key codes, passed on to the handlers.
class TIOInput final : public TInputHandler {
public:
    void KeyDown(int key, unsigned modifiers) override { IO::TCallback::FormKeyDown(key, modifiers); }
    void KeyPress(char16_t c) override { IO::TCallback::FormKeyPress(c); }
    void KeyUp(int key) override { IO::TCallback::FormKeyUp(key); }
    void MouseDown(int button) override { IO::TCallback::FormMouseDown(button); }
    void MouseUp(int button) override { IO::TCallback::FormMouseUp(button); }
    void WheelUp() override { IO::TCallback::FormMouseWheelUp(); }
    void WheelDown() override { IO::TCallback::FormMouseWheelDown(); }
};

// Made on first use and kept for the run.
TIOInput& Input() {
    static TIOInput input;
    return input;
}

}  // namespace

void IO_HookWindow(TGameWindow& window) {
    window.OnEvent = [](const SDL_Event& ev) { Keys_Translate(ev, Input()); };
    window.OnClose = [] { IO::TCallback::FormCloseQuery(); };
    IO_Clear();
    IO_KeyboardUnsetMap();
}

bool IO_WindowActive() {
    const TGameWindow* window = GR_Window_GetForm();
    return !window || window->Active();
}
