// The mplay_* built-ins, called through the function table, with the game on
// one side and a second network object of this process on the other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Net_TestSupport.h"
#include "builtins/Function_Families.h"
#include "core/Runner_Form.h"
#include "core/Support_Various.h"
#include "multiplayer/DPlay_Connect.h"
#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Main.h"
#include "multiplayer/DPlay_Shared.h"
#include "platform/Platform_Exception.h"
#include "script/Code_Function.h"
#include "tests/support/Test_Builtin.h"
#include "tests/support/Test_Reset.h"
#include "tests/support/Test_Run.h"

namespace {

// SetUp copies these bytes into Game_Guid, and GameApp gives a peer the same bytes, so the peer's
// session searches match the game's sessions.
const uint8_t kGameGuid[16] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Each test starts from a reset runtime whose function table holds only the mplay_* built-ins.
class DPlayFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        testrun::ResetRuntime();
        Function_Clear();
        Function_DPlay_Register();
        std::memcpy(Game_Guid, kGameGuid, 16);
    }
    void TearDown() override {
        testrun::ResetRuntime();
        Function_Clear();
    }

    static RValue Call(const std::string& name, std::initializer_list<RValue> args = {}) {
        return testrun::CallBuiltin(name, args);
    }
    // Real and Text check the result kind (0 real, 1 text) and still return the field, so a wrong
    // kind shows as a failed expectation.
    static double Real(const std::string& name, std::initializer_list<RValue> args = {}) {
        RValue r = Call(name, args);
        EXPECT_EQ(r.kind, 0) << name;
        return r.val;
    }
    static std::string Text(const std::string& name, std::initializer_list<RValue> args = {}) {
        RValue r = Call(name, args);
        EXPECT_EQ(r.kind, 1) << name;
        return r.str;
    }

    static TNetGuid GameApp() {
        TNetGuid g;
        std::memcpy(g.data(), kGameGuid, 16);
        return g;
    }
};

RValue S(const char* s) { return RValue(std::string(s)); }

// What a peer received from the game, decoded.
std::vector<TMess> Decoded(TNetPlay& peer) {
    // Service runs first so pending traffic is processed; each message's player is taken from the
    // sender id because the packet holds none.
    std::vector<TMess> all;
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> data;
    peer.Service();
    while (peer.Receive(from, to, data)) {
        if (from == 0) continue;  // the session's own news
        TMess m;
        EXPECT_TRUE(MessagePacket_Decode(data.data(), data.size(), m));
        m.player = from;
        all.push_back(m);
    }
    return all;
}

bool SendFromPeer(TNetPlay& peer, uint32_t from, uint32_t to, TMess m) {
    std::vector<uint8_t> bytes = MessagePacket_Encode(m);
    // The true argument asks the peer for a guaranteed send.
    return peer.Send(from, to, true, bytes.data(), bytes.size());
}

TMess Mess(bool ismessage, int32_t id, RValue v) {
    TMess m;
    m.ismessage = ismessage;
    m.messid = id;
    m.val = std::move(v);
    return m;
}

