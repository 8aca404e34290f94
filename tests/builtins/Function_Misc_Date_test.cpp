// The date and time built-ins, called through the function table. Calendar
// expectations come from Python's datetime and calendar modules, run at test
// time on the same inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/Function_Misc.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Code_Main.h"
#include "tests/support/Test_Builtin.h"
#include "tests/support/Test_Run.h"

namespace {

// Python helpers shared by the scripts: a date-time value to a datetime (the
// time of day rounded to the millisecond) and back.
const char* kPythonPrelude = R"PY(
import sys, math, calendar, datetime, locale
EPOCH = datetime.datetime(1899, 12, 30)
def to_dt(v):
    day = math.trunc(v)
    ms = round(abs(v - day) * 86400000)
    return EPOCH + datetime.timedelta(days=day, milliseconds=ms)
def from_dt(dt):
    delta = dt - EPOCH
    t = (delta.seconds * 1000 + delta.microseconds // 1000) / 86400000
    return delta.days + t if delta.days >= 0 else delta.days - t
)PY";

// Prints with 17 significant digits so the double survives the trip through text to Python's
// float() and back unchanged. The same text is used in failure messages.
std::string Repr(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Runs a Python script (after the prelude) on the input lines; its output lines.
std::vector<std::string> RunPython(const std::string& body, const std::vector<std::string>& input) {
    // Writes the prelude plus the body as a script and the input lines as a file in a scratch
    // directory. It runs python3 with that file on stdin and returns stdout split into lines with
    // trailing CR/LF removed. If popen fails, or the script dies early, fewer lines come back, and
    // each caller's size assertion catches that.
    auto dir = testrun::ScratchDir("python");
    auto script = dir / "date_test.py";
    auto in = dir / "date_test.in";
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete on disk before python3 starts.
    std::ofstream(script) << kPythonPrelude << body;
    {
        // Scoped so the input file is closed and flushed before the shell redirects it into
        // python3.
        std::ofstream f(in);
        for (const std::string& line : input) f << line << "\n";
    }
    std::string cmd = "python3 " + script.string() + " < " + in.string();
    std::vector<std::string> out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        // Each fgets call returns at most one line of up to 4095 characters. The output lines here
        // are short, so each entry is one whole Python print.
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            out.push_back(line);
        }
        ::pclose(p);
    }
    // Both files are removed after the output has been collected, so reruns in the same scratch
    // directory start from fresh files.
    std::filesystem::remove(script);
    std::filesystem::remove(in);
    return out;
}

// SetUp empties the function table and registers only the date built-ins, so every id that
// Function_Find returns comes from that one registration. TearDown fails any test in which a call
// raised the script error flag, and prints Error_Last.
class DateFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Clear();
        Function_Misc_Date_Register();
        Error_Occurred = false;
    }
    void TearDown() override { EXPECT_FALSE(Error_Occurred) << Error_Last; }

    // Goes through the generic helper so arguments of any kind, such as strings, can be passed and
    // the whole RValue inspected.
    RValue Call(const std::string& name, std::initializer_list<RValue> args) {
        return testrun::CallBuiltin(name, args);
    }
    // Looks up the name and checks that its declared argument count equals the number given. It
    // then calls the routine directly with null first two arguments and expects a numeric result,
    // which is kind 0, as opposed to the kind 1 string that Str reads. When the lookup fails, the
    // expectation has already failed and the routine is not called.
    double Num(const std::string& name, std::initializer_list<double> args) {
        RValue a[kMaxFunctionArgs];
        int id = -1;
        EXPECT_TRUE(Function_Find(name, id)) << name;
        if (id < 0) return -12345.0;
        EXPECT_EQ(Function_ArgCount(id), static_cast<int>(args.size())) << name;
        int argc = 0;
        for (double v : args) a[argc++] = RValue(v);
        RValue result;
        Function_Get(id).f_routine(nullptr, nullptr, argc, a, result);
        EXPECT_EQ(result.kind, 0) << name;
        return result.val;
    }
    // One numeric argument in, a string result out. The kind check fails the test if the routine
    // answered with a number instead.
    std::string Str(const std::string& name, double v) {
        RValue r = Call(name, {RValue(v)});
        EXPECT_EQ(r.kind, 1) << name;
        return r.str;
    }
};

