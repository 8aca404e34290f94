// The TCP/IP transport: links are ENet connections (UDP), channel 0 reliable
// and ordered, channel 1 sequenced and unreliable. Finding datagrams travel as
// plain UDP: a host takes them on its ENet socket, where they reach us before
// ENet sees them; a program that became host takes them on a socket of its
// own at the session port.
//
// Connection floods: ENet gives a peer slot to every connect it is sent and
// holds it until the handshake ends or times out (20 s and more), so a few
// hundred forged connects would keep every real player out. A connect is
// therefore looked at before ENet takes it: at most a few handshakes per
// source address and a bounded number in all are unfinished at once (the
// newest takes the place of the oldest from the busiest socket), and an
// unfinished one ends after a few seconds.
//
// Flow: a receiver that keeps what it was sent (the game takes nothing) must
// hold its sender back without ENet taking that for loss: refused packets are
// sent again later and later, the sender's throttle falls, and once the
// receiver takes again the link stays slow for a long time or is given up.
// So each side tells the other, on a channel of the transport's own, how many
// reliable bytes it may have sent in all (what was taken from the link plus a
// window, less what is kept above). A sender keeps what would pass that bound
// in a queue of its own until it is told more. ENet's own bound (twice the
// window) then only meets a sender that does not keep to it.
#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/Platform_Loader.h"
#include "platform/net/Net_Backends.h"
#include "platform/net/Net_Transport.h"

namespace {

constexpr uint8_t kChannelReliable = 0;
constexpr uint8_t kChannelPlain = 1;
constexpr uint8_t kChannelRoom = 2;  // the transport's own: how far the other side may send
constexpr std::size_t kChannels = 3;
constexpr std::size_t kWindow = kNetLinkRoom / 2;  // reliable bytes on the way or kept, at most
constexpr std::size_t kTellStep = kWindow / 8;     // a bound that moved this far is told at once
constexpr int kTellSoonMs = 20;                    // ... and one that moved less, this soon
constexpr int kRepeatMs = 250;                     // a new bound is said again twice this often,
constexpr int kRefreshMs = 2000;                   // and then this often (plain packets may be lost)
// What a link's sender keeps waiting for room, and all its links together (a
// host passing on to players that take nothing): past it, a reliable send fails.
constexpr std::size_t kWaitingLimit = std::size_t(64) << 20;
constexpr std::size_t kWaitingTotal = std::size_t(256) << 20;
constexpr std::size_t kPacketLimit = kNetMaxMessage + 64;  // larger packets are refused by ENet
constexpr std::size_t kPeers = 255;
constexpr std::size_t kPendingPerAddress = 4;  // unfinished handshakes from one address
constexpr std::size_t kPendingTotal = 32;      // ... and from everyone
constexpr int kPendingMs = 3000;               // an unfinished handshake ends after this
constexpr int kConnectTimeoutMs = 3000;        // a link we start that gets no answer
constexpr int kScanIntervalMs = 100;
// A peer without room takes this much in a second (half of ENet's window):
// each packet its sender has on the way then arrives within seconds, as it
// must for the sender not to give the link up.
constexpr std::size_t kTrickleBytes = 32u << 10;
constexpr int kTrickleMs = 1000;
enum : int { kViaHost = 1, kViaFinders = 2, kViaFind = 3 };

using Clock = std::chrono::steady_clock;

ENetAddress ToENet(const RNetEndpoint& e) {
    ENetAddress a{};
    a.host = htonl(e.ipv4);
    a.port = e.port;
    return a;
}

RNetEndpoint FromENet(const ENetAddress& a) { return {ntohl(a.host), a.port}; }

uint16_t BoundPort(ENetSocket s) {
    ENetAddress a{};
    return enet_socket_get_address(s, &a) == 0 ? a.port : 0;
}

class TNetTransportUdp;
int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*);
std::vector<TNetTransportUdp*>& Transports() {
    static auto* all = new std::vector<TNetTransportUdp*>;
    return *all;
}

