#pragma once
// The miscellaneous family of built-in functions. Function_Misc_Register adds
// its rows in the family's fixed order: the event, external, execution,
// variable and clipboard rows first, then the 47 date rows.

// Adds the date and time rows (date_current_datetime ... date_is_today), in
// their fixed order. A date-time is a real: the whole part, taken toward
// zero, counts days since 30 December 1899 (day 0), the absolute fraction is
// the time of day in local time.
void Function_Misc_Date_Register();
