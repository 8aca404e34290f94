#pragma once
// Windows beside the game and the widgets inside them, on the desktop
// toolkit (Platform_Desktop.h; GTK 3 in platform/gtk/). Every object keeps
// its own state (texts, sizes, rows, enabled flags), so code that drives it
// works the same without the toolkit; with the toolkit each object also
// owns its native widget and keeps it in step.
//
// Colours are 0xRRGGBB. Coordinates are client pixels, (0, 0) top-left.
// Key codes are Windows virtual-key codes (8 backspace, 13 enter, 27 escape,
// 32 space, 33..40 page, end, home and arrows, 46 delete, 48..57 digits,
// 65..90 letters, 112..123 F1 to F12).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Border.h"
#include "platform/Platform_Font.h"

class TGameWindow;
class TWindow;

// The modal results (the numbers are the classic ones).
enum class TModalResult : int { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class TAlignment { Left, Center, Right };
enum class TCursor { Default, None, HourGlass, Hand, IBeam };

// Modifier bits of a key event (the same as Platform_Keys.h).
enum : unsigned { kWidgetShift = 1, kWidgetCtrl = 2, kWidgetAlt = 4 };

struct TKeyEvent {
    int key = 0;             // virtual-key code, 0 for a key without one
    unsigned modifiers = 0;  // kWidget* bits
    uint32_t character = 0;  // the Unicode character the key gives alone, or 0
};

// Removes the access-key marks of a caption: "&Abort" -> "Abort", "&&" -> "&".
// `accessIndex` receives the byte position of the marked character in the
// result (-1 when none).
std::string Widget_StripAccessKey(const std::string& caption, int* accessIndex = nullptr);

// The base of every widget: its place in its window, visibility, enabled
// state, a hint shown when the mouse rests on it, a name the toolkit knows it
// by, and the mouse cursor over it.
class TWidget {
public:
    TWidget() = default;
    virtual ~TWidget();
    TWidget(const TWidget&) = delete;
    TWidget& operator=(const TWidget&) = delete;

    // Place and size in the window's client area (for widgets placed with
    // TWindow::Place; stacked widgets take the size their window gives).
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return w_left; }
    int Top() const { return w_top; }
    int Width() const { return w_width; }
    int Height() const { return w_height; }
    void SetVisible(bool on);
    bool Visible() const { return w_visible; }
    void SetEnabled(bool on);
    bool Enabled() const { return w_enabled; }
    void SetHint(const std::string& text);
    const std::string& Hint() const { return w_hint; }
    void SetName(const std::string& name);
    void SetCursor(TCursor cursor);
    TCursor Cursor() const { return w_cursor; }
    // Takes the keyboard focus.
    void Focus();

    // The native widget (a GtkWidget) while the toolkit runs, else nullptr.
    void* Native() const { return w_native; }

protected:
    // Takes ownership of a native widget (made by the subclass) and of the
    // widget around it that is placed in the window (a scrolled frame), when
    // there is one.
    void SetNative(void* widget, void* outer = nullptr);
    void* Outer() const { return w_outer ? w_outer : w_native; }

private:
    friend class TWindow;
    void* w_native = nullptr;
    void* w_outer = nullptr;
    int w_left = 0, w_top = 0, w_width = 0, w_height = 0;
    bool w_visible = true;
    bool w_enabled = true;
    std::string w_hint;
    TCursor w_cursor = TCursor::Default;
};

// A text label: one text (lines break at "\n"), optionally wrapped at the
// label's width, in a font and colour, aligned left, centred or right, at the
// top or vertically centred; drawn over what is below it.
class TTextLabel : public TWidget {
public:
    TTextLabel();
    void SetText(const std::string& text);
    const std::string& Text() const { return l_text; }
    void SetFont(const TFontSpec& font);
    const TFontSpec& Font() const { return l_font; }
    void SetAlignment(TAlignment a);
    void SetVerticalCenter(bool on);
    void SetWrap(bool on);
    // The height of the text wrapped at `width` pixels as the toolkit lays it
    // out; -1 without the toolkit.
    int WrappedHeight(int width) const;

private:
    void Apply();
    std::string l_text;
    TFontSpec l_font;
    TAlignment l_align = TAlignment::Left;
    bool l_vcenter = false;
    bool l_wrap = false;
};

