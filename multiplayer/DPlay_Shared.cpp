/*
 * Keeps this process's copy of the shared value table, with a running count of its text bytes, and
 * holds both local writes and received updates within kSharedValueBytes through Fits. A write is
 * checked, sent to all players through MPlay_Send with the current guaranteed flag, and stored
 * only after the send succeeds. Received updates enter through SharedValues_Set and send nothing.
 * A read first calls MPlay_ReceiveAll so that waiting traffic is handled before the value is
 * copied.
 */
#include "multiplayer/DPlay_Shared.h"

#include <algorithm>
#include <vector>

#include "multiplayer/DPlay_Low.h"

namespace {
std::vector<RValue> g_values;
std::size_t g_textBytes = 0;  // of the texts in g_values
bool g_guaranteed = true;

// Whether storing the value at the index keeps the table within its bound.
bool Fits(int32_t index, const RValue& value) {
    const std::size_t at = static_cast<std::size_t>(index);
    // Writing index 9 into a table of five slots counts ten slots, since the table would grow to
    // reach it.
    const std::size_t slots = std::max(g_values.size(), at + 1);
    // The slot's present text leaves the count and the new one joins it: in a table holding 100
    // text bytes, a 30-byte text over a 10-byte one gives 120.
    const std::size_t text = g_textBytes - (at < g_values.size() ? g_values[at].str.size() : 0) + value.str.size();
    return slots * sizeof(RValue) + text <= kSharedValueBytes;
}

void Store(int32_t index, const RValue& value) {
    // The table first grows to index + 1 slots. The old text's bytes are taken out before the
    // assignment and the new text's added after it, so g_textBytes stays the sum of all texts.
    SharedValues_Ensure(index + 1);
    RValue& slot = g_values[static_cast<std::size_t>(index)];
    g_textBytes -= slot.str.size();
    slot = value;
    g_textBytes += slot.str.size();
}
}  // namespace

void SharedValues_Ensure(int32_t n) {
    if (n > 0 && static_cast<std::size_t>(n) > g_values.size()) g_values.resize(static_cast<std::size_t>(n));
}

bool SharedValues_Write(TNetPlay* object, uint32_t localId, int32_t index, const RValue& value) {
    if (index < 0 || index > kSharedValueMax || !Fits(index, value)) return false;
    TMess m;
    m.player = 0;
    m.ismessage = false;
    m.messid = index;
    m.val = value;
    if (!MPlay_Send(object, localId, m, g_guaranteed)) return false;
    Store(index, value);
    return true;
}

bool SharedValues_Read(TNetPlay* object, uint32_t localId, int32_t index, RValue& value) {
    if (index < 0 || index > kSharedValueMax) return false;
    MPlay_ReceiveAll(object, localId);
    // A slot never written reads as real 0 without being made.
    const std::size_t at = static_cast<std::size_t>(index);
    value = at < g_values.size() ? g_values[at] : RValue();
    return true;
}

void SharedValues_Set(int32_t index, const RValue& value) {
    if (index < 0 || index > kSharedValueMax || !Fits(index, value)) return;
    Store(index, value);
}

void SharedValues_SetGuaranteed(bool guaranteed) { g_guaranteed = guaranteed; }
bool SharedValues_Guaranteed() { return g_guaranteed; }

void SharedValues_Clear() {
    g_values.clear();
    g_values.shrink_to_fit();
    g_textBytes = 0;
}
