#include "script/Script_Class.h"

#include "core/Support_Stream.h"

void CScript::Clear() {
    s_code.reset();
    s_text.clear();
}

bool CScript::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != 800) return false;
    s_text = s.ReadString();
    return true;
}

bool CScript::Compile() {
    s_code = std::make_unique<CCode>(s_text, false);
    if (s_code->Compile()) return true;
    s_code.reset();
    return false;
}