// A one-line text entry (input methods, the clipboard and selection are the
// toolkit's).
class TTextEntry : public TWidget {
public:
    TTextEntry();
    void SetText(const std::string& text);
    // The text as typed so far.
    std::string Text() const;
    void SelectAll();
    void SetFont(const TFontSpec& font);
    void SetBackground(uint32_t rgb);
    // Called when the text changes.
    std::function<void()> OnChange;

private:
    void Apply();
    std::string e_text;
    TFontSpec e_font;
    uint32_t e_back = 0xFFFFFF;
    bool e_backSet = false;
};

// A picture area painted by its owner: OnPaint gets a bitmap of the widget's
// size, cleared to transparent, and what it paints is drawn over what is
// below the widget (pixels of alpha 0 show it through). Mouse presses,
// releases, moves and entering and leaving reach the handlers. An opaque
// box has a window of its own: it stays above widgets that have one too
// (a web view, a video) when it is placed after them.
class TPaintBox : public TWidget {
public:
    explicit TPaintBox(bool opaque = false);
    std::function<void(TBitmap&)> OnPaint;
    std::function<void(int x, int y, int button)> OnMouseDown;  // button 1 left, 2 right, 3 middle
    std::function<void(int x, int y, int button)> OnMouseUp;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    // Asks for OnPaint again.
    void Invalidate();
    // Paints into a bitmap of the widget's size, as the toolkit would (tests).
    TBitmap Render();
};

// A character style of a text view.
struct TTextStyle {
    std::string font = "Arial";
    double size = 12;  // points
    bool bold = false, italic = false, underline = false;
    uint32_t color = 0x000000;
    bool operator==(const TTextStyle&) const = default;
};

// A read-only text view with a vertical scroll bar: either plain text in one
// font, or paragraphs of styled runs (aligned, with a left indent and a first
// line indent in pixels).
class TTextView : public TWidget {
public:
    TTextView();
    ~TTextView() override;

    void SetBackground(uint32_t rgb);
    // Without the scroll bar the view cannot be scrolled by the user.
    void SetScrollBar(bool on);
    // The plain-text font.
    void SetFont(const TFontSpec& font);
    // Replaces everything with plain text (lines end with "\n", a "\r"
    // before it is dropped).
    void SetText(const std::string& text);
    // Appends one line of plain text.
    void AppendLine(const std::string& line);
    // The text shown (paragraphs and lines joined by "\n").
    std::string Text() const;
    int LineCount() const;

    // Styled paragraphs: Clear, then for each paragraph AddParagraph and its
    // runs; `endStyle` is the style at the paragraph's end (the height of an
    // empty paragraph).
    void Clear();
    void AddParagraph(TAlignment align, int leftIndent, int firstIndent, const TTextStyle& endStyle);
    void AddRun(const std::string& text, const TTextStyle& style);

    // The first line in view, and scrolling to a line (kept without the
    // toolkit so that code reads back what it set).
    int TopLine() const;
    void SetTopLine(int line);
    void ScrollToEnd();
    // Where the caret is: at the start of the text, at its end.
    void CaretToStart();
    bool CaretAtEnd() const;
    // When set, a mouse press on the view calls it and is taken (no
    // selection, no focus).
    std::function<void()> OnClick;

private:
    struct Impl;
    std::unique_ptr<Impl> v_impl;
};

// A list of rows of text cells under a header row; whole rows are selected,
// a double click (or Enter) on a row calls OnActivate.
class TGridView : public TWidget {
public:
    TGridView();
    ~TGridView() override;
    void SetColumns(const std::vector<std::string>& titles);
    const std::string& ColumnTitle(int column) const;
    void SetColumnWidth(int column, int width);
    int RowCount() const;
    void SetRowCount(int rows);
    void SetCell(int column, int row, const std::string& text);
    const std::string& Cell(int column, int row) const;
    // The selected row, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);
    std::function<void(int row)> OnActivate;

private:
    struct Impl;
    std::unique_ptr<Impl> g_impl;
};

