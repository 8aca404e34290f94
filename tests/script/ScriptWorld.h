#pragma once
// A small world for running the scripting language in-process: a current
// room with instances, constants and scripts, and helpers that compile and
// run a piece of code and give back its value or its error text.
//
//   ScriptWorld w;
//   CInstance* a = w.Add(0);             // an instance of object 0
//   auto r = w.Run("x = 1 + 2", a);      // r.ok, r.value, r.error
//   EXPECT_EQ(w.Get(a, "x").val, 3);
//
// The world installs the constant finder (the qualifier names self, other,
// all, noone, global, local, true, false, pi plus DefineConstant), the script
// lookup (AddScript) and a current room; its destructor removes them.
// The world adds the built-in global rows (score, room, argument0, ...) when
// the table has none; RegisterBuiltInVariables fills the table as start-up
// does (instance rows first), for tests that clear it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Option_Main.h"
#include "core/Room_Class.h"
#include "script/Code_ConstantHook.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "script/Code_FunctionHooks.h"
#include "script/Code_Main.h"
#include "script/Code_Variable.h"
#include "script/Variable_BuiltIn.h"
#include "script/Variable_Main.h"

class ScriptWorld {
public:
    struct Result {
        bool ok = false;
        RValue value;
        std::string error;  // ErrorText when compiling or running failed
    };

    ScriptWorld() {
        Current() = this;
        Variable_BuiltIn_RegisterGlobals();
        Option_SetDefaults();
        Variable_ResetGlobals();
        ErrorPending = false;
        ErrorText.clear();
        room_ = std::make_unique<CRoom>();
        Run_CurrentRoom = room_.get();
        throwaway_ = std::make_unique<CInstance>(0, 0, 0, 0);
        Code_FindConstant = &FindConstant;
        Code_SetScriptLookup(&LookupScript);
        Function_FindScript = &FindScript;
        Code_ScriptsChanged();
    }
    ~ScriptWorld() {
        Run_CurrentRoom = nullptr;
        Code_FindConstant = nullptr;
        Code_SetScriptLookup(nullptr);
        Function_FindScript = nullptr;
        Current() = nullptr;
        Code_ScriptsChanged();
    }
    ScriptWorld(const ScriptWorld&) = delete;
    ScriptWorld& operator=(const ScriptWorld&) = delete;

    CRoom& Room() { return *room_; }
    // The instance outside every room (id 0, object 0).
    CInstance* Throwaway() { return throwaway_.get(); }
    CInstance* Add(int object, double x = 0, double y = 0) { return room_->AddInstance(x, y, object); }

    void DefineConstant(const std::string& name, const RValue& value) { constants_[name] = value; }

    // Compiles a script and adds it as the next script index; returns the
    // index, or -1 with the compile error in LastError().
    int AddScript(const std::string& name, const std::string& text) {
        auto s = std::make_unique<Script>();
        s->name = name;
        scripts_.push_back(std::move(s));
        int index = static_cast<int>(scripts_.size()) - 1;
        // Registered before compiling so that a script may call itself.
        scripts_[static_cast<std::size_t>(index)]->code = std::make_unique<CCode>(text, false);
        if (!scripts_[static_cast<std::size_t>(index)]->code->Compile()) {
            lastError_ = ErrorText;
            scripts_[static_cast<std::size_t>(index)]->code.reset();
            Code_ScriptsChanged();
            return -1;
        }
        return index;
    }
    const std::string& LastError() const { return lastError_; }

    // Compiles and runs a program (or evaluates an expression) with `self`
    // and `other` (the throwaway instance when null).
    Result Run(const std::string& text, CInstance* self = nullptr, CInstance* other = nullptr) {
        return Execute(text, false, self, other);
    }
    Result Eval(const std::string& text, CInstance* self = nullptr, CInstance* other = nullptr) {
        return Execute(text, true, self, other);
    }
    // The compile error of a text ("" when it compiles).
    std::string CompileError(const std::string& text, bool expression = false) {
        CCode code(text, expression);
        return code.Compile() ? std::string() : ErrorText;
    }

    // A user variable of an instance (real 0 when missing; see Has).
    RValue Get(CInstance* inst, const std::string& name, int arr = 0) {
        RValue v;
        int id = Variable_GetIndex(name);
        int cache = -1;
        if (const RValue* p = inst->i_vars.Lookup(id, arr, cache)) v = *p;
        return v;
    }
    bool Has(CInstance* inst, const std::string& name, int arr = 0) {
        int cache = -1;
        return inst->i_vars.Lookup(Variable_GetIndex(name), arr, cache) != nullptr;
    }
    RValue Global(const std::string& name, int arr = 0) {
        RValue v;
        int cache = -1;
        if (const RValue* p = GlobalVariables.Lookup(Variable_GetIndex(name), arr, cache)) v = *p;
        return v;
    }

    // The built-in variable table as start-up fills it: the 51 instance rows,
    // then the 108 global rows (score, room, argument0, view_xview, ...).
    static void RegisterBuiltInVariables() { Variable_BuiltIn_Register(); }
    // The global rows only (argument0..15, argument, argument_count and the
    // rest): what the world adds itself.
    static void RegisterArgumentVariables() { Variable_BuiltIn_RegisterGlobals(); }

private:
    struct Script {
        std::string name;
        std::unique_ptr<CCode> code;
    };

    static ScriptWorld*& Current() {
        static ScriptWorld* world = nullptr;
        return world;
    }
    static bool FindConstant(std::string_view name, RValue& value) {
        static const std::map<std::string, double, std::less<>> kQualifiers = {
            {"self", -1},  {"other", -2},  {"all", -3},
            {"noone", -4}, {"global", -5}, {"local", -7},
            {"true", 1},   {"false", 0},   {"pi", 3.141592653589793}};
        ScriptWorld* w = Current();
        if (w) {
            for (std::size_t k = 0; k < w->scripts_.size(); ++k)
                if (w->scripts_[k]->name == name) {
                    value = RValue(static_cast<double>(k));
                    return true;
                }
            auto it = w->constants_.find(std::string(name));
            if (it != w->constants_.end()) {
                value = it->second;
                return true;
            }
        }
        auto q = kQualifiers.find(name);
        if (q == kQualifiers.end()) return false;
        value = RValue(q->second);
        return true;
    }
    static bool LookupScript(int index, RScriptRef& out) {
        ScriptWorld* w = Current();
        if (!w || index < 0 || index >= static_cast<int>(w->scripts_.size())) return false;
        const Script& s = *w->scripts_[static_cast<std::size_t>(index)];
        if (!s.code) return false;
        out.code = s.code.get();
        out.name = &s.name;
        return true;
    }
    static int FindScript(std::string_view name) {
        ScriptWorld* w = Current();
        if (!w) return -1;
        for (std::size_t k = 0; k < w->scripts_.size(); ++k)
            if (w->scripts_[k]->name == name) return static_cast<int>(k);
        return -1;
    }

    Result Execute(const std::string& text, bool expression, CInstance* self, CInstance* other) {
        Result r;
        CCode code(text, expression);
        if (!code.Compile()) {
            r.error = ErrorText;
            return r;
        }
        if (!self) self = throwaway_.get();
        if (!other) other = self;
        r.ok = Code_Execute(self, other, &code, r.value);
        if (!r.ok) r.error = ErrorText;
        ErrorPending = false;
        return r;
    }

    std::unique_ptr<CRoom> room_;
    std::unique_ptr<CInstance> throwaway_;
    std::map<std::string, RValue> constants_;
    std::vector<std::unique_ptr<Script>> scripts_;
    std::string lastError_;
};
