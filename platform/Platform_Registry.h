#pragma once
// The registry: a file-backed store of keys and values that stands in for the
// Windows registry. Each root is one file,
//   $XDG_CONFIG_HOME/vantrel/registry/<root>   (default ~/.config/vantrel/...).
// Key paths use "\" between their parts (a leading or trailing "\" is
// ignored); key paths and value names compare without regard to ASCII case
// and keep the spelling of their first write. A key exists when it was created
// or when a key below it exists.
//
// Every call reads the root's file afresh, so several runs may share it; a
// change reads, edits and replaces the file under an advisory lock, writing a
// temporary file and renaming it over the old one, so that a crash never
// leaves a half-written store. A store file that does not parse is never
// reset or overwritten: every call on that root throws ERegistryError. A read
// keeps only the key it asks for, so its memory does not grow with the store.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform_Exception.h"

enum class TRegistryRoot { CurrentUser, LocalMachine, ClassesRoot, Users };

// A damaged store file, or a store that cannot be read or written.
class ERegistryError : public Exception {
public:
    explicit ERegistryError(const std::string& message) : Exception(message) {}
};

struct RRegistryValue {
    enum class Kind { String, Binary, DWord };
    Kind kind = Kind::String;
    std::string data;    // String: the UTF-8 text; Binary: the raw bytes
    uint32_t dword = 0;  // DWord: the 32-bit number

    static RRegistryValue String(std::string text);
    static RRegistryValue Binary(std::string bytes);
    static RRegistryValue DWord(uint32_t value);
    static RRegistryValue Real(double value);  // 8 bytes, IEEE 754, little-endian
    // The real of an 8-byte binary value; nothing for any other value.
    std::optional<double> AsReal() const;
};

// The most bytes of one value (its name and its text or bytes; a number
// counts 4) and of all the values of one key together: a write beyond them
// throws ERegistryError with the text beside it and changes nothing.
constexpr std::size_t kRegistryValueMax = std::size_t(1) << 20;
constexpr const char* kRegistryValueTooLarge = "Registry value is too large (more than 1048576 bytes).";
constexpr std::size_t kRegistryKeyMax = std::size_t(16) << 20;
constexpr const char* kRegistryKeyTooLarge = "Registry key is too large (more than 16777216 bytes in its values).";

// The file that holds the root's keys.
std::string Registry_StorePath(TRegistryRoot root);

bool Registry_KeyExists(TRegistryRoot root, const std::string& key);
// Creates the key when it does not exist yet.
void Registry_CreateKey(TRegistryRoot root, const std::string& key);
// The value of that name under the key; nothing when the key or value is missing.
std::optional<RRegistryValue> Registry_ReadValue(TRegistryRoot root, const std::string& key, const std::string& name);
// Stores the value under the key, creating the key when missing (within the
// bounds above).
void Registry_WriteValue(TRegistryRoot root, const std::string& key, const std::string& name,
                         const RRegistryValue& value);

// What could be read of one key from a store that may be damaged.
struct RRegistryKeyRead {
    bool found = false;                                          // the key's line was read
    bool complete = true;                                        // no line that could not be read may belong to the key
    std::vector<std::pair<std::string, RRegistryValue>> values;  // its values that could be read, by name
    std::string
        problem;  // why the store could not be read in full (the text the other calls throw); empty when it could
};
// Reads the key from every line of the store that can be read; never throws.
// A store that cannot be read at all gives complete false and no values.
RRegistryKeyRead Registry_SalvageKey(TRegistryRoot root, const std::string& key);
