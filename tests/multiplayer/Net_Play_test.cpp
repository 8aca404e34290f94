// The network layer: objects of one process meeting over 127.0.0.1, and
// what they do with traffic that does not follow the protocol. The bad
// traffic is sent with ENet directly, the way a foreign program would.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Net_TestSupport.h"
#include "platform/net/Net_Play.h"
#include "platform/net/Net_Wire.h"

using namespace nettest;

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

// Packets of the link protocol, built the way a foreign program would.
std::vector<uint8_t> Hello(const TNetGuid& app, const TNetGuid& instance) {
    TNetWriter w;
    w.U8(2);
    w.U8(1);
    w.Raw(app.data(), 16);
    w.Raw(instance.data(), 16);
    return w.bytes;
}
std::vector<uint8_t> Create(const std::string& name) {
    TNetWriter w;
    w.U8(2);
    w.U8(4);
    w.Text(name, 255);
    w.bytes.insert(w.bytes.end(), 32, 0xAA);  // the proof of a secret
    return w.bytes;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint8_t> Zeros(std::size_t n) { return std::vector<uint8_t>(n, 0); }

// A find query of the current version, `size` bytes long in all.
std::vector<uint8_t> FindQuery(const TNetGuid& app, std::size_t size = 320) {
    std::vector<uint8_t> q = Cat(Bytes({'R', 'N', 'M', 'P', 2, 1}), std::vector<uint8_t>(app.begin(), app.end()));
    q.resize(size, 0);
    return q;
}

// Sends datagrams to a port of this machine and gathers the answers for a while.
std::vector<std::vector<uint8_t>> AskRaw(uint16_t port, const std::vector<std::vector<uint8_t>>& datagrams,
                                         std::initializer_list<TNetPlay*> serve, int waitMs = 300) {
    ENetSocket sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    for (const std::vector<uint8_t>& d : datagrams) {
        ENetBuffer b;
        b.data = const_cast<uint8_t*>(d.data());
        b.dataLength = d.size();
        enet_socket_send(sock, &to, &b, 1);
    }
    std::vector<std::vector<uint8_t>> answers;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
        Test_Pump(serve, 1);
        uint8_t buf[2048];
        ENetAddress from{};
        ENetBuffer b;
        b.data = buf;
        b.dataLength = sizeof buf;
        int got = enet_socket_receive(sock, &from, &b, 1);
        if (got > 0) answers.emplace_back(buf, buf + got);
    }
    enet_socket_destroy(sock);
    return answers;
}

}  // namespace

TEST(NetPlay, HostIgnoresMalformedTrafficAndStampsTheRealSender) {
    THost host;
    auto finder = Net_CreatePlay();
    ASSERT_TRUE(finder->InitializeConnection(Test_Address("127.0.0.1", host.port)));
    std::vector<RNetSession> found = Find(*finder);
    ASSERT_EQ(found.size(), 1u);
    TNetGuid instance = found[0].instance;

    // Find datagrams that are cut short, of another version or of the old
    // short form get no answer.
    EXPECT_TRUE(AskRaw(host.port,
                       {Bytes({'R', 'N', 'M', 'P'}), Bytes({'R', 'N', 'M', 'P', 3, 1}), FindQuery(kApp, 9),
                        Cat(Bytes({'R', 'N', 'M', 'P', 1, 1}), std::vector<uint8_t>(kApp.begin(), kApp.end()))},
                       {host.play.get()})
                    .empty());

    TRawClient raw(host.port, host.play.get());
    ASSERT_NE(raw.peer, nullptr);
    std::vector<uint8_t> relay = {2, 8, 0, 0, 0, 0, 0x55};
    // Before Hello nothing counts; then short and foreign packets of every kind.
    for (const std::vector<uint8_t>& p :
         {relay, Create("eve"), Bytes({}), Bytes({2}), Bytes({7, 1}), Bytes({2, 1, 1, 2}), Bytes({2, 2, 0, 0, 0, 0}),
          Bytes({2, 9, 1, 0, 0, 0, 7}), Bytes({2, 200}), Bytes({2, 10, 1, 2, 3})})
        raw.Send(p);
    TNetGuid wrong = instance;
    wrong[3] ^= 1;
    raw.Send(Hello(kApp, wrong));
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] { return raw.Service(); }));
    EXPECT_EQ(raw.got[0], Bytes({2, 3}));  // refused
    EXPECT_TRUE(Players(*host.play).empty());
    EXPECT_TRUE(Drain(*host.play).empty());

    TRawClient good(host.port, host.play.get());
    good.Send(Hello(kApp, instance));
    good.Send(Bytes({2, 4, 200, 0, 'x'}));  // a name longer than the packet
    good.Send(Create("eve"));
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

    good.Send(Bytes({2, 8, 0, 0}));  // the receiver cut short
    good.Send(Bytes({2, 8, 0, 0, 0, 0, 0x66}));
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] {
        good.Service();
        got = Drain(*host.play);
        return !got.empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, eve);
    EXPECT_EQ(got[0].data, Bytes({0x66}));

    // A host whose session never changed hands takes nobody back.
    TRawClient back(host.port, host.play.get());
    TNetWriter rejoin;
    rejoin.U8(2);
    rejoin.U8(10);
    rejoin.Raw(kApp.data(), 16);
    rejoin.Raw(instance.data(), 16);
    rejoin.U32(eve);
    rejoin.bytes.resize(rejoin.bytes.size() + 64, 0);
    back.Send(rejoin.bytes);
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] { return back.Service(); }));
    EXPECT_EQ(back.got[0], Bytes({2, 3}));
}

