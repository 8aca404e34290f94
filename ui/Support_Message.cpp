#include "ui/Support_Message.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/Support_Various.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "ui/Support_Text.h"

namespace {

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | (rgb & 0xFFFFFFu); }

void Fill(TBitmap& b, int x0, int y0, int x1, int y1, uint32_t argb) { Text_FillRect(b, x0, y0, x1, y1, argb); }

// Blends src over dst at (x, y), scaled to w x h; pixels of alpha 0 are left out.
void Blit(TBitmap& dst, const TBitmap& src, int x, int y, int w, int h) {
    if (src.Empty() || w <= 0 || h <= 0) return;
    for (int j = 0; j < h; ++j) {
        const int dy = y + j;
        if (dy < 0 || dy >= dst.height) continue;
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
            return static_cast<uint32_t>(t + (u - t) * y / std::max(1, h - 1));
        };
        const uint32_t c = 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
        for (int x = 0; x < w; ++x) b.At(x, y) = c;
    }
    for (int x = 0; x < w; ++x) b.At(x, 0) = b.At(x, h - 1) = frame;
    for (int y = 0; y < h; ++y) b.At(0, y) = b.At(w - 1, y) = frame;
    return b;
}

// The box's own pictures: a dark panel and three grey buttons.
TBitmap DefaultBackground() { return Gradient(320, 140, 0xFF4A4A5A, 0xFF1E1E28, 0xFF8C8CA0); }
TBitmap DefaultButton(int look) {
    static const uint32_t tops[] = {0xFF6E6E82, 0xFF8A8AA4, 0xFF3C3C4C};
    static const uint32_t bottoms[] = {0xFF3C3C4C, 0xFF5A5A70, 0xFF6E6E82};
    return Gradient(80, 25, tops[look], bottoms[look], 0xFFB4B4C8);
}

// A picture with the colour of its own bottom-left pixel left out.
TBitmap Masked(const TBitmap& b) {
    TBitmap out = b;
    if (out.Empty()) return out;
    const uint32_t key = out.At(0, out.height - 1) & 0xFFFFFFu;
    for (uint32_t& p : out.pixels) p = (p & 0xFFFFFFu) == key ? 0 : (p | 0xFF000000u);
    return out;
}

TBitmap OpaqueCopy(const TBitmap& b) {
    TBitmap out = b;
    for (uint32_t& p : out.pixels) p |= 0xFF000000u;
    return out;
}

class TMessageText : public TControl {
public:
    std::string text;
    TFontSpec font{"MS Sans Serif", 8, false, false, 0xFFFFFF};
    std::vector<std::string> lines;
    // Wraps the text to the width and takes the height of the lines.
    void Wrap(int w) {
        width = w;
        TFontFace* f = font.Face();
        lines = Text_WrapFace(text, w, f);
        height = f ? static_cast<int>(lines.size()) * f->Height() : 0;
    }
    void Paint(TBitmap& buf) override {
        TFontFace* f = font.Face();
        if (!f) return;
        int y = top;
        for (const std::string& line : lines) {
            f->DrawText(buf, left, y, line, font.color, 255, left, top, left + width, top + height);
            y += f->Height();
        }
    }
};

class TMessageEdit : public TControl {
public:
    std::string text;
    bool allSelected = false;
    TFontSpec font{"MS Sans Serif", 8, false, false, 0xFFFFFF};
    uint32_t color = 0x3C3C3C;
    void Type(const std::string& utf8) {
        if (allSelected) text.clear();
        allSelected = false;
        text += utf8;
        Invalidate();
    }
    void Backspace() {
        if (allSelected) {
            text.clear();
        } else {
            while (!text.empty()) {
                const unsigned char c = static_cast<unsigned char>(text.back());
                text.pop_back();
                if ((c & 0xC0) != 0x80) break;
            }
        }
        allSelected = false;
        Invalidate();
    }
    void Paint(TBitmap& buf) override {
        Fill(buf, left, top, left + width, top + height, Opaque(color));
        TFontFace* f = font.Face();
        if (!f) return;
        const int ty = top + (height - f->Height()) / 2;
        const int tw = f->TextWidth(text);
        if (allSelected && !text.empty()) Fill(buf, left + 3, ty, left + 3 + tw, ty + f->Height(), 0xFF3399FF);
        int x = f->DrawText(buf, left + 3, ty, text, font.color, 255, left, top, left + width, top + height);
        Fill(buf, x + 1, ty, x + 2, ty + f->Height(), Opaque(font.color));
    }
};

