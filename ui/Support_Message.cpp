/*
 * A message and input box with a picture background and three picture buttons. It is one form,
 * made on first use and shared by every call. The setters change fonts, pictures, charsets,
 * colours, place and size on that form. Message_Show and Message_InputOrCancel set the text and
 * the buttons, lay the form out through Message_CalculatePositions, then answer in one of three
 * ways: from the dialog script, from the first shown button when there is no display, or by
 * running the form modally. A button puts its tag into the form's tag, and that tag is
 * Message_Show's result; Esc or closing leaves 0. When the background's bottom-left pixel has
 * alpha 0, that pixel's colour becomes see-through and shapes the window.
 */
#include "ui/Support_Message.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/Support_Various.h"
#include "platform/Platform_Charset.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "ui/Support_Text.h"

namespace {

// Keeps the RGB and forces alpha to 255.
uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

void Fill(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t argb) { Text_FillRect(b, x0, y0, x1, y1, argb); }

// Blends src over dst at (x, y), scaled to w x h; pixels of alpha 0 are left out.
void Blit(TBitmap& dst, const TBitmap& src, int x, int y, int w, int h) {
    if (src.Empty() || w <= 0 || h <= 0) return;
    for (int j = 0; j < h; ++j) {
        const int dy = y + j;
        if (dy < 0 || dy >= dst.height) continue;
        // Nearest-neighbour scaling. With a 25-row source drawn 50 rows high, row 49 reads source
        // row 49*25/50 = 24. The product is taken in long long so that large pictures cannot
        // overflow.
        const int sy = static_cast<int>(static_cast<long long>(j) * src.height / h);
        for (int i = 0; i < w; ++i) {
            const int dx = x + i;
            if (dx < 0 || dx >= dst.width) continue;
            const int sx = static_cast<int>(static_cast<long long>(i) * src.width / w);
            const uint32_t s = src.At(sx, sy);
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            if (a == 255) {
                dst.At(dx, dy) = s;
                continue;
            }
            const uint32_t d = dst.At(dx, dy);
            // A per-channel blend by source alpha. With a = 128, a white source over black gives
            // 255*128/255 = 128. The result is always opaque.
            auto mix = [a](uint32_t sc, uint32_t dc) { return (sc * a + dc * (255 - a)) / 255; };
            dst.At(dx, dy) = 0xFF000000u | mix((s >> 16) & 255, (d >> 16) & 255) << 16 |
                             mix((s >> 8) & 255, (d >> 8) & 255) << 8 | mix(s & 255, d & 255);
        }
    }
}

TBitmap Gradient(int w, int h, uint32_t top, uint32_t bottom, uint32_t frame) {
    TBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        auto ch = [&](int shift) {
            const int t = (top >> shift) & 255, u = (bottom >> shift) & 255;
            // Each channel runs from `top` at row 0 to `bottom` at row h-1; for h = 140 the
            // divisor is 139. max(1, h-1) keeps a one-row picture from dividing by zero.
            return static_cast<uint32_t>(t + (u - t) * y / std::max(1, h - 1));
        };
        const uint32_t c = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
        for (int x = 0; x < w; ++x) b.At(x, y) = c;
    }
    // A one-pixel frame in the `frame` colour overwrites the outer rows and columns.
    for (int x = 0; x < w; ++x) b.At(x, 0) = b.At(x, h - 1) = frame;
    for (int y = 0; y < h; ++y) b.At(0, y) = b.At(w - 1, y) = frame;
    return b;
}

// The box's own pictures: a dark panel and three grey buttons.
TBitmap DefaultBackground() { return Gradient(320, 140, 0xFF4A4A5A, 0xFF1E1E28, 0xFF8C8CA0); }
// `look` picks normal (0), hover (1) or pressed (2) and must be in 0..2. The pressed gradient is
// the normal one reversed.
TBitmap DefaultButton(int look) {
    static const uint32_t tops[] = {0xFF6E6E82, 0xFF8A8AA4, 0xFF3C3C4C};
    static const uint32_t bottoms[] = {0xFF3C3C4C, 0xFF5A5A70, 0xFF6E6E82};
    return Gradient(80, 25, tops[look], bottoms[look], 0xFFB4B4C8);
}

