// The real back end: play sessions in a star around the host, over ENet.
//
// Wire format (version 1, little-endian). Finding sessions uses plain UDP
// datagrams on the session port, which the host's ENet socket passes to us
// before ENet sees them:
//   query:  "RNMP" 1 1, application (16)
//   answer: "RNMP" 1 2, application (16), instance (16), flags (1: bit 0
//           migrate host), maximum players (u32), players (u32), name (u16 + bytes)
// Session traffic is ENet packets on channel 0 (reliable, ordered: control
// and guaranteed messages) or 1 (sequenced, unreliable: plain messages), each
// opening with version 1 and a kind:
//   joiner -> host: Hello (application, instance), Create (name), Relay (to u32, data)
//   host -> joiner: Accept (session name, count u16, then id u32 + name each),
//                   Refuse, PlayerId (id u32, 0 refused), PlayerAdd (id, name),
//                   PlayerGone (id), Deliver (from u32, data)
// The host owns the player list and stamps every relayed message with the
// player of the connection it came on, so a joiner can act only for its own
// player; a joiner takes session traffic only from its host.
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <thread>
#include <unordered_map>

#include "platform/Platform_App.h"
#include "platform/net/Net_Backends.h"
#include "platform/net/Net_Wire.h"

namespace {

// Intercept decides from these first four bytes alone that a datagram on the hosting socket is not
// ENet's; a find query and a find answer both open with them.
constexpr uint8_t kMagic[4] = {'R', 'N', 'M', 'P'};
constexpr uint8_t kVersion = 1;
enum : uint8_t { kFindQuery = 1, kFindAnswer = 2 };
// Session packet kinds run from kHello = 1 to kDeliver = 9, each written after the version byte by
// Header.
enum : uint8_t { kHello = 1, kAccept, kRefuse, kCreate, kPlayerId, kPlayerAdd, kPlayerGone, kRelay, kDeliver };
// SendPacket marks packets reliable only on this channel, so anything sent on kChannelPlain goes
// without flags.
constexpr uint8_t kChannelGuaranteed = 0;
constexpr uint8_t kChannelPlain = 1;
// Each WaitFor gets this long on its own, so joining in Open, which waits for the connect and then
// for Accept, can block for up to twice this.
constexpr int kAnswerWaitMs = 3000;                        // joining and creating a player
// Deliver drops a new message once either this count or kInboxBytes is reached, and Receive gives
// the bytes back as it hands messages out.
constexpr std::size_t kInboxLimit = 65536;                 // messages kept before new ones are dropped
constexpr std::size_t kInboxBytes = 16u << 20;             // ... and bytes
// The margin covers the session header: version, kind and a u32 recipient or sender come to 6
// bytes before a message of up to kNetMaxMessage.
constexpr std::size_t kPacketLimit = kNetMaxMessage + 64;  // larger packets are refused by ENet
// The peer count for a hosting ENet host; a joiner's host has 1.
constexpr std::size_t kHostPeers = 255;
constexpr int kPumpIntervalMs = 15;

using Clock = std::chrono::steady_clock;

class TNetPlayENet;
// Lets ServiceAll and InterceptCallback find objects from a bare ENetHost. It is allocated once
// and never freed, so a destructor that runs at exit still finds it.
std::vector<TNetPlayENet*>& Live() {
    static auto* live = new std::vector<TNetPlayENet*>;  // outlives objects destroyed at exit
    return *live;
}
void ServiceAll();

// Services every open object from the application's pump.
void StartPump() {
    // Made after the application object, so it is gone before that is.
    static TTimer pump(kPumpIntervalMs, ServiceAll, true);
}

// Each byte is the low byte of one random_device draw. The result is the session instance that
// find answers, Hello and Open compare.
TNetGuid RandomGuid() {
    std::random_device rd;
    TNetGuid g;
    for (uint8_t& b : g) b = static_cast<uint8_t>(rd());
    return g;
}

// Points at the vector's bytes without copying, so the vector must outlive the send that uses the
// buffer.
ENetBuffer Buffer(std::vector<uint8_t>& bytes) {
    ENetBuffer b;
    b.data = bytes.data();
    b.dataLength = bytes.size();
    return b;
}

void Header(TNetWriter& w, uint8_t kind) {
    w.U8(kVersion);
    w.U8(kind);
}

// When enet_peer_send refuses the packet it stays ours and is destroyed here; when it is taken,
// ENet owns it. Most callers ignore the result.
bool SendPacket(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& bytes) {
    ENetPacket* p =
        enet_packet_create(bytes.data(), bytes.size(), channel == kChannelGuaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!p) return false;
    if (enet_peer_send(peer, channel, p) < 0) {
        enet_packet_destroy(p);
        return false;
    }
    return true;
}

// Keeps what one peer can make us buffer small.
void Limit(ENetHost* host) {
    // Caps one packet and the data queued for receipt, so one joiner cannot make the host buffer
    // much.
    host->maximumPacketSize = kPacketLimit;
    host->maximumWaitingData = 1u << 20;
}

// Per joiner connection on the host. Create before Hello is ignored, and a second Create is
// answered with id 0.
struct RRemote {
    bool hello = false;  // said Hello for this session
    uint32_t id = 0;     // its player, once created
};

class TNetPlayENet final : public TNetPlay {
public:
    // Registers for ServiceAll; the static timer in StartPump is made only on the first call.
    TNetPlayENet() {
        Live().push_back(this);
        StartPump();
    }
    ~TNetPlayENet() override {
        Close();
        Live().erase(std::find(Live().begin(), Live().end(), this));
    }

