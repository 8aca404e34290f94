// The network layer: objects of one process meeting over 127.0.0.1, and
// what they do with traffic that does not follow the protocol. The bad
// traffic is sent with ENet directly, the way a foreign program would.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Net_TestSupport.h"
#include "platform/net/Net_Play.h"

namespace {

const TNetGuid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<RNetSession> Find(TNetPlay& p, const TNetGuid& app = kApp, bool* ended = nullptr) {
    std::vector<RNetSession> found;
    EXPECT_TRUE(p.EnumSessions(app, [&](const RNetSession* s) {
        if (s) found.push_back(*s);
        else if (ended) *ended = true;
        return true;
    }));
    return found;
}

std::map<uint32_t, std::string> Players(TNetPlay& p) {
    std::map<uint32_t, std::string> m;
    p.EnumPlayers([&](uint32_t id, const std::string& name) { m[id] = name; });
    return m;
}

struct RGot {
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> data;
};
std::vector<RGot> Drain(TNetPlay& p) {
    std::vector<RGot> all;
    RGot g;
    while (p.Receive(g.from, g.to, g.data)) all.push_back(g);
    return all;
}

// A hosting object on a free port with its player.
struct THost {
    uint16_t port = Test_FreePort();
    std::unique_ptr<TNetPlay> play = Net_CreatePlay();
    uint32_t id = 0;
    explicit THost(uint32_t maxPlayers = 0, const char* name = "room one") {
        EXPECT_TRUE(play->InitializeConnection(Test_Address("", port)));
        RNetSession s;
        s.application = kApp;
        s.name = name;
        s.maxPlayers = maxPlayers;
        EXPECT_TRUE(play->Open(s, true));
        EXPECT_TRUE(play->CreatePlayer("alice", id));
    }
};

// A joining object with its player, or with none when joining fails.
std::unique_ptr<TNetPlay> Join(uint16_t port, const char* name, uint32_t& id) {
    auto p = Net_CreatePlay();
    EXPECT_TRUE(p->InitializeConnection(Test_Address("127.0.0.1", port)));
    std::vector<RNetSession> found = Find(*p);
    id = 0;
    if (found.size() == 1 && p->Open(found[0], false)) p->CreatePlayer(name, id);
    return p;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

}  // namespace

TEST(NetPlay, HostAndJoinerMeetTalkInOrderAndPart) {
    THost host;
    ASSERT_NE(host.id, 0u);

    auto joiner = Net_CreatePlay();
    ASSERT_TRUE(joiner->InitializeConnection(Test_Address("127.0.0.1", host.port)));
    TNetGuid otherGame = kApp;
    otherGame[0] = 99;
    Net_SetFindWait(200);
    EXPECT_TRUE(Find(*joiner, otherGame).empty());  // sessions of another game are not offered
    Net_SetFindWait(1000);
    bool ended = false;
    std::vector<RNetSession> found = Find(*joiner, kApp, &ended);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(ended);
    EXPECT_EQ(found[0].name, "room one");

    ASSERT_TRUE(joiner->Open(found[0], false));
    EXPECT_FALSE(joiner->Open(found[0], false));  // one session at a time
    uint32_t jid = 0;
    ASSERT_TRUE(joiner->CreatePlayer("bob", jid));
    EXPECT_NE(jid, host.id);
    uint32_t again = 0;
    EXPECT_FALSE(joiner->CreatePlayer("bob2", again));  // one player per program

    EXPECT_EQ(Players(*joiner), (std::map<uint32_t, std::string>{{host.id, "alice"}}));
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] { return Players(*host.play).size() == 1; }));
    EXPECT_EQ(Players(*host.play), (std::map<uint32_t, std::string>{{jid, "bob"}}));

    // Guaranteed messages arrive complete and in order, stamped with the sender.
    for (int i = 0; i < 100; ++i) {
        uint8_t b[3] = {static_cast<uint8_t>(i), 0xAB, static_cast<uint8_t>(255 - i)};
        ASSERT_TRUE(joiner->Send(jid, host.id, true, b, sizeof b));
    }
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({joiner.get()}, [&] {
        for (RGot& g : Drain(*host.play)) got.push_back(g);
        return got.size() >= 100;
    }));
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got[i].from, jid);
        EXPECT_EQ(got[i].to, host.id);
        EXPECT_EQ(got[i].data, Bytes({i, 0xAB, 255 - i}));
    }

    uint8_t hello[1] = {42};
    ASSERT_TRUE(host.play->Send(host.id, 0, true, hello, 1));
    got.clear();
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] {
        got = Drain(*joiner);
        return !got.empty();
    }));
    EXPECT_EQ(got[0].from, host.id);
    EXPECT_EQ(got[0].data, Bytes({42}));

    // Nobody acts for another player or reaches one that does not exist.
    EXPECT_FALSE(joiner->Send(host.id, host.id, true, hello, 1));
    EXPECT_FALSE(joiner->Send(jid, 9999, true, hello, 1));
    std::vector<uint8_t> huge(kNetMaxMessage + 1, 7);
    EXPECT_FALSE(joiner->Send(jid, host.id, true, huge.data(), huge.size()));
    // The largest message there is passes whole, several at once.
    huge.pop_back();
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(joiner->Send(jid, host.id, true, huge.data(), huge.size()));
    got.clear();
    ASSERT_TRUE(Test_PumpUntil({joiner.get()}, [&] {
        for (RGot& g : Drain(*host.play)) got.push_back(g);
        return got.size() >= 8;
    }));
    EXPECT_EQ(got[7].data, huge);

    ASSERT_TRUE(joiner->Close());
    EXPECT_FALSE(joiner->Close());
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] { return Players(*host.play).empty(); }));
}