// A picture with the colour of its own bottom-left pixel left out.
TBitmap Masked(const TBitmap& b) {
    TBitmap out = b;
    if (out.Empty()) return out;
    // Alpha is ignored when comparing with the key. Matching pixels become 0, fully transparent,
    // and Blit skips them; every other pixel is forced opaque.
    const uint32_t key = out.At(0, out.height - 1) & 0xFFFFFFu;
    for (uint32_t& p : out.pixels) p = (p & 0xFFFFFFu) == key ? 0 : (p | 0xFF000000u);
    return out;
}

// Every pixel gets alpha 255, so Blit copies each one as it is.
TBitmap OpaqueCopy(const TBitmap& b) {
    TBitmap out = b;
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    return out;
}

// A text label drawn as a picture button: picture 2 while the mouse is held
// down on it, 1 while it is over it, else 0, and the caption centred.
struct TMyButton {
    TPaintBox box;
    // These point into the form's shared `pictures` and are set by SetButtons. A null entry draws
    // only the caption.
    const TBitmap* images[3] = {nullptr, nullptr, nullptr};
    TFontSpec font{"MS Sans Serif", 8, true, false, 0xFFFFFF};
    uint32_t col = 0xFFFFFF;  // text colour while the mouse is over it
    std::string caption;
    // The character after the caption's last "&", set by SetText; 0 for none.
    char shortkey = 0;
    // 1 to 3, given by the form. Choose copies it into the form's tag.
    int tag = 0;
    // Passed to Charset_Apply before the caption is drawn; the form copies its button charset
    // here.
    int charset = 1;
    bool inside = false, down = false;
    bool shown = true;
    std::function<void(TMyButton&)> OnClick;

    TMyButton() {
        box.OnPaint = [this](TBitmap& b) { Paint(b); };
        box.OnMouseEnter = [this] { Set(true, down); };
        box.OnMouseLeave = [this] { Set(false, down); };
        // Only button 1 presses or clicks it.
        box.OnMouseDown = [this](int, int, int button) {
            if (button == 1) Set(inside, true);
        };
        box.OnMouseUp = [this](int x, int y, int button) {
            if (button != 1) return;
            // A click needs a press on the button and a release inside its bounds, so releasing
            // after dragging off cancels. Set runs before OnClick, which keeps the look reset even
            // when OnClick ends the modal loop.
            const bool clicked = down && x >= 0 && y >= 0 && x < box.Width() && y < box.Height();
            Set(inside, false);
            if (clicked && OnClick) OnClick(*this);
        };
    }
    void Set(bool in, bool d) {
        inside = in;
        down = d;
        box.Invalidate();
    }
    // Pressed and still over it gives 2. Pressed but dragged off shows 0, as if never pressed.
    int Look() const { return down && inside ? 2 : inside ? 1 : 0; }
    void SetText(const std::string& text) {
        caption = text;
        shortkey = Message_AccessKey(text);
        box.Invalidate();
    }
    void Show(bool on) {
        shown = on;
        box.SetVisible(on);
    }
    void Paint(TBitmap& b) {
        const TBitmap* pic = images[Look()];
        if (pic) Blit(b, *pic, 0, 0, b.width, b.height);
        TFontFace* f = font.Face();
        if (!f) return;
        int mark = -1;
        // `mark` is the byte offset of the access-key character in the stripped text, or -1 when
        // there is none.
        const std::string shown = Widget_StripAccessKey(Charset_Apply(caption, charset), &mark);
        const uint32_t rgb = inside ? col : font.color;
        const int th = f->Height();
        // Centred both ways; text wider or taller than the button gives negative offsets.
        const int x = (b.width - f->TextWidth(shown)) / 2;
        const int y = (b.height - th) / 2;
        f->DrawText(b, x, y, shown, rgb, 255, 0, 0, b.width, (b.height + th) / 2 + 1);
        if (mark >= 0) {
            std::size_t end = static_cast<std::size_t>(mark);
            // Moves `end` past the one marked code point, so the underline is exactly as wide as
            // that character.
            Font_NextCodepoint(shown, end);
            const int ux = x + f->TextWidth(std::string_view(shown).substr(0, static_cast<std::size_t>(mark)));
            const int uw = f->TextWidth(std::string_view(shown).substr(static_cast<std::size_t>(mark), end - mark));
            // One pixel below the baseline, left out when it would fall below the bitmap.
            const int uy = y + f->Ascent() + 1;
            if (uy < b.height) Fill(b, ux, uy, ux + uw, uy + 1, Opaque(rgb));
        }
    }
};