    // Only TCPIP, and only once. The stored address later picks where finding goes and the port a
    // host binds.
    bool InitializeConnection(const RNetAddress& address) override {
        if (n_connected || address.kind != TNetConnection::TCPIP) return false;
        n_address = address;
        n_connected = true;
        return true;
    }

    bool EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) override;
    bool Open(const RNetSession& session, bool create) override;
    bool Close() override;
    bool CreatePlayer(const std::string& name, uint32_t& id) override;

    // Services first so PlayerAdd and PlayerGone that already arrived are applied. The list never
    // includes this object's own player.
    void EnumPlayers(const std::function<void(uint32_t, const std::string&)>& each) override {
        Service();
        for (const auto& [id, name] : n_players) each(id, name);
    }

    bool Send(uint32_t from, uint32_t to, bool guaranteed, const uint8_t* data, std::size_t size) override;

    // `to` is always our own id, since the host only passes on what is for our player or for
    // everyone; `from` is the host's stamp.
    bool Receive(uint32_t& from, uint32_t& to, std::vector<uint8_t>& data) override {
        Service();
        if (n_inbox.empty()) return false;
        from = n_inbox.front().from;
        to = n_localId;
        data = std::move(n_inbox.front().data);
        n_inboxBytes -= data.size();
        n_inbox.pop_front();
        return true;
    }

    void Service() override;

