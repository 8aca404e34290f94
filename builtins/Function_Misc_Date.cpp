#include "builtins/Function_Args.h"
#include "builtins/Function_Misc.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "script/Code_Function.h"
#include "script/Code_Main.h"

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kOneMs = 1.0 / 86400000.0;
// Day numbers of 1 January 0001 and 31 December 9999, the range of dates.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;
// Day number of 1 January 1970.
constexpr int64_t kUnixEpochDay = 25569;

using namespace arg;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Day number of a date of the (proleptic) Gregorian calendar.
int64_t DayFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = FloorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kUnixEpochDay;
}

void CivilFromDay(int64_t day, int64_t& y, int& m, int& d) {
    int64_t z = day - kUnixEpochDay + 719468;
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// A day number and a time of day (0 <= t <= 1) as a date-time: below day 0
// the time of day is subtracted, so that the fraction's absolute value stays
// the time of day. Day 0 has both forms (0.25 and -0.25 are both 06:00 of
// 30 December 1899): `negative` picks the one below zero.
double Compose(int64_t day, double t, bool negative = false) {
    double d = static_cast<double>(day);
    if (day == 0 && negative && t > 0) return -t;
    return day >= 0 ? d + t : d - t;
}

// A date-time on one continuous scale of days (day number + time of day), so
// that adding and comparing work across day 0.
double Linear(double v) {
    double day = std::trunc(v);
    return day + std::fabs(v - day);
}
double FromLinear(double l, bool negativeDayZero) {
    double day = std::floor(l);
    double t = l - day;
    // Below day 0 a time of day a hair under 24:00 would round into the day
    // before; it is the next midnight.
    if (day < 0 && std::nearbyint(t * kMsPerDay) >= kMsPerDay) {
        day += 1;
        t = 0.0;
    }
    return Compose(static_cast<int64_t>(day), t, negativeDayZero);
}

bool InRange(double v) {
    if (!std::isfinite(v)) return false;
    double day = std::trunc(v);
    return day >= static_cast<double>(kFirstDay) && day <= static_cast<double>(kLastDay);
}

struct RDateParts {
    int64_t day = 0;  // the day number
    int64_t year = 0;
    int month = 0, mday = 0, hour = 0, minute = 0, second = 0, msec = 0;
    int weekday = 0;  // 1 Sunday .. 7 Saturday
    int yday = 0;     // 1 for 1 January
};

// Decodes a date-time; the time of day is rounded to the millisecond, and a
// time that rounds up to 24:00 moves on to 00:00 of the next day. False for
// values outside the years 1 to 9999 and non-finite values.
bool Decode(double v, RDateParts& p) {
    if (!InRange(v)) return false;
    double whole = std::trunc(v);
    p.day = static_cast<int64_t>(whole);
    int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(v - whole) * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms = 0;
        ++p.day;
        if (p.day > kLastDay) return false;
    }
    CivilFromDay(p.day, p.year, p.month, p.mday);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    p.weekday = static_cast<int>(((p.day + 6) % 7 + 7) % 7) + 1;
    p.yday = static_cast<int>(p.day - DayFromCivil(p.year, 1, 1)) + 1;
    return true;
}

// The ISO 8601 week number of a day: weeks begin on Monday, week 1 holds the
// year's first Thursday.
int IsoWeek(int64_t day) {
    int64_t isoWeekday = ((day + 5) % 7 + 7) % 7 + 1;  // 1 Monday .. 7 Sunday
    int64_t thursday = day - isoWeekday + 4;
    int64_t y;
    int m, d;
    CivilFromDay(thursday, y, m, d);
    return static_cast<int>((thursday - DayFromCivil(y, 1, 1)) / 7 + 1);
}

// The current local date-time, to the millisecond.
double Now() {
    auto now = std::chrono::system_clock::now();
    int64_t msTotal = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t secs = static_cast<time_t>(FloorDiv(msTotal, 1000));
    int64_t ms = msTotal - FloorDiv(msTotal, 1000) * 1000;
    struct tm lt {};
    if (!localtime_r(&secs, &lt)) return 0.0;
    int64_t day = DayFromCivil(lt.tm_year + 1900LL, lt.tm_mon + 1, lt.tm_mday);
    int64_t msOfDay = ((lt.tm_hour * 60LL + lt.tm_min) * 60 + std::min(lt.tm_sec, 59)) * 1000 + ms;
    return Compose(day, static_cast<double>(msOfDay) / kMsPerDay);
}

// --- components of the constructors: rounded, then 16-bit unsigned ---