// The single box: a borderless, stay-on-top window holding the background picture, a wrapping
// label, a text field shown only for input, and three buttons tagged 1 to 3.
struct TMessageForm {
    TWindow form;
    TPaintBox background;
    TTextLabel label;
    TTextEntry edit;
    TMyButton buttons[3];
    TBitmap backPicture;
    // Normal, hover and pressed pictures, shared by all three buttons.
    TBitmap pictures[3];
    std::string text;
    TFontSpec textFont{"MS Sans Serif", 8, false, false, 0xFFFFFF};
    TFontSpec inputFont{"MS Sans Serif", 8, false, false, 0xFFFFFF};
    uint32_t inputColor = 0x3C3C3C;
    bool editShown = false;
    bool keyOn = false;
    // The background's see-through colour. It is valid only while keyOn is set and is used for the
    // window's shape and by Message_TransparentColor.
    uint32_t key = 0;
    // A position of 0 or more is fixed and a size of 1 or more is fixed; other values let the
    // layout centre the box or fit it to its contents.
    int fixedleft = -1, fixedtop = -1, fixedwidth = -1, fixedheight = -1;
    // Indexed as Message_SetCharset's type: 0 for the text, 1 for the buttons, 2 for the input
    // field.
    int charsets[3] = {1, 1, 1};
    // 0 after Esc, a close or Prepare; otherwise the chosen button's tag.
    int tag = 0;
    std::string headlessEdit;  // the edit field's text without the toolkit

    TMessageForm() {
        form.SetBorderStyle(TBorderStyle::None);
        form.SetStayOnTop(true);
        background.OnPaint = [this](TBitmap& b) {
            // Drawn fully opaque: the see-through parts are cut out by the window's shape, not by
            // alpha.
            if (!backPicture.Empty()) Blit(b, OpaqueCopy(backPicture), 0, 0, b.width, b.height);
        };
        form.Place(background, 0, 0, 320, 140);
        label.SetWrap(true);
        label.SetName("TextLabel");
        form.Place(label, 24, 16, 272, 20);
        edit.SetName("TextEdit");
        edit.SetFont(inputFont);
        edit.SetBackground(inputColor);
        edit.SetVisible(false);
        form.Place(edit, 24, 60, 272, 21);
        for (int i = 0; i < 3; ++i) {
            TMyButton& b = buttons[i];
            b.tag = i + 1;
            b.box.SetName("MessageButton" + std::to_string(i + 1));
            b.OnClick = [this](TMyButton& who) { Choose(&who); };
            form.Place(b.box, 0, 0, 80, 25);
        }
        // The default background is 320 x 140. SetButtons resizes every button to its normal
        // picture, 80 x 25 by default.
        SetBackground(DefaultBackground());
        SetButtons(DefaultButton(0), DefaultButton(1), DefaultButton(2));
        form.OnKeyDown = [this](const TKeyEvent& k) { return KeyDown(k); };
        form.OnText = [this](const std::string& utf8) { TextInput(utf8); };
        // A close request counts as a cancel and returns 0.
        form.OnClose = [this] { tag = 0; };
    }

    void SetBackground(const TBitmap& b) {
        backPicture = b;
        // Only a bottom-left pixel with alpha 0 turns the key on. A fully opaque picture has no
        // see-through colour and gives an unshaped window.
        keyOn = !b.Empty() && (b.At(0, b.height - 1) >> 24) == 0;
        key = keyOn ? b.At(0, b.height - 1) & 0xFFFFFFu : 0;
        background.Invalidate();
    }

