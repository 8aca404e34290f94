#pragma once
// The shared data values: a table of values, indexes 0..1000000, that any
// player writes and every player sees. Kept for the whole run.
#include <cstddef>
#include <cstdint>

#include "platform/net/Net_Play.h"
#include "script/Code_Main.h"

constexpr int32_t kSharedValueMax = 1000000;
// The most memory the table takes: its slots up to the highest index written
// and the bytes of its texts. A write or an update that would pass it is
// refused, so that no peer can make every other one hold its gigabytes.
constexpr std::size_t kSharedValueBytes = std::size_t(64) << 20;

// Sends the value to all players; stored here only when sent. False outside
// 0..1000000, past the table's bound or when the send fails.
bool SharedValues_Write(TNetPlay* object, uint32_t localId, int32_t index, const RValue& value);
// Drains pending traffic and copies the value out (real 0 for one never
// written). False outside 0..1000000 (the value is left alone).
bool SharedValues_Read(TNetPlay* object, uint32_t localId, int32_t index, RValue& value);
// A received update; ignored outside 0..1000000 and past the table's bound.
void SharedValues_Set(int32_t index, const RValue& value);
void SharedValues_SetGuaranteed(bool guaranteed);
bool SharedValues_Guaranteed();
void SharedValues_Ensure(int32_t n);
void SharedValues_Clear();
