#pragma once
// The miscellaneous family of built-in functions. Function_Misc_Register adds
// its rows in the family's fixed order: the event, external, execution,
// variable and clipboard rows first, then the 47 date rows.

#include <string>

#include "script/Code_Main.h"

// Adds the event, external, execution, variable, window, debug, priority,
// title and clipboard rows (event_inherited ... clipboard_get_text), in
// their fixed order.
void Function_Misc_Events_Register();
// The text show_debug_message writes for a value: a string as it is, a whole
// real as that integer, any other real with two decimals after rounding to
// ten significant digits (exponent form from 1E10 on).
std::string Function_DebugText(const RValue& v);

// Adds the date and time rows (date_current_datetime ... date_is_today), in
// their fixed order. A date-time is a real: the whole part, taken toward
// zero, counts days since 30 December 1899 (day 0), the absolute fraction is
// the time of day in local time.
void Function_Misc_Date_Register();
