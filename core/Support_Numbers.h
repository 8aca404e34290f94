#pragma once
// The number spaces every part of the runtime shares, each named once here:
// the event types with the numbers of their events, the ranges that ids of
// variables, instances, callables and tiles are drawn from, and the versions
// stored records begin with. Scripts see
// many of these numbers as built-in constants (script/Code_Constant.cpp
// builds its rows from these names).

// --- event types -------------------------------------------------------------
// The type of an event; the event number (sub-event) selects one event within
// the type: 0 for create, destroy and draw; the alarm for alarm; kEvStep* for
// step; the other object's index for collision; the key code for keyboard,
// key press and key release; kEv* below for mouse and other; the trigger's
// index for trigger.

constexpr int kEvCreate = 0;
constexpr int kEvDestroy = 1;
constexpr int kEvAlarm = 2;
constexpr int kEvStep = 3;
constexpr int kEvCollision = 4;
constexpr int kEvKeyboard = 5;
constexpr int kEvMouse = 6;
constexpr int kEvOther = 7;
constexpr int kEvDraw = 8;
constexpr int kEvKeyPress = 9;
constexpr int kEvKeyRelease = 10;
constexpr int kEvTrigger = 11;
constexpr int kEventTypeCount = 12;

// The event type the error context shows while a time line's moment runs
// (its number is then the moment's step).
constexpr int kEventTimeLine = 100000;

// --- numbers of alarm and step events ------------------------------------------

constexpr int kAlarmCount = 12;  // alarms 0 .. 11

constexpr int kEvStepNormal = 0;
constexpr int kEvStepBegin = 1;
constexpr int kEvStepEnd = 2;

// --- numbers of keyboard events ----------------------------------------------
// Key codes are the virtual-key codes; two numbers stand for no key and for
// any key.

constexpr int kEvNoKey = 0;
constexpr int kEvAnyKey = 1;

// --- numbers of mouse events -------------------------------------------------
// The three buttons follow each other in the order left, right, middle; the
// four joystick directions in the order left, right, up, down; the joystick
// buttons 1 .. 8 follow their first.

constexpr int kEvLeftButton = 0;  // held over the instance
constexpr int kEvRightButton = 1;
constexpr int kEvMiddleButton = 2;
constexpr int kEvNoButton = 3;
constexpr int kEvLeftPress = 4;  // pressed over the instance
constexpr int kEvRightPress = 5;
constexpr int kEvMiddlePress = 6;
constexpr int kEvLeftRelease = 7;  // released over the instance
constexpr int kEvRightRelease = 8;
constexpr int kEvMiddleRelease = 9;
constexpr int kEvMouseEnter = 10;
constexpr int kEvMouseLeave = 11;
constexpr int kEvGlobalPress = 12;  // any button pressed anywhere
constexpr int kEvGlobalRelease = 13;
constexpr int kEvJoystick1Left = 16;
constexpr int kEvJoystick1Right = 17;
constexpr int kEvJoystick1Up = 18;
constexpr int kEvJoystick1Down = 19;
constexpr int kEvJoystick1Button1 = 21;
constexpr int kEvJoystick2Left = 31;
constexpr int kEvJoystick2Right = 32;
constexpr int kEvJoystick2Up = 33;
constexpr int kEvJoystick2Down = 34;
constexpr int kEvJoystick2Button1 = 36;
constexpr int kJoystickButtonCount = 8;
constexpr int kEvGlobalLeftButton = 50;  // held anywhere
constexpr int kEvGlobalRightButton = 51;
constexpr int kEvGlobalMiddleButton = 52;
constexpr int kEvGlobalLeftPress = 53;  // pressed anywhere
constexpr int kEvGlobalRightPress = 54;
constexpr int kEvGlobalMiddlePress = 55;
constexpr int kEvGlobalLeftRelease = 56;  // released anywhere
constexpr int kEvGlobalRightRelease = 57;
constexpr int kEvGlobalMiddleRelease = 58;
constexpr int kEvMouseWheelUp = 60;
constexpr int kEvMouseWheelDown = 61;

