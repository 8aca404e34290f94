#pragma once
// Forms: SDL windows drawn from a software pixel buffer (a TBitmap), with a
// small set of controls painted into that buffer: image, label, button and a
// read-only memo. A form's window is made when it is first shown (or when
// HandleNeeded is called) and works the same on the offscreen driver, where
// nothing reaches a screen but the buffer is painted all the same.
//
// Colours here are 0xRRGGBB. Coordinates are client pixels, (0, 0) top-left.
// Input reaches a form through the application's pump (Platform_App.h): the
// form is an event sink for its own window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Border.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Widgets.h"

struct SDL_Window;
struct SDL_Surface;
class TForm;
class TFontFace;

// Removes the access-key marks of a caption (Widget_StripAccessKey).
std::string Form_StripAccessKey(const std::string& caption, int* accessIndex = nullptr);

// Painting helpers for controls: fill or frame the part of [x0, x1) x
// [y0, y1) inside the bitmap (colours 0xRRGGBB); a small triangle pointing
// up (dir -1) or down (dir 1) centred at (cx, cy).
void Form_FillRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb);
void Form_FrameRect(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb);
void Form_Arrow(TBitmap& b, int cx, int cy, int dir, uint32_t rgb);

class TControl {
public:
    virtual ~TControl() = default;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    std::string hint;
    bool showHint = false;  // the hint appears beside the mouse after it rests on the control

    void SetBounds(int l, int t, int w, int h);
    bool Contains(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
    void Invalidate();
    TForm* Owner() const { return c_owner; }

    // Paints the control into the form's buffer (already clipped by the caller
    // to the control's rectangle through `clip`).
    virtual void Paint(TBitmap& buf) = 0;
    // Input, in client coordinates. Return true when handled.
    virtual bool MouseDown(int, int, int /*button*/) { return false; }
    virtual void MouseUp(int, int, int /*button*/) {}
    virtual void MouseMove(int, int) {}
    virtual void MouseLeave() {}
    virtual bool MouseWheel(int /*dy*/) { return false; }
    // SDL key code and modifiers; true when handled.
    virtual bool KeyDown(int /*key*/, unsigned /*mods*/) { return false; }
    virtual bool Focusable() const { return false; }

private:
    friend class TForm;
    TForm* c_owner = nullptr;
};

// A picture: drawn at its natural size from the top-left and cut to the
// control, or stretched over it. With autoSize the control takes the
// picture's size when the picture is set.
class TImage : public TControl {
public:
    bool stretch = false;
    bool autoSize = false;
    void SetPicture(const TBitmap& bmp);
    void SetPicture(std::unique_ptr<TBitmap> bmp);
    void ClearPicture();
    const TBitmap* Picture() const { return i_picture.get(); }
    void Paint(TBitmap& buf) override;

private:
    std::unique_ptr<TBitmap> i_picture;
};

// One line of text (lines break at "\n"). Transparent labels draw the text
// only; opaque ones fill their rectangle with `color` first.
class TLabel : public TControl {
public:
    std::string caption;
    TFontSpec font;
    bool transparent = true;
    uint32_t color = 0xF0F0F0;
    TAlignment alignment = TAlignment::Left;
    bool centerVertically = false;
    // Sets the caption (and with autoSize the size to the text).
    void SetCaption(const std::string& text);
    bool autoSize = false;
    void Paint(TBitmap& buf) override;
};

// A push button: caption with an "&" access key (underlined), hover and
// pressed looks, the default button answers Enter, the cancel button Escape.
// A click calls OnClick and then, when modalResult is not None, sets the
// form's ModalResult.
class TButton : public TControl {
public:
    std::string caption;
    TFontSpec font;
    bool isDefault = false;
    bool cancel = false;
    TModalResult modalResult = TModalResult::None;
    std::function<void()> OnClick;

    void Click();  // as if clicked (does nothing while disabled or hidden)
    bool Hovered() const { return b_hover; }
    bool Pressed() const { return b_pressed && b_hover; }
    // The access key of the caption, lower-cased, or 0.
    char AccessKey() const;

    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
    void MouseUp(int x, int y, int button) override;
    void MouseMove(int x, int y) override;
    void MouseLeave() override;
    bool Focusable() const override { return true; }

private:
    bool b_hover = false;
    bool b_pressed = false;
};

// A read-only multi-line text box with a vertical scroll bar. Lines are kept
// as given (no wrapping; long lines are cut). The mouse wheel and the bar
// scroll; Ctrl+A selects everything and Ctrl+C copies the selection to the
// clipboard.
class TMemo : public TControl {
public:
    TFontSpec font{"Courier New", 10};
    uint32_t color = 0xFFFFFF;

