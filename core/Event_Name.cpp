/*
 * Turns an event's type and number into the readable name the error report shows. Event_GetName
 * switches on the type, adds the fixed wording and hands the number to one helper per numbered
 * family: step, key, mouse or other. Each helper has its listed cases and ranges and falls back to
 * "<unknown>" for anything else, so a name is always produced.
 */
#include "core/Event_Name.h"

#include "core/Object_Main.h"
#include "core/Support_Numbers.h"
#include "core/Trigger_Main.h"

std::string Event_StepName(int number) {
    switch (number) {
    case kEvStepNormal: return "";
    case kEvStepBegin: return "Begin";
    case kEvStepEnd: return "End";
    default: return "<unknown>";
    }
}

// The switch names the special keys one by one; any code it does not list falls through to the
// ranges below.
std::string Event_KeyName(int key) {
    switch (key) {
    case kEvNoKey: return "<no key>";
    case kEvAnyKey: return "<any key>";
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
    // Digits 48 to 57 and letters 65 to 90 are named by the code read as a character: 65 gives
    // "A-key" and 55 gives "7-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return std::string(1, static_cast<char>(key)) + "-key";
    // The ten keypad digits count from 96, so 101 gives "Keypad 5".
    if (key >= 96 && key <= 105) return "Keypad " + std::to_string(key - 96);
    // Function keys count from 112 as F1, so 123 - 111 gives "F12".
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
    // kFirst is indexed by the number itself. Its twelve names must therefore follow the order of
    // the constants from kEvLeftButton to kEvMouseLeave, with kEvLeftButton at index 0.
    if (number >= kEvLeftButton && number <= kEvMouseLeave) return kFirst[number];
    // Both joysticks use one naming scheme. Four directions follow the stick's base in the order
    // Left, Right, Up, Down, and its buttons are numbered from 1, so the first button constant
    // gives "Button 1".
    for (int stick = 1; stick <= 2; ++stick) {
        const int base = stick == 1 ? kEvJoystick1Left : kEvJoystick2Left;
        const int button = stick == 1 ? kEvJoystick1Button1 : kEvJoystick2Button1;
        if (number >= base && number <= base + 3)
            return "Joystick " + std::to_string(stick) + " " + kDirections[number - base];
        if (number >= button && number < button + kJoystickButtonCount)
            return "Joystick " + std::to_string(stick) + " Button " + std::to_string(number - button + 1);
    }
    // The global button names are indexed from kEvGlobalLeftButton, so kGlob must list them in the
    // order of those constants.
    if (number >= kEvGlobalLeftButton && number <= kEvGlobalMiddleRelease) return kGlob[number - kEvGlobalLeftButton];
    if (number == kEvMouseWheelUp) return "Mouse Wheel Up";
    if (number == kEvMouseWheelDown) return "Mouse Wheel Down";
    return "<unknown>";
}

std::string Event_OtherName(int number) {
    static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                         "Room Start",   "Room End",           "No More Lives", "Animation End",
                                         "End Of Path",  "No More Health"};
    // This uses the same direct indexing as the mouse table: kFirst[number] needs kEvOutside at 0
    // and the ten names in constant order.
    if (number >= kEvOutside && number <= kEvNoMoreHealth) return kFirst[number];
    // User events and both view families count from 0: kEvUser0 + 3 gives "User Defined 3" and
    // kEvOutsideView0 + 1 gives "Outside View 1".
    if (number >= kEvUser0 && number < kEvUser0 + kUserEventCount)
        return "User Defined " + std::to_string(number - kEvUser0);
    if (number == kEvCloseButton) return "Close Button";
    if (number >= kEvOutsideView0 && number < kEvOutsideView0 + kViewCount)
        return "Outside View " + std::to_string(number - kEvOutsideView0);
    if (number >= kEvBoundaryView0 && number < kEvBoundaryView0 + kViewCount)
        return "Boundary View " + std::to_string(number - kEvBoundaryView0);
    return "<unknown>";
}

std::string Event_GetName(int type, int number) {
    switch (type) {
    case kEvCreate: return "Create Event";
    case kEvDestroy: return "Destroy Event";
    // The alarm number is printed as given, with no range check.
    case kEvAlarm: return "Alarm Event for alarm " + std::to_string(number);
    case kEvStep: return Event_StepName(number) + " Step Event";
    // A collision event's number is the other object's index, named through the object registry.
    case kEvCollision: return "Collision Event with object " + Object_GetName(number);
    case kEvKeyboard: return "Keyboard Event for " + Event_KeyName(number) + " Key";
    case kEvMouse: return "Mouse Event for " + Event_MouseName(number);
    case kEvOther: return "Other Event: " + Event_OtherName(number);
    case kEvDraw: return "Draw Event";
    case kEvKeyPress: return "Key Press Event for " + Event_KeyName(number) + " Key";
    case kEvKeyRelease: return "Key Release Event for " + Event_KeyName(number) + " Key";
    // A trigger event's number is named through the trigger registry.
    case kEvTrigger: return "Trigger Event: " + Trigger_GetName(number);
    default: return "<Unknown Event>";
    }
}
