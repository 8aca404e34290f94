#pragma once
// Player messages: the packet every message and shared-value update travels
// in, sending, draining the network into the queue, and the queue itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/Net_Play.h"
#include "script/Code_Main.h"

struct TMess {
    uint32_t player = 0;     // sending: the receiver (0 all); received: the sender
    bool ismessage = false;  // a message, or a shared-data update
    int32_t messid = 0;      // message id, or shared-value index
    RValue val;
};

// The last message taken by mplay_message_receive.
extern TMess MPlay_LastMessage;

constexpr std::size_t kMessageTextMax = 32000;
constexpr std::size_t kMessageQueueSize = 4000;

// The packet: is-message (1), id (i32), is-string (1), then a double, or a
// text length (i32, at most 32000) and the text's bytes. Longer texts are cut.
std::vector<uint8_t> MessagePacket_Encode(const TMess& message);
// False for a packet too short for what it says (it is then ignored).
bool MessagePacket_Decode(const uint8_t* bytes, std::size_t length, TMess& message);

bool MPlay_Send(TNetPlay* object, uint32_t from, const TMess& message, bool guaranteed);
// Services the session once and drains everything that waits in it:
// messages to the queue (dropped while it is full), updates to the shared
// values. False only without an object.
bool MPlay_ReceiveAll(TNetPlay* object, uint32_t localId);
// A filter of 0 matches every sender, a positive one that sender, a negative
// one nothing.
bool MPlay_ReceiveOne(TNetPlay* object, uint32_t localId, int64_t filter, TMess& message);
int MPlay_CountQueued(TNetPlay* object, uint32_t localId, int64_t filter);
void MPlay_ClearQueued(TNetPlay* object, uint32_t localId, int64_t filter);

// The queue of 4000 entries in arrival order; a full queue drops new messages.
void MessageQueue_Add(const TMess& message);
bool MessageQueue_Take(int64_t filter, TMess& message);
int MessageQueue_Count(int64_t filter);
void MessageQueue_Clear(int64_t filter);
void MessageQueue_Compact();
void MessageQueue_Reset();  // empties it (program end; tests)