TEST(NetPlay, FindAnswersAreNeverLargerThanTheQuery) {
    std::string longName(255, 'n');
    THost host(0, longName.c_str());
    // An answer with the longest name is 306 bytes.
    for (std::size_t size : {22u, 100u, 305u})
        EXPECT_TRUE(AskRaw(host.port, {FindQuery(kApp, size)}, {host.play.get()}).empty()) << size;
    for (std::size_t size : {306u, 320u, 1000u}) {
        std::vector<std::vector<uint8_t>> answers = AskRaw(host.port, {FindQuery(kApp, size)}, {host.play.get()});
        ASSERT_EQ(answers.size(), 1u) << size;
        EXPECT_LE(answers[0].size(), size);
        EXPECT_EQ(std::string(answers[0].end() - 255, answers[0].end()), longName);
    }
    // Queries for another game get nothing.
    TNetGuid other = kApp;
    other[15] ^= 0xFF;
    EXPECT_TRUE(AskRaw(host.port, {FindQuery(other)}, {host.play.get()}).empty());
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
        std::vector<uint8_t> a = {'R', 'N', 'M', 'P', 2, 2};
        a.insert(a.end(), kApp.begin(), kApp.end());
        a.insert(a.end(), 16, 9);
        a.insert(a.end(), {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 'f', 'a', 'k', 'e'});
        ENetBuffer b;
        b.data = a.data();
        b.dataLength = a.size();
        enet_socket_send(h->socket, &h->receivedAddress, &b, 1);
        return 1;
    }
    // A player entry: id, name, proof, address, port.
    static std::vector<uint8_t> Entry(uint32_t id, const std::string& name, int nameLength = -1) {
        TNetWriter w;
        w.U32(id);
        w.U16(static_cast<uint16_t>(nameLength < 0 ? name.size() : nameLength));
        w.Raw(name.data(), name.size());
        w.bytes.resize(w.bytes.size() + 32 + 6, 0);
        return w.bytes;
    }
    int flood = 0;  // player announcements sent after the scripted packets
    explicit TFakeHost(int floodPlayers = 0) : flood(floodPlayers) {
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
                    // Five players promised, none given; then the real answer.
                    send(ev.peer, {2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0});
                    send(ev.peer,
                         Cat(Bytes({2, 2, 4, 0, 'f', 'a', 'k', 'e', 0, 0, 0, 0, 0, 78, 0, 0, 0, 77, 0, 0, 0, 1, 0}),
                             Entry(77, "eve")));
                } else if (kind == 4) {
                    send(ev.peer, {2, 9, 77, 0, 0, 0, 1});  // before the player exists
                    send(ev.peer, {2, 5, 5});               // an id cut short
                    send(ev.peer, {2, 5, 5, 0, 0, 0});
                    send(ev.peer, {2, 9, 0, 0, 0, 0, 2});                             // from nobody
                    send(ev.peer, {2, 9, 77, 0});                                     // sender cut short
                    send(ev.peer, Cat(Bytes({2, 6}), Cat(Entry(0, "z"), {0})));       // player 0
                    send(ev.peer, Cat(Bytes({2, 6}), Cat(Entry(78, "z", 40), {0})));  // name longer than the packet
                    send(ev.peer, Cat(Bytes({2, 12}), Entry(79, "new")));             // an update for nobody known
                    send(ev.peer, {3, 9, 77, 0, 0, 0, 3});                            // another version
                    send(ev.peer, {2, 9, 77, 0, 0, 0, 4});
                    for (int i = 0; i < flood; ++i) {
                        send(ev.peer, Cat(Bytes({2, 6}), Cat(Entry(1000 + i, "p"), {0})));
                        if (i % 256 == 255) enet_host_service(h, nullptr, 0);
                    }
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

// A host that announces more players than a session holds: the joiner
// believes no more than that many (itself included).
TEST(NetPlay, JoinerKnowsNoMorePlayersThanASessionHolds) {
    TFakeHost fake(70000);
    auto joiner = Net_CreatePlay();
    ASSERT_TRUE(joiner->InitializeConnection(Test_Address("127.0.0.1", fake.port)));
    std::vector<RNetSession> found;
    Net_SetFindWait(100);
    for (int tries = 0; tries < 50 && found.empty(); ++tries) found = Find(*joiner);
    Net_SetFindWait(1000);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(joiner->Open(found[0], false));
    uint32_t id = 0;
    ASSERT_TRUE(joiner->CreatePlayer("me", id));
    // The last announcement is player 70999; the count stops at the limit
    // long before it comes.
    int rounds = 0;
    EXPECT_TRUE(Test_PumpUntil(
        {joiner.get()},
        [&] {
            Drain(*joiner);
            return ++rounds % 200 == 0 && Players(*joiner).size() >= 65534;
        },
        120));
    Test_Pump({joiner.get()}, 2000);
    Drain(*joiner);
    EXPECT_EQ(Players(*joiner).size(), 65534u);
}

TEST(NetPlay, SessionOutlivesItsHostWhenItMigrates) {
    THost host(0, "moving", true);
    uint32_t a = 0, b = 0;
    auto ja = Join(host.port, "ann", a);
    auto jb = Join(host.port, "ben", b);
    ASSERT_NE(a, 0u);
    ASSERT_GT(b, a);
    ASSERT_TRUE(Test_PumpUntil({host.play.get(), ja.get()}, [&] { return Players(*ja).size() == 2; }));
    TSystem sysA, sysB;
    Drain(*ja, &sysA);
    Drain(*jb, &sysB);
    EXPECT_EQ(sysA, (TSystem{{kNetSystemPlayerAdded, b}}));  // the others came in the session's list
    EXPECT_TRUE(sysB.empty());
    sysA.clear();

    // What the host sent last reaches everyone before it goes.
    uint8_t last[1] = {77};
    ASSERT_TRUE(host.play->Send(host.id, 0, true, last, 1));
    ASSERT_TRUE(host.play->Close());

    // Ann has the lowest id left: she hosts now, and Ben is with her.
    std::vector<RGot> atA, atB;
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        for (RGot& g : Drain(*ja, &sysA)) atA.push_back(g);
        for (RGot& g : Drain(*jb, &sysB)) atB.push_back(g);
        return Players(*ja).size() == 1 && Players(*jb).size() == 1 && sysB.size() >= 2;
    }));
    EXPECT_EQ(Players(*ja), (std::map<uint32_t, std::string>{{b, "ben"}}));
    EXPECT_EQ(Players(*jb), (std::map<uint32_t, std::string>{{a, "ann"}}));
    TSystem moved = {{kNetSystemPlayerGone, host.id}, {kNetSystemHost, a}};
    EXPECT_EQ(sysA, moved);
    EXPECT_EQ(sysB, moved);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].from, host.id);
    EXPECT_EQ(atA[0].data, Bytes({77}));
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].data, Bytes({77}));

    // They go on talking, each message stamped with its real sender.
    for (int i = 0; i < 20; ++i) {
        uint8_t fromA[1] = {static_cast<uint8_t>(i)}, fromB[1] = {static_cast<uint8_t>(100 + i)};
        ASSERT_TRUE(ja->Send(a, i % 2 ? b : 0, true, fromA, 1));
        ASSERT_TRUE(jb->Send(b, i % 2 ? a : 0, true, fromB, 1));
    }
    atA.clear();
    atB.clear();
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        for (RGot& g : Drain(*ja)) atA.push_back(g);
        for (RGot& g : Drain(*jb)) atB.push_back(g);
        return atA.size() >= 20 && atB.size() >= 20;
    }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(atA[i].from, b);
        EXPECT_EQ(atA[i].data, Bytes({100 + i}));
        EXPECT_EQ(atB[i].from, a);
        EXPECT_EQ(atB[i].data, Bytes({i}));
    }

    // The session is still offered at its port, by Ann now; a newcomer gets
    // an id nobody had.
    uint32_t c = 0;
    std::unique_ptr<TNetPlay> jc;
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        jc = Join(host.port, "cat", c);
        return c != 0;
    }));
    EXPECT_GT(c, b);
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] { return Players(*jb).size() == 2; }));
    EXPECT_EQ(Players(*jc), (std::map<uint32_t, std::string>{{a, "ann"}, {b, "ben"}}));
}