// Sample date-times over the whole calendar, both sides of day 0, with times
// of day that include values rounding up to the next day.
std::vector<double> SampleDates() {
    // The fixed samples include -693593 and 2958465, the ends of the range that EdgesOfTheCalendar
    // accepts, since one day beyond either end answers 0. 1.99999999999 has a time of day of
    // 86399999.999 ms, which rounds to 86400000, so both sides must read it as midnight of the
    // next day.
    std::vector<double> v = {0.0,           -0.5,           0.5,       -1.25,     1.0,       2.0,
                             -1.0,          -2.75,          36526.0,   40179.0,   40178.999, 40939.75,
                             -693593.0,     2958465.0,      2958465.5, -693593.5, 55197.0,   55196.0,
                             1.99999999999, -1.99999999999, 40574.0,   -36522.3,  146097.0,  -109571.0};
    // A fixed seed keeps the random dates the same on every run, so a failure can be reproduced.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> day(-693593, 2958464);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (int i = 0; i < 300; ++i) {
        double d = day(gen), t = frac(gen);
        // A negative date carries its time below the day, as to_dt reads it. For d = -5 and t =
        // 0.25 this gives -5.25, which is day -5 at 06:00.
        v.push_back(d >= 0 ? d + t : d - t);
    }
    return v;
}

// For each sample, Python prints the fifteen values in the order of names below. The weekday is
// isoweekday() % 7 + 1, so Sunday is 1 and Saturday is 7. Hour of year is hour + (day_of_year - 1)
// * 24, and the minute and second counts build on it the same way.
TEST_F(DateFunctions, PartsOfDatesMatchPythonCalendar) {
    std::vector<double> dates = SampleDates();
    std::vector<std::string> input;
    for (double d : dates) input.push_back(Repr(d));
    auto lines = RunPython(R"PY(
for line in sys.stdin:
    dt = to_dt(float(line))
    yd = dt.timetuple().tm_yday
    print(dt.year, dt.month, dt.isocalendar()[1], dt.day, dt.hour, dt.minute, dt.second,
          dt.isoweekday() % 7 + 1, yd, dt.hour + (yd - 1) * 24,
          dt.minute + (dt.hour + (yd - 1) * 24) * 60,
          dt.second + (dt.minute + (dt.hour + (yd - 1) * 24) * 60) * 60,
          calendar.monthrange(dt.year, dt.month)[1], 366 if calendar.isleap(dt.year) else 365,
          1 if calendar.isleap(dt.year) else 0)
)PY",
                           input);
    ASSERT_EQ(lines.size(), dates.size());
    const char* names[] = {"date_get_year",         "date_get_month",          "date_get_week",
                           "date_get_day",          "date_get_hour",           "date_get_minute",
                           "date_get_second",       "date_get_weekday",        "date_get_day_of_year",
                           "date_get_hour_of_year", "date_get_minute_of_year", "date_get_second_of_year",
                           "date_days_in_month",    "date_days_in_year",       "date_leap_year"};
    for (size_t i = 0; i < dates.size(); ++i) {
        // Each output line is read field by field in the same order as names, one integer per
        // built-in.
        std::istringstream expect(lines[i]);
        for (const char* name : names) {
            long long e = 0;
            expect >> e;
            EXPECT_EQ(Num(name, {dates[i]}), static_cast<double>(e)) << name << " of " << Repr(dates[i]);
        }
    }
}

