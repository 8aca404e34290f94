#pragma once
// The multimedia command strings: a small interpreter of the commands games
// send, on the audio device. "cdaudio" is the CD drive read digitally
// (Audio_CD.h: the first drive, or a disc image set by MCI_SetCDSource) and
// streamed, so it plays without an analogue cable; "waveaudio",
// "sequencer" and "mpegvideo" play a file named at open (chosen by the
// file's extension when no type is given: .wav wave audio, .mid/.rmi the
// sequencer, any other the media player). Commands: open (with type, alias,
// or type!file; the reply is the device's number), close (a name or all),
// play (from, to, repeat), pause, resume, stop, seek (to a position, start or
// end), status (mode, length, position, ready, media present, number of
// tracks, time format, current track, type track n; length and position of
// "track n"), set (time format, door open/closed, audio) and setaudio
// (volume to 0..1000). Positions are milliseconds; the CD also reads and
// takes msf and tmsf. A play with "wait" returns when it has ended (at once
// when it repeats); other commands are done when they return. A play that
// ended stands at its end. A command that fails, a device that is not open and
// what a device cannot do fail with a code; the reply is then empty.
#include <cstddef>
#include <functional>
#include <string>

// Sends a command; the reply holds at most replySize - 1 characters. 0 on
// success, else an error code (the reply then empty).
using TMCISender = std::function<int(const std::string& command, std::string& reply, std::size_t replySize)>;
int MCI_SendString(const std::string& command, std::string& reply, std::size_t replySize);
// Puts another interpreter in place of this one (tests); an empty one
// restores it.
void MCI_SetSender(TMCISender sender);
// The disc "cdaudio" opens: "" the first drive, else an image file (BIN/CUE
// and the other images libcdio reads). An open cdaudio device closes.
void MCI_SetCDSource(const std::string& source);
// Closes every device (their voices go before the audio device does).
void MCI_CloseAll();
// One step of a play's "wait", of about 10 ms; false when the wait should
// give up (the program is asked to end). Without one the wait sleeps.
using TMCIWaitStep = bool (*)();
void MCI_SetWaitStep(TMCIWaitStep step);
