#include "platform/Platform_Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/Platform_File.h"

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

// Undoes Escape into `out`, or only checks the text when `out` is null.
bool Unescape(std::string_view text, std::string* out) {
    if (out) out->clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t pct = text.find('%', i);
        if (pct == std::string_view::npos) pct = text.size();
        if (out) out->append(text.substr(i, pct - i));
        if (pct == text.size()) break;
        if (pct + 2 >= text.size()) return false;
        int hi = HexDigit(text[pct + 1]), lo = HexDigit(text[pct + 2]);
        if (hi < 0 || lo < 0) return false;
        if (out) *out += static_cast<char>(hi * 16 + lo);
        i = pct + 3;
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

// The bytes of hex digits into `out`, or only a check when `out` is null.
bool FromHex(std::string_view text, std::string* out) {
    if (out) out->clear();
    if (text.size() % 2 != 0) return false;
    if (out) out->reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        if (out) *out += static_cast<char>(hi * 16 + lo);
    }
    return true;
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

// The store file mapped for reading; an empty text when there is no file.
// Throws when it exists but cannot be read.
class TStoreFile {
public:
    explicit TStoreFile(const std::string& path) {
        // Not waiting on a FIFO put in its place; anything but a regular file
        // is refused as unreadable.
        int fd = FS_OpenForReading(path);
        if (fd < 0) {
            if (errno == ENOENT) return;
            throw ERegistryError("Cannot read the registry store " + path + ": " + std::strerror(errno));
        }
        struct stat st;
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok && st.st_size > 0) {
            i_size = static_cast<std::size_t>(st.st_size);
            void* at = ::mmap(nullptr, i_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at == MAP_FAILED) ok = false;
            else i_data = static_cast<const char*>(at);
        }
        ::close(fd);
        if (!ok) throw ERegistryError("Cannot read the registry store " + path);
        i_exists = true;
        if (i_data) ::madvise(const_cast<char*>(i_data), i_size, MADV_SEQUENTIAL);
    }
    ~TStoreFile() {
        if (i_data) ::munmap(const_cast<char*>(i_data), i_size);
    }
    TStoreFile(const TStoreFile&) = delete;
    TStoreFile& operator=(const TStoreFile&) = delete;

    bool Exists() const { return i_exists; }
    std::string_view Text() const { return {i_data, i_data ? i_size : 0}; }
    // The first `c` (or `or_`) in [from, to), or `to`. Long stretches are
    // searched in pieces, and what lies behind is let go of (it is read
    // again, should it be needed).
    std::size_t Find(char c, std::size_t from, std::size_t to, char or_ = 0) {
        while (from < to) {
            Release(from);
            const std::size_t end = std::min(to, from + kPiece);
            const void* hit = std::memchr(i_data + from, c, end - from);
            const std::size_t at = hit ? static_cast<const char*>(hit) - i_data : end;
            const void* other = or_ ? std::memchr(i_data + from, or_, at - from) : nullptr;
            if (other) return static_cast<const char*>(other) - i_data;
            if (hit) return at;
            from = end;
        }
        return to;
    }
    // Reads the last field of a line from `from` to the line's end in one
    // pass: whether it holds a blank, and whether it is escaped text (or hex
    // digits, `hex`). The line's end (its '\n', or the end of the text).
    std::size_t Field(std::size_t from, bool hex, bool& blank, bool& valid) {
        const std::string_view text = Text();
        blank = false;
        valid = true;
        for (const std::size_t start = from; from < i_size;) {
            Release(from);
            std::size_t end = std::min(i_size, from + kPiece);
            // A piece of text never ends inside an escape; hex digits come in pairs.
            if (!hex && end < i_size && text[end - 1] == '%') end -= 1;
            else if (!hex && end < i_size && text[end - 2] == '%') end -= 2;
            else if (hex && end < i_size && (end - start) % 2) end -= 1;
            const void* nl = std::memchr(i_data + from, '\n', end - from);
            const std::size_t stop = nl ? static_cast<const char*>(nl) - i_data : end;
            const std::string_view piece = text.substr(from, stop - from);
            blank = blank || piece.find(' ') != std::string_view::npos;
            valid = valid && (hex ? FromHex(piece, nullptr) : Unescape(piece, nullptr));
            if (nl) return stop;
            from = end;
        }
        return i_size;
    }

private:
    static constexpr std::size_t kPiece = std::size_t(4) << 20;  // even, for hex digits

    // The text before `offset` is not looked at again for now: its pages go
    // (in steps of 16 MiB), so that a large store never stays in memory.
    void Release(std::size_t offset) {
        constexpr std::size_t kStep = std::size_t(16) << 20;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t upTo = offset / page * page;
        // Gone back (a second look at a line): what follows is read again.
        if (upTo < i_released) i_released = upTo;
        if (!i_data || upTo < i_released + kStep) return;
        ::madvise(const_cast<char*>(i_data) + i_released, upTo - i_released, MADV_DONTNEED);
        i_released = upTo;
    }

    const char* i_data = nullptr;
    std::size_t i_size = 0, i_released = 0;
    bool i_exists = false;
};

