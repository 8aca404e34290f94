/*
 * Replays a text script of input events for headless runs. Parse turns each line into one or more
 * RScriptEvent values, reports bad lines on standard error, and stable-sorts the result by step
 * into g_events. InputScript_Push then walks g_events from g_next, and PushOne turns each event
 * into an SDL event in the queue or into a change on a virtual joystick. The script is loaded
 * lazily on the first push, at most once from the environment, unless InputScript_LoadText has
 * replaced it. Events only move forward: g_next is reset only by a new Parse.
 */
#include "platform/Platform_InputScript.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Platform_Joystick.h"
#include "platform/Platform_Keys.h"
#include "platform/Platform_Window.h"

// Used only by Scancode for names starting with "vk_"; while it is null every such name is
// reported as an unknown key constant.
bool (*InputScript_KeyConstant)(const std::string& name, int& virtualKey) = nullptr;

namespace {

enum class TCommand { KeyDown, KeyUp, Text, MouseMove, MouseDown, MouseUp, Wheel, Close, JoyAxis, JoyButton };

// ParseLine picks the row whose name equals the command word exactly, so command names are
// case-sensitive.
struct RCommandInfo {
    const char* name;
    TCommand command;
    int words;          // arguments after the command (-1: the rest of the line)
    const char* usage;  // for the reports
};

const RCommandInfo kCommands[] = {
    {"key_down", TCommand::KeyDown, 1, "key_down KEY"},
    {"key_up", TCommand::KeyUp, 1, "key_up KEY"},
    {"text", TCommand::Text, -1, "text TEXT"},
    {"mouse_move", TCommand::MouseMove, 2, "mouse_move X Y"},
    {"mouse_down", TCommand::MouseDown, 1, "mouse_down left|right|middle"},
    {"mouse_up", TCommand::MouseUp, 1, "mouse_up left|right|middle"},
    {"wheel", TCommand::Wheel, 1, "wheel up|down"},
    {"close", TCommand::Close, 0, "close"},
    {"joy_axis", TCommand::JoyAxis, 2, "joy_axis 0|1 VALUE"},
    {"joy_button", TCommand::JoyButton, 2, "joy_button 0..7 0|1"},
};

// One item of the script: an SDL event to push, or, for the joy_ commands, one change on the
// virtual joystick.
struct RScriptEvent {
    long long step = 0;
    TCommand command = TCommand::Close;
    int scancode = 0;  // key_down, key_up
    std::string text;  // one text event's worth (at most 31 bytes)
    int a = 0, b = 0;  // x and y; the button; the wheel's direction; axis or button and its value
};

// Sorted by step once Parse finishes; g_next is the index of the first event not yet pushed, so
// everything before it has been delivered.
std::vector<RScriptEvent> g_events;
std::size_t g_next = 0;
// Set by either loader, so the environment's script is read at most once and never replaces a
// script given as text.
bool g_loaded = false;
// The number Joystick_AttachVirtual returned for the joystick the script drives; 0 until the first
// joy_ command attaches one.
int g_joystick = 0;

// A line that cannot be read: the reason, the line number and the line.
struct EScriptLine {
    std::string reason;
};

// The whole word must be a decimal number inside [lo, hi]: from_chars accepts no blanks or '+',
// and the end check rejects trailing text, so "12x" fails because p stops at the x.
bool Integer(const std::string& word, long long lo, long long hi, long long& out) {
    const char* end = word.data() + word.size();
    auto [p, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// The narrowing cast is exact because every caller passes bounds within the range of int.
int IntegerWord(const std::string& word, long long lo, long long hi, const char* what) {
    long long v = 0;
    if (!Integer(word, lo, hi, v))
        throw EScriptLine{std::string(what) + " from " + std::to_string(lo) + " to " + std::to_string(hi) +
                          " was expected, not \"" + word + "\""};
    return static_cast<int>(v);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A key by its SDL name ("_" for a blank: "Left_Ctrl"), a short name (Enter,
// Esc, Ctrl, Shift, Alt) or a key constant of the language (vk_left).
int Scancode(const std::string& name) {
    static const std::pair<const char*, SDL_Scancode> kShort[] = {
        {"enter", SDL_SCANCODE_RETURN},  {"esc", SDL_SCANCODE_ESCAPE},   {"ctrl", SDL_SCANCODE_LCTRL},
        {"control", SDL_SCANCODE_LCTRL}, {"shift", SDL_SCANCODE_LSHIFT}, {"alt", SDL_SCANCODE_LALT},
    };
    // The lowered copy is used only for the short names and the "vk_" test; the key constant and
    // SDL lookups get the name as written.
    const std::string lower = Lower(name);
    for (const auto& [alias, sc] : kShort)
        if (lower == alias) return sc;
    int virtualKey = 0;
    // A "vk_" name never falls through to SDL's names. It needs both the installed resolver and a
    // scancode from Keys_Scancode, and otherwise the line fails.
    if (lower.rfind("vk_", 0) == 0) {
        if (InputScript_KeyConstant && InputScript_KeyConstant(name, virtualKey)) {
            if (const int sc = Keys_Scancode(virtualKey)) return sc;
        }
        throw EScriptLine{"\"" + name + "\" is not the constant of a key"};
    }
    // Underscores become blanks only when the name as written is unknown to SDL, so "Left_Ctrl" is
    // looked up a second time as "Left Ctrl".
    SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) {
        std::string spaced = name;
        std::replace(spaced.begin(), spaced.end(), '_', ' ');
        sc = SDL_GetScancodeFromName(spaced.c_str());
    }
    if (sc == SDL_SCANCODE_UNKNOWN) throw EScriptLine{"unknown key \"" + name + "\""};
    return sc;
}

// Matches exactly and case-sensitively, and the first pair with that name wins.
int Choice(const std::string& word, std::initializer_list<std::pair<const char*, int>> choices, const char* usage) {
    for (const auto& [name, value] : choices)
        if (word == name) return value;
    throw EScriptLine{"\"" + word + "\" is not one of " + usage};
}

// SDL carries at most 31 bytes of text per event: longer text becomes several
// events, cut between characters.
std::vector<std::string> TextPieces(const std::string& text) {
    // The SDL text buffer less its terminating zero, 31 bytes as the header states.
    constexpr std::size_t kMax = sizeof(SDL_TextInputEvent::text) - 1;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min(kMax, text.size() - at);
        while (n > 0 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
        // n reaches 0 only when every byte back to the start of the piece is a continuation byte;
        // then the cut falls at the full 31 bytes.
        if (n == 0) n = std::min(kMax, text.size() - at);  // not UTF-8: cut where it fills
        pieces.push_back(text.substr(at, n));
        at += n;
    }
    return pieces;
}

// The events of one line (none for an empty line or a comment).
std::vector<RScriptEvent> ParseLine(const std::string& line) {
    std::istringstream words(line);
    std::string stepWord, name;
    // A blank line, or one whose first word starts with '#', gives no events. The first word is
    // never empty once extraction succeeds.
    if (!(words >> stepWord) || stepWord[0] == '#') return {};
    long long step = 0;
    if (!Integer(stepWord, 0, 1LL << 62, step))
        throw EScriptLine{"a step number was expected, not \"" + stepWord + "\""};
    if (!(words >> name)) throw EScriptLine{"a command was expected after the step"};
    const RCommandInfo* info = nullptr;
    // There is no break, so a name listed twice would take its last row; each name appears once.
    for (const RCommandInfo& c : kCommands)
        if (name == c.name) info = &c;
    if (!info) throw EScriptLine{"unknown command \"" + name + "\""};
    RScriptEvent e;
    e.step = step;
    e.command = info->command;
    // The text command takes the raw remainder instead of words, so a '#' inside typed text stays
    // text.
    if (info->words < 0) {
        // The rest of the line after one blank, '#' and blanks included.
        std::string rest;
        std::getline(words, rest);
        // Only one separating blank is dropped: "text  a" types " a".
        if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
        if (rest.empty()) throw EScriptLine{std::string("missing words (") + info->usage + ")"};
        std::vector<RScriptEvent> pieces;
        // Every piece keeps the line's step, and the stable sort in Parse keeps the pieces in
        // order.
        for (const std::string& piece : TextPieces(rest)) {
            e.text = piece;
            pieces.push_back(e);
        }
        return pieces;
    }
    std::vector<std::string> args;
    for (std::string w; words >> w && w[0] != '#';) args.push_back(w);  // '#' begins a comment
    // Words from the first one starting with '#' onward are never counted, so a trailing comment
    // cannot cause an "extra words" error.
    if (static_cast<int>(args.size()) != info->words)
        throw EScriptLine{std::string(static_cast<int>(args.size()) < info->words ? "missing" : "extra") + " words (" +
                          info->usage + ")"};
    // Every argument is range-checked here, so PushOne uses the values without checking them
    // again.
    switch (e.command) {
    case TCommand::KeyDown:
    case TCommand::KeyUp: e.scancode = Scancode(args[0]); break;
    case TCommand::MouseMove:
        e.a = IntegerWord(args[0], -100000, 100000, "an x");
        e.b = IntegerWord(args[1], -100000, 100000, "a y");
        break;
    case TCommand::MouseDown:
    case TCommand::MouseUp:
        e.a = Choice(args[0], {{"left", SDL_BUTTON_LEFT}, {"right", SDL_BUTTON_RIGHT}, {"middle", SDL_BUTTON_MIDDLE}},
                     "left, right, middle");
        break;
    case TCommand::Wheel: e.a = Choice(args[0], {{"up", 1}, {"down", -1}}, "up, down"); break;
    case TCommand::JoyAxis:
        e.a = IntegerWord(args[0], 0, 1, "an axis");
        e.b = IntegerWord(args[1], -32768, 32767, "a value");
        break;
    case TCommand::JoyButton:
        e.a = IntegerWord(args[0], 0, 7, "a button");
        e.b = IntegerWord(args[1], 0, 1, "a state");
        break;
    case TCommand::Text:
    case TCommand::Close: break;
    }
    return {e};
}

void Parse(const std::string& text) {
    // A parse replaces the whole script and restarts delivery from its first event.
    g_events.clear();
    g_next = 0;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A file with CR LF line endings leaves a CR at the end of each line read; removing it
        // keeps the last word, and text lines, free of it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            for (RScriptEvent& e : ParseLine(line)) g_events.push_back(std::move(e));
        } catch (const EScriptLine& bad) {
            std::fprintf(stderr, "input script: line %d: %s: %s\n", lineNo, bad.reason.c_str(), line.c_str());
        }
    }
    // Steps in the file need not be in order. Stable sorting moves events to their step while
    // keeping file order among events of the same step.
    std::stable_sort(g_events.begin(), g_events.end(),
                     [](const RScriptEvent& x, const RScriptEvent& y) { return x.step < y.step; });
}

void PushOne(const RScriptEvent& e, unsigned windowId) {
    SDL_Event ev{};
    // The window is needed only to warp the pointer; every other event is addressed by its ID
    // alone.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    switch (e.command) {
    case TCommand::KeyDown:
    case TCommand::KeyUp: {
        const bool down = e.command == TCommand::KeyDown;
        const SDL_Scancode sc = static_cast<SDL_Scancode>(e.scancode);
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.windowID = windowId;
        ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        // Modifiers come from SDL's modifier state at the moment of the push, not from key_down
        // lines earlier in the script.
        ev.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
        break;
    }
    case TCommand::Text:
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = windowId;
        SDL_strlcpy(ev.text.text, e.text.c_str(), sizeof ev.text.text);
        break;
    case TCommand::MouseMove:
        // The real pointer is moved as well, so later button events, which read the mouse state,
        // report this position. The motion's relative fields stay zero.
        if (window) SDL_WarpMouseInWindow(window, e.a, e.b);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = windowId;
        ev.motion.x = e.a;
        ev.motion.y = e.b;
        break;
    case TCommand::MouseDown:
    case TCommand::MouseUp: {
        const bool down = e.command == TCommand::MouseDown;
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = windowId;
        ev.button.button = static_cast<Uint8>(e.a);
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        // Button events carry the mouse position as SDL reports it at push time.
        SDL_GetMouseState(&ev.button.x, &ev.button.y);
        break;
    }
    case TCommand::Wheel:
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = windowId;
        ev.wheel.y = e.a;
        // Up is y = 1 and down is y = -1. With the normal direction, Keys_Translate does not
        // negate y.
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case TCommand::Close:
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = windowId;
        ev.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case TCommand::JoyAxis:
    case TCommand::JoyButton:
        // The joystick is attached on first use. If attaching fails, g_joystick stays 0, this
        // change is dropped, and the next joy_ command tries again.
        if (!g_joystick) g_joystick = Joystick_AttachVirtual();
        if (!g_joystick) return;
        if (e.command == TCommand::JoyAxis) Joystick_SetVirtualAxis(g_joystick, e.a, e.b);
        else Joystick_SetVirtualButton(g_joystick, e.a, e.b != 0);
        // Joystick changes go straight to the virtual device, so no SDL event and no timestamp
        // follow.
        return;
    }
    ev.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&ev);
}

}  // namespace