TEST(NetPlay, LeavingDeliversWhatWasSentFirst) {
    std::vector<uint8_t> big(kNetMaxMessage);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    // A joiner's last words, sent guaranteed just before it leaves.
    THost host;
    for (int round = 0; round < 5; ++round) {
        uint32_t j = 0;
        auto joiner = Join(host.port, "leaver", j);
        ASSERT_NE(j, 0u);
        big[0] = static_cast<uint8_t>(round);
        uint8_t small[1] = {static_cast<uint8_t>(round)};
        ASSERT_TRUE(joiner->Send(j, host.id, true, big.data(), big.size()));
        ASSERT_TRUE(joiner->Send(j, 0, true, small, 1));
        ASSERT_TRUE(joiner->Close());
        std::vector<RGot> got;
        ASSERT_TRUE(Test_PumpUntil({host.play.get()},
                                   [&] {
                                       for (RGot& g : Drain(*host.play)) got.push_back(g);
                                       return got.size() >= 2;
                                   }))
            << "round " << round;
        EXPECT_EQ(got[0].from, j);
        EXPECT_EQ(got[0].data, big);
        EXPECT_EQ(got[1].data, Bytes({round}));
    }
    // The host's last words to everyone, sent guaranteed just before it ends
    // the session.
    for (int round = 0; round < 5; ++round) {
        auto other = std::make_unique<THost>();
        uint32_t a = 0, b = 0;
        auto ja = Join(other->port, "ann", a);
        auto jb = Join(other->port, "ben", b);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(Test_PumpUntil({other->play.get()}, [&] { return Players(*other->play).size() == 2; }));
        uint32_t hostId = other->id;
        big[0] = static_cast<uint8_t>(round);
        ASSERT_TRUE(other->play->Send(hostId, 0, true, big.data(), big.size()));
        other.reset();
        std::vector<RGot> atA, atB;
        ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()},
                                   [&] {
                                       for (RGot& g : Drain(*ja)) atA.push_back(g);
                                       for (RGot& g : Drain(*jb)) atB.push_back(g);
                                       return !atA.empty() && !atB.empty();
                                   }))
            << "round " << round;
        EXPECT_EQ(atA[0].from, hostId);
        EXPECT_EQ(atA[0].data, big);
        EXPECT_EQ(atB[0].data, big);
    }
}

