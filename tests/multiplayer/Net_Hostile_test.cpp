// Hostile peers on the loopback interface: a joiner that floods its host with
// guaranteed messages, a writer of shared data that would fill the host's
// memory, and a fake host that answers a search with an endless stream of
// sessions. The one under attack is a session object here, or a runner game
// hosting a session in a world of its own (nothing outside its folder may
// change, its temporary folder must go).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Net_TestSupport.h"
#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Shared.h"
#include "platform/net/Net_Transport.h"
#include "platform/net/Net_Wire.h"
#include "tests/games/Hostile_World.h"
#include "tests/support/Test_Run.h"

namespace fs = std::filesystem;
using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// A message the flooder sends: its number as the message id, and a kilobyte
// of text.
std::vector<uint8_t> Numbered(int32_t n) {
    TMess m;
    m.ismessage = true;
    m.messid = n;
    m.val.SetString(std::string(1000, static_cast<char>('a' + n % 26)));
    return MessagePacket_Encode(m);
}

// Every message of the inbox, in order; their ids.
std::vector<int32_t> TakeAll(TNetPlay& p) {
    std::vector<int32_t> ids;
    RGot g;
    p.Service();
    while (p.Receive(g.from, g.to, g.data)) {
        if (g.from == 0) continue;
        TMess m;
        EXPECT_TRUE(MessagePacket_Decode(g.data.data(), g.data.size(), m));
        ids.push_back(m.messid);
    }
    return ids;
}

}  // namespace

// 20,000 guaranteed messages of a kilobyte (more than a host's inbox kept)
// while the host takes none: they wait at the joiner instead of being
// dropped, and the host gets every one, in order, once it takes them.
TEST(NetHostile, AGuaranteedFloodWaitsAtItsSenderAndNoneIsLost) {
    THost host;
    uint32_t jid = 0;
    auto joiner = Join(host.port, "flood", jid);
    ASSERT_NE(jid, 0u);
    constexpr int32_t kCount = 20000;
    // The host is serviced meanwhile, as a game that takes nothing would be,
    // and for a second more.
    for (int32_t i = 0; i < kCount; ++i) {
        const std::vector<uint8_t> m = Numbered(i);
        ASSERT_TRUE(joiner->Send(jid, host.id, true, m.data(), m.size())) << i;
        if (i % 64 == 0) host.play->Service();
    }
    Test_Pump({host.play.get(), joiner.get()}, 1000);
    std::vector<int32_t> got;
    EXPECT_TRUE(Test_PumpUntil(
        {host.play.get(), joiner.get()},
        [&] {
            std::vector<int32_t> more = TakeAll(*host.play);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= static_cast<std::size_t>(kCount);
        },
        60));
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
    for (int32_t i = 0; i < kCount; ++i)
        if (got[static_cast<std::size_t>(i)] != i) {
            ADD_FAILURE() << "message " << i << " came as " << got[static_cast<std::size_t>(i)];
            break;
        }
}

