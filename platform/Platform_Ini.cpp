/*
 * Keeps an INI document as a list of text lines and edits it in place, so comments, blank lines
 * and order survive a round trip. Every lookup rescans the lines: a section runs from its header
 * to the next header line, and sections and keys are matched by their first occurrence after
 * trimming spaces and tabs, ignoring ASCII case. Text and SaveToFile rejoin the lines with CR LF.
 */
#include "platform/Platform_Ini.h"

#include <langinfo.h>
#include <locale.h>

#include <fstream>

#include "platform/Platform_File.h"

namespace {

// Only spaces and tabs are trimmed; other whitespace stays.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Case folding covers ASCII letters only; every other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The name of a section header line, or nothing.
std::optional<std::string_view> HeaderName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    // "[ Main ]" gives "Main"; "[]" gives an empty name.
    return Trim(line.substr(1, line.size() - 2));
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a key line, or nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
    // Comment lines are ruled out first, so "; a=b" is no key; a line without '=' is no key
    // either, and "=x" has an empty key.
    if (IsComment(line)) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

}  // namespace

void TIniFile::SetText(std::string_view text) {
    i_lines.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        // CR, LF and CR LF each end a line: "a\r\n\r\nb" gives "a", "", "b", and a final line
        // break adds no empty line.
        std::size_t j = text.find_first_of("\r\n", i);
        if (j == std::string_view::npos) {
            i_lines.emplace_back(text.substr(i));
            break;
        }
        i_lines.emplace_back(text.substr(i, j - i));
        i = (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? j + 2 : j + 1;
    }
}

std::string TIniFile::Text() const {
    std::string out;
    for (const auto& line : i_lines) {
        out += line;
        // Every line, the last included, ends with CR LF, so "a\nb" saves as "a\r\nb\r\n".
        out += "\r\n";
    }
    return out;
}

bool TIniFile::LoadFromFile(const std::string& path) {
    // Cleared first, so a failed load leaves an empty document.
    i_lines.clear();
    const auto bytes = FS_ReadFile(path);
    if (!bytes) return false;
    SetText(std::string(bytes->begin(), bytes->end()));
    return true;
}

bool TIniFile::SaveToFile(const std::string& path) const {
    // Binary mode keeps the CR LF pairs untranslated; success is judged after close, so a failed
    // flush also returns false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::string text = Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

int TIniFile::FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t n = 0; n < i_lines.size(); ++n) {
        auto name = HeaderName(i_lines[n]);
        if (name && SameName(*name, section)) return static_cast<int>(n);
    }
    return -1;
}

int TIniFile::SectionEnd(int at) const {
    int n = at + 1;
    while (n < static_cast<int>(i_lines.size()) && !HeaderName(i_lines[static_cast<std::size_t>(n)])) ++n;
    return n;
}

int TIniFile::FindKey(int header, std::string_view key) const {
    key = Trim(key);
    int end = SectionEnd(header);
    for (int n = header + 1; n < end; ++n) {
        auto name = KeyName(i_lines[static_cast<std::size_t>(n)]);
        if (name && SameName(*name, key)) return n;
    }
    return -1;
}

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int n = FindKey(header, key);
    if (n < 0) return std::nullopt;
    const std::string& line = i_lines[static_cast<std::size_t>(n)];
    // The value is everything after the first '=', untrimmed: "Name = Bob" reads " Bob".
    return line.substr(line.find('=') + 1);
}

bool TIniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
    std::string keyText(Trim(key));
    int header = FindSection(section);
    if (header < 0) {
        // A new section goes at the end, after one blank line unless the last line is already
        // blank.
        if (!i_lines.empty() && !Trim(i_lines.back()).empty()) i_lines.emplace_back();
        i_lines.push_back("[" + std::string(Trim(section)) + "]");
        i_lines.push_back(keyText + "=" + std::string(value));
        return true;
    }
    int n = FindKey(header, key);
    if (n >= 0) {
        std::string& line = i_lines[static_cast<std::size_t>(n)];
        std::string updated =
            std::string(Trim(std::string_view(line).substr(0, line.find('=')))) + "=" + std::string(value);
        if (line == updated) return false;
        line = std::move(updated);
        return true;
    }
    // after the last key line of the section, or right after its header
    int at = header + 1;
    int end = SectionEnd(header);
    // Comment and blank lines after the section's last key stay below the new key.
    for (int m = header + 1; m < end; ++m)
        if (KeyName(i_lines[static_cast<std::size_t>(m)])) at = m + 1;
    i_lines.insert(i_lines.begin() + at, keyText + "=" + std::string(value));
    return true;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    int header = FindSection(section);
    if (header < 0) return false;
    int n = FindKey(header, key);
    if (n < 0) return false;
    // Only the first matching key is removed; a repeated key stays.
    i_lines.erase(i_lines.begin() + n);
    return true;
}

bool TIniFile::EraseSection(std::string_view section) {
    int header = FindSection(section);
    if (header < 0) return false;
    // Removes the header and every line up to the next header, comments and blank lines included;
    // only the first section of that name goes.
    i_lines.erase(i_lines.begin() + header, i_lines.begin() + SectionEnd(header));
    return true;
}

bool TIniFile::KeyExists(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    return header >= 0 && FindKey(header, key) >= 0;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

char Ini_LocaleDecimalSeparator() {
    // The user's locale comes from the environment, which does not change
    // during the run: it is read once (making and freeing a locale costs
    // file mappings every time).
    static const char separator = [] {
        // An empty locale name takes LC_NUMERIC from the environment; a radix that is not exactly
        // one byte falls back to '.'.
        locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc) return '.';
        const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
        const char sep = (radix && radix[0] && !radix[1]) ? radix[0] : '.';
        ::freelocale(loc);
        return sep;
    }();
    return separator;
}