TEST_F(DateFunctions, CreateMatchesPythonAndRejectsInvalidComponents) {
    std::mt19937 gen(777);
    // Fixed cases include day 0 and both ends of the calendar. {1899, 12, 29, 6, 0, 0} goes
    // through from_dt as delta.days = -1 and seconds = 21600, so t = 0.25 and the value is -1 -
    // 0.25 = -1.25, which the last check of this test repeats. The random days stop at 28, so
    // every random triple is a real date.
    std::vector<std::vector<int>> cases = {{1899, 12, 30, 0, 0, 0},    {1899, 12, 29, 6, 0, 0}, {1, 1, 1, 0, 0, 0},
                                           {9999, 12, 31, 23, 59, 59}, {2012, 2, 29, 12, 0, 0}, {1900, 3, 1, 0, 0, 1}};
    for (int i = 0; i < 200; ++i) {
        cases.push_back({std::uniform_int_distribution<int>(1, 9999)(gen),
                         std::uniform_int_distribution<int>(1, 12)(gen), std::uniform_int_distribution<int>(1, 28)(gen),
                         std::uniform_int_distribution<int>(0, 23)(gen), std::uniform_int_distribution<int>(0, 59)(gen),
                         std::uniform_int_distribution<int>(0, 59)(gen)});
    }
    std::vector<std::string> input;
    for (auto& c : cases) {
        std::string line;
        for (int x : c) line += std::to_string(x) + " ";
        input.push_back(line);
    }
    auto lines = RunPython(R"PY(
for line in sys.stdin:
    y, m, d, h, mi, s = map(int, line.split())
    print(repr(from_dt(datetime.datetime(y, m, d, h, mi, s))), repr(from_dt(datetime.datetime(y, m, d))))
)PY",
                           input);
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        auto& c = cases[i];
        std::istringstream expect(lines[i]);
        double dt = 0, d = 0;
        // Python prints the date-time first and the date-only value second, both as repr so they
        // parse back exactly.
        expect >> dt >> d;
        // The date-time is compared within a few ULPs, because the time of day comes from a
        // division. The date alone is a whole number and is compared exactly.
        EXPECT_DOUBLE_EQ(Num("date_create_datetime",
                             {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4]), double(c[5])}),
                         dt)
            << lines[i];
        EXPECT_EQ(Num("date_create_date", {double(c[0]), double(c[1]), double(c[2])}), d) << lines[i];
    }

    // valid is the expected answer of date_valid_datetime, 1 or 0. The rows cover 1900 (not a leap
    // year) against 2000 (a leap year), years 0 and 10000, month 13 and 31 April. They also show
    // that 24:00:00 is accepted but 24:00:01 is not.
    struct RCase {
        double y, m, d, h, mi, s;
        double valid;
    } table[] = {
        {2010, 2, 29, 0, 0, 0, 0},         {2012, 2, 29, 0, 0, 0, 1},   {1900, 2, 29, 0, 0, 0, 0},
        {2000, 2, 29, 0, 0, 0, 1},         {0, 1, 1, 0, 0, 0, 0},       {10000, 1, 1, 0, 0, 0, 0},
        {2011, 13, 1, 0, 0, 0, 0},         {2011, 4, 31, 0, 0, 0, 0},   {2011, 1, 1, 24, 0, 0, 1},
        {2011, 1, 1, 24, 0, 1, 0},         {2011, 1, 1, 23, 60, 0, 0},  {2011, 1, 1, -1, 0, 0, 0},
        {2011, 1, 1, 0, 0, 59.5, 0},       {2011, 1, 1, 0, 0, 58.5, 1}, {2011 + 65536, 1, 1, 0, 0, 0, 1},
        {2011, 1, 1, 24 + 65536, 0, 0, 1},
    };
    for (const RCase& c : table) {
        SCOPED_TRACE(Repr(c.y) + "-" + Repr(c.m) + "-" + Repr(c.d) + " " + Repr(c.h) + ":" + Repr(c.mi) + ":" +
                     Repr(c.s));
        bool dateOk = Num("date_valid_date", {c.y, c.m, c.d}) == 1.0;
        bool timeOk = Num("date_valid_time", {c.h, c.mi, c.s}) == 1.0;
        EXPECT_EQ(Num("date_valid_datetime", {c.y, c.m, c.d, c.h, c.mi, c.s}), c.valid);
        // A date-time is valid exactly when its date part and its time part are both valid.
        EXPECT_EQ(dateOk && timeOk, c.valid == 1.0);
        // Each create function answers 0 when its own components are rejected.
        if (!dateOk) {
            EXPECT_EQ(Num("date_create_date", {c.y, c.m, c.d}), 0.0);
        }
        if (!timeOk) {
            EXPECT_EQ(Num("date_create_time", {c.h, c.mi, c.s}), 0.0);
        }
        if (c.valid == 0.0) {
            EXPECT_EQ(Num("date_create_datetime", {c.y, c.m, c.d, c.h, c.mi, c.s}), 0.0);
        }
    }
    // 24:00:00 is midnight at the end of the day, on both sides of day 0.
    EXPECT_EQ(Num("date_create_datetime", {2011, 1, 1, 24, 0, 0}), Num("date_create_date", {2011, 1, 2}));
    // 24:00 on 29 December 1899 is the midnight that starts day 0. 24:00 on the 28th is midnight
    // of the 29th, which is -1.
    EXPECT_EQ(Num("date_create_datetime", {1899, 12, 29, 24, 0, 0}), 0.0);
    EXPECT_EQ(Num("date_create_datetime", {1899, 12, 28, 24, 0, 0}), -1.0);
    EXPECT_EQ(Num("date_create_time", {24, 0, 0}), 0.0);
    EXPECT_EQ(Num("date_create_time", {12, 0, 0}), 0.5);
    // The time is formed as 6.5 hours over 24 and must equal that double exactly.
    EXPECT_EQ(Num("date_create_time", {6, 30, 0}), 6.5 / 24.0);
    EXPECT_EQ(Num("date_create_datetime", {1899, 12, 29, 6, 0, 0}), -1.25);
}

