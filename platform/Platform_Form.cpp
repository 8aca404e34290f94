/*
 * Implements a small window toolkit on SDL. Controls (image, label, button, memo) paint themselves
 * into their form's 32-bit ARGB buffer, and the form copies that buffer to its SDL window surface.
 * Drawing is lazy: setters mark the form dirty, and Repaint or PaintPending render again only when
 * it is dirty. The window itself is created late, on Show or HandleNeeded, so settings made before
 * then are stored and applied at creation. TForm owns its controls and routes SDL events to the
 * captured, hovered or focused control, falling back to dialog keys. ShowModal can be answered by
 * a scripted answer or, without a display, by the default button.
 */
#include "platform/Platform_Form.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cctype>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"

namespace {

// The alpha byte of an ARGB8888 pixel, the format Repaint hands to SDL.
constexpr uint32_t kOpaque = 0xFF000000u;

// Turns 0xRRGGBB into an opaque pixel; any bits above the colour are dropped, so callers cannot
// pass a partial alpha by accident.
uint32_t Px(uint32_t rgb) { return (rgb & 0xFFFFFFu) | kOpaque; }

// Fills the part of [x0, x1) x [y0, y1) inside the buffer.
void FillRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    // Clipping to the buffer first makes rectangles partly or wholly outside it harmless; an empty
    // or inverted span gives zero rows or a zero-length fill.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, b.width);
    y1 = std::min(y1, b.height);
    uint32_t p = Px(rgb);
    for (int y = y0; y < y1; ++y) std::fill(&b.At(x0, y), &b.At(x0, y) + std::max(0, x1 - x0), p);
}

// A one-pixel border drawn just inside the half-open rectangle, so the bottom and right edges land
// on y1 - 1 and x1 - 1.
void FrameRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    FillRect(b, x0, y0, x1, y0 + 1, rgb);
    FillRect(b, x0, y1 - 1, x1, y1, rgb);
    FillRect(b, x0, y0, x0 + 1, y1, rgb);
    FillRect(b, x1 - 1, y0, x1, y1, rgb);
}

// Source-over blend of an ARGB pixel onto the buffer, rounding each channel to nearest; the result
// is always opaque. Example: a = 128, source 255, destination 0 gives (32640 + 127) / 255 = 128.
uint32_t Blend(uint32_t dst, uint32_t src) {
    uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    uint32_t ia = 255 - a, out = kOpaque;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t c = (((src >> sh) & 255) * a + ((dst >> sh) & 255) * ia + 127) / 255;
        out |= c << sh;
    }
    return out;
}

// A small filled triangle pointing up (dir -1) or down (dir 1) centred at (cx, cy).
void Arrow(TBitmap& b, int cx, int cy, int dir, uint32_t rgb) {
    // Rows are 7, 5, 3 and 1 pixels wide. For dir -1 the widest row sits at cy + 2 and the tip at
    // cy - 1; for dir 1 it is mirrored, widest at cy - 2 and the tip at cy + 1.
    for (int i = 0; i < 4; ++i) {
        int y = cy + dir * (i - 2);
        FillRect(b, cx - (3 - i), y, cx + (3 - i) + 1, y + 1, rgb);
    }
}

}  // namespace

// Exported wrappers so other files can draw with the same helpers the controls use.
void Form_FillRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) { FillRect(b, x0, y0, x1, y1, rgb); }
void Form_FrameRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) { FrameRect(b, x0, y0, x1, y1, rgb); }
void Form_Arrow(TBitmap& b, int cx, int cy, int dir, uint32_t rgb) { Arrow(b, cx, cy, dir, rgb); }

