#pragma once
// Audio CDs through the multimedia command strings of the device "cdaudio"
// (platform/audio/Platform_MCI.h). No state of its own: the device keeps its
// open state and time format between calls. Without a disc the queries
// answer 0 or false and the actions do nothing; a failing command leaves an
// empty reply.
#include <string>

// Sends the command with a reply of at most 19 characters.
std::string CD_Command(const std::string& command);
// The decimal digits of the reply, in order, as one integer; 0 without any.
int CD_ParseNumber(const std::string& reply);
void CD_Init();
bool CD_Present();
int CD_Number();
bool CD_Playing();
// Paused, or stopped.
bool CD_Paused();
int CD_Track();
int CD_Length();                // ms
int CD_TrackLength(int track);  // ms
int CD_Position();              // ms
int CD_TrackPosition();         // ms
// Plays tracks first to last (first below 1 starts at 1; last at or beyond
// the disc's last track plays to the end).
void CD_Play(int first, int last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int ms);
void CD_SetTrackPosition(int ms);
void CD_OpenDoor();
void CD_CloseDoor();