    // Answers a find query that reached the hosting socket; true when the
    // datagram was one of ours (ENet then ignores it).
    bool Intercept(const uint8_t* data, std::size_t size, const ENetAddress& sender);
    ENetHost* Host() const { return n_host; }

private:
    uint16_t Port() const { return n_address.port ? n_address.port : kNetDefaultPort; }
    // Remote players plus our own once created; for example a host with its own player and two
    // joiners with players gives 3.
    uint32_t PlayerCount() const { return static_cast<uint32_t>(n_players.size()) + (n_localId ? 1 : 0); }
    // maxPlayers 0 means no limit. With maxPlayers 4 and 4 players this is false: find queries go
    // unanswered and Create is refused.
    bool Available() const { return !n_session.maxPlayers || PlayerCount() < n_session.maxPlayers; }
    void Deliver(uint32_t from, const uint8_t* data, std::size_t size) {
        if (n_inbox.size() >= kInboxLimit || n_inboxBytes + size > kInboxBytes) return;
        n_inboxBytes += size;
        n_inbox.push_back({from, std::vector<uint8_t>(data, data + size)});
    }
    // Host side: sends to every joiner that has a player, but `except`.
    void Broadcast(uint8_t channel, const std::vector<uint8_t>& bytes, ENetPeer* except = nullptr) {
        for (auto& [peer, r] : n_peers)
            if (r.id && peer != except) SendPacket(peer, channel, bytes);
    }
    // Null for our own id or an id no joiner holds.
    ENetPeer* PeerOf(uint32_t id) {
        for (auto& [peer, r] : n_peers)
            if (r.id == id) return peer;
        return nullptr;
    }
    void HostReceive(ENetPeer* peer, uint8_t channel, const uint8_t* data, std::size_t size);
    void JoinerReceive(const uint8_t* data, std::size_t size);
    void HostLost(ENetPeer* peer);
    void Reset();
    // Services every open object, not just this one, once a millisecond, and checks `done` after
    // each pass so an answer just handled ends the wait at once.
    template <class Pred>
    bool WaitFor(Pred done) {
        auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
        for (;;) {
            ServiceAll();
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool n_connected = false;
    RNetAddress n_address;
    ENetHost* n_host = nullptr;
    bool n_hosting = false;
    bool n_open = false;
    RNetSession n_session;
    uint32_t n_localId = 0;
    std::string n_localName;
    uint32_t n_nextId = 1;
    // Kept in id order; on a joiner it is replaced whole by Accept and then changed by PlayerAdd
    // and PlayerGone.
    std::map<uint32_t, std::string> n_players;       // every player but our own
    // An entry is made at ENet's connect and removed in HostLost.
    std::unordered_map<ENetPeer*, RRemote> n_peers;  // hosting: the joiners
    // Instance and the address its answer came from, filled by EnumSessions; Open can join only an
    // instance listed here.
    std::vector<std::pair<TNetGuid, ENetAddress>> n_found;
    struct RInbox {
        uint32_t from;
        std::vector<uint8_t> data;
    };
    std::deque<RInbox> n_inbox;
    std::size_t n_inboxBytes = 0;
    // Joining: the host's connection and how far the talk with it has come.
    ENetPeer* n_server = nullptr;
    // Open sets kConnecting; Service moves it to kConnected on ENet's connect, JoinerReceive to
    // kAccepted or kRefused, and a lost connection before acceptance to kRefused.
    enum { kIdle, kConnecting, kConnected, kAccepted, kRefused } n_join = kIdle;
    // Set by the first PlayerId answer even when it carries 0, which is a refusal.
    bool n_idAnswered = false;
};

void ServiceAll() {
    for (std::size_t i = 0; i < Live().size(); ++i) Live()[i]->Service();
}

// ENet passes every datagram received on a host with an intercept to this; returning 1 makes ENet
// skip it. Only hosting hosts set the intercept.
int ENET_CALLBACK InterceptCallback(ENetHost* host, ENetEvent*) {
    for (TNetPlayENet* p : Live())
        if (p->Host() == host)
            return p->Intercept(host->receivedData, host->receivedDataLength, host->receivedAddress) ? 1 : 0;
    return 0;
}

// Reads the prefix common to query and answer: magic, version, kind and application. It leaves the
// reader after it so an answer's remaining fields can be read, and a short packet only fails `ok`.
bool IsFindPacket(TNetReader& r, uint8_t kind, const TNetGuid& application) {
    uint8_t magic[4];
    r.Raw(magic, 4);
    uint8_t version = r.U8();
    uint8_t k = r.U8();
    TNetGuid app;
    r.Raw(app.data(), app.size());
    return r.ok && std::memcmp(magic, kMagic, 4) == 0 && version == kVersion && k == kind && app == application;
}

// Any datagram with the magic is kept from ENet, whether or not it is answered. An answer goes
// straight out on the ENet host's socket to the sender, only while this object hosts an open
// session with room.
bool TNetPlayENet::Intercept(const uint8_t* data, std::size_t size, const ENetAddress& sender) {
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0) return false;
    TNetReader r(data, size);
    if (n_open && n_hosting && IsFindPacket(r, kFindQuery, n_session.application) && Available()) {
        TNetWriter w;
        w.Raw(kMagic, 4);
        w.U8(kVersion);
        w.U8(kFindAnswer);
        w.Raw(n_session.application.data(), 16);
        w.Raw(n_session.instance.data(), 16);
        w.U8(n_session.migrateHost ? 1 : 0);
        w.U32(n_session.maxPlayers);
        w.U32(PlayerCount());
        w.Text(n_session.name, kNetMaxName);
        ENetBuffer buf = Buffer(w.bytes);
        enet_socket_send(n_host->socket, &sender, &buf, 1);
    }
    return true;
}

// Blocks until done, servicing every object meanwhile. Without a host name it asks the broadcast
// address when allowed and the loopback address, so a session on this machine is found; with one
// it asks only that host and stops at its first answer.
bool TNetPlayENet::EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) {
    if (!n_connected) return false;
    std::vector<ENetAddress> targets;
    ENetAddress a{};
    a.port = Port();
    if (n_address.host.empty()) {
        if (Net_FindBroadcast()) {
            a.host = ENET_HOST_BROADCAST;
            targets.push_back(a);
        }
        enet_address_set_host_ip(&a, "127.0.0.1");
        targets.push_back(a);
    } else {
        if (enet_address_set_host(&a, n_address.host.c_str()) != 0) return false;
        targets.push_back(a);
    }
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL) return false;
    // Broadcast must be allowed for the ENET_HOST_BROADCAST target, and non-blocking receive lets
    // the inner loop end once no answer waits.
    enet_socket_set_option(sock, ENET_SOCKOPT_BROADCAST, 1);
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress any{};
    // Binding to any address and port gives the socket a local port for answers to come back to.
    enet_socket_bind(sock, &any);

    TNetWriter q;
    q.Raw(kMagic, 4);
    q.U8(kVersion);
    q.U8(kFindQuery);
    q.Raw(application.data(), 16);
    for (const ENetAddress& t : targets) {
        ENetBuffer buf = Buffer(q.bytes);
        enet_socket_send(sock, &t, &buf, 1);
    }

    // Open therefore joins only sessions from the latest enumeration.
    n_found.clear();
    auto deadline = Clock::now() + std::chrono::milliseconds(Net_FindWait());
    bool more = true;
    std::vector<uint8_t> buffer(1024);
    while (more) {
        ServiceAll();
        for (;;) {
            ENetAddress from{};
            ENetBuffer buf = Buffer(buffer);
            int got = enet_socket_receive(sock, &from, &buf, 1);
            if (got <= 0) break;
            TNetReader r(buffer.data(), static_cast<std::size_t>(got));
            if (!IsFindPacket(r, kFindAnswer, application)) continue;
            RNetSession s;
            s.application = application;
            r.Raw(s.instance.data(), 16);
            s.migrateHost = (r.U8() & 1) != 0;
            s.maxPlayers = r.U32();
            // The player count is skipped; RNetSession is given no field for it here.
            r.U32();
            s.name = r.Text(kNetMaxName);
            if (!r.ok) continue;
            // A host on this machine answers both the broadcast and the loopback query, so without
            // this it would be reported twice.
            bool seen =
                std::any_of(n_found.begin(), n_found.end(), [&](const auto& f) { return f.first == s.instance; });
            if (seen) continue;
            n_found.push_back({s.instance, from});
            // A callback returning false ends the search without the closing null call.
            if (!found(&s)) {
                more = false;
                break;
            }
            if (!n_address.host.empty()) break;  // the one host asked has answered
        }
        if (!more) break;
        // found(nullptr) marks the end: after the named host answered, or when the find wait ran
        // out.
        if ((!n_address.host.empty() && !n_found.empty()) || Clock::now() >= deadline) {
            found(nullptr);
            break;
        }
        enet_uint32 cond = ENET_SOCKET_WAIT_RECEIVE;
        // Waits up to 2 ms for another answer before servicing everything again.
        enet_socket_wait(sock, &cond, 2);
    }
    enet_socket_destroy(sock);
    return true;
}

