/*
 * Keeps one global record of the window's settings and client rectangle, plus a table of 32 view
 * mappings, so that setters can run before a form exists and are pushed to it later. The
 * full-screen, border, icon, sizeable, position and size setters first call GR_Window_SaveBounds
 * to capture the live client rectangle and frame thickness, then change the record, then call
 * GR_Window_ApplySettings to write it all back to the form. While it does so, the applying flag
 * blocks nested saves and resize clamping. The region size and scale set the window's minimum
 * client size and where the region sits. Coordinates map from screen to client to region and,
 * through the recorded views, to room, with inverse mappings for placing the mouse.
 */
#include "graphics/Graphics_Window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Display.h"
#include "platform/Platform_Window.h"
#include "script/Code_Main.h"

namespace {

// One recorded view: a room rectangle (view) shown in a region rectangle (port) and rotated by
// angle in degrees. The visible flag marks the slot as in use and counted in GR_Window_ViewCount.
struct RView {
    bool visible = false;
    double viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    double portX = 0, portY = 0, portW = 0, portH = 0;
    double angle = 0;
};

// Holds the settings while no form is bound. The client rectangle here, in screen coordinates, is
// the windowed one, which is restored when full screen ends.
struct RWindowState {
    TGameWindow* form = nullptr;
    bool fullscreen = false;
    bool showborder = true;
    bool showicons = true;
    bool sizeable = true;
    bool stayontop = false;
    std::string caption;
    int cursor = 0;
    uint32_t color = 0;
    int clientX = 100, clientY = 100;
    int clientW = 640, clientH = 480;
    int regionW = 640, regionH = 480;
    double scale = 1.0;
    // Outer size minus client size, measured by GR_Window_SaveBounds and used by FormCanResize to
    // turn proposed outer sizes into client sizes; these starting values apply until the first
    // measurement.
    int frameExtraW = 8, frameExtraH = 32;
    // True only while GR_Window_ApplySettings changes the form, so that resize events it causes
    // neither overwrite the stored rectangle nor get clamped.
    bool applying = false;
};

RWindowState GR_Window_State;
// Indexed 0 to 31; every function here that takes a view index checks that range before touching
// the table.
RView GR_Window_Views[32];
// Number of slots whose visible flag is set. SetView and ClearView change it only when a slot
// changes state, so repeating either call leaves it in step.
int GR_Window_ViewCount = 0;
// Owns the form made by GR_Window_MakeForm; the state may instead point at a form passed to
// GR_Window_Init that is not held here.
std::unique_ptr<TGameWindow> g_ownedForm;

int Round(double v) { return Value_RoundSaturateInt32(v); }
int Div(int a, int b) { return a / b; }

// Reads the live form when one is bound, the stored size otherwise, so queries work before the
// window exists.
void ClientSize(int& cw, int& ch) {
    if (GR_Window_State.form) {
        GR_Window_State.form->GetClientSize(cw, ch);
    } else {
        cw = GR_Window_State.clientW;
        ch = GR_Window_State.clientH;
    }
}

void ClientOrigin(int& x, int& y) {
    if (GR_Window_State.form) {
        GR_Window_State.form->GetClientOrigin(x, y);
    } else {
        x = GR_Window_State.clientX;
        y = GR_Window_State.clientY;
    }
}

// The scale of the region in the client area (scale 0 is handled by callers).
double EffectiveScale(int cw, int ch) {
    const auto& st = GR_Window_State;
    if (st.scale > 0) return st.scale;
    // With a negative scale, this is the largest uniform factor that fits both axes: a 1000x600
    // client and a 640x480 region give min(1.5625, 1.25) = 1.25.
    return std::min(static_cast<double>(cw) / st.regionW, static_cast<double>(ch) / st.regionH);
}

// A fixed scale in windowed mode keeps the client at least as large as the scaled region.
// Stretching, fitting and full screen set 1x1, which lifts any earlier limit.
void UpdateMinimumSize() {
    auto& st = GR_Window_State;
    if (!st.form) return;
    if (st.scale > 0 && !st.fullscreen)
        st.form->SetMinimumClientSize(Round(st.scale * st.regionW), Round(st.scale * st.regionH));
    else st.form->SetMinimumClientSize(1, 1);
}

void Repaint() {
    if (GR_Window_State.form) GR_Window_State.form->Invalidate();
}

}  // namespace

