#pragma once
// A read-only rich-text box: the laid-out document on a background colour,
// with a vertical scroll bar when the text is taller than the box.
#include <cstdint>

#include "platform/Platform_Form.h"
#include "ui/Support_RichText.h"

class TRichView : public TControl {
public:
    uint32_t color = 0xFFFFE1;  // 0xRRGGBB (the tooltip colour)
    bool scrollBar = true;
    static constexpr int kMargin = 4;
    static constexpr int kBarWidth = 17;

    void SetDocument(RRichDocument doc);
    const RRichDocument& Document() const { return v_doc; }
    int ScrollTop() const { return v_top; }
    void ScrollTo(int top);  // clamped to 0 .. content height - visible height
    // The layout at the current width (made again when the width changed).
    const RRichLayout& Layout();

    void Paint(TBitmap& buf) override;
    bool MouseWheel(int dy) override;
    bool KeyDown(int key, unsigned mods) override;
    bool Focusable() const override { return true; }

private:
    int TextWidth() const;
    RRichDocument v_doc;
    RRichLayout v_layout;
    int v_layoutWidth = -1;
    int v_top = 0;
};