// A fake host answers the search with a stream of new sessions, far longer
// than the search's wait: the search ends at its time with at most
// kNetMaxFound of them.
TEST(NetHostile, AStreamOfForgedAnswersEndsTheSearchAtItsTime) {
    const uint16_t port = Test_FreePort();
    const int fake = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    ASSERT_EQ(::bind(fake, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    // Until stopped (or for 30 s), every query is answered with session after session.
    std::thread flood([&] {
        sockaddr_in asker{};
        bool asked = false;
        const auto until = Clock::now() + std::chrono::seconds(30);
        for (uint32_t n = 0; !stop && Clock::now() < until;) {
            uint8_t buf[512];
            socklen_t len = sizeof asker;
            sockaddr_in from{};
            if (::recvfrom(fake, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) > 0) {
                asker = from;
                asked = true;
            }
            if (!asked) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            for (int burst = 0; burst < 64; ++burst, ++n) {
                TNetWriter w;
                w.Raw(kNetFindMagic, 4);
                w.U8(2);
                w.U8(2);
                w.Raw(kApp.data(), 16);
                w.U32(n);
                w.Raw(std::vector<uint8_t>(12, 0x5A).data(), 12);
                w.U8(0);
                w.U32(0);
                w.U32(1);
                w.U16(port);
                w.Text("forged " + std::to_string(n), kNetMaxName);
                if (::sendto(fake, w.bytes.data(), w.bytes.size(), 0, reinterpret_cast<sockaddr*>(&asker),
                             sizeof asker) > 0)
                    ++sent;
            }
        }
    });
    auto finder = Net_CreatePlay();
    ASSERT_TRUE(finder->InitializeConnection(Test_Address("", port)));
    Net_SetFindBroadcast(false);
    const auto start = Clock::now();
    bool ended = false;
    const std::vector<RNetSession> found = Find(*finder, kApp, &ended);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    Net_SetFindBroadcast(true);
    stop = true;
    flood.join();
    ::close(fake);
    EXPECT_TRUE(ended);
    EXPECT_LT(took, 20.0);  // the wait is 1 s; the flood went on for 30
    EXPECT_EQ(found.size(), kNetMaxFound) << sent << " answers sent";
}

namespace {

// A runner game hosting a session on `port` (its first parameter): each
// step it counts its messages and takes up to 500, checking that their ids
// come in order (a full queue drops what arrives, so ids may be missing), and
// reads two shared values; it ends once it has message `expect` - 1, after
// 300 steps without a message since the first, or after 6000 steps (the
// shared texts take most of a minute to arrive on a loaded machine), and
// writes what it saw to seen.txt.
std::string HostGame(int expect) {
    const std::string step =
        "global.steps += 1; mplay_message_count(0); global.got = 0; repeat (500) { if (mplay_message_receive(0)) "
        "{ global.got += 1; if (mplay_message_id() < global.next) global.bad += 1; global.next = mplay_message_id() "
        "+ 1; } } if (global.got > 0) { global.quiet = 0; } else { if (global.next > 0) global.quiet += 1; } if "
        "(global.next >= " +
        std::to_string(expect) +
        " || global.quiet >= 300 || global.steps >= 6000) { var f; f = file_text_open_write('seen.txt'); "
        "file_text_write_string(f, "
        "string(global.next) + ' ' + string(global.bad) + ' ' + string(string_length(mplay_data_read(0))) + ' ' + "
        "string(mplay_data_read(2399))); file_text_close(f); mplay_end(); game_end(); }";
    const std::string room = "global.steps = 0; global.next = 0; global.bad = 0; global.quiet = 0; "
                             "mplay_init_tcpip(':' + parameter_string(1)); "
                             "mplay_session_create('flooded', 0, 'host');";
    return R"({"settings": {"showerrors": false, "logerrors": true}, "guid": "0102030405060708090a0b0c0d0e0f10",
  "objects": [{"name": "o", "events": [{"type": "step", "actions": [)" +
           hostile::Json(step) + R"(]}]}],
  "rooms": [{"name": "r", "width": 32, "height": 32, "speed": 60, "code": )" +
           hostile::Json(room) + R"(, "instances": [{"object": 0}]}]})";
}

// Joins the game's session once it is up (trying for a while).
std::unique_ptr<TNetPlay> JoinGame(uint16_t port, uint32_t& id) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        auto p = Join(port, "hostile", id);
        if (id) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return nullptr;
}

}  // namespace

// A runner hosting a session while a joiner sends it 20,000 guaranteed
// messages as fast as it can and writes 2,400 shared texts of 32,000 bytes
// (more than the shared table's bound): the game keeps stepping, takes the
// messages in order (those that find its queue full are dropped), keeps the
// first shared values and refuses the last, and ends by itself with its world
// as it was.
TEST(NetHostile, AHostGameOutlastsAFloodingPeer) {
    constexpr int kMessages = 20000;
    hostile::RWorld w("net_flooded_host");
    ASSERT_NO_FATAL_FAILURE(hostile::Pack(w, HostGame(kMessages)));
    const uint16_t port = Test_FreePort();
    const auto before = w.Outside();
    auto run = std::async(std::launch::async, [&] {
        return testrun::Run({(w.game / "game").string(), std::to_string(port)}, w.game,
                            {{"HOME", (w.root / "home").string()},
                             {"XDG_CONFIG_HOME", (w.root / "config").string()},
                             {"TMPDIR", (w.root / "tmp").string()}},
                            200000);
    });
    uint32_t id = 0;
    auto peer = JoinGame(port, id);
    ASSERT_TRUE(peer);
    const uint32_t hostId = [&] {
        uint32_t h = 0;
        peer->EnumPlayers([&](uint32_t pid, const std::string&) { h = pid; });
        return h;
    }();
    // The peer sends as fast as its link takes it: a send that the bound on
    // what waits at the sender refuses (the host, on a loaded machine, may
    // take less than it is sent) goes again once what waits has moved on.
    auto send = [&](uint32_t to, const std::vector<uint8_t>& m) {
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (!peer->Send(id, to, true, m.data(), m.size())) {
            if (Clock::now() > until) return false;
            peer->Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    TMess shared;
    shared.player = 0;
    shared.ismessage = false;
    shared.val.SetString(std::string(32000, 's'));
    for (int i = 0; i < 2400; ++i) {
        shared.messid = i;
        const std::vector<uint8_t> m = MessagePacket_Encode(shared);
        ASSERT_TRUE(send(0, m));
    }
    for (int32_t i = 0; i < kMessages; ++i) {
        const std::vector<uint8_t> m = Numbered(i);
        ASSERT_TRUE(send(hostId, m));
    }
    // The peer goes on sending what waits until the game has ended.
    while (run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) peer->Service();
    const testrun::Result r = run.get();
    peer.reset();
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::istringstream seen(testrun::ReadText(w.game / "seen.txt"));
    long next = -1, bad = -1, length = -1, last = -1;
    seen >> next >> bad >> length >> last;
    EXPECT_GT(next, 0);
    EXPECT_LE(next, kMessages);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(length, 32000);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(fs::exists(w.game / "game_errors.log")) << testrun::ReadText(w.game / "game_errors.log");
    EXPECT_EQ(w.Outside(), before);
    EXPECT_TRUE(fs::is_empty(w.root / "tmp"));
}