TGameWindow* GR_Window_MakeForm() {
    // Created on the first call; later calls return the same object.
    if (!g_ownedForm) g_ownedForm = std::make_unique<TGameWindow>();
    return g_ownedForm.get();
}

void GR_Window_FreeForm() {
    // Unbinds only when the bound form is the owned one, so that a form bound from elsewhere stays
    // bound.
    if (GR_Window_State.form == g_ownedForm.get()) GR_Window_State.form = nullptr;
    g_ownedForm.reset();
}

void GR_Window_Init(TGameWindow* form) {
    auto& st = GR_Window_State;
    // An invalid form counts as none, which leaves the setters in store-only mode.
    st.form = form && form->Valid() ? form : nullptr;
    if (st.form) {
        st.form->OnPaint = [] { TCallback::FormPaint(); };
        st.form->OnResize = [] { TCallback::FormResize(); };
        // The caption and colour stored before binding reach the form here; the style and
        // rectangle follow through GR_Window_ApplySettings.
        st.form->SetCaption(st.caption);
        st.form->SetColor(st.color);
    }
    GR_Window_ApplySettings();
}

TGameWindow* GR_Window_GetForm() { return GR_Window_State.form; }
TGameWindow* GR_Window_GetHandle() { return GR_Window_State.form; }

void GR_Window_SetVisible(bool on) {
    if (GR_Window_State.form) GR_Window_State.form->SetVisible(on);
    // Saving after the change records the rectangle that the form has once shown or hidden.
    GR_Window_SaveBounds();
}

bool GR_Window_GetVisible() { return GR_Window_State.form && GR_Window_State.form->Visible(); }

void GR_Window_SetFullScreen(bool on) {
    // An unchanged request returns before re-applying settings and notifying the device.
    if (GR_Window_State.fullscreen == on) return;
    // On entering full screen this stores the windowed rectangle. On leaving, it returns early
    // because the flag is still set, so the rectangle saved on entry is the one restored.
    GR_Window_SaveBounds();
    GR_Window_State.fullscreen = on;
    GR_Window_ApplySettings();
    // The device is told only after the form has its new style and size.
    GR_D3D_WindowChanged();
}

bool GR_Window_GetFullScreen() { return GR_Window_State.fullscreen; }

void GR_Window_SetShowBorder(bool on) {
    GR_Window_SaveBounds();
    GR_Window_State.showborder = on;
    GR_Window_ApplySettings();
}
bool GR_Window_GetShowBorder() { return GR_Window_State.showborder; }

void GR_Window_SetShowIcons(bool on) {
    GR_Window_SaveBounds();
    GR_Window_State.showicons = on;
    GR_Window_ApplySettings();
}
bool GR_Window_GetShowIcons() { return GR_Window_State.showicons; }

void GR_Window_SetSizeable(bool on) {
    GR_Window_SaveBounds();
    GR_Window_State.sizeable = on;
    GR_Window_ApplySettings();
}
bool GR_Window_GetSizeable() { return GR_Window_State.sizeable; }

void GR_Window_SetStayOnTop(bool on) {
    GR_Window_State.stayontop = on;
    if (GR_Window_State.form) GR_Window_State.form->SetStayOnTop(on);
}
bool GR_Window_GetStayOnTop() {
    // While bound this reads the form, so changes made outside this file show; otherwise it
    // returns the stored value.
    return GR_Window_State.form ? GR_Window_State.form->StayOnTop() : GR_Window_State.stayontop;
}

void GR_Window_SetCaption(const std::string& text) {
    GR_Window_State.caption = text;
    if (GR_Window_State.form) GR_Window_State.form->SetCaption(text);
}
std::string GR_Window_GetCaption() { return GR_Window_State.caption; }

void GR_Window_SetCursor(int cursor) {
    GR_Window_State.cursor = cursor;
    if (GR_Window_State.form) GR_Window_State.form->SetCursor(cursor);
}
int GR_Window_GetCursor() { return GR_Window_State.cursor; }

void GR_Window_SetColor(uint32_t color) {
    GR_Window_State.color = color;
    if (GR_Window_State.form) GR_Window_State.form->SetColor(GR_Window_State.color);
    // The repaint makes the margins around the region take the new colour.
    Repaint();
}
uint32_t GR_Window_GetColor() { return GR_Window_State.color; }