// Creating binds the session port on every interface and starts ids from 1; joining connects to
// the address kept for that instance in n_found.
bool TNetPlayENet::Open(const RNetSession& session, bool create) {
    if (!n_connected || n_open) return false;
    if (create) {
        ENetAddress bind{};
        bind.host = ENET_HOST_ANY;
        bind.port = Port();
        // Two channels: guaranteed and plain.
        n_host = enet_host_create(&bind, kHostPeers, 2, 0, 0);
        if (!n_host) return false;
        Limit(n_host);
        n_host->intercept = InterceptCallback;
        n_session = session;
        n_session.instance = RandomGuid();
        n_session.name.resize(std::min(n_session.name.size(), kNetMaxName));
        n_hosting = true;
        n_open = true;
        n_nextId = 1;
        return true;
    }
    auto it = std::find_if(n_found.begin(), n_found.end(), [&](const auto& f) { return f.first == session.instance; });
    if (it == n_found.end()) return false;
    // A joiner's host takes one peer and no bind address, so it sits on any free port.
    n_host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!n_host) return false;
    Limit(n_host);
    n_server = enet_host_connect(n_host, &it->second, 2, 0);
    n_join = kConnecting;
    // Fails when the connect cannot start, when no connect comes in time, or when the connection
    // is lost first (Service then sets kRefused).
    if (!n_server || !WaitFor([&] { return n_join != kConnecting; }) || n_join != kConnected) {
        Reset();
        return false;
    }
    TNetWriter w;
    Header(w, kHello);
    w.Raw(session.application.data(), 16);
    w.Raw(session.instance.data(), 16);
    SendPacket(n_server, kChannelGuaranteed, w.bytes);
    // Flushes so Hello leaves now rather than at the next Service.
    enet_host_flush(n_host);
    // Accept moves the state to kAccepted; Refuse or a lost connection move it to kRefused, and
    // either ends the wait.
    if (!WaitFor([&] { return n_join != kConnected; }) || n_join != kAccepted) {
        Reset();
        return false;
    }
    n_session.application = session.application;
    n_session.instance = session.instance;
    n_open = true;
    return true;
}