int Component(const RValue& v) { return static_cast<uint16_t>(static_cast<uint64_t>(Int64(v))); }
bool ValidDate(int y, int m, int d) {
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}
bool ValidTime(int h, int mi, int s) { return (h <= 23 && mi <= 59 && s <= 59) || (h == 24 && mi == 0 && s == 0); }
double TimeFraction(int h, int mi, int s) { return (h * 3600.0 + mi * 60.0 + s) / 86400.0; }

// --- text forms in the user's locale ---

locale_t UserTimeLocale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

std::string FormatParts(const RDateParts& p, nl_item which) {
    locale_t loc = UserTimeLocale();
    const char* fmt = loc ? nl_langinfo_l(which, loc) : nullptr;
    if (!fmt || !*fmt) fmt = which == D_FMT ? "%m/%d/%y" : "%H:%M:%S";
    struct tm t {};
    t.tm_year = static_cast<int>(p.year - 1900);
    t.tm_mon = p.month - 1;
    t.tm_mday = p.mday;
    t.tm_hour = p.hour;
    t.tm_min = p.minute;
    t.tm_sec = p.second;
    t.tm_wday = p.weekday - 1;
    t.tm_yday = p.yday - 1;
    char buf[256];
    size_t n = loc ? strftime_l(buf, sizeof buf, fmt, &t, loc) : strftime(buf, sizeof buf, fmt, &t);
    return std::string(buf, n);
}

// --- current moment and construction ---

BUILTIN_ROUTINE(F_CurrentDateTime) { r.SetReal(Now()); }
BUILTIN_ROUTINE(F_CurrentDate) { r.SetReal(std::trunc(Now()) + 0.0); }
BUILTIN_ROUTINE(F_CurrentTime) {
    double now = Now();
    r.SetReal(now - std::trunc(now));
}

BUILTIN_ROUTINE(F_CreateDateTime) {
    int y = Component(a[0]), m = Component(a[1]), d = Component(a[2]);
    int h = Component(a[3]), mi = Component(a[4]), s = Component(a[5]);
    if (!ValidDate(y, m, d) || !ValidTime(h, mi, s)) return;
    int64_t day = DayFromCivil(y, m, d);
    double t = TimeFraction(h, mi, s);
    if (t >= 1.0) {  // 24:00:00 is 00:00 of the next day
        ++day;
        t = 0.0;
    }
    r.SetReal(Compose(day, t));
}
BUILTIN_ROUTINE(F_CreateDate) {
    int y = Component(a[0]), m = Component(a[1]), d = Component(a[2]);
    if (ValidDate(y, m, d)) r.SetReal(static_cast<double>(DayFromCivil(y, m, d)));
}
BUILTIN_ROUTINE(F_CreateTime) {
    int h = Component(a[0]), mi = Component(a[1]), s = Component(a[2]);
    if (ValidTime(h, mi, s)) r.SetReal(h == 24 ? 0.0 : TimeFraction(h, mi, s));
}
BUILTIN_ROUTINE(F_ValidDateTime) {
    bool ok = ValidDate(Component(a[0]), Component(a[1]), Component(a[2])) &&
              ValidTime(Component(a[3]), Component(a[4]), Component(a[5]));
    r.SetReal(ok ? 1.0 : 0.0);
}
BUILTIN_ROUTINE(F_ValidDate) { r.SetReal(ValidDate(Component(a[0]), Component(a[1]), Component(a[2])) ? 1.0 : 0.0); }
BUILTIN_ROUTINE(F_ValidTime) { r.SetReal(ValidTime(Component(a[0]), Component(a[1]), Component(a[2])) ? 1.0 : 0.0); }

// --- arithmetic ---

// The same day and time `months` months later; the day is cut to the last
// day of the target month. 0 when the result leaves the years 1 to 9999.
void IncMonths(RValue& r, double v, int64_t months) {
    if (!InRange(v)) return;
    double whole = std::trunc(v);
    double t = std::fabs(v - whole);
    int64_t y;
    int m, d;
    CivilFromDay(static_cast<int64_t>(whole), y, m, d);
    int64_t total = y * 12 + (m - 1) + std::clamp<int64_t>(months, -200000, 200000);
    int64_t ny = FloorDiv(total, 12);
    int nm = static_cast<int>(total - ny * 12) + 1;
    if (ny < 1 || ny > 9999) return;
    r.SetReal(Compose(DayFromCivil(ny, nm, std::min(d, DaysInMonth(ny, nm))), t, v <= 0));
}

