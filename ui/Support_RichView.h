#pragma once
// A read-only rich-text box drawn by the game itself (the game information
// and text splashes shown inside the game window): the laid-out document on
// a background colour, a vertical scroll bar when the text is taller than
// the box, and a close box in the top-right corner when asked for.
#include <cstdint>

#include "platform/Platform_Bitmap.h"
#include "platform/Platform_Widgets.h"
#include "ui/Support_RichText.h"

class TRichView {
public:
    int left = 0, top = 0, width = 0, height = 0;
    uint32_t color = 0xFFFFE1;  // 0xRRGGBB (the tooltip colour)
    bool scrollBar = true;
    bool closeBox = false;
    static constexpr int kMargin = 4;
    static constexpr int kBarWidth = 17;
    static constexpr int kCloseSize = 24;

    void SetBounds(int l, int t, int w, int h);
    void SetDocument(RRichDocument doc);
    const RRichDocument& Document() const { return v_doc; }
    int ScrollTop() const { return v_top; }
    // The largest scroll position: content height less the visible height.
    int ScrollMost();
    void ScrollTo(int top);  // clamped to 0 .. ScrollMost
    // The layout at the current width (made again when the width changed).
    const RRichLayout& Layout();

    void Paint(TBitmap& buf);
    // The wheel turned (dy > 0 up): true when the view scrolled.
    bool Wheel(int dy);
    // Up, Down, Page Up, Page Down, Home and End (virtual-key codes) scroll;
    // true when the key was one of them.
    bool Key(int key);
    // A click at (x, y): true when it hit the close box. A click on the
    // scroll bar above or below its thumb moves a page.
    bool Click(int x, int y);
    bool InCloseBox(int x, int y) const;

private:
    int TextWidth() const;
    RRichDocument v_doc;
    RRichLayout v_layout;
    int v_layoutWidth = -1;
    int v_top = 0;
};

// Puts a document into a text view of the desktop (Platform_Widgets.h):
// each paragraph with its alignment and indents, each run with its style.
void RichText_Fill(TTextView& view, const RRichDocument& doc);
