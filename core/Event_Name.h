#pragma once
// Readable names of events (type and number), of keys, mouse events and other
// events, as the run-time error report shows them after the word "of".
#include <string>

// "Create Event", "Alarm Event for alarm 3", " Step Event", ...;
// "<Unknown Event>" for a type outside 0 to 11.
std::string Event_GetName(int type, int number);
// "" for 0 (the normal step), "Begin" for 1, "End" for 2, "<unknown>" otherwise.
std::string Event_StepName(int number);
// "<Enter>", "A-key", "Keypad 5", "F1", ...; "<unknown>" for an unlisted code.
std::string Event_KeyName(int key);
// "Left Button", "Joystick 1 Up", ...; "<unknown>" for an unlisted number.
std::string Event_MouseName(int number);
// "Outside Room", "User Defined 3", ...; "<unknown>" for an unlisted number.
std::string Event_OtherName(int number);
