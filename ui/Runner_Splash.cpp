#include "ui/Runner_Splash.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Form.h"
#include "platform/Platform_Image.h"
#include "platform/Platform_Process.h"
#include "script/Code_Main.h"
#include "ui/Help_Main.h"
#include "ui/Support_InWindow.h"
#include "ui/Support_RichView.h"
#include "ui/Support_Text.h"

RSplashSettings SplashSettings;

namespace {

bool g_inWindow = false;
bool g_shown = false;
uint32_t g_savedColor = 0;

int Round(double v) { return Value_RoundSaturateInt32(v); }

// The splash's content: an image or a text on the background colour, and
// the close button in the top-right corner.
struct TSplashForm {
    TForm form;
    TImage* image = nullptr;
    TRichView* text = nullptr;
    TButton* closeBtn = nullptr;
    TTimer closeTimer{0, [] { Splash_End(); }};

    TSplashForm() {
        image = &form.Add<TImage>();
        image->visible = false;
        text = &form.Add<TRichView>();
        text->visible = false;
        text->scrollBar = true;
        closeBtn = &form.Add<TButton>();
        closeBtn->caption = "X";
        closeBtn->font.bold = true;
        closeBtn->modalResult = TModalResult::Cancel;
        closeBtn->OnClick = [] { Splash_End(); };
        closeTimer.oneShot = true;
        form.OnKeyDown = [](int key, unsigned) {
            if (key != 27 || !SplashSettings.stopKey) return false;
            Splash_End();
            return true;
        };
        form.OnMouseDown = [](int, int, int) {
            if (SplashSettings.stopMouse) Splash_End();
        };
        form.OnClose = [] { Splash_End(); };
    }

    // Paints the panel as it would look in an area of that size.
    void PaintPanel(TBitmap& b) {
        Text_FillRect(b, 0, 0, b.width, b.height, 0xFF000000u | Text_SwapRB(SplashSettings.color));
        if (image->visible) image->Paint(b);
        if (text->visible) text->Paint(b);
    }
};

TSplashForm& Form() {
    static std::unique_ptr<TSplashForm> f = std::make_unique<TSplashForm>();
    return *f;
}

bool FileExists(const std::string& file) {
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(FS_MapPath(file), ec);
}

// The panel's size: the game window's drawing region inside it, else the
// splash window's client area.
void PanelSize(int& w, int& h) {
    const RSplashSettings& s = SplashSettings;
    if (s.main) {
        InWindow_Size(w, h);
    } else if (s.fullScreen) {
        Screen_Size(w, h);
    } else {
        w = std::max(1, s.width);
        h = std::max(1, s.height);
    }
}

void Prepare() {
    TSplashForm& f = Form();
    const RSplashSettings& s = SplashSettings;
    f.form.SetCursor(TCursor::Default);
    g_inWindow = s.main;
    f.image->visible = false;
    f.text->visible = false;
    f.form.SetBorderStyle(s.border ? TBorderStyle::Single : TBorderStyle::None);
    f.form.SetStayOnTop(s.top);
    f.form.SetCaption(s.caption);
    int w = 0, h = 0;
    PanelSize(w, h);
    if (!s.main) {
        if (s.fullScreen) {
            f.form.SetBorderStyle(TBorderStyle::None);
            f.form.SetPosition(0, 0);
        } else {
            int left = f.form.Left(), top = f.form.Top();
            if (s.left >= 0) left = s.left;
            if (s.topPos >= 0) top = s.topPos;
            f.form.SetPosition(left, top);
        }
        f.form.SetClientSize(w, h);
    }
    f.closeBtn->SetBounds(w - 24, 0, 24, 24);
    f.closeBtn->visible = s.closeButton;
    f.form.SetColor(Text_SwapRB(s.color));
    if (s.main) {
        g_savedColor = GR_Window_GetColor();
        GR_Window_SetColor(s.color);
    }
    g_shown = true;
}

// Puts a picture of w x h into the panel by the scale, adapting the splash
// window to it when asked.
void Place(TControl& c, int w, int h) {
    const RSplashSettings& s = SplashSettings;
    int pw = 0, ph = 0;
    PanelSize(pw, ph);
    RSplashFit fit = Splash_Fit(w, h, pw, ph, s.scale);
    if (s.adapt && !s.main && !s.fullScreen) {
        Form().form.SetClientSize(std::max(1, fit.width), std::max(1, fit.height));
        Form().closeBtn->SetBounds(fit.width - 24, 0, 24, 24);
        fit.left = fit.top = 0;
    }
    c.SetBounds(fit.left, fit.top, fit.width, fit.height);
}

void Report(const std::string& what) {
    std::fprintf(stderr, "runner: %s\n", what.c_str());
    std::fflush(stderr);
}

// Shows and waits: inside the game window until the splash ends; in its own
// window modally when interrupting, else beside the game.
void ShowAndWait(int delayMs, const std::string& what) {
    TSplashForm& f = Form();
    if (delayMs > 0) {
        f.closeTimer.interval = delayMs;
        f.closeTimer.SetEnabled(true);
    }
    const bool endsByItself = delayMs > 0;
    if (g_inWindow) {
        if (!Dialog_HaveDisplay() && !endsByItself) Report(what);
        InWindow_Run([&f](TBitmap& b) { f.PaintPanel(b); }, [] { return false; }, [] { return !g_shown; },
                     endsByItself);
        Splash_End();
        return;
    }
    if (!SplashSettings.interrupt) {
        f.form.Show();
        return;
    }
    if (!Dialog_HaveDisplay() && !endsByItself) {
        Report(what);
        Splash_End();
        return;
    }
    f.form.RunModalLoop();
    Splash_End();
}

}  // namespace

