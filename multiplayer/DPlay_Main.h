#pragma once
// The program's one multiplayer object and its state: the connection, the
// session (none, created as host, joined), the local player, the sessions
// found and the players. Every operation is called by the mplay_* built-ins;
// nothing runs by itself.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/Net_Play.h"

extern int MPlay_ConnectionKind;  // 0 none, 1 IPX, 2 TCP/IP, 3 modem, 4 serial
extern int MPlay_SessionState;    // 0 none, 1 created (host), 2 joined
extern bool MPlay_MigrateHost;
extern uint32_t MPlay_LocalId;
extern std::string MPlay_LocalName;

struct TSessions {
    int number = 0;
    std::vector<TNetGuid> guid;
    std::vector<std::string> name;
};
struct TPlayers {
    int number = 0;
    std::vector<uint32_t> id;  // entry 0 is always the local player
    std::vector<std::string> name;
};
extern TSessions MPlay_Sessions;
extern TPlayers MPlay_Players;

// The object, or null before the first connection.
TNetPlay* MPlay_Object();
bool MPlay_CreateObject();
// A connection and a session exist.
bool MPlay_InSession();

// Each false when a connection is open or cannot be made; on success the kind is set.
bool MPlay_InitIPX();
bool MPlay_InitTCPIP(const std::string& address);  // a bad port throws EConvertError
bool MPlay_InitModem(const std::string& modem, const std::string& phone);
bool MPlay_InitSerial(uint32_t port, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow);
// Ends the session, releases the object, kind 0. Shared values and queued
// messages are kept.
void MPlay_End();

void MPlay_SessionMode(bool migrate);
bool MPlay_SessionCreate(const std::string& name, int maxPlayers, const std::string& player);
int MPlay_SessionFind();
std::string MPlay_SessionName(int index);
bool MPlay_SessionJoin(int index, const std::string& player);
void MPlay_SessionEnd();
bool MPlay_CreatePlayer(const std::string& name);
int MPlay_PlayerFind();
std::string MPlay_PlayerName(int index);
uint32_t MPlay_PlayerId(int index);
// Rebuilds the player list; the id of the first player of that name, 0 when none.
uint32_t MPlay_PlayerIdOfName(const std::string& name);
std::string MPlay_IPAddress();

// Releases everything and clears the lists, the queue, the last message and
// the shared values (program end; tests).
void MPlay_Finalize();