// Reads a store line by line. Every line is checked; each line that cannot be
// read goes to `damaged`, which may throw to stop the reading. The keys that
// `keep` (a folded path) asks for are kept with their values; the others have
// their value lines checked without a copy, and are kept with their path
// only when `listAll`. A store without its file is empty.
template <typename Keep, typename OnDamage>
TStore ReadLines(TStoreFile& file, Keep&& keep, OnDamage&& damaged, bool listAll) {
    TStore store;
    if (!file.Exists()) return store;
    const std::string_view content = file.Text();
    const std::size_t size = content.size();
    const std::string header = std::string(kHeader) + "\n", trailer = "\n" + std::string(kTrailer) + "\n";
    // The ends are looked at first: a store cut short is damaged before any of its lines.
    const bool unfinished = size > 0 && content.back() != '\n';
    const bool headed = content.substr(0, header.size()) == header || (unfinished && content == kHeader);
    const bool ended = !unfinished && size >= trailer.size() && content.substr(size - trailer.size()) == trailer;
    if (unfinished || !headed || !ended) {
        int lines = unfinished ? 1 : 0;
        for (std::size_t at = 0; (at = file.Find('\n', at, size)) < size; ++at) ++lines;
        if (unfinished) damaged(RDamage{lines, "unfinished line", std::nullopt});
        if (!headed) damaged(RDamage{1, "not a registry store", std::nullopt});
        if (!ended) damaged(RDamage{lines, "the store ends early", std::nullopt});
    }
    // The lines between the header and the trailer (or what is left of them:
    // an unfinished last line is not read).
    const std::size_t stop = ended ? size - trailer.size() + 1 : size;
    RStoreKey* current = nullptr;
    RStoreKey unlisted;  // stands for a key that is neither kept nor listed
    bool keeping = false;
    std::optional<std::string> owner;  // the folded path of `current`; nothing after a damaged key line
    bool lostKey = false;
    std::string a, b;
    int lineNo = 1;
    for (std::size_t at = file.Find('\n', 0, size) + 1; at < stop;) {
        ++lineNo;
        const std::size_t from = at;
        // Fields are separated by one blank; the first is one letter, the
        // kind. A key line has two fields, a value line three.
        const bool kinded =
            size - from >= 2 && content[from] != ' ' && content[from] != '\n' && content[from + 1] == ' ';
        const char kind = kinded ? content[from] : 0;
        // The end of the second field (a blank or the line's end), and the line's end.
        const std::size_t blank2 = kinded ? file.Find(' ', from + 2, size, '\n') : from;
        const bool threeFields = blank2 < size && content[blank2] == ' ';
        // The third field of a value line of a key that is not kept is read
        // once, as its line's end is looked for; it is checked, not copied.
        const bool check = threeFields && kind != 'K' && !keeping;
        bool blank3 = false, fieldGood = true;
        const std::size_t nl = check         ? file.Field(blank2 + 1, kind == 'B', blank3, fieldGood)
                               : threeFields ? file.Find('\n', blank2 + 1, size)
                               : blank2 < size && content[blank2] == '\n' ? blank2
                                                                          : file.Find('\n', from, size);
        if (nl == size) break;  // an unfinished last line is not read
        at = nl + 1;
        if (threeFields && !check) blank3 = file.Find(' ', blank2 + 1, nl) != nl;
        if (kind == 'K' && !threeFields) {
            if (!Unescape(content.substr(from + 2, nl - from - 2), &a)) {
                damaged(RDamage{lineNo, "bad key name", std::nullopt});
                current = nullptr;
                owner.reset();
                lostKey = true;
                continue;
            }
            a = NormalKey(a);
            owner = Fold(a);
            keeping = keep(*owner);
            current = &unlisted;
            if (keeping || listAll) {
                auto& key = store[*owner];
                if (key.path.empty()) key.path = a;
                current = &key;
            }
            lostKey = false;
            continue;
        }
        // A line that is no value line may have been a key line.
        if (!kinded || kind == 'K' || !threeFields || blank3) {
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
        const std::string_view name = content.substr(from + 2, blank2 - from - 2),
                               data = content.substr(blank2 + 1, nl - blank2 - 1);
        if (!Unescape(name, keeping ? &a : nullptr)) {
            damaged(RDamage{lineNo, "bad value name", owner});
            continue;
        }
        RRegistryValue value;
        bool good = true;
        switch (kind) {
        case 'S':
            good = keeping ? Unescape(data, &b) : fieldGood;
            if (good && keeping) value = RRegistryValue::String(std::move(b));
            else if (!good) damaged(RDamage{lineNo, "bad text", owner});
            break;
        case 'B':
            good = keeping ? FromHex(data, &b) : fieldGood;
            if (good && keeping) value = RRegistryValue::Binary(std::move(b));
            else if (!good) damaged(RDamage{lineNo, "bad binary value", owner});
            break;
        case 'D': {
            std::string_view number = data;
            while (number.size() > 1 && number[0] == '0') number.remove_prefix(1);
            std::string digits(number.substr(0, 24));
            char* end = nullptr;
            errno = 0;
            unsigned long long v = digits.empty() ? 0 : std::strtoull(digits.c_str(), &end, 10);
            good = !(digits.empty() || number.size() > digits.size() || digits[0] == '-' || *end != '\0' ||
                     errno != 0 || v > 0xFFFFFFFFull);
            if (good) value = RRegistryValue::DWord(static_cast<uint32_t>(v));
            else damaged(RDamage{lineNo, "bad number", owner});
            break;
        }
        default: good = false; damaged(RDamage{lineNo, "unknown value kind", owner});
        }
        if (!good || !keeping) continue;
        if (RStoreValue* old = FindValue(*current, a)) old->value = std::move(value);
        else current->values.push_back({a, std::move(value)});
    }
    return store;
}

// Throws at the first line that cannot be read.
auto ThrowAt(const std::string& path) {
    return [&path](const RDamage& d) { throw ERegistryError(DamageText(path, d.line, d.why)); };
}

// The whole store.
TStore Load(const std::string& path) {
    TStoreFile file(path);
    return ReadLines(
        file, [](const std::string&) { return true; }, ThrowAt(path), true);
}
// Every key without its values.
TStore LoadKeyNames(const std::string& path) {
    TStoreFile file(path);
    return ReadLines(
        file, [](const std::string&) { return false; }, ThrowAt(path), true);
}
// The one key (when it is there) with its values.
TStore LoadKey(const std::string& path, const std::string& folded) {
    TStoreFile file(path);
    return ReadLines(
        file, [&](const std::string& k) { return k == folded; }, ThrowAt(path), false);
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
    return KeyExistsIn(LoadKeyNames(Registry_StorePath(root)), key);
}

void Registry_CreateKey(TRegistryRoot root, const std::string& key) {
    std::string path = Registry_StorePath(root);
    TStoreLock lock(path);
    if (LoadKeyNames(path).count(Fold(NormalKey(key)))) return;
    TStore store = Load(path);
    CreateIn(store, key);
    SaveAtomic(path, store);
}

std::optional<RRegistryValue> Registry_ReadValue(TRegistryRoot root, const std::string& key, const std::string& name) {
    const std::string folded = Fold(NormalKey(key));
    TStore store = LoadKey(Registry_StorePath(root), folded);
    auto it = store.find(folded);
    if (it == store.end()) return std::nullopt;
    if (RStoreValue* v = FindValue(it->second, name)) return v->value;
    return std::nullopt;
}

namespace {
std::size_t BytesOf(const std::string& name, const RRegistryValue& value) {
    return name.size() + (value.kind == RRegistryValue::Kind::DWord ? 4 : value.data.size());
}
}  // namespace

void Registry_WriteValue(TRegistryRoot root, const std::string& key, const std::string& name,
                         const RRegistryValue& value) {
    const std::size_t bytes = BytesOf(name, value);
    if (bytes > kRegistryValueMax) throw ERegistryError(kRegistryValueTooLarge);
    std::string path = Registry_StorePath(root);
    TStoreLock lock(path);
    TStore store = Load(path);
    RStoreKey& entry = CreateIn(store, key);
    RStoreValue* old = FindValue(entry, name);
    std::size_t total = bytes;
    for (const RStoreValue& v : entry.values)
        if (&v != old) total += BytesOf(v.name, v.value);
    if (total > kRegistryKeyMax) throw ERegistryError(kRegistryKeyTooLarge);
    if (old) old->value = value;
    else entry.values.push_back({name, value});
    SaveAtomic(path, store);
}

RRegistryKeyRead Registry_SalvageKey(TRegistryRoot root, const std::string& key) {
    RRegistryKeyRead out;
    std::optional<TStoreFile> file;
    std::string path;
    try {
        path = Registry_StorePath(root);
        file.emplace(path);
    } catch (const ERegistryError& e) {
        out.complete = false;
        out.problem = e.what();
        return out;
    }
    if (!file->Exists()) return out;
    const std::string folded = Fold(NormalKey(key));
    TStore store = ReadLines(
        *file, [&](const std::string& k) { return k == folded; },
        [&](const RDamage& d) {
            if (out.problem.empty()) out.problem = DamageText(path, d.line, d.why);
            if (!d.key || *d.key == folded) out.complete = false;
        },
        false);
    auto it = store.find(folded);
    if (it == store.end()) return out;
    out.found = true;
    for (const RStoreValue& v : it->second.values) out.values.emplace_back(v.name, v.value);
    return out;
}