RSplashFit Splash_Fit(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight, double scale) {
    RSplashFit fit;
    if (pictureWidth <= 0 || pictureHeight <= 0) return fit;
    double k = scale;
    if (k <= 0)
        k = std::min(static_cast<double>(areaHeight) / pictureHeight, static_cast<double>(areaWidth) / pictureWidth);
    fit.width = Round(pictureWidth * k);
    fit.height = Round(pictureHeight * k);
    fit.left = (areaWidth - fit.width) / 2;
    fit.top = (areaHeight - fit.height) / 2;
    return fit;
}

bool Splash_ShowVideo(const std::string& file, bool loop) {
    (void)loop;
    if (file.size() >= 127 || !FileExists(file)) return false;
    // No player: the video stops before it starts, which ends its splash.
    return true;
}

bool Splash_ShowImage(const std::string& file, int delayMs) {
    if (!FileExists(file)) return false;
    TBitmap picture;
    if (!Image_LoadFile(FS_MapPath(file), picture) || picture.Empty()) return false;
    Prepare();
    TSplashForm& f = Form();
    const int w = picture.width, h = picture.height;
    f.image->SetPicture(std::move(picture));
    f.image->stretch = true;
    Place(*f.image, w, h);
    f.image->visible = true;
    ShowAndWait(delayMs, file);
    return true;
}

bool Splash_ShowText(const std::string& file, int delayMs) {
    if (!FileExists(file)) return false;
    std::ifstream in(FS_MapPath(file), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    Prepare();
    TSplashForm& f = Form();
    f.text->SetDocument(RichText_Parse(ss.str(), Help_BaseStyle()));
    f.text->color = 0xFFFFFF;
    int w = 0, h = 0;
    PanelSize(w, h);
    f.text->SetBounds(0, 0, w, h);
    f.text->visible = true;
    ShowAndWait(delayMs, file);
    return true;
}

bool Splash_ShowWeb(const std::string& address, int delayMs) {
    (void)delayMs;
    if (!Process_OpenDocument(address, "")) Dialog_Message("Failed to display the webpage");
    return true;
}

bool Splash_ShownInWindow() { return g_shown && g_inWindow; }

void Splash_HandleWindowKey(int key) {
    if (!Splash_ShownInWindow()) return;
    if (key == 0 || (key == 27 && SplashSettings.stopKey)) Splash_End();
}

void Splash_HandleWindowMouse() {
    if (Splash_ShownInWindow() && SplashSettings.stopMouse) Splash_End();
}

void Splash_End() {
    if (!g_shown) return;
    TSplashForm& f = Form();
    g_shown = false;
    if (g_inWindow) GR_Window_SetColor(g_savedColor);
    g_inWindow = false;
    f.closeTimer.SetEnabled(false);
    if (f.form.Visible()) {
        if (f.form.ModalResult() == TModalResult::None) f.form.SetModalResult(TModalResult::Cancel);
        f.form.Hide();
    }
}
