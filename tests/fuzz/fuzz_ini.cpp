// Ini text: read into the in-memory file, then every section and key of it
// looked up, one key written, read back and deleted. The text written must
// read back to the same text, and a key written must read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Platform_Ini.h"
#include "tests/fuzz/Fuzz_Support.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    TIniFile ini;
    ini.SetText(fuzz::Text(data, size));
    const std::string text = ini.Text();
    TIniFile again;
    again.SetText(text);
    Check(again.Text() == text, "the text written does not read back the same");

    // The names as the text spells them: every header and every key before an equals sign.
    std::string section;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size() && lines < 64; ++lines) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos) {
            section = line.substr(1, line.find(']') - 1);
            ini.SectionExists(section);
        } else if (std::size_t eq = line.find('='); eq != std::string::npos) {
            ini.Read(section, line.substr(0, eq));
        }
    }
    if (ini.Write(section, "fuzz key", "the value"))
        Check(ini.Read(section, "fuzz key") == std::optional<std::string>("the value"), "a written key reads back");
    ini.DeleteKey(section, "fuzz key");
    ini.EraseSection(section);
    return 0;
}