TEST(NetPlay, MessagesPassThroughTheHostBetweenJoiners) {
    THost host(3);
    uint32_t a = 0, b = 0;
    auto ja = Join(host.port, "ann", a);
    auto jb = Join(host.port, "ben", b);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(Test_PumpUntil({host.play.get(), ja.get()}, [&] { return Players(*ja).size() == 2; }));
    EXPECT_EQ(Players(*ja), (std::map<uint32_t, std::string>{{host.id, "alice"}, {b, "ben"}}));
    EXPECT_EQ(Players(*jb), (std::map<uint32_t, std::string>{{host.id, "alice"}, {a, "ann"}}));

    // The session is full now: it is no longer offered, and a fourth cannot join.
    uint32_t d = 0;
    auto full = Join(host.port, "dan", d);
    EXPECT_EQ(d, 0u);

    uint8_t all[1] = {1}, direct[1] = {2};
    ASSERT_TRUE(ja->Send(a, 0, true, all, 1));
    ASSERT_TRUE(ja->Send(a, b, true, direct, 1));
    std::vector<RGot> atHost, atB;
    ASSERT_TRUE(Test_PumpUntil({host.play.get(), ja.get(), jb.get()}, [&] {
        for (RGot& g : Drain(*host.play)) atHost.push_back(g);
        for (RGot& g : Drain(*jb)) atB.push_back(g);
        return atB.size() >= 2;
    }));
    Test_Pump({host.play.get(), ja.get(), jb.get()});
    for (RGot& g : Drain(*host.play)) atHost.push_back(g);
    ASSERT_EQ(atHost.size(), 1u);
    EXPECT_EQ(atHost[0].from, a);
    EXPECT_EQ(atHost[0].data, Bytes({1}));
    ASSERT_EQ(atB.size(), 2u);
    EXPECT_EQ(atB[0].from, a);
    EXPECT_EQ(atB[0].data, Bytes({1}));
    EXPECT_EQ(atB[1].data, Bytes({2}));
    EXPECT_TRUE(Drain(*ja).empty());  // a message to all does not come back

    // When the host leaves, the session is over for the others.
    ASSERT_TRUE(host.play->Close());
    ASSERT_TRUE(Test_PumpUntil({ja.get()}, [&] { return Players(*ja).empty(); }));
    EXPECT_FALSE(ja->Send(a, 0, true, all, 1));
}

TEST(NetPlay, OnlyTcpIpConnectsAndOnlyOnce) {
    auto p = Net_CreatePlay();
    TNetGuid app = kApp;
    EXPECT_FALSE(p->EnumSessions(app, [](const RNetSession*) { return true; }));
    EXPECT_FALSE(p->Open(RNetSession{}, true));
    for (TNetConnection kind : {TNetConnection::IPX, TNetConnection::Modem, TNetConnection::Serial}) {
        RNetAddress a;
        a.kind = kind;
        EXPECT_FALSE(p->InitializeConnection(a));
    }
    EXPECT_TRUE(p->InitializeConnection(Test_Address("127.0.0.1", Test_FreePort())));
    EXPECT_FALSE(p->InitializeConnection(Test_Address("127.0.0.1", Test_FreePort())));
    // Two hosts cannot share a port.
    THost host;
    auto second = Net_CreatePlay();
    ASSERT_TRUE(second->InitializeConnection(Test_Address("", host.port)));
    RNetSession s;
    s.application = kApp;
    EXPECT_FALSE(second->Open(s, true));
}

