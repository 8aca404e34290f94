#include "platform/Platform_Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The store file, one line each:
//   REGISTRY 1
//   K <key path>
//   S <name> <text> | B <name> <hex bytes> | D <name> <decimal>
//   END
// Fields are separated by one blank; bytes up to the blank, "%" and DEL are
// written as %XX. Value lines belong to the K line above them.
constexpr const char* kHeader = "REGISTRY 1";
constexpr const char* kTrailer = "END";

struct RStoreValue {
    std::string name;
    RRegistryValue value;
};

struct RStoreKey {
    std::string path;                 // as first written
    std::vector<RStoreValue> values;  // in the order of their first write
};

using TStore = std::map<std::string, RStoreKey>;  // by folded path

std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string NormalKey(const std::string& key) {
    std::string out;
    std::size_t i = 0;
    while (i < key.size()) {
        std::size_t j = key.find('\\', i);
        if (j == std::string::npos) j = key.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(key, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

const char* RootName(TRegistryRoot root) {
    switch (root) {
    case TRegistryRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case TRegistryRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case TRegistryRoot::Users: return "HKEY_USERS";
    case TRegistryRoot::CurrentUser: break;
    }
    return "HKEY_CURRENT_USER";
}

std::string Escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string ToHex(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

bool FromHex(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::vector<std::string_view> SplitBlanks(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = line.find(' ', i);
        if (j == std::string_view::npos) {
            parts.push_back(line.substr(i));
            return parts;
        }
        parts.push_back(line.substr(i, j - i));
        i = j + 1;
    }
}

std::string DamageText(const std::string& path, int line, const std::string& why) {
    return "The registry store " + path + " is damaged (line " + std::to_string(line) + ": " + why +
           "); it is left as it is.";
}

RStoreValue* FindValue(RStoreKey& key, const std::string& name) {
    std::string folded = Fold(name);
    for (auto& v : key.values)
        if (Fold(v.name) == folded) return &v;
    return nullptr;
}

// A line that could not be read: its number, why, and the key it belongs to
// (its folded path), or nothing when that cannot be known (a damaged key line,
// a line after one, lines lost at the end).
struct RDamage {
    int line;
    std::string why;
    std::optional<std::string> key;
};

// Reads every line that can be read; each one that cannot goes to `damaged`,
// which may throw to stop the reading.
template <typename OnDamage>
TStore ParseLines(const std::string& content, OnDamage&& damaged) {
    TStore store;
    std::vector<std::string_view> lines;
    std::string_view rest(content);
    bool unfinished = false;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            unfinished = true;
            lines.push_back(rest);
            break;
        }
        lines.push_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    if (unfinished) damaged(RDamage{static_cast<int>(lines.size()), "unfinished line", std::nullopt});
    if (lines.empty() || lines[0] != kHeader) damaged(RDamage{1, "not a registry store", std::nullopt});
    const bool ended = !unfinished && lines.size() >= 2 && lines.back() == kTrailer;
    if (!ended) damaged(RDamage{static_cast<int>(lines.size()), "the store ends early", std::nullopt});
    const std::size_t last = unfinished ? lines.size() - 1 : ended ? lines.size() - 1 : lines.size();
    RStoreKey* current = nullptr;
    std::optional<std::string> owner;  // the folded path of `current`; nothing after a damaged key line
    bool lostKey = false;
    for (std::size_t n = 1; n < last; ++n) {
        int lineNo = static_cast<int>(n) + 1;
        auto parts = SplitBlanks(lines[n]);
        std::string a, b;
        if (parts[0] == "K" && parts.size() == 2) {
            if (!Unescape(parts[1], a)) {
                damaged(RDamage{lineNo, "bad key name", std::nullopt});
                current = nullptr;
                owner.reset();
                lostKey = true;
                continue;
            }
            a = NormalKey(a);
            owner = Fold(a);
            auto& key = store[*owner];
            if (key.path.empty()) key.path = a;
            current = &key;
            lostKey = false;
            continue;
        }
        // A line that is no value line may have been a key line.
        const bool valueLine = parts.size() == 3 && parts[0].size() == 1 && parts[0] != "K";
        if (!valueLine) {
            damaged(RDamage{lineNo, "unknown line", std::nullopt});
            current = nullptr;
            owner.reset();
            lostKey = true;
            continue;
        }
        if (!current) {
            // Before any key line it belongs to no key ("\\" is no folded key path).
            damaged(
                RDamage{lineNo, "a value outside any key", lostKey ? std::nullopt : std::optional<std::string>("\\")});
            continue;
        }
        if (!Unescape(parts[1], a)) {
            damaged(RDamage{lineNo, "bad value name", owner});
            continue;
        }
        RRegistryValue value;
        bool good = true;
        switch (parts[0][0]) {
        case 'S':
            good = Unescape(parts[2], b);
            if (good) value = RRegistryValue::String(b);
            else damaged(RDamage{lineNo, "bad text", owner});
            break;
        case 'B':
            good = FromHex(parts[2], b);
            if (good) value = RRegistryValue::Binary(b);
            else damaged(RDamage{lineNo, "bad binary value", owner});
            break;
        case 'D': {
            std::string digits(parts[2]);
            char* end = nullptr;
            errno = 0;
            unsigned long long v = digits.empty() ? 0 : std::strtoull(digits.c_str(), &end, 10);
            good = !(digits.empty() || digits[0] == '-' || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull);
            if (good) value = RRegistryValue::DWord(static_cast<uint32_t>(v));
            else damaged(RDamage{lineNo, "bad number", owner});
            break;
        }
        default: good = false; damaged(RDamage{lineNo, "unknown value kind", owner});
        }
        if (!good) continue;
        if (RStoreValue* old = FindValue(*current, a)) old->value = std::move(value);
        else current->values.push_back({a, std::move(value)});
    }
    return store;
}

TStore Parse(const std::string& path, const std::string& content) {
    return ParseLines(content, [&](const RDamage& d) { throw ERegistryError(DamageText(path, d.line, d.why)); });
}

std::string Format(const TStore& store) {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const auto& [folded, key] : store) {
        out << "K " << Escape(key.path) << '\n';
        for (const auto& v : key.values) {
            switch (v.value.kind) {
            case RRegistryValue::Kind::String:
                out << "S " << Escape(v.name) << ' ' << Escape(v.value.data) << '\n';
                break;
            case RRegistryValue::Kind::Binary:
                out << "B " << Escape(v.name) << ' ' << ToHex(v.value.data) << '\n';
                break;
            case RRegistryValue::Kind::DWord: out << "D " << Escape(v.name) << ' ' << v.value.dword << '\n'; break;
            }
        }
    }
    out << kTrailer << '\n';
    return out.str();
}

// The store file's text; nothing when there is no file. Throws when it
// exists but cannot be read.
std::optional<std::string> ReadStore(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw ERegistryError("Cannot read the registry store " + path + ": " + std::strerror(errno));
    }
    struct stat st;
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buf[65536];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) throw ERegistryError("Cannot read the registry store " + path);
    return text;
}