class TNetTransportUdp final : public TNetTransport {
public:
    explicit TNetTransportUdp(const RNetAddress& address) : u_address(address) { Transports().push_back(this); }
    ~TNetTransportUdp() override {
        Stop();
        EndFind();
        Transports().erase(std::find(Transports().begin(), Transports().end(), this));
    }

    bool Start(TNetTransportMode mode) override {
        if (u_host) return false;
        ENetAddress bind{};
        bind.host = ENET_HOST_ANY;
        bind.port = mode == TNetTransportMode::kHost ? SessionPort() : 0;
        std::size_t peers = mode == TNetTransportMode::kOutgoing ? 1 : kPeers;
        u_host = enet_host_create(&bind, peers, kChannels, 0, 0);
        if (!u_host) return false;
        // Keeps what one peer can make us buffer small.
        u_host->maximumPacketSize = kPacketLimit;
        u_host->maximumWaitingData = kNetLinkRoom;
        u_host->intercept = Intercept;
        u_answering = mode == TNetTransportMode::kHost;
        return true;
    }

    void Stop() override {
        if (u_host) enet_host_destroy(u_host);
        u_host = nullptr;
        if (u_finders != ENET_SOCKET_NULL) enet_socket_destroy(u_finders);
        u_finders = ENET_SOCKET_NULL;
        u_links.clear();
        u_waiting = 0;
        u_pending.clear();
        u_datagrams.clear();
        u_answering = false;
    }

    bool AnswerFinders() override {
        if (u_answering || u_finders != ENET_SOCKET_NULL) return true;
        ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (s == ENET_SOCKET_NULL) return false;
        ENetAddress bind{};
        bind.host = ENET_HOST_ANY;
        bind.port = SessionPort();
        if (enet_socket_bind(s, &bind) != 0) {
            enet_socket_destroy(s);
            return false;
        }
        enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
        u_finders = s;
        return true;
    }

    bool BeginFind(const std::vector<uint8_t>& query) override {
        EndFind();
        std::vector<ENetAddress> targets;
        ENetAddress a{};
        a.port = SessionPort();
        if (u_address.host.empty()) {
            if (Net_FindBroadcast()) {
                a.host = ENET_HOST_BROADCAST;
                targets.push_back(a);
            }
            enet_address_set_host_ip(&a, "127.0.0.1");
            targets.push_back(a);
        } else {
            if (enet_address_set_host(&a, u_address.host.c_str()) != 0) return false;
            targets.push_back(a);
        }
        u_find = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (u_find == ENET_SOCKET_NULL) return false;
        enet_socket_set_option(u_find, ENET_SOCKOPT_BROADCAST, 1);
        enet_socket_set_option(u_find, ENET_SOCKOPT_NONBLOCK, 1);
        ENetAddress any{};
        enet_socket_bind(u_find, &any);
        for (const ENetAddress& t : targets) SendOn(u_find, t, query);
        return true;
    }

    void EndFind() override {
        if (u_find != ENET_SOCKET_NULL) enet_socket_destroy(u_find);
        u_find = ENET_SOCKET_NULL;
    }

    bool FindsOne() const override { return !u_address.host.empty(); }

    void Reply(const RNetEvent& datagram, const std::vector<uint8_t>& bytes) override {
        ENetSocket s = datagram.via == kViaHost && u_host ? u_host->socket
                       : datagram.via == kViaFinders      ? u_finders
                                                          : ENET_SOCKET_NULL;
        if (s != ENET_SOCKET_NULL) SendOn(s, ToENet(datagram.from), bytes);
    }

    TNetLink Connect(const RNetEndpoint& to) override {
        if (!u_host) return 0;
        ENetAddress a = ToENet(to);
        ENetPeer* peer = enet_host_connect(u_host, &a, kChannels, 0);
        if (!peer) return 0;
        enet_peer_timeout(peer, 0, kConnectTimeoutMs, kConnectTimeoutMs);
        return Adopt(peer);
    }

