// Play sessions in a star around the host, on any transport.
//
// Wire format (version 2, little-endian). Finding sessions uses datagrams:
//   query:  "RNMP" 2 1, application (16), zeros up to 320 bytes in all
//   answer: "RNMP" 2 2, application (16), instance (16), flags (1: bit 0
//           migrate host), maximum players (u32), players (u32), link port
//           (u16), name (u16 + bytes)
// An answer is never longer than the query it answers, so a forged sender
// gets no more bytes than it sent.
// Session traffic goes on links, reliable and ordered (control and guaranteed
// messages) or plain, each packet opening with version 2 and a kind:
//   joiner -> host: Hello (application, instance), Create (name, proof),
//                   Relay (to u32, data), Rejoin (application, instance, id
//                   u32, secret (32), next proof (32))
//   host -> joiner: Accept and Welcome (the session: name, flags, maximum,
//                   next id u32, host id u32, count u16, then the players),
//                   Refuse, PlayerId (id u32, 0 refused), PlayerAdd (player,
//                   is host u8), PlayerUpdate (player), PlayerGone (id),
//                   Deliver (from u32, data)
// A player is id u32, name (u16 + bytes), proof (32), IPv4 address (u32) and
// port (u16) as the host sees them.
//
// The host owns the player list and stamps every relayed message with the
// player of the link it came on, so a joiner can act only for its own player;
// a joiner takes session traffic only from its host. Each joiner keeps a
// secret and gives the host only its SHA-256 (the proof), which every player
// learns. When the host of a migrating session leaves, the others take the
// lowest player id among them as the new host; a player that cannot reach it
// drops it and takes the next. Each one links to the new host's place as the
// old host saw it and sends Rejoin with its secret and the proof of a fresh
// one; the new host takes a player back only when the secret matches the
// proof, so nobody can return as someone else, and a joiner takes a Welcome
// only from the player it chose, so nobody can claim to be the new host.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/Platform_App.h"
#include "platform/net/Net_Backends.h"
#include "platform/net/Net_Hash.h"
#include "platform/net/Net_Transport.h"
#include "platform/net/Net_Wire.h"

