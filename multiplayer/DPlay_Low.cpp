/*
 * Carries player messages and shared-value updates over the session object: packets are encoded
 * and sent here, and on receipt are either queued or applied to the shared values. The queue is
 * one static fixed array; Take and Clear only mark entries as taken, and Compact later squeezes
 * them out. Every receive, count or clear call drains the network first.
 */
#include "multiplayer/DPlay_Low.h"

#include <cstring>
#include <string>

#include "multiplayer/DPlay_Shared.h"
#include "platform/net/Net_Wire.h"

TMess MPlay_LastMessage;

namespace {

struct RQueueEntry {
    TMess mess;
    bool taken = false;
};

struct TMessageQueue {
    std::vector<RQueueEntry> entries = std::vector<RQueueEntry>(kMessageQueueSize);
    std::size_t count = 0;      // entries in use
    std::size_t firstLive = 0;  // no entry before it still waits
};

TMessageQueue& Queue() {
    static TMessageQueue q;
    return q;
}

// player is widened to 64 bits before the comparison, so a filter above 4294967295 matches no
// sender.
bool Matches(const TMess& m, int64_t filter) {
    return filter == 0 || (filter > 0 && static_cast<int64_t>(m.player) == filter);
}

}  // namespace

// The double goes out as its raw 8 bytes, low word first, so decoding restores the exact bit
// pattern; a 40000-byte text is sent as its first 32000 bytes.
std::vector<uint8_t> MessagePacket_Encode(const TMess& message) {
    TNetWriter w;
    w.U8(message.ismessage ? 1 : 0);
    w.U32(static_cast<uint32_t>(message.messid));
    if (message.val.kind == 1) {
        std::size_t n = std::min(message.val.str.size(), kMessageTextMax);
        w.U8(1);
        w.U32(static_cast<uint32_t>(n));
        w.Raw(message.val.str.data(), n);
    } else {
        w.U8(0);
        uint64_t bits;
        std::memcpy(&bits, &message.val.val, 8);
        w.U32(static_cast<uint32_t>(bits));
        w.U32(static_cast<uint32_t>(bits >> 32));
    }
    return std::move(w.bytes);
}

// m is filled aside and moved into message only after every check passes, so on false message
// keeps its former value.
bool MessagePacket_Decode(const uint8_t* bytes, std::size_t length, TMess& message) {
    TNetReader r(bytes, length);
    TMess m;
    m.ismessage = r.U8() != 0;
    m.messid = static_cast<int32_t>(r.U32());
    bool isString = r.U8() != 0;
    if (isString) {
        int32_t n = static_cast<int32_t>(r.U32());
        // The length is read as signed, so a word of 0x80000000 or above comes out negative and is
        // refused, like one above 32000 or one beyond the bytes left.
        if (!r.ok || n < 0 || static_cast<std::size_t>(n) > kMessageTextMax || !r.Need(static_cast<std::size_t>(n)))
            return false;
        m.val.SetString(std::string(reinterpret_cast<const char*>(r.p), static_cast<std::size_t>(n)));
    } else {
        uint64_t lo = r.U32(), hi = r.U32();
        uint64_t bits = lo | hi << 32;
        double v;
        std::memcpy(&v, &bits, 8);
        m.val.SetReal(v);
    }
    if (!r.ok) return false;
    message = std::move(m);
    return true;
}

bool MPlay_Send(TNetPlay* object, uint32_t from, const TMess& message, bool guaranteed) {
    if (!object) return false;
    std::vector<uint8_t> packet = MessagePacket_Encode(message);
    return object->Send(from, message.player, guaranteed, packet.data(), packet.size());
}

bool MPlay_ReceiveAll(TNetPlay* object, uint32_t) {
    if (!object) return false;
    object->Service();
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> data;
    // Everything that waits is taken: shared-data updates apply even while
    // the queue is full, and messages that find it full are dropped.
    while (object->Receive(from, to, data)) {
        if (from == 0) continue;
        TMess m;
        if (!MessagePacket_Decode(data.data(), data.size(), m)) continue;
        // The packet does not carry the sender, so the id the session reports for it replaces
        // player.
        m.player = from;
        if (m.ismessage) MessageQueue_Add(m);
        else SharedValues_Set(m.messid, m.val);
    }
    return true;
}

// Even with a null object, where the drain returns false, the queue is still consulted.
bool MPlay_ReceiveOne(TNetPlay* object, uint32_t localId, int64_t filter, TMess& message) {
    MPlay_ReceiveAll(object, localId);
    return MessageQueue_Take(filter, message);
}

int MPlay_CountQueued(TNetPlay* object, uint32_t localId, int64_t filter) {
    MPlay_ReceiveAll(object, localId);
    return MessageQueue_Count(filter);
}

void MPlay_ClearQueued(TNetPlay* object, uint32_t localId, int64_t filter) {
    MPlay_ReceiveAll(object, localId);
    MessageQueue_Clear(filter);
}

// When full, a compaction first tries to free taken slots; the message is dropped only when all
// 4000 are still untaken.
void MessageQueue_Add(const TMess& message) {
    TMessageQueue& q = Queue();
    if (q.count == kMessageQueueSize) MessageQueue_Compact();
    if (q.count == kMessageQueueSize) return;
    q.entries[q.count++] = {message, false};
}

bool MessageQueue_Take(int64_t filter, TMess& message) {
    TMessageQueue& q = Queue();
    for (std::size_t i = q.firstLive; i < q.count; ++i) {
        RQueueEntry& e = q.entries[i];
        if (e.taken || !Matches(e.mess, filter)) continue;
        message = e.mess;
        e.taken = true;
        while (q.firstLive < q.count && q.entries[q.firstLive].taken) ++q.firstLive;
        return true;
    }
    return false;
}

int MessageQueue_Count(int64_t filter) {
    TMessageQueue& q = Queue();
    int n = 0;
    for (std::size_t i = q.firstLive; i < q.count; ++i)
        if (!q.entries[i].taken && Matches(q.entries[i].mess, filter)) ++n;
    return n;
}

// A negative filter marks nothing, but the queue is still compacted.
void MessageQueue_Clear(int64_t filter) {
    TMessageQueue& q = Queue();
    for (std::size_t i = q.firstLive; i < q.count; ++i)
        if (Matches(q.entries[i].mess, filter)) q.entries[i].taken = true;
    MessageQueue_Compact();
}

// Keeps arrival order: with count 5 and entries 1 and 3 taken, entries 0, 2 and 4 move to slots 0,
// 1 and 2 and count becomes 3.
void MessageQueue_Compact() {
    TMessageQueue& q = Queue();
    std::size_t n = 0;
    for (std::size_t i = 0; i < q.count; ++i)
        if (!q.entries[i].taken) {
            if (n != i) q.entries[n] = std::move(q.entries[i]);
            ++n;
        }
    for (std::size_t i = n; i < q.count; ++i) q.entries[i] = {};
    q.count = n;
    q.firstLive = 0;
}

void MessageQueue_Reset() {
    TMessageQueue& q = Queue();
    for (std::size_t i = 0; i < q.count; ++i) q.entries[i] = {};
    q.count = 0;
    q.firstLive = 0;
}