    bool Send(TNetLink link, bool reliable, const std::vector<uint8_t>& bytes) override {
        RLinkState* l = StateOf(link);
        if (!l || l->peer->state != ENET_PEER_STATE_CONNECTED || l->closing) return false;
        if (!reliable) return Put(l->peer, kChannelPlain, bytes.data(), bytes.size(), 0);
        if (!l->waiting.empty() || !l->Fits(bytes.size())) {
            if (l->waitingBytes + bytes.size() > kWaitingLimit || u_waiting + bytes.size() > kWaitingTotal)
                return false;
            l->waitingBytes += bytes.size();
            u_waiting += bytes.size();
            l->waiting.push_back(bytes);
            return true;
        }
        if (!Put(l->peer, kChannelReliable, bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE)) return false;
        l->sent += bytes.size();
        return true;
    }

    // What waits for room goes first.
    void Disconnect(TNetLink link) override {
        RLinkState* l = StateOf(link);
        if (!l) return;
        l->closing = true;
        if (l->waiting.empty()) enet_peer_disconnect_later(l->peer, 0);
    }

    void Drop(TNetLink link) override {
        auto it = u_links.find(link);
        if (it == u_links.end()) return;
        it->second.peer->data = nullptr;
        enet_peer_disconnect_now(it->second.peer, 0);
        Forget(it);
    }

    // ENet takes no more from a peer whose packets waiting to be received
    // reach the host's bound (kNetLinkRoom): it leaves them unacknowledged,
    // so that the sender keeps them and sends them again later. What is kept
    // above counts as waiting. (Trickle lets one in now and then.)
    void Keep(TNetLink link, long bytes) override {
        RLinkState* l = StateOf(link);
        if (!l) return;
        ENetPeer* peer = l->peer;
        const std::size_t n = static_cast<std::size_t>(bytes < 0 ? -bytes : bytes);
        if (bytes >= 0) {
            peer->totalWaitingData += n;
            l->kept += n;
        } else {
            peer->totalWaitingData -= std::min(peer->totalWaitingData, n);
            l->kept -= std::min(l->kept, n);
        }
    }

    bool Linked() const override { return !u_links.empty(); }

    RNetEndpoint EndpointOf(TNetLink link) const override {
        auto it = u_links.find(link);
        return it == u_links.end() ? RNetEndpoint{} : FromENet(it->second.peer->address);
    }

    uint16_t LinkPort() const override { return u_host ? BoundPort(u_host->socket) : 0; }

    bool Poll(RNetEvent& ev) override;

    void Flush() override {
        if (!u_host) return;
        const auto now = Clock::now();
        for (auto& [link, l] : u_links) Tell(l, now);
        enet_host_flush(u_host);
    }

    ENetHost* Host() const { return u_host; }
    // A datagram on the ENet socket: ours for finding, or ENet's own.
    int Take(ENetHost* host);

private:
    struct RLinkState {
        ENetPeer* peer = nullptr;
        // Sending: reliable bytes given to ENet, the bound the other side told
        // (none from a peer without our channel), what waits for room.
        uint64_t sent = 0, bound = kWindow;
        bool bounded = true;
        std::deque<std::vector<uint8_t>> waiting;
        std::size_t waitingBytes = 0;
        bool closing = false;  // Disconnect once what waits has gone
        // Receiving: reliable bytes taken from ENet, what is kept above of
        // what came, the bound told last, when, and how often since it moved.
        uint64_t received = 0, told = kWindow;
        std::size_t kept = 0;
        Clock::time_point toldAt{};
        int repeats = 0;

        bool Fits(std::size_t size) const { return !bounded || sent + size <= bound; }
        uint64_t Bound() const { return received + (kept < kWindow ? kWindow - kept : 0); }
    };