void GR_Window_SaveBounds() {
    auto& st = GR_Window_State;
    // Skipped in full screen, where the form holds the display rectangle and not the windowed one.
    // Also skipped during GR_Window_ApplySettings and when no form is bound.
    if (st.fullscreen || st.applying || !st.form) return;
    st.form->GetClientOrigin(st.clientX, st.clientY);
    st.form->GetClientSize(st.clientW, st.clientH);
    int l, t, w, h;
    st.form->GetBounds(l, t, w, h);
    // For example, an outer 656x519 around a 640x480 client gives extras of 16 and 39.
    st.frameExtraW = w - st.clientW;
    st.frameExtraH = h - st.clientH;
}

void GR_Window_ApplySettings() {
    auto& st = GR_Window_State;
    if (!st.form) return;
    st.applying = true;
    // The smallest size first, so that the old one does not hold a shrinking window.
    UpdateMinimumSize();
    if (st.fullscreen) {
        // Full screen first: the window's frame then stays for its return.
        Display_SetWindowFullScreen(*st.form, true);
        st.form->SetBorderStyle(TBorderStyle::None);
        // The borderless form covers the whole display from its origin.
        st.form->SetBounds(0, 0, Display_GetWidth(), Display_GetHeight());
    } else {
        Display_SetWindowFullScreen(*st.form, false);
        // A hidden border gives None whatever sizeable says; otherwise sizeable picks between a
        // sizeable and a single border.
        st.form->SetBorderStyle(!st.showborder ? TBorderStyle::None
                                : st.sizeable  ? TBorderStyle::Sizeable
                                               : TBorderStyle::Single);
        // With icons shown, the third argument follows sizeable; with icons hidden, all three are
        // false.
        if (st.showicons) st.form->SetBorderIcons(true, true, st.sizeable);
        else st.form->SetBorderIcons(false, false, false);
        // Puts back the client rectangle that GR_Window_SaveBounds kept while the window was
        // windowed.
        st.form->SetClientRect(st.clientX, st.clientY, st.clientW, st.clientH);
    }
    st.applying = false;
}

void GR_Window_SetPosition(int x, int y) {
    GR_Window_SaveBounds();
    GR_Window_State.clientX = x;
    GR_Window_State.clientY = y;
    GR_Window_ApplySettings();
}

void GR_Window_SetSize(int w, int h) {
    GR_Window_SaveBounds();
    auto& st = GR_Window_State;
    if (st.scale > 0) {
        // A fixed scale keeps the client no smaller than the scaled region: scale 2 and a 320x240
        // region turn a 500x300 request into 640x480.
        w = std::max(w, Round(st.regionW * st.scale));
        h = std::max(h, Round(st.regionH * st.scale));
    }
    st.clientW = w;
    st.clientH = h;
    GR_Window_ApplySettings();
}

void GR_Window_SetRectangle(int x, int y, int w, int h) {
    GR_Window_SaveBounds();
    auto& st = GR_Window_State;
    st.clientX = x;
    st.clientY = y;
    if (st.scale > 0) {
        w = std::max(w, Round(st.regionW * st.scale));
        h = std::max(h, Round(st.regionH * st.scale));
    }
    st.clientW = w;
    st.clientH = h;
    GR_Window_ApplySettings();
}

// Saving first makes the centring use the current client size: display 1920 and client 640 give x
// = 640.
void GR_Window_Center() {
    GR_Window_SaveBounds();
    auto& st = GR_Window_State;
    GR_Window_SetPosition(Div(Display_GetWidth() - st.clientW, 2), Div(Display_GetHeight() - st.clientH, 2));
}

// Centres a client of the region's size on the display, scaled when the scale is fixed; with a
// zero or negative scale the plain region size is used.
void GR_Window_Default() {
    auto& st = GR_Window_State;
    int w = st.regionW, h = st.regionH;
    if (st.scale > 0) {
        w = Round(w * st.scale);
        h = Round(h * st.scale);
    }
    GR_Window_SetRectangle(Div(Display_GetWidth() - w, 2), Div(Display_GetHeight() - h, 2), w, h);
}