std::string PythonHostAddress() {
    // Asks Python for the address the host name resolves to, trimming CR and LF, to compare with
    // mplay_ipaddress; empty if python3 cannot run.
    std::string out;
    if (FILE* p =
            ::popen("python3 -c 'import socket; print(socket.gethostbyname(socket.gethostname()))' 2>/dev/null", "r")) {
        char buf[256];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST_F(DPlayFunctions, WithoutAConnectionNothingHappens) {
    ::setenv("RUNNER_SERIAL_PORT_1", "/nonexistent/serial", 1);
    struct RCase {
        const char* name;
        std::vector<RValue> args;
        double expected;
    } reals[] = {
        {"mplay_connect_status", {}, 0},
        {"mplay_session_find", {}, 0},
        {"mplay_session_status", {}, 0},
        {"mplay_player_find", {}, 0},
        {"mplay_player_id", {0.0}, 0},
        {"mplay_data_write", {1.0, 5.0}, 0},
        {"mplay_data_read", {1.0}, 0},
        {"mplay_message_send", {0.0, 1.0, 1.0}, 0},
        {"mplay_message_receive", {0.0}, 0},
        {"mplay_message_count", {0.0}, 0},
        {"mplay_message_name", {}, 0},
        // IPX cannot be made here; serial and modem connections need their device.
        {"mplay_init_ipx", {}, 0},
        {"mplay_init_modem", {S("/nonexistent/modem"), S("5551234")}, 0},
        {"mplay_init_serial", {1.0, 9600.0, 0.0, 0.0, 0.0}, 0},
        {"mplay_connect_status", {}, 0},
    };
    // Each built-in is called straight through its routine with a null self and other and an
    // argument count equal to the list size; every one must answer the real 0.
    for (const RCase& c : reals) {
        int id = -1;
        ASSERT_TRUE(Function_Find(c.name, id));
        RValue a[kMaxFunctionArgs];
        for (std::size_t i = 0; i < c.args.size(); ++i) a[i] = c.args[i];
        RValue r;
        Function_Get(id).f_routine(nullptr, nullptr, static_cast<int>(c.args.size()), a, r);
        EXPECT_EQ(r.kind, 0) << c.name;
        EXPECT_EQ(r.val, c.expected) << c.name;
    }
    // With no sessions or players found, any index, even -1, gives an empty name.
    EXPECT_EQ(Text("mplay_session_name", {0.0}), "");
    EXPECT_EQ(Text("mplay_session_name", {-1.0}), "");
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "");
    EXPECT_EQ(Text("mplay_ipaddress"), PythonHostAddress());
    ::unsetenv("RUNNER_SERIAL_PORT_1");
}

TEST_F(DPlayFunctions, TcpIpAddressesAndOneConnectionAtATime) {
    // "host:port" splits at the colon; an empty string gives no host and no port; 70000 is cut to
    // 16 bits, 4464; a second colon makes the port fail to convert.
    RNetAddress a = MPlay_AddressTCPIP("example.org:2302");
    EXPECT_EQ(a.host, "example.org");
    EXPECT_TRUE(a.hasPort);
    EXPECT_EQ(a.port, 2302);
    a = MPlay_AddressTCPIP("");
    EXPECT_EQ(a.host, "");
    EXPECT_FALSE(a.hasPort);
    EXPECT_EQ(MPlay_AddressTCPIP("h:70000").port, 70000 & 0xFFFF);
    EXPECT_THROW(MPlay_AddressTCPIP("h:1:2").port, EConvertError);

    // A non-numeric port throws out of the built-in and leaves the status at 0.
    EXPECT_THROW(Call("mplay_init_tcpip", {S("127.0.0.1:port")}), EConvertError);
    EXPECT_EQ(Real("mplay_connect_status"), 0);
    EXPECT_EQ(Real("mplay_init_tcpip", {S("127.0.0.1")}), 1);
    // Status 2 means connected; a second init of any kind returns 0 until mplay_end, after which
    // even an empty address connects.
    EXPECT_EQ(Real("mplay_connect_status"), 2);
    EXPECT_EQ(Real("mplay_init_tcpip", {S("127.0.0.1")}), 0);
    EXPECT_EQ(Real("mplay_init_ipx"), 0);
    Call("mplay_end");
    EXPECT_EQ(Real("mplay_connect_status"), 0);
    EXPECT_EQ(Real("mplay_init_tcpip", {S("")}), 1);
}

TEST_F(DPlayFunctions, GameHostsAndTradesWithAPeer) {
    uint16_t port = Test_FreePort();
    // ":port" gives no host and only a port to host on.
    ASSERT_EQ(Real("mplay_init_tcpip", {RValue(":" + std::to_string(port))}), 1);
    Call("mplay_session_mode", {1.0});
    // Creating returns 1 and sets the session status to 1 (hosting); a second create while in a
    // session returns 0.
    ASSERT_EQ(Real("mplay_session_create", {S("arena"), 0.0, S("alice")}), 1);
    EXPECT_EQ(Real("mplay_session_status"), 1);
    EXPECT_EQ(Real("mplay_session_create", {S("again"), 0.0, S("alice")}), 0);
    // The send mode is the rounded argument, not 0.
    for (const auto& [arg, guaranteed] : {std::pair{0.5, false}, {-0.7, true}, {0.0, false}, {1.0, true}}) {
        Call("mplay_data_mode", {arg});
        EXPECT_EQ(SharedValues_Guaranteed(), guaranteed) << arg;
    }

    auto peer = Net_CreatePlay();
    ASSERT_TRUE(peer->InitializeConnection(Test_Address("127.0.0.1", port)));
    std::vector<RNetSession> found;
    // Only non-null sessions are kept; returning true keeps the search going.
    peer->EnumSessions(GameApp(), [&](const RNetSession* s) {
        if (s) found.push_back(*s);
        return true;
    });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "arena");
    // migrateHost follows session mode 1, and maxPlayers the 0 given to create.
    EXPECT_TRUE(found[0].migrateHost);
    EXPECT_EQ(found[0].maxPlayers, 0u);
    ASSERT_TRUE(peer->Open(found[0], false));
    uint32_t bob = 0;
    ASSERT_TRUE(peer->CreatePlayer("bob", bob));

    // The peer is pumped until the game lists two players: its own, alice, at index 0 and bob at
    // 1; index 2 is out of range and gives id 0.
    ASSERT_TRUE(Test_PumpUntil({peer.get()}, [&] { return Real("mplay_player_find") == 2; }));
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "alice");
    EXPECT_EQ(Text("mplay_player_name", {1.0}), "bob");
    EXPECT_EQ(Real("mplay_player_id", {1.0}), bob);
    EXPECT_EQ(Real("mplay_player_id", {2.0}), 0);
    uint32_t alice = static_cast<uint32_t>(Real("mplay_player_id", {0.0}));

    // Messages and shared values to the peer.
    EXPECT_EQ(Real("mplay_message_send", {S("bob"), 7.0, S("hi")}), 1);
    EXPECT_EQ(Real("mplay_message_send", {S("nobody"), 1.0, 1.0}), 0);
    EXPECT_EQ(Real("mplay_message_send_guaranteed", {RValue(double(bob)), 8.0, 2.5}), 1);
    EXPECT_EQ(Real("mplay_data_write", {3.0, S("v")}), 1);
    EXPECT_EQ(Text("mplay_data_read", {3.0}), "v");  // stored once sent
    std::vector<TMess> got;
    ASSERT_TRUE(Test_PumpUntil({peer.get()}, [&] {
        for (TMess& m : Decoded(*peer)) got.push_back(m);
        return got.size() >= 3;
    }));
    // Sorting by id (3 data, 7 "hi", 8 2.5) keeps the checks independent of arrival order; the
    // game's own player is the sender.
    std::sort(got.begin(), got.end(), [](const TMess& x, const TMess& y) { return x.messid < y.messid; });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[0].ismessage);
    EXPECT_EQ(got[0].messid, 3);
    EXPECT_EQ(got[0].val.str, "v");
    EXPECT_TRUE(got[1].ismessage);
    EXPECT_EQ(got[1].val.str, "hi");
    EXPECT_EQ(got[2].val.val, 2.5);
    EXPECT_EQ(got[2].player, alice);

    // Messages and shared values from the peer.
    ASSERT_TRUE(SendFromPeer(*peer, bob, alice, Mess(true, 1, 10.0)));
    ASSERT_TRUE(SendFromPeer(*peer, bob, 0, Mess(true, 2, S("two"))));
    ASSERT_TRUE(SendFromPeer(*peer, bob, 0, Mess(false, 5, 55.0)));
    ASSERT_TRUE(SendFromPeer(*peer, bob, 0, Mess(false, 2000000, 1.0)));
    uint8_t junk[3] = {1, 2, 3};
    ASSERT_TRUE(peer->Send(bob, alice, true, junk, sizeof junk));
    ASSERT_TRUE(Test_PumpUntil({peer.get()}, [&] { return Real("mplay_message_count", {0.0}) == 2; }));
    // Slot 5 got 55, unwritten slot 6 reads 0, and id 2000000 is out of range for both reading and
    // writing.
    EXPECT_EQ(Real("mplay_data_read", {5.0}), 55);
    EXPECT_EQ(Real("mplay_data_read", {6.0}), 0);
    EXPECT_EQ(Real("mplay_data_read", {2000000.0}), 0);
    EXPECT_EQ(Real("mplay_data_write", {2000000.0, 1.0}), 0);
    EXPECT_EQ(Real("mplay_message_count", {S("bob")}), 2);  // a text counts as 0: everyone
    // Both queued messages are from bob; none are from alice.
    EXPECT_EQ(Real("mplay_message_count", {RValue(double(bob))}), 2);
    EXPECT_EQ(Real("mplay_message_count", {RValue(double(alice))}), 0);

    // Receive takes the oldest match and sets id, value, player and name; the next receive by name
    // gets the text "two".
    EXPECT_EQ(Real("mplay_message_receive", {0.0}), 1);
    EXPECT_EQ(Real("mplay_message_id"), 1);
    EXPECT_EQ(Real("mplay_message_value"), 10);
    EXPECT_EQ(Real("mplay_message_player"), bob);
    EXPECT_EQ(Text("mplay_message_name"), "bob");
    EXPECT_EQ(Real("mplay_message_receive", {S("bob")}), 1);
    EXPECT_EQ(Text("mplay_message_value"), "two");
    EXPECT_EQ(Real("mplay_message_receive", {0.0}), 0);
    EXPECT_EQ(Real("mplay_message_id"), 2);  // unchanged by a receive that found nothing

    // Three more from bob, then clearing by bob's id empties the queue.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SendFromPeer(*peer, bob, alice, Mess(true, 20 + i, 0.0)));
    ASSERT_TRUE(Test_PumpUntil({peer.get()}, [&] { return Real("mplay_message_count", {0.0}) == 3; }));
    Call("mplay_message_clear", {RValue(double(bob))});
    EXPECT_EQ(Real("mplay_message_count", {0.0}), 0);

    // The peer leaves, then the game ends its session and its connection.
    ASSERT_TRUE(peer->Close());
    // Pumping with no peers waits until the game sees bob gone; the last message's sender then has
    // no name.
    ASSERT_TRUE(Test_PumpUntil({}, [&] { return Real("mplay_player_find") == 1; }));
    EXPECT_EQ(Text("mplay_message_name"), "(unknown)");
    // Ending the session clears its players but keeps the connection; mplay_end drops it and
    // resets the last message id.
    Call("mplay_session_end");
    EXPECT_EQ(Real("mplay_session_status"), 0);
    EXPECT_EQ(Real("mplay_player_find"), 0);
    EXPECT_EQ(Real("mplay_connect_status"), 2);
    Call("mplay_end");
    EXPECT_EQ(Real("mplay_connect_status"), 0);
    EXPECT_EQ(Real("mplay_message_id"), 0);
}