    void Append(const std::string& line);
    void Clear();
    const std::vector<std::string>& Lines() const { return m_lines; }
    // All lines joined with "\n".
    std::string Text() const;

    int TopLine() const { return m_top; }
    void SetTopLine(int line);  // clamped to 0 .. LineCount - VisibleLines
    int VisibleLines() const;
    void ScrollToEnd();

    void SelectAll();
    void ClearSelection();
    bool Selected() const { return m_selectAll; }
    // Puts the selection (all text when everything is selected, else nothing)
    // on the clipboard; false when there is nothing to copy or no clipboard.
    bool CopyToClipboard() const;

    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
    void MouseUp(int x, int y, int button) override;
    void MouseMove(int x, int y) override;
    bool MouseWheel(int dy) override;
    bool KeyDown(int key, unsigned mods) override;
    bool Focusable() const override { return true; }

    static constexpr int kBarWidth = 17;

private:
    int LineHeight() const;
    std::vector<std::string> m_lines;
    int m_top = 0;
    bool m_selectAll = false;
    int m_dragFrom = -1;  // y where a thumb drag began, or -1
    int m_dragTop = 0;
};

class TForm : public TEventSink {
public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // --- properties (changes apply at once when the window exists) ---
    void SetCaption(const std::string& text);
    const std::string& Caption() const { return f_caption; }
    void SetClientSize(int w, int h);  // at least 1 x 1
    int ClientWidth() const { return f_width; }
    int ClientHeight() const { return f_height; }
    void SetPosition(int left, int top);
    int Left() const { return f_left; }
    int Top() const { return f_top; }
    // left = (screen width - client width) / 2, top likewise (integer division).
    void CenterOnScreen();
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return f_border; }
    void SetColor(uint32_t rgb);
    uint32_t Color() const { return f_color; }
    // Translucency: alpha 0..255 when on (SDL_SetWindowOpacity where the
    // platform has it; failure is ignored and the form stays opaque).
    void SetAlphaBlend(bool on, int alpha);
    bool AlphaBlend() const { return f_alphaOn; }
    int AlphaBlendValue() const { return f_alpha; }
    // A colour key: the form's pixels of that colour are see-through. Where
    // the video driver can shape windows (X11), a form whose key is on when
    // its window is made gets a shaped (and therefore borderless) window whose
    // shape follows the painted buffer. Elsewhere (the offscreen driver,
    // Wayland), and for a key switched on after the window was made, the key
    // colour is drawn as it is.
    void SetTransparentColor(bool on, uint32_t rgb);
    bool TransparentColor() const { return f_keyOn; }
    bool Shaped() const { return f_shaped; }
    uint32_t TransparentColorValue() const { return f_key; }
    void SetCursor(TCursor c);
    void SetStayOnTop(bool on);
    // The smallest client size the user can size the window to.
    void SetMinimumSize(int w, int h);
    // The window has the keyboard focus.
    bool Active() const;
    // A popup: while it is shown modally the mouse is captured where the
    // platform can (so that presses on other windows reach it, beyond its
    // client area), and a mouse button pressed outside the client area
    // closes it as the close button does (Cancel).
    void SetPopup(bool on) { f_popup = on; }

    // --- showing ---
    void Show();
    void Hide();
    bool Visible() const { return f_visible; }
    // Shows the form modally and returns its modal result. A scripted answer
    // (RUNNER_DIALOG_ANSWERS, shared with the message boxes: a visible
    // button's caption without "&", in any case, or its index among the
    // visible buttons) clicks that button and, when it has a modal result,
    // answers without waiting. Otherwise, with a real display the modal loop
    // runs; without one (Dialog_HaveDisplay false) nothing waits and the
    // answer is the default button's result (Cancel when there is none). The
    // caller prints what the form would have said when headless.
    TModalResult ShowModal();
    // The modal loop itself, whatever the display: shows the form and pumps
    // messages until ModalResult is set (a button, closing the window gives
    // Cancel) or the application terminates; then hides it.
    TModalResult RunModalLoop();
    TModalResult ModalResult() const { return f_modalResult; }
    void SetModalResult(TModalResult r) { f_modalResult = r; }
    // Makes the window now (hidden) when it does not exist yet.
    void HandleNeeded();
    // Closes as the window's close button does: OnClose, then hides (a modal
    // form gets Cancel).
    void Close();

