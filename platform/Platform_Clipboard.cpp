/*
 * Holds clipboard text in SDL's desktop clipboard while SDL video is initialised, and otherwise in
 * a string kept by this process. Every call checks which of the two applies.
 */
#include "platform/Platform_Clipboard.h"

#include <SDL.h>

namespace {
std::string g_processClipboard;
bool g_processHasText = false;

bool DesktopClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

bool Clipboard_HasText() {
    if (DesktopClipboard()) return SDL_HasClipboardText() == SDL_TRUE;
    return g_processHasText && !g_processClipboard.empty();
}

std::string Clipboard_GetText() {
    if (DesktopClipboard()) {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    return g_processHasText ? g_processClipboard : std::string();
}

void Clipboard_SetText(const std::string& text) {
    // If SDL refuses the text, the process string keeps it.
    if (DesktopClipboard() && SDL_SetClipboardText(text.c_str()) == 0) return;
    g_processClipboard = text;
    g_processHasText = true;
}