    void SetButtons(const TBitmap& normal, const TBitmap& hover, const TBitmap& pressed) {
        // Whether to mask is decided by the normal picture alone. Masked then takes each picture's
        // own bottom-left colour as that picture's key.
        const bool mask = !normal.Empty() && (normal.At(0, normal.height - 1) >> 24) == 0;
        const TBitmap* src[3] = {&normal, &hover, &pressed};
        for (int i = 0; i < 3; ++i) pictures[i] = mask ? Masked(*src[i]) : OpaqueCopy(*src[i]);
        for (TMyButton& b : buttons) {
            for (int i = 0; i < 3; ++i) b.images[i] = &pictures[i];
            // Buttons keep their place and take the normal picture's size; CalculatePositions
            // moves them later.
            b.box.SetBounds(b.box.Left(), b.box.Top(), normal.width, normal.height);
            b.box.Invalidate();
        }
    }

    TMyButton* FirstShown() {
        for (TMyButton& b : buttons)
            if (b.shown) return &b;
        return nullptr;
    }

    // A null button does nothing, as when Enter is pressed with no button shown.
    void Choose(TMyButton* b) {
        if (!b) return;
        tag = b->tag;
        form.SetModalResult(TModalResult::Ok);
    }

    bool KeyDown(const TKeyEvent& k) {
        if (k.key == 27) {
            tag = 0;
            form.SetModalResult(TModalResult::Cancel);
            return true;
        }
        // Enter, and Space while no field takes the typing, choose the first shown button.
        if (k.key == 13 || (k.key == 32 && !editShown)) {
            Choose(FirstShown());
            return true;
        }
        // Ctrl with a letter chooses the shown button whose access key matches, in any case. The
        // function returns true only for keys it acted on.
        if (k.modifiers & kWidgetCtrl) {
            if (k.key >= 'A' && k.key <= 'Z')
                for (TMyButton& b : buttons)
                    if (b.shown && b.shortkey && std::toupper(static_cast<unsigned char>(b.shortkey)) == k.key) {
                        Choose(&b);
                        return true;
                    }
            return false;
        }
        return false;
    }

    void TextInput(const std::string& utf8) {
        if (editShown) {
            // Typed into the field when the toolkit is not there to do it.
            if (!edit.Native()) headlessEdit += utf8;
            return;
        }
        // Only single-byte text picks a button by its access key, so typing "y" chooses a button
        // captioned "&Yes".
        if (utf8.size() != 1) return;
        const int c = std::tolower(static_cast<unsigned char>(utf8[0]));
        for (TMyButton& b : buttons)
            if (b.shown && b.shortkey && std::tolower(static_cast<unsigned char>(b.shortkey)) == c) {
                Choose(&b);
                return;
            }
    }

    // The height of the wrapped text at the label's width.
    int TextHeight(const std::string& shown, int width) {
        label.SetFont(textFont);
        label.SetText(shown);
        // The label's own measure is used when it gives one (0 or more). Otherwise the face's
        // wrapped line count is multiplied by its height, or 0 without a face.
        const int h = label.WrappedHeight(width);
        if (h >= 0) return h;
        TFontFace* f = textFont.Face();
        return f ? static_cast<int>(Text_WrapFace(shown, width, f).size()) * f->Height() : 0;
    }

    // The outline: the background except its see-through colour, and the
    // buttons, the text and the field over it.
    TBitmap ShapeMask(int w, int h) {
        // An empty bitmap means no shape. In the mask, opaque pixels are kept and 0 is cut out;
        // the background is sampled with the same scaling as Blit.
        if (!keyOn || backPicture.Empty()) return TBitmap();
        TBitmap mask(w, h, 0xFF000000u);
        for (int y = 0; y < h; ++y) {
            const int sy = static_cast<int>(static_cast<long long>(y) * backPicture.height / h);
            for (int x = 0; x < w; ++x) {
                const int sx = static_cast<int>(static_cast<long long>(x) * backPicture.width / w);
                if ((backPicture.At(sx, sy) & 0xFFFFFFu) == key) mask.At(x, y) = 0;
            }
        }
        // Forces whole rectangles back to opaque, so no button, label or field is ever cut by the
        // key colour.
        auto keep = [&](int l, int t, int ww, int hh) {
            for (int y = std::max(0, t); y < std::min(h, t + hh); ++y)
                for (int x = std::max(0, l); x < std::min(w, l + ww); ++x) mask.At(x, y) = 0xFF000000u;
        };
        for (TMyButton& b : buttons)
            if (b.shown) keep(b.box.Left(), b.box.Top(), b.box.Width(), b.box.Height());
        keep(label.Left(), label.Top(), label.Width(), label.Height());
        if (editShown) keep(edit.Left(), edit.Top(), edit.Width(), edit.Height());
        return mask;
    }

