/*
 * Owns the single network play object and the global connection, session and player state behind
 * the multiplayer functions. Calls go in order: an Init opens a connection, then a session is
 * created or joined, which also makes the local player, then players and sessions can be listed.
 * MPlay_End and MPlay_Finalize undo this state.
 */
#include "multiplayer/DPlay_Main.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/Runner_Form.h"
#include "core/Support_Various.h"
#include "multiplayer/DPlay_Connect.h"
#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Shared.h"

// Above 0 means a connection is up; it holds the connection kind that Connect set.
int MPlay_ConnectionKind = 0;
// 0 no session, 1 a session this program created, 2 one it joined.
int MPlay_SessionState = 0;
bool MPlay_MigrateHost = false;
uint32_t MPlay_LocalId = 0;
std::string MPlay_LocalName;
TSessions MPlay_Sessions;
TPlayers MPlay_Players;

namespace {

// Created on first need by MPlay_CreateObject and kept across failed connects until MPlay_End or
// MPlay_Finalize destroys it.
std::unique_ptr<TNetPlay> g_object;

TNetGuid GameGuid() {
    TNetGuid g;
    std::memcpy(g.data(), Game_Guid, g.size());
    return g;
}

// If InitializeConnection fails the object is kept but the kind stays 0, so a later Init may try
// again.
bool Connect(const RNetAddress& address) {
    if (MPlay_ConnectionKind > 0 || !MPlay_CreateObject()) return false;
    if (!g_object->InitializeConnection(address)) return false;
    MPlay_ConnectionKind = static_cast<int>(address.kind);
    return true;
}

}  // namespace

TNetPlay* MPlay_Object() { return g_object.get(); }

bool MPlay_CreateObject() {
    if (!g_object) g_object = Net_CreatePlay();
    return g_object != nullptr;
}

bool MPlay_InSession() { return MPlay_ConnectionKind > 0 && MPlay_SessionState > 0 && g_object; }

bool MPlay_InitIPX() {
    if (MPlay_ConnectionKind > 0) return false;
    return Connect(MPlay_AddressIPX());
}

// Because of the early check, an already connected call never parses the text, so it cannot throw
// on a bad port then.
bool MPlay_InitTCPIP(const std::string& address) {
    if (MPlay_ConnectionKind > 0) return false;
    return Connect(MPlay_AddressTCPIP(address));
}

bool MPlay_InitModem(const std::string& modem, const std::string& phone) {
    if (MPlay_ConnectionKind > 0) return false;
    return Connect(MPlay_AddressModem(modem, phone));
}

bool MPlay_InitSerial(uint32_t port, uint32_t baud, uint32_t stopBits, uint32_t parity, uint32_t flow) {
    if (MPlay_ConnectionKind > 0) return false;
    return Connect(MPlay_AddressSerial(port, baud, stopBits, parity, flow));
}

// The session is closed before the object is destroyed; with no connection this does nothing.
void MPlay_End() {
    if (MPlay_ConnectionKind <= 0) return;
    if (MPlay_SessionState > 0) MPlay_SessionEnd();
    g_object.reset();
    MPlay_ConnectionKind = 0;
}

void MPlay_SessionMode(bool migrate) { MPlay_MigrateHost = migrate; }

bool MPlay_CreatePlayer(const std::string& name) {
    uint32_t id = 0;
    if (!g_object || !g_object->CreatePlayer(name, id)) return false;
    MPlay_LocalId = id;
    MPlay_LocalName = name;
    return true;
}

bool MPlay_SessionCreate(const std::string& name, int maxPlayers, const std::string& player) {
    if (MPlay_ConnectionKind <= 0 || MPlay_SessionState > 0 || !g_object) return false;
    RNetSession s;
    s.application = GameGuid();
    s.name = name;
    // A non-positive maximum is passed as 0 rather than converted to a huge unsigned count.
    s.maxPlayers = maxPlayers > 0 ? static_cast<uint32_t>(maxPlayers) : 0;
    s.migrateHost = MPlay_MigrateHost;
    if (!g_object->Open(s, true)) return false;
    if (!MPlay_CreatePlayer(player)) {
        // A session without its local player is of no use: leave it again so
        // that the next create or join can open one.
        g_object->Close();
        return false;
    }
    MPlay_SessionState = 1;
    return true;
}

