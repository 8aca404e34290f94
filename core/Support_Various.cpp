#include "core/Support_Various.h"

#include <cstdio>

#include "platform/Platform_App.h"
#include "platform/Platform_Exception.h"
#include "platform/Platform_System.h"

// --- frame clock ---

static long long g_clockOrigin = 0;

void Clock_Start() { g_clockOrigin = System_MonotonicMicroseconds(); }

int64_t Clock_Microseconds() {
    long long elapsed = System_MonotonicMicroseconds() - g_clockOrigin;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(elapsed)));
}

void Clock_Wait(int64_t us) {
    if (us <= 0) return;
    int64_t start = Clock_Microseconds();
    int64_t target = start + us;
    if (us >= 2000) System_SleepMilliseconds(static_cast<int>((us - 1000) / 1000));
    int64_t now = Clock_Microseconds();
    if (now >= target) return;
    while (true) {
        Application().ProcessMessages();
        now = Clock_Microseconds();
        if (now >= target || now < start) return;
    }
}

// --- trace log ---

bool Trace_Enabled = false;
static std::string g_tracePath;

std::string Trace_FilePath() {
    if (g_tracePath.empty()) g_tracePath = System_ExeDir() + "/Trace.log";
    return g_tracePath;
}

void Trace_SetFilePath(const std::string& path) { g_tracePath = path; }

void Trace_Write(const std::string& text) {
    std::string path = Trace_FilePath();
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) throw EInOutError("Cannot write the trace log \"" + path + "\"");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fwrite("\r\n", 1, 2, f);
    if (std::fclose(f) != 0) throw EInOutError("Cannot write the trace log \"" + path + "\"");
}

void Trace_Log(const std::string& text) {
    if (Trace_Enabled) Trace_Write(text);
}

// --- random generator ---

uint32_t Random_Seed = 0;

uint32_t Random_Next() {
    Random_Seed = Random_Seed * 134775813u + 1u;
    return Random_Seed;
}

double Random_Fraction() { return static_cast<double>(Random_Next()) * (1.0 / 4294967296.0); }

uint32_t Random_Below(uint32_t n) {
    uint64_t s = Random_Next();
    return static_cast<uint32_t>((s * n) >> 32);
}

void Random_Randomize() { Random_Seed = static_cast<uint32_t>(System_MonotonicMicroseconds()); }

// --- text helpers ---

std::string String_HashToLineBreak(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '#') {
            if (i > 0 && text[i - 1] == '\\') {
                out.back() = '#';
            } else {
                out += '\r';
            }
        } else {
            out += c;
        }
    }
    return out;
}

int String_Utf8Length(std::string_view text) {
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        std::size_t step = 1;
        if (b >= 194 && b <= 223) step = 2;
        else if (b >= 224 && b <= 239) step = 3;
        else if (b >= 240 && b <= 247) step = 4;
        else if (b >= 248 && b <= 251) step = 5;
        else if (b == 252 || b == 253) step = 6;
        ++count;
        i += step;
    }
    return count;
}
