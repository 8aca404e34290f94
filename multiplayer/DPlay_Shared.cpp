#include "multiplayer/DPlay_Shared.h"

#include <vector>

#include "multiplayer/DPlay_Low.h"

namespace {
std::vector<RValue> g_values;
bool g_guaranteed = true;
}  // namespace

void SharedValues_Ensure(int32_t n) {
    if (n > 0 && static_cast<std::size_t>(n) > g_values.size()) g_values.resize(static_cast<std::size_t>(n));
}

bool SharedValues_Write(TNetPlay* object, uint32_t localId, int32_t index, const RValue& value) {
    if (index < 0 || index > kSharedValueMax) return false;
    SharedValues_Ensure(index + 1);
    TMess m;
    m.player = 0;
    m.ismessage = false;
    m.messid = index;
    m.val = value;
    if (!MPlay_Send(object, localId, m, g_guaranteed)) return false;
    g_values[static_cast<std::size_t>(index)] = value;
    return true;
}

bool SharedValues_Read(TNetPlay* object, uint32_t localId, int32_t index, RValue& value) {
    if (index < 0 || index > kSharedValueMax) return false;
    SharedValues_Ensure(index + 1);
    MPlay_ReceiveAll(object, localId);
    value = g_values[static_cast<std::size_t>(index)];
    return true;
}

void SharedValues_Set(int32_t index, const RValue& value) {
    if (index < 0 || index > kSharedValueMax) return;
    SharedValues_Ensure(index + 1);
    g_values[static_cast<std::size_t>(index)] = value;
}

void SharedValues_SetGuaranteed(bool guaranteed) { g_guaranteed = guaranteed; }
bool SharedValues_Guaranteed() { return g_guaranteed; }

void SharedValues_Clear() {
    g_values.clear();
    g_values.shrink_to_fit();
}