// Moves date-times by each unit and compares with Python's calendar and
// timedelta arithmetic.
TEST_F(DateFunctions, IncrementsMatchPython) {
    // -1.9583333333333333 is day -1 at 23:00, since 0.9583333 × 24 = 23. 1/24 is 01:00 on day 0.
    std::vector<double> dates = {0.0,     0.5, -0.5,     -1.25,    -1.9583333333333333, 40574.25,
                                 40939.5, 2.0, -36522.3, 36585.75, 1.0 / 24.0};
    std::mt19937 gen(99);
    for (int i = 0; i < 40; ++i) {
        double d = std::uniform_int_distribution<int>(-600000, 2900000)(gen);
        // Times are whole seconds, so Python's microsecond conversion and the built-ins agree to
        // well within the millisecond tolerance below.
        double t = std::uniform_int_distribution<int>(0, 86399)(gen) / 86400.0;
        dates.push_back(d >= 0 ? d + t : d - t);
    }
    // The amounts include 0 and values large enough that months cross years: 13, -25 and ±1000
    // months carry across year boundaries.
    const int amounts[] = {1, -1, 2, 13, -25, 48, 1000, -1000, 0};
    const char* units[] = {"year", "month", "week", "day", "hour", "minute", "second"};
    std::vector<std::string> input;
    for (double d : dates)
        for (int n : amounts)
            for (const char* u : units) input.push_back(Repr(d) + " " + std::to_string(n) + " " + u);
    // add_months clamps the day to the target month's length and returns None outside years 1 to
    // 9999. The timedelta units report the same out-of-range case through OverflowError. Unlike
    // to_dt, this script keeps microseconds when building the input datetime.
    auto lines = RunPython(R"PY(
def add_months(dt, n):
    total = dt.year * 12 + dt.month - 1 + n
    y, m = divmod(total, 12)
    m += 1
    if y < 1 or y > 9999:
        return None
    return dt.replace(year=y, month=m, day=min(dt.day, calendar.monthrange(y, m)[1]))
for line in sys.stdin:
    v, n, unit = line.split()
    v = float(v); n = int(n)
    day = math.trunc(v)
    us = abs(v - day) * 86400e6
    dt = EPOCH + datetime.timedelta(days=day, microseconds=us)
    try:
        if unit == 'year': r = add_months(dt, 12 * n)
        elif unit == 'month': r = add_months(dt, n)
        else: r = dt + datetime.timedelta(**{unit + 's': n})
    except OverflowError:
        r = None
    print('none' if r is None else repr(from_dt(r)))
)PY",
                           input);
    ASSERT_EQ(lines.size(), input.size());
    // k walks the outputs in the same triple loop order that built the input, so lines[k] belongs
    // to this date, amount and unit.
    size_t k = 0;
    for (double d : dates)
        for (int n : amounts)
            for (const char* u : units) {
                const std::string& e = lines[k++];
                double got = Num(std::string("date_inc_") + u, {d, double(n)});
                std::string what = std::string(u) + " " + Repr(d) + " + " + std::to_string(n);
                if (e == "none") {
                    EXPECT_EQ(got, 0.0) << what;
                } else {
                    // Compare as moments: the same day and the time within a millisecond.
                    double want = std::stod(e);
                    // The whole day and the absolute time are compared separately because a
                    // negative value stores its time as a distance below the day. 1.2e-8 days is
                    // just over one millisecond, which is about 1.157e-8 days.
                    EXPECT_EQ(std::trunc(got), std::trunc(want)) << what << " got " << Repr(got) << " want " << e;
                    EXPECT_NEAR(std::fabs(got - std::trunc(got)), std::fabs(want - std::trunc(want)), 1.2e-8)
                        << what << " got " << Repr(got) << " want " << e;
                    // A moment of day 0 is written on the date's side: below
                    // zero from a date of 0 or less; midnight is plain 0.
                    if (std::trunc(want) == 0) {
                        // On day 0 a nonzero time must be negative exactly when the starting date
                        // was 0 or below. An exact midnight must not be -0.0.
                        EXPECT_EQ(std::signbit(got), want != 0 && d <= 0) << what << " got " << Repr(got);
                    }
                }
            }
    // Positive dates keep the plain formulas exactly.
    EXPECT_EQ(Num("date_inc_hour", {40574.25, 5}), (40574.25 * 24 + 5) / 24);
    EXPECT_EQ(Num("date_inc_second", {40574.25, -7}), (40574.25 * 86400 - 7) / 86400);
    EXPECT_EQ(Num("date_inc_day", {40574.25, 3}), 40577.25);
    EXPECT_EQ(Num("date_inc_week", {40574.25, -2}), 40560.25);
    // 31 January 2011 plus one month: 28 February 2011 at the same time.
    double jan31 = Num("date_create_datetime", {2011, 1, 31, 15, 30, 0});
    EXPECT_EQ(Num("date_inc_month", {jan31, 1}), Num("date_create_datetime", {2011, 2, 28, 15, 30, 0}));
    EXPECT_EQ(Num("date_inc_year", {Num("date_create_date", {2012, 2, 29}), 1}),
              Num("date_create_date", {2013, 2, 28}));
    EXPECT_EQ(Num("date_inc_month", {jan31, 2.5}), Num("date_create_datetime", {2011, 3, 31, 15, 30, 0}));  // 2.5 -> 2
}

