#pragma once
// Saved games and the screen snapshot.
//
// A saved game is one uncompressed file of stream values: version 540, the
// game id, the current room index, the transition kind, score, lives, health,
// cursor sprite, cursor image counter, automatic draw, the globals record,
// the room slot count and per slot a present flag with the room's saved-game
// record, then the last instance id and the last tile id. Resources, data
// structures, particles, sounds, input and the pending request are not in it.
#include <functional>
#include <memory>
#include <string>

struct TBitmap;

// The name of the saved game that F5 writes and F6 reads:
// "_save" + game id + ".sav".
std::string Game_SaveFileName();
// Writes the saved game now. In secure mode a name with "\" or "/" is
// refused; refusals and failed writes are reported (not fatal).
void Game_Save(const std::string& name);
// Reads a saved game now; a missing file does nothing. The whole file is
// read into new rooms, globals and values first; the running game changes
// only when everything read cleanly (every count checked against the bytes
// left, every instance's object and the current room against the
// registries). Otherwise the error is reported (not fatal) and the game stays
// exactly as it was. No event runs; the window and region follow the room.
// The rooms played until now are freed: call it between steps or at the
// step's start (F6), never from an event (game_load requests it instead).
void Game_Load(const std::string& name);
// Saves the drawing region: a PNG with opaque pixels for a ".png" name (any
// case), else a Windows bitmap under the given name. An empty name, or in
// secure mode a name with a folder part, is reported; a failed capture or
// write does nothing.
void Screen_Save(const std::string& name);
// Screen_Save with the image that `capture` takes (the whole region or a
// part of it); the same checks and file formats.
void Screen_SaveCapture(const std::string& name, const std::function<std::unique_ptr<TBitmap>()>& capture);
