#include "script/Code_Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "core/Support_Limits.h"

namespace {

std::string Fixed(double x, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "ERROR";
    return std::string(buf, r.ptr);
}

// Digits before the point, not counting a lone leading "0".
int IntegerDigits(const std::string& s) {
    std::size_t i = s[0] == '-' ? 1 : 0;
    std::size_t j = s.find('.', i);
    if (j == std::string::npos) j = s.size();
    if (j - i == 1 && s[i] == '0') return 0;
    return static_cast<int>(j - i);
}

// Drops the sign of a text whose digits are all zero.
void DropNegativeZero(std::string& s) {
    if (s.empty() || s[0] != '-') return;
    if (s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
}

// |x| rounded to `digits` significant digits in scientific notation, in buf;
// the end of its digits (where "e" stands) and its decimal exponent.
const char* Scientific(double x, int digits, char (&buf)[64], int& exponent) {
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, digits - 1);
    const char* e = std::find(buf, r.ptr, 'e');
    const char* p = e + 1;
    if (p < r.ptr && *p == '+') ++p;
    exponent = 0;
    std::from_chars(p, r.ptr, exponent);
    return e;
}

// The digits and the decimal exponent of |x| rounded to `digits` significant digits.
void Significant(double x, int digits, std::string& mantissa, int& exponent) {
    char buf[64];
    const char* e = Scientific(x, digits, buf, exponent);
    mantissa.clear();
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') mantissa += *p;
}

// A real that is not integral written with two decimals into buf, when its
// rounded integer part has at most 8 digits (so that two decimals are what
// the text keeps); the end of the text, or nullptr. The rounding is that of
// the exact binary value, ties to even: |x| * 100 is p + e exactly (e from a
// fused multiply-add, at most half a unit of p), and e can only move a p
// that falls on a half, where the rounding of p itself chose the even side.
char* TwoDecimals(double x, char* buf) {
    const double ax = std::fabs(x);
    if (!(ax < 1e8)) return nullptr;
    const double p = ax * 100.0;
    const double e = std::fma(ax, 100.0, -p);
    double n = std::nearbyint(p);
    const double f = p - n;  // exact: n lies within a factor of two of p
    if (f == 0.5 && e > 0) n += 1;
    else if (f == -0.5 && e < 0) n -= 1;
    if (!(n < 1e10)) return nullptr;
    const auto v = static_cast<uint64_t>(n);
    char* out = buf;
    if (x < 0 && v != 0) *out++ = '-';
    out = std::to_chars(out, out + 16, v / 100).ptr;
    *out++ = '.';
    *out++ = static_cast<char>('0' + v % 100 / 10);
    *out++ = static_cast<char>('0' + v % 10);
    return out;
}

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text of a real that is neither whole nor written with two decimals by
// TwoDecimals: up to ten digits before the point, else ten significant digits
// with an exponent.
std::string WideRealText(double x) {
    int decimals = 2;
    std::string s = Fixed(x, decimals);
    while (true) {
        int digits = IntegerDigits(s);
        if (digits > 10) {
            std::string mantissa;
            int exponent;
            Significant(x, 10, mantissa, exponent);
            while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
            std::string out = x < 0 ? "-" : "";
            out += mantissa[0];
            if (mantissa.size() > 1) {
                out += '.';
                out.append(mantissa, 1, std::string::npos);
            }
            out += exponent < 0 ? "E-" : "E+";
            int a = std::abs(exponent);
            if (a < 10) out += '0';
            out += std::to_string(a);
            return out;
        }
        int wanted = std::min(2, 10 - digits);
        if (wanted >= decimals) break;
        decimals = wanted;
        s = Fixed(x, decimals);
    }
    if (decimals == 0) s += ".00";
    else if (decimals == 1) s += "0";
    DropNegativeZero(s);
    return s;
}

}  // namespace

void Value_RealToText(double x, std::string& out) {
    if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) {
        out.assign("ERROR");
        return;
    }
    char buf[32];
    if (x == std::nearbyint(x)) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(x));
        out.assign(buf, r.ptr);
        return;
    }
    if (const char* end = TwoDecimals(x, buf)) {
        out.assign(buf, static_cast<std::size_t>(end - buf));
        return;
    }
    out = WideRealText(x);
}

std::string Value_RealToString(double x) {
    std::string s;
    Value_RealToText(x, s);
    return s;
}

std::string Value_FormatReal(double x, long long width, long long decimals) {
    int dec = static_cast<int>(std::clamp<long long>(decimals, 0, 18));
    std::string s;
    if (!std::isfinite(x)) {
        s = "ERROR";
    } else {
        int intDigits = 0;
        if (std::fabs(x) >= 1.0) {
            char buf[64];
            int e;
            Scientific(x, 17, buf, e);
            intDigits = e + 1;
        }
        if (intDigits + dec <= 18) {
            s = Fixed(x, dec);
        } else {
            std::string m;
            int e;
            Significant(x, 18, m, e);
            int whole = e + 1;
            if (x < 0) s += '-';
            if (whole >= 18) {
                s += m;
                s.append(static_cast<std::size_t>(whole - 18), '0');
                if (dec > 0) {
                    s += '.';
                    s.append(static_cast<std::size_t>(dec), '0');
                }
            } else {
                s.append(m, 0, static_cast<std::size_t>(whole));
                s += '.';
                s.append(m, static_cast<std::size_t>(whole), std::string::npos);
                s.append(static_cast<std::size_t>(dec - (18 - whole)), '0');
            }
        }
        DropNegativeZero(s);
    }
    long long w = std::min<long long>(width, Limit_String.most);
    if (static_cast<long long>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

std::string Value_Repeat(std::string_view text, std::size_t count) {
    std::string out;
    if (count == 0 || text.empty()) return out;
    const std::size_t total = text.size() * count;
    out.reserve(total);
    out.append(text);
    // Doubling copies few large blocks instead of many small ones.
    while (out.size() * 2 <= total) out.append(out);
    out.append(out, 0, total - out.size());
    return out;
}

bool Value_StringToReal(std::string_view text, double& out) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    out = 0.0;
    if (b == e) return true;
    std::string_view t = text.substr(b, e - b);
    std::size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    std::string number = negative ? "-" : "";
    int before = 0, after = 0;
    int firstNonZero = -1;  // index among the mantissa digits
    while (i < t.size() && IsDigit(t[i])) {
        if (firstNonZero < 0 && t[i] != '0') firstNonZero = before;
        number += t[i++];
        ++before;
    }
    if (i < t.size() && t[i] == '.') {
        number += t[i++];
        while (i < t.size() && IsDigit(t[i])) {
            if (firstNonZero < 0 && t[i] != '0') firstNonZero = before + after;
            number += t[i++];
            ++after;
        }
    }
    if (before + after == 0) return false;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        if (i >= t.size() || !IsDigit(t[i])) return false;
        while (i < t.size() && IsDigit(t[i])) {
            exponent = std::min(exponent * 10 + (t[i++] - '0'), 1000000000LL);
        }
        if (expNegative) exponent = -exponent;
        number += 'e' + std::to_string(exponent);
    }
    if (i != t.size()) return false;
    if (firstNonZero < 0) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    double value = 0.0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        long long magnitude = before - firstNonZero - 1 + exponent;
        if (magnitude > 0) return false;
        out = negative ? -0.0 : 0.0;
        return true;
    }
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !std::isfinite(value)) return false;
    out = value;
    return true;
}
