#pragma once
// One reset of the runtime state. Every subsystem keeps its own clear; this
// unit calls them in one fixed order, from the state that refers to other
// state down to what nothing refers to:
//
//   1. run state: the rooms being played and the carried instances (they
//      refer to objects, sprites and paths, so they go first), the room
//      request, score, lives, health and their captions, the cursor sprite
//   2. resource registries: rooms with the room order and the instance and
//      tile id counters, objects with their event lists, time lines,
//      triggers, paths, scripts, fonts, backgrounds, sprites, sounds,
//      included files, the game's constants, the library initialisation
//      code, extension packages; the objects' event lists built again
//      (empty)
//   3. globals: global variables and globalvar declarations, the event
//      context and the relative flag, the executor's state (its stacks of
//      slots and frames, with statements, the argument values outside
//      scripts) when no code runs, the input state
//   4. error state: the pending error, an abort under way, error_last and
//      error_occurred, the first log write of the run
//   5. data structures
//   6. sound: every playing sound stopped
//   7. particles: systems, types, the action functions' system and slots,
//      the ready-made effects
//   8. surfaces
//   9. text drawing: the selected font, the alignment, the default font
//  10. motion planning: the grids and the potential settings
//  11. 3D state: the transform stack and the models
//  12. multiplayer: connection, session, message queue, shared values
//  13. what the cleared objects, events and lists left retired, freed
//
// A game restart (TResetScope::Restart) clears only what a new run starts
// without and what lives for the game rather than for the whole run: the
// error state of the ended game, the event context, the executor's state and
// the sounds it left playing. Everything else either is set again by the game start itself
// (globals, score, lives, cursor, rooms) or lives for the whole run (the
// registries with the resources added at run time, health and the captions,
// data structures, particles, surfaces, text and drawing settings, grids,
// 3D state, multiplayer, open files, the ini file, the debugger's window).
//
// TResetScope::Program brings all of the above back to how the program
// starts, before the game data is read; the built-in tables (functions,
// variables, constants) stay registered. Tests start every case from it.

enum class TResetScope { Restart, Program };

void Run_Reset(TResetScope scope);