TEST(NetPlay, FindingWithoutAHostAsksTheLocalNetwork) {
    THost host(0, "on the lan");
    auto finder = Net_CreatePlay();
    ASSERT_TRUE(finder->InitializeConnection(Test_Address("", host.port)));
    // Tests keep their traffic on this machine: no broadcast to the network.
    Net_SetFindBroadcast(false);
    Net_SetFindWait(300);
    std::vector<RNetSession> found = Find(*finder);
    Net_SetFindWait(1000);
    Net_SetFindBroadcast(true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "on the lan");
}

namespace {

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

std::vector<uint8_t> Hello(const TNetGuid& app, const TNetGuid& instance) {
    std::vector<uint8_t> v = {1, 1};
    v.insert(v.end(), app.begin(), app.end());
    v.insert(v.end(), instance.begin(), instance.end());
    return v;
}

}  // namespace

TEST(NetPlay, HostIgnoresMalformedTrafficAndStampsTheRealSender) {
    THost host;
    auto finder = Net_CreatePlay();
    ASSERT_TRUE(finder->InitializeConnection(Test_Address("127.0.0.1", host.port)));
    std::vector<RNetSession> found = Find(*finder);
    ASSERT_EQ(found.size(), 1u);
    TNetGuid instance = found[0].instance;

    // Find datagrams that are cut short or of another version get no answer.
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = host.port;
    for (std::vector<uint8_t> d :
         {Bytes({'R', 'N', 'M', 'P'}), Bytes({'R', 'N', 'M', 'P', 2, 1}), Bytes({'R', 'N', 'M', 'P', 1, 1, 1, 2, 3})}) {
        ENetBuffer b;
        b.data = d.data();
        b.dataLength = d.size();
        enet_socket_send(sock, &to, &b, 1);
    }
    enet_socket_destroy(sock);

    TRawClient raw(host.port, host.play.get());
    ASSERT_NE(raw.peer, nullptr);
    std::vector<uint8_t> relay = {1, 8, 0, 0, 0, 0, 0x55};
    // Before Hello nothing counts; then short and foreign packets of every kind.
    for (const std::vector<uint8_t>& p :
         {relay, Bytes({1, 4, 3, 0, 'e', 'v', 'e'}), Bytes({}), Bytes({1}), Bytes({7, 1}), Bytes({1, 1, 1, 2}),
          Bytes({1, 2, 0, 0, 0, 0}), Bytes({1, 9, 1, 0, 0, 0, 7}), Bytes({1, 200})})
        raw.Send(p);
    TNetGuid wrong = instance;
    wrong[3] ^= 1;
    raw.Send(Hello(kApp, wrong));
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] { return raw.Service(); }));
    EXPECT_EQ(raw.got[0], Bytes({1, 3}));  // refused
    EXPECT_TRUE(Players(*host.play).empty());
    EXPECT_TRUE(Drain(*host.play).empty());

    TRawClient good(host.port, host.play.get());
    good.Send(Hello(kApp, instance));
    good.Send(Bytes({1, 4, 200, 0, 'x'}));  // a name longer than the packet
    good.Send(Bytes({1, 4, 3, 0, 'e', 'v', 'e'}));
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] {
        good.Service();
        return good.got.size() >= 2;
    }));
    EXPECT_EQ(good.got[0][1], 2);  // accepted, with the list of players
    ASSERT_EQ(good.got[1].size(), 6u);
    EXPECT_EQ(good.got[1][1], 5);
    uint32_t eve = 0;
    std::memcpy(&eve, good.got[1].data() + 2, 4);
    ASSERT_NE(eve, 0u);
    EXPECT_EQ(Players(*host.play), (std::map<uint32_t, std::string>{{eve, "eve"}}));

    good.Send(Bytes({1, 8, 0, 0}));  // the receiver cut short
    good.Send(Bytes({1, 8, 0, 0, 0, 0, 0x66}));
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] {
        good.Service();
        got = Drain(*host.play);
        return !got.empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, eve);
    EXPECT_EQ(got[0].data, Bytes({0x66}));
}

