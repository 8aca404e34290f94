/*
 * Chooses the back end behind every new play object, keeps the session-finding settings, and turns
 * this machine's host name into a dotted IPv4 text.
 */
#include "platform/net/Net_Play.h"

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/Net_Backends.h"

namespace {
int g_findWaitMs = 1000;
bool g_findBroadcast = true;
}  // namespace

std::unique_ptr<TNetPlay> Net_CreatePlay() {
    // A function-local static, so the network layer is started on the first call only; when that
    // fails, every later object is a null back end.
    static const bool real = Net_ENetStart();
    return real ? Net_CreateSessionPlay() : Net_CreateNullPlay();
}

// Negative waits become 0.
void Net_SetFindWait(int ms) { g_findWaitMs = ms < 0 ? 0 : ms; }
int Net_FindWait() { return g_findWaitMs; }
void Net_SetFindBroadcast(bool on) { g_findBroadcast = on; }
bool Net_FindBroadcast() { return g_findBroadcast; }

std::string Net_LocalAddress() {
    char name[256] = {};
    // Reading one byte short leaves the last byte zero, so a cut name stays terminated.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return {};
    std::string text;
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    // The address is in network byte order, so b[0] is the first octet printed.
    const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr.s_addr);
    for (int i = 0; i < 4; ++i) text += (i ? "." : "") + std::to_string(b[i]);
    ::freeaddrinfo(list);
    return text;
}
