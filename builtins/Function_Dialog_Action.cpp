// The action functions that show the windows beside the game: the game
// information, splash screens, web pages and the high-score table.
#include <filesystem>

#include "builtins/Function_Action_Args.h"
#include "builtins/Function_Dialog.h"
#include "core/IO_Main.h"
#include "core/Run_Global.h"
#include "core/Support_File.h"
#include "core/Support_Various.h"
#include "platform/Platform_Process.h"
#include "script/Code_Error.h"
#include "ui/Help_Main.h"
#include "ui/Run_Score.h"
#include "ui/Runner_Splash.h"

using namespace action;

namespace {

const char* const kVideoMissing = "Video file not found (or name too long).";

// Opens an address in the desktop's browser: the opener gets it as its one
// argument, never as an option and never through a shell.
void OpenWebpage(const std::string& address) {
    if (Dialog_WebpagesRefused()) return;
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (!Process_OpenDocument(address, cwd)) Error_Runtime("Failed to open the webpage.");
}

}  // namespace

bool Dialog_WebpagesRefused() {
    if (!SecureMode) return false;
    Error_Runtime("In secure mode you cannot open webpages.");
    return true;
}

ACTION_ROUTINE(FA_ShowInfo) {
    Help_Show();
    IO_Clear();
}
ACTION_ROUTINE(FA_ShowVideo) {
    const bool full = Int(a[1]) > 0;
    SplashSettings.fullScreen = full;
    SplashSettings.main = !full;
    if (!Splash_ShowVideo(Text(a[0]), Int(a[2]) > 0)) Error_Runtime(kVideoMissing);
    IO_Clear();
}
ACTION_ROUTINE(FA_SplashVideo) {
    if (!Splash_ShowVideo(Text(a[0]), Int(a[1]) > 0)) Error_Runtime(kVideoMissing);
    IO_Clear();
}
ACTION_ROUTINE(FA_SplashText) {
    if (!Splash_ShowText(Text(a[0]), 0)) Error_Runtime("Text file not found.");
    IO_Clear();
}
ACTION_ROUTINE(FA_SplashImage) {
    if (!Splash_ShowImage(Text(a[0]), 0)) Error_Runtime("Image file not found.");
    IO_Clear();
}
ACTION_ROUTINE(FA_SplashWeb) {
    // In the splash or the user's browser, secure mode shows no page; its refusal clears nothing.
    if (Dialog_WebpagesRefused()) return;
    if (Int(a[1]) > 0) OpenWebpage(Text(a[0]));
    else if (!Splash_ShowWeb(Text(a[0]), 0)) Error_Runtime("Web page not found.");
    IO_Clear();
}
ACTION_ROUTINE(FA_SplashSettings) {
    RSplashSettings& s = SplashSettings;
    s.caption = Text(a[0]);
    const int mode = Int(a[1]);
    s.fullScreen = mode == 2;
    s.main = mode == 0;
    s.closeButton = Int(a[2]) == 0;
    s.stopKey = Int(a[3]) == 0;
    s.stopMouse = Int(a[4]) == 0;
}
ACTION_ROUTINE(FA_Webpage) { OpenWebpage(Text(a[0])); }

ACTION_ROUTINE(FA_HighscoreShow) {
    RScoreSettings& s = ScoreSettings;
    s.background = Int(a[0]);
    s.border = Int(a[1]) == 1;
    s.newColor = static_cast<uint32_t>(Int(a[2]));
    s.otherColor = static_cast<uint32_t>(Int(a[3]));
    auto font = String_ToFont(Text(a[4]));
    s.fontName = font->family;
    s.fontSize = font->size;
    s.fontStyle = (font->bold ? 1 : 0) | (font->italic ? 2 : 0);
    Score_Show(Run_Score);
    IO_Clear();
}
ACTION_ROUTINE(FA_HighscoreClear) { Score_Clear(); }
