/*
 * Drives an audio CD by sending command strings to the "cdaudio" device and parsing the short text
 * replies. Most queries open the device first and check for a disc, so they answer 0 or false
 * without one. The device keeps its time format between calls. Readings in milliseconds switch to
 * that format and then back to tmsf (track:minutes:seconds:frames), because the track and
 * track-position readings parse tmsf text.
 */
#include "sound/Support_CD.h"

#include <cstdint>

#include "platform/audio/Platform_MCI.h"

std::string CD_Command(const std::string& command) {
    std::string reply;
    MCI_SendString(command, reply, 20);
    return reply;
}

int CD_ParseNumber(const std::string& reply) {
    long long v = 0;
    // Non-digits are skipped and the digits are joined, so "01:02" gives 102. The modulo keeps 32
    // bits; values from 2^31 come back negative after the cast.
    for (char c : reply)
        if (c >= '0' && c <= '9') v = (v * 10 + (c - '0')) % 4294967296LL;
    return static_cast<int>(static_cast<uint32_t>(v));
}

namespace {
void Open() { CD_Command("open cdaudio"); }
const char* const kTmsf = "set cdaudio time format tmsf wait";
const char* const kMs = "set cdaudio time format milliseconds wait";
}  // namespace

void CD_Init() {
    CD_Command("close cdaudio");
    Open();
}

bool CD_Present() {
    Open();
    return CD_Command("status cdaudio media present") == "true";
}

int CD_Number() {
    Open();
    return CD_Present() ? CD_ParseNumber(CD_Command("status cdaudio number of tracks")) : 0;
}

bool CD_Playing() {
    Open();
    return CD_Present() && CD_Command("status cdaudio mode") == "playing";
}

bool CD_Paused() {
    Open();
    if (!CD_Present()) return false;
    return CD_Command("status cdaudio mode") == "paused" || CD_Command("status cdaudio mode") == "stopped";
}

int CD_Track() {
    Open();
    CD_Command(kTmsf);
    // A tmsf position starts with the two-digit track: "07:01:30:12" gives 7.
    return CD_Present() ? CD_ParseNumber(CD_Command("status cdaudio position").substr(0, 2)) : 0;
}

int CD_Length() {
    Open();
    CD_Command("set cdaudio time format ms wait");
    const int v = CD_Present() ? CD_ParseNumber(CD_Command("status cdaudio length wait")) : 0;
    CD_Command(kTmsf);
    return v;
}

int CD_TrackLength(int track) {
    Open();
    // Without a disc CD_Number is 0, so every track is rejected here.
    if (track <= 0 || track > CD_Number()) return 0;
    CD_Command(kMs);
    const int v = CD_Present() ? CD_ParseNumber(CD_Command("status cdaudio length track " + std::to_string(track))) : 0;
    CD_Command(kTmsf);
    return v;
}

int CD_Position() {
    Open();
    CD_Command(kMs);
    const int v = CD_Present() ? CD_ParseNumber(CD_Command("status cdaudio position")) : 0;
    CD_Command(kTmsf);
    return v;
}

int CD_TrackPosition() {
    Open();
    CD_Command(kTmsf);
    if (!CD_Present()) return 0;
    const std::string reply = CD_Command("status cdaudio position");
    // "tt:mm:ss:ff": minutes at characters 4-5, seconds at 7-8 (from 1).
    const std::string minutes = reply.size() > 3 ? reply.substr(3, 2) : std::string();
    const std::string seconds = reply.size() > 6 ? reply.substr(6, 2) : std::string();
    // "03:04:25:10" gives 4 × 60000 + 25 × 1000 = 265000; frames are dropped.
    return CD_ParseNumber(minutes) * 60000 + CD_ParseNumber(seconds) * 1000;
}

void CD_Play(int first, int last) {
    if (!CD_Present()) return;
    CD_Command(kTmsf);
    if (last < first) return;
    if (first < 1) first = 1;
    // The end is the start of the next track: first 2, last 3 on a five-track disc sends "from 2
    // to 4".
    if (last < CD_Number())
        CD_Command("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
    else CD_Command("play cdaudio from " + std::to_string(first));
}

void CD_Stop() {
    if (CD_Present()) CD_Command("stop cdaudio");
}

void CD_Pause() {
    if (CD_Present()) CD_Command("pause cdaudio");
}

void CD_Resume() {
    if (CD_Present()) CD_Command("play cdaudio");
}

void CD_SetPosition(int ms) {
    if (!CD_Present()) return;
    CD_Command(kMs);
    // Play or seek is chosen so that a stopped disc is not started.
    if (CD_Playing()) CD_Command("play cdaudio from " + std::to_string(ms));
    else CD_Command("seek cdaudio to " + std::to_string(ms));
    CD_Command("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int ms) {
    if (!CD_Present()) return;
    const int track = CD_Track();
    if (track <= 0) return;
    // ms 95000 on track 3 gives "3:1:35"; the remainder below a second is dropped.
    const std::string position =
        std::to_string(track) + ":" + std::to_string(ms / 60000) + ":" + std::to_string((ms % 60000) / 1000);
    CD_Command(kTmsf);
    if (CD_Playing()) CD_Command("play cdaudio from " + position);
    else CD_Command("seek cdaudio to " + position);
    CD_Command("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    Open();
    CD_Command("set cdaudio door open");
}

void CD_CloseDoor() {
    Open();
    CD_Command("set cdaudio door closed");
}
