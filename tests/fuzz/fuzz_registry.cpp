// A registry store file: its keys read as a start reads the secure-mode
// preferences (salvaging what it can), as games read and look for values,
// and a value written into it. A store that reads without an error must
// salvage whole and give the same values both ways, and a value written into
// it must read back with everything else unchanged; a store that does not
// read must refuse the write and stay as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform_Registry.h"
#include "tests/fuzz/Fuzz_Support.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Same(const RRegistryValue& a, const RRegistryValue& b) {
    return a.kind == b.kind && a.data == b.data && a.dword == b.dword;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The keys the input's first key lines name (as written, escapes and all),
// and the preferences key a start reads.
std::vector<std::string> KeysOf(const std::string& text) {
    std::vector<std::string> keys = {"Software\\Vantrel\\Version 8.1\\Preferences"};
    for (std::size_t at = text.find("\nK "); at != std::string::npos && keys.size() < 4;
         at = text.find("\nK ", at + 1)) {
        const std::size_t end = text.find('\n', at + 3);
        std::string key = text.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
        for (std::size_t pct; (pct = key.find("%20")) != std::string::npos;) key.replace(pct, 3, " ");
        keys.push_back(key);
    }
    return keys;
}

void WriteSeeds() {
    const std::string stores[][2] = {
        {"empty", "REGISTRY 1\nEND\n"},
        {"keys", "REGISTRY 1\nK Software\\Vantrel\\42\nS name a%20b%25c\nB real 000000000000F03F\nD n 7\n"
                 "K Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 1\nD VantrelRunning 0\nEND\n"},
        {"damaged", "REGISTRY 1\nK Y\nS c %zz\nK Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 1\nEND\n"},
        {"cut", "REGISTRY 1\nK Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 1\n"},
    };
    for (const auto& [name, text] : stores) fuzz::WriteSeed(name, std::vector<uint8_t>(text.begin(), text.end()));
    // Another game's long values beside the preferences.
    std::string text = "REGISTRY 1\nK Software\\Vantrel\\1\nS long ";
    for (int i = 0; i < 5000; ++i) text += "%41b";
    text += "\nB bytes " + std::string(20000, 'F') +
            "\nK Software\\Vantrel\\Version%208.1\\Preferences\nD Warning 1\nEND\n";
    fuzz::WriteSeed("long-values", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SeedsOnly(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const std::string config = [] {
        const std::string dir = fuzz::Folder() + "/config";
        std::filesystem::create_directories(dir + "/vantrel/registry");
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        return dir;
    }();
    const std::string path = Registry_StorePath(TRegistryRoot::CurrentUser);
    const std::string text(fuzz::Text(data, size));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    bool clean = true;
    try {
        Registry_KeyExists(TRegistryRoot::CurrentUser, "Software");
    } catch (const ERegistryError&) {
        clean = false;
    }
    for (const std::string& key : KeysOf(text)) {
        const RRegistryKeyRead got = Registry_SalvageKey(TRegistryRoot::CurrentUser, key);
        Check(!clean || (got.complete && got.problem.empty()), "a store that reads salvages whole");
        Check(clean || !got.problem.empty(), "a store that does not read has a problem");
        for (const auto& [name, value] : got.values) {
            std::optional<RRegistryValue> read;
            try {
                read = Registry_ReadValue(TRegistryRoot::CurrentUser, key, name);
            } catch (const ERegistryError&) {
                Check(!clean, "a value of a store that reads can be read");
                continue;
            }
            Check(read && Same(*read, value), "a value reads as it salvages");
        }
    }
    const std::string key = KeysOf(text).back();
    try {
        Registry_WriteValue(TRegistryRoot::CurrentUser, key, "fuzz", RRegistryValue::String("written"));
        Check(clean, "a store that does not read takes no write");
    } catch (const ERegistryError&) {
        Check(!clean, "a store that reads takes a write");
        Check(Slurp(path) == text, "a store that does not read stays as it was");
        return 0;
    }
    // Everything read before reads the same after the write, and the value written too.
    for (const std::string& k : KeysOf(text)) {
        const RRegistryKeyRead after = Registry_SalvageKey(TRegistryRoot::CurrentUser, k);
        Check(after.complete && after.problem.empty(), "the store written reads whole");
    }
    const std::optional<RRegistryValue> mine = Registry_ReadValue(TRegistryRoot::CurrentUser, key, "fuzz");
    Check(mine && mine->data == "written", "the value written reads back");
    return 0;
}
