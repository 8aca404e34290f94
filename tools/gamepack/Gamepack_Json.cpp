/*
 * Turns JSON text into a JValue tree by recursive descent. Json_Parse builds a JParser over the
 * text and calls ParseDocument, which parses one value and then allows only white space after it.
 * ParseValue looks at the first non-space character and hands off to the object, array, string,
 * literal or number branch, calling itself for nested values with a depth one higher per level.
 * The only state is the read position p_pos, which every helper moves forward. Any error throws
 * EJsonSyntax with the line and column of that position.
 */
#include "tools/gamepack/Gamepack_Json.h"

#include <cmath>
#include <cstdlib>

// Searches the members linearly and returns the first match. A value that is not an object has no
// members, so it always yields nullptr. The parser rejects duplicate keys, so in a parsed object
// the first match is the only one.
const JValue* JValue::Find(std::string_view key) const {
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

// Each name carries its article so it reads inside a sentence. "?" is returned only for a value
// outside the enumeration.
const char* JValue::KindName(Kind k) {
    switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
    }
    return "?";
}

namespace {

class JParser {
public:
    explicit JParser(std::string_view t) : p_text(t) {}

    // Trailing text fails here. For "1 2", the parse stops after the 1, SkipSpace moves to index
    // 2, and 2 is not the size 3, so the error is reported at column 3.
    JValue ParseDocument() {
        JValue v = ParseValue(0);
        SkipSpace();
        if (p_pos != p_text.size()) Fail("unexpected text after the value");
        return v;
    }

private:
    std::string_view p_text;
    // Index of the next unread character. Every helper checks bounds before moving it, so it never
    // exceeds p_text.size().
    std::size_t p_pos = 0;

    [[noreturn]] void Fail(const std::string& message) const {
        int line = 1, col = 1;
        for (std::size_t i = 0; i < p_pos && i < p_text.size(); ++i) {
            if (p_text[i] == '\n') ++line, col = 1;
            else ++col;
        }
        throw EJsonSyntax("line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + message);
    }

    // Skips only the four JSON white-space characters. Any other byte, such as a form feed, stops
    // the scan and is then reported as unexpected.
    void SkipSpace() {
        while (p_pos < p_text.size() &&
               (p_text[p_pos] == ' ' || p_text[p_pos] == '\t' || p_text[p_pos] == '\n' || p_text[p_pos] == '\r'))
            ++p_pos;
    }

    // Advances only on a full match. substr clips at the end of the text, so a word that would run
    // past the end simply fails to match.
    bool Consume(std::string_view word) {
        if (p_text.substr(p_pos, word.size()) != word) return false;
        p_pos += word.size();
        return true;
    }

    // A depth above 200 fails, which bounds the recursion on deeply nested input.
    JValue ParseValue(int depth) {
        if (depth > 200) Fail("nested too deeply");
        SkipSpace();
        if (p_pos >= p_text.size()) Fail("a value was expected");
        JValue v;
        char c = p_text[p_pos];
        if (c == '{') {
            v.kind = JValue::Kind::Object;
            ++p_pos;
            SkipSpace();
            // An empty object is handled before the loop, because the loop demands a key first and
            // would reject "{}".
            if (p_pos < p_text.size() && p_text[p_pos] == '}') {
                ++p_pos;
                return v;
            }
            while (true) {
                SkipSpace();
                if (p_pos >= p_text.size() || p_text[p_pos] != '"') Fail("a key in double quotes was expected");
                std::string key = ParseString();
                // Each key is checked against the members read so far, so an object of n keys
                // costs on the order of n squared comparisons.
                if (v.Find(key)) Fail("the key \"" + key + "\" appears twice");
                SkipSpace();
                if (!Consume(":")) Fail("':' was expected");
                JValue member = ParseValue(depth + 1);
                v.members.push_back({std::move(key), std::move(member)});
                SkipSpace();
                if (Consume(",")) continue;
                if (Consume("}")) return v;
                Fail("',' or '}' was expected");
            }
        }
        if (c == '[') {
            v.kind = JValue::Kind::Array;
            ++p_pos;
            SkipSpace();
            // "[]" is handled before the loop. A trailing comma, as in "[1,]", sends ']' to
            // ParseValue, which fails with "a value was expected".
            if (Consume("]")) return v;
            while (true) {
                v.items.push_back(ParseValue(depth + 1));
                SkipSpace();
                if (Consume(",")) continue;
                if (Consume("]")) return v;
                Fail("',' or ']' was expected");
            }
        }
        if (c == '"') {
            v.kind = JValue::Kind::String;
            v.text = ParseString();
            return v;
        }
        if (Consume("true")) {
            v.kind = JValue::Kind::Bool;
            v.boolean = true;
            return v;
        }
        if (Consume("false")) {
            v.kind = JValue::Kind::Bool;
            return v;
        }
        // The default-constructed v is already Kind::Null.
        if (Consume("null")) return v;
        // Only '-' or a digit can start a number, so "+1" and ".5" reach the failure below.
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JValue::Kind::Number;
            v.number = ParseNumber();
            return v;
        }
        Fail("a value was expected");
    }

