#pragma once
// CTrigger: a game-defined event: a named condition in the game's scripting
// language, tested in the step for the instances of the objects that have
// the trigger's event, and the name of a constant that stands for its index.
#include <cstdint>
#include <memory>
#include <string>

#include "script/Code_Main.h"

class CStream;

class CTrigger {
public:
    CTrigger() = default;
    virtual ~CTrigger() = default;
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    // Frees the compiled condition; empties name, condition and constant
    // name; moment 1.
    void Clear();
    // Reads the record: Integer version 800, name, condition, moment,
    // constant name. False on a wrong version.
    bool LoadFromStream(CStream& s);
    // Compiles the condition as a program. On failure reports "COMPILATION
    // ERROR in condition of trigger " + name + CR + the compiler's text with
    // abort, and gives false.
    bool Prepare();
    // The compiled condition, nullptr until prepared.
    const CCode* Code() const { return i_code.get(); }

    std::string i_name;
    std::string i_condition;
    std::unique_ptr<CCode> i_code;
    std::string i_constname;
    int32_t i_moment = 1;  // 0 step, 1 begin step, 2 end step
};
