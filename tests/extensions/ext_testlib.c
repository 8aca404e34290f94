// A small shared library that the external-call tests load: one function per
// argument pattern. A function named t_<args>_<result> takes the arguments
// the letters name in order (r a double, s a string) and returns a double (r)
// or a string (s) that encodes what it received, so that a test can see each
// argument arrive in its place:
//   double result: the sum over the arguments k = 1.. of k * x, where x is
//   the real itself or, for a string, 1000 * its length;
//   string result: each argument in order as "r<value>;" (%g) or "s<text>;".
// t_rN_r and t_rN_s take N reals (5..16).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Shared result buffer for every string-returning function. Each such call first sets g_text[0] to
// 0 and then appends, so the returned pointer shows only that call's text until the next string
// call overwrites it. Text beyond 4095 bytes is cut off by snprintf.
static char g_text[4096];

// Loading runs this: it makes the file that EXT_TESTLIB_MARK names, when set,
// so a test can see whether the library was ever loaded.
__attribute__((constructor)) static void mark_loaded(void) {
    // An unset or empty EXT_TESTLIB_MARK does nothing. Opening with "ab" creates the file when
    // needed and never empties an existing one, and a failed open is ignored.
    const char* path = getenv("EXT_TESTLIB_MARK");
    if (path && *path) {
        FILE* f = fopen(path, "ab");
        if (f) fclose(f);
    }
}

static void add_real(double v) {
    // strlen finds the current end, which is why each caller must empty g_text before its first
    // add_*. The size passed is the room left, so a full buffer truncates. Worked: after 'r1.5;' n
    // is 5, and add_real(-2.25) appends 'r-2.25;'. %g writes 3e6 as 'r3e+06;' and 1.0 as 'r1;'.
    size_t n = strlen(g_text);
    snprintf(g_text + n, sizeof g_text - n, "r%g;", v);
}
static void add_text(const char* s) {
    size_t n = strlen(g_text);
    // A NULL pointer is written as '(null)' instead of being given to %s, and an empty string
    // gives 's;'.
    snprintf(g_text + n, sizeof g_text - n, "s%s;", s ? s : "(null)");
}

// Never returns, whatever signals arrive: a library stuck in a loop of its own.
double t_stuck(void) {
    // pause() returns after a caught signal's handler runs, and the loop calls it again, so
    // control never reaches a return and no double is ever produced.
    for (;;) pause();
}

// Global of the library, starting at 0 each time the library is loaded. t_count adds 1 and returns
// the new value, so the first call after a load gives 1, and each further call through any id
// bound to that load goes one higher.
double t_counter_value = 0;
double t_count(void) { return t_counter_value += 1; }
// Returns no text at all, so a caller must turn a null result into the empty string.
const char* t_null_text(void) { return NULL; }