namespace {

// A foreign host on its own thread: answers one find query, accepts one
// joiner and sends it the scripted packets, some of them malformed.
struct TFakeHost {
    uint16_t port = Test_FreePort();
    TNetGuid instance = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    std::atomic<bool> stop{false};
    std::thread thread;
    static int Intercept(ENetHost* h, ENetEvent*) {
        const uint8_t* d = h->receivedData;
        if (h->receivedDataLength < 4 || std::memcmp(d, "RNMP", 4) != 0) return 0;
        std::vector<uint8_t> a = {'R', 'N', 'M', 'P', 1, 2};
        a.insert(a.end(), kApp.begin(), kApp.end());
        a.insert(a.end(), 16, 9);
        a.insert(a.end(), {0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 'f', 'a', 'k', 'e'});
        ENetBuffer b;
        b.data = a.data();
        b.dataLength = a.size();
        enet_socket_send(h->socket, &h->receivedAddress, &b, 1);
        return 1;
    }
    TFakeHost() {
        thread = std::thread([this] {
            ENetAddress bind{};
            bind.port = port;
            ENetHost* h = enet_host_create(&bind, 4, 2, 0, 0);
            if (!h) return;
            h->intercept = Intercept;
            auto send = [&](ENetPeer* p, std::vector<uint8_t> v) {
                enet_peer_send(p, 0, enet_packet_create(v.data(), v.size(), ENET_PACKET_FLAG_RELIABLE));
            };
            while (!stop) {
                ENetEvent ev;
                if (enet_host_service(h, &ev, 1) <= 0) continue;
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                uint8_t kind = ev.packet->dataLength >= 2 ? ev.packet->data[1] : 0;
                enet_packet_destroy(ev.packet);
                if (kind == 1) {
                    send(ev.peer, {1, 2, 0, 0, 5, 0});  // five players promised, none given
                    send(ev.peer, {1, 2, 4, 0, 'f', 'a', 'k', 'e', 1, 0, 77, 0, 0, 0, 3, 0, 'e', 'v', 'e'});
                } else if (kind == 4) {
                    send(ev.peer, {1, 9, 77, 0, 0, 0, 1});  // before the player exists
                    send(ev.peer, {1, 5, 5});               // an id cut short
                    send(ev.peer, {1, 5, 5, 0, 0, 0});
                    send(ev.peer, {1, 9, 0, 0, 0, 0, 2});           // from nobody
                    send(ev.peer, {1, 9, 77, 0});                   // sender cut short
                    send(ev.peer, {1, 6, 0, 0, 0, 0, 1, 0, 'z'});   // player 0
                    send(ev.peer, {1, 6, 78, 0, 0, 0, 9, 0, 'z'});  // name longer than the packet
                    send(ev.peer, {3, 9, 77, 0, 0, 0, 3});          // another version
                    send(ev.peer, {1, 9, 77, 0, 0, 0, 4});
                }
                enet_host_flush(h);
            }
            enet_host_destroy(h);
        });
    }
    ~TFakeHost() {
        stop = true;
        thread.join();
    }
};

}  // namespace

TEST(NetPlay, JoinerIgnoresMalformedTrafficFromItsHost) {
    TFakeHost fake;
    auto joiner = Net_CreatePlay();
    ASSERT_TRUE(joiner->InitializeConnection(Test_Address("127.0.0.1", fake.port)));
    std::vector<RNetSession> found;
    Net_SetFindWait(100);
    for (int tries = 0; tries < 50 && found.empty(); ++tries) found = Find(*joiner);  // the thread may start late
    Net_SetFindWait(1000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "fake");
    ASSERT_TRUE(joiner->Open(found[0], false));
    uint32_t id = 0;
    ASSERT_TRUE(joiner->CreatePlayer("me", id));
    EXPECT_EQ(id, 5u);
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({joiner.get()}, [&] {
        for (RGot& g : Drain(*joiner)) got.push_back(g);
        return !got.empty();
    }));
    Test_Pump({joiner.get()});
    for (RGot& g : Drain(*joiner)) got.push_back(g);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, 77u);
    EXPECT_EQ(got[0].data, Bytes({4}));
    EXPECT_EQ(Players(*joiner), (std::map<uint32_t, std::string>{{77, "eve"}}));
}
