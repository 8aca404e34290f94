#pragma once
// Character sets of fonts (the numbers of the Windows font character sets:
// 0 ANSI, 1 default, 2 symbol, 128 Shift-JIS, 129 Hangul, 134 GB2312, 136
// Big5, 161 Greek, 162 Turkish, 163 Vietnamese, 177 Hebrew, 178 Arabic, 186
// Baltic, 204 Russian, 222 Thai, 238 Eastern European, 255 OEM) and what a
// text looks like in one: texts are Unicode, but a text made of 8-bit
// characters shows, in a font of another character set, the characters that
// set's code page gives those bytes.
#include <string>

// The code page of a character set as iconv names it ("CP1251"); empty for
// the sets whose text stays as it is (ANSI, default, symbol, unknown).
std::string Charset_CodePage(int charset);
// The text as a font of that character set shows it: each run of characters
// that the ANSI code page (Windows-1252) holds is taken as bytes of that code
// page and read in the character set's code page (through iconv); other
// characters, and bytes the code page has no character for, stay as they
// are.
std::string Charset_Apply(const std::string& utf8, int charset);
// The way back: each character that the character set's code page holds
// becomes its bytes, read as ANSI (Windows-1252) characters, so that a text
// typed in a field of that character set reads as the 8-bit text it stands
// for; other characters stay as they are.
std::string Charset_Revert(const std::string& utf8, int charset);
