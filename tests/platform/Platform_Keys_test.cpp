/*
 * Tests the key translation layer. Keys_VirtualKey maps an SDL scancode, the layout's keycode and
 * modifier flags to the games' key codes, and Keys_Scancode maps back. Keys_ControlCharacter and
 * Keys_MouseButton convert single keys and buttons. Keys_Translate turns whole SDL events into
 * calls on a TInputHandler. The expected tables use SDL's own key names, so the scancodes come
 * from SDL itself.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Platform_Keys.h"

namespace {

// The games' key constants against SDL's own key names.
TEST(PlatformKeys, NamedKeysGiveTheGamesKeyCodes) {
    struct Case {
        const char* sdlName;
        int vk;
    } cases[] = {
        {"Return", 13},      {"Left Shift", 16},  {"Right Shift", 16}, {"Left Ctrl", 17},
        {"Right Ctrl", 17},  {"Left Alt", 18},    {"Right Alt", 18},   {"Escape", 27},
        {"Space", 32},       {"Backspace", 8},    {"Tab", 9},          {"Pause", 19},
        {"PrintScreen", 44}, {"Left", 37},        {"Right", 39},       {"Up", 38},
        {"Down", 40},        {"Home", 36},        {"End", 35},         {"Delete", 46},
        {"Insert", 45},      {"PageUp", 33},      {"PageDown", 34},    {"F1", 112},
        {"F4", 115},         {"F9", 120},         {"F12", 123},        {"Keypad 0", 96},
        {"Keypad 5", 101},   {"Keypad 9", 105},   {"Keypad /", 111},   {"Keypad *", 106},
        {"Keypad -", 109},   {"Keypad +", 107},   {"Keypad .", 110},   {"Keypad Enter", 13},
        {";", 186},          {"=", 187},          {",", 188},          {"-", 189},
        {".", 190},          {"/", 191},          {"`", 192},          {"[", 219},
        {"\\", 220},         {"]", 221},          {"'", 222},          {"A", 65},
        {"Z", 90},           {"0", 48},           {"9", 57},           {"CapsLock", 20},
        {"Numlock", 144},    {"ScrollLock", 145},
    };
    // Each name is resolved to a scancode first, and the ASSERT stops at a name SDL does not know.
    // A keycode of 0 leaves only the position to decide, and NumLock is set so keypad digits give
    // digits.
    for (const Case& c : cases) {
        SDL_Scancode sc = SDL_GetScancodeFromName(c.sdlName);
        ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << c.sdlName;
        EXPECT_EQ(Keys_VirtualKey(sc, 0, kKeysNumLock), c.vk) << c.sdlName;
    }
    // Unknown, negative and past-the-end scancodes all give 0.
    EXPECT_EQ(Keys_VirtualKey(SDL_SCANCODE_UNKNOWN, 0, 0), 0);
    EXPECT_EQ(Keys_VirtualKey(-5, 0, 0), 0);
    EXPECT_EQ(Keys_VirtualKey(SDL_NUM_SCANCODES, 0, 0), 0);
}

TEST(PlatformKeys, LettersFollowTheLayoutOtherKeysThePosition) {
    // The key in the Q position of a French keyboard types "a".
    EXPECT_EQ(Keys_VirtualKey(SDL_SCANCODE_Q, SDLK_a, 0), 'A');
    // Its digit row types symbols: the key's position still gives the digit.
    EXPECT_EQ(Keys_VirtualKey(SDL_SCANCODE_1, SDLK_AMPERSAND, 0), '1');
    // A letter of another script falls back to the position.
    EXPECT_EQ(Keys_VirtualKey(SDL_SCANCODE_F, 0x0430, 0), 'F');
}

TEST(PlatformKeys, KeypadWithoutNumLockGivesNavigationCodes) {
    struct Case {
        SDL_Scancode sc;
        int on, off;
    } cases[] = {{SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},       {SDL_SCANCODE_KP_2, 98, 40},
                 {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37},      {SDL_SCANCODE_KP_5, 101, 12},
                 {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36},      {SDL_SCANCODE_KP_8, 104, 38},
                 {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46}, {SDL_SCANCODE_KP_PLUS, 107, 107}};
    // The layout's own keycode is passed, as in real events. With NumLock off, keypad keys give
    // navigation codes (KP_5 gives 12), while keypad plus gives 107 either way.
    for (const Case& c : cases) {
        EXPECT_EQ(Keys_VirtualKey(c.sc, SDL_GetKeyFromScancode(c.sc), kKeysNumLock), c.on) << c.sc;
        EXPECT_EQ(Keys_VirtualKey(c.sc, SDL_GetKeyFromScancode(c.sc), 0), c.off) << c.sc;
    }
}

TEST(PlatformKeys, ReverseLookupRoundTrips) {
    int found = 0;
    // Every code from 1 to 255 that has a scancode must translate back to itself, except 160 to
    // 165. Those name one side of Shift, Ctrl or Alt, and the forward mapping folds both sides
    // into one code (both Shifts give 16).
    for (int vk = 1; vk < 256; ++vk) {
        int sc = Keys_Scancode(vk);
        if (sc == 0) continue;
        ++found;
        if (vk >= 160 && vk <= 165) continue;
        EXPECT_EQ(Keys_VirtualKey(sc, 0, kKeysNumLock), vk) << vk;
    }
    EXPECT_GT(found, 100);
    EXPECT_EQ(Keys_Scancode(0), 0);
    EXPECT_EQ(Keys_Scancode(300), 0);
    // Sided codes map to sided scancodes, while shared codes pick the main-block key: 13 gives
    // Return rather than Keypad Enter.
    EXPECT_EQ(Keys_Scancode(160), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(Keys_Scancode(165), SDL_SCANCODE_RALT);
    EXPECT_EQ(Keys_Scancode(13), SDL_SCANCODE_RETURN);
    EXPECT_EQ(Keys_Scancode(16), SDL_SCANCODE_LSHIFT);
}

// Backspace, Tab, Enter and Escape give themselves whatever the modifiers. Ctrl with a letter
// gives its place in the alphabet (A 1, Z 26), even with Shift but not with Alt. A letter without
// Ctrl gives 0.
TEST(PlatformKeys, ControlCharacters) {
    EXPECT_EQ(Keys_ControlCharacter(8, 0), 8);
    EXPECT_EQ(Keys_ControlCharacter(9, kKeysShift), 9);
    EXPECT_EQ(Keys_ControlCharacter(13, 0), 13);
    EXPECT_EQ(Keys_ControlCharacter(27, 0), 27);
    EXPECT_EQ(Keys_ControlCharacter('A', kKeysCtrl), 1);
    EXPECT_EQ(Keys_ControlCharacter('Z', kKeysCtrl | kKeysShift), 26);
    EXPECT_EQ(Keys_ControlCharacter('A', kKeysCtrl | kKeysAlt), 0);
    EXPECT_EQ(Keys_ControlCharacter('A', 0), 0);  // comes as text input
    EXPECT_EQ(Keys_ControlCharacter('1', kKeysCtrl), 0);
    EXPECT_EQ(Keys_ControlCharacter(37, 0), 0);
}

TEST(PlatformKeys, MouseButtons) {
    EXPECT_EQ(Keys_MouseButton(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(Keys_MouseButton(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(Keys_MouseButton(SDL_BUTTON_MIDDLE), 3);
    // The extra buttons X1 and X2 count as the left button.
    EXPECT_EQ(Keys_MouseButton(SDL_BUTTON_X1), 1);
    EXPECT_EQ(Keys_MouseButton(SDL_BUTTON_X2), 1);
}

// Logs each handler call as text, with codes and modifier bits in decimal, so a whole event
// sequence compares as one vector.
struct Recorder : TInputHandler {
    std::vector<std::string> log;
    void KeyDown(int key, unsigned m) override {
        log.push_back("down " + std::to_string(key) + "/" + std::to_string(m));
    }
    void KeyPress(char16_t c) override { log.push_back("press " + std::to_string(int(c))); }
    void KeyUp(int key) override { log.push_back("up " + std::to_string(key)); }
    void MouseDown(int b) override { log.push_back("mdown " + std::to_string(b)); }
    void MouseUp(int b) override { log.push_back("mup " + std::to_string(b)); }
    void WheelUp() override { log.push_back("wheel up"); }
    void WheelDown() override { log.push_back("wheel down"); }
};

SDL_Event Key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0) {
    // Zero-initialised, so every event field not set below is 0.
    SDL_Event ev{};
    ev.type = type;
    ev.key.keysym.scancode = sc;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    return ev;
}

TEST(PlatformKeys, TranslatesEvents) {
    Recorder r;
    // Left Ctrl arrives as modifier bits 2 on "down 65", followed by "press 1" because Ctrl+A is a
    // control character. The key up carries no modifiers. Enter gives both down 13 and press 13,
    // while the arrow gives only down 37.
    Keys_Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), r);
    Keys_Translate(Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), r);
    Keys_Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN), r);
    Keys_Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT), r);
    Keys_Translate(Key(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, 0), r);  // no code: nothing
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // "a", e acute, the euro sign, a character outside the BMP.
    std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // The text reaches KeyPress as UTF-16 units: 97, 233, 8364, and the four-byte character as the
    // surrogate pair 55357, 56832.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", s.c_str());
    Keys_Translate(text, r);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_MIDDLE;
    Keys_Translate(b, r);
    b.type = SDL_MOUSEBUTTONUP;
    b.button.button = SDL_BUTTON_RIGHT;
    Keys_Translate(b, r);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 1;
    Keys_Translate(w, r);
    w.wheel.y = -2;
    Keys_Translate(w, r);
    // A flipped wheel reverses the sign, so y -2 now counts as up. A y of 0 makes no call, which
    // is why four wheel events leave three entries.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Keys_Translate(w, r);
    w.wheel.y = 0;
    Keys_Translate(w, r);
    std::vector<std::string> want = {"down 65/2", "press 1",   "up 65",      "down 13/0",   "press 13",    "down 37/0",
                                     "press 97",  "press 233", "press 8364", "press 55357", "press 56832", "mdown 3",
                                     "mup 2",     "wheel up",  "wheel down", "wheel up"};
    EXPECT_EQ(r.log, want);
}

}  // namespace