int GR_Window_GetX() {
    int x, y;
    ClientOrigin(x, y);
    return x;
}
int GR_Window_GetY() {
    int x, y;
    ClientOrigin(x, y);
    return y;
}
int GR_Window_GetWidth() {
    int w, h;
    ClientSize(w, h);
    return w;
}
int GR_Window_GetHeight() {
    int w, h;
    ClientSize(w, h);
    return h;
}

// Non-positive dimensions keep the old ones. With a fixed scale, adapt sets the client to exactly
// the scaled region, while without it the client only grows when it is too small.
void GR_Window_SetRegionSize(int w, int h, bool adapt) {
    auto& st = GR_Window_State;
    if (w > 0) st.regionW = w;
    if (h > 0) st.regionH = h;
    if (st.scale > 0) {
        int w2 = Round(st.regionW * st.scale), h2 = Round(st.regionH * st.scale);
        if (adapt) {
            GR_Window_SetSize(w2, h2);
        } else if (st.clientW < w2 || st.clientH < h2) {
            GR_Window_SetSize(std::max(st.clientW, w2), std::max(st.clientH, h2));
        }
    }
    // Runs for every scale, so that leaving a fixed scale removes the earlier minimum even though
    // GR_Window_SetSize was not called.
    UpdateMinimumSize();
    Repaint();
}

int GR_Window_GetRegionWidth() { return GR_Window_State.regionW; }
int GR_Window_GetRegionHeight() { return GR_Window_State.regionH; }

void GR_Window_SetRegionScale(bool adapt, double scale) {
    // Stores the scale first; passing the current region dimensions then re-sizes the window under
    // it.
    GR_Window_State.scale = scale;
    GR_Window_SetRegionSize(GR_Window_State.regionW, GR_Window_State.regionH, adapt);
}

double GR_Window_GetRegionScale() { return GR_Window_State.scale; }

void GR_Window_GetRegionRect(int& left, int& top, int& width, int& height) {
    const auto& st = GR_Window_State;
    int cw, ch;
    ClientSize(cw, ch);
    // Scale 0 stretches the region over the whole client area.
    if (st.scale == 0) {
        left = top = 0;
        width = cw;
        height = ch;
        return;
    }
    double s = EffectiveScale(cw, ch);
    width = Round(st.regionW * s);
    height = Round(st.regionH * s);
    // Centred with truncation: a 1000x600 client, a 640x480 region and scale -1 give 800x600 at
    // left 100, top 0.
    left = Div(cw - width, 2);
    top = Div(ch - height, 2);
}

void GR_Window_ScreenToRegion(int sx, int sy, int& x, int& y) {
    const auto& st = GR_Window_State;
    int ox, oy, cw, ch;
    ClientOrigin(ox, oy);
    ClientSize(cw, ch);
    if (st.scale == 0) {
        // Stretch maps proportionally, and max(.., 1) keeps an empty client from dividing by zero:
        // client 1280, region 640 and a point 200 right of the origin give x = 100.
        x = Round(static_cast<double>(sx - ox) * st.regionW / std::max(cw, 1));
        y = Round(static_cast<double>(sy - oy) * st.regionH / std::max(ch, 1));
        return;
    }
    double s = EffectiveScale(cw, ch);
    // s is zero only for a fitted scale on an empty client; the result is then 0,0 rather than a
    // division by zero.
    if (s == 0) {
        x = y = 0;
        return;
    }
    // Removes the same centring offset as GR_Window_GetRegionRect, then unscales: in the example
    // above, 300 right of the origin gives (300 - 100) / 1.25 = 160.
    int left = Div(cw - Round(st.regionW * s), 2), top = Div(ch - Round(st.regionH * s), 2);
    x = Round((sx - ox - left) / s);
    y = Round((sy - oy - top) / s);
}

