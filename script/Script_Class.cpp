#include "script/Script_Class.h"

#include "core/Support_Stream.h"

void CScript::Clear() { s_text.clear(); }

bool CScript::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != 800) return false;
    s_text = s.ReadString();
    return true;
}