namespace {

// One SDL cursor per TCursor value, created on first use and kept for the run. A failed creation
// leaves nullptr, so it is tried again next time. Values with no mapping get the arrow.
SDL_Cursor* SystemCursor(TCursor c) {
    static SDL_Cursor* cache[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    int i = static_cast<int>(c);
    if (!cache[i]) {
        SDL_SystemCursor id = c == TCursor::HourGlass ? SDL_SYSTEM_CURSOR_WAIT
                              : c == TCursor::Hand    ? SDL_SYSTEM_CURSOR_HAND
                              : c == TCursor::IBeam   ? SDL_SYSTEM_CURSOR_IBEAM
                                                      : SDL_SYSTEM_CURSOR_ARROW;
        cache[i] = SDL_CreateSystemCursor(id);
    }
    return cache[i];
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values; only
// ASCII letters change.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Callers read accessIndex as a byte index into the returned text, negative when the caption has
// no access key.
std::string Form_StripAccessKey(const std::string& caption, int* accessIndex) {
    return Widget_StripAccessKey(caption, accessIndex);
}

// --- TControl ---

void TControl::SetBounds(int l, int t, int w, int h) {
    // Negative sizes become zero, so paint loops see empty controls rather than inverted ranges.
    left = l;
    top = t;
    width = std::max(0, w);
    height = std::max(0, h);
    Invalidate();
}

// A control not yet added to a form has no owner, and invalidating it does nothing.
void TControl::Invalidate() {
    if (c_owner) c_owner->Invalidate();
}

// --- TImage ---

void TImage::SetPicture(const TBitmap& bmp) { SetPicture(std::make_unique<TBitmap>(bmp)); }

// Takes ownership of the picture. With autoSize the control adopts the picture's size; a null
// picture leaves the size as it was.
void TImage::SetPicture(std::unique_ptr<TBitmap> bmp) {
    i_picture = std::move(bmp);
    if (autoSize && i_picture) {
        width = i_picture->width;
        height = i_picture->height;
    }
    Invalidate();
}

void TImage::ClearPicture() {
    i_picture.reset();
    Invalidate();
}

// The picture's top-left sits at (left, top), clipped to the control and the buffer. Without
// stretch it is also clipped to the picture's own size. Stretching is nearest-neighbour: width 200
// over a 100-pixel picture maps x - left = 150 to sx = 75. The long long product avoids overflow
// on large sizes. Pictures with alpha are blended; others are forced opaque.
void TImage::Paint(TBitmap& buf) {
    if (!i_picture || i_picture->Empty() || width <= 0 || height <= 0) return;
    const TBitmap& pic = *i_picture;
    int x0 = std::max(0, left), y0 = std::max(0, top);
    int x1 = std::min(buf.width, left + width), y1 = std::min(buf.height, top + height);
    if (!stretch) {
        x1 = std::min(x1, left + pic.width);
        y1 = std::min(y1, top + pic.height);
    }
    for (int y = y0; y < y1; ++y) {
        int sy = stretch ? static_cast<int>(static_cast<long long>(y - top) * pic.height / height) : y - top;
        for (int x = x0; x < x1; ++x) {
            int sx = stretch ? static_cast<int>(static_cast<long long>(x - left) * pic.width / width) : x - left;
            uint32_t s = pic.At(sx, sy);
            buf.At(x, y) = pic.hasAlpha ? Blend(buf.At(x, y), s) : (s | kOpaque);
        }
    }
}

// --- TLabel ---

void TLabel::SetCaption(const std::string& text) {
    // With autoSize, the width becomes that of the widest line and the height is lines times line
    // height; "a\nbc" counts two lines, and a trailing newline adds an empty one. On the last line
    // nl is npos, so the huge count makes substr take the rest.
    caption = text;
    if (autoSize) {
        if (TFontFace* f = font.Face()) {
            int w = 0, n = 0;
            std::size_t start = 0;
            while (true) {
                std::size_t nl = caption.find('\n', start);
                w = std::max(w, f->TextWidth(std::string_view(caption).substr(start, nl - start)));
                ++n;
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
            width = w;
            height = n * f->Height();
        }
    }
    Invalidate();
}

// Lines are stacked from the top, or centred as a block. Any alignment other than Left or Center
// is right-aligned. With width 100 and a 40-pixel line, Center gives x = left + 30. Text is
// clipped to the label's rectangle.
void TLabel::Paint(TBitmap& buf) {
    if (!transparent) FillRect(buf, left, top, left + width, top + height, color);
    TFontFace* f = font.Face();
    if (!f || caption.empty()) return;
    std::vector<std::string_view> lines;
    std::string_view rest = caption;
    while (true) {
        std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        if (nl == std::string_view::npos) break;
        rest = rest.substr(nl + 1);
    }
    int total = static_cast<int>(lines.size()) * f->Height();
    int y = top + (centerVertically ? (height - total) / 2 : 0);
    for (std::string_view line : lines) {
        int w = f->TextWidth(line);
        int x = alignment == TAlignment::Left     ? left
                : alignment == TAlignment::Center ? left + (width - w) / 2
                                                  : left + width - w;
        f->DrawText(buf, x, y, line, font.color, 255, left, top, left + width, top + height);
        y += f->Height();
    }
}

// --- TButton ---

char TButton::AccessKey() const {
    // Lower-case so HandleDialogKey can compare it with a lower-cased key; 0 means the button has
    // no access key.
    int idx = -1;
    std::string s = Form_StripAccessKey(caption, &idx);
    if (idx < 0) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(s[static_cast<std::size_t>(idx)])));
}

// The owner and modalResult are read before the handler runs, so the result set on the form is the
// one the button had when clicked. Hidden or disabled buttons ignore clicks, including those from
// dialog keys.
void TButton::Click() {
    if (!enabled || !visible) return;
    Invalidate();
    TForm* form = Owner();
    TModalResult r = modalResult;
    if (OnClick) {
        auto handler = OnClick;  // the handler may replace itself
        handler();
    }
    if (r != TModalResult::None && form) form->SetModalResult(r);
}

// Colours follow a fixed priority: disabled, then pressed, then hover, then default. An enabled
// default button gets a second inner border. The caption is centred and clipped inside the border,
// and the access character is underlined one pixel below the baseline when that row is still
// inside the frame.
void TButton::Paint(TBitmap& buf) {
    uint32_t face = 0xE1E1E1, border = 0xADADAD;
    if (!enabled) {
        face = 0xCCCCCC;
        border = 0xBFBFBF;
    } else if (Pressed()) {
        face = 0xCCE4F7;
        border = 0x005499;
    } else if (b_hover) {
        face = 0xE5F1FB;
        border = 0x0078D7;
    } else if (isDefault) {
        border = 0x0078D7;
    }
    FillRect(buf, left, top, left + width, top + height, face);
    FrameRect(buf, left, top, left + width, top + height, border);
    if (isDefault && enabled) FrameRect(buf, left + 1, top + 1, left + width - 1, top + height - 1, border);
    TFontFace* f = font.Face();
    if (!f) return;
    int idx = -1;
    std::string text = Form_StripAccessKey(caption, &idx);
    int w = f->TextWidth(text);
    int x = left + (width - w) / 2, y = top + (height - f->Height()) / 2;
    uint32_t ink = enabled ? font.color : 0x838383;
    f->DrawText(buf, x, y, text, ink, 255, left + 1, top + 1, left + width - 1, top + height - 1);
    if (idx >= 0) {
        std::string_view sv = text;
        std::size_t end = static_cast<std::size_t>(idx);
        // Advances end past the whole UTF-8 sequence, so the underline spans a multibyte
        // character's full width.
        Font_NextCodepoint(sv, end);
        int ux = x + f->TextWidth(sv.substr(0, static_cast<std::size_t>(idx)));
        int uw = f->TextWidth(sv.substr(static_cast<std::size_t>(idx), end - static_cast<std::size_t>(idx)));
        int uy = y + f->Ascent() + 1;
        if (uy < top + height - 1) FillRect(buf, ux, uy, ux + uw, uy + 1, ink);
    }
}

// Only the left button is taken; returning true makes the form capture this button, so later moves
// and the release come here even outside it.
bool TButton::MouseDown(int x, int y, int button) {
    if (button != SDL_BUTTON_LEFT) return false;
    b_pressed = true;
    b_hover = Contains(x, y);
    Invalidate();
    return true;
}

// The click fires only when the release is over the button; releasing elsewhere cancels it.
void TButton::MouseUp(int x, int y, int button) {
    if (button != SDL_BUTTON_LEFT || !b_pressed) return;
    b_pressed = false;
    b_hover = Contains(x, y);
    Invalidate();
    if (b_hover) Click();
}

// While captured, moves keep arriving from outside the button, so dragging off clears the hover
// look and dragging back restores it.
void TButton::MouseMove(int x, int y) {
    bool h = Contains(x, y);
    if (h != b_hover) {
        b_hover = h;
        Invalidate();
    }
}

void TButton::MouseLeave() {
    if (b_hover) {
        b_hover = false;
        Invalidate();
    }
}

// --- TMemo ---

int TMemo::LineHeight() const {
    // 16 pixels stands in when no font exists; the minimum of 1 keeps the divisions in
    // VisibleLines and the scroll math nonzero.
    TFontFace* f = font.Face();
    return f ? std::max(1, f->Height()) : 16;
}

// The 4 pixels are the 2-pixel inset at top and bottom used by Paint. Example: height 100 with
// 16-pixel lines gives 6; the result is never below 1.
int TMemo::VisibleLines() const { return std::max(1, (height - 4) / LineHeight()); }

void TMemo::Append(const std::string& line) {
    m_lines.push_back(line);
    Invalidate();
}

void TMemo::Clear() {
    m_lines.clear();
    m_top = 0;
    m_selectAll = false;
    Invalidate();
}

std::string TMemo::Text() const {
    std::string s;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i) s += '\n';
        s += m_lines[i];
    }
    return s;
}

