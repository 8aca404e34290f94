#pragma once
// Peer-to-peer play sessions over the network: a connection, finding the
// sessions of one application, hosting or joining one, the players in it and
// messages between them. One object is one program's presence in one session.
//
// The real back end speaks our own small protocol over ENet (UDP); the
// headless one (chosen at start when the network layer cannot start) refuses
// every connection. Nothing here knows about games.
//
// Servicing: the network is polled, never waited on in the background. Every
// call services the object; a pump timer of the application services every
// open object between calls so that a host answers finders and joiners while
// its game does other things; calls that must wait for an answer (finding
// sessions, joining, creating a remote player) service every open object of
// the process while they wait, so two objects in one process can meet.
// Traffic that arrives is kept in the object's inbox until Receive takes it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Connection kinds, numbered as the games see them.
enum class TNetConnection { None = 0, IPX = 1, TCPIP = 2, Modem = 3, Serial = 4 };

// Where a connection goes. Only the TCP/IP kind can be made here; `host` is
// the host to ask when finding sessions (empty: every host on the local
// network), `port` the session port (0: the default port). The other kinds
// keep their settings only so that a caller can say what it asked for.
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

class TNetPlay {
public:
    virtual ~TNetPlay() = default;

    // Opens the connection; false when this kind cannot be made or one is open.
    virtual bool InitializeConnection(const RNetAddress& address) = 0;
    // Asks for the sessions of `application` that take new players. `found`
    // is called once per session, then once with null when the wait is over
    // (it may answer false to stop early). False without a connection.
    virtual bool EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) = 0;
    // Hosts a new session (create) or joins one that EnumSessions reported
    // (matched by its instance). False without a connection, when a session
    // is open, or when it cannot be made.
    virtual bool Open(const RNetSession& session, bool create) = 0;
    // Leaves the session (a host ends it for everyone). False when none.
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
    // player and its data. False when the inbox is empty.
    virtual bool Receive(uint32_t& from, uint32_t& to, std::vector<uint8_t>& data) = 0;
    // Handles whatever arrived; never waits.
    virtual void Service() = 0;
};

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

// The dotted IPv4 address of this machine's network name, or an empty text.
std::string Net_LocalAddress();
