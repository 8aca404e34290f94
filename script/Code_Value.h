#pragma once
// Reals as text and text as reals, the same for every process locale ("." is
// always the decimal point). Roundings to a number of decimals are those of
// the exact binary value, ties to even.
#include <string>
#include <string_view>

// The text of a real as the built-in `string` writes it: an integral value as
// its integer digits ("-" when negative); any other value rounded to two
// decimals and at most 10 significant digits and written with exactly two
// decimals ("3.14", "0.50"), or in scientific notation ("1.23456789E+10") when
// it has more than 10 digits before the point. NaN, infinities and values
// outside the 64-bit integer range give "ERROR".
std::string Value_RealToString(double x);
// The same text written into `out` (in its own buffer where it fits).
void Value_RealToText(double x, std::string& out);

// The text of a real in fixed notation with `decimals` decimals (clamped to
// 0 .. 18), rounded to at most 18 significant digits, padded on the left with
// blanks to at least `width` characters (the width is capped at the string
// limit, Limit_String of core/Support_Limits.h). NaN and infinities give "ERROR", padded alike.
std::string Value_FormatReal(double x, long long width, long long decimals);

// `text` repeated `count` times (count times its size bytes: the caller
// bounds it).
std::string Value_Repeat(std::string_view text, std::size_t count);

// Reads a decimal number: optional blanks (bytes up to the space character),
// an optional sign, digits with an optional "." part, an optional exponent
// after "E" or "e", optional blanks. Empty or blank text gives 0. False for
// anything else, and for a value too large for a real; values too small for a
// real give 0.
bool Value_StringToReal(std::string_view text, double& out);
