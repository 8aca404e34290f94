// The message packet (checked against Python's struct module) and the queue
// of received messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Shared.h"

namespace {

// Writes each byte as two lowercase hex digits, high nibble first, so the result compares directly
// with Python's bytes.hex(); for example byte 0x0e becomes "0e".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

// The output of a Python expression, printed.
std::string Python(const std::string& expression) {
    // The expression goes inside single quotes, so it must hold no single quote; the cases use
    // escaped double quotes. If python3 cannot run, the result is empty and the comparison fails
    // rather than passes.
    std::string cmd = "python3 -c 'import struct; print(" + expression + ")'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Builds a message with no player set; ismessage defaults to true, and false gives a shared-data
// update.
TMess Message(int32_t id, RValue v, bool ismessage = true) {
    TMess m;
    m.ismessage = ismessage;
    m.messid = id;
    m.val = std::move(v);
    return m;
}

// The value equals the id, so each queued message can be told apart by messid alone.
TMess From(uint32_t player, int32_t id) {
    TMess m = Message(id, RValue(double(id)));
    m.player = player;
    return m;
}

// The queue is reset before and after each test, so every test starts empty and leaves nothing
// behind.
class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { MessageQueue_Reset(); }
    void TearDown() override { MessageQueue_Reset(); }
};

}  // namespace

TEST(MessagePacket, EncodesAsPythonStructPacks) {
    struct RCase {
        TMess mess;
        std::string python;
    } cases[] = {
        {Message(7, RValue(5.5)), "struct.pack(\"<BiBd\", 1, 7, 0, 5.5).hex()"},
        {Message(7, RValue(std::string("abc"))), "(struct.pack(\"<BiBi\", 1, 7, 1, 3) + b\"abc\").hex()"},
        {Message(-2, RValue(-0.1), false), "struct.pack(\"<BiBd\", 0, -2, 0, -0.1).hex()"},
        {Message(1000000, RValue(std::string(40000, 'x')), false),
         "(struct.pack(\"<BiBi\", 0, 1000000, 1, 32000) + b\"x\" * 32000).hex()"},
    };
    for (const RCase& c : cases) {
        std::vector<uint8_t> bytes = MessagePacket_Encode(c.mess);
        EXPECT_EQ(Hex(bytes), Python(c.python)) << c.python;
        TMess back;
        ASSERT_TRUE(MessagePacket_Decode(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.ismessage, c.mess.ismessage);
        EXPECT_EQ(back.messid, c.mess.messid);
        EXPECT_EQ(back.val.kind, c.mess.val.kind);
        // A real must round-trip exactly; a text comes back as at most its first 32000 characters.
        if (c.mess.val.kind == 0) EXPECT_EQ(back.val.val, c.mess.val.val);
        else EXPECT_EQ(back.val.str, c.mess.val.str.substr(0, 32000));
    }
    // 14 is 1 + 4 + 1 + 8 for a real; 13 is 1 + 4 + 1 + 4 + 3 for "abc".
    EXPECT_EQ(MessagePacket_Encode(Message(7, RValue(5.5))).size(), 14u);
    EXPECT_EQ(MessagePacket_Encode(Message(7, RValue(std::string("abc")))).size(), 13u);
}

TEST(MessagePacket, DecodeRefusesWhatDoesNotHold) {
    // Each entry breaks one rule: nothing at all, a header only, a double of 7 bytes, a length
    // field of 2 bytes, a length of 4 with 3 characters, a length read as -1, and a length one
    // over the most the encoder writes.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {1, 7, 0, 0, 0},                          // no kind byte
        {1, 7, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7},  // a real one byte short
        {1, 7, 0, 0, 0, 1, 3, 0, 0},              // text length cut
        {1, 7, 0, 0, 0, 1, 4, 0, 0, 0, 'a', 'b', 'c'},
        {1, 7, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},  // negative length
        {1, 7, 0, 0, 0, 1, 0x01, 0x7D, 0, 0},             // 32001
    };
    for (const auto& b : bad) {
        TMess m;
        EXPECT_FALSE(MessagePacket_Decode(b.data(), b.size(), m)) << Hex(b);
    }
    // Any non-zero kind byte means a text; any non-zero first byte a message.
    std::vector<uint8_t> text = {2, 7, 0, 0, 0, 9, 1, 0, 0, 0, 'z'};
    TMess m;
    // Here the first byte 2 marks a message, the id is 7, kind byte 9 marks a text, and its length
    // is 1.
    ASSERT_TRUE(MessagePacket_Decode(text.data(), text.size(), m));
    EXPECT_TRUE(m.ismessage);
    ASSERT_EQ(m.val.kind, 1);
    EXPECT_EQ(m.val.str, "z");
}