// --- numbers of other events -------------------------------------------------

constexpr int kEvOutside = 0;   // outside the room
constexpr int kEvBoundary = 1;  // intersecting the room's boundary
constexpr int kEvGameStart = 2;
constexpr int kEvGameEnd = 3;
constexpr int kEvRoomStart = 4;
constexpr int kEvRoomEnd = 5;
constexpr int kEvNoMoreLives = 6;
constexpr int kEvAnimationEnd = 7;
constexpr int kEvEndOfPath = 8;
constexpr int kEvNoMoreHealth = 9;
constexpr int kEvUser0 = 10;  // user events 0 .. 15 follow
constexpr int kUserEventCount = 16;
constexpr int kEvCloseButton = 30;
constexpr int kEvOutsideView0 = 40;   // outside view 0 .. 7 follow
constexpr int kEvBoundaryView0 = 50;  // intersecting the boundary of view 0 .. 7 follow
constexpr int kViewCount = 8;         // the views of a room

// --- ids ---------------------------------------------------------------------
// Ids as scripts see them: the qualifiers below; 0 .. kInstanceIdBase - 1 an
// object (its instances and those of its descendants); kInstanceIdBase and
// above an instance id. Instance ids are handed out from a counter that
// starts at kInstanceIdBase, so the first instance id is kInstanceIdBase + 1.

constexpr int kSelf = -1;
constexpr int kOther = -2;
constexpr int kAll = -3;
constexpr int kNoone = -4;
constexpr int kGlobal = -5;
constexpr int kUnqualified = -6;  // a plain name: self's, or global by globalvar
constexpr int kLocal = -7;

constexpr int kInstanceIdBase = 100000;

// Variable ids: rows of the built-in variable table lie below
// kBuiltInVariableLimit; a user variable is kUserVariableBase plus the index
// of its name in the run's table of user variable names.
constexpr int kBuiltInVariableLimit = 10000;
constexpr int kUserVariableBase = 100000;

// Array elements: each index runs from 0 to kArrayDim - 1, and element [i, j]
// is the combined index i * kArrayDim + j.
constexpr int kArrayDim = 32000;

// Callable ids: a built-in function's row (below kScriptCallableBase), a
// script's index plus kScriptCallableBase (up to kExtensionCallableBase - 1),
// an extension function's id plus kExtensionCallableBase.
constexpr int kScriptCallableBase = 100000;
constexpr int kExtensionCallableBase = 500000;

// Tile ids are handed out from a counter that starts at kTileIdBase, so the
// first tile id is kTileIdBase + 1.
constexpr int kTileIdBase = 10000000;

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

// The game data as a whole, its blocks and its sections beyond the generic
// resource sections.
constexpr int kVersionGame = 810;           // the game data after its unscrambling
constexpr int kVersionSettings = 800;       // the settings block
constexpr int kVersionGameInfo = 800;       // the game information block
constexpr int kVersionConstants = 800;      // the constants section
constexpr int kVersionIncludedFiles = 800;  // the included-files section
constexpr int kVersionIncludedFile = 800;   // one included file
constexpr int kVersionExtensions = 700;     // the extensions section and each record in it
constexpr int kVersionInitCode = 500;       // the libraries' initialisation code
constexpr int kVersionRoomOrder = 700;

// The records of the generic resource sections (rooms, objects and paths
// above). The body of a sprite file and of a background file begins with its
// record's version too.
constexpr int kVersionSound = 800;
constexpr int kVersionSprite = 800;
constexpr int kVersionMask = 800;  // a collision mask
constexpr int kVersionBackground = 710;
constexpr int kVersionFont = 800;
constexpr int kVersionScript = 800;
constexpr int kVersionTimeLine = 500;
constexpr int kVersionTrigger = 800;

// Records of a saved game besides its rooms.
constexpr int kVersionSavedGlobals = 700;  // the global variables with the run's flags
constexpr int kVersionVariables = 440;     // a list of variables
