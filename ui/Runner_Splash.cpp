#include "ui/Runner_Splash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "core/Support_Text.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Image.h"
#include "platform/Platform_Video.h"
#include "platform/Platform_Widgets.h"
#include "platform/Platform_Window.h"
#include "script/Code_Main.h"
#include "ui/Help_Main.h"
#include "ui/Support_InWindow.h"
#include "ui/Support_RichView.h"
#include "ui/Support_Text.h"

RSplashSettings SplashSettings;

namespace {

constexpr int kCloseSize = 24;

bool g_inWindow = false;
bool g_shown = false;
bool g_loop = false;
uint32_t g_savedColor = 0;
int g_savedCursor = 0;

int Round(double v) { return Value_RoundSaturateInt32(v); }

// Draws `src` stretched over [x, x + w) x [y, y + h) of `dst`.
void Stretch(TBitmap& dst, const TBitmap& src, int x, int y, int w, int h) {
    if (src.Empty() || w <= 0 || h <= 0) return;
    for (int j = std::max(0, -y); j < h && y + j < dst.height; ++j) {
        const int sy = static_cast<int>(static_cast<long long>(j) * src.height / h);
        for (int i = std::max(0, -x); i < w && x + i < dst.width; ++i)
            dst.At(x + i, y + j) =
                src.At(static_cast<int>(static_cast<long long>(i) * src.width / w), sy) | 0xFF000000u;
    }
}

// What the splash shows.
enum class TKind { None, Image, Text, Video, Web };

// The splash's window and what is inside it: a picture, a rich-text box, a
// video, a web page, and the close button in the top-right corner. Inside
// the game window the game draws the picture, the text and the video
// itself; a web page is a panel placed over the drawing region.
struct TSplashForm {
    TWindow form;
    TPaintBox image;
    TTextView text;
    TPaintBox closeBtn{true};
    std::unique_ptr<TWebView> web;
    std::unique_ptr<TEmbeddedPanel> panel;  // a web page inside the game window
    std::unique_ptr<TPaintBox> panelClose;
    std::unique_ptr<TVideoPlayer> player;
    TKind kind = TKind::None;
    TBitmap picture;  // the image, or the latest video frame
    RSplashFit fit;   // where the picture goes in the panel
    TRichView view;   // the text as the game draws it
    bool fresh = false;
    TTimer closeTimer{0, [] { Splash_End(); }};
    TTimer rewindTimer{100, [this] { Rewind(); }};

    TSplashForm() {
        closeTimer.oneShot = true;
        image.SetName("SplashImage");
        image.SetVisible(false);
        // The image box fills the window; the picture lies in it where it fits.
        image.OnPaint = [this](TBitmap& b) {
            Text_FillRect(b, 0, 0, b.width, b.height, 0xFF000000u | Text_SwapRB(SplashSettings.color));
            Stretch(b, picture, fit.left, fit.top, fit.width, fit.height);
        };
        form.Place(image, 0, 0, 1, 1);
        text.SetName("SplashEdit");
        text.SetVisible(false);
        text.SetScrollBar(false);
        text.OnClick = [] { ClickedPanel(); };
        form.Place(text, 0, 0, 1, 1);
        closeBtn.SetName("CloseBtn");
        closeBtn.OnPaint = [](TBitmap& b) { Text_PaintCloseBox(b, 0, 0, kCloseSize); };
        closeBtn.OnMouseDown = [](int, int, int button) {
            if (button == 1) Splash_End();
        };
        form.Place(closeBtn, 0, 0, kCloseSize, kCloseSize);
        form.OnKeyDown = [](const TKeyEvent& k) {
            if (k.key != 27 || !SplashSettings.stopKey) return false;
            Splash_End();
            return true;
        };
        form.OnMouseDown = [](int, int, int) { ClickedPanel(); };
        form.OnClose = [] { Splash_End(); };
    }

    static void ClickedPanel() {
        if (SplashSettings.stopMouse) Splash_End();
    }

    // Every 100 ms: a video that stopped plays again when it loops, else the
    // splash ends.
    void Rewind() {
        if (!player || player->Playing()) return;
        if (g_loop) {
            player->Rewind();
            player->Play();
        } else {
            Splash_End();
        }
    }

