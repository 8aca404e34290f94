/*
 * Paints form controls into a TBitmap and updates their state from SDL mouse and key events.
 * Handlers change fields and call Invalidate so the form repaints later; Paint reads only those
 * fields. Text goes through the TFontSpec's face, and painting skips it (or uses a height of 13)
 * when there is none. The grid keeps its scroll position, selection and double-click timing
 * consistent through SelectRow, which every path that moves the selection calls.
 */
#include "platform/Platform_Controls.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Platform_Font.h"

namespace {

constexpr uint32_t kFace = 0xF0F0F0, kShadow = 0xA0A0A0, kLight = 0xFFFFFF, kGrey = 0xA0A0A0;

// Removes the last UTF-8 character of a text.
void PopCharacter(std::string& s) {
    // Drops bytes from the end until one that is not a continuation byte (10xxxxxx) has gone, so a
    // whole character is removed: "aé" (61 C3 A9) loses A9, then C3, leaving "a".
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

// Light edges are drawn on the top and left, shadow on the bottom and right. The shadow comes
// last, so it owns the top-right and bottom-left corners.
void Raised(TBitmap& b, int x0, int y0, int x1, int y1) {
    Form_FillRect(b, x0, y0, x1, y0 + 1, kLight);
    Form_FillRect(b, x0, y0, x0 + 1, y1, kLight);
    Form_FillRect(b, x0, y1 - 1, x1, y1, kShadow);
    Form_FillRect(b, x1 - 1, y0, x1, y1, kShadow);
}

// One line of text at (x, y) cut to [x0, x1).
void Text(TBitmap& b, const TFontSpec& font, int x, int y, const std::string& s, int x0, int y0, int x1, int y1,
          uint32_t ink) {
    if (TFontFace* f = font.Face()) f->DrawText(b, x, y, s, ink, 255, x0, y0, x1, y1);
}

int TextHeight(const TFontSpec& font) {
    TFontFace* f = font.Face();
    return f ? f->Height() : 13;
}

}  // namespace

// --- TEdit ---

void TEdit::TypeText(const std::string& utf8) {
    // With everything selected, typing replaces the text instead of adding to it.
    if (selectAll) text.clear();
    selectAll = false;
    text += utf8;
    Invalidate();
}

void TEdit::Paint(TBitmap& buf) {
    const int x0 = left, y0 = top, x1 = left + width, y1 = top + height;
    Form_FillRect(buf, x0, y0, x1, y1, 0xFFFFFF);
    Form_FrameRect(buf, x0, y0, x1, y1, 0x7A7A7A);
    TFontFace* f = font.Face();
    if (!f) return;
    const int ty = y0 + (height - f->Height()) / 2;
    const int w = f->TextWidth(text);
    // The end of the text (and the caret) stays in view.
    const int tx = std::min(x0 + 3, x1 - 4 - w);
    uint32_t ink = font.color;
    if (selectAll && !text.empty()) {
        // The highlight is clamped to the same clip rectangle the text is drawn in.
        Form_FillRect(buf, std::max(tx, x0 + 2), ty, std::min(tx + w, x1 - 2), ty + f->Height(), 0x0078D7);
        ink = 0xFFFFFF;
    }
    f->DrawText(buf, tx, ty, text, ink, 255, x0 + 2, y0 + 1, x1 - 2, y1 - 1);
    // The caret is a one-pixel bar at the end of the text, shown only when nothing is selected.
    if (!selectAll) Form_FillRect(buf, tx + w, ty, tx + w + 1, ty + f->Height(), 0x000000);
}

bool TEdit::MouseDown(int, int, int button) {
    if (button == SDL_BUTTON_LEFT && selectAll) {
        selectAll = false;
        Invalidate();
    }
    return true;
}

bool TEdit::KeyDown(int key, unsigned mods) {
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    // Backspace on a selected text clears all of it, not just the last character.
    if (key == SDLK_BACKSPACE) {
        if (selectAll) text.clear();
        else PopCharacter(text);
        selectAll = false;
    } else if (ctrl && key == SDLK_a) {
        selectAll = true;
    } else if (ctrl && key == SDLK_v) {
        if (SDL_HasClipboardText()) {
            char* clip = SDL_GetClipboardText();
            std::string line = clip ? clip : "";
            SDL_free(clip);
            // Only the text before the first CR or LF is kept; npos keeps the whole clipboard
            // text.
            line = line.substr(0, line.find_first_of("\r\n"));
            TypeText(line);
        }
    } else if (key == SDLK_END || key == SDLK_RIGHT) {
        // The caret is always at the end, so these keys can only end the selection.
        selectAll = false;
    } else {
        // Unhandled keys return false so the caller can use them.
        return false;
    }
    Invalidate();
    return true;
}

// --- TStringGrid ---

void TStringGrid::SetRowCount(int n) {
    // Keeps at least the header row and gives every row one cell per column. SelectRow then pulls
    // the selection and scroll position back into the new row range.
    cells.resize(static_cast<std::size_t>(std::max(1, n)));
    for (auto& r : cells) r.resize(colWidths.size());
    SelectRow(row);
    Invalidate();
}

void TStringGrid::SetCell(int col, int r, const std::string& text) {
    // Indexes out of range are ignored. The column is checked against this row's own size.
    if (r < 0 || r >= RowCount() || col < 0 || col >= static_cast<int>(cells[static_cast<std::size_t>(r)].size()))
        return;
    std::string& cell = cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
    if (cell != text) {
        cell = text;
        Invalidate();
    }
}

const std::string& TStringGrid::Cell(int col, int r) const {
    // A static empty string lets an out-of-range cell still be returned by reference.
    static const std::string empty;
    if (r < 0 || r >= RowCount() || col < 0 || col >= static_cast<int>(cells[static_cast<std::size_t>(r)].size()))
        return empty;
    return cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
}

// Counts the rows that fit below the header, at least 1: a height of 100 with a rowHeight of 18
// gives 5 - 1 = 4.
int TStringGrid::VisibleRows() const { return std::max(1, height / rowHeight - 1); }

void TStringGrid::SelectRow(int r) {
    // Keeps the selection on data rows. With only the header present, row is still 1.
    r = std::clamp(r, 1, std::max(1, RowCount() - 1));
    if (r != row) Invalidate();
    row = r;
    // Scrolls just enough to show the selection. With g_top 1 and 4 visible rows, selecting row 7
    // sets g_top to 4, showing rows 4..7.
    if (row < g_top) g_top = row;
    if (row >= g_top + VisibleRows()) g_top = row - VisibleRows() + 1;
    g_top = std::max(1, g_top);
}

void TStringGrid::Paint(TBitmap& buf) {
    const int x0 = left, y0 = top, x1 = left + width, y1 = top + height;
    Form_FillRect(buf, x0, y0, x1, y1, 0xFFFFFF);
    const int th = TextHeight(font);
    auto paintRow = [&](int r, int y) {
        const bool header = r == 0, selected = r == row;
        const uint32_t back = header ? kFace : selected ? 0x0078D7 : 0xFFFFFF;
        const uint32_t ink = selected && !header ? 0xFFFFFF : font.color;
        int x = x0;
        for (std::size_t c = 0; c < colWidths.size(); ++c) {
            const int cx1 = std::min(x1, x + colWidths[c]);
            Form_FillRect(buf, x, y, cx1, y + rowHeight, back);
            if (header) Raised(buf, x, y, cx1, y + rowHeight);
            Form_FillRect(buf, cx1 - 1, y, cx1, y + rowHeight, 0xD0D0D0);
            Form_FillRect(buf, x, y + rowHeight - 1, cx1, y + rowHeight, 0xD0D0D0);
            Text(buf, font, x + 2, y + (rowHeight - th) / 2, Cell(static_cast<int>(c), r), x + 1, y, cx1 - 1,
                 std::min(y1, y + rowHeight), ink);
            // Leaves a one-pixel gap between columns, and stops at the grid's right edge.
            x = cx1 + 1;
            if (x >= x1) break;
        }
    };
    paintRow(0, y0);
    int y = y0 + rowHeight;
    // The header is painted first, and data rows are painted from g_top until they pass the bottom
    // edge.
    for (int r = g_top; r < RowCount() && y < y1; ++r, y += rowHeight) paintRow(r, y);
    Form_FrameRect(buf, x0, y0, x1, y1, 0x828790);
}

bool TStringGrid::MouseDown(int, int y, int button) {
    if (button != SDL_BUTTON_LEFT) return true;
    // Finds the row under the click, where 0 is the header. With top 0 and a rowHeight of 18, y =
    // 40 gives 2, which is data row g_top + 1.
    const int r = (y - top) / rowHeight;
    if (r < 1) return true;
    const int clicked = g_top + r - 1;
    if (clicked >= RowCount()) return true;
    const long long now = SDL_GetTicks();
    // A double click is a second click on the same row within 500 ms. Afterwards g_lastClick is
    // pushed far into the past, so a third click starts a new pair.
    const bool dbl = clicked == g_lastRow && now - g_lastClick < 500;
    SelectRow(clicked);
    g_lastRow = clicked;
    g_lastClick = dbl ? -1000000 : now;
    if (dbl && OnDblClick) OnDblClick();
    return true;
}

bool TStringGrid::MouseWheel(int dy) {
    // Scrolls without moving the selection, so the last page always fills the view. With 20 rows
    // and 4 visible rows, g_top stays between 1 and 16.
    g_top = std::clamp(g_top - dy, 1, std::max(1, RowCount() - VisibleRows()));
    Invalidate();
    return true;
}

bool TStringGrid::KeyDown(int key, unsigned) {
    if (key == SDLK_UP) SelectRow(row - 1);
    else if (key == SDLK_DOWN) SelectRow(row + 1);
    else if (key == SDLK_RETURN && OnDblClick) OnDblClick();
    else return false;
    return true;
}

// --- TToolButton ---

void TToolButton::Click() {
    if (enabled && visible && OnClick) OnClick();
}

void TToolButton::Paint(TBitmap& buf) {
    const int x0 = left, y0 = top, x1 = left + width, y1 = top + height;
    if (b_down) {
        Form_FillRect(buf, x0, y0, x1, y1, 0xCCE4F7);
        Form_FrameRect(buf, x0, y0, x1, y1, 0x005499);
    }
    // The glyph gets the button's rectangle inset by 3 pixels, with grey ink while disabled.
    if (OnPaintGlyph) OnPaintGlyph(buf, x0 + 3, y0 + 3, width - 6, height - 6, enabled ? 0x202020 : kGrey);
}

bool TToolButton::MouseDown(int, int, int button) {
    if (button != SDL_BUTTON_LEFT) return false;
    b_down = true;
    Invalidate();
    return true;
}

void TToolButton::MouseUp(int x, int y, int) {
    const bool was = b_down;
    b_down = false;
    Invalidate();
    // Fires only when the press started on the button and the release is inside it. MouseLeave
    // clears b_down, so dragging off the button cancels the click.
    if (was && Contains(x, y)) Click();
}

// --- TStatusBar ---

void TStatusBar::SetText(int panel, const std::string& text) {
    if (panel < 0) return;
    // Grows the text list until it holds the panel's index.
    if (texts.size() <= static_cast<std::size_t>(panel)) texts.resize(static_cast<std::size_t>(panel) + 1);
    if (texts[static_cast<std::size_t>(panel)] != text) {
        texts[static_cast<std::size_t>(panel)] = text;
        Invalidate();
    }
}

void TStatusBar::Paint(TBitmap& buf) {
    const int x0 = left, y0 = top, x1 = left + width, y1 = top + height;
    Form_FillRect(buf, x0, y0, x1, y1, kFace);
    const int th = TextHeight(font);
    int x = x0;
    for (std::size_t i = 0; i < std::max(widths.size(), texts.size()) && x < x1; ++i) {
        // Panels without a width take the rest of the bar. With widths {100, 50}, x0 = 0, x1 = 300
        // and three texts, the panels span 0..100, 100..150 and 150..300.
        const int px1 = i < widths.size() ? std::min(x1, x + widths[i]) : x1;
        // The frame ends 2 pixels before the panel's right end, leaving a gap between panels.
        Form_FrameRect(buf, x, y0 + 2, px1 - 2, y1, kShadow);
        if (i < texts.size())
            Text(buf, font, x + 3, y0 + 2 + (height - 2 - th) / 2, texts[i], x + 1, y0, px1 - 3, y1, font.color);
        x = px1;
    }
}

// --- TMenuBar ---

int TMenuBar::MenuLeft(int menu) const {
    TFontFace* f = font.Face();
    int x = left + 2;
    for (int i = 0; i < menu && i < static_cast<int>(menus.size()); ++i)
        x += (f ? f->TextWidth(Form_StripAccessKey(menus[static_cast<std::size_t>(i)])) : 30) + 14;
    return x;
}

void TMenuBar::Paint(TBitmap& buf) {
    Form_FillRect(buf, left, top, left + width, top + height, kLight);
    TFontFace* f = font.Face();
    if (!f) return;
    for (std::size_t i = 0; i < menus.size(); ++i) {
        int access = -1;
        const std::string caption = Form_StripAccessKey(menus[i], &access);
        const int x = MenuLeft(static_cast<int>(i)) + 7, y = top + (height - f->Height()) / 2;
        f->DrawText(buf, x, y, caption, font.color, 255, left, top, left + width, top + height);
        if (access >= 0) {
            // `access` is a byte offset into the stripped caption. The underline starts after the
            // text before it and is as wide as the one UTF-8 character found there.
            const int ux = x + f->TextWidth(std::string_view(caption).substr(0, static_cast<std::size_t>(access)));
            std::size_t end = static_cast<std::size_t>(access);
            Font_NextCodepoint(caption, end);
            const int uw =
                f->TextWidth(std::string_view(caption).substr(static_cast<std::size_t>(access), end - access));
            Form_FillRect(buf, ux, y + f->Ascent() + 1, ux + uw, y + f->Ascent() + 2, font.color);
        }
    }
}

bool TMenuBar::MouseDown(int x, int, int button) {
    if (button != SDL_BUTTON_LEFT) return true;
    // Searching from the last menu finds the i with MenuLeft(i) <= x < MenuLeft(i + 1). A click
    // past every caption ends the loop at once.
    for (int i = static_cast<int>(menus.size()) - 1; i >= 0; --i) {
        if (x < MenuLeft(i)) continue;
        if (x >= MenuLeft(i + 1)) break;
        int sx = 0, sy = 0;
        // Adds the owning form's position to turn client coordinates into screen coordinates.
        // Without an owner, the position stays in client coordinates.
        if (TForm* form = Owner()) {
            sx = form->Left();
            sy = form->Top();
        }
        if (OnOpen) OnOpen(i, sx + MenuLeft(i), sy + top + height);
        break;
    }
    return true;
}
