#pragma once
// Peer-to-peer play sessions: a connection (TCP/IP over UDP, a serial line or
// a modem), finding the sessions of one application, hosting or joining one,
// the players in it and messages between them. One object is one program's
// presence in one session.
//
// Every session runs through its host, which keeps the player list and passes
// messages on. In a session that migrates its host, the players that remain
// when the host leaves agree on the new host (the one with the lowest player
// id that can be reached) and go on with the same session, players and ids.
// Nothing here knows about games.
//
// Servicing: the network is polled, never waited on in the background. Every
// call but Receive services the object once, handling what arrived for a
// bounded time at most, so that a flood of traffic never holds the caller; a
// pump timer of the application services every open object between calls so
// that a host answers finders and joiners while its game does other things;
// calls that must wait for an answer (finding sessions, joining, creating a
// remote player, leaving) service every open object of the process while they
// wait, so two objects in one process can meet. Traffic that arrives is kept
// in the object's inbox until Receive takes it. A full inbox drops plain
// messages but keeps guaranteed ones: it stops taking traffic from the link
// they came on until the game has taken enough, so their sender waits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Connection kinds, numbered as the games see them.
enum class TNetConnection { None = 0, IPX = 1, TCPIP = 2, Modem = 3, Serial = 4 };

// Where a connection goes. TCP/IP: `host` is the host to ask when finding
// sessions (empty: every host on the local network), `port` the session port
// (0: the default port). Modem: the modem's device (empty: the default modem)
// and the number to dial (empty: wait for calls). Serial: the port number
// (1 is the first port), the baud rate, the stop bits (0 one, 1 one and a
// half, 2 two), the parity (0 none, 1 odd, 2 even, 3 mark, 4 space) and the
// flow control (0 none, 1 XON/XOFF, 2 RTS, 3 DTR, 4 RTS and DTR). IPX cannot
// be made.
struct RNetAddress {
    TNetConnection kind = TNetConnection::None;
    std::string host;
    uint16_t port = 0;
    bool hasPort = false;
    std::string modem, phone;  // modem
    uint32_t comPort[5] = {};  // serial: port, baud, stop bits, parity, flow
};

constexpr uint16_t kNetDefaultPort = 28470;

using TNetGuid = std::array<uint8_t, 16>;

struct RNetSession {
    TNetGuid application{};
    TNetGuid instance{};
    std::string name;
    uint32_t maxPlayers = 0;  // 0: no limit
    bool migrateHost = false;
};

// Longest message data Send accepts and Receive gives.
constexpr std::size_t kNetMaxMessage = 33000;
// Longest player or session name carried; longer names are cut.
constexpr std::size_t kNetMaxName = 255;
// Most sessions one search reports; later answers are left out.
constexpr std::size_t kNetMaxFound = 256;

class TNetPlay {
public:
    virtual ~TNetPlay() = default;

    // Opens the connection; false when this kind cannot be made or one is open.
    virtual bool InitializeConnection(const RNetAddress& address) = 0;
    // Asks for the sessions of `application` that take new players. `found`
    // is called once per session (at most kNetMaxFound of them), then once
    // with null when the wait is over, however many answers still come (it
    // may answer false to stop early). False without a connection.
    virtual bool EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) = 0;
    // Hosts a new session (create) or joins one that EnumSessions reported
    // (matched by its instance). False without a connection, when a session
    // is open, or when it cannot be made.
    virtual bool Open(const RNetSession& session, bool create) = 0;
    // Leaves the session: what was sent before reaches the others first (each
    // is waited for up to a bounded time). A host ends the session for
    // everyone unless the session migrates its host. False when none.
    virtual bool Close() = 0;
    // Makes this program's one player in the open session; its id is
    // non-zero and unique in the session.
    virtual bool CreatePlayer(const std::string& name, uint32_t& id) = 0;
    // The players of the session other than this program's own.
    virtual void EnumPlayers(const std::function<void(uint32_t id, const std::string& name)>& each) = 0;
    // Sends data from this program's player (`from` must be it) to one player
    // or, with `to` 0, to every other player. False when it cannot be sent.
    virtual bool Send(uint32_t from, uint32_t to, bool guaranteed, const uint8_t* data, std::size_t size) = 0;
    // Takes the oldest message of the inbox: its sender's id, the receiving
    // player and its data. False when the inbox is empty. A sender of 0 is a
    // system message about the session (see below). Receive does not service
    // the object: a caller that drains the inbox services it once before.
    virtual bool Receive(uint32_t& from, uint32_t& to, std::vector<uint8_t>& data) = 0;
    // Handles what arrived, for a bounded time at most; never waits.
    virtual void Service() = 0;
};

// System messages (sender 0): a kind byte, then a player id (32 bits,
// little-endian). A player came, left, or became the session's host.
enum : uint8_t { kNetSystemPlayerAdded = 1, kNetSystemPlayerGone = 2, kNetSystemHost = 3 };

// A new object of the back end chosen at start.
std::unique_ptr<TNetPlay> Net_CreatePlay();

// How long finding sessions waits for answers (milliseconds; default 1000).
void Net_SetFindWait(int ms);
int Net_FindWait();
// Whether finding sessions without a host broadcasts on the local network
// (default true); off, only this machine is asked (tests, which must keep
// their traffic on the loopback).
void Net_SetFindBroadcast(bool on);
bool Net_FindBroadcast();

// The device of serial port `port` (1 the first): the environment variable
// RUNNER_SERIAL_PORT_<port> when set, else /dev/ttyS<port - 1>; empty for 0.
std::string Net_SerialDevice(uint32_t port);
// The device of a modem: the default modem (/dev/modem) for an empty name, a
// name with a "/" as it stands, any other name under /dev.
std::string Net_ModemDevice(const std::string& name);

// The dotted IPv4 address of this machine's network name, or an empty text.
std::string Net_LocalAddress();