TStore Load(const std::string& path) {
    auto text = ReadStore(path);
    return text ? Parse(path, *text) : TStore{};
}

void SaveAtomic(const std::string& path, const TStore& store) {
    std::string text = Format(store);
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ERegistryError("Cannot write the registry store " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    int err = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw ERegistryError("Cannot write the registry store " + path + ": " + std::strerror(err));
    }
}

// Holds the root's advisory lock while a change reads and replaces the file.
class TStoreLock {
public:
    explicit TStoreLock(const std::string& path) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        i_fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (i_fd < 0) throw ERegistryError("Cannot lock the registry store " + path + ": " + std::strerror(errno));
        while (::flock(i_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TStoreLock() { ::close(i_fd); }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    int i_fd = -1;
};

bool KeyExistsIn(const TStore& store, const std::string& key) {
    std::string folded = Fold(NormalKey(key));
    if (folded.empty()) return true;
    auto it = store.lower_bound(folded);
    if (it == store.end()) return false;
    if (it->first == folded) return true;
    // a key below it: "folded\..." sorts right after "folded" and its siblings
    for (; it != store.end() && it->first.compare(0, folded.size(), folded) == 0; ++it)
        if (it->first.size() > folded.size() && it->first[folded.size()] == '\\') return true;
    return false;
}

RStoreKey& CreateIn(TStore& store, const std::string& key) {
    std::string path = NormalKey(key);
    auto& entry = store[Fold(path)];
    if (entry.path.empty()) entry.path = path;
    return entry;
}

}  // namespace

RRegistryValue RRegistryValue::String(std::string text) {
    RRegistryValue v;
    v.kind = Kind::String;
    v.data = std::move(text);
    return v;
}

RRegistryValue RRegistryValue::Binary(std::string bytes) {
    RRegistryValue v;
    v.kind = Kind::Binary;
    v.data = std::move(bytes);
    return v;
}

RRegistryValue RRegistryValue::DWord(uint32_t value) {
    RRegistryValue v;
    v.kind = Kind::DWord;
    v.dword = value;
    return v;
}

RRegistryValue RRegistryValue::Real(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return Binary(std::move(bytes));
}

std::optional<double> RRegistryValue::AsReal() const {
    if (kind != Kind::Binary || data.size() != 8) return std::nullopt;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(static_cast<unsigned char>(data[static_cast<std::size_t>(i)])) << (8 * i);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::string Registry_StorePath(TRegistryRoot root) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || !home[0]) throw ERegistryError("No home folder for the registry store");
        base = std::string(home) + "/.config";
    }
    return base + "/vantrel/registry/" + RootName(root);
}