    // --- controls (the form owns them; painted in the order added) ---
    template <class T>
    T& Add() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        AddControl(std::move(c));
        return ref;
    }
    void AddControl(std::unique_ptr<TControl> c);
    const std::vector<std::unique_ptr<TControl>>& Controls() const { return f_controls; }

    // --- painting ---
    void Invalidate() { f_dirty = true; }
    // Paints the background, OnPaint and the controls into the buffer.
    void Render();
    // Renders when needed and copies the buffer to the window.
    void Repaint();
    const TBitmap& Buffer() const { return f_buffer; }

    // --- handlers ---
    std::function<void(TBitmap&)> OnPaint;                      // after the background, before the controls
    std::function<bool(int key, unsigned mods)> OnKeyDown;      // first look at keys (key preview); true = handled
    std::function<void(int x, int y, int button)> OnMouseDown;  // clicks not taken by a control
    std::function<void(int key, unsigned mods)> OnKeyUp;
    std::function<void(const std::string& utf8)> OnTextInput;  // typed characters
    std::function<void()> OnClose;
    std::function<void()> OnResize;
    // The window lost the keyboard focus (a click elsewhere). A form with this
    // handler takes the focus when it is shown.
    std::function<void()> OnDeactivate;

    // --- the window ---
    SDL_Window* Window() const { return f_window; }
    unsigned WindowId() const override;
    // A form whose window is drawn by someone else (OpenGL): must be set before
    // the window is made; the window gets SDL_WINDOW_OPENGL and the form then
    // neither paints nor presents its buffer.
    void SetExternallyRendered(bool on) { f_external = on; }
    bool ExternallyRendered() const { return f_external; }

    void HandleEvent(const SDL_Event& ev) override;
    void PaintPending() override;

    TControl* FocusedControl() const { return f_focus; }
    void SetFocus(TControl* c) { f_focus = c; }
    // The control whose hint is showing, or nullptr.
    TControl* HintControl() const { return f_hintShown ? f_hintFor : nullptr; }
    static constexpr int kHintDelayMs = 500;

protected:
    // Looks of the buttons' keys: Enter, Escape and access keys.
    bool HandleDialogKey(int key, unsigned mods);

private:
    void CreateWindowNow();
    void HoverChanged(TControl* c, int x, int y);
    void HideHint();
    void PaintHint();
    void ApplyOpacity();
    void ResizeBuffer();
    TControl* ControlAt(int x, int y) const;

    std::string f_caption;
    int f_left = 0, f_top = 0, f_width = 1, f_height = 1;
    bool f_positioned = false;
    TBorderStyle f_border = TBorderStyle::Sizeable;
    uint32_t f_color = 0xF0F0F0;
    bool f_alphaOn = false;
    int f_alpha = 255;
    bool f_keyOn = false;
    uint32_t f_key = 0;
    TCursor f_cursor = TCursor::Default;
    bool f_stayOnTop = false;
    int f_minWidth = 0, f_minHeight = 0;
    bool f_visible = false;
    bool f_external = false;
    bool f_shaped = false;  // the window was made as a shaped window
    bool f_dirty = true;
    bool f_inModal = false;
    bool f_popup = false;
    TModalResult f_modalResult = TModalResult::None;
    SDL_Window* f_window = nullptr;
    TBitmap f_buffer;
    std::vector<std::unique_ptr<TControl>> f_controls;
    TControl* f_capture = nullptr;  // the control that took the mouse button
    TControl* f_hover = nullptr;
    TControl* f_focus = nullptr;
    TControl* f_hintFor = nullptr;  // the control the hint timer runs for
    bool f_hintShown = false;
    int f_hintX = 0, f_hintY = 0;
    std::unique_ptr<TTimer> f_hintTimer;
};
