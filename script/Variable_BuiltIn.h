#pragma once
// The built-in global variables (score, room, argument0, view_xview,
// current_year, error_last, ...): 108 rows of the built-in variable table,
// registered right after the 51 instance rows. They connect names to values
// that live with their owners (run state, current room, input state, error
// report, script call state); the instance a getter or setter is handed is
// ignored. Arrays: argument (0..15), instance_id (0..count-1) and the
// background_ and view_ rows (0..7; any other index means 0).
//
// Setters take the value's number as a real, an integer (rounded ties to
// even) or a Boolean (true when the rounded number is above 0.5), or the
// value's text (empty for a real). Read-only rows have no setter.
#include <cstdint>

// The instance rows first (when not yet added), then the 108 global rows in
// their fixed order with Variable_AddBuiltIn. The global rows are added only
// while the table holds none of them.
void Variable_BuiltIn_Register();
// The global rows alone (tests).
void Variable_BuiltIn_RegisterGlobals();

// The number of global rows this unit adds.
constexpr int kBuiltInGlobalRows = 108;

// A calendar date as the date rows read it.
struct RBuiltInDate {
    int year = 0, month = 0, day = 0;
    int weekday = 0;  // 1 Sunday .. 7 Saturday
};
// The date of a date-time real (whole days since 30 December 1899 plus the
// time of day as a fraction); days before that date count backwards.
RBuiltInDate BuiltIn_DecodeDate(double datetime);
// Whole days since 30 December 1899 of a calendar date.
int64_t BuiltIn_EncodeDate(int year, int month, int day);