// Day 0 holds two forms of each moment (0.25 and -0.25 are both 06:00 of
// 30 December 1899). A move lands on the right moment whichever way it crosses
// day 0, and on day 0 it takes the date's side.
TEST_F(DateFunctions, IncrementsAroundDayZero) {
    // Each row is a built-in name, a start value, an amount and the exact expected result. For
    // {"date_inc_hour", 0, -6}: midnight of day 0 minus six hours is 29 December 18:00, which is
    // day -1 with 0.75 below it, so -1.75. The naive (0 × 24 - 6) / 24 gives -0.25, which is 06:00
    // of day 0. For {-0.75, +6 hours}: -0.75 is 18:00 on day 0, and six hours later is midnight of
    // day 1, so 1.0.
    struct RCase {
        const char* name;
        double date, amount, want;
    } table[] = {
        {"date_inc_hour", 0, 6, -0.25},
        {"date_inc_minute", 0, 90, -90.0 / 1440},
        {"date_inc_second", 0, 30, -30.0 / 86400},
        {"date_inc_hour", 0, 0, 0},
        {"date_inc_hour", 0.25, 6, 0.5},
        {"date_inc_hour", -0.25, 6, -0.5},
        {"date_inc_hour", -1.5, 6, -1.75},
        // (date * 24 - amount) / 24 would give the wrong moments for these
        // three: 30 December 06:00, 28 December 06:00, 29 December 00:00.
        {"date_inc_hour", 0, -6, -1.75},
        {"date_inc_hour", -1.25, 24, -0.25},
        {"date_inc_hour", -0.75, 6, 1.0},
        {"date_inc_minute", -1.75, 720, -0.25},
        {"date_inc_second", 0.25, -43200, -1.75},
        {"date_inc_day", -1.25, 1, -0.25},
        {"date_inc_day", -0.25, 1, 1.25},
        {"date_inc_day", 1.25, -1, 0.25},
        {"date_inc_day", 0.25, -1, -1.25},
        {"date_inc_week", -7.5, 1, -0.5},
        {"date_inc_month", -0.25, 0, -0.25},
        {"date_inc_month", -30.25, 1, -0.25},
        {"date_inc_year", -365.75, 1, -0.75},
    };
    // DOUBLE_EQ absorbs the rounding of the hour, minute and second divisions.
    for (const RCase& c : table)
        EXPECT_DOUBLE_EQ(Num(c.name, {c.date, c.amount}), c.want)
            << c.name << "(" << Repr(c.date) << ", " << c.amount << ")";
}

