#pragma once
// The number spaces every part of the runtime shares, each named once here.

// --- record versions ---------------------------------------------------------
// The version Integer a stored record begins with; a reader refuses a record
// whose version differs. Rooms are stored in two forms: the game data's and
// the saved game's, which also keeps what a running room changed.

constexpr int kVersionSection = 800;    // a resource section of the game data
constexpr int kVersionRoom = 541;       // a room of the game data
constexpr int kVersionSavedRoom = 540;  // a room of a saved game
constexpr int kVersionSavedGame = 540;  // a saved-game file
constexpr int kVersionObject = 430;
constexpr int kVersionEvent = 400;
constexpr int kVersionAction = 440;
constexpr int kVersionPath = 530;
