#pragma once
// Checks shared by the record tests: Python's struct reading of a record's
// bytes, and a record cut short anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "tests/support/Test_Run.h"

namespace recordcheck {

// Runs `reader` (a Python program) on a file holding the bytes, with `args`
// after the file's name; true when it exits with 0.
inline bool ReadByPython(const CStream& s, const char* reader, const std::string& args) {
    const auto dir = testrun::ScratchDir();
    std::ofstream(dir / "read.py") << reader;
    s.SaveToFile((dir / "record.bin").string());
    const std::string cmd = "python3 " + (dir / "read.py").string() + " " + (dir / "record.bin").string() + " " + args;
    return std::system(cmd.c_str()) == 0;
}

// Every shorter copy of the bytes is refused or ends in EReadError.
template <class Read>
void CutShortAnywhere(const CStream& s, Read read) {
    for (std::size_t n = 0; n < s.Bytes().size(); ++n) {
        CStream cut(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + static_cast<std::ptrdiff_t>(n)));
        try {
            EXPECT_FALSE(read(cut)) << n;
        } catch (const EReadError&) {
        }
    }
}

}  // namespace recordcheck