void GR_Window_ScreenToView(int view, int sx, int sy, int& x, int& y) {
    int rx, ry;
    GR_Window_ScreenToRegion(sx, sy, rx, ry);
    x = rx;
    y = ry;
    // An out-of-range, hidden or zero-port view leaves the region coordinates as the result.
    if (view < 0 || view > 31) return;
    const RView& v = GR_Window_Views[view];
    if (!v.visible || v.portW == 0 || v.portH == 0) return;
    // From port units to view units: a 320-wide port showing a 640-wide view turns 100 into 200.
    double t = (rx - v.portX) * v.viewW / v.portW;
    double u = (ry - v.portY) * v.viewH / v.portH;
    // Angles under 0.01 degrees count as unrotated.
    if (std::fabs(v.angle) < 0.01) {
        x = Round(t + v.viewX);
        y = Round(u + v.viewY);
        return;
    }
    // Rotates by the negated angle around the view's centre in view units, then adds the view's
    // origin.
    double a = -v.angle * M_PI / 180.0;
    double t2 = t - v.viewW / 2, u2 = u - v.viewH / 2;
    x = Round(std::cos(a) * t2 + v.viewW / 2 + v.viewX + std::sin(a) * u2);
    y = Round(v.viewH / 2 + v.viewY - t2 * std::sin(a) + u2 * std::cos(a));
}

// Room to region through a view, unrounded.
static bool RoomToRegionExact(int view, double rx, double ry, double& x, double& y) {
    x = rx;
    y = ry;
    if (view < 0 || view > 31) return false;
    const RView& v = GR_Window_Views[view];
    if (!v.visible || v.viewW == 0 || v.viewH == 0) return false;
    double o = (rx - v.viewX) * v.portW / v.viewW;
    double r = (ry - v.viewY) * v.portH / v.viewH;
    if (std::fabs(v.angle) < 0.01) {
        x = o + v.portX;
        y = r + v.portY;
        return true;
    }
    // Rotates by the positive angle around the port's centre, the opposite of the rotation in
    // GR_Window_ScreenToView.
    double a = v.angle * M_PI / 180.0;
    double o2 = o - v.portW / 2, r2 = r - v.portH / 2;
    x = std::cos(a) * o2 + v.portW / 2 + v.portX + std::sin(a) * r2;
    y = v.portH / 2 + v.portY - o2 * std::sin(a) + r2 * std::cos(a);
    return true;
}

void GR_Window_RoomToRegion(int view, double rx, double ry, int& x, int& y) {
    double dx, dy;
    RoomToRegionExact(view, rx, ry, dx, dy);
    x = Round(dx);
    y = Round(dy);
}

void GR_Window_ScreenToRoom(int sx, int sy, int& x, int& y) {
    // Without views the region and the room share coordinates.
    if (GR_Window_ViewCount == 0) {
        GR_Window_ScreenToRegion(sx, sy, x, y);
        return;
    }
    bool any = false;
    // Tries the highest index first and stops at the first visible view whose room rectangle
    // contains the mapped point. If none contains it, the result is the mapping through the
    // lowest-index visible view, the last one tried.
    for (int i = 31; i >= 0; --i) {
        const RView& v = GR_Window_Views[i];
        if (!v.visible) continue;
        GR_Window_ScreenToView(i, sx, sy, x, y);
        any = true;
        if (v.viewX <= x && x < v.viewX + v.viewW && v.viewY <= y && y < v.viewY + v.viewH) return;
    }
    // Falls back to region coordinates when no slot is visible.
    if (!any) GR_Window_ScreenToRegion(sx, sy, x, y);
}

void GR_Window_SetView(int index, double portX, double portY, double portW, double portH, double viewX, double viewY,
                       double viewW, double viewH, double angle) {
    if (index < 0 || index > 31) return;
    RView& v = GR_Window_Views[index];
    // Counted only when the slot turns visible.
    if (!v.visible) ++GR_Window_ViewCount;
    v.visible = true;
    v.viewX = viewX;
    v.viewY = viewY;
    v.viewW = viewW;
    v.viewH = viewH;
    v.portX = portX;
    v.portY = portY;
    v.portW = portW;
    v.portH = portH;
    v.angle = angle;
}

void GR_Window_ClearView(int index) {
    if (index < 0 || index > 31) return;
    if (GR_Window_Views[index].visible) --GR_Window_ViewCount;
    GR_Window_Views[index].visible = false;
}

void GR_Window_ClearViews() {
    for (int i = 0; i < 32; ++i) GR_Window_ClearView(i);
}

int GR_Window_GetMouseX() {
    int mx, my, ox, oy;
    Display_GetMouse(mx, my);
    ClientOrigin(ox, oy);
    // Relative to the client origin, not to the scaled region.
    return mx - ox;
}

