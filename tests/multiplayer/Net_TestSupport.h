#pragma once
// Helpers for tests that meet over the loopback interface: a free UDP port
// for each host (tests run in parallel), a bounded pump of several objects,
// hosting and joining objects, and a foreign ENet client.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Net_Play.h"

inline uint16_t Test_FreePort() {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Services the objects until `done` holds; false when it still does not
// after a generous bound (the loopback answers in well under a millisecond).
template <class Pred>
bool Test_PumpUntil(std::initializer_list<TNetPlay*> objects, Pred done, int seconds = 5) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        for (TNetPlay* p : objects) p->Service();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A settle pump: lets traffic in flight arrive.
inline void Test_Pump(std::initializer_list<TNetPlay*> objects, int rounds = 50) {
    for (int i = 0; i < rounds; ++i) {
        for (TNetPlay* p : objects) p->Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline RNetAddress Test_Address(const char* host, uint16_t port) {
    RNetAddress a;
    a.kind = TNetConnection::TCPIP;
    a.host = host;
    a.port = port;
    a.hasPort = true;
    return a;
}

namespace nettest {

inline const TNetGuid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

inline std::vector<RNetSession> Find(TNetPlay& p, const TNetGuid& app = kApp, bool* ended = nullptr) {
    std::vector<RNetSession> found;
    EXPECT_TRUE(p.EnumSessions(app, [&](const RNetSession* s) {
        if (s) found.push_back(*s);
        else if (ended) *ended = true;
        return true;
    }));
    return found;
}

inline std::map<uint32_t, std::string> Players(TNetPlay& p) {
    std::map<uint32_t, std::string> m;
    p.EnumPlayers([&](uint32_t id, const std::string& name) { m[id] = name; });
    return m;
}

struct RGot {
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> data;
};
// The player messages waiting; the system messages (kind, player) go to
// `system` when given.
using TSystem = std::vector<std::pair<int, uint32_t>>;
inline std::vector<RGot> Drain(TNetPlay& p, TSystem* system = nullptr) {
    std::vector<RGot> all;
    RGot g;
    p.Service();
    while (p.Receive(g.from, g.to, g.data)) {
        if (g.from != 0) {
            all.push_back(g);
            continue;
        }
        EXPECT_EQ(g.data.size(), 5u);
        uint32_t id = 0;
        if (g.data.size() == 5) std::memcpy(&id, g.data.data() + 1, 4);
        if (system && !g.data.empty()) system->emplace_back(g.data[0], id);
    }
    return all;
}

// A hosting object on a free port with its player.
struct THost {
    uint16_t port = Test_FreePort();
    std::unique_ptr<TNetPlay> play = Net_CreatePlay();
    uint32_t id = 0;
    explicit THost(uint32_t maxPlayers = 0, const char* name = "room one", bool migrate = false) {
        EXPECT_TRUE(play->InitializeConnection(Test_Address("", port)));
        RNetSession s;
        s.application = kApp;
        s.name = name;
        s.maxPlayers = maxPlayers;
        s.migrateHost = migrate;
        EXPECT_TRUE(play->Open(s, true));
        EXPECT_TRUE(play->CreatePlayer("alice", id));
    }
};

// A joining object with its player, or with none when joining fails.
inline std::unique_ptr<TNetPlay> Join(uint16_t port, const char* name, uint32_t& id) {
    auto p = Net_CreatePlay();
    EXPECT_TRUE(p->InitializeConnection(Test_Address("127.0.0.1", port)));
    std::vector<RNetSession> found = Find(*p);
    id = 0;
    if (found.size() == 1 && p->Open(found[0], false)) p->CreatePlayer(name, id);
    return p;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

// A foreign ENet client of a host object, sending whatever a test likes.
struct TRawClient {
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetPeer* peer = nullptr;
    std::vector<std::vector<uint8_t>> got;
    bool gone = false;

    TRawClient(uint16_t port, TNetPlay* server) {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer = enet_host_connect(host, &a, 2, 0);
        bool up = false;
        EXPECT_TRUE(Test_PumpUntil({server}, [&] { return Service(&up); }));
    }
    ~TRawClient() { enet_host_destroy(host); }
    bool Service(bool* connected = nullptr) {
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT && connected) *connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                got.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
            }
        }
        return connected ? *connected : !got.empty();
    }
    void Send(const std::vector<uint8_t>& bytes) {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
    }
};

}  // namespace nettest