TEST_F(DateFunctions, SpansAndComparisons) {
    // 1 March 2011 to 1 March 2012 spans 366 days because it includes 29 February 2012. The year
    // span divides by 365.25 and the month span by 30.4375, which is 365.25 / 12.
    double a = Num("date_create_date", {2011, 3, 1}), b = Num("date_create_date", {2012, 3, 1});
    double c = Num("date_create_date", {2010, 3, 1});
    EXPECT_EQ(Num("date_year_span", {a, b}), 366 / 365.25);
    EXPECT_EQ(Num("date_year_span", {c, a}), 365 / 365.25);
    double x = 40574.3, y = 38000.9;
    // The span does not depend on argument order. With x > y it equals x - y.
    EXPECT_EQ(Num("date_day_span", {x, y}), Num("date_day_span", {y, x}));
    EXPECT_EQ(Num("date_day_span", {x, y}), x - y);
    EXPECT_EQ(Num("date_month_span", {x, y}), (x - y) / 30.4375);
    EXPECT_EQ(Num("date_week_span", {x, y}), (x - y) / 7);
    EXPECT_EQ(Num("date_hour_span", {x, y}), (x - y) * 24);
    EXPECT_EQ(Num("date_minute_span", {x, y}), (x - y) * 1440);
    EXPECT_EQ(Num("date_second_span", {x, y}), (x - y) * 86400);
    // Across day 0 the span is the distance of the moments: 29 December 06:00
    // to 30 December 18:00 is a day and a half.
    EXPECT_DOUBLE_EQ(Num("date_day_span", {-1.25, 0.75}), 1.5);
    EXPECT_DOUBLE_EQ(Num("date_hour_span", {-1.75, -1.25}), 12.0);

    // One millisecond as a fraction of a day. Differences under it compare as equal in the rows
    // below.
    const double ms = 1.0 / 86400000.0;
    // -1.25 (29 December 06:00) is earlier than -1.5 (29 December 12:00), so it compares as -1.
    // The date comparison treats -0.5 and 0.5 as the same day 0. The time comparison matches -1.25
    // with 0.25, since both are 06:00.
    struct RCase {
        const char* name;
        double a, b, want;
    } table[] = {
        {"date_compare_datetime", x, x + ms / 2, 0}, {"date_compare_datetime", x, x + 2 * ms, -1},
        {"date_compare_datetime", x + 2 * ms, x, 1}, {"date_compare_datetime", -1.25, -1.5, -1},
        {"date_compare_datetime", -1.5, 0.25, -1},   {"date_compare_date", 5.1, 5.9, 0},
        {"date_compare_date", -0.5, 0.5, 0},         {"date_compare_date", 4.9, 5.0, -1},
        {"date_compare_date", -2.5, -1.5, -1},       {"date_compare_date", 7.0, 6.99, 1},
        {"date_compare_time", 5.25, 9.25, 0},        {"date_compare_time", 5.25, 1.5, -1},
        {"date_compare_time", 3.75, 1.5, 1},         {"date_compare_time", -1.25, 0.25, 0},
        {"date_compare_time", -1.5, 0.25, 1},        {"date_compare_time", 0.5, 0.5 + ms / 2, 0},
    };
    for (const RCase& t : table)
        EXPECT_EQ(Num(t.name, {t.a, t.b}), t.want) << t.name << "(" << Repr(t.a) << ", " << Repr(t.b) << ")";

    // The date is the value truncated toward zero, and the time keeps the value's sign. So -1.25
    // splits into -1 and -0.25.
    EXPECT_EQ(Num("date_date_of", {40574.75}), 40574.0);
    EXPECT_EQ(Num("date_date_of", {-1.25}), -1.0);
    EXPECT_EQ(Num("date_time_of", {40574.75}), 0.75);
    EXPECT_EQ(Num("date_time_of", {-1.25}), -0.25);
}

