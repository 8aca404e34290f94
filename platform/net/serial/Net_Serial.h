#pragma once
// Serial lines for play sessions: opening a device and setting the line up.
#include <termios.h>

#include <cstdint>
#include <string>

// Opens a terminal device for reading and writing, without making it the
// controlling terminal and without waiting for a carrier; -1 when it cannot
// be opened or is not a terminal (nothing is written to any other file).
int Net_SerialOpen(const std::string& device);
// Sets the line up raw with 8 data bits, at `baud`, with the stop bits,
// parity and flow control numbered as in RNetAddress (a half stop bit is not
// made here: one and a half is two; DTR flow control is RTS/CTS). False for a
// value that has no setting or a line that refuses it.
bool Net_SerialConfigure(int fd, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow);
// The raw 8-bit settings with the stop bits, parity and flow control, made
// in `t` (which holds the line's settings); false for a value that has none.
// (A pseudo-terminal keeps no parity, so this is where parity can be seen.)
bool Net_SerialSettings(termios& t, uint32_t stopBits, uint32_t parity, uint32_t flow);
// A rate that has no standard setting (false where the line refuses it).
bool Net_SerialSetCustomSpeed(int fd, uint32_t baud);