    void CalculatePositions() {
        // 1024 x 768 holds when Screen_Size does not fill the values in.
        int sw = 1024, sh = 768;
        Screen_Size(sw, sh);
        RMessageLayoutIn in;
        in.fixedLeft = fixedleft, in.fixedTop = fixedtop;
        // A fixed size is at most the screen's: a larger box could not be
        // seen whole, and its pictures would take memory without bound.
        in.fixedWidth = std::min(fixedwidth, std::max(1, sw)), in.fixedHeight = std::min(fixedheight, std::max(1, sh));
        in.backgroundWidth = backPicture.width;
        in.buttonWidth = buttons[0].box.Width(), in.buttonHeight = buttons[0].box.Height();
        in.editShown = editShown;
        TFontFace* ef = inputFont.Face();
        // The font's height plus 8. Without a face, 13 + 8 = 21, the field's first height.
        in.editHeight = (ef ? ef->Height() : 13) + 8;
        in.screenWidth = sw, in.screenHeight = sh;
        // The label is measured at the width the layout will give it, so the box's height follows
        // the wrapped text.
        const int cw = in.fixedWidth >= 1 ? in.fixedWidth : in.backgroundWidth;
        // A blank after the text, as the label wraps it.
        const std::string shown = Charset_Apply(text, charsets[0]) + " ";
        in.labelHeight = TextHeight(shown, Message_LabelWidth(cw));
        const RMessageLayout l = Message_CalculatePositions(in);
        form.SetClientSize(l.clientWidth, l.clientHeight);
        background.SetBounds(0, 0, l.clientWidth, l.clientHeight);
        // Kept at least 1 pixel each way.
        label.SetBounds(l.labelLeft, l.labelTop, std::max(1, l.labelWidth), std::max(1, in.labelHeight));
        for (int i = 0; i < 3; ++i)
            buttons[i].box.SetBounds(l.buttonLeft[i], l.buttonTop, buttons[i].box.Width(), buttons[i].box.Height());
        edit.SetBounds(l.editLeft, l.editTop, l.editWidth, in.editHeight);
        edit.SetVisible(editShown);
        form.SetPosition(l.formLeft, l.formTop);
        // Set on every layout; the mask is empty when there is no see-through colour.
        form.SetShape(ShapeMask(l.clientWidth, l.clientHeight));
        background.Invalidate();
    }

    void Prepare(const std::string& t) {
        // Clearing the tag makes a box closed without a choice answer 0.
        tag = 0;
        text = t;
    }
};

TMessageForm& Form() {
    // Made on first use and kept for the run, so every setting lasts across calls.
    static std::unique_ptr<TMessageForm> f = std::make_unique<TMessageForm>();
    return *f;
}

void Report(const std::string& text) { Dialog_ReportLine(text); }

}  // namespace

// Takes the last "&" that is not the final character. "Save &As" gives 'A'; "Yes&" and captions
// under 2 characters give 0.
char Message_AccessKey(const std::string& caption) {
    if (caption.size() < 2) return 0;
    const std::size_t amp = caption.rfind('&', caption.size() - 2);
    return amp == std::string::npos ? 0 : caption[amp + 1];
}

