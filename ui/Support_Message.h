#pragma once
// The game's own message box: a window (borderless by default) with a
// background picture, a word-wrapped text, up to three picture buttons
// (1 left, 2 centre, 3 right) and, for input, an edit field. It lives for the
// whole run and keeps every style setting until changed.
//
// Without a display (Dialog_HaveDisplay false) nothing waits: the text is
// printed to standard error as "runner: <text>" and the answer is the
// default. Scripted answers (RUNNER_DIALOG_ANSWERS) are taken one per box: a
// message box takes a shown button's caption (without "&", any case) or its
// index among the shown buttons; an input box takes the answer as the typed
// text.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Platform_Widgets.h"

// Shows the box modally with the buttons whose captions are not empty;
// returns 1 to 3 for the chosen button, 0 when it was closed otherwise.
// Headless default: the first shown button (0 when none is shown).
int Message_Show(const std::string& text, const std::string& caption1, const std::string& caption2,
                 const std::string& caption3);
// Shows the box with the edit field holding `def` (all selected) and the one
// centre button "OK"; returns the field's text however the box was closed.
std::string Message_Input(const std::string& text, const std::string& def);
// The same, but nothing when the box was closed by Esc or its close button
// (for the file and folder prompts).
std::optional<std::string> Message_InputOrCancel(const std::string& text, const std::string& def);

void Message_SetCaption(const std::string& text);
void Message_SetBorder(bool show);
// Opacity round(alpha x 255) limited to 0..255; translucent below 255.
void Message_SetAlpha(double alpha);
// The background picture; its bottom-left pixel is the see-through colour
// when that pixel's alpha is 0.
void Message_SetBackground(const TBitmap& bitmap);
// The button pictures (normal, hover, pressed); every button takes the
// normal picture's size. Each picture's own bottom-left pixel colour is left
// out of it when the normal picture's bottom-left pixel has alpha 0.
void Message_SetButtonBitmaps(const TBitmap& normal, const TBitmap& hover, const TBitmap& pressed);
void Message_SetTextFont(const TFontSpec& font);
void Message_SetButtonFont(const TFontSpec& font);
void Message_SetInputFont(const TFontSpec& font);
TFontSpec Message_GetTextFont();
TFontSpec Message_GetButtonFont();
TFontSpec Message_GetInputFont();
// The character set of the text (0), button (1) or input (2) font
// (Platform_Charset.h): the text, the captions and the input field show
// their 8-bit characters as that set's code page gives them, and the typed
// text comes back in the same 8-bit form.
void Message_SetCharset(int type, int charset);
void Message_SetInputColor(uint32_t rgb);
void Message_SetMouseColor(uint32_t rgb);
// Below 0: centred on the screen.
void Message_SetPosition(int left, int top);
// Below 1: automatic.
void Message_SetSize(int width, int height);

// The access key of a button caption: the character after the last "&" that
// is not the caption's last character, or 0.
char Message_AccessKey(const std::string& caption);

// The box's placement (CalculatePositions): inputs and results in pixels.
struct RMessageLayoutIn {
    int fixedLeft = -1, fixedTop = -1, fixedWidth = -1, fixedHeight = -1;
    int backgroundWidth = 320;
    int labelHeight = 0;  // height of the wrapped text at the label width
    int buttonWidth = 80, buttonHeight = 25;
    bool editShown = false;
    int editHeight = 21;
    int screenWidth = 1024, screenHeight = 768;
};
struct RMessageLayout {
    int clientWidth = 0, clientHeight = 0;
    int labelLeft = 24, labelTop = 16, labelWidth = 0;
    int buttonTop = 0, buttonLeft[3] = {0, 0, 0};
    int editLeft = 24, editTop = 0, editWidth = 0;
    int formLeft = 0, formTop = 0;
};
RMessageLayout Message_CalculatePositions(const RMessageLayoutIn& in);
// The label width for a client width (client width - 48), so that the caller
// can measure the wrapped text first.
inline int Message_LabelWidth(int clientWidth) { return clientWidth - 48; }

// The form (made on first use).
TWindow& Message_Form();
// The background's see-through colour (0xRRGGBB), when it has one.
bool Message_TransparentColor(uint32_t& rgb);
// The button picture painted now: 0 normal, 1 the mouse over it, 2 pressed
// (button 1 to 3).
int Message_ButtonLook(int button);
