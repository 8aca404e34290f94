// Play sessions and player messages as the network brings them: a session
// object on a transport whose events the input scripts (links that come,
// packets on them, links lost, finding datagrams), hosting or joining, with
// its player made, messages sent, and what arrives drained into the message
// queue and the shared values as the multiplayer built-ins drain it.
//
// Input: byte 0 the role (bit 0: join, else host; bit 1: the session
// migrates its host; bits 2-7: its player limit), then records of an
// operation byte, a selector byte, a 16-bit length and that many bytes:
//   op & 7 = 0  a link is confirmed (the oldest the session started, when
//               the selector is odd and one waits) or a new one comes in
//            1  the data arrive on open link selector mod count
//               (reliable when op bit 3 is set)
//            2  open link selector mod count is lost
//            3  the data arrive as a datagram from 127.0.0.selector
//            4  nothing more arrives until the session is serviced again
// When the records end, every open link is lost.
//
// The host's session instance is random: the harness learns it from the
// host's answer to its own finding query and writes it into the Hello and
// Rejoin packets of the input, as a peer that found the session would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Shared.h"
#include "platform/net/Net_Play.h"
#include "platform/net/Net_Transport.h"
#include "platform/net/Net_Wire.h"
#include "tests/fuzz/Fuzz_Support.h"

namespace {

constexpr uint8_t kVersion = 2, kHello = 1, kRejoin = 10;

class TScriptedTransport final : public TNetTransport {
public:
    TScriptedTransport(const uint8_t* data, std::size_t size) : t_p(data), t_left(size) {}

    TNetGuid instance{};  // the host's, once its finding answer showed it
    bool knowInstance = false;

    bool Start(TNetTransportMode) override { return true; }
    void Stop() override {
        t_links.clear();
        t_pending.clear();
    }
    bool AnswerFinders() override { return true; }
    bool BeginFind(const std::vector<uint8_t>&) override { return true; }
    void EndFind() override {}
    bool FindsOne() const override { return true; }
    void Reply(const RNetEvent&, const std::vector<uint8_t>& bytes) override {
        // "RNMP" 2 2, application (16), instance (16), ...
        if (bytes.size() >= 38 && bytes[5] == 2) {
            std::memcpy(instance.data(), bytes.data() + 22, 16);
            knowInstance = true;
        }
    }
    TNetLink Connect(const RNetEndpoint&) override {
        TNetLink link = ++t_last;
        t_pending.push_back(link);
        return link;
    }
    bool Send(TNetLink link, bool, const std::vector<uint8_t>&) override { return Open(link); }
    void Disconnect(TNetLink link) override { Lose(link, true); }
    void Drop(TNetLink link) override { Lose(link, false); }
    void Keep(TNetLink, long) override {}
    bool Linked() const override { return !t_links.empty() || !t_pending.empty(); }
    RNetEndpoint EndpointOf(TNetLink link) const override {
        return {0x7F000001u + link % 3, static_cast<uint16_t>(2000 + link)};
    }
    uint16_t LinkPort() const override { return kNetDefaultPort; }
    void Flush() override {}

    // An event that comes before the script's.
    void Inject(RNetEvent ev) { t_first.push_back(std::move(ev)); }

    bool Poll(RNetEvent& ev) override {
        ev = RNetEvent();
        if (!t_first.empty()) {
            ev = std::move(t_first.front());
            t_first.pop_front();
            return true;
        }
        if (!t_lost.empty()) {
            ev.kind = RNetEvent::kLost;
            ev.link = t_lost.front();
            t_lost.pop_front();
            return true;
        }
        while (t_left >= 4) {
            const uint8_t op = t_p[0], sel = t_p[1];
            std::size_t n = std::min<std::size_t>(t_p[2] | t_p[3] << 8, t_left - 4);
            const uint8_t* body = t_p + 4;
            t_p += 4 + n, t_left -= 4 + n;
            switch (op & 7) {
            case 0:
                ev.kind = RNetEvent::kConnected;
                if ((sel & 1) && !t_pending.empty()) {
                    ev.link = t_pending.front();
                    t_pending.pop_front();
                } else {
                    ev.link = ++t_last;
                }
                t_links.push_back(ev.link);
                return true;
            case 1:
                if (t_links.empty()) continue;
                ev.kind = RNetEvent::kReceived;
                ev.link = t_links[sel % t_links.size()];
                ev.reliable = (op & 8) != 0;
                ev.data.assign(body, body + n);
                FillInstance(ev.data);
                return true;
            case 2:
                if (t_links.empty()) continue;
                ev.kind = RNetEvent::kLost;
                ev.link = t_links[sel % t_links.size()];
                t_links.erase(std::find(t_links.begin(), t_links.end(), ev.link));
                return true;
            case 3:
                ev.kind = RNetEvent::kDatagram;
                ev.from = {0x7F000000u | sel, 3000};
                ev.data.assign(body, body + n);
                return true;
            case 4: return false;
            default: continue;
            }
        }
        t_left = 0;
        // The script has ended: every link goes, those still being made too.
        for (TNetLink link : t_pending) t_lost.push_back(link);
        for (TNetLink link : t_links) t_lost.push_back(link);
        t_pending.clear();
        t_links.clear();
        if (t_lost.empty()) return false;
        return Poll(ev);
    }