    static bool Put(ENetPeer* peer, uint8_t channel, const uint8_t* data, std::size_t size, uint32_t flags) {
        ENetPacket* p = enet_packet_create(data, size, flags);
        if (!p) return false;
        if (enet_peer_send(peer, channel, p) < 0) {
            enet_packet_destroy(p);
            return false;
        }
        return true;
    }
    // The link's first packets, when the other side is one that tells no
    // bound, are not held back.
    static void Opened(RLinkState& l) {
        if (l.peer->channelCount <= kChannelRoom) l.bounded = false;
    }
    // Sends what waits while it fits.
    void Drain(RLinkState& l) {
        while (!l.waiting.empty() && l.Fits(l.waiting.front().size())) {
            const std::vector<uint8_t>& b = l.waiting.front();
            if (!Put(l.peer, kChannelReliable, b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE)) break;
            l.sent += b.size();
            l.waitingBytes -= b.size();
            u_waiting -= b.size();
            l.waiting.pop_front();
        }
        if (l.closing && l.waiting.empty()) enet_peer_disconnect_later(l.peer, 0);
    }
    // Tells the other side how far it may send, when that moved or is due again.
    static void Tell(RLinkState& l, Clock::time_point now) {
        if (l.peer->state != ENET_PEER_STATE_CONNECTED || l.peer->channelCount <= kChannelRoom) return;
        const uint64_t bound = std::max(l.Bound(), l.told);
        const auto since = now - l.toldAt;
        bool due;
        if (bound != l.told) due = bound - l.told >= kTellStep || since >= std::chrono::milliseconds(kTellSoonMs);
        else if (l.repeats < 2) due = since >= std::chrono::milliseconds(kRepeatMs);
        else due = since >= std::chrono::milliseconds(kRefreshMs);
        if (!due) return;
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bound >> (8 * i));
        if (!Put(l.peer, kChannelRoom, b, sizeof b, 0)) return;
        l.repeats = bound != l.told ? 0 : l.repeats + 1;
        l.told = bound;
        l.toldAt = now;
    }
    // The other side's bound, as it told it.
    void Told(RLinkState& l, const ENetPacket* p) {
        if (p->dataLength != 8) return;
        uint64_t bound = 0;
        for (int i = 0; i < 8; ++i) bound |= static_cast<uint64_t>(p->data[i]) << (8 * i);
        l.bound = std::max(l.bound, bound);
        Drain(l);
    }

    uint16_t SessionPort() const { return u_address.port ? u_address.port : kNetDefaultPort; }
    static void SendOn(ENetSocket s, const ENetAddress& to, const std::vector<uint8_t>& bytes) {
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(bytes.data());
        b.dataLength = bytes.size();
        enet_socket_send(s, &to, &b, 1);
    }
    void Forget(std::unordered_map<TNetLink, RLinkState>::iterator it) {
        u_waiting -= it->second.waitingBytes;
        u_links.erase(it);
    }
    RLinkState* StateOf(TNetLink link) {
        auto it = u_links.find(link);
        return it == u_links.end() ? nullptr : &it->second;
    }
    TNetLink Adopt(ENetPeer* peer) {
        TNetLink link = ++u_nextLink;
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(link));
        u_links[link].peer = peer;
        return link;
    }
    static TNetLink LinkIn(const ENetPeer* peer) {
        return static_cast<TNetLink>(reinterpret_cast<uintptr_t>(peer->data));
    }
    bool ReadDatagram(ENetSocket s, int via, RNetEvent& ev);
    void GuardConnect(const ENetAddress& from, const uint8_t* data, std::size_t size);
    void ScanPending(bool now);
    // A peer without room is given a little now and then: its sender, which
    // sees no packet of its arrive, would take the link for lost within
    // seconds; so it sees a few, and what is kept grows slowly.
    void Trickle() {
        const auto t = Clock::now();
        if (t - u_lastTrickle < std::chrono::milliseconds(kTrickleMs)) return;
        u_lastTrickle = t;
        for (const auto& [link, l] : u_links)
            if (ENetPeer* peer = l.peer; peer->totalWaitingData >= u_host->maximumWaitingData)
                peer->totalWaitingData = u_host->maximumWaitingData - kTrickleBytes;
    }

    RNetAddress u_address;
    ENetHost* u_host = nullptr;
    bool u_answering = false;
    ENetSocket u_finders = ENET_SOCKET_NULL;  // a new host's finding socket at the session port
    ENetSocket u_find = ENET_SOCKET_NULL;     // our own finding, while it lasts
    std::unordered_map<TNetLink, RLinkState> u_links;
    TNetLink u_nextLink = 0;
    std::size_t u_waiting = 0;                                   // what waits for room on every link
    std::deque<RNetEvent> u_datagrams;                           // taken by the intercept, not yet polled
    std::unordered_map<ENetPeer*, Clock::time_point> u_pending;  // unfinished handshakes and since when
    Clock::time_point u_lastScan, u_lastTrickle;
};