// One player per object; a joiner's player comes from the host's PlayerId answer.
bool TNetPlayENet::CreatePlayer(const std::string& name, uint32_t& id) {
    Service();
    if (!n_open || n_localId) return false;
    std::string cut = name.substr(0, kNetMaxName);
    if (n_hosting) {
        n_localId = n_nextId++;
    } else {
        if (!n_server) return false;
        TNetWriter w;
        Header(w, kCreate);
        w.Text(cut, kNetMaxName);
        n_idAnswered = false;
        SendPacket(n_server, kChannelGuaranteed, w.bytes);
        enet_host_flush(n_host);
        // Ends on the answer or when the host is lost; an answer of 0 leaves n_localId at 0, so
        // the call fails.
        if (!WaitFor([&] { return n_idAnswered || !n_server; }) || !n_localId) return false;
    }
    n_localName = cut;
    if (n_hosting) {
        TNetWriter w;
        Header(w, kPlayerAdd);
        w.U32(n_localId);
        w.Text(cut, kNetMaxName);
        // Sent to every joiner that said Hello, with a player or not, since Accept already gave
        // them the list without this player.
        for (auto& [peer, r] : n_peers)
            if (r.hello) SendPacket(peer, kChannelGuaranteed, w.bytes);
        enet_host_flush(n_host);
    }
    id = n_localId;
    return true;
}

// `from` must be our own player. `to` 0 means everyone, and our own id is delivered here without
// the network.
bool TNetPlayENet::Send(uint32_t from, uint32_t to, bool guaranteed, const uint8_t* data, std::size_t size) {
    Service();
    if (!n_open || !n_localId || from != n_localId || size > kNetMaxMessage) return false;
    if (to == n_localId) {
        Deliver(from, data, size);
        return true;
    }
    // n_players never holds our own id, which was handled above.
    if (to && !n_players.count(to)) return false;
    uint8_t channel = guaranteed ? kChannelGuaranteed : kChannelPlain;
    TNetWriter w;
    // The host stamps and delivers itself; a joiner sends Relay with the recipient, and the host
    // adds the sender.
    if (n_hosting) {
        Header(w, kDeliver);
        w.U32(from);
        w.Raw(data, size);
        if (to) {
            ENetPeer* peer = PeerOf(to);
            if (!peer || !SendPacket(peer, channel, w.bytes)) return false;
        } else {
            // The host's own player gets none of its broadcasts.
            Broadcast(channel, w.bytes);
        }
    } else {
        if (!n_server) return false;
        Header(w, kRelay);
        w.U32(to);
        w.Raw(data, size);
        if (!SendPacket(n_server, channel, w.bytes)) return false;
    }
    enet_host_flush(n_host);
    return true;
}

