// The UDP transport's flow between two programs on the loopback interface:
// a receiver that keeps what comes holds its sender back without refusing
// anything, and what the sender keeps meanwhile arrives, in order, once the
// receiver takes again, even when the sender ends the link first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Net_TestSupport.h"
#include "platform/net/Net_Backends.h"
#include "platform/net/Net_Transport.h"

namespace {

// A packet of `size` bytes that carries its number.
std::vector<uint8_t> Numbered(uint32_t n, std::size_t size) {
    std::vector<uint8_t> b(size, static_cast<uint8_t>(n));
    std::memcpy(b.data(), &n, sizeof n);
    return b;
}

struct TPair {
    std::unique_ptr<TNetTransport> host, joiner;
    TNetLink atHost = 0, atJoiner = 0;
    bool lost = false;          // the host saw the link end
    std::vector<uint32_t> got;  // numbers of the reliable packets the host took
    std::size_t keptBytes = 0;  // what the host keeps, as a session would
    bool keeping = true;

    TPair() {
        EXPECT_TRUE(Net_ENetStart());
        const uint16_t port = Test_FreePort();
        host = Net_CreateUdpTransport(Test_Address("", port));
        joiner = Net_CreateUdpTransport(Test_Address("127.0.0.1", port));
        EXPECT_TRUE(host->Start(TNetTransportMode::kHost));
        EXPECT_TRUE(joiner->Start(TNetTransportMode::kOutgoing));
        atJoiner = joiner->Connect({0x7F000001, port});
        bool up = false;
        EXPECT_TRUE(Until([&] { return atHost != 0 && up; },
                          [&](const RNetEvent& e) {
                              if (e.kind == RNetEvent::kConnected) up = true;
                          }));
    }
    // Services both until `done`; `joinerEvent` sees the joiner's events.
    template <class Done, class Seen>
    bool Until(Done done, Seen joinerEvent, int seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            RNetEvent e;
            while (host->Poll(e)) HostEvent(e);
            while (joiner->Poll(e)) joinerEvent(e);
            host->Flush();
            joiner->Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    template <class Done>
    bool Until(Done done, int seconds = 30) {
        return Until(
            done, [](const RNetEvent&) {}, seconds);
    }
    void HostEvent(const RNetEvent& e) {
        if (e.kind == RNetEvent::kConnected) atHost = e.link;
        if (e.kind == RNetEvent::kLost) lost = true;
        if (e.kind != RNetEvent::kReceived || !e.reliable) return;
        uint32_t n = 0;
        std::memcpy(&n, e.data.data(), sizeof n);
        got.push_back(n);
        if (keeping) {
            host->Keep(e.link, static_cast<long>(e.data.size()));
            keptBytes += e.data.size();
        }
    }
    // The host takes what it kept.
    void Release() {
        keeping = false;
        host->Keep(atHost, -static_cast<long>(keptBytes));
        keptBytes = 0;
    }
};

void ExpectInOrder(const std::vector<uint32_t>& got, uint32_t count) {
    ASSERT_EQ(got.size(), count);
    for (uint32_t i = 0; i < count; ++i)
        if (got[i] != i) {
            ADD_FAILURE() << "packet " << i << " came as " << got[i];
            return;
        }
}

}  // namespace

// 8 MiB in packets of 4 KiB to a host that keeps everything: what it takes in
// stops well inside its room (nothing has to be refused and sent again), the
// rest waits at the sender, and all of it follows once the host takes.
TEST(NetTransport, AKeepingReceiverHoldsItsSenderBackAndTheRestFollows) {
    TPair p;
    constexpr uint32_t kCount = 2048;
    constexpr std::size_t kSize = 4096;
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_TRUE(p.joiner->Send(p.atJoiner, true, Numbered(i, kSize))) << i;
    // Until the host has all the room lets in, and half a second more.
    std::size_t before = 0;
    auto settled = std::chrono::steady_clock::now();
    ASSERT_TRUE(p.Until([&] {
        if (p.got.size() != before) {
            before = p.got.size();
            settled = std::chrono::steady_clock::now();
        }
        return p.got.size() > 0 && std::chrono::steady_clock::now() - settled > std::chrono::milliseconds(500);
    }));
    EXPECT_LT(p.got.size() * kSize, kNetLinkRoom);
    EXPECT_GT(p.got.size(), 16u);
    p.Release();
    ASSERT_TRUE(p.Until([&] { return p.got.size() >= kCount; }));
    ExpectInOrder(p.got, kCount);
}

// The sender ends the link while most of what it sent still waits for room:
// it all arrives before the end does.
TEST(NetTransport, WhatWaitsForRoomGoesBeforeTheLinkEnds) {
    TPair p;
    constexpr uint32_t kCount = 1024;
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_TRUE(p.joiner->Send(p.atJoiner, true, Numbered(i, 4096))) << i;
    p.joiner->Disconnect(p.atJoiner);
    EXPECT_FALSE(p.joiner->Send(p.atJoiner, true, Numbered(kCount, 16)));
    ASSERT_TRUE(p.Until([&] { return p.got.size() > 16; }));
    p.Release();
    ASSERT_TRUE(p.Until([&] { return p.lost; }));
    ExpectInOrder(p.got, kCount);
}
