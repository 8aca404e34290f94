#pragma once
// CScript: a named program of the game, callable from any code like a function.
#include <string>

class CStream;

class CScript {
public:
    const std::string& Text() const { return s_text; }
    void SetText(std::string text) { s_text = std::move(text); }

    // Empties the text.
    void Clear();
    // Clears, then reads the record: Integer version 800 (another value gives
    // false) and the text as a String.
    bool LoadFromStream(CStream& s);

private:
    std::string s_text;
};
