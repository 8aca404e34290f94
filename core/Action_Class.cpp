/*
 * Builds actions either from a stored record or as ready-made code actions, then turns their texts
 * into runnable form. LoadFromStream clears the action, reads the record through ActionFields and
 * passes it to SetFromRecord, which copies the fields and resolves a function name into an id.
 * Compile must run after loading. It rewrites variable and code kinds as plain code, compiles the
 * code of execution type 2, and replaces each argument text with a constant value or a compiled
 * expression, clearing the texts as it goes.
 */
#include "core/Action_Class.h"

#include <algorithm>

#include "core/Object_Record.h"
#include "core/Support_Stream.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"

CAction::CAction(int kind) : act_kind(kind) {}
CAction::~CAction() = default;

std::unique_ptr<CAction> CAction::CreateCode(const std::string& code) {
    // Kind 7 means Compile later moves argument 0 into the code string and compiles it as type 2
    // code.
    auto a = std::make_unique<CAction>(7);
    a->act_exetype = 2;
    a->act_argumentcount = 1;
    a->act_argstring[0] = code;
    return a;
}

void CAction::Clear() {
    for (int i = 0; i < kActionMaxArgs; ++i) {
        act_argstring[static_cast<std::size_t>(i)].clear();
        act_argcode[static_cast<std::size_t>(i)].reset();
    }
    act_functionid = -1;
}

bool CAction::LoadFromStream(CStream& s) {
    Clear();
    RActionRecord r;
    CRecordReader io(s);
    if (!ActionFields(io, r)) return false;
    SetFromRecord(r);
    return true;
}

void CAction::SetFromRecord(RActionRecord& r) {
    Clear();
    act_libid = r.libid;
    act_id = r.id;
    act_kind = r.kind;
    act_userelative = r.userelative;
    act_isquestion = r.isquestion;
    act_useapplyto = r.useapplyto;
    act_exetype = r.exetype;
    // The lookup happens only for execution type 1; for other types the function id stays at -1
    // from Clear.
    if (act_exetype == 1) {
        int id = -1;
        if (Function_Find(r.function, id)) act_functionid = id;
        else Dialog_Message("Failed to locate action function " + r.function);
    }
    act_codestring = std::move(r.codestring);
    // The count is clamped to the array size: a stored 12 becomes 8 and -1 becomes 0.
    act_argumentcount = std::clamp(r.argumentcount, 0, kActionMaxArgs);
    act_argtype.fill(0);
    std::copy(r.argtypes.begin(), r.argtypes.end(), act_argtype.begin());
    act_who = r.who;
    act_relative = r.relative;
    std::move(r.args.begin(), r.args.end(), act_argstring.begin());
    act_isnot = r.isnot;
}

bool CAction::Compile() {
    if (act_kind == 6) {
        // A variable action builds an assignment from its two arguments; for example, "x" and "5"
        // with relative set become "x += 5".
        act_codestring = act_argstring[0] + (act_relative ? " += " : " = ") + act_argstring[1];
        act_kind = 0;
        act_argumentcount = 0;
    } else if (act_kind == 7) {
        act_codestring = act_argstring[0];
        act_kind = 0;
        act_argumentcount = 0;
    }
    if (act_exetype == 2) {
        act_codecode = std::make_unique<CCode>(act_codestring, false);
        if (!act_codecode->Compile()) {
            std::string text = ErrorText;
            // The error text is copied and the pending flag cleared before it is reported again as
            // a fatal run-time error.
            ErrorPending = false;
            Error_Runtime("COMPILATION ERROR in code action\r" + text, true);
            return false;
        }
    }
    // The code string is cleared for every execution type, including actions whose code was never
    // compiled.
    act_codestring.clear();
    for (int i = 0; i < act_argumentcount; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        std::string& text = act_argstring[k];
        int32_t& type = act_argtype[k];
        // Type 2 is decided by the first character: "'hi'" becomes 0 and is compiled as an
        // expression, while hi becomes 1 and is kept as the literal text.
        if (type == 2) type = !text.empty() && (text[0] == '\'' || text[0] == '"') ? 0 : 1;
        if (type == 1 || type == 15) {
            act_argvalue[k] = RValue(text);
            type = -1;
        } else {
            auto code = std::make_unique<CCode>(text, true);
            if (!code->Compile()) {
                std::string err = ErrorText;
                ErrorPending = false;
                Error_Runtime("COMPILATION ERROR in argument " + std::to_string(i) + "\r" + err, true);
                return false;
            }
            // An expression whose compiled kind is 3 is stored as its value (type -1), so running
            // the action needs no evaluation for it.
            if (code->Kind() == 3) {
                act_argvalue[k] = code->Value();
                type = -1;
            } else {
                act_argcode[k] = std::move(code);
                type = 0;
            }
        }
        // The text is no longer needed once it is held as a value or compiled code.
        text.clear();
    }
    return true;
}
