#pragma once
// The shared message pump of code that runs long or waits.

// Takes every waiting window message off the queue and dispatches it (key
// presses also produce their text input), fires the timers that are due, and
// returns as soon as the queue is empty; never waits. Handlers run inside the
// call, so game state may change across it.
void Support_ProcessMessages();

#include <string>
#include <vector>

// One entry of a popup menu built from a text.
struct RMenuItem {
    std::string caption;
    bool separator = false;  // "-": a line, no number
};
// The items of `items` split at every "|" from left to right: an empty
// caption between two "|" is an empty item, a "|" at the very end adds
// nothing.
std::vector<RMenuItem> Menu_ParseItems(const std::string& items);
// Shows a popup menu at a screen position and returns the number of the
// chosen item (separators have none; the others count from 0), -1 when it
// was dismissed (Esc, a click outside it, or the window closed). Without a display the answer
// comes from RUNNER_DIALOG_ANSWERS (an item's caption or its number), else -1.
int Menu_Show(int x, int y, const std::string& items);
// Menu_Show at the mouse cursor's screen position.
int Menu_ShowAtMouse(const std::string& items);
