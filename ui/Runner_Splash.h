#pragma once
// Splash screens. Until they exist no splash is ever shown inside the game
// window.

// Whether a splash is shown inside the game window.
bool Splash_ShownInWindow();
// The game window's key-up and close handlers pass keys here while a splash
// is inside it: key 0 (a close request) ends the splash, Esc ends it when
// stopping by key is on.
void Splash_HandleWindowKey(int key);
