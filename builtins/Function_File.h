#pragma once
// The file family of built-in functions: numbered binary and text files, the
// implicit text file, file and directory operations, file-name helpers,
// included-file export, programs, parameters, environment, the registry, ini
// files and disks. Its registration also decides the run's secure mode.
#include "core/Support_File.h"
#include <cstdint>
#include <string>
#include <string_view>

// SecureMode (core/Support_File.h) is decided once by Function_File_Register.

// The native path for a file name a game hands in.
std::string File_MapName(const std::string& name);

// The text the real writers put into text files: a blank, "-" for a negative
// value, the integer part and, unless it rounds to zero, "." and six decimals.
std::string File_RealText(double x);

// The text ini_write_real stores: the shortest decimal text of at most 15
// significant digits, with an exponent ("1E20", "1.5E-6") for values of 1E15 and
// more or below 1E-5, and the given decimal separator.
std::string File_IniRealText(double x, char separator);
// The real of an ini value text: digits, one decimal separator ("." or ","),
// "-" flipping the sign (or the exponent's sign after "E"); the first other
// character ends it, so a text that begins with a blank is 0.
double File_IniReadReal(std::string_view text);

// The game's own registry key (under the current user): "Software\Vantrel\<id>".
std::string File_GameRegistryKey();

// Adds the rows of programs, parameters, registry, ini files and disks (the
// second half of the family, in order) and resets their state. Called only by
// Function_File_Register.
void Function_File_System_Register();