// Packets from a peer without a connect entry are ignored.
void TNetPlayENet::HostReceive(ENetPeer* peer, uint8_t channel, const uint8_t* data, std::size_t size) {
    auto it = n_peers.find(peer);
    if (it == n_peers.end()) return;
    RRemote& remote = it->second;
    TNetReader r(data, size);
    if (r.U8() != kVersion) return;
    uint8_t kind = r.U8();
    if (!r.ok) return;
    switch (kind) {
    case kHello: {
        TNetGuid app, instance;
        r.Raw(app.data(), 16);
        r.Raw(instance.data(), 16);
        // A repeated Hello is ignored.
        if (!r.ok || remote.hello) return;
        TNetWriter w;
        if (app != n_session.application || instance != n_session.instance) {
            Header(w, kRefuse);
            SendPacket(peer, kChannelGuaranteed, w.bytes);
            // Disconnecting later lets Refuse go out before the connection ends.
            enet_peer_disconnect_later(peer, 0);
            return;
        }
        remote.hello = true;
        Header(w, kAccept);
        w.Text(n_session.name, kNetMaxName);
        // PlayerCount matches the entries written below: our own player if any, then each of
        // n_players. With a host player and two joiners that is 3. The joiner being accepted has
        // no player yet.
        w.U16(static_cast<uint16_t>(PlayerCount()));
        if (n_localId) {
            w.U32(n_localId);
            w.Text(n_localName, kNetMaxName);
        }
        for (const auto& [id, name] : n_players) {
            w.U32(id);
            w.Text(name, kNetMaxName);
        }
        SendPacket(peer, kChannelGuaranteed, w.bytes);
        return;
    }
    case kCreate: {
        std::string name = r.Text(kNetMaxName);
        if (!r.ok || !remote.hello) return;
        TNetWriter answer;
        Header(answer, kPlayerId);
        // Refused when this connection has a player already, the session is full, or the count
        // would no longer fit Accept's 16-bit field.
        if (remote.id || !Available() || PlayerCount() >= 0xFFFF) {
            answer.U32(0);
            SendPacket(peer, kChannelGuaranteed, answer.bytes);
            return;
        }
        remote.id = n_nextId++;
        n_players[remote.id] = name;
        answer.U32(remote.id);
        SendPacket(peer, kChannelGuaranteed, answer.bytes);
        TNetWriter w;
        Header(w, kPlayerAdd);
        w.U32(remote.id);
        w.Text(name, kNetMaxName);
        for (auto& [other, o] : n_peers)
            if (o.hello && other != peer) SendPacket(other, kChannelGuaranteed, w.bytes);
        return;
    }
    case kRelay: {
        uint32_t to = r.U32();
        // Only a connection with a player may relay; the message is what remains of the packet and
        // goes on on the channel it came on.
        if (!r.ok || !remote.id || r.left > kNetMaxMessage) return;
        // The sender is the player of this connection, whatever the packet says.
        if (to == 0 || to == n_localId) {
            if (n_localId) Deliver(remote.id, r.p, r.left);
            if (to) return;
        }
        TNetWriter w;
        Header(w, kDeliver);
        w.U32(remote.id);
        w.Raw(r.p, r.left);
        if (to) {
            // A recipient no joiner holds is dropped without an answer.
            if (ENetPeer* target = PeerOf(to)) SendPacket(target, channel, w.bytes);
        } else {
            // Everyone but the sender.
            Broadcast(channel, w.bytes, peer);
        }
        return;
    }
    default: return;
    }
}