// With a 320-wide background, a 13-pixel label, 25-pixel buttons and no field: height 13+25+48 =
// 86 and buttonTop 86-25-16 = 45. The buttons sit at 24, (320-80)/2 = 120 and 320-80-24 = 216. On
// a 1024 x 768 screen the box is at (352, 341).
RMessageLayout Message_CalculatePositions(const RMessageLayoutIn& in) {
    RMessageLayout l;
    l.clientWidth = in.fixedWidth >= 1 ? in.fixedWidth : in.backgroundWidth;
    l.labelWidth = Message_LabelWidth(l.clientWidth);
    if (in.fixedHeight >= 1) {
        l.clientHeight = in.fixedHeight;
    } else {
        l.clientHeight = in.labelHeight + in.buttonHeight + 48;
        if (in.editShown) l.clientHeight += in.editHeight + 16;
    }
    l.buttonTop = l.clientHeight - in.buttonHeight - 16;
    l.buttonLeft[0] = 24;
    l.buttonLeft[1] = (l.clientWidth - in.buttonWidth) / 2;
    l.buttonLeft[2] = l.clientWidth - in.buttonWidth - 24;
    l.editWidth = l.clientWidth - 48;
    // The field sits 16 pixels above the buttons.
    l.editTop = l.buttonTop - in.editHeight - 16;
    // A negative fixed position centres the box on that axis.
    l.formLeft = in.fixedLeft >= 0 ? in.fixedLeft : (in.screenWidth - l.clientWidth) / 2;
    l.formTop = in.fixedTop >= 0 ? in.fixedTop : (in.screenHeight - l.clientHeight) / 2;
    return l;
}

TWindow& Message_Form() { return Form().form; }

// Fills in the current key colour and answers whether one is in use.
bool Message_TransparentColor(uint32_t& rgb) {
    rgb = Form().key;
    return Form().keyOn;
}

// Buttons are numbered 1 to 3; any other number answers 0.
int Message_ButtonLook(int button) { return button >= 1 && button <= 3 ? Form().buttons[button - 1].Look() : 0; }

int Message_Show(const std::string& text, const std::string& caption1, const std::string& caption2,
                 const std::string& caption3) {
    TMessageForm& f = Form();
    f.Prepare(text);
    const std::string* captions[3] = {&caption1, &caption2, &caption3};
    for (int i = 0; i < 3; ++i) {
        f.buttons[i].SetText(*captions[i]);
        // An empty caption hides its button.
        f.buttons[i].Show(!captions[i]->empty());
    }
    f.editShown = false;
    f.CalculatePositions();
    if (auto scripted = Dialog_NextScriptedAnswer()) {
        Report(text);
        // A shown button's caption (without "&", any case) or its index
        // among the shown buttons.
        std::vector<TMyButton*> shown;
        std::vector<std::string> shownCaptions;
        for (TMyButton& b : f.buttons)
            if (b.shown) {
                shown.push_back(&b);
                shownCaptions.push_back(b.caption);
            }
        // Index i picks the i-th shown button. With buttons 1 and 3 shown, i = 1 gives tag 3. With
        // no match, the first shown button answers.
        if (const int i = Dialog_AnswerIndex(*scripted, shownCaptions); i >= 0)
            return shown[static_cast<std::size_t>(i)]->tag;
        TMyButton* first = f.FirstShown();
        return first ? first->tag : 0;
    }
    if (!Dialog_HaveDisplay()) {
        // Without a display the text is reported and the first shown button answers, or 0 if none
        // is shown.
        Report(text);
        TMyButton* first = f.FirstShown();
        return first ? first->tag : 0;
    }
    f.label.SetText(Charset_Apply(text, f.charsets[0]) + " ");
    f.form.ShowModal();
    return f.tag;
}