// A menu bar: menus of items, each with a caption ("&" marks its access
// key), an optional shortcut ("Ctrl+Alt+R", "Ctrl+A", "Delete", "Alt+F4")
// that works while the window has the focus, a hint and an action; items can
// be greyed out.
class TMenuBar : public TWidget {
public:
    TMenuBar();
    ~TMenuBar() override;
    // A new menu; its index.
    int AddMenu(const std::string& caption);
    // A new item of a menu; its id (counting from 0 over all menus).
    int AddItem(int menu, const std::string& caption, const std::string& shortcut, const std::string& hint,
                std::function<void()> action);
    void SetItemEnabled(int item, bool on);
    bool ItemEnabled(int item) const;
    const std::string& ItemCaption(int item) const;
    const std::string& ItemShortcut(int item) const;
    int ItemCount() const;
    // Runs an item's action as a click does (nothing while it is greyed).
    void Activate(int item);

    struct Impl;

private:
    friend class TWindow;
    void AttachShortcuts(void* window);
    std::unique_ptr<Impl> m_impl;
};

// A tool bar of buttons with a picture (a themed icon name, the label when
// the theme has none), a hint and an action.
class TToolBar : public TWidget {
public:
    TToolBar();
    ~TToolBar() override;
    int AddButton(const std::string& icon, const std::string& label, const std::string& hint,
                  std::function<void()> action);
    void AddSeparator();
    void SetButtonEnabled(int button, bool on);
    bool ButtonEnabled(int button) const;
    const std::string& ButtonHint(int button) const;
    int ButtonCount() const;
    // A click (nothing while greyed).
    void Click(int button);

    struct Impl;

private:
    std::unique_ptr<Impl> t_impl;
};

// A status bar of panels of fixed widths (the last one takes what remains).
class TStatusBar : public TWidget {
public:
    TStatusBar();
    ~TStatusBar() override;
    void SetPanels(const std::vector<int>& widths);
    void SetText(int panel, const std::string& text);
    std::string Text(int panel) const;

private:
    struct Impl;
    std::unique_ptr<Impl> s_impl;
};

// A push button: a caption with an "&" access key; the default button answers
// Enter in its window, the cancel button Escape. A click calls OnClick and
// then, when modalResult is not None, sets the window's modal result.
class TPushButton : public TWidget {
public:
    TPushButton();
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return b_caption; }
    void SetDefault(bool on);
    bool isCancel = false;
    TModalResult modalResult = TModalResult::None;
    std::function<void()> OnClick;
    // As if clicked (nothing while disabled or hidden).
    void Click();

private:
    friend class TWindow;
    std::string b_caption;
    bool b_default = false;
    TWindow* b_window = nullptr;
};

// A web page view (its own private, throw-away web context: nothing the page
// stores outlives the view).
class TWebView : public TWidget {
public:
    TWebView();
    ~TWebView() override;
    // Starts loading an address ("http://" is put before one without a
    // scheme); false when the view cannot (no toolkit, or an address it
    // cannot take).
    bool Load(const std::string& address);
    // Starts loading a local file.
    bool LoadFile(const std::string& path);
    const std::string& Uri() const { return wv_uri; }
    // The page has finished loading (or failed to).
    bool Loaded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> wv_impl;
    std::string wv_uri;
};