namespace {

constexpr uint8_t kVersion = 2;
enum : uint8_t { kFindQuery = 1, kFindAnswer = 2 };
constexpr std::size_t kFindQuerySize = 320;
enum : uint8_t {
    kHello = 1,
    kAccept,
    kRefuse,
    kCreate,
    kPlayerId,
    kPlayerAdd,
    kPlayerGone,
    kRelay,
    kDeliver,
    kRejoin,
    kWelcome,
    kPlayerUpdate,
};
constexpr int kAnswerWaitMs = 3000;             // joining and creating a player
constexpr int kLeaveWaitMs = 2000;              // leaving: how long the others get to take what was sent
constexpr int kUnfinishedMs = 5000;             // a link that has not said what it wants by then is dropped
constexpr std::size_t kUnfinishedPerPlace = 4;  // ... and at most this many from one address at once
constexpr int kRejoinWindowMs = 20000;          // how long players have to find the new host
constexpr int kFinderRetryMs = 250;
constexpr std::size_t kInboxLimit = 65536;      // messages kept before plain ones are dropped
constexpr std::size_t kInboxBytes = 16u << 20;  // ... and bytes
// Reliable traffic is bounded per link by its transport (Keep); these bound
// what comes otherwise (our own, and the session's news).
constexpr std::size_t kInboxHardLimit = 4 * kInboxLimit;
constexpr std::size_t kInboxHardBytes = 4 * kInboxBytes;
constexpr std::size_t kEntryBytes = 64;       // what an inbox entry takes besides its data
constexpr int kServiceBudgetUs = 2000;        // how long one servicing handles what arrived
constexpr std::size_t kHeldBytes = 4u << 20;  // sends kept while the session changes host
constexpr int kPumpIntervalMs = 15;
// Players one session knows at most (its news counts them in 16 bits): a host
// makes no more, and a joiner believes no more of what its host says.
constexpr uint32_t kPlayerLimit = 0xFFFF;

using Clock = std::chrono::steady_clock;

class TNetSession;
std::vector<TNetSession*>& Live() {
    static auto* live = new std::vector<TNetSession*>;  // outlives objects destroyed at exit
    return *live;
}
void ServiceAll();

// Services every open object from the application's pump.
void StartPump() {
    // Made after the application object, so it is gone before that is.
    static TTimer pump(kPumpIntervalMs, ServiceAll, true);
}

TNetGuid RandomGuid() {
    TNetDigest r = Net_RandomBytes();
    TNetGuid g;
    std::copy_n(r.begin(), g.size(), g.begin());
    return g;
}

void Header(TNetWriter& w, uint8_t kind) {
    w.U8(kVersion);
    w.U8(kind);
}

void FindHeader(TNetWriter& w, uint8_t kind, const TNetGuid& application) {
    w.Raw(kNetFindMagic, 4);
    w.U8(kVersion);
    w.U8(kind);
    w.Raw(application.data(), application.size());
}

bool IsFindPacket(TNetReader& r, uint8_t kind, const TNetGuid& application) {
    uint8_t magic[4];
    r.Raw(magic, 4);
    uint8_t version = r.U8();
    uint8_t k = r.U8();
    TNetGuid app;
    r.Raw(app.data(), app.size());
    return r.ok && std::memcmp(magic, kNetFindMagic, 4) == 0 && version == kVersion && k == kind && app == application;
}

bool SameDigest(const TNetDigest& a, const TNetDigest& b) {
    uint8_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

struct RPlayer {
    std::string name;
    TNetDigest proof{};
    RNetEndpoint place;
};

void PutPlayer(TNetWriter& w, uint32_t id, const RPlayer& p) {
    w.U32(id);
    w.Text(p.name, kNetMaxName);
    w.Raw(p.proof.data(), p.proof.size());
    w.U32(p.place.ipv4);
    w.U16(p.place.port);
}

uint32_t GetPlayer(TNetReader& r, RPlayer& p) {
    uint32_t id = r.U32();
    p.name = r.Text(kNetMaxName);
    r.Raw(p.proof.data(), p.proof.size());
    p.place.ipv4 = r.U32();
    p.place.port = r.U16();
    return r.ok ? id : 0;
}

// The session as the host describes it in Accept and Welcome.
struct RSessionInfo {
    std::string name;
    bool migrate = false;
    uint32_t maxPlayers = 0, nextId = 1, hostId = 0;
    std::map<uint32_t, RPlayer> players;
};

bool GetSessionInfo(TNetReader& r, RSessionInfo& s) {
    s.name = r.Text(kNetMaxName);
    s.migrate = (r.U8() & 1) != 0;
    s.maxPlayers = r.U32();
    s.nextId = r.U32();
    s.hostId = r.U32();
    std::size_t count = r.U16();
    for (std::size_t i = 0; i < count && r.ok; ++i) {
        RPlayer p;
        uint32_t id = GetPlayer(r, p);
        if (id) s.players[id] = std::move(p);
    }
    return r.ok;
}

struct RLink {
    bool hello = false;           // said Hello for this session, or came back
    uint32_t id = 0;              // its player, once made
    Clock::time_point since;      // when the link came
    std::vector<uint8_t> rejoin;  // a Rejoin that came before this program was host
};

// A send kept back while the session changes host.
struct RHeld {
    uint32_t to;
    bool reliable;
    std::vector<uint8_t> data;
};

// A player the new host waits for: until it comes back, what is sent to it
// waits here.
struct RAwaited {
    Clock::time_point until;
    std::deque<std::pair<bool, std::vector<uint8_t>>> out;
    std::size_t bytes = 0;
};

class TNetSession final : public TNetPlay {
public:
    TNetSession() {
        Live().push_back(this);
        StartPump();
    }
    // A session on a transport made elsewhere (the connection is open).
    explicit TNetSession(std::unique_ptr<TNetTransport> transport) : TNetSession() { n_net = std::move(transport); }
    ~TNetSession() override {
        Close();
        n_net.reset();
        Live().erase(std::find(Live().begin(), Live().end(), this));
    }

    bool InitializeConnection(const RNetAddress& address) override {
        if (n_net) return false;
        switch (address.kind) {
        case TNetConnection::TCPIP: n_net = Net_CreateUdpTransport(address); break;
        case TNetConnection::Modem:
        case TNetConnection::Serial: n_net = Net_CreateSerialTransport(address, ServiceAll); break;
        default: break;
        }
        return n_net != nullptr;
    }

    bool EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) override;
    bool Open(const RNetSession& session, bool create) override;
    bool Close() override;
    bool CreatePlayer(const std::string& name, uint32_t& id) override;

    void EnumPlayers(const std::function<void(uint32_t, const std::string&)>& each) override {
        Service();
        for (const auto& [id, p] : n_players) each(id, p.name);
    }

    bool Send(uint32_t from, uint32_t to, bool guaranteed, const uint8_t* data, std::size_t size) override;

    bool Receive(uint32_t& from, uint32_t& to, std::vector<uint8_t>& data) override {
        if (n_inbox.empty()) return false;
        RInbox& first = n_inbox.front();
        from = first.from;
        to = n_localId;
        data = std::move(first.data);
        n_inboxBytes -= data.size();
        // Its link may take in as much again.
        if (first.link && n_kept.count(first.link))
            n_net->Keep(first.link, -static_cast<long>(data.size() + kEntryBytes));
        n_inbox.pop_front();
        return true;
    }

    void Service() override;

private:
    enum TMode { kIdle, kHosting, kJoining, kJoined };

    uint32_t PlayerCount() const { return static_cast<uint32_t>(n_players.size()) + (n_localId ? 1 : 0); }
    bool Available() const { return !n_session.maxPlayers || PlayerCount() < n_session.maxPlayers; }
    bool Migrating() const { return n_candidate != 0; }
    // Into the inbox, from `link` (0: none, our own). What waits there
    // counts against its link's room in the transport, so that a link whose
    // messages the game does not take is held back, its sender with it: a
    // guaranteed message is never dropped for want of room. Past the inbox's
    // bounds plain traffic is dropped.
    void Deliver(uint32_t from, const uint8_t* data, std::size_t size, TNetLink link, bool reliable) {
        if ((n_inbox.size() >= kInboxLimit || n_inboxBytes + size > kInboxBytes) && !reliable) return;
        if (n_inbox.size() >= kInboxHardLimit || n_inboxBytes + size > kInboxHardBytes) return;
        n_inboxBytes += size;
        n_inbox.push_back({from, std::vector<uint8_t>(data, data + size), link});
        if (link) {
            n_kept.insert(link);
            n_net->Keep(link, static_cast<long>(size + kEntryBytes));
        }
    }
    void System(uint8_t kind, uint32_t id) {
        TNetWriter w;
        w.U8(kind);
        w.U32(id);
        Deliver(0, w.bytes.data(), w.bytes.size(), 0, true);
    }
    // A link that is gone: what it left in the inbox no longer counts.
    void LinkGone(TNetLink link) { n_kept.erase(link); }
    TNetLink LinkOf(uint32_t id) const {
        for (const auto& [link, r] : n_links)
            if (r.id == id) return link;
        return 0;
    }
    // Host side: control traffic to every link that said Hello, but `except`.
    void ControlAll(const std::vector<uint8_t>& bytes, TNetLink except = 0) {
        for (const auto& [link, r] : n_links)
            if (r.hello && link != except) n_net->Send(link, true, bytes);
    }
    // Tells a link no and ends it once that has arrived.
    void Refuse(TNetLink link) {
        TNetWriter w;
        Header(w, kRefuse);
        n_net->Send(link, true, w.bytes);
        n_net->Disconnect(link);
    }
    bool SendTo(uint32_t id, bool reliable, const std::vector<uint8_t>& bytes);
    void Broadcast(bool reliable, const std::vector<uint8_t>& bytes, uint32_t except = 0) {
        for (const auto& [id, p] : n_players)
            if (id != except) SendTo(id, reliable, bytes);
    }
    std::vector<uint8_t> SessionInfo(uint8_t kind) const;
    void ApplySessionInfo(RSessionInfo& s);
    void Handle(RNetEvent& ev);
    void HandleDatagram(const RNetEvent& ev);
    void LinkCame(TNetLink link);
    void HostReceive(TNetLink link, bool reliable, const std::vector<uint8_t>& data);
    void HostRejoin(TNetLink link, RLink& remote, TNetReader& r);
    void JoinerReceive(const std::vector<uint8_t>& data, bool reliable);
    void CandidateReceive(const std::vector<uint8_t>& data);
    void RemovePlayer(uint32_t id);
    void ServerLost();
    void NextCandidate();
    void CandidateLost();
    void BecomeHost();
    void ReplayHeld();
    void Timers();
    void Reset();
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

    std::unique_ptr<TNetTransport> n_net;
    bool n_busy = false;  // in Service, a transport's wait or leaving: no nested servicing
    TMode n_mode = kIdle;
    RNetSession n_session;
    uint32_t n_localId = 0;
    std::string n_localName;
    TNetDigest n_secret{};  // ours; the host and the others know only its proof
    uint32_t n_hostId = 0;
    uint32_t n_nextId = 1;
    std::map<uint32_t, RPlayer> n_players;        // every player but our own
    std::unordered_map<TNetLink, RLink> n_links;  // hosting: the joiners; joined: links waiting to come back
    struct RFound {
        TNetGuid instance;
        RNetEndpoint place;
        bool migrate;
    };
    std::vector<RFound> n_found;
    std::set<TNetGuid> n_foundInstances;
    bool n_finding = false;
    TNetGuid n_findApp{};
    std::vector<std::pair<RNetSession, RNetEndpoint>> n_answers;  // answers not yet handed out
    struct RInbox {
        uint32_t from;
        std::vector<uint8_t> data;
        TNetLink link;  // it came on; 0 for our own and the session's news
    };
    std::deque<RInbox> n_inbox;
    std::size_t n_inboxBytes = 0;
    std::set<TNetLink> n_kept;  // open links with messages in the inbox counted against their room
    // Joining: the host's link and how far the talk with it has come.
    TNetLink n_server = 0;
    enum { kNone, kConnecting, kConnected, kAccepted, kRefused } n_join = kNone;
    bool n_idAnswered = false;
    bool n_accepting = false;  // the transport takes links (a joiner that may become host)
    // Changing host, as a joiner: the player we go to, its link, and what is sent meanwhile.
    uint32_t n_candidate = 0;
    TNetLink n_candidateLink = 0;
    Clock::time_point n_candidateUntil;
    TNetDigest n_nextSecret{};
    std::deque<RHeld> n_held;
    std::size_t n_heldBytes = 0;
    // Changing host, as the new host.
    std::map<uint32_t, RAwaited> n_awaited;
    bool n_wantFinders = false;
    Clock::time_point n_finderTry;
};

void ServiceAll() {
    for (std::size_t i = 0; i < Live().size(); ++i) Live()[i]->Service();
}

bool TNetSession::EnumSessions(const TNetGuid& application, const std::function<bool(const RNetSession*)>& found) {
    if (!n_net) return false;
    TNetWriter q;
    FindHeader(q, kFindQuery, application);
    q.bytes.resize(kFindQuerySize, 0);
    n_found.clear();
    n_foundInstances.clear();
    n_answers.clear();
    n_busy = true;
    bool sent = n_net->BeginFind(q.bytes);
    n_busy = false;
    if (!sent) return false;
    n_finding = true;
    n_findApp = application;
    auto deadline = Clock::now() + std::chrono::milliseconds(Net_FindWait());
    bool more = true;
    while (more) {
        ServiceAll();
        for (std::size_t i = 0; i < n_answers.size() && more; ++i) {
            if (!found(&n_answers[i].first)) more = false;
            else if (n_net->FindsOne()) {
                found(nullptr);
                more = false;
            }
        }
        n_answers.clear();
        if (!more) break;
        if (Clock::now() >= deadline) {
            found(nullptr);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    n_finding = false;
    n_net->EndFind();
    return true;
}

void TNetSession::HandleDatagram(const RNetEvent& ev) {
    TNetReader r(ev.data.data(), ev.data.size());
    if (n_mode == kHosting && IsFindPacket(r, kFindQuery, n_session.application)) {
        if (!Available()) return;
        TNetWriter w;
        FindHeader(w, kFindAnswer, n_session.application);
        w.Raw(n_session.instance.data(), 16);
        w.U8(n_session.migrateHost ? 1 : 0);
        w.U32(n_session.maxPlayers);
        w.U32(PlayerCount());
        w.U16(n_net->LinkPort());
        w.Text(n_session.name, kNetMaxName);
        if (w.bytes.size() <= ev.data.size()) n_net->Reply(ev, w.bytes);
        return;
    }
    r = TNetReader(ev.data.data(), ev.data.size());
    if (!n_finding || !IsFindPacket(r, kFindAnswer, n_findApp)) return;
    RNetSession s;
    s.application = n_findApp;
    r.Raw(s.instance.data(), 16);
    s.migrateHost = (r.U8() & 1) != 0;
    s.maxPlayers = r.U32();
    r.U32();
    uint16_t port = r.U16();
    s.name = r.Text(kNetMaxName);
    if (!r.ok || n_found.size() >= kNetMaxFound || !n_foundInstances.insert(s.instance).second) return;
    RNetEndpoint place{ev.from.ipv4, port ? port : ev.from.port};
    n_found.push_back({s.instance, place, s.migrateHost});
    n_answers.push_back({s, place});
}

bool TNetSession::Open(const RNetSession& session, bool create) {
    if (!n_net || n_mode != kIdle) return false;
    if (create) {
        if (!n_net->Start(TNetTransportMode::kHost)) return false;
        n_session = session;
        n_session.instance = RandomGuid();
        n_session.name.resize(std::min(n_session.name.size(), kNetMaxName));
        n_mode = kHosting;
        n_nextId = 1;
        return true;
    }
    auto it =
        std::find_if(n_found.begin(), n_found.end(), [&](const RFound& f) { return f.instance == session.instance; });
    if (it == n_found.end()) return false;
    RFound target = *it;
    // A joiner of a migrating session takes links too: it may become the host.
    n_accepting = target.migrate;
    if (!n_net->Start(n_accepting ? TNetTransportMode::kAccept : TNetTransportMode::kOutgoing)) return false;
    n_session.application = session.application;
    n_session.instance = session.instance;
    n_mode = kJoining;
    n_join = kConnecting;
    n_server = n_net->Connect(target.place);
    if (!n_server || !WaitFor([&] { return n_join != kConnecting; }) || n_join != kConnected) {
        Reset();
        return false;
    }
    TNetWriter w;
    Header(w, kHello);
    w.Raw(session.application.data(), 16);
    w.Raw(session.instance.data(), 16);
    n_net->Send(n_server, true, w.bytes);
    n_net->Flush();
    if (!WaitFor([&] { return n_join != kConnected; }) || n_join != kAccepted) {
        Reset();
        return false;
    }
    n_mode = kJoined;
    return true;
}

bool TNetSession::CreatePlayer(const std::string& name, uint32_t& id) {
    Service();
    if ((n_mode != kHosting && n_mode != kJoined) || n_localId) return false;
    std::string cut = name.substr(0, kNetMaxName);
    n_secret = Net_RandomBytes();
    if (n_mode == kHosting) {
        n_localId = n_nextId++;
        n_hostId = n_localId;
        RPlayer me{cut, Net_Sha256(n_secret.data(), n_secret.size()), {}};
        TNetWriter w;
        Header(w, kPlayerAdd);
        PutPlayer(w, n_localId, me);
        w.U8(1);
        ControlAll(w.bytes);
        n_net->Flush();
    } else {
        if (!n_server) return false;
        TNetWriter w;
        Header(w, kCreate);
        w.Text(cut, kNetMaxName);
        TNetDigest proof = Net_Sha256(n_secret.data(), n_secret.size());
        w.Raw(proof.data(), proof.size());
        n_idAnswered = false;
        n_net->Send(n_server, true, w.bytes);
        n_net->Flush();
        if (!WaitFor([&] { return n_idAnswered || !n_server; }) || !n_localId) return false;
    }
    n_localName = cut;
    id = n_localId;
    return true;
}

bool TNetSession::SendTo(uint32_t id, bool reliable, const std::vector<uint8_t>& bytes) {
    if (TNetLink link = LinkOf(id)) return n_net->Send(link, reliable, bytes);
    auto it = n_awaited.find(id);
    if (it == n_awaited.end() || it->second.bytes + bytes.size() > kHeldBytes) return false;
    it->second.bytes += bytes.size();
    it->second.out.emplace_back(reliable, bytes);
    return true;
}

bool TNetSession::Send(uint32_t from, uint32_t to, bool guaranteed, const uint8_t* data, std::size_t size) {
    Service();
    if ((n_mode != kHosting && n_mode != kJoined) || !n_localId || from != n_localId || size > kNetMaxMessage)
        return false;
    if (to == n_localId) {
        Deliver(from, data, size, 0, guaranteed);
        return true;
    }
    if (to && !n_players.count(to)) return false;
    if (Migrating()) {
        if (n_heldBytes + size > kHeldBytes) return false;
        n_heldBytes += size;
        n_held.push_back({to, guaranteed, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    TNetWriter w;
    if (n_mode == kHosting) {
        Header(w, kDeliver);
        w.U32(from);
        w.Raw(data, size);
        if (to) {
            if (!SendTo(to, guaranteed, w.bytes)) return false;
        } else {
            Broadcast(guaranteed, w.bytes);
        }
    } else {
        if (!n_server) return false;
        Header(w, kRelay);
        w.U32(to);
        w.Raw(data, size);
        if (!n_net->Send(n_server, guaranteed, w.bytes)) return false;
    }
    n_net->Flush();
    return true;
}

std::vector<uint8_t> TNetSession::SessionInfo(uint8_t kind) const {
    TNetWriter w;
    Header(w, kind);
    w.Text(n_session.name, kNetMaxName);
    w.U8(n_session.migrateHost ? 1 : 0);
    w.U32(n_session.maxPlayers);
    w.U32(n_nextId);
    w.U32(n_hostId);
    w.U16(static_cast<uint16_t>(PlayerCount()));
    if (n_localId) PutPlayer(w, n_localId, {n_localName, Net_Sha256(n_secret.data(), n_secret.size()), {}});
    for (const auto& [id, p] : n_players) PutPlayer(w, id, p);
    return std::move(w.bytes);
}

void TNetSession::ApplySessionInfo(RSessionInfo& s) {
    n_session.name = s.name;
    n_session.migrateHost = s.migrate && n_accepting;
    n_session.maxPlayers = s.maxPlayers;
    n_hostId = s.hostId;
    s.players.erase(n_localId);
    n_players = std::move(s.players);
    n_nextId = std::max(s.nextId, n_players.empty() ? 1u : n_players.rbegin()->first + 1);
}

void TNetSession::LinkCame(TNetLink link) {
    if (n_mode != kHosting && !(n_mode == kJoined && n_accepting)) {
        n_net->Drop(link);
        return;
    }
    // Links that have not yet said what they want are few per address: the
    // oldest one of that address makes room for the newest.
    RNetEndpoint place = n_net->EndpointOf(link);
    std::vector<TNetLink> unfinished;
    for (const auto& [l, r] : n_links)
        if (!r.hello && n_net->EndpointOf(l).ipv4 == place.ipv4) unfinished.push_back(l);
    if (unfinished.size() >= kUnfinishedPerPlace) {
        auto oldest = std::min_element(unfinished.begin(), unfinished.end(),
                                       [&](TNetLink a, TNetLink b) { return n_links[a].since < n_links[b].since; });
        n_net->Drop(*oldest);
        n_links.erase(*oldest);
    }
    n_links[link].since = Clock::now();
}

void TNetSession::HostReceive(TNetLink link, bool reliable, const std::vector<uint8_t>& data) {
    auto it = n_links.find(link);
    if (it == n_links.end()) return;
    RLink& remote = it->second;
    TNetReader r(data.data(), data.size());
    if (r.U8() != kVersion) return;
    uint8_t kind = r.U8();
    if (!r.ok) return;
    switch (kind) {
    case kHello: {
        TNetGuid app, instance;
        r.Raw(app.data(), 16);
        r.Raw(instance.data(), 16);
        if (!r.ok || remote.hello) return;
        if (app != n_session.application || instance != n_session.instance) {
            Refuse(link);
            return;
        }
        remote.hello = true;
        n_net->Send(link, true, SessionInfo(kAccept));
        return;
    }
    case kCreate: {
        RPlayer p;
        p.name = r.Text(kNetMaxName);
        r.Raw(p.proof.data(), p.proof.size());
        if (!r.ok || !remote.hello) return;
        TNetWriter answer;
        Header(answer, kPlayerId);
        if (remote.id || !Available() || PlayerCount() >= kPlayerLimit) {
            answer.U32(0);
            n_net->Send(link, true, answer.bytes);
            return;
        }
        remote.id = n_nextId++;
        p.place = n_net->EndpointOf(link);
        answer.U32(remote.id);
        n_net->Send(link, true, answer.bytes);
        TNetWriter w;
        Header(w, kPlayerAdd);
        PutPlayer(w, remote.id, p);
        w.U8(0);
        ControlAll(w.bytes, link);
        n_players[remote.id] = std::move(p);
        System(kNetSystemPlayerAdded, remote.id);
        return;
    }
    case kRelay: {
        uint32_t to = r.U32();
        if (!r.ok || !remote.id || r.left > kNetMaxMessage) return;
        // The sender is the player of this link, whatever the packet says.
        if (to == 0 || to == n_localId) {
            if (n_localId) Deliver(remote.id, r.p, r.left, link, reliable);
            if (to) return;
        }
        TNetWriter w;
        Header(w, kDeliver);
        w.U32(remote.id);
        w.Raw(r.p, r.left);
        if (to) SendTo(to, reliable, w.bytes);
        else Broadcast(reliable, w.bytes, remote.id);
        return;
    }
    case kRejoin: HostRejoin(link, remote, r); return;
    default: return;
    }
}

void TNetSession::HostRejoin(TNetLink link, RLink& remote, TNetReader& r) {
    TNetGuid app, instance;
    TNetDigest secret, nextProof;
    r.Raw(app.data(), 16);
    r.Raw(instance.data(), 16);
    uint32_t id = r.U32();
    r.Raw(secret.data(), secret.size());
    r.Raw(nextProof.data(), nextProof.size());
    if (!r.ok || remote.hello) return;
    auto awaited = n_awaited.find(id);
    auto player = n_players.find(id);
    bool ok = app == n_session.application && instance == n_session.instance && awaited != n_awaited.end() &&
              player != n_players.end() && SameDigest(Net_Sha256(secret.data(), secret.size()), player->second.proof);
    if (!ok) {
        Refuse(link);
        return;
    }
    remote.hello = true;
    remote.id = id;
    player->second.proof = nextProof;
    player->second.place = n_net->EndpointOf(link);
    n_net->Send(link, true, SessionInfo(kWelcome));
    TNetWriter w;
    Header(w, kPlayerUpdate);
    PutPlayer(w, id, player->second);
    ControlAll(w.bytes, link);
    for (auto& [reliable, bytes] : awaited->second.out) n_net->Send(link, reliable, bytes);
    n_awaited.erase(awaited);
}

void TNetSession::JoinerReceive(const std::vector<uint8_t>& data, bool reliable) {
    TNetReader r(data.data(), data.size());
    if (r.U8() != kVersion) return;
    uint8_t kind = r.U8();
    if (!r.ok) return;
    switch (kind) {
    case kAccept: {
        if (n_join != kConnected) return;
        RSessionInfo s;
        if (!GetSessionInfo(r, s)) return;
        ApplySessionInfo(s);
        n_join = kAccepted;
        return;
    }
    case kRefuse:
        if (n_join == kConnected) n_join = kRefused;
        return;
    case kPlayerId: {
        uint32_t id = r.U32();
        if (!r.ok || n_localId || n_idAnswered) return;
        n_localId = id;  // at once: what the host sends next may be for this player
        n_idAnswered = true;
        return;
    }
    case kPlayerAdd:
    case kPlayerUpdate: {
        RPlayer p;
        uint32_t id = GetPlayer(r, p);
        bool isHost = kind == kPlayerAdd && r.U8() == 1;
        if (!r.ok || !id || id == n_localId) return;
        bool known = n_players.count(id) != 0;
        if (kind == kPlayerUpdate && !known) return;
        if (!known && PlayerCount() >= kPlayerLimit) return;
        n_players[id] = std::move(p);
        if (isHost) n_hostId = id;
        n_nextId = std::max(n_nextId, id + 1);
        if (!known) System(kNetSystemPlayerAdded, id);
        return;
    }
    case kPlayerGone: {
        uint32_t id = r.U32();
        if (r.ok && n_players.erase(id)) System(kNetSystemPlayerGone, id);
        return;
    }
    case kDeliver: {
        uint32_t from = r.U32();
        if (r.ok && from && n_localId && r.left <= kNetMaxMessage) Deliver(from, r.p, r.left, n_server, reliable);
        return;
    }
    default: return;
    }
}

void TNetSession::RemovePlayer(uint32_t id) {
    n_awaited.erase(id);
    if (!n_players.erase(id)) return;
    TNetWriter w;
    Header(w, kPlayerGone);
    w.U32(id);
    ControlAll(w.bytes);
    System(kNetSystemPlayerGone, id);
}

void TNetSession::ServerLost() {
    n_server = 0;
    if (n_join != kAccepted) {
        n_join = kRefused;
        return;
    }
    if (n_hostId && n_players.erase(n_hostId)) System(kNetSystemPlayerGone, n_hostId);
    n_hostId = 0;
    if (n_session.migrateHost && n_localId) {
        n_nextSecret = Net_RandomBytes();
        NextCandidate();
        return;
    }
    // The host has gone: the session is over for us.
    for (const auto& [id, p] : n_players) System(kNetSystemPlayerGone, id);
    n_players.clear();
}

void TNetSession::NextCandidate() {
    for (;;) {
        // The player with the lowest id among those left hosts next.
        if (n_players.empty() || n_localId < n_players.begin()->first) {
            BecomeHost();
            return;
        }
        auto [id, p] = *n_players.begin();
        n_candidateLink = n_net->Connect(p.place);
        if (n_candidateLink) {
            n_candidate = id;
            n_candidateUntil = Clock::now() + std::chrono::milliseconds(kRejoinWindowMs);
            return;
        }
        n_players.erase(id);
        System(kNetSystemPlayerGone, id);
    }
}

void TNetSession::CandidateLost() {
    if (n_candidateLink) n_net->Drop(n_candidateLink);
    n_candidateLink = 0;
    if (n_players.erase(n_candidate)) System(kNetSystemPlayerGone, n_candidate);
    n_candidate = 0;
    NextCandidate();
}

void TNetSession::CandidateReceive(const std::vector<uint8_t>& data) {
    TNetReader r(data.data(), data.size());
    if (r.U8() != kVersion) return;
    uint8_t kind = r.U8();
    if (!r.ok) return;
    if (kind == kRefuse) {
        // The player we went to does not take us back: the session is over for us.
        n_net->Drop(n_candidateLink);
        n_candidateLink = 0;
        n_candidate = 0;
        n_held.clear();
        n_heldBytes = 0;
        for (const auto& [id, p] : n_players) System(kNetSystemPlayerGone, id);
        n_players.clear();
        return;
    }
    if (kind != kWelcome) return;
    RSessionInfo s;
    if (!GetSessionInfo(r, s) || s.hostId != n_candidate) return;
    uint32_t host = n_candidate;
    std::map<uint32_t, RPlayer> before = std::move(n_players);
    ApplySessionInfo(s);
    for (const auto& [id, p] : before)
        if (!n_players.count(id)) System(kNetSystemPlayerGone, id);
    for (const auto& [id, p] : n_players)
        if (!before.count(id)) System(kNetSystemPlayerAdded, id);
    n_server = n_candidateLink;
    n_candidateLink = 0;
    n_candidate = 0;
    n_secret = n_nextSecret;
    System(kNetSystemHost, host);
    // Links that came to us meanwhile were wrong about the new host.
    for (auto& [link, remote] : n_links) Refuse(link);
    n_links.clear();
    ReplayHeld();
}

void TNetSession::BecomeHost() {
    n_mode = kHosting;
    n_hostId = n_localId;
    n_server = 0;
    n_candidate = 0;
    n_candidateLink = 0;
    auto until = Clock::now() + std::chrono::milliseconds(kRejoinWindowMs);
    for (const auto& [id, p] : n_players) n_awaited[id].until = until;
    if (!n_players.empty()) n_nextId = std::max(n_nextId, n_players.rbegin()->first + 1);
    n_nextId = std::max(n_nextId, n_localId + 1);
    n_wantFinders = !n_net->AnswerFinders();
    n_finderTry = Clock::now();
    System(kNetSystemHost, n_localId);
    // Players that came back before we knew we were the host.
    std::vector<std::pair<TNetLink, std::vector<uint8_t>>> early;
    for (auto& [link, remote] : n_links)
        if (!remote.rejoin.empty()) early.emplace_back(link, std::move(remote.rejoin));
    for (auto& [link, bytes] : early) HostReceive(link, true, bytes);
    ReplayHeld();
}

void TNetSession::ReplayHeld() {
    std::deque<RHeld> held = std::move(n_held);
    n_held.clear();
    n_heldBytes = 0;
    for (const RHeld& h : held) Send(n_localId, h.to, h.reliable, h.data.data(), h.data.size());
}

void TNetSession::Handle(RNetEvent& ev) {
    switch (ev.kind) {
    case RNetEvent::kDatagram: HandleDatagram(ev); return;
    case RNetEvent::kConnected:
        if (ev.link == n_server && n_join == kConnecting) {
            n_join = kConnected;
        } else if (ev.link == n_candidateLink) {
            TNetWriter w;
            Header(w, kRejoin);
            w.Raw(n_session.application.data(), 16);
            w.Raw(n_session.instance.data(), 16);
            w.U32(n_localId);
            w.Raw(n_secret.data(), n_secret.size());
            TNetDigest next = Net_Sha256(n_nextSecret.data(), n_nextSecret.size());
            w.Raw(next.data(), next.size());
            n_net->Send(ev.link, true, w.bytes);
        } else {
            LinkCame(ev.link);
        }
        return;
    case RNetEvent::kReceived:
        if (n_mode == kHosting) {
            HostReceive(ev.link, ev.reliable, ev.data);
        } else if (ev.link == n_server) {
            JoinerReceive(ev.data, ev.reliable);
        } else if (ev.link == n_candidateLink) {
            CandidateReceive(ev.data);
        } else if (auto it = n_links.find(ev.link); it != n_links.end() && it->second.rejoin.empty()) {
            // A player that takes us for the new host before we know it: keep
            // its Rejoin until we do (or until the window closes).
            TNetReader r(ev.data.data(), ev.data.size());
            if (r.U8() == kVersion && r.U8() == kRejoin && r.ok) it->second.rejoin = std::move(ev.data);
        }
        return;
    case RNetEvent::kLost:
        LinkGone(ev.link);
        if (n_mode == kHosting) {
            auto it = n_links.find(ev.link);
            if (it == n_links.end()) return;
            uint32_t id = it->second.id;
            n_links.erase(it);
            if (id) RemovePlayer(id);
        } else if (ev.link == n_server) {
            ServerLost();
        } else if (ev.link == n_candidateLink) {
            n_candidateLink = 0;
            CandidateLost();
        } else {
            n_links.erase(ev.link);
        }
        return;
    }
}

void TNetSession::Timers() {
    auto now = Clock::now();
    std::vector<TNetLink> drop;
    for (const auto& [link, r] : n_links) {
        bool waiting = !r.rejoin.empty() && n_mode != kHosting;
        if (!r.hello && !waiting && now - r.since > std::chrono::milliseconds(kUnfinishedMs)) drop.push_back(link);
        if (waiting && now - r.since > std::chrono::milliseconds(kRejoinWindowMs)) drop.push_back(link);
    }
    for (TNetLink link : drop) {
        n_net->Drop(link);
        n_links.erase(link);
    }
    std::vector<uint32_t> late;
    for (const auto& [id, a] : n_awaited)
        if (now > a.until) late.push_back(id);
    for (uint32_t id : late) RemovePlayer(id);
    if (n_candidate && now > n_candidateUntil) CandidateLost();
    if (n_wantFinders && now - n_finderTry > std::chrono::milliseconds(kFinderRetryMs)) {
        n_finderTry = now;
        n_wantFinders = !n_net->AnswerFinders();
    }
}

void TNetSession::Service() {
    if (!n_net || n_busy) return;
    n_busy = true;
    // What is left waits for the next servicing: a flood never holds the caller.
    const auto until = Clock::now() + std::chrono::microseconds(kServiceBudgetUs);
    RNetEvent ev;
    while (Clock::now() < until && n_net->Poll(ev)) Handle(ev);
    Timers();
    n_net->Flush();
    n_busy = false;
}

void TNetSession::Reset() {
    if (n_net) n_net->Stop();
    n_mode = kIdle;
    n_session = {};
    n_localId = 0;
    n_localName.clear();
    n_hostId = 0;
    n_nextId = 1;
    n_players.clear();
    n_links.clear();
    n_inbox.clear();
    n_inboxBytes = 0;
    n_kept.clear();
    n_server = 0;
    n_join = kNone;
    n_idAnswered = false;
    n_accepting = false;
    n_candidate = 0;
    n_candidateLink = 0;
    n_held.clear();
    n_heldBytes = 0;
    n_awaited.clear();
    n_wantFinders = false;
}

bool TNetSession::Close() {
    if (n_mode == kIdle) return false;
    // Every link ends once what was sent on it has arrived; the others of this
    // process go on being serviced meanwhile, so they can take it.
    Service();
    for (const auto& [link, r] : n_links) n_net->Disconnect(link);
    if (n_server) n_net->Disconnect(n_server);
    if (n_candidateLink) n_net->Drop(n_candidateLink);
    n_net->Flush();
    n_busy = true;
    auto deadline = Clock::now() + std::chrono::milliseconds(kLeaveWaitMs);
    RNetEvent ev;
    while (n_net->Linked() && Clock::now() < deadline) {
        // (What still comes is let go of; a flood of it does not hold the leaving.)
        while (Clock::now() < deadline && n_net->Poll(ev)) {
        }
        n_net->Flush();
        ServiceAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    n_busy = false;
    Reset();
    return true;
}

}  // namespace

std::unique_ptr<TNetPlay> Net_CreateSessionPlay() { return std::make_unique<TNetSession>(); }

std::unique_ptr<TNetPlay> Net_CreateSessionPlayOn(std::unique_ptr<TNetTransport> transport) {
    return std::make_unique<TNetSession>(std::move(transport));
}
