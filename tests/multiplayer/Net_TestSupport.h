#pragma once
// Helpers for tests that meet over the loopback interface: a free UDP port
// for each host (tests run in parallel) and a bounded pump of several objects.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>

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
bool Test_PumpUntil(std::initializer_list<TNetPlay*> objects, Pred done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