TEST_F(DateFunctions, EdgesOfTheCalendar) {
    // Day 0 is a Saturday, which is 7 with Sunday as 1. 1 January 2010 lies in ISO week 53 of
    // 2009.
    EXPECT_EQ(Num("date_get_weekday", {0}), 7.0);
    EXPECT_EQ(Num("date_get_week", {Num("date_create_date", {2010, 1, 1})}), 53.0);
    // -1.25 is 29 December 1899, 06:00.
    EXPECT_EQ(Num("date_get_day", {-1.25}), 29.0);
    EXPECT_EQ(Num("date_get_hour", {-1.25}), 6.0);
    // A time that rounds to 24:00 is midnight of the next day.
    EXPECT_EQ(Num("date_get_day", {1.9999999999}), 1.0);
    EXPECT_EQ(Num("date_get_month", {1.9999999999}), 1.0);
    EXPECT_EQ(Num("date_get_hour", {1.9999999999}), 0.0);
    // Values that are no date of the years 1 to 9999 answer 0.
    const double inf = std::numeric_limits<double>::infinity();
    // Each bad value goes through getters and incrementers alike. The incrementers get an amount
    // of 1 because the argument count is checked.
    for (double bad : {std::nan(""), inf, -inf, 1e300, -1e300, 2958466.0, -693594.0})
        for (const char* name : {"date_get_year", "date_get_weekday", "date_days_in_month", "date_inc_month",
                                 "date_inc_day", "date_inc_hour"}) {
            double got = std::string(name).rfind("date_inc", 0) == 0 ? Num(name, {bad, 1}) : Num(name, {bad});
            EXPECT_EQ(got, 0.0) << name << "(" << Repr(bad) << ")";
        }
    // 2958465.5 falls on the last accepted day, so one more day leaves the range. Amounts of ±1e30
    // also push past the calendar.
    EXPECT_EQ(Num("date_inc_day", {2958465.5, 1}), 0.0);
    EXPECT_EQ(Num("date_inc_year", {2958465.5, 1e30}), 0.0);
    EXPECT_EQ(Num("date_inc_month", {40000, -1e30}), 0.0);
    EXPECT_EQ(Num("date_day_span", {std::nan(""), 1}), 0.0);
    EXPECT_EQ(Num("date_compare_datetime", {inf, 1}), 0.0);
    // With NaN, the string built-in answers with kind 0 rather than a string.
    EXPECT_EQ(Call("date_date_string", {RValue(std::nan(""))}).kind, 0);
    // Day 0 is 30 December 1899. A string argument is read as 0, so it also answers 1899.
    EXPECT_EQ(Num("date_get_year", {0}), 1899.0);
    EXPECT_EQ(Call("date_get_year", {RValue(std::string("40000"))}).val, 1899.0);  // a string counts as 0
}