namespace {

// The players of an Accept or Welcome packet: id -> place (address, port).
std::map<uint32_t, std::pair<uint32_t, uint16_t>> PlacesIn(const std::vector<uint8_t>& packet) {
    std::map<uint32_t, std::pair<uint32_t, uint16_t>> places;
    TNetReader r(packet.data(), packet.size());
    r.U8(), r.U8();
    r.Text(255);
    r.U8(), r.U32(), r.U32(), r.U32();
    std::size_t n = r.U16();
    for (std::size_t i = 0; i < n && r.ok; ++i) {
        uint32_t id = r.U32();
        r.Text(255);
        uint8_t proof[32];
        r.Raw(proof, 32);
        uint32_t ip = r.U32();
        uint16_t port = r.U16();
        places[id] = {ip, port};
    }
    EXPECT_TRUE(r.ok);
    return places;
}

}  // namespace

TEST(NetPlay, NobodyClaimsToBeTheNewHostOrComesBackAsAnother) {
    THost host(0, "guarded", true);
    uint32_t a = 0, b = 0;
    auto ja = Join(host.port, "ann", a);
    auto jb = Join(host.port, "ben", b);
    ASSERT_TRUE(a && b);
    // Mallory joins as a player like any other, and so learns where the
    // others are.
    std::vector<RNetSession> found = Find(*ja);
    TRawClient mallory(host.port, host.play.get());
    mallory.Send(Hello(kApp, [&] {
        auto f = Net_CreatePlay();
        f->InitializeConnection(Test_Address("127.0.0.1", host.port));
        return Find(*f)[0].instance;
    }()));
    mallory.Send(Create("mallory"));
    ASSERT_TRUE(Test_PumpUntil({host.play.get(), ja.get(), jb.get()}, [&] {
        mallory.Service();
        return mallory.got.size() >= 2;
    }));
    auto places = PlacesIn(mallory.got[0]);
    ASSERT_TRUE(places.count(a) && places.count(b));
    uint32_t m = 0;
    std::memcpy(&m, mallory.got[1].data() + 2, 4);
    ASSERT_GT(m, b);

    ASSERT_TRUE(host.play->Close());
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        mallory.Service();
        return Players(*jb).size() == 2 && Players(*jb).count(a) && !Players(*jb).count(host.id);
    }));

    // Mallory tells Ben she hosts now and passes on words of Ann's.
    TRawClient toBen(places[b].second, jb.get());
    TNetWriter welcome;
    welcome.U8(2);
    welcome.U8(11);
    welcome.Text("guarded", 255);
    welcome.U8(1);
    welcome.U32(0), welcome.U32(m + 1), welcome.U32(m);
    welcome.U16(1);
    welcome.U32(m);
    welcome.Text("mallory", 255);
    welcome.bytes.resize(welcome.bytes.size() + 38, 0);
    toBen.Send(welcome.bytes);
    toBen.Send(Bytes({2, 9, static_cast<int>(a), 0, 0, 0, 0x99}));
    // And she asks Ann, the real new host, to take her back as Ben.
    TRawClient toAnn(places[a].second, ja.get());
    TNetWriter rejoin;
    rejoin.U8(2);
    rejoin.U8(10);
    rejoin.Raw(kApp.data(), 16);
    rejoin.Raw(found[0].instance.data(), 16);
    rejoin.U32(b);
    rejoin.bytes.resize(rejoin.bytes.size() + 64, 0x5A);
    toAnn.Send(rejoin.bytes);
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        toBen.Service();
        return toAnn.Service();
    }));
    EXPECT_EQ(toAnn.got[0], Bytes({2, 3}));  // refused
    Test_Pump({ja.get(), jb.get()}, 100);
    toBen.Service();
    EXPECT_TRUE(toBen.got.empty());
    EXPECT_TRUE(Drain(*jb).empty());
    EXPECT_EQ(Players(*jb), (std::map<uint32_t, std::string>{{a, "ann"}, {m, "mallory"}}));

    // Ann and Ben still talk, Ben as himself.
    uint8_t hi[1] = {5};
    ASSERT_TRUE(jb->Send(b, a, true, hi, 1));
    std::vector<RGot> got;
    ASSERT_TRUE(Test_PumpUntil({ja.get(), jb.get()}, [&] {
        got = Drain(*ja);
        return !got.empty();
    }));
    EXPECT_EQ(got[0].from, b);
}