    bool Exhausted() const { return t_left == 0 && t_lost.empty(); }

private:
    bool Open(TNetLink link) const { return std::find(t_links.begin(), t_links.end(), link) != t_links.end(); }
    void Lose(TNetLink link, bool tell) {
        bool had = Open(link) || std::find(t_pending.begin(), t_pending.end(), link) != t_pending.end();
        t_links.erase(std::remove(t_links.begin(), t_links.end(), link), t_links.end());
        t_pending.erase(std::remove(t_pending.begin(), t_pending.end(), link), t_pending.end());
        if (had && tell) t_lost.push_back(link);
    }
    void FillInstance(std::vector<uint8_t>& d) const {
        if (knowInstance && d.size() >= 34 && d[0] == kVersion && (d[1] == kHello || d[1] == kRejoin))
            std::memcpy(d.data() + 18, instance.data(), 16);
    }

    const uint8_t* t_p;
    std::size_t t_left;
    TNetLink t_last = 0;
    std::vector<TNetLink> t_links;
    std::deque<TNetLink> t_pending;
    std::deque<TNetLink> t_lost;
    std::deque<RNetEvent> t_first;
};

TNetGuid AppGuid() {
    TNetGuid g{};
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<uint8_t>(0xA0 + i);
    return g;
}

// Seeds: a host that a joiner reaches, makes its player in and sends through;
// a joiner that finds, joins and hears from others; the same joiner in a
// migrating session whose host goes, so that it becomes the host.
struct TScript {
    std::vector<uint8_t> bytes;
    explicit TScript(uint8_t role) : bytes{role} {}
    TScript& Rec(uint8_t op, uint8_t sel, const std::vector<uint8_t>& body = {}) {
        bytes.push_back(op);
        bytes.push_back(sel);
        bytes.push_back(static_cast<uint8_t>(body.size()));
        bytes.push_back(static_cast<uint8_t>(body.size() >> 8));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    TScript& Pause() { return Rec(4, 0); }
};

std::vector<uint8_t> Packet(uint8_t kind, const std::function<void(TNetWriter&)>& body) {
    TNetWriter w;
    w.U8(kVersion);
    w.U8(kind);
    body(w);
    return std::move(w.bytes);
}

void Player(TNetWriter& w, uint32_t id, const std::string& name, uint8_t proof) {
    w.U32(id);
    w.Text(name, kNetMaxName);
    for (int i = 0; i < 32; ++i) w.U8(proof);
    w.U32(0x7F000001u);
    w.U16(static_cast<uint16_t>(2000 + id));
}

void SessionInfo(TNetWriter& w, bool migrate, uint32_t host) {
    w.Text("found", kNetMaxName);
    w.U8(migrate ? 1 : 0);
    w.U32(8);
    w.U32(4);
    w.U32(host);
    w.U16(2);
    Player(w, host, "host", 0x11);
    Player(w, 3, "third", 0x33);
}

void WriteSeeds() {
    const TNetGuid app = AppGuid();
    TMess text, real;
    text.ismessage = true, text.messid = 5, text.val.SetString("hello");
    real.ismessage = false, real.messid = 3, real.val.SetReal(2.5);
    const std::vector<uint8_t> textPacket = MessagePacket_Encode(text), realPacket = MessagePacket_Encode(real);
    auto relay = [](uint32_t to, const std::vector<uint8_t>& m) {
        return Packet(8, [&](TNetWriter& w) { w.U32(to), w.Raw(m.data(), m.size()); });
    };
    auto deliver = [](uint32_t from, const std::vector<uint8_t>& m) {
        return Packet(9, [&](TNetWriter& w) { w.U32(from), w.Raw(m.data(), m.size()); });
    };

    TScript host(0);
    host.Rec(0, 0)
        .Rec(9, 0, Packet(kHello, [&](TNetWriter& w) { w.Raw(app.data(), 16), w.Raw(app.data(), 16); }))
        .Rec(9, 0,
             Packet(4, [](TNetWriter& w) { w.Text("joiner", kNetMaxName), w.Raw(std::string(32, 'p').data(), 32); }))
        .Pause()
        .Rec(9, 0, relay(0, textPacket))
        .Rec(1, 0, relay(1, realPacket))
        .Rec(3, 9, std::vector<uint8_t>(320, 0))
        .Pause()
        .Rec(2, 0);
    fuzz::WriteSeed("host", host.bytes);

    // A joiner that floods its host with guaranteed messages and shared
    // texts, taken a few at a time.
    TScript flood(0);
    flood.Rec(0, 0)
        .Rec(9, 0, Packet(kHello, [&](TNetWriter& w) { w.Raw(app.data(), 16), w.Raw(app.data(), 16); }))
        .Rec(9, 0,
             Packet(4, [](TNetWriter& w) { w.Text("flood", kNetMaxName), w.Raw(std::string(32, 'f').data(), 32); }))
        .Pause();
    TMess shared;
    shared.ismessage = false, shared.val.SetString(std::string(500, 's'));
    for (int i = 0; i < 300; ++i) {
        text.messid = i;
        shared.messid = i;
        flood.Rec(9, 0, relay(0, MessagePacket_Encode(i % 8 ? text : shared)));
        if (i % 50 == 49) flood.Pause();
    }
    fuzz::WriteSeed("host-flooded", flood.bytes);

    // A joiner's search answered by a stream of sessions, each new.
    TScript forged(1);
    for (int i = 0; i < 400; ++i) {
        TNetWriter answer;
        answer.Raw(kNetFindMagic, 4);
        answer.U8(kVersion);
        answer.U8(2);
        answer.Raw(app.data(), 16);
        answer.U32(static_cast<uint32_t>(i));
        for (int k = 0; k < 12; ++k) answer.U8(0x55);
        answer.U8(0);
        answer.U32(8);
        answer.U32(1);
        answer.U16(kNetDefaultPort);
        answer.Text("forged " + std::to_string(i), kNetMaxName);
        forged.Rec(3, static_cast<uint8_t>(i), answer.bytes);
    }
    fuzz::WriteSeed("join-forged-answers", forged.bytes);

    for (bool migrate : {false, true}) {
        TScript join(migrate ? 3 : 1);
        TNetWriter answer;
        answer.Raw(kNetFindMagic, 4);
        answer.U8(kVersion);
        answer.U8(2);
        answer.Raw(app.data(), 16);
        for (int i = 0; i < 16; ++i) answer.U8(0x44);
        answer.U8(migrate ? 1 : 0);
        answer.U32(8);
        answer.U32(2);
        answer.U16(kNetDefaultPort);
        answer.Text("found", kNetMaxName);
        join.Rec(3, 1, answer.bytes)
            .Pause()
            .Rec(0, 1)
            .Pause()
            .Rec(9, 0, Packet(2, [&](TNetWriter& w) { SessionInfo(w, migrate, 1); }))
            .Pause()
            .Rec(9, 0, Packet(5, [](TNetWriter& w) { w.U32(4); }))
            .Pause()
            .Rec(9, 0, Packet(6, [](TNetWriter& w) { Player(w, 6, "sixth", 0x66), w.U8(0); }))
            .Rec(9, 0, deliver(3, textPacket))
            .Rec(1, 0, deliver(6, realPacket))
            .Rec(9, 0, Packet(7, [](TNetWriter& w) { w.U32(6); }))
            .Pause()
            .Rec(2, 0)
            .Pause()
            .Rec(0, 1)
            .Rec(9, 0, Packet(11, [&](TNetWriter& w) { SessionInfo(w, migrate, 3); }));
        fuzz::WriteSeed(migrate ? "join-migrating" : "join", join.bytes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SeedsOnly(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Net_SetFindWait(0);
    const uint8_t role = data[0];
    auto owned = std::make_unique<TScriptedTransport>(data + 1, size - 1);
    TScriptedTransport* net = owned.get();
    std::unique_ptr<TNetPlay> play = Net_CreateSessionPlayOn(std::move(owned));

    RNetSession session;
    session.application = AppGuid();
    session.name = "fuzzed";
    session.migrateHost = (role & 2) != 0;
    session.maxPlayers = role >> 2;
    bool open = false;
    if (role & 1) {
        RNetSession found;
        bool any = false;
        play->EnumSessions(session.application, [&](const RNetSession* s) {
            if (s && !any) found = *s, any = true;
            return true;
        });
        open = any && play->Open(found, false);
    } else if (play->Open(session, true)) {
        open = true;
        // A finder asks first: the host's answer shows its instance.
        RNetEvent ask;
        ask.kind = RNetEvent::kDatagram;
        ask.from = {0x7F000001u, 3000};
        ask.data = {'R', 'N', 'M', 'P', kVersion, 1};
        ask.data.insert(ask.data.end(), session.application.begin(), session.application.end());
        ask.data.resize(320, 0);
        net->Inject(std::move(ask));
    }
    uint32_t id = 0;
    if (open) play->CreatePlayer("player", id);
    const uint8_t message[] = {1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    for (int round = 0; round < 4096 && !net->Exhausted(); ++round) {
        play->Service();
        if (id) play->Send(id, 0, (round & 1) != 0, message, sizeof message);
        MPlay_ReceiveAll(play.get(), id);
        play->EnumPlayers([](uint32_t, const std::string&) {});
    }
    MPlay_ReceiveAll(play.get(), id);
    play->Close();
    play.reset();
    MessageQueue_Reset();
    SharedValues_Clear();
    return 0;
}