bool Registry_KeyExists(TRegistryRoot root, const std::string& key) {
    return KeyExistsIn(Load(Registry_StorePath(root)), key);
}

void Registry_CreateKey(TRegistryRoot root, const std::string& key) {
    std::string path = Registry_StorePath(root);
    TStoreLock lock(path);
    TStore store = Load(path);
    if (store.count(Fold(NormalKey(key)))) return;
    CreateIn(store, key);
    SaveAtomic(path, store);
}

std::optional<RRegistryValue> Registry_ReadValue(TRegistryRoot root, const std::string& key, const std::string& name) {
    TStore store = Load(Registry_StorePath(root));
    auto it = store.find(Fold(NormalKey(key)));
    if (it == store.end()) return std::nullopt;
    if (RStoreValue* v = FindValue(it->second, name)) return v->value;
    return std::nullopt;
}

void Registry_WriteValue(TRegistryRoot root, const std::string& key, const std::string& name,
                         const RRegistryValue& value) {
    std::string path = Registry_StorePath(root);
    TStoreLock lock(path);
    TStore store = Load(path);
    RStoreKey& entry = CreateIn(store, key);
    if (RStoreValue* old = FindValue(entry, name)) old->value = value;
    else entry.values.push_back({name, value});
    SaveAtomic(path, store);
}

RRegistryKeyRead Registry_SalvageKey(TRegistryRoot root, const std::string& key) {
    RRegistryKeyRead out;
    std::optional<std::string> text;
    std::string path;
    try {
        path = Registry_StorePath(root);
        text = ReadStore(path);
    } catch (const ERegistryError& e) {
        out.complete = false;
        out.problem = e.what();
        return out;
    }
    if (!text) return out;
    const std::string folded = Fold(NormalKey(key));
    TStore store = ParseLines(*text, [&](const RDamage& d) {
        if (out.problem.empty()) out.problem = DamageText(path, d.line, d.why);
        if (!d.key || *d.key == folded) out.complete = false;
    });
    auto it = store.find(folded);
    if (it == store.end()) return out;
    out.found = true;
    for (const RStoreValue& v : it->second.values) out.values.emplace_back(v.name, v.value);
    return out;
}
