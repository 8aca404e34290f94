#include "core/Runner_Load.h"

#include <algorithm>
#include <cmath>

#include "core/Option_Main.h"
#include "core/Support_Various.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Widgets.h"

TLoadForm LoadForm;

namespace {

// Draws `src` into `dst` over `r`, stretched to it or (stretch false) at its
// natural size and cut at the rectangle.
void DrawPicture(TBitmap& dst, const TBitmap& src, const RRect& r, bool stretch) {
    if (src.width <= 0 || src.height <= 0 || r.width <= 0 || r.height <= 0) return;
    for (int y = 0; y < r.height; ++y) {
        int dy = r.top + y;
        if (dy < 0 || dy >= dst.height) continue;
        int sy = stretch ? static_cast<int>(int64_t(y) * src.height / r.height) : y;
        if (sy >= src.height) continue;
        for (int x = 0; x < r.width; ++x) {
            int dx = r.left + x;
            if (dx < 0 || dx >= dst.width) continue;
            int sx = stretch ? static_cast<int>(int64_t(x) * src.width / r.width) : x;
            if (sx >= src.width) break;
            dst.At(dx, dy) = src.At(sx, sy);
        }
    }
}

}  // namespace

// The window: the composed picture with the label over the bar.
class TLoadWindow {
public:
    TWindow Form;
    TPaintBox Picture;
    TTextLabel Label;
    int paints = 0;            // how often the picture was painted
    long long paintedAt = -1;  // when it was painted last (System_MonotonicMicroseconds)
};

TLoadForm::TLoadForm() = default;
TLoadForm::~TLoadForm() = default;

namespace {

// A change of the screen is waited for (shown before the loading goes on) at
// most about ten times a second: each wait lasts until the display's next
// frame, and a quick load would otherwise wait for every one of its steps.
constexpr long long kRepaintMicroseconds = 100000;

// Takes window messages until the loading screen has painted again since
// it had painted `before` times (its window mapped and drawn), or for a
// bounded time: the loading goes on without taking messages until its next
// step.
void WaitForPaint(TLoadForm& f, int ms, int before) {
    if (!f.Window || !f.Window->Form.Visible()) return;
    const long long until = System_MonotonicMicroseconds() + ms * 1000LL;
    while (f.Window && f.Window->paints == before && !Application().Terminated() &&
           System_MonotonicMicroseconds() < until)
        Application().WaitMessages(5);
}

// The window's outline: every pixel but those of the transparent colour, and
// the label's place while it shows (its text stays readable over them).
TBitmap ShapeOf(const TLoadForm& f, const TBitmap& shown) {
    if (!f.TransparentColorOn) return TBitmap();
    TBitmap mask(shown.width, shown.height, 0);
    for (std::size_t i = 0; i < shown.pixels.size(); ++i)
        if ((shown.pixels[i] & 0xFFFFFFu) != (f.TransparentColor & 0xFFFFFFu)) mask.pixels[i] = 0xFF000000u;
    if (f.LabelVisible)
        for (int y = std::max(0, f.LabelTop); y < std::min(mask.height, f.LabelTop + TLoadForm::kBarHeight); ++y)
            for (int x = std::max(0, f.LoadEmptyShape.left);
                 x < std::min(mask.width, f.LoadEmptyShape.left + f.LoadEmptyShape.width); ++x)
                mask.At(x, y) = 0xFF000000u;
    return mask;
}

// Puts the layout into the window: size, place, looks, label, picture.
void ShowWindow(TLoadForm& f) {
    if (!Dialog_HaveDisplay()) return;
    if (!f.Window) {
        f.Window = std::make_unique<TLoadWindow>();
        TLoadWindow& w = *f.Window;
        w.Form.SetBorderStyle(TBorderStyle::None);
        w.Form.SetCursor(TCursor::HourGlass);
        w.Picture.SetName("LoadImage");
        w.Picture.OnPaint = [&f](TBitmap& buf) {
            ++f.Window->paints;
            f.Window->paintedAt = System_MonotonicMicroseconds();
            const TBitmap shown = f.Compose();
            if (buf.width != shown.width || buf.height != shown.height) return;
            // The pictures' own alpha does not make the window see-through.
            for (std::size_t i = 0; i < shown.pixels.size(); ++i) buf.pixels[i] = shown.pixels[i] | 0xFF000000u;
        };
        w.Form.Place(w.Picture, 0, 0, 1, 1);
        w.Label.SetName("LoadLabel");
        w.Label.SetAlignment(TAlignment::Center);
        w.Label.SetVerticalCenter(true);
        TFontSpec font;
        font.color = 0x000000;
        w.Label.SetFont(font);
        w.Form.Place(w.Label, 0, 0, 1, 1);
    }
    TLoadWindow& w = *f.Window;
    const int cw = std::max(f.ClientWidth, 1), ch = std::max(f.ClientHeight, 1);
    w.Form.SetClientSize(cw, ch);
    w.Form.SetPosition(f.Left, f.Top);
    w.Form.SetAlphaBlend(f.AlphaBlend, f.AlphaBlendValue);
    w.Picture.SetBounds(0, 0, cw, ch);
    w.Label.SetBounds(f.LoadEmptyShape.left, f.LabelTop, std::max(f.LoadEmptyShape.width, 1), TLoadForm::kBarHeight);
    w.Label.SetVisible(f.LabelVisible);
    w.Label.SetText(f.LabelText);
    w.Form.SetShape(ShapeOf(f, f.Compose()));
    const int before = w.paints;
    w.Picture.Invalidate();
    w.Form.Show();
    // Shown before the loading goes on: the first picture must not wait for
    // the end of a long step.
    WaitForPaint(f, 1000, before);
}

}  // namespace