// Moves a date-time by `amount` units of which `perDay` make a day. The
// moment moves on one continuous scale, so that crossing day 0 in either
// direction lands on the right moment (the plain formulas of a negative date,
// (date * perDay - amount) / perDay, hold only while the result stays in the
// date's own day). A result on day 0 takes the form of the date's side: from a
// date of 0 or less it is written below zero, as those formulas write it
// (date_inc_hour(0, 6) is -0.25).
void IncUnits(RValue& r, double v, int64_t amount, double perDay) {
    if (!InRange(v)) return;
    double l = Linear(v);
    double moved =
        perDay == 1.0 ? l + static_cast<double>(amount) : (l * perDay + static_cast<double>(amount)) / perDay;
    if (!std::isfinite(moved)) return;
    double result = FromLinear(moved, v <= 0);
    if (InRange(result)) r.SetReal(result);
}

int64_t Amount(const RValue& v) { return Int64(v); }

BUILTIN_ROUTINE(F_IncYear) { IncMonths(r, Real(a[0]), std::clamp<int64_t>(Amount(a[1]), -20000, 20000) * 12); }
BUILTIN_ROUTINE(F_IncMonth) { IncMonths(r, Real(a[0]), Amount(a[1])); }
BUILTIN_ROUTINE(F_IncWeek) {
    IncUnits(r, Real(a[0]), std::clamp<int64_t>(Amount(a[1]), -(1LL << 40), 1LL << 40) * 7, 1.0);
}
BUILTIN_ROUTINE(F_IncDay) { IncUnits(r, Real(a[0]), Amount(a[1]), 1.0); }
BUILTIN_ROUTINE(F_IncHour) { IncUnits(r, Real(a[0]), Amount(a[1]), 24.0); }
BUILTIN_ROUTINE(F_IncMinute) { IncUnits(r, Real(a[0]), Amount(a[1]), 1440.0); }
BUILTIN_ROUTINE(F_IncSecond) { IncUnits(r, Real(a[0]), Amount(a[1]), 86400.0); }

// --- parts of a date-time ---

#define PART(name, expr)                                                                                               \
    BUILTIN_ROUTINE(name) {                                                                                            \
        RDateParts p;                                                                                                  \
        if (!Decode(Real(a[0]), p)) return;                                                                            \
        r.SetReal(static_cast<double>(expr));                                                                          \
    }

PART(F_GetYear, p.year)
PART(F_GetMonth, p.month)
PART(F_GetWeek, IsoWeek(p.day))
PART(F_GetDay, p.mday)
PART(F_GetHour, p.hour)
PART(F_GetMinute, p.minute)
PART(F_GetSecond, p.second)
PART(F_GetWeekday, p.weekday)
PART(F_GetDayOfYear, p.yday)
PART(F_GetHourOfYear, p.hour + (p.yday - 1) * 24LL)
PART(F_GetMinuteOfYear, p.minute + (p.hour + (p.yday - 1) * 24LL) * 60)
PART(F_GetSecondOfYear, p.second + (p.minute + (p.hour + (p.yday - 1) * 24LL) * 60) * 60)
PART(F_DaysInMonth, DaysInMonth(p.year, p.month))
PART(F_DaysInYear, IsLeap(p.year) ? 366 : 365)
PART(F_LeapYear, IsLeap(p.year) ? 1 : 0)

// --- spans and comparisons ---

// The distance of two date-times in days, on the continuous scale.
bool Span(const RValue& x, const RValue& y, double& d) {
    double a = Real(x), b = Real(y);
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    d = std::fabs(Linear(a) - Linear(b));
    return true;
}

#define SPAN(name, expr)                                                                                               \
    BUILTIN_ROUTINE(name) {                                                                                            \
        double d;                                                                                                      \
        if (Span(a[0], a[1], d)) r.SetReal(expr);                                                                      \
    }

SPAN(F_YearSpan, d / 365.25)
SPAN(F_MonthSpan, d / 30.4375)
SPAN(F_WeekSpan, d / 7.0)
SPAN(F_DaySpan, d)
SPAN(F_HourSpan, d * 24.0)
SPAN(F_MinuteSpan, d * 1440.0)
SPAN(F_SecondSpan, d * 86400.0)

double CompareWithin(double a, double b) {
    if (std::fabs(a - b) < kOneMs) return 0.0;
    return a < b ? -1.0 : 1.0;
}

BUILTIN_ROUTINE(F_CompareDateTime) {
    double x = Real(a[0]), y = Real(a[1]);
    if (std::isfinite(x) && std::isfinite(y)) r.SetReal(CompareWithin(Linear(x), Linear(y)));
}
BUILTIN_ROUTINE(F_CompareDate) {
    double x = Real(a[0]), y = Real(a[1]);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    double dx = std::trunc(x), dy = std::trunc(y);
    r.SetReal(dx == dy ? 0.0 : (dx < dy ? -1.0 : 1.0));
}
BUILTIN_ROUTINE(F_CompareTime) {
    double x = Real(a[0]), y = Real(a[1]);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    r.SetReal(CompareWithin(std::fabs(x - std::trunc(x)), std::fabs(y - std::trunc(y))));
}

