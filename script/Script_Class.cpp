/*
 * Keeps a script's text and its compiled code. Any drop or rebuild of the code is first announced
 * through Code_ScriptsChanged.
 */
#include "script/Script_Class.h"

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Exec.h"

void CScript::Clear() {
    // The executor is told only when compiled code is actually being dropped.
    if (s_code) Code_ScriptsChanged();
    s_code.reset();
    s_text.clear();
}

bool CScript::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionScript) return false;
    s_text = s.ReadString();
    return true;
}

bool CScript::Compile() {
    Code_ScriptsChanged();
    s_code = std::make_unique<CCode>(s_text, false);
    if (s_code->Compile()) return true;
    s_code.reset();
    return false;
}
