#include "ui/Support_RichView.h"

#include <SDL_keycode.h>

#include <algorithm>

#include "ui/Support_Text.h"

namespace {

void Fill(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    Text_FillRect(b, x0, y0, x1, y1, 0xFF000000u | rgb);
}

}  // namespace

void TRichView::SetDocument(RRichDocument doc) {
    v_doc = std::move(doc);
    v_layoutWidth = -1;
    v_top = 0;
    Invalidate();
}

int TRichView::TextWidth() const { return std::max(1, width - 2 * kMargin - (scrollBar ? kBarWidth : 0)); }

const RRichLayout& TRichView::Layout() {
    if (v_layoutWidth != TextWidth()) {
        v_layoutWidth = TextWidth();
        v_layout = RichText_Layout(v_doc, v_layoutWidth, RichText_FaceMetrics());
    }
    return v_layout;
}

void TRichView::ScrollTo(int top) {
    const int most = std::max(0, Layout().height + 2 * kMargin - height);
    v_top = std::clamp(top, 0, most);
    Invalidate();
}

void TRichView::Paint(TBitmap& buf) {
    Fill(buf, left, top, left + width, top + height, color);
    const RRichLayout& l = Layout();
    const int textRight = left + width - (scrollBar ? kBarWidth : 0);
    RichText_Paint(buf, l, left + kMargin, top + kMargin - v_top, left, top, textRight, top + height);
    if (!scrollBar) return;
    Fill(buf, textRight, top, left + width, top + height, 0xF0F0F0);
    const int content = l.height + 2 * kMargin;
    if (content <= height || height <= 0) return;
    const int thumb = std::max(20, height * height / content);
    const int y = top + (height - thumb) * v_top / std::max(1, content - height);
    Fill(buf, textRight + 3, y, left + width - 3, y + thumb, 0xC0C0C0);
}

bool TRichView::MouseWheel(int dy) {
    ScrollTo(v_top - dy * 40);
    return true;
}

bool TRichView::KeyDown(int key, unsigned) {
    switch (key) {
    case SDLK_UP: ScrollTo(v_top - 20); return true;
    case SDLK_DOWN: ScrollTo(v_top + 20); return true;
    case SDLK_PAGEUP: ScrollTo(v_top - height + 20); return true;
    case SDLK_PAGEDOWN: ScrollTo(v_top + height - 20); return true;
    case SDLK_HOME: ScrollTo(0); return true;
    case SDLK_END: ScrollTo(1 << 28); return true;
    default: return false;
    }
}