TBitmap TLoadForm::Compose() const {
    TBitmap out;
    out.width = std::max(ClientWidth, 0);
    out.height = std::max(ClientHeight, 0);
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0xFFF0F0F0u);
    if (LoadImage) DrawPicture(out, *LoadImage, RRect{0, 0, LoadImage->width, LoadImage->height}, false);
    if (BarsVisible) {
        if (EmptyPicture) DrawPicture(out, *EmptyPicture, LoadEmptyShape, true);
        if (FullPicture) DrawPicture(out, *FullPicture, LoadFullShape, StretchFull);
    }
    return out;
}

void LoadForm_SetProgress(int percent, const std::string& text) {
    double width = std::nearbyint(static_cast<double>(percent) * LoadForm.LoadEmptyShape.width / 100.0);
    const int full = static_cast<int>(std::clamp(width, 0.0, 1e9));
    const bool changed = full != LoadForm.LoadFullShape.width || text != LoadForm.LabelText;
    LoadForm.LoadFullShape.width = full;
    LoadForm.LabelText = text;
    const int before = LoadForm.Window ? LoadForm.Window->paints : 0;
    if (LoadForm.Window) {
        LoadForm.Window->Label.SetText(text);
        LoadForm.Window->Picture.Invalidate();
    }
    Trace_Log(text);
    Application().ProcessMessages();
    if (changed && LoadForm.Window &&
        System_MonotonicMicroseconds() - LoadForm.Window->paintedAt >= kRepaintMicroseconds)
        WaitForPaint(LoadForm, 100, before);
}

void LoadForm_Prepare(bool labelFlag) {
    int w = 1024, h = 768;
    if (Application().VideoAvailable()) Screen_Size(w, h);
    LoadForm_Prepare(labelFlag, w, h);
}

void LoadForm_Prepare(bool labelFlag, int screenWidth, int screenHeight) {
    TLoadForm& f = LoadForm;
    GameSettings_t& g = GameSettings;
    f.LoadImage = std::move(g.loadimage);
    bool picture = f.LoadImage && f.LoadImage->width > 0 && f.LoadImage->height > 0;
    // The transparent colour is the bottom-left pixel; without a picture
    // there is no such pixel and nothing is transparent.
    f.TransparentColorOn = g.loadtransparent && picture;
    if (f.TransparentColorOn) f.TransparentColor = f.LoadImage->At(0, f.LoadImage->height - 1);
    f.AlphaBlend = g.loadalpha < 255;
    f.AlphaBlendValue = f.AlphaBlend ? std::clamp(g.loadalpha, 0, 254) : 255;
    if (g.showprogress) {
        f.EmptyPicture = std::move(g.progressback);
        f.FullPicture = std::move(g.progressfront);
    }
    g.progressback.reset();
    g.progressfront.reset();
    f.BarsVisible = g.showprogress;
    f.StretchFull = g.scaleprogress;
    f.LabelVisible = labelFlag && g.showprogress;
    f.ClientWidth = picture ? f.LoadImage->width : TLoadForm::kDefaultWidth;
    f.ClientHeight = picture ? f.LoadImage->height : TLoadForm::kDefaultHeight;
    f.Left = (screenWidth - f.ClientWidth) / 2;
    f.Top = (screenHeight - f.ClientHeight) / 2;
    int top = f.ClientHeight - 32;
    f.LoadEmptyShape =
        RRect{TLoadForm::kBarLeft, top, std::max(0, f.ClientWidth - 2 * TLoadForm::kBarLeft), TLoadForm::kBarHeight};
    f.LoadFullShape = RRect{TLoadForm::kBarLeft, top, 0, TLoadForm::kBarHeight};
    f.LabelTop = top;
    LoadForm_SetProgress(0, "Loading");
    f.Shown = true;
    ShowWindow(f);
}

void LoadForm_Close() {
    LoadForm.Shown = false;
    if (LoadForm.Window) LoadForm.Window->Form.Hide();
    LoadForm.LoadImage.reset();
    LoadForm.EmptyPicture.reset();
    LoadForm.FullPicture.reset();
}

void LoadForm_Free() {
    LoadForm_Close();
    LoadForm.Window.reset();
}
