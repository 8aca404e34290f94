// The headless back end: no network, so no connection can be made.
#include "platform/net/Net_Backends.h"

namespace {

// Every call fails or does nothing: connecting, opening, closing, creating players, sending and
// receiving all return false, and the enumerators never call their callbacks, so a caller sees no
// sessions and no players.
class TNetPlayNull final : public TNetPlay {
public:
    bool InitializeConnection(const RNetAddress&) override { return false; }
    bool EnumSessions(const TNetGuid&, const std::function<bool(const RNetSession*)>&) override { return false; }
    bool Open(const RNetSession&, bool) override { return false; }
    bool Close() override { return false; }
    bool CreatePlayer(const std::string&, uint32_t&) override { return false; }
    void EnumPlayers(const std::function<void(uint32_t, const std::string&)>&) override {}
    bool Send(uint32_t, uint32_t, bool, const uint8_t*, std::size_t) override { return false; }
    bool Receive(uint32_t&, uint32_t&, std::vector<uint8_t>&) override { return false; }
    void Service() override {}
};

}  // namespace

// Each call gives a new instance; it holds no state, so any instance behaves the same.
std::unique_ptr<TNetPlay> Net_CreateNullPlay() { return std::make_unique<TNetPlayNull>(); }
