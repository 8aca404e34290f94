/*
 * Keeps a rich document, its bounds and a scroll offset for a box painted into a bitmap, and turns
 * wheel, key and click input into scroll changes. Layout() builds the layout lazily and caches it
 * by text width, and ScrollMost, Paint and Click all take heights from it. SetDocument clears that
 * cache, and a change of width or of scrollBar makes the next call rebuild it. ScrollTo and
 * SetBounds keep v_top within 0..ScrollMost.
 */
#include "ui/Support_RichView.h"

#include <algorithm>

#include "ui/Support_Text.h"

namespace {

void Fill(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    Text_FillRect(b, x0, y0, x1, y1, 0xFF000000u | rgb);
}

}  // namespace

void TRichView::SetBounds(int l, int t, int w, int h) {
    left = l;
    top = t;
    width = std::max(0, w);
    height = std::max(0, h);
    // Width is stored before this clamp, so ScrollMost lays out at the new width. A taller box
    // lowers ScrollMost and pulls v_top back in.
    v_top = std::clamp(v_top, 0, ScrollMost());
}

void TRichView::SetDocument(RRichDocument doc) {
    v_doc = std::move(doc);
    // -1 never equals TextWidth (at least 1), so the next Layout call rebuilds.
    v_layoutWidth = -1;
    v_top = 0;
}

// Clamped to 1 so layout never gets a zero or negative width, even in a box narrower than its
// margins and bar.
int TRichView::TextWidth() const { return std::max(1, width - 2 * kMargin - (scrollBar ? kBarWidth : 0)); }

const RRichLayout& TRichView::Layout() {
    if (v_layoutWidth != TextWidth()) {
        v_layoutWidth = TextWidth();
        v_layout = RichText_Layout(v_doc, v_layoutWidth, RichText_FaceMetrics());
    }
    return v_layout;
}

// A layout 392 high in a box 100 high gives 392 + 8 - 100 = 300.
int TRichView::ScrollMost() { return std::max(0, Layout().height + 2 * kMargin - height); }

void TRichView::ScrollTo(int t) { v_top = std::clamp(t, 0, ScrollMost()); }

void TRichView::Paint(TBitmap& buf) {
    Fill(buf, left, top, left + width, top + height, color);
    const RRichLayout& l = Layout();
    const int textRight = left + width - (scrollBar ? kBarWidth : 0);
    // The text origin is raised by v_top, so the scrolled-off part lies above the box.
    RichText_Paint(buf, l, left + kMargin, top + kMargin - v_top, left, top, textRight, top + height);
    if (scrollBar) {
        Fill(buf, textRight, top, left + width, top + height, 0xF0F0F0);
        const int content = l.height + 2 * kMargin;
        if (content > height && height > 0) {
            // The thumb matches the visible share of the content, with a minimum of 20 px. Height
            // 100 and content 400 give a thumb of 25, and at v_top 300 it sits at top + 75, so it
            // ends at the bottom edge.
            const int thumb = std::max(20, height * height / content);
            const int y = top + (height - thumb) * v_top / std::max(1, content - height);
            Fill(buf, textRight + 3, y, left + width - 3, y + thumb, 0xC0C0C0);
        }
    }
    if (closeBox) Text_PaintCloseBox(buf, left + width - kCloseSize - (scrollBar ? kBarWidth : 0), top, kCloseSize);
}

bool TRichView::Wheel(int dy) {
    const int before = v_top;
    // Each wheel unit moves 40 px, and the comparison reports false when already at either end.
    ScrollTo(v_top - dy * 40);
    return v_top != before;
}

bool TRichView::Key(int key) {
    switch (key) {
    case 38: ScrollTo(v_top - 20); return true;           // up
    case 40: ScrollTo(v_top + 20); return true;           // down
    // Paging keeps 20 px of the previous screen in view.
    case 33: ScrollTo(v_top - height + 20); return true;  // page up
    case 34: ScrollTo(v_top + height - 20); return true;  // page down
    case 36: ScrollTo(0); return true;                    // home
    case 35: ScrollTo(1 << 28); return true;              // end
    default: return false;
    }
}

bool TRichView::InCloseBox(int x, int y) const {
    const int right = left + width - (scrollBar ? kBarWidth : 0);
    return closeBox && x >= right - kCloseSize && x < right && y >= top && y < top + kCloseSize;
}

bool TRichView::Click(int x, int y) {
    if (InCloseBox(x, y)) return true;
    if (!scrollBar || x < left + width - kBarWidth || x >= left + width || y < top || y >= top + height) return false;
    const int content = Layout().height + 2 * kMargin;
    if (content <= height) return false;
    const int thumb = std::max(20, height * height / content);
    // This uses the same thumb geometry as Paint, so a click is judged against what was drawn.
    const int thumbTop = top + (height - thumb) * v_top / std::max(1, content - height);
    if (y < thumbTop) ScrollTo(v_top - height + 20);
    else if (y >= thumbTop + thumb) ScrollTo(v_top + height - 20);
    // Paging clicks still return false, because true is kept for the close box.
    return false;
}

void RichText_Fill(TTextView& view, const RRichDocument& doc) {
    auto style = [](const RRichStyle& s) { return TTextStyle{s.font, s.size, s.bold, s.italic, s.underline, s.color}; };
    // Clearing first makes a second fill replace the view's contents rather than append to them.
    view.Clear();
    for (const RRichParagraph& p : doc.paragraphs) {
        const TAlignment a = p.align == TRichAlign::Center  ? TAlignment::Center
                             : p.align == TRichAlign::Right ? TAlignment::Right
                                                            : TAlignment::Left;
        view.AddParagraph(a, p.leftIndent, p.firstIndent, style(p.endStyle));
        for (const RRichRun& r : p.runs) view.AddRun(r.text, style(r.style));
    }
}