int GR_Window_GetMouseY() {
    int mx, my, ox, oy;
    Display_GetMouse(mx, my);
    ClientOrigin(ox, oy);
    return my - oy;
}

void GR_Window_SetMouse(int x, int y) {
    int ox, oy;
    ClientOrigin(ox, oy);
    Display_SetMouse(x + ox, y + oy);
}

void GR_Window_SetMouseRegion(int x, int y) {
    const auto& st = GR_Window_State;
    int ox, oy, cw, ch;
    ClientOrigin(ox, oy);
    ClientSize(cw, ch);
    // Inverse of the stretch case in GR_Window_ScreenToRegion.
    if (st.scale == 0) {
        Display_SetMouse(ox + Round(static_cast<double>(x) * cw / st.regionW),
                         oy + Round(static_cast<double>(y) * ch / st.regionH));
        return;
    }
    double s = EffectiveScale(cw, ch);
    // Client origin plus the region's centred left or top edge (half the client minus half the
    // scaled region) plus the scaled coordinate.
    Display_SetMouse(Div(cw, 2) + ox + Round(x * s) - Div(Round(st.regionW * s), 2),
                     Div(ch, 2) + oy + Round(y * s) - Div(Round(st.regionH * s), 2));
}

int GR_Window_GetViewMouseX(int view) {
    int mx, my, x, y;
    Display_GetMouse(mx, my);
    GR_Window_ScreenToView(view, mx, my, x, y);
    return x;
}

int GR_Window_GetViewMouseY(int view) {
    int mx, my, x, y;
    Display_GetMouse(mx, my);
    GR_Window_ScreenToView(view, mx, my, x, y);
    return y;
}

void GR_Window_SetViewMouse(int view, double x, double y) {
    if (view < 0 || view > 31) return;
    const RView& v = GR_Window_Views[view];
    // The same checks as RoomToRegionExact, so an unusable view leaves the pointer where it is
    // instead of treating room coordinates as region ones.
    if (!v.visible || v.viewW == 0 || v.viewH == 0) return;
    double rx, ry;
    RoomToRegionExact(view, x, y, rx, ry);
    GR_Window_SetMouseRegion(Round(rx), Round(ry));
}

void GR_Window_GetViewsMouse(int& x, int& y) {
    int mx, my;
    Display_GetMouse(mx, my);
    GR_Window_ScreenToRoom(mx, my, x, y);
}

int GR_Window_GetViewsMouseX() {
    int x, y;
    GR_Window_GetViewsMouse(x, y);
    return x;
}

int GR_Window_GetViewsMouseY() {
    int x, y;
    GR_Window_GetViewsMouse(x, y);
    return y;
}

void GR_Window_SetViewsMouse(double x, double y) {
    if (GR_Window_ViewCount == 0) {
        GR_Window_SetMouseRegion(Round(x), Round(y));
        return;
    }
    // Places the pointer through the lowest-index visible view.
    for (int i = 0; i < 32; ++i)
        if (GR_Window_Views[i].visible) {
            GR_Window_SetViewMouse(i, x, y);
            return;
        }
}

void TCallback::FormPaint() {
    // A hidden window shows nothing and gets no paint from the system; it is
    // painted when it shows (and the loop presents its frames meanwhile).
    if (!GR_Window_GetVisible()) return;
    // Presenting fills the margins around the region in the window colour.
    GR_D3D_Refresh();
}

void TCallback::FormResize() {
    // Stores the rectangle the user resized to before repainting at that size.
    GR_Window_SaveBounds();
    FormPaint();
}

void TCallback::FormCanResize(int& width, int& height) {
    const auto& st = GR_Window_State;
    // No clamping while GR_Window_ApplySettings resizes or when the scale is not fixed.
    if (st.applying || st.scale <= 0) return;
    // Outer size to client size, raised to the scaled region, then back to outer size: scale 1,
    // region 640, frame extra 16 and a proposed 500 give max(484, 640) + 16 = 656.
    width = std::max(width - st.frameExtraW, Round(st.scale * st.regionW)) + st.frameExtraW;
    height = std::max(height - st.frameExtraH, Round(st.scale * st.regionH)) + st.frameExtraH;
}
