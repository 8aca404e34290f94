// The multiplayer built-ins: connections, sessions, players, messages and
// shared data values, forwarded to the multiplayer unit.
#include <string>

#include "builtins/Function_Args.h"
#include "builtins/Function_Families.h"
#include "multiplayer/DPlay_Low.h"
#include "multiplayer/DPlay_Main.h"
#include "multiplayer/DPlay_Shared.h"
#include "script/Code_Function.h"

namespace {

using namespace arg;
// An unsigned setting of a link (a port number, a rate).
inline uint32_t Card(const RValue& v) { return static_cast<uint32_t>(Int32(v)); }
// Writes a truth value as the result, real 1 or 0. It overloads arg::Bool, which reads a value, so
// calls of the form Bool(r, x) come here.
inline void Bool(RValue& r, bool b) { r.SetReal(b ? 1.0 : 0.0); }

// Each init function gives 1 when the MPlay call reports success and 0 otherwise; the text
// arguments go through Text, so a real passed where a name is expected counts as the empty text.
BUILTIN_ROUTINE(F_InitIPX) { Bool(r, MPlay_InitIPX()); }
BUILTIN_ROUTINE(F_InitTCPIP) { Bool(r, MPlay_InitTCPIP(Text(a[0]))); }
BUILTIN_ROUTINE(F_InitModem) { Bool(r, MPlay_InitModem(Text(a[0]), Text(a[1]))); }
// All five link settings go through Card, so a negative real wraps rather than failing: -1 rounds
// to Int32 -1 and becomes 4294967295.
BUILTIN_ROUTINE(F_InitSerial) { Bool(r, MPlay_InitSerial(Card(a[0]), Card(a[1]), Card(a[2]), Card(a[3]), Card(a[4]))); }
BUILTIN_ROUTINE(F_ConnectStatus) { r.SetReal(MPlay_ConnectionKind); }
BUILTIN_ROUTINE(F_End) { MPlay_End(); }

BUILTIN_ROUTINE(F_SessionMode) { MPlay_SessionMode(Int32(a[0]) != 0); }
BUILTIN_ROUTINE(F_SessionCreate) { Bool(r, MPlay_SessionCreate(Text(a[0]), Int32(a[1]), Text(a[2]))); }
BUILTIN_ROUTINE(F_SessionFind) { r.SetReal(MPlay_SessionFind()); }
BUILTIN_ROUTINE(F_SessionName) { r.SetString(MPlay_SessionName(Int32(a[0]))); }
BUILTIN_ROUTINE(F_SessionJoin) { Bool(r, MPlay_SessionJoin(Int32(a[0]), Text(a[1]))); }
BUILTIN_ROUTINE(F_SessionStatus) { r.SetReal(MPlay_SessionState); }
BUILTIN_ROUTINE(F_SessionEnd) { MPlay_SessionEnd(); }

BUILTIN_ROUTINE(F_PlayerFind) { r.SetReal(MPlay_PlayerFind()); }
BUILTIN_ROUTINE(F_PlayerName) { r.SetString(MPlay_PlayerName(Int32(a[0]))); }
BUILTIN_ROUTINE(F_PlayerId) { r.SetReal(MPlay_PlayerId(Int32(a[0]))); }

BUILTIN_ROUTINE(F_DataWrite) {
    // Outside a session nothing is written and r is left as it came in. The slot is the rounded
    // first argument, and the value is passed as it stands, text or real.
    if (MPlay_InSession()) Bool(r, SharedValues_Write(MPlay_Object(), MPlay_LocalId, Int32(a[0]), a[1]));
}
BUILTIN_ROUTINE(F_DataRead) {
    RValue v;
    // The read goes into a local first, so r is replaced only by a successful read inside a
    // session; a failed read leaves r untouched.
    if (MPlay_InSession() && SharedValues_Read(MPlay_Object(), MPlay_LocalId, Int32(a[0]), v)) r = v;
}
BUILTIN_ROUTINE(F_DataMode) {
    if (MPlay_InSession()) SharedValues_SetGuaranteed(Int32(a[0]) != 0);
}

// The player an argument names: a text is the first player of that name
// (0 when none), a real a player id. False when a name matches nobody.
bool PlayerOf(const RValue& arg, uint32_t& id) {
    // A text argument is looked up by name, and id 0 stands for no match, which the caller treats
    // as a reason to do nothing.
    if (arg.kind == 1) {
        id = MPlay_PlayerIdOfName(arg.str);
        return id != 0;
    }
    // A real argument is accepted whatever its value, even one naming no player, and converted the
    // same way as the link settings.
    id = Card(arg);
    return true;
}

// Guaranteed fixes the delivery flag at compile time, and the two send rows bind the false and
// true instances.
template <bool Guaranteed>
BUILTIN_ROUTINE(F_MessageSend) {
    uint32_t to = 0;
    // The function returns silently outside a session, or when a name argument matches no player.
    if (!MPlay_InSession() || !PlayerOf(a[0], to)) return;
    TMess m;
    m.player = to;
    m.ismessage = true;
    m.messid = Int32(a[1]);
    m.val = a[2];
    Bool(r, MPlay_Send(MPlay_Object(), MPlay_LocalId, m, Guaranteed));
}

BUILTIN_ROUTINE(F_MessageReceive) {
    uint32_t from = 0;
    if (!MPlay_InSession() || !PlayerOf(a[0], from)) return;
    // Player ids are filters as signed integers: a negative one matches nobody.
    TMess m;
    if (MPlay_ReceiveOne(MPlay_Object(), MPlay_LocalId, static_cast<int32_t>(from), m)) {
        // Only a successful receive replaces MPlay_LastMessage, which the id, value, player and
        // name functions below read. A failed receive keeps the previous message and leaves r as
        // it was.
        MPlay_LastMessage = std::move(m);
        Bool(r, true);
    }
}
// Like every message function, these give real 0 outside a session.
BUILTIN_ROUTINE(F_MessageId) {
    if (MPlay_InSession()) r.SetReal(MPlay_LastMessage.messid);
}
BUILTIN_ROUTINE(F_MessageValue) {
    if (MPlay_InSession()) r = MPlay_LastMessage.val;
}
BUILTIN_ROUTINE(F_MessagePlayer) {
    if (MPlay_InSession()) r.SetReal(MPlay_LastMessage.player);
}
BUILTIN_ROUTINE(F_MessageName) {
    if (!MPlay_InSession()) return;
    // The default stays when no player in the list has the sender's id.
    r.SetString("(unknown)");
    // The player search runs first for its effect on MPlay_Players, which the loop scans by index;
    // its return value is not used.
    MPlay_PlayerFind();
    for (int i = 0; i < MPlay_Players.number; ++i)
        if (MPlay_PlayerId(i) == MPlay_LastMessage.player) {
            r.SetString(MPlay_PlayerName(i));
            return;
        }
}
BUILTIN_ROUTINE(F_MessageCount) {
    // The rounded argument is passed as the player filter for the count; the clear below takes its
    // argument the same way.
    if (MPlay_InSession()) r.SetReal(MPlay_CountQueued(MPlay_Object(), MPlay_LocalId, Int32(a[0])));
}
BUILTIN_ROUTINE(F_MessageClear) {
    if (MPlay_InSession()) MPlay_ClearQueued(MPlay_Object(), MPlay_LocalId, Int32(a[0]));
}
BUILTIN_ROUTINE(F_IPAddress) { r.SetString(MPlay_IPAddress()); }

// Each row gives the script name, the handler and the argument count.
const RFunctionRow kRows[] = {
    {"mplay_init_ipx", F_InitIPX, 0},
    {"mplay_init_tcpip", F_InitTCPIP, 1},
    {"mplay_init_modem", F_InitModem, 2},
    {"mplay_init_serial", F_InitSerial, 5},
    {"mplay_connect_status", F_ConnectStatus, 0},
    {"mplay_end", F_End, 0},
    {"mplay_session_mode", F_SessionMode, 1},
    {"mplay_session_create", F_SessionCreate, 3},
    {"mplay_session_find", F_SessionFind, 0},
    {"mplay_session_name", F_SessionName, 1},
    {"mplay_session_join", F_SessionJoin, 2},
    {"mplay_session_status", F_SessionStatus, 0},
    {"mplay_session_end", F_SessionEnd, 0},
    {"mplay_player_find", F_PlayerFind, 0},
    {"mplay_player_name", F_PlayerName, 1},
    {"mplay_player_id", F_PlayerId, 1},
    {"mplay_data_write", F_DataWrite, 2},
    {"mplay_data_read", F_DataRead, 1},
    {"mplay_data_mode", F_DataMode, 1},
    {"mplay_message_send", F_MessageSend<false>, 3},
    {"mplay_message_send_guaranteed", F_MessageSend<true>, 3},
    {"mplay_message_receive", F_MessageReceive, 1},
    {"mplay_message_id", F_MessageId, 0},
    {"mplay_message_value", F_MessageValue, 0},
    {"mplay_message_player", F_MessagePlayer, 0},
    {"mplay_message_name", F_MessageName, 0},
    {"mplay_message_count", F_MessageCount, 1},
    {"mplay_message_clear", F_MessageClear, 1},
    {"mplay_ipaddress", F_IPAddress, 0},
};
// The row count is pinned, so adding or dropping a row without updating this check fails to
// compile.
static_assert(sizeof kRows / sizeof kRows[0] == 29);

}  // namespace

void Function_DPlay_Register() { Function_AddRows(kRows); }
