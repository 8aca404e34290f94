// The dialog, splash and high-score family: splash settings and shows, the
// game's message, question and input boxes and their styling, popup menus,
// colour, file and folder prompts, and the high-score table.
#include "builtins/Function_Dialog.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "builtins/Function_Game_Args.h"
#include "core/IO_Main.h"
#include "core/Run_Global.h"
#include "core/Support_Various.h"
#include "graphics/Background_Class.h"
#include "graphics/Background_Main.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Class.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "script/Code_Error.h"
#include "script/Code_Value.h"
#include "ui/Help_Main.h"
#include "ui/Run_Score.h"
#include "ui/Runner_Splash.h"
#include "ui/Support_Menu.h"
#include "ui/Support_Message.h"
#include "ui/Support_Text.h"

namespace {

using game::Bool;
using game::Int32;
using game::Real;
using game::Text;

// A flag (rounded): true when the rounded argument is at least 1.
bool Rounded(const RValue& v) { return Int32(v) >= 1; }
// Turns a prompt argument into its text and passes it through String_HashToLineBreak before a
// message or input box shows it.
std::string Shown(const RValue& v) { return String_HashToLineBreak(Text(v)); }

// --- splash settings ---

BUILTIN_ROUTINE(F_SplashSetCaption) { SplashSettings.caption = Text(a[0]); }
// Each splash setter only stores into the shared SplashSettings; nothing is shown until a show
// routine runs, and the values persist for every later show.
BUILTIN_ROUTINE(F_SplashSetFullscreen) { SplashSettings.fullScreen = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetBorder) { SplashSettings.border = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetSize) {
    SplashSettings.width = Int32(a[0]);
    SplashSettings.height = Int32(a[1]);
}
BUILTIN_ROUTINE(F_SplashSetPosition) {
    SplashSettings.left = Int32(a[0]);
    SplashSettings.topPos = Int32(a[1]);
}
BUILTIN_ROUTINE(F_SplashSetAdapt) { SplashSettings.adapt = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetTop) { SplashSettings.top = Rounded(a[0]); }
// The colour keeps the rounded integer's bit pattern, so a negative argument becomes a large
// unsigned value rather than being clamped.
BUILTIN_ROUTINE(F_SplashSetColor) { SplashSettings.color = static_cast<uint32_t>(Int32(a[0])); }
BUILTIN_ROUTINE(F_SplashSetMain) { SplashSettings.main = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetScale) { SplashSettings.scale = Real(a[0]); }
BUILTIN_ROUTINE(F_SplashSetCursor) { SplashSettings.cursor = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetInterrupt) { SplashSettings.interrupt = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetStopKey) { SplashSettings.stopKey = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetCloseButton) { SplashSettings.closeButton = Rounded(a[0]); }
BUILTIN_ROUTINE(F_SplashSetStopMouse) { SplashSettings.stopMouse = Rounded(a[0]); }

// --- splash shows ---

const char* const kVideoMissing = "Video file not found (or name too long).";

// A failed show raises the runtime error; IO_Clear then runs, as it does after every window this
// file shows.
void ShowVideo(const RValue& file, bool loop) {
    if (!Splash_ShowVideo(Text(file), loop)) Error_Runtime(kVideoMissing);
    IO_Clear();
}
void ShowImage(const RValue& file, int delay) {
    if (!Splash_ShowImage(Text(file), delay)) Error_Runtime("Image file not found.");
    IO_Clear();
}
void ShowText(const RValue& file, int delay) {
    if (!Splash_ShowText(Text(file), delay)) Error_Runtime("Text file not found.");
    IO_Clear();
}
// Any nonzero rounded argument selects full screen, and main is always its opposite. These writes
// go into the shared SplashSettings, so they also apply to later splash_show_* calls.
void FullScreenSplash(const RValue& full) {
    SplashSettings.fullScreen = Int32(full) != 0;
    SplashSettings.main = !SplashSettings.fullScreen;
}

BUILTIN_ROUTINE(F_SplashShowVideo) { ShowVideo(a[0], Rounded(a[1])); }
BUILTIN_ROUTINE(F_SplashShowImage) { ShowImage(a[0], Int32(a[1])); }
BUILTIN_ROUTINE(F_SplashShowText) { ShowText(a[0], Int32(a[1])); }
BUILTIN_ROUTINE(F_SplashShowWeb) {
    // In secure mode this returns before IO_Clear, so a refused web splash leaves input untouched.
    if (Dialog_WebpagesRefused()) return;
    if (!Splash_ShowWeb(Text(a[0]), Int32(a[1]))) Error_Runtime("Web page not found.");
    IO_Clear();
}
BUILTIN_ROUTINE(F_ShowImage) {
    FullScreenSplash(a[1]);
    ShowImage(a[0], Int32(a[2]));
}
BUILTIN_ROUTINE(F_ShowVideo) {
    FullScreenSplash(a[1]);
    // Here any nonzero rounded value loops, while splash_show_video needs at least 1. For example,
    // -1 loops here but not there.
    ShowVideo(a[0], Int32(a[2]) != 0);
}
BUILTIN_ROUTINE(F_ShowText) {
    FullScreenSplash(a[1]);
    // The colour is stored before ShowText runs so that this show uses it, and it stays set for
    // later text splashes.
    SplashSettings.color = static_cast<uint32_t>(Int32(a[2]));
    ShowText(a[0], Int32(a[3]));
}

// --- messages, information and menus ---

BUILTIN_ROUTINE(F_ShowMessage) {
    // Dialog_ValueText formats a numeric argument first, so 3 shows as "3" and 2.5 as "2.50".
    Message_Show(String_HashToLineBreak(Dialog_ValueText(a[0])), "", "OK", "");
    IO_Clear();
}
BUILTIN_ROUTINE(F_ShowQuestion) {
    // Only a Message_Show result of 1 gives 1; every other result gives 0.
    r = Message_Show(String_HashToLineBreak(Dialog_ValueText(a[0])), "Yes", "", "No") == 1 ? 1.0 : 0.0;
    IO_Clear();
}
BUILTIN_ROUTINE(F_ShowMessageExt) {
    r = Message_Show(Shown(a[0]), Text(a[1]), Text(a[2]), Text(a[3]));
    IO_Clear();
}
BUILTIN_ROUTINE(F_ShowError) { Error_Runtime(Text(a[0]), Bool(a[1])); }
BUILTIN_ROUTINE(F_ShowInfo) {
    Help_Show();
    IO_Clear();
}
BUILTIN_ROUTINE(F_LoadInfo) { r = Help_LoadFromFile(Text(a[0])) ? 1.0 : 0.0; }

BUILTIN_ROUTINE(F_MessageBackground) {
    // Existence is checked before Background_Get, so an unknown index reports an error instead of
    // fetching a background.
    CBackground* b = Background_Exists(Int32(a[0])) ? Background_Get(Int32(a[0])) : nullptr;
    if (!b) {
        Error_Runtime("Trying to set a non-existing message background");
        return;
    }
    // If the background yields no bitmap, the message background silently stays as it was.
    if (auto bmp = b->Bitmap().CreateBitmap()) Message_SetBackground(*bmp);
}
BUILTIN_ROUTINE(F_MessageButton) {
    CSprite* s = Sprite_Exists(Int32(a[0])) ? Sprite_Get(Int32(a[0])) : nullptr;
    if (!s) {
        Error_Runtime("Trying to set a non-existing message button");
        return;
    }
    // Three button pictures are filled from the sprite's first three images, and a missing one
    // copies the picture before it. With one image, all three become image 0. With no images, all
    // stay empty, because picture 0 has nothing to copy from.
    TBitmap pictures[3];
    for (int i = 0; i < 3; ++i) {
        if (i < s->Count()) {
            if (auto bmp = s->GetWindowsBitmap(i)) pictures[i] = *bmp;
        }
        if (pictures[i].Empty() && i > 0) pictures[i] = pictures[i - 1];
    }
    Message_SetButtonBitmaps(pictures[0], pictures[1], pictures[2]);
}
BUILTIN_ROUTINE(F_MessageAlpha) { Message_SetAlpha(Real(a[0])); }

// Empty text and negative numbers keep the current font field. The colour is passed through
// Text_SwapRB. Style 0–3 sets bold from 1 or 3 and italic from 2 or 3; for example, 3 gives both,
// while 4 or -1 keeps the current style.
TFontSpec ChangedFont(TFontSpec f, RValue* a) {
    if (!Text(a[0]).empty()) f.family = Text(a[0]);
    if (Int32(a[1]) >= 0) f.size = Int32(a[1]);
    if (Int32(a[2]) >= 0) f.color = Text_SwapRB(static_cast<uint32_t>(Int32(a[2])));
    const int style = Int32(a[3]);
    if (style >= 0 && style <= 3) {
        f.bold = style == 1 || style == 3;
        f.italic = style == 2 || style == 3;
    }
    return f;
}
BUILTIN_ROUTINE(F_MessageTextFont) { Message_SetTextFont(ChangedFont(Message_GetTextFont(), a)); }
BUILTIN_ROUTINE(F_MessageButtonFont) { Message_SetButtonFont(ChangedFont(Message_GetButtonFont(), a)); }
BUILTIN_ROUTINE(F_MessageInputFont) { Message_SetInputFont(ChangedFont(Message_GetInputFont(), a)); }
BUILTIN_ROUTINE(F_MessageTextCharset) { Message_SetCharset(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_MessageMouseColor) { Message_SetMouseColor(Text_SwapRB(static_cast<uint32_t>(Int32(a[0])))); }
BUILTIN_ROUTINE(F_MessageInputColor) { Message_SetInputColor(Text_SwapRB(static_cast<uint32_t>(Int32(a[0])))); }
BUILTIN_ROUTINE(F_MessagePosition) { Message_SetPosition(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_MessageSize) { Message_SetSize(Int32(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_MessageCaption) {
    Message_SetBorder(Bool(a[0]));
    Message_SetCaption(Text(a[1]));
}
// A negative choice from the menu gives the default argument as a real, and any other value is the
// chosen index itself.
void MenuResult(int chosen, const RValue& def, RValue& r) {
    r = chosen >= 0 ? static_cast<double>(chosen) : Real(def);
    IO_Clear();
}
BUILTIN_ROUTINE(F_ShowMenu) { MenuResult(Menu_ShowAtMouse(Text(a[0])), a[1], r); }
BUILTIN_ROUTINE(F_ShowMenuPos) { MenuResult(Menu_Show(Int32(a[0]), Int32(a[1]), Text(a[2])), a[3], r); }

// --- input and choice prompts ---

BUILTIN_ROUTINE(F_GetInteger) {
    // The default is offered as its rounded integer text. If the typed text fails
    // Dialog_ParseInteger, the result falls back to that same integer.
    const std::string typed = Message_Input(Shown(a[0]), std::to_string(Int32(a[1])));
    double v = 0;
    r = Dialog_ParseInteger(typed, v) ? v : static_cast<double>(Int32(a[1]));
    IO_Clear();
}
BUILTIN_ROUTINE(F_GetString) {
    // A string default is shown as it is, and a number is formatted by Value_RealToString.
    r = RValue(Message_Input(Shown(a[0]), a[1].IsString() ? Text(a[1]) : Value_RealToString(Real(a[1]))));
    IO_Clear();
}

// The system dialogs (colour, file, folder) answer a scripted answer first
// ("cancel" cancels); without one and without a display they are cancelled
// and the text they stand for goes to standard error. True when that
// decided the answer.
bool Scripted(const std::string& text, std::optional<std::string>& answer) {
    // A scripted answer is consumed whether or not a display exists. Only the exact text "cancel"
    // turns it into no answer.
    if (auto scripted = Dialog_NextScriptedAnswer()) {
        answer = *scripted == "cancel" ? std::nullopt : scripted;
        return true;
    }
    // With a display and no scripted answer, the caller shows the real dialog. Without a display,
    // the prompt text goes to Dialog_ReportLine and the answer is empty.
    if (Dialog_HaveDisplay()) return false;
    Dialog_ReportLine(text);
    answer.reset();
    return true;
}

// Runs a dialog with the working folder restored afterwards.
std::optional<std::string> KeepingFolder(const std::function<std::optional<std::string>()>& dialog) {
    // The error code absorbs failures. If the folder can't be read, cwd stays empty and nothing is
    // restored afterwards.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    auto answer = dialog();
    if (!cwd.empty()) std::filesystem::current_path(cwd, ec);
    return answer;
}

BUILTIN_ROUTINE(F_GetColor) {
    // Only the low 24 bits of the default reach the chooser. The -1 result stands for every
    // cancelled or rejected answer.
    const uint32_t def = static_cast<uint32_t>(Int32(a[0]));
    r = -1.0;
    std::optional<std::string> answer;
    if (!Scripted("Colour (red green blue, 0 to 255):", answer)) {
        // The chooser gets the default with red and blue swapped, and its answer is swapped back,
        // so r uses the same layout as the script's colours.
        if (auto rgb = Desktop_ChooseColor("Colour", Text_SwapRB(def & 0xFFFFFFu)))
            r = static_cast<double>(Text_SwapRB(*rgb));
    } else if (answer) {
        unsigned red = 0, green = 0, blue = 0;
        char extra = 0;
        // The three numbers may be split by any run of spaces or commas. Trailing text makes
        // sscanf return 4 and rejects the answer. For example, "255,128 0" gives 255 | 128<<8 =
        // 33023.
        if (std::sscanf(answer->c_str(), "%u%*[ ,]%u%*[ ,]%u %c", &red, &green, &blue, &extra) == 3 && red < 256 &&
            green < 256 && blue < 256)
            r = static_cast<double>(red | green << 8 | blue << 16);
    }
    IO_Clear();
}

void FileDialog(bool save, RValue* a, RValue& r) {
    // The scripted prompt includes the filter text. A cancel, or no answer, becomes the empty
    // string.
    const std::string filter = Text(a[0]), name = Text(a[1]);
    const auto answer = KeepingFolder([&]() -> std::optional<std::string> {
        std::optional<std::string> scripted;
        if (Scripted(std::string(save ? "File to save" : "File to open") + " (" + filter + "):", scripted))
            return scripted;
        RFileChooser how;
        how.save = save;
        how.filters = Desktop_ParseFilter(filter);
        how.name = name;
        return Desktop_ChooseFile(how);
    });
    r = RValue(answer.value_or(""));
    IO_Clear();
}
BUILTIN_ROUTINE(F_GetOpenFilename) { FileDialog(false, a, r); }
BUILTIN_ROUTINE(F_GetSaveFilename) { FileDialog(true, a, r); }

// An empty caption prompts scripted or headless runs with "Folder:" instead.
void FolderDialog(const std::string& caption, const std::string& start, const std::string& root, RValue& r) {
    const auto answer = KeepingFolder([&]() -> std::optional<std::string> {
        std::optional<std::string> scripted;
        if (Scripted(caption.empty() ? "Folder:" : caption, scripted)) return scripted;
        return Desktop_ChooseFolder(caption, start, root);
    });
    r = RValue(answer.value_or(""));
    IO_Clear();
}
BUILTIN_ROUTINE(F_GetDirectory) { FolderDialog("", Text(a[0]), "", r); }
// The second argument serves as both the start folder and the root.
BUILTIN_ROUTINE(F_GetDirectoryAlt) { FolderDialog(Text(a[0]), Text(a[1]), Text(a[1]), r); }

// --- the high-score table ---

BUILTIN_ROUTINE(F_HighscoreShow) {
    Score_Show(Int32(a[0]));
    IO_Clear();
}
BUILTIN_ROUTINE(F_HighscoreSetBackground) { ScoreSettings.background = Int32(a[0]); }
BUILTIN_ROUTINE(F_HighscoreSetBorder) { ScoreSettings.border = Bool(a[0]); }
BUILTIN_ROUTINE(F_HighscoreSetFont) {
    ScoreSettings.fontName = Text(a[0]);
    ScoreSettings.fontSize = Int32(a[1]);
    // The size and name are always taken, but a style outside 0–3 leaves the previous style.
    if (Int32(a[2]) >= 0 && Int32(a[2]) <= 3) ScoreSettings.fontStyle = Int32(a[2]);
}
BUILTIN_ROUTINE(F_HighscoreSetStrings) {
    ScoreSettings.caption = Text(a[0]);
    ScoreSettings.nobody = Text(a[1]);
    ScoreSettings.escape = Text(a[2]);
}
BUILTIN_ROUTINE(F_HighscoreSetColors) {
    ScoreSettings.formColor = static_cast<uint32_t>(Int32(a[0]));
    ScoreSettings.newColor = static_cast<uint32_t>(Int32(a[1]));
    ScoreSettings.otherColor = static_cast<uint32_t>(Int32(a[2]));
}
BUILTIN_ROUTINE(F_HighscoreShowExt) {
    // Unlike highscore_set_colors, this leaves formColor and fontStyle as they were.
    ScoreSettings.background = Int32(a[1]);
    ScoreSettings.border = Bool(a[2]);
    ScoreSettings.newColor = static_cast<uint32_t>(Int32(a[3]));
    ScoreSettings.otherColor = static_cast<uint32_t>(Int32(a[4]));
    ScoreSettings.fontName = Text(a[5]);
    ScoreSettings.fontSize = Int32(a[6]);
    Score_Show(Int32(a[0]));
    IO_Clear();
}
BUILTIN_ROUTINE(F_HighscoreClear) { Score_Clear(); }
BUILTIN_ROUTINE(F_HighscoreAdd) { Score_Add(Text(a[0]), Int32(a[1])); }
BUILTIN_ROUTINE(F_HighscoreAddCurrent) {
    // A score must beat the tenth place to enter; a tie does not. For example, with 500 in tenth
    // place, a score of 500 adds nothing and asks no name.
    if (Run_Score <= Score_GetValue(10)) return;
    const std::string name =
        Message_Input("You reached a place in the highscore table.\rPlease provide your name.", "player");
    Score_Add(name, Run_Score);
    IO_Clear();
}
BUILTIN_ROUTINE(F_HighscoreValue) {
    const int place = Int32(a[0]);
    // Places outside 1–10 read as 0, and highscore_name gives an empty string for them.
    r = place >= 1 && place <= 10 ? static_cast<double>(Score_GetValue(place)) : 0.0;
}
BUILTIN_ROUTINE(F_HighscoreName) {
    const int place = Int32(a[0]);
    r = RValue(place >= 1 && place <= 10 ? Score_GetName(place) : std::string());
}
BUILTIN_ROUTINE(F_DrawHighscore) {
    const double x1 = Real(a[0]), y1 = Real(a[1]), x2 = Real(a[2]), y2 = Real(a[3]);
    // The rows are spaced by the rounded tenth of the height. For example, y1=0 and y2=250 give
    // step 25, with rows at 0, 25, …, 225. Each score is right-aligned against x1 plus the rounded
    // width.
    const double top = std::nearbyint(y1), step = std::nearbyint((y2 - y1) / 10), right = x1 + std::nearbyint(x2 - x1);
    for (int i = 1; i <= 10; ++i) {
        const RScoreEntry e = Score_ReadEntry(i);
        const double y = top + step * (i - 1);
        GR_Text_Draw(x1, y, e.name, -1, -1);
        const std::string score = std::to_string(e.score);
        GR_Text_Draw(right - static_cast<double>(GR_Text_Width(score, -1, -1)), y, score, -1, -1);
    }
}

// Each row gives a script name, its routine and the number of arguments the routine reads.
// Function_Dialog_Register adds them all.
const RFunctionRow kRows[] = {
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
    {"splash_set_border", F_SplashSetBorder, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_position", F_SplashSetPosition, 2},
    {"splash_set_adapt", F_SplashSetAdapt, 1},
    {"splash_set_top", F_SplashSetTop, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetMain, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetCursor, 1},
    {"splash_set_interrupt", F_SplashSetInterrupt, 1},
    {"splash_set_stop_key", F_SplashSetStopKey, 1},
    {"splash_set_close_button", F_SplashSetCloseButton, 1},
    {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
    {"splash_show_video", F_SplashShowVideo, 2},
    {"splash_show_image", F_SplashShowImage, 2},
    {"splash_show_text", F_SplashShowText, 2},
    {"splash_show_web", F_SplashShowWeb, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_ext", F_ShowMessageExt, 4},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"message_background", F_MessageBackground, 1},
    {"message_button", F_MessageButton, 1},
    {"message_alpha", F_MessageAlpha, 1},
    {"message_text_font", F_MessageTextFont, 4},
    {"message_button_font", F_MessageButtonFont, 4},
    {"message_input_font", F_MessageInputFont, 4},
    {"message_text_charset", F_MessageTextCharset, 2},
    {"message_mouse_color", F_MessageMouseColor, 1},
    {"message_input_color", F_MessageInputColor, 1},
    {"message_position", F_MessagePosition, 2},
    {"message_size", F_MessageSize, 2},
    {"message_caption", F_MessageCaption, 2},
    {"show_menu", F_ShowMenu, 2},
    {"show_menu_pos", F_ShowMenuPos, 4},
    {"get_integer", F_GetInteger, 2},
    {"get_string", F_GetString, 2},
    {"get_color", F_GetColor, 1},
    {"get_open_filename", F_GetOpenFilename, 2},
    {"get_save_filename", F_GetSaveFilename, 2},
    {"get_directory", F_GetDirectory, 1},
    {"get_directory_alt", F_GetDirectoryAlt, 2},
    {"highscore_show", F_HighscoreShow, 1},
    {"highscore_set_background", F_HighscoreSetBackground, 1},
    {"highscore_set_border", F_HighscoreSetBorder, 1},
    {"highscore_set_font", F_HighscoreSetFont, 3},
    {"highscore_set_strings", F_HighscoreSetStrings, 3},
    {"highscore_set_colors", F_HighscoreSetColors, 3},
    {"highscore_show_ext", F_HighscoreShowExt, 7},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_add_current", F_HighscoreAddCurrent, 0},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
};

}  // namespace

// Whole finite numbers print without decimals, so -0.0 prints "0" and 7.0 prints "7". Fractions
// and non-finite values go through "%.2f", so 1.005 prints with two decimals.
std::string Dialog_ValueText(const RValue& v) {
    if (v.IsString()) return v.str;
    const double x = v.val;
    char buf[64];
    // Negative zero is the integer 0.
    if (std::isfinite(x) && x == std::floor(x)) std::snprintf(buf, sizeof buf, "%.0f", x == 0 ? 0.0 : x);
    else std::snprintf(buf, sizeof buf, "%.2f", x);
    return buf;
}

// Only spaces are trimmed, not tabs. A lone sign or an empty text fails. At most ten digits are
// read, which keeps the long long from overflowing before the range test.
bool Dialog_ParseInteger(const std::string& text, double& out) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= n || n - i > 10) return false;
    long long v = 0;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    // The negative limit is one larger. For example, "-2147483648" is accepted but "2147483648" is
    // not.
    if (v > 2147483647LL + (negative ? 1 : 0)) return false;
    out = static_cast<double>(negative ? -v : v);
    return true;
}

// Function_Interaction_Register calls this before adding its own rows.
void Function_Dialog_Register() { Function_AddRows(kRows); }