// A top-level window beside the game. Its widgets are either placed at
// fixed positions (Place) or stacked from top to bottom (Stack), the one
// stacked with `expand` taking the space left; not both in one window.
class TWindow {
public:
    TWindow();
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    void SetCaption(const std::string& text);
    const std::string& Caption() const { return f_caption; }
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return f_border; }
    void SetClientSize(int width, int height);  // at least 1 x 1
    int ClientWidth() const { return f_width; }
    int ClientHeight() const { return f_height; }
    void SetPosition(int left, int top);
    int Left() const { return f_left; }
    int Top() const { return f_top; }
    // left = (screen width - client width) / 2, top likewise (integer division).
    void CenterOnScreen();
    void SetColor(uint32_t rgb);
    uint32_t Color() const { return f_color; }
    // Opacity 0..255 when on (a compositing desktop shows it).
    void SetAlphaBlend(bool on, int alpha);
    bool AlphaBlend() const { return f_alphaOn; }
    int AlphaBlendValue() const { return f_alpha; }
    // The window's outline: the pixels of the mask (of the client size) whose
    // alpha is not 0; an empty mask makes it rectangular again.
    void SetShape(const TBitmap& mask);
    bool Shaped() const { return f_shaped; }
    void SetStayOnTop(bool on);
    bool StayOnTop() const { return f_stayOnTop; }
    void SetMinimumSize(int width, int height);
    void SetCursor(TCursor c);
    TCursor Cursor() const { return f_cursor; }
    // Covers the whole screen without a border while on.
    void SetFullScreen(bool on);
    bool FullScreen() const { return f_fullScreen; }
    // The window has the keyboard focus.
    bool Active() const;
    // The window on the screen with its frame, in screen pixels (a window
    // just shown is waited for briefly, until the window manager has framed
    // it); false without the toolkit or while the window is hidden.
    bool OuterBounds(int& left, int& top, int& width, int& height);
    // Puts the frame's kind (a dialog's: moving and closing only) on the
    // native window (the toolkit's back end calls it).
    void ApplyFrame();

    void Show();
    void Hide();
    bool Visible() const { return f_visible; }
    // Shows the window modally: the pump runs (Desktop_ModalLoop) until the
    // modal result is set (a button, Close: Cancel) or the application
    // terminates; then it is hidden. Without the toolkit it answers None at
    // once.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return f_modalResult; }
    void SetModalResult(TModalResult r) { f_modalResult = r; }
    // As the window's close button: OnClose, then hidden (a modal window gets
    // Cancel).
    void Close();

    void Place(TWidget& widget, int left, int top, int width, int height);
    void Stack(TWidget& widget, bool expand = false);
    // Raises a placed widget above the others.
    void Raise(TWidget& widget);

    // Key preview: every key reaches OnKeyDown first; true takes it.
    std::function<bool(const TKeyEvent&)> OnKeyDown;
    std::function<void(const TKeyEvent&)> OnKeyUp;
    // Text typed (through the input method) while no text widget has the
    // focus.
    std::function<void(const std::string& utf8)> OnText;
    // A mouse press that no widget took.
    std::function<void(int x, int y, int button)> OnMouseDown;
    std::function<void()> OnClose;
    std::function<void()> OnResize;
    // The window lost the focus.
    std::function<void()> OnDeactivate;

    // The native window (a GtkWindow) while the toolkit runs, else nullptr.
    void* Native() const { return f_native; }

    // Delivers a key as the toolkit would (tests drive windows this way
    // without a display too): key preview, then the default and cancel
    // buttons, then the text handler with the character.
    void DeliverKey(const TKeyEvent& key);
    // Enter clicks the default button, Escape the cancel button; true when
    // one was clicked.
    bool ButtonKey(const TKeyEvent& key);
    // The toolkit tells the client area's new size.
    void DeliverResize(int width, int height);

protected:
    // The native container widgets are added to (made on first use).
    void* Container(bool fixed);
    virtual void ApplyGeometry();
    // Takes a native window and connects its events; Unhook lets it go.
    void Hook(void* window);
    void Unhook();

    void* f_native = nullptr;
    void* f_box = nullptr;    // the vertical box under the window
    void* f_fixed = nullptr;  // the layer of placed widgets, when there is one
    void* f_im = nullptr;     // the input method for OnText
    bool f_child = false;     // a child window of the game window
    std::string f_caption;
    int f_left = 0, f_top = 0, f_width = 1, f_height = 1;
    bool f_positioned = false;
    TBorderStyle f_border = TBorderStyle::Sizeable;
    uint32_t f_color = 0xF0F0F0;
    bool f_colorSet = false;
    bool f_alphaOn = false;
    int f_alpha = 255;
    bool f_shaped = false;
    bool f_stayOnTop = false;
    int f_minWidth = 0, f_minHeight = 0;
    TCursor f_cursor = TCursor::Default;
    bool f_fullScreen = false;
    bool f_visible = false;
    bool f_inModal = false;
    TModalResult f_modalResult = TModalResult::None;
    std::vector<TPushButton*> f_buttons;
    std::vector<TMenuBar*> f_menus;
};

// A panel inside the game window's client area, above what the game draws
// there, holding widgets at fixed positions: where the game window is a
// window of the same display server (X11), a child window of it; elsewhere
// a borderless window kept over it. Hidden until shown.
class TEmbeddedPanel : public TWindow {
public:
    // `left`, `top`, `width`, `height`: the panel in the game window's client area.
    TEmbeddedPanel(TGameWindow& host, int left, int top, int width, int height);
    ~TEmbeddedPanel() override;
    // True when the panel is a child window of the game window.
    bool Embedded() const { return p_embedded; }

protected:
    void ApplyGeometry() override;

private:
    TGameWindow* p_host = nullptr;
    bool p_embedded = false;
};
