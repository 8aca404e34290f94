// The proof of a player's secret, checked against Python's hashlib at the
// lengths where the padding changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/net/Net_Hash.h"

namespace {

std::string Hex(const TNetDigest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

// Python's digests of bytes (i * 31 + 7) mod 256 for i below n, one line per length.
std::vector<std::string> PythonDigests(const std::vector<std::size_t>& lengths) {
    std::string list;
    for (std::size_t n : lengths) list += std::to_string(n) + ",";
    std::string cmd = "python3 -c 'import hashlib\nfor n in [" + list +
                      "]: print(hashlib.sha256(bytes((i * 31 + 7) % 256 for i in range(n))).hexdigest())'";
    std::vector<std::string> lines;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[128];
        while (std::fgets(buf, sizeof buf, p)) lines.emplace_back(buf, 64);
        ::pclose(p);
    }
    return lines;
}

}  // namespace

TEST(NetHash, Sha256MatchesPython) {
    std::vector<std::size_t> lengths = {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 33000};
    std::vector<std::string> want = PythonDigests(lengths);
    ASSERT_EQ(want.size(), lengths.size());
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        std::vector<uint8_t> data(lengths[k]);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 31 + 7) % 256);
        EXPECT_EQ(Hex(Net_Sha256(data.data(), data.size())), want[k]) << lengths[k];
    }
    EXPECT_NE(Net_RandomBytes(), Net_RandomBytes());
}
