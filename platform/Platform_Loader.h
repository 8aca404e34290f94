#pragma once
// Libraries that only some games need, loaded when a game first uses them:
// the runner is not linked with them, so a game that never shows a window
// beside itself, a web page or a video, never plays MIDI music or a CD and
// never plays over a network neither maps nor initialises them, and a machine
// without them still runs every game that does without them.
//
// The runtime calls their functions as usual: each such function is a stub
// in the runner (made when it is built, tools/loader/loader_stubs.py) that
// opens its library on the first call. Code that can do without a library
// asks for its group first with Loader_Load and falls back when it is not
// there; a call into a library that cannot be loaded, without that check,
// ends the program with the reason on standard error.
//
// The groups (their libraries are named in CMakeLists.txt):
inline constexpr const char* kLoaderToolkit = "toolkit";  // GTK 3: the windows beside the game
inline constexpr const char* kLoaderWeb = "web";          // WebKitGTK: web pages
inline constexpr const char* kLoaderVideo = "video";      // GStreamer: videos
inline constexpr const char* kLoaderSynth = "synth";      // FluidSynth: MIDI music
inline constexpr const char* kLoaderNetwork = "network";  // ENet: multiplayer over TCP/IP
inline constexpr const char* kLoaderCD = "cd";            // libcdio and its paranoia reader: audio CDs

// Loads every library of the group and finds every function the runtime
// calls in them (once; later calls answer the same). False when one of them
// cannot be loaded or lacks a function: the first such answer also prints
// "runner: <what the group serves> need <library>, which cannot be loaded
// (<reason>)" to standard error. Safe from any thread.
bool Loader_Load(const char* group);
// True once the group has been loaded (never loads it).
bool Loader_Loaded(const char* group);
