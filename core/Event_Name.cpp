#include "core/Event_Name.h"

#include "core/Object_Main.h"
#include "core/Trigger_Main.h"

std::string Event_StepName(int number) {
    switch (number) {
    case 0: return "";
    case 1: return "Begin";
    case 2: return "End";
    default: return "<unknown>";
    }
}

std::string Event_KeyName(int key) {
    switch (key) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return std::string(1, static_cast<char>(key)) + "-key";
    if (key >= 96 && key <= 105) return "Keypad " + std::to_string(key - 96);
    if (key >= 112 && key <= 123) return "F" + std::to_string(key - 111);
    return "<unknown>";
}

std::string Event_MouseName(int number) {
    static const char* const kFirst[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                         "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                         "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
    static const char* const kDirections[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlob[] = {"Glob Left Button",   "Glob Right Button",   "Glob Middle Button",
                                        "Glob Left Pressed",  "Glob Right Pressed",  "Glob Middle Pressed",
                                        "Glob Left Released", "Glob Right Released", "Glob Middle Released"};
    if (number >= 0 && number <= 11) return kFirst[number];
    for (int stick = 1; stick <= 2; ++stick) {
        int base = stick == 1 ? 16 : 31;
        if (number >= base && number <= base + 3)
            return "Joystick " + std::to_string(stick) + " " + kDirections[number - base];
        if (number >= base + 5 && number <= base + 12)
            return "Joystick " + std::to_string(stick) + " Button " + std::to_string(number - base - 4);
    }
    if (number >= 50 && number <= 58) return kGlob[number - 50];
    if (number == 60) return "Mouse Wheel Up";
    if (number == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

std::string Event_OtherName(int number) {
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",   "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",  "No More Health"};
    if (number >= 0 && number <= 9) return kFirst[number];
    if (number >= 10 && number <= 25) return "User Defined " + std::to_string(number - 10);
    if (number == 30) return "Close Button";
    if (number >= 40 && number <= 47) return "Outside View " + std::to_string(number - 40);
    if (number >= 50 && number <= 57) return "Boundary View " + std::to_string(number - 50);
    return "<unknown>";
}

std::string Event_GetName(int type, int number) {
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: return "Alarm Event for alarm " + std::to_string(number);
    case 3: return Event_StepName(number) + " Step Event";
    case 4: return "Collision Event with object " + Object_GetName(number);
    case 5: return "Keyboard Event for " + Event_KeyName(number) + " Key";
    case 6: return "Mouse Event for " + Event_MouseName(number);
    case 7: return "Other Event: " + Event_OtherName(number);
    case 8: return "Draw Event";
    case 9: return "Key Press Event for " + Event_KeyName(number) + " Key";
    case 10: return "Key Release Event for " + Event_KeyName(number) + " Key";
    case 11: return "Trigger Event: " + Trigger_GetName(number);
    default: return "<Unknown Event>";
    }
}