TEST_F(DPlayFunctions, GameFindsAndJoinsAPeersSession) {
    // Tracing is sent to a scratch file and switched on; the old settings are restored before the
    // file is read and removed.
    auto trace = testrun::ScratchDir() / "trace.log";
    std::string oldPath = Trace_FilePath();
    bool oldEnabled = Trace_Enabled;
    Trace_SetFilePath(trace.string());
    Trace_Enabled = true;

    uint16_t port = Test_FreePort();
    auto host = Net_CreatePlay();
    // The other object hosts on the free port with an empty host name, for at most 2 players, and
    // adds dave.
    ASSERT_TRUE(host->InitializeConnection(Test_Address("", port)));
    RNetSession s;
    s.application = GameApp();
    s.name = "lobby";
    s.maxPlayers = 2;
    ASSERT_TRUE(host->Open(s, true));
    uint32_t dave = 0;
    ASSERT_TRUE(host->CreatePlayer("dave", dave));

    ASSERT_EQ(Real("mplay_init_tcpip", {RValue("127.0.0.1:" + std::to_string(port))}), 1);
    // Joining before a search returns 0; after finding one session, index 1 has no name and
    // joining it fails.
    EXPECT_EQ(Real("mplay_session_join", {0.0, S("carol")}), 0);  // nothing found yet
    ASSERT_EQ(Real("mplay_session_find"), 1);
    EXPECT_EQ(Text("mplay_session_name", {0.0}), "lobby");
    EXPECT_EQ(Text("mplay_session_name", {1.0}), "");
    EXPECT_EQ(Real("mplay_session_join", {1.0, S("carol")}), 0);
    ASSERT_EQ(Real("mplay_session_join", {0.0, S("carol")}), 1);
    // Status 2 means joined; the game's own player carol is listed first, then dave.
    EXPECT_EQ(Real("mplay_session_status"), 2);
    ASSERT_EQ(Real("mplay_player_find"), 2);
    EXPECT_EQ(Text("mplay_player_name", {0.0}), "carol");
    EXPECT_EQ(Text("mplay_player_name", {1.0}), "dave");
    uint32_t carol = static_cast<uint32_t>(Real("mplay_player_id", {0.0}));

    // Sending to 0 reaches the host, which sees carol as the sender.
    EXPECT_EQ(Real("mplay_message_send", {0.0, 3.0, 1.0}), 1);
    std::vector<TMess> got;
    ASSERT_TRUE(Test_PumpUntil({host.get()}, [&] {
        got = Decoded(*host);
        return !got.empty();
    }));
    EXPECT_EQ(got[0].player, carol);
    EXPECT_EQ(got[0].messid, 3);

    Call("mplay_session_end");
    EXPECT_EQ(Real("mplay_session_status"), 0);

    Trace_Enabled = oldEnabled;
    Trace_SetFilePath(oldPath);
    std::stringstream text;
    text << std::ifstream(trace).rdbuf();
    std::filesystem::remove(trace);
    // The trace must record both a found session and the search timing out.
    EXPECT_NE(text.str().find("EnumSessonsCallback - found lobby"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("EnumSessionsCallback - Timeout"), std::string::npos) << text.str();
}
