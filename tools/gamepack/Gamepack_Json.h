#pragma once
// A small JSON reader for game descriptions: objects keep their key order,
// numbers are doubles, strings are UTF-8.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JMember;

class JValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JValue> items;     // Array
    std::vector<JMember> members;  // Object, in order

    bool IsNull() const { return kind == Kind::Null; }
    // The member of that key, nullptr when absent (objects only).
    const JValue* Find(std::string_view key) const;
    static const char* KindName(Kind k);
};

// A key and its value. A struct of its own rather than a pair: a pair may not
// hold the JValue that is still incomplete inside its own class.
struct JMember {
    std::string first;
    JValue second;
};

// A text that is not JSON: the message names line and column.
class EJsonSyntax : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a whole JSON text (one value, then only white space).
JValue Json_Parse(std::string_view text);
