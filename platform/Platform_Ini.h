#pragma once
// An ini file held in memory: sections in square brackets, lines of a key, an
// equals sign and a value. Section and key names compare without regard to
// ASCII case and without their surrounding blanks; the first section or key of
// a name is the one that counts. A value is everything after the first equals
// sign, blanks included. Every line of the text (comments starting
// with ";" or "#", blank lines, lines the reader does not understand) is kept
// in its place, so that writing the text back changes only what was changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Replaces the content with a text whose lines end in CR LF, LF or CR.
    void SetText(std::string_view text);
    // The content with CR LF after every line.
    std::string Text() const;
    // Reads the file; false (content emptied) when it cannot be read.
    bool LoadFromFile(const std::string& path);
    // Writes Text() to the file; false when it cannot be written.
    bool SaveToFile(const std::string& path) const;

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    // Each change answers true when the content changed.
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);
    bool KeyExists(std::string_view section, std::string_view key) const;
    bool SectionExists(std::string_view section) const;

private:
    // The line of the section header, or -1.
    int FindSection(std::string_view section) const;
    // The end of the section starting at header line `at`: the next header or the end.
    int SectionEnd(int at) const;
    int FindKey(int header, std::string_view key) const;

    std::vector<std::string> i_lines;
};

// The decimal separator of the user's locale (the environment's LC_NUMERIC).
char Ini_LocaleDecimalSeparator();