// The list is emptied even when not connected. On a null session the callback logs the timeout and
// returns false; each real session appends its instance id and name, keeping both lists parallel
// with number.
int MPlay_SessionFind() {
    MPlay_Sessions = {};
    if (MPlay_ConnectionKind <= 0 || !g_object) return 0;
    g_object->EnumSessions(GameGuid(), [](const RNetSession* s) {
        if (!s) {
            Trace_Log("EnumSessionsCallback - Timeout");
            return false;
        }
        MPlay_Sessions.guid.push_back(s->instance);
        MPlay_Sessions.name.push_back(s->name);
        ++MPlay_Sessions.number;
        Trace_Log("EnumSessonsCallback - found " + s->name);
        return true;
    });
    return MPlay_Sessions.number;
}

std::string MPlay_SessionName(int index) {
    if (MPlay_ConnectionKind <= 0 || index < 0 || index >= MPlay_Sessions.number) return {};
    return MPlay_Sessions.name[static_cast<std::size_t>(index)];
}

bool MPlay_SessionJoin(int index, const std::string& player) {
    if (MPlay_ConnectionKind <= 0 || MPlay_SessionState > 0 || !g_object) return false;
    if (index < 0 || index >= MPlay_Sessions.number) return false;
    RNetSession s;
    s.application = GameGuid();
    // The index refers to the list built by the last MPlay_SessionFind.
    s.instance = MPlay_Sessions.guid[static_cast<std::size_t>(index)];
    s.name = MPlay_Sessions.name[static_cast<std::size_t>(index)];
    if (!g_object->Open(s, false)) return false;
    if (!MPlay_CreatePlayer(player)) {
        g_object->Close();
        return false;
    }
    MPlay_SessionState = 2;
    return true;
}

void MPlay_SessionEnd() {
    if (MPlay_ConnectionKind <= 0 || MPlay_SessionState <= 0 || !g_object) return;
    g_object->Close();
    MPlay_SessionState = 0;
}

int MPlay_PlayerFind() {
    MPlay_Players = {};
    if (!MPlay_InSession()) return 0;
    // The local player always comes first, at index 0, followed by those EnumPlayers reports;
    // number is taken from the id list so both lists agree.
    MPlay_Players.id.push_back(MPlay_LocalId);
    MPlay_Players.name.push_back(MPlay_LocalName);
    g_object->EnumPlayers([](uint32_t id, const std::string& name) {
        MPlay_Players.id.push_back(id);
        MPlay_Players.name.push_back(name);
    });
    MPlay_Players.number = static_cast<int>(MPlay_Players.id.size());
    return MPlay_Players.number;
}

// Reads the list of the last MPlay_PlayerFind without refreshing it, unlike MPlay_PlayerIdOfName.
std::string MPlay_PlayerName(int index) {
    if (index < 0 || index >= MPlay_Players.number) return {};
    return MPlay_Players.name[static_cast<std::size_t>(index)];
}

uint32_t MPlay_PlayerId(int index) {
    if (index < 0 || index >= MPlay_Players.number) return 0;
    return MPlay_Players.id[static_cast<std::size_t>(index)];
}

// The first match in list order wins, so with duplicate names the local player is preferred.
uint32_t MPlay_PlayerIdOfName(const std::string& name) {
    MPlay_PlayerFind();
    for (int i = 0; i < MPlay_Players.number; ++i)
        if (MPlay_Players.name[static_cast<std::size_t>(i)] == name)
            return MPlay_Players.id[static_cast<std::size_t>(i)];
    return 0;
}

std::string MPlay_IPAddress() { return Net_LocalAddress(); }

// MPlay_End frees the object only while connected; resetting it again also frees one made without
// a working connection, such as after a failed InitializeConnection.
void MPlay_Finalize() {
    MPlay_End();
    g_object.reset();
    MPlay_ConnectionKind = 0;
    MPlay_SessionState = 0;
    MPlay_MigrateHost = false;
    MPlay_LocalId = 0;
    MPlay_LocalName.clear();
    MPlay_Sessions = {};
    MPlay_Players = {};
    MessageQueue_Reset();
    MPlay_LastMessage = {};
    SharedValues_Clear();
    SharedValues_SetGuaranteed(true);
}