    // Paints the panel as the game shows it inside its window.
    void PaintInWindow(TBitmap& b) {
        Text_FillRect(b, 0, 0, b.width, b.height, 0xFF000000u | Text_SwapRB(SplashSettings.color));
        if (kind == TKind::Image || kind == TKind::Video) Stretch(b, picture, fit.left, fit.top, fit.width, fit.height);
        if (kind == TKind::Text) {
            view.SetBounds(0, 0, b.width, b.height);
            view.Paint(b);
        }
        if (SplashSettings.closeButton && kind != TKind::Web)
            Text_PaintCloseBox(b, b.width - kCloseSize, 0, kCloseSize);
    }
    bool RepaintInWindow() {
        if (kind != TKind::Video || !player || !player->Frame(picture)) return false;
        return true;
    }
    // Lets go of what the last splash made for itself. Not from Splash_End,
    // which may run inside a handler of those very widgets.
    void Release() {
        panelClose.reset();
        if (panel) web.reset();
        panel.reset();
        if (!g_shown) player.reset();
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

// A size of the splash window: at least 1 by 1 and at most the screen's (a
// larger window could not be seen whole, and its pictures would take memory
// without bound).
void Bound(int& w, int& h) {
    int sw = 1024, sh = 768;
    Screen_Size(sw, sh);
    w = std::clamp(w, 1, std::max(1, sw));
    h = std::clamp(h, 1, std::max(1, sh));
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
        w = s.width;
        h = s.height;
        Bound(w, h);
    }
}

void Prepare() {
    TSplashForm& f = Form();
    f.Release();
    const RSplashSettings& s = SplashSettings;
    const TCursor cursor = s.cursor ? TCursor::Default : TCursor::None;
    f.form.SetCursor(cursor);
    f.image.SetCursor(cursor);
    f.text.SetCursor(cursor);
    f.closeBtn.SetCursor(cursor);
    g_inWindow = s.main;
    f.kind = TKind::None;
    f.image.SetVisible(false);
    f.text.SetVisible(false);
    if (f.web) f.web->SetVisible(false);
    f.form.SetBorderStyle(s.border ? TBorderStyle::Single : TBorderStyle::None);
    f.form.SetStayOnTop(s.top);
    f.form.SetCaption(s.caption);
    int w = 0, h = 0;
    PanelSize(w, h);
    if (!s.main) {
        f.form.SetFullScreen(s.fullScreen);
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
    f.closeBtn.SetBounds(w - kCloseSize, 0, kCloseSize, kCloseSize);
    f.closeBtn.SetVisible(s.closeButton);
    f.form.SetColor(Text_SwapRB(s.color));
    if (s.main) {
        g_savedColor = GR_Window_GetColor();
        GR_Window_SetColor(s.color);
        g_savedCursor = GR_Window_GetCursor();
        if (!s.cursor) GR_Window_SetCursor(-1);
    }
    g_shown = true;
}

// Puts a picture of w x h into the panel by the scale, adapting the splash
// window to it when asked.
RSplashFit Place(int w, int h) {
    TSplashForm& f = Form();
    const RSplashSettings& s = SplashSettings;
    int pw = 0, ph = 0;
    PanelSize(pw, ph);
    RSplashFit fit = Splash_Fit(w, h, pw, ph, s.scale);
    if (s.adapt && !s.main && !s.fullScreen) {
        int cw = fit.width, ch = fit.height;
        Bound(cw, ch);
        f.form.SetClientSize(cw, ch);
        f.closeBtn.SetBounds(cw - kCloseSize, 0, kCloseSize, kCloseSize);
        fit.left = fit.top = 0;
    }
    f.fit = fit;
    return fit;
}

// A splash window that has no place yet opens centred on the screen, in
// what its settings do not place themselves.
void PlaceFirstTime() {
    static bool placed = false;
    const RSplashSettings& s = SplashSettings;
    if (placed || s.fullScreen) return;
    placed = true;
    TWindow& form = Form().form;
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    form.SetPosition(s.left >= 0 ? s.left : (sw - form.ClientWidth()) / 2,
                     s.topPos >= 0 ? s.topPos : (sh - form.ClientHeight()) / 2);
}

void Report(const std::string& what) { Dialog_ReportLine(what); }

// Shows and waits: inside the game window until the splash ends; in its own
// window modally when interrupting, else beside the game. `endsByItself`: a
// delay or the end of the video will end it.
void ShowAndWait(int delayMs, bool endsByItself, const std::string& what) {
    TSplashForm& f = Form();
    if (delayMs > 0) {
        f.closeTimer.interval = delayMs;
        f.closeTimer.SetEnabled(true);
    }
    endsByItself = endsByItself || delayMs > 0;
    if (g_inWindow) {
        if (!Dialog_HaveDisplay() && !endsByItself) Report(what);
        if (f.panel) f.panel->Show();
        InWindow_Run([&f](TBitmap& b) { f.PaintInWindow(b); }, [&f] { return f.RepaintInWindow(); },
                     [] { return !g_shown; }, endsByItself);
        Splash_End();
        f.Release();
        return;
    }
    if (!Dialog_HaveDisplay()) {
        // Nothing to show in: a delay is waited for, anything else ends now.
        if (!endsByItself || f.kind == TKind::Video) {
            Report(what);
            Splash_End();
            return;
        }
        if (!SplashSettings.interrupt) return;
        Desktop_ModalLoop([] { return !g_shown; });
        Splash_End();
        return;
    }
    if (f.closeBtn.Visible()) f.form.Raise(f.closeBtn);
    PlaceFirstTime();
    if (!SplashSettings.interrupt) {
        f.form.Show();
        return;
    }
    f.form.ShowModal();
    Splash_End();
    f.Release();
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
    if (Text_Utf16Length(file) >= 127 || !FileExists(file)) return false;
    Prepare();
    TSplashForm& f = Form();
    g_loop = loop;
    f.kind = TKind::Video;
    f.player = std::make_unique<TVideoPlayer>();
    const bool widget = !SplashSettings.main && Dialog_HaveDisplay();
    if (!f.player->Open(FS_MapPath(file), widget ? TVideoPlayer::TOutput::Widget : TVideoPlayer::TOutput::Frames,
                        &f.form)) {
        // Nothing this platform can play: the video stops before it starts,
        // which ends its splash.
        f.player.reset();
        Splash_End();
        return true;
    }
    const RSplashFit fit = Place(f.player->VideoWidth(), f.player->VideoHeight());
    if (TWidget* view = f.player->View()) {
        view->SetName("MoviePanel");
        view->SetCursor(SplashSettings.cursor ? TCursor::Default : TCursor::None);
        view->SetBounds(fit.left, fit.top, std::max(1, fit.width), std::max(1, fit.height));
    }
    f.player->Play();
    f.rewindTimer.SetEnabled(true);
    // A looping video has no end of its own.
    ShowAndWait(0, !loop, file);
    return true;
}

bool Splash_ShowImage(const std::string& file, int delayMs) {
    if (!FileExists(file)) return false;
    TBitmap picture;
    if (!Image_LoadFile(FS_MapPath(file), picture) || picture.Empty()) return false;
    Prepare();
    TSplashForm& f = Form();
    f.kind = TKind::Image;
    const int w = picture.width, h = picture.height;
    f.picture = std::move(picture);
    Place(w, h);
    f.image.SetBounds(0, 0, f.form.ClientWidth(), f.form.ClientHeight());
    f.image.SetVisible(true);
    f.image.Invalidate();
    ShowAndWait(delayMs, false, file);
    return true;
}

bool Splash_ShowText(const std::string& file, int delayMs) {
    if (!FileExists(file)) return false;
    const auto bytes = FS_ReadFile(FS_MapPath(file));
    if (!bytes) return false;
    Prepare();
    TSplashForm& f = Form();
    f.kind = TKind::Text;
    RRichDocument doc = RichText_Parse(std::string(bytes->begin(), bytes->end()), Help_BaseStyle());
    f.view = TRichView();
    f.view.color = 0xFFFFFF;
    f.view.scrollBar = false;
    f.view.SetDocument(doc);
    RichText_Fill(f.text, doc);
    f.text.SetBackground(0xFFFFFF);
    f.text.CaretToStart();
    int w = 0, h = 0;
    PanelSize(w, h);
    f.text.SetBounds(0, 0, w, h);
    f.text.SetVisible(true);
    f.text.SetTopLine(0);
    ShowAndWait(delayMs, false, file);
    return true;
}

bool Splash_ShowWeb(const std::string& address, int delayMs) {
    Prepare();
    TSplashForm& f = Form();
    f.kind = TKind::Web;
    const RSplashSettings& s = SplashSettings;
    const TCursor cursor = s.cursor ? TCursor::Default : TCursor::None;
    int w = 0, h = 0;
    PanelSize(w, h);
    auto load = [&address](TWebView& view) {
        std::error_code ec;
        const std::string local = FS_MapPath(address);
        if (!address.empty() && std::filesystem::is_regular_file(local, ec)) return view.LoadFile(local);
        return view.Load(address);
    };
    bool loaded = false;
    TGameWindow* game = GR_Window_GetForm();
    if (s.main && game && Dialog_HaveDisplay()) {
        // A panel over the drawing region, with the close button over the page.
        int rl = 0, rt = 0, rw = 0, rh = 0;
        GR_Window_GetRegionRect(rl, rt, rw, rh);
        f.panel = std::make_unique<TEmbeddedPanel>(*game, rl, rt, std::max(1, rw), std::max(1, rh));
        f.panel->SetColor(Text_SwapRB(s.color));
        f.panel->OnKeyDown = f.form.OnKeyDown;
        f.web = std::make_unique<TWebView>();
        f.web->SetName("SplashWeb");
        f.web->SetCursor(cursor);
        f.panel->Place(*f.web, 0, 0, std::max(1, rw), std::max(1, rh));
        if (s.closeButton) {
            f.panelClose = std::make_unique<TPaintBox>(true);
            f.panelClose->SetName("CloseBtn");
            f.panelClose->OnPaint = [](TBitmap& b) { Text_PaintCloseBox(b, 0, 0, kCloseSize); };
            f.panelClose->OnMouseDown = [](int, int, int button) {
                if (button == 1) Splash_End();
            };
            f.panel->Place(*f.panelClose, std::max(0, rw - kCloseSize), 0, kCloseSize, kCloseSize);
        }
        loaded = load(*f.web);
    } else if (!s.main) {
        if (!f.web) {
            f.web = std::make_unique<TWebView>();
            f.web->SetName("SplashWeb");
            f.form.Place(*f.web, 0, 0, w, h);
        }
        f.web->SetBounds(0, 0, w, h);
        f.web->SetCursor(cursor);
        f.web->SetVisible(true);
        loaded = load(*f.web);
        if (!loaded && Dialog_HaveDisplay()) {
            // The window may not exist yet: make it once and try again.
            f.form.Show();
            f.form.Hide();
            loaded = load(*f.web);
        }
    }
    if (!loaded) {
        Splash_End();
        Dialog_Message("Failed to display the webpage");
        return true;
    }
    ShowAndWait(delayMs, false, address);
    return true;
}

TWindow& Splash_Form() { return Form().form; }

bool Splash_ShownInWindow() { return g_shown && g_inWindow; }

void Splash_HandleWindowKey(int key) {
    if (!Splash_ShownInWindow()) return;
    if (key == 0 || (key == 27 && SplashSettings.stopKey)) Splash_End();
}

void Splash_HandleWindowMouse() {
    if (!Splash_ShownInWindow()) return;
    int w = 0, h = 0;
    InWindow_Size(w, h);
    int sx = 0, sy = 0, x = 0, y = 0;
    Display_GetMouse(sx, sy);
    GR_Window_ScreenToRegion(sx, sy, x, y);
    const bool onClose = SplashSettings.closeButton && x >= w - kCloseSize && x < w && y >= 0 && y < kCloseSize;
    if (onClose || SplashSettings.stopMouse) Splash_End();
}

void Splash_End() {
    if (!g_shown) return;
    TSplashForm& f = Form();
    g_shown = false;
    if (g_inWindow) {
        GR_Window_SetColor(g_savedColor);
        GR_Window_SetCursor(g_savedCursor);
    }
    g_inWindow = false;
    f.closeTimer.SetEnabled(false);
    f.rewindTimer.SetEnabled(false);
    if (f.player) f.player->Stop();
    if (f.panel) f.panel->Hide();
    else if (f.web) f.web->Load("about:blank");
    f.kind = TKind::None;
    if (f.form.Visible()) {
        if (f.form.ModalResult() == TModalResult::None) f.form.SetModalResult(TModalResult::Cancel);
        f.form.Hide();
    }
}