// --- others ---

BUILTIN_ROUTINE(F_DateOf) {
    double v = Real(a[0]);
    if (std::isfinite(v)) r.SetReal(std::trunc(v) + 0.0);
}
BUILTIN_ROUTINE(F_TimeOf) {
    double v = Real(a[0]);
    if (std::isfinite(v)) r.SetReal(v - std::trunc(v));
}
BUILTIN_ROUTINE(F_DateTimeString) {
    RDateParts p;
    if (!Decode(Real(a[0]), p)) return;
    std::string s = FormatParts(p, D_FMT);
    if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) s += " " + FormatParts(p, T_FMT);
    r.SetString(std::move(s));
}
BUILTIN_ROUTINE(F_DateString) {
    RDateParts p;
    if (Decode(Real(a[0]), p)) r.SetString(FormatParts(p, D_FMT));
}
BUILTIN_ROUTINE(F_TimeString) {
    RDateParts p;
    if (Decode(Real(a[0]), p)) r.SetString(FormatParts(p, T_FMT));
}
BUILTIN_ROUTINE(F_IsToday) {
    double v = Real(a[0]);
    if (!std::isfinite(v)) return;
    double today = std::trunc(Now());
    double l = Linear(v);
    r.SetReal(l >= today && l < today + 1.0 ? 1.0 : 0.0);
}

const RFunctionRow kRows[] = {
    {"date_current_datetime", F_CurrentDateTime, 0},
    {"date_current_date", F_CurrentDate, 0},
    {"date_current_time", F_CurrentTime, 0},
    {"date_create_datetime", F_CreateDateTime, 6},
    {"date_create_date", F_CreateDate, 3},
    {"date_create_time", F_CreateTime, 3},
    {"date_valid_datetime", F_ValidDateTime, 6},
    {"date_valid_date", F_ValidDate, 3},
    {"date_valid_time", F_ValidTime, 3},
    {"date_inc_year", F_IncYear, 2},
    {"date_inc_month", F_IncMonth, 2},
    {"date_inc_week", F_IncWeek, 2},
    {"date_inc_day", F_IncDay, 2},
    {"date_inc_hour", F_IncHour, 2},
    {"date_inc_minute", F_IncMinute, 2},
    {"date_inc_second", F_IncSecond, 2},
    {"date_get_year", F_GetYear, 1},
    {"date_get_month", F_GetMonth, 1},
    {"date_get_week", F_GetWeek, 1},
    {"date_get_day", F_GetDay, 1},
    {"date_get_hour", F_GetHour, 1},
    {"date_get_minute", F_GetMinute, 1},
    {"date_get_second", F_GetSecond, 1},
    {"date_get_weekday", F_GetWeekday, 1},
    {"date_get_day_of_year", F_GetDayOfYear, 1},
    {"date_get_hour_of_year", F_GetHourOfYear, 1},
    {"date_get_minute_of_year", F_GetMinuteOfYear, 1},
    {"date_get_second_of_year", F_GetSecondOfYear, 1},
    {"date_year_span", F_YearSpan, 2},
    {"date_month_span", F_MonthSpan, 2},
    {"date_week_span", F_WeekSpan, 2},
    {"date_day_span", F_DaySpan, 2},
    {"date_hour_span", F_HourSpan, 2},
    {"date_minute_span", F_MinuteSpan, 2},
    {"date_second_span", F_SecondSpan, 2},
    {"date_compare_datetime", F_CompareDateTime, 2},
    {"date_compare_date", F_CompareDate, 2},
    {"date_compare_time", F_CompareTime, 2},
    {"date_date_of", F_DateOf, 1},
    {"date_time_of", F_TimeOf, 1},
    {"date_datetime_string", F_DateTimeString, 1},
    {"date_date_string", F_DateString, 1},
    {"date_time_string", F_TimeString, 1},
    {"date_days_in_month", F_DaysInMonth, 1},
    {"date_days_in_year", F_DaysInYear, 1},
    {"date_leap_year", F_LeapYear, 1},
    {"date_is_today", F_IsToday, 1},
};
static_assert(sizeof kRows / sizeof kRows[0] == 47);

}  // namespace

void Function_Misc_Date_Register() { Function_AddRows(kRows); }
