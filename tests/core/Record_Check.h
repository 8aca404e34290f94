#pragma once
// Checks shared by the record tests: Python's struct reading of a record's
// bytes, a record read back and written again, and a record cut short
// anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "tests/support/Test_Run.h"

namespace recordcheck {

// What every reader starts with: the bytes in `d`, the place in `pos`,
// take(fmt) for little-endian struct fields and text() for a counted string.
inline constexpr const char* kReaderPrelude = R"(
import sys, struct
d = open(sys.argv[1], 'rb').read()
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, d, pos)
    pos += struct.calcsize('<' + fmt)
    return v if len(v) > 1 else v[0]
def text():
    global pos
    n = take('i')
    s = d[pos:pos + n].decode()
    pos += n
    return s
)";

// Runs `reader` (a Python program, after the prelude above) on a file
// holding the bytes, with `args` after the file's name; true when it exits
// with 0.
inline bool ReadByPython(const CStream& s, const char* reader, const std::string& args) {
    const auto dir = testrun::ScratchDir();
    std::ofstream(dir / "read.py") << kReaderPrelude << reader;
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

// Reads the bytes from their start into a new T with `load`, which must take
// them all; `check` looks at what was read; writing it again with `save`
// gives the same bytes, and every shorter copy is refused.
template <class T, class Check>
void ReadBackTheSame(CStream& s, bool (T::*load)(CStream&), void (T::*save)(CStream&) const, Check check) {
    s.SetPosition(0);
    T back;
    ASSERT_TRUE((back.*load)(s));
    EXPECT_EQ(s.Remaining(), 0);
    check(back);
    CStream again;
    (back.*save)(again);
    EXPECT_EQ(again.Bytes(), s.Bytes());
    CutShortAnywhere(s, [load](CStream& c) { return (T().*load)(c); });
}

}  // namespace recordcheck