// The top line is kept within 0..lines - visible. For example, 20 lines with 6 visible allow tops
// 0 to 14. A redraw is requested only on change.
void TMemo::SetTopLine(int line) {
    int maxTop = std::max(0, static_cast<int>(m_lines.size()) - VisibleLines());
    line = std::clamp(line, 0, maxTop);
    if (line != m_top) {
        m_top = line;
        Invalidate();
    }
}

// The line count is past any valid top, and the clamp turns it into the last full page.
void TMemo::ScrollToEnd() { SetTopLine(static_cast<int>(m_lines.size())); }

void TMemo::SelectAll() {
    m_selectAll = true;
    Invalidate();
}

void TMemo::ClearSelection() {
    m_selectAll = false;
    Invalidate();
}

// Copies only after SelectAll, with text, and with SDL video initialised; SDL_SetClipboardText
// returns 0 on success.
bool TMemo::CopyToClipboard() const {
    if (!m_selectAll || m_lines.empty() || SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return SDL_SetClipboardText(Text().c_str()) == 0;
}

// Lines are drawn from m_top until the bottom inset is reached, clipped left of the scroll bar.
// Under select-all, each line gets a highlight as wide as its text and white ink. The thumb length
// is proportional to visible/total with an 8-pixel minimum: a track of 80, 6 of 20 visible gives
// 24. Its offset scales m_top over total - visible, so m_top 7 of 14 places it 28 pixels down.
void TMemo::Paint(TBitmap& buf) {
    const int x0 = left, y0 = top, x1 = left + width, y1 = top + height;
    FillRect(buf, x0, y0, x1, y1, color);
    FrameRect(buf, x0, y0, x1, y1, 0x828790);
    const int barX = x1 - 1 - kBarWidth;
    TFontFace* f = font.Face();
    const int lh = LineHeight();
    if (f) {
        int y = y0 + 2;
        for (int i = m_top; i < static_cast<int>(m_lines.size()) && y < y1 - 2; ++i, y += lh) {
            uint32_t ink = font.color;
            if (m_selectAll) {
                FillRect(buf, x0 + 2, y, std::min(barX, x0 + 3 + f->TextWidth(m_lines[i])), std::min(y + lh, y1 - 2),
                         0x0078D7);
                ink = 0xFFFFFF;
            }
            f->DrawText(buf, x0 + 3, y, m_lines[i], ink, 255, x0 + 1, y0 + 1, barX, y1 - 1);
        }
    }
    // The scroll bar: arrows at both ends, the thumb in between.
    FillRect(buf, barX, y0 + 1, x1 - 1, y1 - 1, 0xF0F0F0);
    const int track0 = y0 + 1 + kBarWidth, track1 = y1 - 1 - kBarWidth;
    const int total = static_cast<int>(m_lines.size()), vis = VisibleLines();
    const uint32_t arrowInk = total > vis ? 0x606060 : 0xBFBFBF;
    Arrow(buf, barX + kBarWidth / 2, y0 + 1 + kBarWidth / 2, -1, arrowInk);
    Arrow(buf, barX + kBarWidth / 2, y1 - 1 - kBarWidth / 2, 1, arrowInk);
    if (total > vis && track1 > track0) {
        int len = track1 - track0;
        int thumb = std::max(8, len * vis / total);
        int pos = track0 + (len - thumb) * m_top / std::max(1, total - vis);
        FillRect(buf, barX + 2, pos, x1 - 3, pos + thumb, 0xC2C3C9);
    }
}

// A click in the text clears the selection. On the bar, the arrows step one line, the track on
// either side of the thumb pages by a screen, and the thumb itself starts a drag. Any left press
// returns true, so the form captures the memo and sends it the drag moves.
bool TMemo::MouseDown(int x, int y, int button) {
    if (button != SDL_BUTTON_LEFT) return false;
    const int barX = left + width - 1 - kBarWidth;
    if (x < barX) {
        ClearSelection();
        return true;
    }
    const int track0 = top + 1 + kBarWidth, track1 = top + height - 1 - kBarWidth;
    const int total = static_cast<int>(m_lines.size()), vis = VisibleLines();
    if (y < track0) {
        SetTopLine(m_top - 1);
    } else if (y >= track1) {
        SetTopLine(m_top + 1);
    } else if (total > vis) {
        int len = track1 - track0;
        int thumb = std::max(8, len * vis / total);
        int pos = track0 + (len - thumb) * m_top / std::max(1, total - vis);
        if (y < pos) {
            SetTopLine(m_top - vis);
        } else if (y >= pos + thumb) {
            SetTopLine(m_top + vis);
        } else {
            m_dragFrom = y;
            m_dragTop = m_top;
        }
    }
    return true;
}

// Ends any thumb drag, whatever button was released.
void TMemo::MouseUp(int, int, int) { m_dragFrom = -1; }

// len equals the track length used in Paint. The pixel offset from the drag start is converted to
// lines by (total - visible) / (len - thumb); with 56 free pixels and 14 scrollable lines, each 4
// pixels move one line. When the thumb fills the track, nothing moves.
void TMemo::MouseMove(int, int y) {
    if (m_dragFrom < 0) return;
    const int total = static_cast<int>(m_lines.size()), vis = VisibleLines();
    int len = (height - 2 - 2 * kBarWidth);
    int thumb = std::max(8, total > 0 ? len * vis / total : len);
    if (len - thumb <= 0) return;
    SetTopLine(m_dragTop + (y - m_dragFrom) * (total - vis) / (len - thumb));
}

// Three lines per wheel notch; positive dy scrolls toward the top.
bool TMemo::MouseWheel(int dy) {
    SetTopLine(m_top - 3 * dy);
    return true;
}

// Unhandled keys return false, so the form goes on to its dialog keys (Enter, Escape, access
// keys).
bool TMemo::KeyDown(int key, unsigned mods) {
    bool ctrl = (mods & KMOD_CTRL) != 0;
    if (ctrl && key == SDLK_a) {
        SelectAll();
    } else if (ctrl && (key == SDLK_c || key == SDLK_INSERT)) {
        CopyToClipboard();
    } else if (key == SDLK_UP) {
        SetTopLine(m_top - 1);
    } else if (key == SDLK_DOWN) {
        SetTopLine(m_top + 1);
    } else if (key == SDLK_PAGEUP) {
        SetTopLine(m_top - VisibleLines());
    } else if (key == SDLK_PAGEDOWN) {
        SetTopLine(m_top + VisibleLines());
    } else if (ctrl && key == SDLK_HOME) {
        SetTopLine(0);
    } else if (ctrl && key == SDLK_END) {
        ScrollToEnd();
    } else {
        return false;
    }
    return true;
}

// --- TForm ---

TForm::TForm() { f_buffer.SetSize(f_width, f_height, Px(f_color)); }

// Leaves the application's sink list before the window is destroyed.
TForm::~TForm() {
    Application().RemoveSink(this);
    if (f_window) SDL_DestroyWindow(f_window);
}

// All ones is the sentinel for a form that has no window yet.
unsigned TForm::WindowId() const { return f_window ? SDL_GetWindowID(f_window) : 0xFFFFFFFFu; }

void TForm::SetCaption(const std::string& text) {
    f_caption = text;
    if (f_window) SDL_SetWindowTitle(f_window, text.c_str());
}

// Sizes below 1 become 1, and an unchanged size returns early, so no resize or redraw happens.
void TForm::SetClientSize(int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (w == f_width && h == f_height) return;
    f_width = w;
    f_height = h;
    if (f_window) SDL_SetWindowSize(f_window, w, h);
    ResizeBuffer();
}

// A form with external drawing (an OpenGL window) keeps no buffer of its own; otherwise a new
// buffer starts in the form colour and a redraw is requested.
void TForm::ResizeBuffer() {
    if (f_external) return;
    if (f_buffer.width != f_width || f_buffer.height != f_height) f_buffer.SetSize(f_width, f_height, Px(f_color));
    f_dirty = true;
}

void TForm::SetPosition(int left, int top) {
    f_left = left;
    f_top = top;
    f_positioned = true;
    if (f_window) SDL_SetWindowPosition(f_window, left, top);
}

// Uses the current client size, so size the form before centring it.
void TForm::CenterOnScreen() {
    int sw, sh;
    Screen_Size(sw, sh);
    SetPosition((sw - f_width) / 2, (sh - f_height) / 2);
}

// Stored for CreateWindowNow; applied at once only to an existing window.
void TForm::SetBorderStyle(TBorderStyle style) {
    f_border = style;
    if (!f_window) return;
    SDL_SetWindowBordered(f_window, style == TBorderStyle::None ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(f_window, style == TBorderStyle::Sizeable ? SDL_TRUE : SDL_FALSE);
}

void TForm::SetColor(uint32_t rgb) {
    f_color = rgb & 0xFFFFFF;
    f_dirty = true;
}

void TForm::SetAlphaBlend(bool on, int alpha) {
    f_alphaOn = on;
    f_alpha = std::clamp(alpha, 0, 255);
    ApplyOpacity();
}

// Disabling alpha blend restores full opacity; alpha 128 gives about 0.5.
void TForm::ApplyOpacity() {
    if (f_window) SDL_SetWindowOpacity(f_window, f_alphaOn ? static_cast<float>(f_alpha) / 255.0f : 1.0f);
}

// Read only when the window is created (it then becomes a shaped window) and by Repaint; nothing
// is marked dirty here.
void TForm::SetTransparentColor(bool on, uint32_t rgb) {
    f_keyOn = on;
    f_key = rgb & 0xFFFFFF;
}

// The cursor changes at once only while the pointer is over this window; otherwise it is set on
// the next enter event.
void TForm::SetCursor(TCursor c) {
    f_cursor = c;
    if (f_window && SDL_GetMouseFocus() == f_window)
        if (SDL_Cursor* cur = SystemCursor(c)) SDL_SetCursor(cur);
}

void TForm::SetStayOnTop(bool on) {
    f_stayOnTop = on;
    if (f_window) SDL_SetWindowAlwaysOnTop(f_window, on ? SDL_TRUE : SDL_FALSE);
}

void TForm::SetMinimumSize(int w, int h) {
    f_minWidth = std::max(0, w);
    f_minHeight = std::max(0, h);
    if (f_window) SDL_SetWindowMinimumSize(f_window, f_minWidth, f_minHeight);
}

// True only while the window has keyboard input focus.
bool TForm::Active() const { return f_window && (SDL_GetWindowFlags(f_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// Does nothing once a window exists or when video cannot start. The window starts hidden until
// Show. A transparent colour asks for a shaped window; if that fails, an ordinary window is made
// at the same place. Without a window, the form is never registered and gets no events.
void TForm::CreateWindowNow() {
    if (f_window || !Application().InitVideo()) return;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (f_border == TBorderStyle::None) flags |= SDL_WINDOW_BORDERLESS;
    if (f_border == TBorderStyle::Sizeable) flags |= SDL_WINDOW_RESIZABLE;
    if (f_stayOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (f_external) flags |= SDL_WINDOW_OPENGL;
    int x = f_positioned ? f_left : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    int y = f_positioned ? f_top : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    if (f_keyOn && !f_external) {
        // A shaped window waits off screen until its first shape and then
        // moves to the position given here, so give a real one.
        if (!f_positioned) CenterOnScreen();
        f_window =
            SDL_CreateShapedWindow(f_caption.c_str(), static_cast<unsigned>(f_left), static_cast<unsigned>(f_top),
                                   static_cast<unsigned>(f_width), static_cast<unsigned>(f_height), flags);
        f_shaped = f_window != nullptr;
        x = f_left;
        y = f_top;
    }
    if (!f_window) f_window = SDL_CreateWindow(f_caption.c_str(), x, y, f_width, f_height, flags);
    if (!f_window) return;
    if (f_minWidth > 0 || f_minHeight > 0) SDL_SetWindowMinimumSize(f_window, f_minWidth, f_minHeight);
    Application().AddSink(this);
    ApplyOpacity();
}

// Forces the window into existence without showing it.
void TForm::HandleNeeded() { CreateWindowNow(); }

// The position is set again after showing because the window may not keep it while hidden; forms
// with OnDeactivate are raised so they take focus.
void TForm::Show() {
    CreateWindowNow();
    f_visible = true;
    f_dirty = true;
    if (f_window) {
        SDL_ShowWindow(f_window);
        if (f_positioned) SDL_SetWindowPosition(f_window, f_left, f_top);
        if (OnDeactivate) SDL_RaiseWindow(f_window);
    }
    Repaint();
}

// Dropping capture and hover, with MouseLeave on the hovered control, keeps controls from being
// left pressed or highlighted when the form reappears.
void TForm::Hide() {
    HideHint();
    f_hintFor = nullptr;
    f_visible = false;
    f_capture = nullptr;
    if (f_hover) f_hover->MouseLeave();
    f_hover = nullptr;
    if (f_window) SDL_HideWindow(f_window);
}

// Closing an open modal form that has no result yet ends its loop with Cancel.
void TForm::Close() {
    if (OnClose) OnClose();
    if (f_inModal && f_modalResult == TModalResult::None) f_modalResult = TModalResult::Cancel;
    Hide();
}

// Only visible buttons are considered, in add order, and the first isDefault one is the default. A
// scripted answer matches a caption case-insensitively, without its access key, taking the first
// match. Otherwise an all-digit answer picks a button by index, so "1" means the second. The
// six-digit cut keeps stoul in range. If the chosen click sets no result, the form runs normally.
// With no display, the default button's result, or Cancel, is returned.
TModalResult TForm::ShowModal() {
    f_modalResult = TModalResult::None;
    std::vector<TButton*> buttons;
    TButton* def = nullptr;
    for (auto& c : f_controls)
        if (auto* b = dynamic_cast<TButton*>(c.get()); b && b->visible) {
            buttons.push_back(b);
            if (b->isDefault && !def) def = b;
        }
    if (auto answer = Dialog_NextScriptedAnswer()) {
        std::string a = Lower(*answer);
        TButton* chosen = nullptr;
        for (TButton* b : buttons)
            if (Lower(Form_StripAccessKey(b->caption)) == a) chosen = chosen ? chosen : b;
        if (!chosen && !a.empty() && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            std::size_t i = std::stoul(a.substr(0, 6));
            if (i < buttons.size()) chosen = buttons[i];
        }
        if (chosen) {
            chosen->Click();
            if (f_modalResult != TModalResult::None) return f_modalResult;
        }
    }
    if (Dialog_HaveDisplay()) return RunModalLoop();
    f_modalResult = def && def->modalResult != TModalResult::None ? def->modalResult : TModalResult::Cancel;
    return f_modalResult;
}

// Waits in 50 ms steps until a button, Close or the window's close event sets a result, or the
// application ends. The form is shown before it is pushed as the modal window, and it is hidden
// after it is popped.
TModalResult TForm::RunModalLoop() {
    f_modalResult = TModalResult::None;
    Show();
    f_inModal = true;
    TApplication& app = Application();
    app.PushModal(this);
    // While captured, presses anywhere come to this window, those outside it
    // with coordinates beyond the client area.
    if (f_popup) SDL_CaptureMouse(SDL_TRUE);
    while (f_modalResult == TModalResult::None && !app.Terminated()) app.WaitMessages(50);
    if (f_popup) SDL_CaptureMouse(SDL_FALSE);
    app.PopModal(this);
    f_inModal = false;
    Hide();
    return f_modalResult;
}

// The owner is set first so the control's Invalidate calls reach this form; the form keeps
// ownership for its lifetime.
void TForm::AddControl(std::unique_ptr<TControl> c) {
    c->c_owner = this;
    f_controls.push_back(std::move(c));
    f_dirty = true;
}

// Paint order: background, then OnPaint, then controls in the order added (later ones on top),
// then the hint. A resize here leaves no old pixels because the fill follows at once.
void TForm::Render() {
    if (f_buffer.width != f_width || f_buffer.height != f_height) f_buffer.SetSize(f_width, f_height);
    std::fill(f_buffer.pixels.begin(), f_buffer.pixels.end(), Px(f_color));
    if (OnPaint) OnPaint(f_buffer);
    for (auto& c : f_controls)
        if (c->visible) c->Paint(f_buffer);
    if (f_hintShown) PaintHint();
    f_dirty = false;
}

// Each hover change hides any hint. Only controls with showHint and a non-empty hint start the
// delay. The hint is anchored 20 pixels below the pointer. The one-shot timer is created once and
// reused; its callback shows the hint only if a control is still hovered and the form is visible.
void TForm::HoverChanged(TControl* c, int x, int y) {
    HideHint();
    f_hintFor = c && c->showHint && !c->hint.empty() ? c : nullptr;
    if (!f_hintFor) return;
    f_hintX = x;
    f_hintY = y + 20;
    if (!f_hintTimer) {
        f_hintTimer = std::make_unique<TTimer>(kHintDelayMs, [this] {
            if (f_hintFor && f_visible) {
                f_hintShown = true;
                f_dirty = true;
            }
        });
        f_hintTimer->oneShot = true;
    }
    f_hintTimer->SetEnabled(true);
}

// A redraw is needed only when a hint was actually on screen.
void TForm::HideHint() {
    if (f_hintTimer) f_hintTimer->SetEnabled(false);
    if (f_hintShown) f_dirty = true;
    f_hintShown = false;
}

// Uses the default TFontSpec font. The box is text plus 4 pixels of padding per side, kept inside
// the form horizontally. If it would pass the bottom, it moves above the pointer: the anchor is 20
// pixels below, so subtracting 40 plus half the box height places it about 20 pixels above.
void TForm::PaintHint() {
    TFontFace* f = TFontSpec{}.Face();
    if (!f || !f_hintFor) return;
    const std::string& text = f_hintFor->hint;
    int w = f->TextWidth(text) + 8, h = f->Height() + 4;
    int x = std::clamp(f_hintX, 0, std::max(0, f_width - w));
    int y = f_hintY + h > f_height ? std::max(0, f_hintY - 40 - h / 2) : f_hintY;
    FillRect(f_buffer, x, y, x + w, y + h, 0xFFFFE1);
    FrameRect(f_buffer, x, y, x + w, y + h, 0x767676);
    f->DrawText(f_buffer, x + 4, y + 2, text, 0x000000, 255, x + 1, y + 1, x + w - 1, y + h - 1);
}

// Renders only when dirty, then wraps the buffer in an SDL surface that uses its pixels without a
// copy. A shaped window gets a new shape only after a fresh render, using the colour key or an
// all-opaque mask, and is moved back to its position afterwards. Blend mode none copies the ARGB
// bytes as they are.
void TForm::Repaint() {
    if (f_external) return;
    bool rendered = f_dirty;
    if (f_dirty) Render();
    if (!f_window || !f_visible) return;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(f_buffer.pixels.data(), f_buffer.width, f_buffer.height, 32,
                                                          f_buffer.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!src) return;
    if (f_shaped && rendered) {
        SDL_WindowShapeMode mode{};
        if (f_keyOn) {
            mode.mode = ShapeModeColorKey;
            mode.parameters.colorKey = {static_cast<Uint8>(f_key >> 16), static_cast<Uint8>(f_key >> 8),
                                        static_cast<Uint8>(f_key), 255};
        } else {
            mode.mode = ShapeModeBinarizeAlpha;  // every pixel is opaque
            mode.parameters.binarizationCutoff = 1;
        }
        SDL_SetWindowShape(f_window, src, &mode);
        SDL_SetWindowPosition(f_window, f_left, f_top);
    }
    if (SDL_Surface* ws = SDL_GetWindowSurface(f_window)) {
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src, nullptr, ws, nullptr);
        SDL_UpdateWindowSurface(f_window);
    }
    SDL_FreeSurface(src);
}

// Cheap to call every loop pass; it does nothing unless a visible, self-drawn form is dirty.
void TForm::PaintPending() {
    if (f_visible && f_dirty && !f_external) Repaint();
}

// Searched back to front, so the control painted last, the one on top, wins.
TControl* TForm::ControlAt(int x, int y) const {
    for (auto it = f_controls.rbegin(); it != f_controls.rend(); ++it)
        if ((*it)->visible && (*it)->Contains(x, y)) return it->get();
    return nullptr;
}

// Enter clicks the focused button or, failing that, the first enabled default. Escape clicks the
// first enabled cancel button, and Space clicks the focused button. A letter or digit without Ctrl
// or GUI clicks the first button with that access key. The key < 128 check keeps SDL's large key
// codes out of isalnum.
bool TForm::HandleDialogKey(int key, unsigned mods) {
    auto find = [&](auto pred) -> TButton* {
        for (auto& c : f_controls)
            if (auto* b = dynamic_cast<TButton*>(c.get()); b && b->visible && b->enabled && pred(*b)) return b;
        return nullptr;
    };
    TButton* b = nullptr;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        b = dynamic_cast<TButton*>(f_focus);
        if (!b || !b->visible || !b->enabled) b = find([](const TButton& x) { return x.isDefault; });
    } else if (key == SDLK_ESCAPE) {
        b = find([](const TButton& x) { return x.cancel; });
    } else if (key == SDLK_SPACE) {
        b = dynamic_cast<TButton*>(f_focus);
    } else if (key > 0 && key < 128 && std::isalnum(key) && (mods & (KMOD_CTRL | KMOD_GUI)) == 0) {
        char k = static_cast<char>(std::tolower(key));
        b = find([k](const TButton& x) { return x.AccessKey() == k; });
    }
    if (!b) return false;
    b->Click();
    return true;
}

void TForm::HandleEvent(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_EXPOSED: f_dirty = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL reports the new client size; it is kept at least 1 and the buffer is resized
            // before OnResize runs.
            f_width = std::max(1, ev.window.data1);
            f_height = std::max(1, ev.window.data2);
            ResizeBuffer();
            if (OnResize) OnResize();
            break;
        case SDL_WINDOWEVENT_MOVED:
            f_left = ev.window.data1;
            f_top = ev.window.data2;
            break;
        // The window's close button goes through Close, so a modal form ends with Cancel.
        case SDL_WINDOWEVENT_CLOSE: Close(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (OnDeactivate) OnDeactivate();
            break;
        case SDL_WINDOWEVENT_ENTER:
            if (SDL_Cursor* cur = SystemCursor(f_cursor)) SDL_SetCursor(cur);
            break;
        // Leaving the window clears hover and cancels a pending hint.
        case SDL_WINDOWEVENT_LEAVE:
            if (f_hover) f_hover->MouseLeave();
            f_hover = nullptr;
            HoverChanged(nullptr, 0, 0);
            break;
        default: break;
        }
        break;
    case SDL_MOUSEMOTION: {
        int x = ev.motion.x, y = ev.motion.y;
        // A captured control, such as a pressed button or a dragged memo thumb, receives every
        // move, even outside itself, and hover tracking pauses.
        if (f_capture) {
            f_capture->MouseMove(x, y);
            break;
        }
        TControl* c = ControlAt(x, y);
        if (c != f_hover) {
            if (f_hover) f_hover->MouseLeave();
            f_hover = c;
            HoverChanged(c, x, y);
        }
        if (c && c->enabled) c->MouseMove(x, y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int x = ev.button.x, y = ev.button.y;
        HideHint();
        // Mouse capture in RunModalLoop delivers outside presses with coordinates beyond the
        // client area, which closes a modal popup.
        if (f_popup && f_inModal && (x < 0 || y < 0 || x >= f_width || y >= f_height)) {
            Close();
            break;
        }
        TControl* c = ControlAt(x, y);
        // A control that takes the press is captured and, if focusable, focused; presses it
        // declines, or on empty space, go to OnMouseDown.
        if (c && c->enabled && c->MouseDown(x, y, ev.button.button)) {
            f_capture = c;
            if (c->Focusable()) f_focus = c;
        } else if (OnMouseDown) {
            OnMouseDown(x, y, ev.button.button);
        }
        break;
    }
    case SDL_MOUSEBUTTONUP:
        // Capture is cleared before MouseUp, because that call may click a button whose handler
        // hides the form or starts another modal loop.
        if (f_capture) {
            TControl* c = f_capture;
            f_capture = nullptr;
            c->MouseUp(ev.button.x, ev.button.y, ev.button.button);
        }
        break;
    case SDL_MOUSEWHEEL: {
        // Flipped wheels are normalised so positive dy always means up. Wheel input goes to the
        // hovered control, else the focused one.
        int dy = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        TControl* c = f_hover ? f_hover : f_focus;
        if (c && c->enabled) c->MouseWheel(dy);
        break;
    }
    case SDL_KEYDOWN: {
        int key = ev.key.keysym.sym;
        unsigned mods = ev.key.keysym.mod;
        HideHint();
        // Keys go first to OnKeyDown, then to the focused control, and last to the dialog keys;
        // each stage may consume the key.
        if (OnKeyDown && OnKeyDown(key, mods)) break;
        if (f_focus && f_focus->visible && f_focus->enabled && f_focus->KeyDown(key, mods)) break;
        HandleDialogKey(key, mods);
        break;
    }
    case SDL_KEYUP:
        if (OnKeyUp) OnKeyUp(ev.key.keysym.sym, ev.key.keysym.mod);
        break;
    case SDL_TEXTINPUT:
        if (OnTextInput) OnTextInput(ev.text.text);
        break;
    default: break;
    }
}