// Called only for packets from n_server.
void TNetPlayENet::JoinerReceive(const uint8_t* data, std::size_t size) {
    TNetReader r(data, size);
    if (r.U8() != kVersion) return;
    uint8_t kind = r.U8();
    if (!r.ok) return;
    switch (kind) {
    case kAccept: {
        // Accept counts only while it is awaited; late or repeated ones are ignored.
        if (n_join != kConnected) return;
        std::string name = r.Text(kNetMaxName);
        std::size_t count = r.U16();
        std::map<uint32_t, std::string> players;
        // Stops once the reader fails, so a count beyond the entries present fails the whole
        // Accept; entries with id 0 are skipped.
        for (std::size_t i = 0; i < count && r.ok; ++i) {
            uint32_t id = r.U32();
            std::string player = r.Text(kNetMaxName);
            if (id) players[id] = player;
        }
        if (!r.ok) return;
        n_session.name = name;
        n_players = std::move(players);
        n_join = kAccepted;
        return;
    }
    case kRefuse:
        if (n_join == kConnected) n_join = kRefused;
        return;
    case kPlayerId: {
        uint32_t id = r.U32();
        // Only the first answer is taken.
        if (!r.ok || n_localId || n_idAnswered) return;
        n_localId = id;  // at once: what the host sends next may be for this player
        n_idAnswered = true;
        return;
    }
    case kPlayerAdd: {
        uint32_t id = r.U32();
        std::string name = r.Text(kNetMaxName);
        // Our own id is never added, so n_players stays without our player.
        if (r.ok && id && id != n_localId) n_players[id] = name;
        return;
    }
    case kPlayerGone: {
        uint32_t id = r.U32();
        if (r.ok) n_players.erase(id);
        return;
    }
    case kDeliver: {
        uint32_t from = r.U32();
        // Deliveries before our player exists are dropped.
        if (r.ok && from && n_localId && r.left <= kNetMaxMessage) Deliver(from, r.p, r.left);
        return;
    }
    default: return;
    }
}

// A connection without a player is removed silently; otherwise the player leaves the list and
// every joiner that said Hello hears PlayerGone.
void TNetPlayENet::HostLost(ENetPeer* peer) {
    auto it = n_peers.find(peer);
    if (it == n_peers.end()) return;
    uint32_t id = it->second.id;
    n_peers.erase(it);
    if (!id) return;
    n_players.erase(id);
    TNetWriter w;
    Header(w, kPlayerGone);
    w.U32(id);
    for (auto& [other, o] : n_peers)
        if (o.hello) SendPacket(other, kChannelGuaranteed, w.bytes);
}

// Takes every waiting ENet event without blocking, rechecks n_host on each pass, and flushes at
// the end so answers queued while handling go out now.
void TNetPlayENet::Service() {
    if (!n_host) return;
    ENetEvent ev;
    while (n_host && enet_host_service(n_host, &ev, 0) > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // Only a host takes connects; each gets an empty RRemote until its Hello.
            if (n_hosting) n_peers[ev.peer] = {};
            else if (ev.peer == n_server && n_join == kConnecting) n_join = kConnected;
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (n_hosting) HostReceive(ev.peer, ev.channelID, ev.packet->data, ev.packet->dataLength);
            else if (ev.peer == n_server) JoinerReceive(ev.packet->data, ev.packet->dataLength);
            // The packet is freed right after the handlers, so they copy what they keep, as
            // Deliver does.
            enet_packet_destroy(ev.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (n_hosting) {
                HostLost(ev.peer);
            } else if (ev.peer == n_server) {
                // The host has gone: the session is over for us.
                n_server = nullptr;
                n_players.clear();
                // Losing the host before acceptance counts as refusal so Open's wait ends. After
                // acceptance the state stays kAccepted, and Send and CreatePlayer fail because
                // n_server is null.
                if (n_join != kAccepted) n_join = kRefused;
            }
            break;
        default: break;
        }
    }
    if (n_host) enet_host_flush(n_host);
}

// Destroying the host frees its peers, so n_server and n_peers are cleared with it. n_connected,
// n_address, n_found and n_nextId are kept.
void TNetPlayENet::Reset() {
    if (n_host) enet_host_destroy(n_host);
    n_host = nullptr;
    n_server = nullptr;
    n_join = kIdle;
    n_hosting = n_open = false;
    n_localId = 0;
    n_localName.clear();
    n_idAnswered = false;
    n_players.clear();
    n_peers.clear();
    n_inbox.clear();
    n_inboxBytes = 0;
    n_session = {};
}

// Returns false when nothing is open. Peers are disconnected at once, not after queued data, and
// Reset then destroys the host.
bool TNetPlayENet::Close() {
    if (!n_open) return false;
    if (n_hosting) {
        for (auto& [peer, r] : n_peers) enet_peer_disconnect_now(peer, 0);
    } else if (n_server) {
        enet_peer_disconnect_now(n_server, 0);
    }
    Reset();
    return true;
}

}  // namespace

// Must succeed before ENet is used.
bool Net_ENetStart() { return enet_initialize() == 0; }

std::unique_ptr<TNetPlay> Net_CreateENetPlay() { return std::make_unique<TNetPlayENet>(); }
