#pragma once
// The desktop's clipboard, text only. With the window system running it is the
// desktop's clipboard; without one (headless runs) a clipboard of this process
// stands in for it.
#include <string>

bool Clipboard_HasText();
std::string Clipboard_GetText();  // "" when it holds no text
void Clipboard_SetText(const std::string& text);