// Runs once per process: after the first call, even with the variable unset or empty, later calls
// return at once.
void InputScript_Load() {
    if (g_loaded) return;
    g_loaded = true;
    const char* path = std::getenv("RUNNER_INPUT_SCRIPT");
    if (!path || !*path) return;
    // Binary mode hands the bytes to Parse unchanged; Parse removes the CR of CR LF lines itself.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "input script: cannot read %s: %s\n", path, std::strerror(errno));
        return;
    }
    std::ostringstream s;
    s << f.rdbuf();
    Parse(s.str());
}

void InputScript_LoadText(const std::string& text) {
    g_loaded = true;
    Parse(text);
}

// Loads lazily so callers need no separate setup. Without a valid window nothing is pushed and
// g_next stays put, so the events remain pending. Example: events at steps 1, 1 and 3 with step 2
// push the first two and leave g_next at 2.
void InputScript_Push(long long step, const TGameWindow* window) {
    InputScript_Load();
    if (!window || !window->Valid()) return;
    const unsigned windowId = window->WindowId();
    while (g_next < g_events.size() && g_events[g_next].step <= step) PushOne(g_events[g_next++], windowId);
}

void InputScript_PushNext(const TGameWindow* window) {
    InputScript_Load();
    // Pushing up to the earliest pending step delivers every event of that step together, for
    // example both events of step 5 when steps 5, 5 and 9 remain.
    if (g_next < g_events.size()) InputScript_Push(g_events[g_next].step, window);
}

bool InputScript_Pending() { return g_next < g_events.size(); }
