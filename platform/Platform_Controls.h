#pragma once
// More controls for forms (Platform_Form.h): a one-line text edit, a string
// grid with whole-row selection, tool buttons, a status bar with panels and
// a menu bar. Each keeps its state apart from its painting, so that code can
// drive it without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform_Form.h"

// A one-line text edit: the caret sits at the end of the text; typed text is
// appended (the form passes its text input on through TypeText), Backspace
// removes the last character, Ctrl+V appends the clipboard's first line.
class TEdit : public TControl {
public:
    TFontSpec font;
    std::string text;
    bool selectAll = true;  // the whole text is selected: typing replaces it

    void TypeText(const std::string& utf8);
    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
    bool KeyDown(int key, unsigned mods) override;
    bool Focusable() const override { return true; }
};

// A grid of text cells with a fixed header row; a click selects a whole row
// (the header excepted), a double click calls OnDblClick. Up and Down move
// the selection. Column widths are set by the owner.
class TStringGrid : public TControl {
public:
    TFontSpec font;
    int rowHeight = 18;
    std::vector<int> colWidths;
    // Row 0 is the header; every row has colWidths.size() cells.
    std::vector<std::vector<std::string>> cells;
    int row = 1;  // the selected row (1 .. RowCount - 1)
    std::function<void()> OnDblClick;

    int RowCount() const { return static_cast<int>(cells.size()); }
    void SetRowCount(int n);  // at least 1; new rows have empty cells
    void SetCell(int col, int r, const std::string& text);
    const std::string& Cell(int col, int r) const;
    void SelectRow(int r);  // clamped to the data rows

    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
    bool MouseWheel(int dy) override;
    bool KeyDown(int key, unsigned mods) override;
    bool Focusable() const override { return true; }

private:
    int g_top = 1;                     // the first data row shown
    long long g_lastClick = -1000000;  // milliseconds of the last click
    int g_lastRow = -1;
    int VisibleRows() const;
};

// A button of a tool bar: a small picture (drawn by OnPaintGlyph into its
// rectangle, greyed while disabled), a hint, OnClick.
class TToolButton : public TControl {
public:
    std::function<void(TBitmap& buf, int x, int y, int w, int h, uint32_t ink)> OnPaintGlyph;
    std::function<void()> OnClick;
    void Click();  // as if clicked (nothing while disabled or hidden)
    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
    void MouseUp(int x, int y, int button) override;
    void MouseLeave() override { b_down = false; }

private:
    bool b_down = false;
};

// A status bar: panels of fixed widths from the left, the last one taking
// what remains, each with one line of text.
class TStatusBar : public TControl {
public:
    TFontSpec font;
    std::vector<int> widths;
    std::vector<std::string> texts;
    void SetText(int panel, const std::string& text);
    void Paint(TBitmap& buf) override;
};

// A menu bar: one caption per menu ("&Run"); a click on a caption calls
// OnOpen with the menu's number and the screen position below the caption.
class TMenuBar : public TControl {
public:
    TFontSpec font;
    std::vector<std::string> menus;
    std::function<void(int menu, int screenX, int screenY)> OnOpen;
    // The client x of a menu's caption.
    int MenuLeft(int menu) const;
    void Paint(TBitmap& buf) override;
    bool MouseDown(int x, int y, int button) override;
};