// Filter 0 matches every player and a positive filter matches one sender; -5, -1 and 7 match
// nothing here. Taking by 6 removes id 2 from the middle, then filter 0 gets the oldest left, id
// 1; clearing 5 removes id 3, leaving only id 4.
TEST_F(MessageQueueTest, TakesInArrivalOrderByFilter) {
    MessageQueue_Add(From(5, 1));
    MessageQueue_Add(From(6, 2));
    MessageQueue_Add(From(5, 3));
    EXPECT_EQ(MessageQueue_Count(0), 3);
    EXPECT_EQ(MessageQueue_Count(5), 2);
    EXPECT_EQ(MessageQueue_Count(-5), 0);
    TMess m;
    EXPECT_FALSE(MessageQueue_Take(-1, m));
    EXPECT_FALSE(MessageQueue_Take(7, m));
    ASSERT_TRUE(MessageQueue_Take(6, m));
    EXPECT_EQ(m.messid, 2);
    ASSERT_TRUE(MessageQueue_Take(0, m));
    EXPECT_EQ(m.messid, 1);
    MessageQueue_Add(From(6, 4));
    MessageQueue_Clear(5);
    EXPECT_EQ(MessageQueue_Count(0), 1);
    ASSERT_TRUE(MessageQueue_Take(0, m));
    EXPECT_EQ(m.messid, 4);
    EXPECT_FALSE(MessageQueue_Take(0, m));
}

// The queue holds 4000; the 4001st add is dropped. After one take, ids 1 to 3999 and then 4001
// come out in order, and 4000 never appears.
TEST_F(MessageQueueTest, FullQueueDropsUntilOneIsTaken) {
    for (int i = 0; i < 4000; ++i) MessageQueue_Add(From(1, i));
    MessageQueue_Add(From(1, 4000));
    EXPECT_EQ(MessageQueue_Count(0), 4000);
    TMess m;
    ASSERT_TRUE(MessageQueue_Take(0, m));
    EXPECT_EQ(m.messid, 0);
    MessageQueue_Add(From(2, 4001));  // compacts, then has room
    EXPECT_EQ(MessageQueue_Count(0), 4000);
    EXPECT_EQ(MessageQueue_Count(2), 1);
    for (int i = 1; i < 4000; ++i) {
        ASSERT_TRUE(MessageQueue_Take(0, m));
        EXPECT_EQ(m.messid, i);
    }
    ASSERT_TRUE(MessageQueue_Take(0, m));
    EXPECT_EQ(m.messid, 4001);
}

namespace {

// An object whose inbox holds prepared packets; nothing else is used.
class TInboxPlay : public TNetPlay {
public:
    // One prepared packet: the sender id Receive reports and the encoded bytes.
    struct RPacket {
        uint32_t from;
        std::vector<uint8_t> data;
    };
    std::vector<RPacket> inbox;
    // Index of the next packet Receive hands out; equal to inbox.size() once everything has been
    // taken.
    std::size_t next = 0;

    bool InitializeConnection(const RNetAddress&) override { return true; }
    bool EnumSessions(const TNetGuid&, const std::function<bool(const RNetSession*)>&) override { return false; }
    bool Open(const RNetSession&, bool) override { return false; }
    bool Close() override { return false; }
    bool CreatePlayer(const std::string&, uint32_t&) override { return false; }
    void EnumPlayers(const std::function<void(uint32_t, const std::string&)>&) override {}
    bool Send(uint32_t, uint32_t, bool, const uint8_t*, std::size_t) override { return false; }
    // Hands out packets in order, each addressed to player 1, and returns false once the inbox is
    // exhausted, which ends a receive loop.
    bool Receive(uint32_t& from, uint32_t& to, std::vector<uint8_t>& data) override {
        if (next >= inbox.size()) return false;
        from = inbox[next].from;
        to = 1;
        data = inbox[next].data;
        ++next;
        return true;
    }
    void Service() override {}
};

}  // namespace

// A full queue drops the messages that arrive, yet shared-data updates that
// come after them still apply.
TEST_F(MessageQueueTest, ReceivingIntoAFullQueueDropsMessagesAndAppliesUpdates) {
    TInboxPlay play;
    // The encoded packet carries no player, so the queue records the sender 7 rather than the 0
    // given to From; 4001 messages are one more than the queue holds.
    for (int i = 0; i <= 4000; ++i) play.inbox.push_back({7, MessagePacket_Encode(From(0, i))});
    // A non-message packet is a shared-data update: value 42 for slot 3, placed after the dropped
    // message.
    play.inbox.push_back({7, MessagePacket_Encode(Message(3, RValue(42.0), false))});
    ASSERT_TRUE(MPlay_ReceiveAll(&play, 1));
    EXPECT_EQ(play.next, play.inbox.size());  // everything was taken
    EXPECT_EQ(MessageQueue_Count(0), 4000);
    RValue v;
    ASSERT_TRUE(SharedValues_Read(&play, 1, 3, v));
    EXPECT_EQ(v.val, 42.0);

    // The 4001st was dropped: after one is taken, the next arrival is stored.
    TMess m;
    ASSERT_TRUE(MessageQueue_Take(0, m));
    play.inbox.push_back({9, MessagePacket_Encode(From(0, 5000))});
    // Counting first receives the packet just added, so sender 9 counts 1, and filter 0 counts
    // 3999 remaining plus that one.
    EXPECT_EQ(MPlay_CountQueued(&play, 1, 9), 1);
    EXPECT_EQ(MPlay_CountQueued(&play, 1, 0), 4000);
    int last = -1;
    while (MessageQueue_Take(7, m)) last = m.messid;
    EXPECT_EQ(last, 3999);
    // Shared values are outside the fixture's reset, so they are cleared here.
    SharedValues_Clear();
}
