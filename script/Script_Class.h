#pragma once
// CScript: a named program of the game, callable from any code like a function.
#include <memory>
#include <string>

#include "script/Code_Main.h"

class CStream;

class CScript {
public:
    const std::string& Text() const { return s_text; }
    void SetText(std::string text) { s_text = std::move(text); }

    // The compiled code, nullptr until compiled.
    const CCode* Code() const { return s_code.get(); }

    // Frees the code, empties the text.
    void Clear();
    // Clears, then reads the record: Integer version 800 (another value gives
    // false) and the text as a String.
    bool LoadFromStream(CStream& s);
    // Makes the code from the text as a program and compiles it; false with
    // the compiler's error pending (the code is then dropped).
    bool Compile();

private:
    std::string s_text;
    std::unique_ptr<CCode> s_code;
};