// The no-argument real result is -7, not a sum; Expected in the C++ test gives -7 for an empty
// pattern to match.
double t_v_r(void) { return -7; }
// Empties the buffer and returns it, giving the empty string.
const char* t_v_s(void) { g_text[0] = 0;  return g_text; }
// Weights start at 1 for the first argument, so t_r_r gives its argument back unchanged:
// t_r_r(1.5) is 1.5.
double t_r_r(double a0) { return 1 * a0; }
const char* t_r_s(double a0) { g_text[0] = 0; add_real(a0); return g_text; }
// A string counts as its byte length times 1000: t_s_r('abc') is 3000 and t_s_r('') is 0.
double t_s_r(const char* a0) { return 1 * 1000.0 * strlen(a0); }
const char* t_s_s(const char* a0) { g_text[0] = 0; add_text(a0); return g_text; }
// The position weights make order visible: t_rr_r(1, 2) is 1 + 4 = 5, while the swapped t_rr_r(2,
// 1) is 2 + 2 = 4.
double t_rr_r(double a0, double a1) { return 1 * a0 + 2 * a1; }
const char* t_rr_s(double a0, double a1) { g_text[0] = 0; add_real(a0); add_real(a1); return g_text; }
// Worked: t_rs_r(1.5, 'a') is 1.5 + 2*1000*1 = 2001.5.
double t_rs_r(double a0, const char* a1) { return 1 * a0 + 2 * 1000.0 * strlen(a1); }
// Worked: t_rs_s(2.5, 'xy') writes 'r2.5;' and then 'sxy;', giving 'r2.5;sxy;'.
const char* t_rs_s(double a0, const char* a1) { g_text[0] = 0; add_real(a0); add_text(a1); return g_text; }
// Worked: t_sr_r('abc', 0.5) is 3000 + 1 = 3001.
double t_sr_r(const char* a0, double a1) { return 1 * 1000.0 * strlen(a0) + 2 * a1; }
const char* t_sr_s(const char* a0, double a1) { g_text[0] = 0; add_text(a0); add_real(a1); return g_text; }
// Two strings: t_ss_r('a', 'four') is 1000 + 2*4000 = 9000.
double t_ss_r(const char* a0, const char* a1) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1); }
const char* t_ss_s(const char* a0, const char* a1) { g_text[0] = 0; add_text(a0); add_text(a1); return g_text; }
double t_rrr_r(double a0, double a1, double a2) { return 1 * a0 + 2 * a1 + 3 * a2; }
const char* t_rrr_s(double a0, double a1, double a2) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); return g_text; }
// From three arguments on, the last one has weight 3: t_rrs_r(1.5, -2.25, '') is 1.5 - 4.5 + 0 =
// -3.
double t_rrs_r(double a0, double a1, const char* a2) { return 1 * a0 + 2 * a1 + 3 * 1000.0 * strlen(a2); }
const char* t_rrs_s(double a0, double a1, const char* a2) { g_text[0] = 0; add_real(a0); add_real(a1); add_text(a2); return g_text; }
double t_rsr_r(double a0, const char* a1, double a2) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * a2; }
const char* t_rsr_s(double a0, const char* a1, double a2) { g_text[0] = 0; add_real(a0); add_text(a1); add_real(a2); return g_text; }
double t_rss_r(double a0, const char* a1, const char* a2) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2); }
const char* t_rss_s(double a0, const char* a1, const char* a2) { g_text[0] = 0; add_real(a0); add_text(a1); add_text(a2); return g_text; }
// Worked: t_srr_r('a', -2.25, 3e6) is 1000 - 4.5 + 9000000 = 9000995.5.
double t_srr_r(const char* a0, double a1, double a2) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * a2; }
const char* t_srr_s(const char* a0, double a1, double a2) { g_text[0] = 0; add_text(a0); add_real(a1); add_real(a2); return g_text; }
double t_srs_r(const char* a0, double a1, const char* a2) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * 1000.0 * strlen(a2); }
const char* t_srs_s(const char* a0, double a1, const char* a2) { g_text[0] = 0; add_text(a0); add_real(a1); add_text(a2); return g_text; }
double t_ssr_r(const char* a0, const char* a1, double a2) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * a2; }
const char* t_ssr_s(const char* a0, const char* a1, double a2) { g_text[0] = 0; add_text(a0); add_text(a1); add_real(a2); return g_text; }
double t_sss_r(const char* a0, const char* a1, const char* a2) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2); }
// Each _s function appends its arguments in parameter order, so t_sss_s('a', '', 'four') gives
// 'sa;s;sfour;'.
const char* t_sss_s(const char* a0, const char* a1, const char* a2) { g_text[0] = 0; add_text(a0); add_text(a1); add_text(a2); return g_text; }
// Worked with the reals the C++ test passes: t_rrrr_r(1.5, -2.25, 3e6, 0.125) is 1.5 - 4.5 +
// 9000000 + 0.5 = 8999997.5.
double t_rrrr_r(double a0, double a1, double a2, double a3) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3; }
// On the same values this gives 'r1.5;r-2.25;r3e+06;r0.125;'.
const char* t_rrrr_s(double a0, double a1, double a2, double a3) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); return g_text; }
double t_rrrs_r(double a0, double a1, double a2, const char* a3) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * 1000.0 * strlen(a3); }
const char* t_rrrs_s(double a0, double a1, double a2, const char* a3) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_text(a3); return g_text; }
double t_rrsr_r(double a0, double a1, const char* a2, double a3) { return 1 * a0 + 2 * a1 + 3 * 1000.0 * strlen(a2) + 4 * a3; }
const char* t_rrsr_s(double a0, double a1, const char* a2, double a3) { g_text[0] = 0; add_real(a0); add_real(a1); add_text(a2); add_real(a3); return g_text; }
double t_rrss_r(double a0, double a1, const char* a2, const char* a3) { return 1 * a0 + 2 * a1 + 3 * 1000.0 * strlen(a2) + 4 * 1000.0 * strlen(a3); }
const char* t_rrss_s(double a0, double a1, const char* a2, const char* a3) { g_text[0] = 0; add_real(a0); add_real(a1); add_text(a2); add_text(a3); return g_text; }
double t_rsrr_r(double a0, const char* a1, double a2, double a3) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * a2 + 4 * a3; }
const char* t_rsrr_s(double a0, const char* a1, double a2, double a3) { g_text[0] = 0; add_real(a0); add_text(a1); add_real(a2); add_real(a3); return g_text; }
// Worked: t_rsrs_r(1.5, 'a', 3e6, 'four') is 1.5 + 2000 + 9000000 + 16000 = 9018001.5.
double t_rsrs_r(double a0, const char* a1, double a2, const char* a3) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * a2 + 4 * 1000.0 * strlen(a3); }
const char* t_rsrs_s(double a0, const char* a1, double a2, const char* a3) { g_text[0] = 0; add_real(a0); add_text(a1); add_real(a2); add_text(a3); return g_text; }
double t_rssr_r(double a0, const char* a1, const char* a2, double a3) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2) + 4 * a3; }
const char* t_rssr_s(double a0, const char* a1, const char* a2, double a3) { g_text[0] = 0; add_real(a0); add_text(a1); add_text(a2); add_real(a3); return g_text; }
double t_rsss_r(double a0, const char* a1, const char* a2, const char* a3) { return 1 * a0 + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2) + 4 * 1000.0 * strlen(a3); }
const char* t_rsss_s(double a0, const char* a1, const char* a2, const char* a3) { g_text[0] = 0; add_real(a0); add_text(a1); add_text(a2); add_text(a3); return g_text; }
double t_srrr_r(const char* a0, double a1, double a2, double a3) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * a2 + 4 * a3; }
const char* t_srrr_s(const char* a0, double a1, double a2, double a3) { g_text[0] = 0; add_text(a0); add_real(a1); add_real(a2); add_real(a3); return g_text; }
double t_srrs_r(const char* a0, double a1, double a2, const char* a3) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * a2 + 4 * 1000.0 * strlen(a3); }
const char* t_srrs_s(const char* a0, double a1, double a2, const char* a3) { g_text[0] = 0; add_text(a0); add_real(a1); add_real(a2); add_text(a3); return g_text; }
double t_srsr_r(const char* a0, double a1, const char* a2, double a3) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * 1000.0 * strlen(a2) + 4 * a3; }
// Worked: t_srsr_s('p', 1, 'q', 2) gives 'sp;r1;sq;r2;'.
const char* t_srsr_s(const char* a0, double a1, const char* a2, double a3) { g_text[0] = 0; add_text(a0); add_real(a1); add_text(a2); add_real(a3); return g_text; }
double t_srss_r(const char* a0, double a1, const char* a2, const char* a3) { return 1 * 1000.0 * strlen(a0) + 2 * a1 + 3 * 1000.0 * strlen(a2) + 4 * 1000.0 * strlen(a3); }
const char* t_srss_s(const char* a0, double a1, const char* a2, const char* a3) { g_text[0] = 0; add_text(a0); add_real(a1); add_text(a2); add_text(a3); return g_text; }
double t_ssrr_r(const char* a0, const char* a1, double a2, double a3) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * a2 + 4 * a3; }
const char* t_ssrr_s(const char* a0, const char* a1, double a2, double a3) { g_text[0] = 0; add_text(a0); add_text(a1); add_real(a2); add_real(a3); return g_text; }
double t_ssrs_r(const char* a0, const char* a1, double a2, const char* a3) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * a2 + 4 * 1000.0 * strlen(a3); }
const char* t_ssrs_s(const char* a0, const char* a1, double a2, const char* a3) { g_text[0] = 0; add_text(a0); add_text(a1); add_real(a2); add_text(a3); return g_text; }
double t_sssr_r(const char* a0, const char* a1, const char* a2, double a3) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2) + 4 * a3; }
const char* t_sssr_s(const char* a0, const char* a1, const char* a2, double a3) { g_text[0] = 0; add_text(a0); add_text(a1); add_text(a2); add_real(a3); return g_text; }
// Four strings of lengths 1, 0, 2 and 4 give 1000 + 0 + 6000 + 16000 = 23000.
double t_ssss_r(const char* a0, const char* a1, const char* a2, const char* a3) { return 1 * 1000.0 * strlen(a0) + 2 * 1000.0 * strlen(a1) + 3 * 1000.0 * strlen(a2) + 4 * 1000.0 * strlen(a3); }
const char* t_ssss_s(const char* a0, const char* a1, const char* a2, const char* a3) { g_text[0] = 0; add_text(a0); add_text(a1); add_text(a2); add_text(a3); return g_text; }
// Worked: t_r5_r(1, 2, 3, 4, 5) is 1 + 4 + 9 + 16 + 25 = 55, and with 0.5, 1, 1.5, 2, 2.5 it is
// half of that, 27.5.
double t_r5_r(double a0, double a1, double a2, double a3, double a4) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4; }
// On 0.5, 1, 1.5, 2, 2.5 this gives 'r0.5;r1;r1.5;r2;r2.5;', since %g drops a zero fraction.
const char* t_r5_s(double a0, double a1, double a2, double a3, double a4) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); return g_text; }
double t_r6_r(double a0, double a1, double a2, double a3, double a4, double a5) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5; }
const char* t_r6_s(double a0, double a1, double a2, double a3, double a4, double a5) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); return g_text; }
// With every argument 1, t_r7_r is 1 + 2 + ... + 7 = 28.
double t_r7_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6; }
const char* t_r7_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); return g_text; }
double t_r8_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7; }
const char* t_r8_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); return g_text; }
// With only a8 set to 1 and the rest 0, t_r9_r gives 9, the ninth argument's weight.
double t_r9_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8; }
const char* t_r9_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); return g_text; }
double t_r10_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9; }
const char* t_r10_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); return g_text; }
// With 0.5*(k+1) as argument k, the result is half the sum of squares up to 11: 0.5 * 506 = 253.
double t_r11_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10; }
const char* t_r11_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); return g_text; }
double t_r12_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11; }
const char* t_r12_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); add_real(a11); return g_text; }
// With only a12 set to 1 and the rest 0, t_r13_r gives 13.
double t_r13_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12; }
const char* t_r13_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); add_real(a11); add_real(a12); return g_text; }
double t_r14_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13; }
const char* t_r14_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); add_real(a11); add_real(a12); add_real(a13); return g_text; }
// With every argument 1, t_r15_r is 15*16/2 = 120.
double t_r15_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14; }
const char* t_r15_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); add_real(a11); add_real(a12); add_real(a13); add_real(a14); return g_text; }
// The longest real form: with 0.5*(k+1) as argument k it gives 0.5 * 1496 = 748.
double t_r16_r(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { return 1 * a0 + 2 * a1 + 3 * a2 + 4 * a3 + 5 * a4 + 6 * a5 + 7 * a6 + 8 * a7 + 9 * a8 + 10 * a9 + 11 * a10 + 12 * a11 + 13 * a12 + 14 * a13 + 15 * a14 + 16 * a15; }
// Sixteen entries from 'r0.5;' to 'r8;' stay far below the 4096 bytes of g_text, so no text is cut
// off.
const char* t_r16_s(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15) { g_text[0] = 0; add_real(a0); add_real(a1); add_real(a2); add_real(a3); add_real(a4); add_real(a5); add_real(a6); add_real(a7); add_real(a8); add_real(a9); add_real(a10); add_real(a11); add_real(a12); add_real(a13); add_real(a14); add_real(a15); return g_text; }