// A text label drawn as a picture button.
class TMyButton : public TButton {
public:
    const TBitmap* images[3] = {nullptr, nullptr, nullptr};
    uint32_t col = 0xFFFFFF;  // text colour while the mouse is over it
    char shortkey = 0;
    int tag = 0;

    void SetText(const std::string& text) {
        caption = text;
        shortkey = Message_AccessKey(text);
        Invalidate();
    }
    void Paint(TBitmap& buf) override {
        const TBitmap* pic = images[Pressed() ? 2 : Hovered() ? 1 : 0];
        if (pic) Blit(buf, *pic, left, top, width, height);
        TFontFace* f = font.Face();
        if (!f) return;
        int mark = -1;
        const std::string shown = Form_StripAccessKey(caption, &mark);
        const uint32_t rgb = Hovered() ? col : font.color;
        const int th = f->Height();
        const int x = left + (width - f->TextWidth(shown)) / 2;
        const int y = top + (height - th) / 2;
        f->DrawText(buf, x, y, shown, rgb, 255, left, top, left + width, top + (height + th) / 2 + 1);
        if (mark >= 0) {
            std::size_t end = static_cast<std::size_t>(mark);
            Font_NextCodepoint(shown, end);
            const int ux = x + f->TextWidth(std::string_view(shown).substr(0, static_cast<std::size_t>(mark)));
            const int uw = f->TextWidth(std::string_view(shown).substr(static_cast<std::size_t>(mark), end - mark));
            const int uy = y + f->Ascent() + 1;
            if (uy < top + height) Fill(buf, ux, uy, ux + uw, uy + 1, Opaque(rgb));
        }
    }
};

struct TMessageForm {
    TForm form;
    TImage* background = nullptr;
    TMessageText* label = nullptr;
    TMessageEdit* edit = nullptr;
    TMyButton* buttons[3] = {};
    TBitmap backPicture;
    TBitmap pictures[3];
    int fixedleft = -1, fixedtop = -1, fixedwidth = -1, fixedheight = -1;
    int charsets[3] = {1, 1, 1};
    int tag = 0;

    TMessageForm() {
        form.SetBorderStyle(TBorderStyle::None);
        background = &form.Add<TImage>();
        background->stretch = true;
        label = &form.Add<TMessageText>();
        edit = &form.Add<TMessageEdit>();
        edit->visible = false;
        for (int i = 0; i < 3; ++i) {
            TMyButton& b = form.Add<TMyButton>();
            b.tag = i + 1;
            b.font = TFontSpec{"MS Sans Serif", 8, true, false, 0xFFFFFF};
            b.modalResult = TModalResult::Ok;
            b.OnClick = [this, i] { tag = i + 1; };
            buttons[i] = &b;
        }
        SetBackground(DefaultBackground());
        SetButtons(DefaultButton(0), DefaultButton(1), DefaultButton(2));
        form.OnKeyDown = [this](int key, unsigned mods) { return KeyDown(key, mods); };
        form.OnTextInput = [this](const std::string& utf8) { TextInput(utf8); };
    }

    void SetBackground(const TBitmap& b) {
        backPicture = b;
        background->SetPicture(OpaqueCopy(b));
        const bool key = !b.Empty() && (b.At(0, b.height - 1) >> 24) == 0;
        form.SetTransparentColor(key, key ? b.At(0, b.height - 1) & 0xFFFFFFu : 0);
    }

    void SetButtons(const TBitmap& normal, const TBitmap& hover, const TBitmap& pressed) {
        const bool mask = !normal.Empty() && (normal.At(0, normal.height - 1) >> 24) == 0;
        const TBitmap* src[3] = {&normal, &hover, &pressed};
        for (int i = 0; i < 3; ++i) pictures[i] = mask ? Masked(*src[i]) : OpaqueCopy(*src[i]);
        for (TMyButton* b : buttons) {
            for (int i = 0; i < 3; ++i) b->images[i] = &pictures[i];
            b->width = normal.width;
            b->height = normal.height;
        }
    }