std::optional<std::string> Message_InputOrCancel(const std::string& text, const std::string& def) {
    TMessageForm& f = Form();
    f.Prepare(text);
    // Only the middle button shows, captioned "OK". Hide restores the field's state on every
    // return, including the scripted and headless ones.
    f.buttons[0].Show(false);
    f.buttons[2].Show(false);
    f.buttons[1].SetText("OK");
    f.buttons[1].Show(true);
    f.editShown = true;
    f.CalculatePositions();
    // Charset 2 converts the default into the field and the typed text back out.
    const int charset = f.charsets[2];
    struct Hide {
        TMessageForm& f;
        ~Hide() {
            f.editShown = false;
            f.edit.SetVisible(false);
        }
    } hide{f};
    // An answered box prints its line as an answered message box does.
    if (auto scripted = Dialog_NextScriptedAnswer()) {
        Report(text);
        return *scripted;
    }
    if (!Dialog_HaveDisplay()) {
        Report(text);
        return def;
    }
    f.label.SetText(Charset_Apply(text, f.charsets[0]) + " ");
    f.edit.SetText(Charset_Apply(def, charset));
    // Starts at the default. Without a native field, typed text is appended to it.
    f.headlessEdit = def;
    // Shown before ShowModal, so the field can take the focus and select the default.
    f.form.Show();
    f.edit.Focus();
    f.edit.SelectAll();
    const TModalResult r = f.form.ShowModal();
    const std::string typed = f.edit.Native() ? Charset_Revert(f.edit.Text(), charset) : f.headlessEdit;
    if (r == TModalResult::Cancel) {
        // A cancel keeps what was typed, so Message_Input can still return it.
        f.headlessEdit = typed;
        return std::nullopt;
    }
    return typed;
}

std::string Message_Input(const std::string& text, const std::string& def) {
    auto typed = Message_InputOrCancel(text, def);
    // On a cancel this is the text left in the field. The scripted and headless paths never
    // cancel.
    return typed ? *typed : Form().headlessEdit;
}

void Message_SetCaption(const std::string& text) { Form().form.SetCaption(text); }
void Message_SetBorder(bool show) { Form().form.SetBorderStyle(show ? TBorderStyle::Dialog : TBorderStyle::None); }
void Message_SetAlpha(double alpha) {
    // Alpha 0..1 becomes 0..255, rounded and clamped; 0.5 gives 128. A value of 255 turns blending
    // off.
    double a = std::nearbyint(alpha * 255);
    const int v = a < 0 ? 0 : a > 255 ? 255 : static_cast<int>(a);
    Form().form.SetAlphaBlend(v < 255, v);
}
void Message_SetBackground(const TBitmap& bitmap) {
    // An empty picture is ignored and the current one stays.
    if (!bitmap.Empty()) Form().SetBackground(bitmap);
}
void Message_SetButtonBitmaps(const TBitmap& normal, const TBitmap& hover, const TBitmap& pressed) {
    // An empty normal picture is ignored. Empty hover or pressed pictures reuse the normal one.
    if (!normal.Empty()) Form().SetButtons(normal, hover.Empty() ? normal : hover, pressed.Empty() ? normal : pressed);
}
void Message_SetTextFont(const TFontSpec& font) {
    Form().textFont = font;
    Form().label.SetFont(font);
}
void Message_SetButtonFont(const TFontSpec& font) {
    for (TMyButton& b : Form().buttons) {
        b.font = font;
        b.box.Invalidate();
    }
}
void Message_SetInputFont(const TFontSpec& font) {
    Form().inputFont = font;
    Form().edit.SetFont(font);
}
TFontSpec Message_GetTextFont() { return Form().textFont; }
TFontSpec Message_GetButtonFont() { return Form().buttons[0].font; }
TFontSpec Message_GetInputFont() { return Form().inputFont; }
void Message_SetCharset(int type, int charset) {
    // Types outside 0..2 are ignored. Type 1 is also copied into each button, which is then
    // repainted.
    if (type < 0 || type > 2) return;
    Form().charsets[type] = charset;
    if (type == 1)
        for (TMyButton& b : Form().buttons) {
            b.charset = charset;
            b.box.Invalidate();
        }
}
void Message_SetInputColor(uint32_t rgb) {
    Form().inputColor = rgb;
    Form().edit.SetBackground(rgb);
}
void Message_SetMouseColor(uint32_t rgb) {
    for (TMyButton& b : Form().buttons) b.col = rgb;
}
void Message_SetPosition(int left, int top) {
    // Applied at the next layout. A negative value centres the box again.
    Form().fixedleft = left;
    Form().fixedtop = top;
}
void Message_SetSize(int width, int height) {
    // Applied at the next layout. A value below 1 lets the background and the text decide that
    // size again.
    Form().fixedwidth = width;
    Form().fixedheight = height;
}
