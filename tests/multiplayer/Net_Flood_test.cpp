// A host under a flood of connects that never finish, sent as raw datagrams
// the way an attacker would (each takes a peer slot in ENet until it ends),
// and links that never say what they want. Everything stays on 127.0.0.1
// (other 127.x.y.z addresses stand in for other machines).
#include <arpa/inet.h>
#include <enet/enet.h>
#include <enet/protocol.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "Net_TestSupport.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// One ENet connect command in a datagram of its own (52 bytes), as ENet's
// protocol header describes it; the connect id makes each one new.
std::vector<uint8_t> ConnectDatagram(uint32_t connectId) {
    std::vector<uint8_t> d(4 + sizeof(ENetProtocolConnect), 0);
    uint16_t head = htons(ENET_PROTOCOL_MAXIMUM_PEER_ID | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME);
    std::memcpy(d.data(), &head, 2);
    ENetProtocolConnect c{};
    c.header.command = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = htons(1);
    c.incomingSessionID = c.outgoingSessionID = 0xFF;
    c.mtu = htonl(1400);
    c.windowSize = htonl(32768);
    c.channelCount = htonl(2);
    c.packetThrottleInterval = htonl(5000);
    c.packetThrottleAcceleration = htonl(2);
    c.packetThrottleDeceleration = htonl(2);
    c.connectID = connectId;
    std::memcpy(d.data() + 4, &c, sizeof c);
    return d;
}

// A socket on a loopback address of its own that sends connects to a port.
struct TFlooder {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    std::mt19937 random{std::random_device{}()};
    TFlooder(const char* from, uint16_t port) {
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, from, &me.sin_addr);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me), 0) << from;
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    }
    ~TFlooder() { ::close(fd); }
    std::size_t Burst(int count) {
        std::size_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> d = ConnectDatagram(static_cast<uint32_t>(random()));
            if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) bytes += d.size();
        }
        return bytes;
    }
    // Datagrams the host sent back (its half of each handshake).
    int Answers() {
        int n = 0;
        uint8_t buf[2048];
        while (::recv(fd, buf, sizeof buf, 0) > 0) ++n;
        return n;
    }
};

// The time a join takes, tried again as a player would for up to 5 s (a
// find query can be lost when a burst fills the host's socket), or -1 s
// when it does not get in; the joiner stays.
std::chrono::duration<double> TimedJoin(uint16_t port, const char* name,
                                        std::vector<std::unique_ptr<TNetPlay>>& joined) {
    auto start = Clock::now();
    Net_SetFindWait(300);
    uint32_t id = 0;
    while (!id && Clock::now() - start < std::chrono::seconds(5)) joined.push_back(Join(port, name, id));
    Net_SetFindWait(1000);
    if (!id) return std::chrono::seconds(-1);
    return Clock::now() - start;
}

}  // namespace

TEST(NetFlood, JoinsGetInWhileUnfinishedConnectsPour) {
    THost host;
    // 300 connects from one address (15.6 KB), taken in by the host.
    TFlooder one("127.0.0.1", host.port);
    EXPECT_EQ(one.Burst(300), 300u * 52);
    Test_Pump({host.play.get()}, 100);
    EXPECT_GT(one.Answers(), 0);
    // Without bounds every peer slot would be held for 20 s and more. The
    // bound below is generous: a join on the loopback takes milliseconds.
    std::vector<std::unique_ptr<TNetPlay>> joined;
    auto took = TimedJoin(host.port, "first", joined);
    EXPECT_GE(took.count(), 0) << "the join failed";
    EXPECT_LT(took.count(), 5.0);

    // The bursts go on while players join, from one address and from 40.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<std::unique_ptr<TFlooder>> many;
        for (int i = 2; i < 42; ++i)
            many.push_back(std::make_unique<TFlooder>(("127.0.0." + std::to_string(i)).c_str(), host.port));
        while (!stop) {
            one.Burst(300);
            for (auto& f : many) f->Burst(10);
            for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (const char* name : {"second", "third"}) {
        took = TimedJoin(host.port, name, joined);
        EXPECT_GE(took.count(), 0) << name << ": the join failed";
        EXPECT_LT(took.count(), 5.0) << name;
    }
    stop = true;
    flood.join();
    ASSERT_TRUE(Test_PumpUntil({}, [&] {
        for (auto& j : joined) j->Service();
        return Players(*host.play).size() == 3;
    }));
}

TEST(NetFlood, UnfinishedHandshakesEndWithinSeconds) {
    THost host;
    TFlooder f("127.0.0.1", host.port);
    f.Burst(1);
    // The host answers the connect and, while the handshake is open, sends
    // its answer again at 0.5, 1.5, 3.5 and 7.5 s; ended after a few seconds,
    // nothing comes after that.
    auto start = Clock::now();
    double last = -1;
    while (Clock::now() - start < std::chrono::seconds(8)) {
        host.play->Service();
        if (f.Answers() > 0) last = std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(last, 0);
    EXPECT_LT(last, 5.0);
}

TEST(NetFlood, LinksThatSayNothingAreFewAndShortLived) {
    THost host;
    std::vector<std::unique_ptr<TRawClient>> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<TRawClient>(host.port, host.play.get()));
    auto start = Clock::now();
    // A fifth from the same address makes the oldest give way at once.
    idle.push_back(std::make_unique<TRawClient>(host.port, host.play.get()));
    ASSERT_TRUE(Test_PumpUntil({host.play.get()}, [&] {
        idle[0]->Service();
        return idle[0]->gone;
    }));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    for (std::size_t i = 1; i < idle.size(); ++i) {
        idle[i]->Service();
        EXPECT_FALSE(idle[i]->gone) << i;
    }
    // The rest end a few seconds after they came.
    ASSERT_TRUE(Test_PumpUntil(
        {host.play.get()},
        [&] {
            for (auto& c : idle) c->Service();
            return std::all_of(idle.begin(), idle.end(), [](auto& c) { return c->gone; });
        },
        10));
    // A player who says Hello in time gets in.
    uint32_t id = 0;
    auto joiner = Join(host.port, "talker", id);
    ASSERT_NE(id, 0u);
    Test_Pump({host.play.get(), joiner.get()}, 100);
    EXPECT_EQ(Players(*host.play).size(), 1u);
}