// The built-in's current moment and Python's local datetime.now() may differ by at most five
// seconds.
TEST_F(DateFunctions, CurrentMomentAgreesWithPython) {
    auto lines = RunPython("print(repr(from_dt(datetime.datetime.now())))\n", {});
    double now = Num("date_current_datetime", {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(now, std::stod(lines[0]), 5.0 / 86400.0);
    double today = Num("date_current_date", {});
    double time = Num("date_current_time", {});
    // Today is a whole day number. It may differ from trunc(now) by one when midnight passes
    // between the calls.
    EXPECT_EQ(today, std::floor(today));
    EXPECT_LE(std::fabs(today - std::trunc(now)), 1.0);
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    // date_is_today holds from today up to, but not including, today + 1.
    EXPECT_EQ(Num("date_is_today", {today}), 1.0);
    EXPECT_EQ(Num("date_is_today", {today + 0.999}), 1.0);
    EXPECT_EQ(Num("date_is_today", {today + 1}), 0.0);
    EXPECT_EQ(Num("date_is_today", {today - 0.001}), 0.0);
}

TEST_F(DateFunctions, TextFormsUseTheLocaleFormats) {
    // 2958465.999988426 is 23:59:59 of the last accepted day, since 0.999988426 × 86400 ≈ 86399.
    // 1/86400 is one second after midnight of day 0.
    std::vector<double> dates = {0.5, 40574.0, 40574.5, -1.25, 2958465.999988426, 1.0 / 86400.0};
    std::vector<std::string> input;
    for (double d : dates) input.push_back(Repr(d));
    // Python takes LC_TIME from the environment and prints three lines per date: the date-time
    // form, the date form and the time form. The date-time form drops the time only at an exact
    // midnight.
    auto lines = RunPython(R"PY(
locale.setlocale(locale.LC_TIME, '')
df, tf = locale.nl_langinfo(locale.D_FMT), locale.nl_langinfo(locale.T_FMT)
for line in sys.stdin:
    dt = to_dt(float(line))
    midnight = dt.hour == 0 and dt.minute == 0 and dt.second == 0 and dt.microsecond == 0
    print(dt.strftime(df) + ('' if midnight else ' ' + dt.strftime(tf)))
    print(dt.strftime(df))
    print(dt.strftime(tf))
)PY",
                           input);
    ASSERT_EQ(lines.size(), dates.size() * 3);
    for (size_t i = 0; i < dates.size(); ++i) {
        EXPECT_EQ(Str("date_datetime_string", dates[i]), lines[3 * i]) << Repr(dates[i]);
        EXPECT_EQ(Str("date_date_string", dates[i]), lines[3 * i + 1]) << Repr(dates[i]);
        EXPECT_EQ(Str("date_time_string", dates[i]), lines[3 * i + 2]) << Repr(dates[i]);
    }
    // With no locale variables set, the C locale applies, and its time format writes noon as
    // 12:00:00.
    if (std::getenv("LC_ALL") == nullptr && std::getenv("LC_TIME") == nullptr && std::getenv("LANG") == nullptr) {
        EXPECT_EQ(Str("date_time_string", 0.5), "12:00:00");
    }
}

// Pins the order in which the date built-ins register. date_current_datetime comes first and
// date_is_today 46 rows later, with date_get_week at offset 18 and date_compare_datetime at offset
// 35. Inserting or reordering rows shifts these ids.
TEST_F(DateFunctions, RowsInOrder) {
    int first = -1, last = -1;
    ASSERT_TRUE(Function_Find("date_current_datetime", first));
    ASSERT_TRUE(Function_Find("date_is_today", last));
    EXPECT_EQ(last - first, 46);
    int id = -1;
    ASSERT_TRUE(Function_Find("date_get_week", id));
    EXPECT_EQ(id - first, 18);
    ASSERT_TRUE(Function_Find("date_compare_datetime", id));
    EXPECT_EQ(id - first, 35);
}

}  // namespace