    // Checks the JSON number grammar by moving p_pos, then converts exactly that span. A leading
    // zero is taken alone: for "012" it stops after the 0, and the caller then fails on the
    // leftover "12".
    double ParseNumber() {
        std::size_t start = p_pos;
        auto digits = [&] {
            std::size_t d = p_pos;
            while (p_pos < p_text.size() && p_text[p_pos] >= '0' && p_text[p_pos] <= '9') ++p_pos;
            return p_pos > d;
        };
        Consume("-");
        if (Consume("0")) {
        } else if (!digits()) {
            Fail("a number was expected");
        }
        // "1." fails here, because a dot must be followed by at least one digit.
        if (Consume(".") && !digits()) Fail("digits were expected after '.'");
        if (p_pos < p_text.size() && (p_text[p_pos] == 'e' || p_text[p_pos] == 'E')) {
            ++p_pos;
            if (!Consume("+")) Consume("-");
            if (!digits()) Fail("digits were expected in the exponent");
        }
        // The text is copied into a std::string because strtod needs a terminated string, and the
        // view does not end at the number.
        std::string num(p_text.substr(start, p_pos - start));
        double d = std::strtod(num.c_str(), nullptr);
        // An overflow such as "1e400" becomes infinity and fails. An underflow gives a finite
        // result and passes.
        if (!std::isfinite(d)) Fail("the number is out of range");
        return d;
    }

    // Reads exactly four hex digits of either case into a value from 0 to 0xFFFF. For example,
    // "00e9" gives 0xE9.
    unsigned Hex4() {
        if (p_pos + 4 > p_text.size()) Fail("four hexadecimal digits were expected");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = p_text[p_pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else Fail("four hexadecimal digits were expected");
        }
        return v;
    }

    // Writes one to four bytes depending on the range. For example, 0xE9, being below 0x800, takes
    // two bytes: 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    static void PutUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    // Called with p_pos on the opening quote. It returns the decoded text and leaves p_pos just
    // past the closing quote. Unescaped bytes are copied as they are, so UTF-8 input passes
    // through unchanged.
    std::string ParseString() {
        ++p_pos;  // the opening quote
        std::string out;
        while (true) {
            if (p_pos >= p_text.size()) Fail("the string does not end");
            char c = p_text[p_pos++];
            if (c == '"') return out;
            // The cast matters because char may be signed. Without it, bytes from 0x80 up would
            // compare as negative and be rejected along with the control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("a control character inside a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_pos >= p_text.size()) Fail("the string does not end");
            char e = p_text[p_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = Hex4();
                if (cp >= 0xD800 && cp < 0xDC00) {
                    if (!Consume("\\u")) Fail("a low surrogate was expected");
                    unsigned lo = Hex4();
                    if (lo < 0xDC00 || lo >= 0xE000) Fail("a low surrogate was expected");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    // A low surrogate with no high surrogate before it is rejected.
                    Fail("a lone low surrogate");
                }
                PutUtf8(out, cp);
                break;
            }
            default: Fail(std::string("unknown escape \\") + e);
            }
        }
    }
};

}  // namespace

JValue Json_Parse(std::string_view text) { return JParser(text).ParseDocument(); }
