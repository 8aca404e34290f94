#pragma once
// Room transitions: the built-in kinds 1 to 21 and the kinds a game defines
// with a callable function.
//
// A transition is prepared when a room ends: the old room is drawn into
// surface A, and drawing is directed into surface B so that the new room's
// first frame lands there. When the new room has drawn that frame, the
// transition plays steps + 1 frames (fractions 0, 1 / steps, ..., 1) that
// combine A and B on the screen, then frees both. A transition that is
// prepared but does not play is cancelled: both surfaces are freed and
// drawing goes back to the screen. Main thread only.
#include <string>

bool GR_Transition_IsBuiltIn(int kind);
// 1 <= kind < the table's length and a function is bound to it.
bool GR_Transition_IsDefined(int kind);
bool GR_Transition_Exists(int kind);
// Binds kind to the script, extension function or built-in function named
// (a defined kind 1..21 takes the place of the built-in one); a built-in
// function is bound but never called, so its transition plays frames that
// draw nothing. False, binding nothing, when no such callable exists or when
// kind is outside 1..999999.
bool GR_Transition_Define(int kind, const std::string& name);
// Stores the binding; kinds outside 1..999999 are ignored. The table grows
// to kind + 1000 entries when kind lies beyond it.
void GR_Transition_Store(int kind, const std::string& name, int id);

// transition_steps: the steps of a room transition (the built-in variable).
int GR_Transition_GetSteps();
// Values below 1 become 1.
void GR_Transition_SetSteps(int steps);

// At room end, before the room's end events: cancels what an earlier
// prepare left, and when kind exists captures the current room into A and
// directs drawing into B. When a surface cannot be made the transition is
// off (drawing stays on the screen).
void GR_Transition_Prepare(int kind);
// At room start, after the new room has been drawn, inside the open scene:
// plays the prepared transition and ends its last frame; without one it just
// ends the frame. Drawing is on the screen afterwards.
void GR_Transition_Run();
// Frees a prepared transition's surfaces (putting drawing back on the
// screen when it went into one of them); nothing when none is prepared.
void GR_Transition_Cancel();

// One frame of a built-in kind at a fraction 0..1, drawn with A and B.
void GR_Transition_DrawStep(int kind, double fraction);
// One frame of a defined kind: its function is called with the throwaway
// instance as self and other and five reals (surface A, surface B, region
// width, region height, fraction). Failures are reported without abort.
void GR_Transition_CallFunction(int kind, double fraction);