    TMyButton* FirstShown() const {
        for (TMyButton* b : buttons)
            if (b->visible) return b;
        return nullptr;
    }

    void Choose(TMyButton* b) {
        if (!b) return;
        tag = b->tag;
        form.SetModalResult(TModalResult::Ok);
    }

    bool KeyDown(int key, unsigned mods) {
        if (key == SDLK_ESCAPE) {
            tag = 0;
            form.SetModalResult(TModalResult::Cancel);
            return true;
        }
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER || (key == SDLK_SPACE && !edit->visible)) {
            Choose(FirstShown());
            return true;
        }
        if (mods & KMOD_CTRL) {
            if (key > 0 && key < 128)
                for (TMyButton* b : buttons)
                    if (b->visible && b->shortkey &&
                        std::toupper(static_cast<unsigned char>(b->shortkey)) == std::toupper(key)) {
                        Choose(b);
                        return true;
                    }
            return false;
        }
        if (key == SDLK_BACKSPACE && edit->visible) {
            edit->Backspace();
            return true;
        }
        return false;
    }

    void TextInput(const std::string& utf8) {
        if (edit->visible) {
            edit->Type(utf8);
            return;
        }
        if (utf8.size() != 1) return;
        const int c = std::tolower(static_cast<unsigned char>(utf8[0]));
        for (TMyButton* b : buttons)
            if (b->visible && b->shortkey && std::tolower(static_cast<unsigned char>(b->shortkey)) == c) {
                Choose(b);
                return;
            }
    }

    void CalculatePositions() {
        int sw = 1024, sh = 768;
        Screen_Size(sw, sh);
        RMessageLayoutIn in;
        in.fixedLeft = fixedleft, in.fixedTop = fixedtop;
        in.fixedWidth = fixedwidth, in.fixedHeight = fixedheight;
        in.backgroundWidth = backPicture.width;
        in.buttonWidth = buttons[0]->width, in.buttonHeight = buttons[0]->height;
        in.editShown = edit->visible;
        TFontFace* ef = edit->font.Face();
        in.editHeight = (ef ? ef->Height() : 13) + 8;
        in.screenWidth = sw, in.screenHeight = sh;
        const int cw = in.fixedWidth >= 1 ? in.fixedWidth : in.backgroundWidth;
        label->text += " ";
        label->Wrap(Message_LabelWidth(cw));
        in.labelHeight = label->height;
        const RMessageLayout l = Message_CalculatePositions(in);
        form.SetClientSize(l.clientWidth, l.clientHeight);
        background->SetBounds(0, 0, l.clientWidth, l.clientHeight);
        label->left = l.labelLeft, label->top = l.labelTop;
        for (int i = 0; i < 3; ++i) {
            buttons[i]->left = l.buttonLeft[i];
            buttons[i]->top = l.buttonTop;
        }
        edit->SetBounds(l.editLeft, l.editTop, l.editWidth, in.editHeight);
        form.SetPosition(l.formLeft, l.formTop);
        form.Invalidate();
    }

    void Prepare(const std::string& text) {
        tag = 0;
        label->text = text;
    }
};

TMessageForm& Form() {
    static std::unique_ptr<TMessageForm> f = std::make_unique<TMessageForm>();
    return *f;
}

