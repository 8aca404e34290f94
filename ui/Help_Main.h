#pragma once
// The game information window. Until it exists the game information is never
// shown inside the game window.

// True while the game information is shown inside the game window.
extern bool Help_ShownInWindow;
// Ends showing the game information inside the game window.
void Help_EndInWindow();
