#pragma once
// The multimedia command strings: a small interpreter of the "cdaudio"
// device's commands on the first CD drive (libcdio). Without a drive, for any
// other device and for commands it does not know, the command fails and the
// reply stays empty.
#include <cstddef>
#include <functional>
#include <string>

// Sends a command; the reply holds at most replySize - 1 characters. 0 on
// success, else an error code (the reply then empty).
using TMCISender = std::function<int(const std::string& command, std::string& reply, std::size_t replySize)>;
int MCI_SendString(const std::string& command, std::string& reply, std::size_t replySize);
// Puts another interpreter in place of the drive's (tests); an empty one
// restores the drive's.
void MCI_SetSender(TMCISender sender);