void Report(const std::string& text) {
    std::fprintf(stderr, "runner: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

char Message_AccessKey(const std::string& caption) {
    if (caption.size() < 2) return 0;
    const std::size_t amp = caption.rfind('&', caption.size() - 2);
    return amp == std::string::npos ? 0 : caption[amp + 1];
}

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
    l.editTop = l.buttonTop - in.editHeight - 16;
    l.formLeft = in.fixedLeft >= 0 ? in.fixedLeft : (in.screenWidth - l.clientWidth) / 2;
    l.formTop = in.fixedTop >= 0 ? in.fixedTop : (in.screenHeight - l.clientHeight) / 2;
    return l;
}

TForm& Message_Form() { return Form().form; }

int Message_Show(const std::string& text, const std::string& caption1, const std::string& caption2,
                 const std::string& caption3) {
    TMessageForm& f = Form();
    f.Prepare(text);
    const std::string* captions[3] = {&caption1, &caption2, &caption3};
    for (int i = 0; i < 3; ++i) {
        f.buttons[i]->SetText(*captions[i]);
        f.buttons[i]->visible = !captions[i]->empty();
        f.buttons[i]->isDefault = false;
    }
    if (TMyButton* first = f.FirstShown()) first->isDefault = true;
    f.edit->visible = false;
    f.CalculatePositions();
    const bool display = Dialog_HaveDisplay();
    if (!display) Report(text);
    f.form.ShowModal();
    // Headless and unscripted, the form answers with its default button
    // without clicking it.
    if (!display && f.tag == 0 && f.form.ModalResult() == TModalResult::Ok)
        if (TMyButton* first = f.FirstShown()) f.tag = first->tag;
    return f.tag;
}

std::optional<std::string> Message_InputOrCancel(const std::string& text, const std::string& def) {
    TMessageForm& f = Form();
    f.Prepare(text);
    f.buttons[0]->visible = f.buttons[2]->visible = false;
    f.buttons[1]->SetText("OK");
    f.buttons[1]->visible = true;
    f.edit->visible = true;
    f.edit->text = def;
    f.edit->allSelected = true;
    f.CalculatePositions();
    if (auto scripted = Dialog_NextScriptedAnswer()) {
        f.edit->text = *scripted;
        f.edit->visible = false;
        return *scripted;
    }
    if (!Dialog_HaveDisplay()) {
        Report(text);
        f.edit->visible = false;
        return def;
    }
    f.form.RunModalLoop();
    f.edit->visible = false;
    if (f.form.ModalResult() == TModalResult::Cancel) return std::nullopt;
    return f.edit->text;
}

std::string Message_Input(const std::string& text, const std::string& def) {
    auto typed = Message_InputOrCancel(text, def);
    return typed ? *typed : Form().edit->text;
}

void Message_SetCaption(const std::string& text) { Form().form.SetCaption(text); }
void Message_SetBorder(bool show) { Form().form.SetBorderStyle(show ? TBorderStyle::Dialog : TBorderStyle::None); }
void Message_SetAlpha(double alpha) {
    double a = std::nearbyint(alpha * 255);
    const int v = a < 0 ? 0 : a > 255 ? 255 : static_cast<int>(a);
    Form().form.SetAlphaBlend(v < 255, v);
}
void Message_SetBackground(const TBitmap& bitmap) {
    if (!bitmap.Empty()) Form().SetBackground(bitmap);
}
void Message_SetButtonBitmaps(const TBitmap& normal, const TBitmap& hover, const TBitmap& pressed) {
    if (!normal.Empty()) Form().SetButtons(normal, hover.Empty() ? normal : hover, pressed.Empty() ? normal : pressed);
}
void Message_SetTextFont(const TFontSpec& font) { Form().label->font = font; }
void Message_SetButtonFont(const TFontSpec& font) {
    for (TMyButton* b : Form().buttons) b->font = font;
}
void Message_SetInputFont(const TFontSpec& font) { Form().edit->font = font; }
TFontSpec Message_GetTextFont() { return Form().label->font; }
TFontSpec Message_GetButtonFont() { return Form().buttons[0]->font; }
TFontSpec Message_GetInputFont() { return Form().edit->font; }
void Message_SetCharset(int type, int charset) {
    if (type >= 0 && type <= 2) Form().charsets[type] = charset;
}
void Message_SetInputColor(uint32_t rgb) { Form().edit->color = rgb; }
void Message_SetMouseColor(uint32_t rgb) {
    for (TMyButton* b : Form().buttons) b->col = rgb;
}
void Message_SetPosition(int left, int top) {
    Form().fixedleft = left;
    Form().fixedtop = top;
}
void Message_SetSize(int width, int height) {
    Form().fixedwidth = width;
    Form().fixedheight = height;
}
