#pragma once
// What a play session travels on: links to other programs, each carrying
// reliable ordered packets and plain ones, and single datagrams for finding
// sessions. The session logic (Net_Session) is the same over every transport;
// a transport only moves bytes. For the back ends and the session only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net/Net_Play.h"

// Finding datagrams open with these four bytes; anything else on a socket
// that takes links is the link protocol's own.
constexpr uint8_t kNetFindMagic[4] = {'R', 'N', 'M', 'P'};

// A link to one other program; 0 is none. Numbers are not reused.
using TNetLink = uint32_t;

// What one link may have waiting to be taken: received, not yet handed out.
constexpr std::size_t kNetLinkRoom = std::size_t(1) << 20;

// Where a program can be reached: an IPv4 address and a port (network byte
// order is not used: the numbers as written). Serial lines have one place
// only and leave it empty.
struct RNetEndpoint {
    uint32_t ipv4 = 0;
    uint16_t port = 0;
    bool operator==(const RNetEndpoint&) const = default;
};

struct RNetEvent {
    enum TKind { kConnected, kReceived, kLost, kDatagram } kind = kLost;
    TNetLink link = 0;
    bool reliable = false;      // kReceived: it came on the reliable channel
    std::vector<uint8_t> data;  // kReceived, kDatagram
    RNetEndpoint from;          // kDatagram: the sender
    int via = 0;                // kDatagram: which of the transport's sockets took it
};

// How a transport is opened for a session.
enum class TNetTransportMode {
    kOutgoing,  // makes links, takes none (a plain joiner)
    kAccept,    // makes links and takes them from others (a joiner that may become host)
    kHost,      // takes links and finding datagrams at the session's own place
};

class TNetTransport {
public:
    virtual ~TNetTransport() = default;

    // Opens the transport for a session; false when it cannot (the session
    // port is taken, the line cannot be set up).
    virtual bool Start(TNetTransportMode mode) = 0;
    // Closes what Start opened, every link at once (a modem stays on the
    // line until the transport is destroyed).
    virtual void Stop() = 0;
    // A program that became host also takes finding datagrams at the
    // session's own place; false while that place is taken (try again later).
    virtual bool AnswerFinders() = 0;
    // Sends the finding query to where sessions are looked for; answers
    // arrive as datagrams until EndFind. False when it cannot be sent.
    virtual bool BeginFind(const std::vector<uint8_t>& query) = 0;
    virtual void EndFind() = 0;
    // Whether a find reaches one place only, so that the first answer ends it.
    virtual bool FindsOne() const = 0;
    // Answers a datagram through the socket it came in on.
    virtual void Reply(const RNetEvent& datagram, const std::vector<uint8_t>& bytes) = 0;

    // Starts a link; kConnected or kLost follows. 0 when it cannot start.
    virtual TNetLink Connect(const RNetEndpoint& to) = 0;
    virtual bool Send(TNetLink link, bool reliable, const std::vector<uint8_t>& bytes) = 0;
    // Ends a link once what was sent on it has arrived (kLost follows); the
    // other side sees kLost after the data.
    virtual void Disconnect(TNetLink link) = 0;
    // Ends a link at once, without an event.
    virtual void Drop(TNetLink link) = 0;
    // What came on a link and is kept above the transport until the game
    // takes it counts against the link's room (kNetLinkRoom bytes) as if it
    // still waited here: `bytes` more when kept, less (negative) when taken.
    // A link without room takes in nothing more: reliable data then waits on
    // the other side (its window fills and holds the sender back), plain data
    // may be lost.
    virtual void Keep(TNetLink link, long bytes) = 0;
    // Whether any link is still open or closing.
    virtual bool Linked() const = 0;
    // The other side of a link as this transport sees it.
    virtual RNetEndpoint EndpointOf(TNetLink link) const = 0;
    // The port where links reach this program (0 when it takes none).
    virtual uint16_t LinkPort() const = 0;

    // The next event, without waiting; false when there is none.
    virtual bool Poll(RNetEvent& event) = 0;
    // Sends what is queued.
    virtual void Flush() = 0;
};

// The transports of the back ends (null when the kind cannot be made here).
// `idle` is run while a transport waits for a device (dialling a modem).
std::unique_ptr<TNetTransport> Net_CreateUdpTransport(const RNetAddress& address);
std::unique_ptr<TNetTransport> Net_CreateSerialTransport(const RNetAddress& address, void (*idle)());
// A session object on a transport of the caller's (tests and fuzzing): its
// connection is open, InitializeConnection answers false.
std::unique_ptr<TNetPlay> Net_CreateSessionPlayOn(std::unique_ptr<TNetTransport> transport);
