// The file family's second half: programs, parameters and environment, the
// registry, ini files and disks.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "builtins/Function_File.h"
#include "core/Runner_Form.h"
#include "core/Support_File.h"
#include "platform/Platform_Ini.h"
#include "platform/Platform_Registry.h"
#include "platform/Platform_System.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"

namespace fs = std::filesystem;

namespace {

// Every report in this file goes through this one call to Error_Runtime, always with false as the
// second argument.
void Report(const std::string& message) { Error_Runtime(message, false); }

// --- programs, parameters, environment ---

// The program's command line is split into arguments by the Windows rules
// and started without a shell, so the argument text reaches the program as
// it stands and never a command interpreter.
void F_execute_program(CInstance*, CInstance*, int, RValue* args, RValue&) {
    const std::string& prog = args[0].str;
    // Secure mode refuses before any name mapping or process start. The message shows the name as
    // the script gave it, not the mapped one.
    if (SecureMode) return Report("In Secure mode you cannot execute program " + prog);
    // The name is mapped through File_MapName, the second script argument is the argument text,
    // and the truth of the third sets the last flag. A failed start is reported, and the script
    // gets no value back.
    if (!File_ExecuteProgram(File_MapName(prog), args[1].str, "", Value_IsTrue(args[2])))
        Report("Cannot execute " + prog);
}

// An address begins with a scheme of two or more characters and a colon
// ("http:", "mailto:"); a drive letter and its colon is none.
bool IsAddress(std::string_view s) {
    std::size_t colon = s.find(':');
    // The colon < 2 test rejects drive letters: in "C:\game" the colon sits at index 1. "1ab:x"
    // fails because its first character is not a letter, and text with no colon fails at once.
    if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The executable of that bare name in a folder of PATH; empty when none.
std::string ProgramOnPath(const std::string& name) {
    // An unset PATH becomes empty, and the loop below still visits that empty string once, as the
    // current folder.
    std::string path = System_GetEnv("PATH").value_or("");
    // The loop runs while at <= size so that a trailing separator still yields one last empty
    // entry. It ends when end + 1 steps past the string.
    for (std::size_t at = 0; at <= path.size();) {
        // Entries are split on ':'. For the last entry, find returns npos, and min clamps that to
        // the end of the string.
        std::size_t end = std::min(path.find(':', at), path.size());
        // An empty entry, as in "a::b" or a leading ':', stands for ".". With PATH
        // "/usr/bin::/bin" and name "tool", the candidates are "/usr/bin/tool", "./tool" and
        // "/bin/tool", tried in that order.
        fs::path candidate = fs::path(end > at ? path.substr(at, end - at) : ".") / name;
        std::error_code ec;
        auto st = fs::status(candidate, ec);
        constexpr auto kExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        // The first regular file with any execute bit (owner, group or others) is taken. A status
        // error, a folder or a non-executable file moves on to the next entry.
        if (!ec && fs::is_regular_file(st) && (st.permissions() & kExec) != fs::perms::none) return candidate.string();
        at = end + 1;
    }
    return "";
}

// A program is started as above; a document or address goes to the desktop's
// opener as one argument. A target that is neither an address nor an
// existing file or program cannot be opened.
void F_execute_shell(CInstance*, CInstance*, int, RValue* args, RValue&) {
    const std::string& prog = args[0].str;
    if (SecureMode) return Report("In Secure mode you cannot execute program " + prog);
    std::string target = prog;
    // An address goes on unmapped and unchecked; any other target must name something that exists.
    if (!IsAddress(prog)) {
        target = File_MapName(prog);
        std::error_code ec;
        // An empty name skips the probe. With an error_code, fs::exists answers false instead of
        // throwing.
        if (prog.empty() || !fs::exists(target, ec)) {
            // Only a bare name is looked up on PATH. A missing "bin/tool" or an empty name leaves
            // the target empty, and the call is reported.
            target = File_HasFolderPart(prog) || prog.empty() ? "" : ProgramOnPath(prog);
            if (target.empty()) return Report("Cannot execute " + prog);
        }
    }
    // The chosen target goes to File_ExecuteShell, with the second script argument as its argument
    // text.
    if (!File_ExecuteShell(target, args[1].str, "")) Report("Cannot execute " + prog);
}

void F_parameter_count(CInstance*, CInstance*, int, RValue*, RValue& result) {
    const auto& argv = System_Args();
    // The first entry is the program itself, so it is not counted: three entries give 2. An empty
    // list gives 0 instead of wrapping the unsigned subtraction.
    result.SetReal(argv.empty() ? 0 : static_cast<double>(argv.size() - 1));
}

void F_parameter_string(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    const auto& argv = System_Args();
    int64_t n = Value_RoundInt64(args[0].val);
    // The result is preset to empty, so a negative index or one past the end (3 with three
    // entries) answers "".
    result.SetString("");
    // Index 0 answers System_ExePath rather than the first entry of the list.
    if (n == 0) return result.SetString(System_ExePath());
    if (n > 0 && static_cast<uint64_t>(n) < argv.size()) result.SetString(argv[static_cast<std::size_t>(n)]);
}

void F_environment_get_variable(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    // A missing variable reads as "", the same answer as a variable set to empty.
    result.SetString(System_GetEnv(args[0].str).value_or(""));
}

// --- registry ---

TRegistryRoot g_root = TRegistryRoot::CurrentUser;

// A store that cannot be read or written (a damaged file) is reported; nothing else of the call happens.
template <typename F>
void Guard(F&& f) {
    try {
        // Only ERegistryError is caught, and its text becomes a runtime report. On that path the
        // result keeps whatever the caller set before the call.
        f();
    } catch (const ERegistryError& e) {
        Report(e.what());
    }
}

void ReadString(TRegistryRoot root, const std::string& key, const std::string& name, RValue& result) {
    // This is set before the guard, so a missing value, a value of another kind and a store error
    // all answer "".
    result.SetString("");
    Guard([&] {
        auto v = Registry_ReadValue(root, key, name);
        // Only a value of string kind counts; a real stored under that name reads as "".
        if (v && v->kind == RRegistryValue::Kind::String) result.SetString(v->data);
    });
}

void ReadReal(TRegistryRoot root, const std::string& key, const std::string& name, RValue& result) {
    Guard([&] {
        auto v = Registry_ReadValue(root, key, name);
        // The result is not preset here. A missing value or a store error leaves the RValue as it
        // arrived, and a value with no real form reads as 0.
        if (v) result.SetReal(v->AsReal().value_or(0));
    });
}

void F_registry_write_string(CInstance*, CInstance*, int, RValue* args, RValue&) {
    Guard([&] {
        // The plain writers always use the current-user root and the game's own key, whatever
        // g_root holds. That is why they need no secure-mode check.
        Registry_WriteValue(TRegistryRoot::CurrentUser, File_GameRegistryKey(), args[0].str,
                            RRegistryValue::String(args[1].str));
    });
}

void F_registry_write_real(CInstance*, CInstance*, int, RValue* args, RValue&) {
    Guard([&] {
        // A real is stored as a real-kind value, which ReadReal later turns back through AsReal.
        Registry_WriteValue(TRegistryRoot::CurrentUser, File_GameRegistryKey(), args[0].str,
                            RRegistryValue::Real(args[1].val));
    });
}

void F_registry_read_string(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    ReadString(TRegistryRoot::CurrentUser, File_GameRegistryKey(), args[0].str, result);
}

void F_registry_read_real(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    ReadReal(TRegistryRoot::CurrentUser, File_GameRegistryKey(), args[0].str, result);
}

void F_registry_exists(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    Guard([&] {
        // The game's key is created before the lookup, so asking leaves that key in the store. The
        // answer is 1 only when the named value exists.
        Registry_CreateKey(TRegistryRoot::CurrentUser, File_GameRegistryKey());
        result.SetReal(Registry_ReadValue(TRegistryRoot::CurrentUser, File_GameRegistryKey(), args[0].str) ? 1 : 0);
    });
}

void F_registry_write_string_ext(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // The _ext writers may target any key under the chosen root, so secure mode refuses them. The
    // message names the key.
    if (SecureMode) return Report("In Secure mode you cannot write registry entries in " + args[0].str);
    // These writes use g_root as last set by registry_set_root, which starts out as the current
    // user.
    Guard([&] { Registry_WriteValue(g_root, args[0].str, args[1].str, RRegistryValue::String(args[2].str)); });
}

void F_registry_write_real_ext(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (SecureMode) return Report("In Secure mode you cannot write registry entries in " + args[0].str);
    Guard([&] { Registry_WriteValue(g_root, args[0].str, args[1].str, RRegistryValue::Real(args[2].val)); });
}

void F_registry_read_string_ext(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    // The _ext readers have no secure-mode check and read under g_root.
    ReadString(g_root, args[0].str, args[1].str, result);
}

void F_registry_read_real_ext(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    ReadReal(g_root, args[0].str, args[1].str, result);
}

void F_registry_exists_ext(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    Guard([&] {
        // Opening the key makes it, except in secure mode, which writes nothing outside the game's key.
        if (!SecureMode) Registry_CreateKey(g_root, args[0].str);
        result.SetReal(Registry_ReadValue(g_root, args[0].str, args[1].str) ? 1 : 0);
    });
}

void F_registry_set_root(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // The argument is rounded. 1, 2 and 3 pick the roots listed; 0 and any other number, such as 7
    // or -1, fall back to the current user.
    switch (Value_RoundInt64(args[0].val)) {
    case 1: g_root = TRegistryRoot::LocalMachine; break;
    case 2: g_root = TRegistryRoot::ClassesRoot; break;
    case 3: g_root = TRegistryRoot::Users; break;
    default: g_root = TRegistryRoot::CurrentUser; break;
    }
}

// --- ini file: one open at a time, every change written at once ---

struct ROpenIni {
    // These are the parsed contents, edited in memory by the writers and turned back into text by
    // SaveIni.
    TIniFile ini;
    // MayChange checks this unmapped name in secure mode, and the messages show it.
    std::string name;  // as the game gave it
    // This is the mapped name, where the file is loaded from and saved to.
    std::string path;
    // Changed sets this, and only a successful write clears it. After a failed write, the next
    // change or the close tries again.
    bool dirty = false;  // a change that could not be written yet
};
// At most one file is open at a time. Null means none is open, and every reader and writer checks
// for that first.
std::unique_ptr<ROpenIni> g_ini;

void SaveIni() {
    // A clean file is never written, so opening and closing a file without changing it leaves the
    // disk as it was and creates nothing.
    if (!g_ini->dirty) return;
    const std::string text = g_ini->ini.Text();
    // The whole text is rewritten each time. If the write fails, dirty stays set.
    if (File_WriteFile(g_ini->path, text.data(), text.size())) g_ini->dirty = false;
}

void CloseIni() {
    if (!g_ini) return;
    // A change still pending gets one last write attempt before the object is released.
    SaveIni();
    g_ini.reset();
}

// The writers' checks: an open file, and in secure mode one in the game's folder.
bool MayChange(const char* undefined) {
    if (!g_ini) {
        // The message comes from the caller, so writers and deleters report different text.
        Report(undefined);
        return false;
    }
    // The file is judged by its unmapped name. The secure-mode message is handed to File_MayWrite
    // for it to use.
    return File_MayWrite(g_ini->name, "In secure mode you cannot write file " + g_ini->name);
}

void Changed(bool changed) {
    // An edit that changed nothing, such as deleting a missing key, neither marks the file nor
    // writes it.
    if (!changed) return;
    // Dirty has to be set before SaveIni, because SaveIni skips clean files.
    g_ini->dirty = true;
    SaveIni();
}

constexpr const char* kUndefinedRead = "Trying to read from undefined INI file";

void F_ini_open(CInstance*, CInstance*, int, RValue* args, RValue&) {
    // Any open file is saved and closed first, so opening a second file ends the first.
    CloseIni();
    g_ini = std::make_unique<ROpenIni>();
    g_ini->name = args[0].str;
    g_ini->path = File_MapName(args[0].str);
    std::error_code ec;
    // A missing path or a folder leaves the contents empty. The first change then tries to write a
    // new file at that path.
    if (fs::is_regular_file(g_ini->path, ec)) g_ini->ini.LoadFromFile(g_ini->path);
}

void F_ini_close(CInstance*, CInstance*, int, RValue*, RValue&) { CloseIni(); }

void F_ini_read_string(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    if (!g_ini) return Report(kUndefinedRead);
    // A missing section or key answers the third argument unchanged.
    result.SetString(g_ini->ini.Read(args[0].str, args[1].str).value_or(args[2].str));
}

void F_ini_read_real(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    if (!g_ini) return Report(kUndefinedRead);
    auto text = g_ini->ini.Read(args[0].str, args[1].str);
    // A missing key does not return the default directly. The default is formatted with
    // File_IniRealText and parsed back, so it takes the same text route as a stored value.
    result.SetReal(File_IniReadReal(text ? *text : File_IniRealText(args[2].val, Ini_LocaleDecimalSeparator())));
}

void F_ini_write_string(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (!MayChange("Trying to write to undefined INI file")) return;
    Changed(g_ini->ini.Write(args[0].str, args[1].str, args[2].str));
}

void F_ini_write_real(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (!MayChange("Trying to write to undefined INI file")) return;
    // Reals are stored as text with the locale's decimal separator. File_IniReadReal accepts
    // either '.' or ',', so files written under another locale still read back.
    Changed(g_ini->ini.Write(args[0].str, args[1].str, File_IniRealText(args[2].val, Ini_LocaleDecimalSeparator())));
}

void F_ini_key_exists(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    if (!g_ini) return Report(kUndefinedRead);
    // The answer is 1 or 0.
    result.SetReal(g_ini->ini.KeyExists(args[0].str, args[1].str) ? 1 : 0);
}

void F_ini_section_exists(CInstance*, CInstance*, int, RValue* args, RValue& result) {
    if (!g_ini) return Report(kUndefinedRead);
    result.SetReal(g_ini->ini.SectionExists(args[0].str) ? 1 : 0);
}

void F_ini_key_delete(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (!MayChange("Trying to change undefined INI file")) return;
    // Deleting through a closed file reports the "change" message; deleting an absent key writes
    // nothing.
    Changed(g_ini->ini.DeleteKey(args[0].str, args[1].str));
}

void F_ini_section_delete(CInstance*, CInstance*, int, RValue* args, RValue&) {
    if (!MayChange("Trying to change undefined INI file")) return;
    Changed(g_ini->ini.EraseSection(args[0].str));
}

// --- disks ---

// The folder whose file system stands for the drive: the current directory
// for no drive and for "C" (the game's own drive), the root for "/"; nothing
// for any other letter.
std::optional<fs::path> DriveFolder(int argc, RValue* args) {
    // No argument, a non-string argument and an empty string all measure the current directory.
    if (argc < 1 || !args[0].IsString() || args[0].str.empty()) return fs::path(".");
    char drive = args[0].str[0];
    // Only the first character counts, upper-cased, so "c", "C" and "C:\" all pick the same
    // folder.
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
    if (drive == 'C') return fs::path(".");
    // Either slash picks the file-system root.
    if (drive == '/' || drive == '\\') return fs::path("/");
    // Any other letter, such as "D", has no folder, and the callers answer -1.
    return std::nullopt;
}

void F_disk_free(CInstance*, CInstance*, int argc, RValue* args, RValue& result) {
    // The -1 preset is the answer for an unknown drive and for a failed query alike.
    result.SetReal(-1);
    auto folder = DriveFolder(argc, args);
    std::error_code ec;
    if (!folder) return;
    auto info = fs::space(*folder, ec);
    // With an error_code, fs::space does not throw. The available field is the space open to an
    // unprivileged process, which can be less than the free space.
    if (!ec) result.SetReal(static_cast<double>(info.available));
}

void F_disk_size(CInstance*, CInstance*, int argc, RValue* args, RValue& result) {
    result.SetReal(-1);
    auto folder = DriveFolder(argc, args);
    std::error_code ec;
    if (!folder) return;
    auto info = fs::space(*folder, ec);
    // The capacity field is the total size of the file system that holds the folder.
    if (!ec) result.SetReal(static_cast<double>(info.capacity));
}

struct RRow {
    const char* name;
    TRoutine routine;
    // This is the argument count each function is registered with. The disk rows give -1 and read
    // argc themselves, so DriveFolder copes with a missing drive argument.
    int argnumb;
};

const RRow kRows[] = {
    {"execute_program", F_execute_program, 3},
    {"execute_shell", F_execute_shell, 2},
    {"parameter_count", F_parameter_count, 0},
    {"parameter_string", F_parameter_string, 1},
    {"environment_get_variable", F_environment_get_variable, 1},
    {"registry_write_string", F_registry_write_string, 2},
    {"registry_write_real", F_registry_write_real, 2},
    {"registry_read_string", F_registry_read_string, 1},
    {"registry_read_real", F_registry_read_real, 1},
    {"registry_exists", F_registry_exists, 1},
    {"registry_write_string_ext", F_registry_write_string_ext, 3},
    {"registry_write_real_ext", F_registry_write_real_ext, 3},
    {"registry_read_string_ext", F_registry_read_string_ext, 2},
    {"registry_read_real_ext", F_registry_read_real_ext, 2},
    {"registry_exists_ext", F_registry_exists_ext, 2},
    {"registry_set_root", F_registry_set_root, 1},
    {"ini_open", F_ini_open, 1},
    {"ini_close", F_ini_close, 0},
    {"ini_read_string", F_ini_read_string, 3},
    {"ini_read_real", F_ini_read_real, 3},
    {"ini_write_string", F_ini_write_string, 3},
    {"ini_write_real", F_ini_write_real, 3},
    {"ini_key_exists", F_ini_key_exists, 2},
    {"ini_section_exists", F_ini_section_exists, 1},
    {"ini_key_delete", F_ini_key_delete, 2},
    {"ini_section_delete", F_ini_section_delete, 1},
    {"disk_free", F_disk_free, -1},
    {"disk_size", F_disk_size, -1},
};

}  // namespace

// The key is a fixed path under Software followed by the decimal game id; id 42 ends in "\42".
std::string File_GameRegistryKey() { return "Software\\Vantrel\\" + std::to_string(Game_Id); }

std::string File_IniRealText(double x, char separator) {
    // NaN, the infinities and zero each have a fixed spelling. Zero, including -0, is written "0"
    // with no sign.
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return "0";
    std::string sign = x < 0 ? "-" : "";
    char buf[64];
    // The magnitude is printed with 15 significant digits in exponent form: 1234.5 becomes
    // "1.23450000000000e+03".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    // buf: d.dddddddddddddde[+-]XX
    std::string digits;
    const char* p = buf;
    // This collects the digits before the 'e' and drops the point, giving "123450000000000".
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    // atoi reads the signed exponent after the 'e': "+03" gives 3.
    int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Exponents of 15 and above, or below -5, use the exponent form: 1e20 gives "1E20", and 1.5e-7
    // gives "1.5E-7".
    if (exponent >= 15 || exponent < -5) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += separator + digits.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    if (exponent < 0)
        return sign + "0" + separator + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // The value has exponent + 1 integer digits. When the trimmed digits fit, zeros pad the rest:
    // 1200 has digits "12" and needs 4, giving "1200".
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    // Otherwise the digits split at that place: 1234.5 gives "1234" + separator + "5".
    return sign + digits.substr(0, whole) + separator + digits.substr(whole);
}

double File_IniReadReal(std::string_view text) {
    // This holds the digits and at most one point. A "0" is put in front later, so ".5" still
    // parses.
    std::string mantissa;
    bool negative = false, fraction = false, inExponent = false, exponentNegative = false;
    long exponent = 0;
    for (char c : text) {
        if (c == '.' || c == ',') {
            // Either '.' or ',' is the point. A second point, or a point inside the exponent, ends
            // the scan, so "1.2.3" reads 1.2.
            if (fraction || inExponent) break;
            fraction = true;
            mantissa += '.';
        } else if (c == 'E' || c == 'e') {
            if (inExponent) break;
            inExponent = true;
        } else if (c == '-') {
            // Each '-' flips the sign of the part it lies in, wherever it appears: "--5" reads 5
            // and "5-" reads -5.
            if (inExponent) exponentNegative = !exponentNegative;
            else negative = !negative;
        } else if (c >= '0' && c <= '9') {
            // The exponent is capped at 100000 so the long cannot overflow; such a value then
            // lands in the out-of-range case below.
            if (inExponent) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
            else mantissa += c;
        } else {
            // Any other character stops the scan, '+' and spaces included. So "1E+5" reads 1, and
            // " 5" reads 0.
            break;
        }
    }
    // Text with no mantissa digit, such as "", "abc", "-." or "E5", reads 0.
    if (mantissa.find_first_of("0123456789") == std::string::npos) return 0.0;
    // For "-1,5e2", the mantissa is "1.5" and the exponent 2, so "01.5e2" parses to 150 and the
    // sign then makes it -150.
    std::string number = "0" + mantissa + "e" + (exponentNegative ? "-" : "") + std::to_string(exponent);
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // from_chars leaves the value untouched when out of range, so it is set here: overflow becomes
    // HUGE_VAL, signed afterwards, and underflow becomes 0.
    if (ec == std::errc::result_out_of_range) value = exponentNegative ? 0.0 : HUGE_VAL;
    // Every zero result returns plain 0.0, so "-0" never gives a negative zero.
    if (value == 0) return 0.0;
    return negative ? -value : value;
}

void Function_File_System_Register() {
    g_root = TRegistryRoot::CurrentUser;
    // Any ini object left over is dropped without the save CloseIni would make. The registry root
    // goes back to the current user.
    g_ini.reset();
    for (const RRow& row : kRows) Function_Add(row.name, row.routine, row.argnumb);
}