int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent*) {
    for (TNetTransportUdp* t : Transports())
        if (t->Host() == host) return t->Take(host);
    return 0;
}

int TNetTransportUdp::Take(ENetHost* host) {
    const uint8_t* data = host->receivedData;
    std::size_t size = host->receivedDataLength;
    if (size >= 4 && std::memcmp(data, kNetFindMagic, 4) == 0) {
        if (u_answering && u_datagrams.size() < 64) {
            RNetEvent ev;
            ev.kind = RNetEvent::kDatagram;
            ev.data.assign(data, data + size);
            ev.from = FromENet(host->receivedAddress);
            ev.via = kViaHost;
            u_datagrams.push_back(std::move(ev));
        }
        return 1;
    }
    GuardConnect(host->receivedAddress, data, size);
    return 0;
}

// Makes room for a connect before ENet takes it, when it would pass the
// bounds on unfinished handshakes.
void TNetTransportUdp::GuardConnect(const ENetAddress& from, const uint8_t* data, std::size_t size) {
    if (size < 2) return;
    uint16_t head = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if ((head & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID) return;  // for a known peer
    if (head & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return;                              // ENet drops these
    std::size_t at = (head & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (size < at + sizeof(ENetProtocolConnect)) return;
    if ((data[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return;
    uint32_t connectId;
    std::memcpy(&connectId, data + at + offsetof(ENetProtocolConnect, connectID), 4);
    ScanPending(true);
    std::size_t fromAddress = 0;
    for (const auto& [peer, since] : u_pending) {
        // ENet itself ignores a connect it is already answering.
        if (peer->address.host == from.host && peer->address.port == from.port && peer->connectID == connectId) return;
        if (peer->address.host == from.host) ++fromAddress;
    }
    bool perAddress = fromAddress >= kPendingPerAddress;
    if (!perAddress && u_pending.size() < kPendingTotal) return;
    // Room is made where the most handshakes come from one socket (address
    // and port), oldest first: a flood from one socket pushes out its own
    // handshakes, not those of a player next to it.
    std::map<std::pair<uint32_t, uint16_t>, std::vector<ENetPeer*>> sources;
    for (const auto& [peer, since] : u_pending)
        if (!perAddress || peer->address.host == from.host)
            sources[{peer->address.host, peer->address.port}].push_back(peer);
    const std::vector<ENetPeer*>* most = nullptr;
    for (const auto& [source, peers] : sources)
        if (!most || peers.size() > most->size()) most = &peers;
    if (!most) return;
    ENetPeer* evict = *std::min_element(most->begin(), most->end(),
                                        [&](ENetPeer* a, ENetPeer* b) { return u_pending[a] < u_pending[b]; });
    u_pending.erase(evict);
    enet_peer_reset(evict);
}

// Notes the unfinished handshakes and ends those that took too long.
void TNetTransportUdp::ScanPending(bool now) {
    auto t = Clock::now();
    if (!u_host || (!now && t - u_lastScan < std::chrono::milliseconds(kScanIntervalMs))) return;
    u_lastScan = t;
    for (std::size_t i = 0; i < u_host->peerCount; ++i) {
        ENetPeer* peer = &u_host->peers[i];
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT) {
            u_pending.erase(peer);
            continue;
        }
        auto [it, fresh] = u_pending.try_emplace(peer, t);
        if (!fresh && t - it->second > std::chrono::milliseconds(kPendingMs)) {
            u_pending.erase(it);
            enet_peer_reset(peer);
        }
    }
}

bool TNetTransportUdp::ReadDatagram(ENetSocket s, int via, RNetEvent& ev) {
    if (s == ENET_SOCKET_NULL) return false;
    uint8_t buffer[1024];
    for (;;) {
        ENetAddress from{};
        ENetBuffer b;
        b.data = buffer;
        b.dataLength = sizeof buffer;
        int got = enet_socket_receive(s, &from, &b, 1);
        if (got <= 0) return false;
        if (static_cast<std::size_t>(got) < 4 || std::memcmp(buffer, kNetFindMagic, 4) != 0) continue;
        ev = {};
        ev.kind = RNetEvent::kDatagram;
        ev.data.assign(buffer, buffer + got);
        ev.from = FromENet(from);
        ev.via = via;
        return true;
    }
}

bool TNetTransportUdp::Poll(RNetEvent& ev) {
    for (;;) {
        if (!u_datagrams.empty()) {
            ev = std::move(u_datagrams.front());
            u_datagrams.pop_front();
            return true;
        }
        if (ReadDatagram(u_find, kViaFind, ev) || ReadDatagram(u_finders, kViaFinders, ev)) return true;
        if (!u_host) return false;
        ScanPending(false);
        Trickle();
        ENetEvent e;
        if (enet_host_service(u_host, &e, 0) <= 0) {
            if (!u_datagrams.empty()) continue;
            return false;
        }
        ev = {};
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            TNetLink link = LinkIn(e.peer);
            if (link) enet_peer_timeout(e.peer, 0, 0, 0);  // ours: back to the usual timeouts
            else link = Adopt(e.peer);
            Opened(u_links[link]);
            ev.kind = RNetEvent::kConnected;
            ev.link = link;
            return true;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            TNetLink link = LinkIn(e.peer);
            RLinkState* l = link ? StateOf(link) : nullptr;
            if (l && e.channelID == kChannelRoom) {
                Told(*l, e.packet);
                link = 0;
            } else if (l && e.channelID == kChannelReliable) {
                l->received += e.packet->dataLength;
            }
            if (link) {
                ev.kind = RNetEvent::kReceived;
                ev.link = link;
                ev.reliable = e.channelID == kChannelReliable;
                ev.data.assign(e.packet->data, e.packet->data + e.packet->dataLength);
            }
            enet_packet_destroy(e.packet);
            if (link) return true;
            continue;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            TNetLink link = LinkIn(e.peer);
            e.peer->data = nullptr;
            auto it = link ? u_links.find(link) : u_links.end();
            if (it == u_links.end()) continue;
            Forget(it);
            ev.kind = RNetEvent::kLost;
            ev.link = link;
            return true;
        }
        default: continue;
        }
    }
}

}  // namespace

bool Net_ENetStart() { return Loader_Load(kLoaderNetwork) && enet_initialize() == 0; }

std::unique_ptr<TNetTransport> Net_CreateUdpTransport(const RNetAddress& address) {
    if (address.kind != TNetConnection::TCPIP) return nullptr;
    return std::make_unique<TNetTransportUdp>(address);
}
