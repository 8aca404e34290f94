/*
 * Reads a trigger record and compiles its condition; Prepare runs after loading, and the Clear at
 * the start of LoadFromStream drops any code compiled before.
 */
#include "core/Trigger_Class.h"

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"

void CTrigger::Clear() {
    i_code.reset();
    i_name.clear();
    i_condition.clear();
    i_constname.clear();
    i_moment = 1;
}

bool CTrigger::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionTrigger) return false;
    i_name = s.ReadString();
    i_condition = s.ReadString();
    i_moment = s.ReadInteger();
    i_constname = s.ReadString();
    return true;
}

bool CTrigger::Prepare() {
    i_code = std::make_unique<CCode>(i_condition, false);
    if (i_code->Compile()) return true;
    // ErrorText is copied before ErrorPending is cleared, so the message survives.
    std::string err = ErrorText;
    ErrorPending = false;
    Error_Show("COMPILATION ERROR in condition of trigger " + i_name + "\r" + err, true);
    return false;
}
