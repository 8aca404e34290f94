// Forms and their controls, painted into the buffer and driven by synthetic
// SDL events on the offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/Platform_Dialog.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Form.h"
#include "platform/Platform_System.h"

namespace {

// The form background colour that the ink checks count against.
constexpr uint32_t kBack = 0xF0F0F0;

// Counts the pixels in [x0,x1)×[y0,y1) whose RGB differs from rgb, with alpha masked off.
int CountNot(const TBitmap& b, int x0, int y0, int x1, int y1, uint32_t rgb) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (b.At(x, y) & 0xFFFFFF) != rgb;
    return n;
}

// Queues an SDL event for the form's window. Nothing is handled until ProcessMessages or a modal
// loop pumps the queue. Presses and releases use the left button.
void PushMouse(TForm& f, Uint32 type, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    if (type == SDL_MOUSEMOTION) {
        ev.motion.windowID = f.WindowId();
        ev.motion.x = x;
        ev.motion.y = y;
    } else {
        ev.button.windowID = f.WindowId();
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.button.x = x;
        ev.button.y = y;
    }
    SDL_PushEvent(&ev);
}

// The motion comes first so the form knows which control is under the pointer before the press and
// release at the same point.
void ClickAt(TForm& f, int x, int y) {
    PushMouse(f, SDL_MOUSEMOTION, x, y);
    PushMouse(f, SDL_MOUSEBUTTONDOWN, x, y);
    PushMouse(f, SDL_MOUSEBUTTONUP, x, y);
}

void PushKey(TForm& f, SDL_Keycode key, Uint16 mods = 0) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = f.WindowId();
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = key;
    ev.key.keysym.mod = mods;
    SDL_PushEvent(&ev);
}

TEST(Form, LabelAndButtonPaintAndAClickReachesTheHandler) {
    TForm form;
    form.SetCaption("Test");
    form.SetBorderStyle(TBorderStyle::Dialog);
    form.SetClientSize(200, 100);
    TLabel& label = form.Add<TLabel>();
    label.SetBounds(10, 10, 120, 20);
    label.SetCaption("Hello world");
    TButton& button = form.Add<TButton>();
    button.SetBounds(10, 50, 75, 25);
    button.caption = "&Click";
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    form.Show();
    ASSERT_NE(form.Window(), nullptr);

    form.Render();
    const TBitmap& buf = form.Buffer();
    ASSERT_EQ(buf.width, 200);
    ASSERT_EQ(buf.height, 100);
    // The label covers 10..130 × 10..30, and its caption must leave at least 30 ink pixels there.
    EXPECT_GT(CountNot(buf, 10, 10, 130, 30, kBack), 30);  // text ink in the label
    EXPECT_EQ(CountNot(buf, 140, 0, 200, 45, kBack), 0);   // nothing beside it
    EXPECT_EQ(CountNot(buf, 100, 50, 200, 100, kBack), 0);
    // (10,50) is the button's top-left corner, where its frame is drawn.
    EXPECT_NE(buf.At(10, 50) & 0xFFFFFF, kBack);  // the button's frame
    // The access key is underlined: the same caption without "&" looks different.
    TBitmap with = buf;
    button.caption = "Click";
    form.Render();
    // The underline under the access key is the only difference between the two captions.
    EXPECT_NE(with.pixels, form.Buffer().pixels);
    button.caption = "&Click";

    // (40,60) lies inside the button, which covers 10..85 × 50..75.
    ClickAt(form, 40, 60);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // A release outside the button is no click; a click on the label is none.
    PushMouse(form, SDL_MOUSEBUTTONDOWN, 40, 60);
    PushMouse(form, SDL_MOUSEMOTION, 150, 90);
    PushMouse(form, SDL_MOUSEBUTTONUP, 150, 90);
    // (20,15) is on the label, which has no click handler.
    ClickAt(form, 20, 15);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // Events of another window do not reach the form.
    SDL_Event other{};
    other.type = SDL_MOUSEBUTTONDOWN;
    // Adding 100 gives an id that is not the form's window.
    other.button.windowID = form.WindowId() + 100;
    other.button.button = SDL_BUTTON_LEFT;
    other.button.x = 40;
    other.button.y = 60;
    SDL_PushEvent(&other);
    other.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&other);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // Keys: the access key (with or without Alt), Enter for the default button.
    PushKey(form, SDLK_c, KMOD_LALT);
    PushKey(form, SDLK_c);
    Application().ProcessMessages();
    // Alt+C and plain C each fire the access key, which raises the count from 1 to 3.
    EXPECT_EQ(clicks, 3);
    button.isDefault = true;
    // With no control focused, Enter goes to the default button.
    form.SetFocus(nullptr);
    PushKey(form, SDLK_RETURN);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 4);
    button.enabled = false;
    PushKey(form, SDLK_RETURN);
    Application().ProcessMessages();
    EXPECT_EQ(clicks, 4);
}

TEST(Form, LabelAlignmentAndTransparency) {
    TForm form;
    form.SetClientSize(300, 60);
    TLabel& l = form.Add<TLabel>();
    l.SetBounds(0, 0, 300, 60);
    l.alignment = TAlignment::Right;
    l.centerVertically = true;
    l.font.color = 0xFF0000;
    l.SetCaption("Loading");
    form.Render();
    const TBitmap& b = form.Buffer();
    // Right alignment keeps all ink in the right half, at x ≥ 150.
    EXPECT_EQ(CountNot(b, 0, 0, 150, 60, kBack), 0);  // all ink on the right
    EXPECT_GT(CountNot(b, 200, 15, 300, 45, kBack), 20);
    // Centring a single line in the 60-pixel height leaves the top 12 rows empty.
    EXPECT_EQ(CountNot(b, 0, 0, 300, 12, kBack), 0);  // centred vertically
    bool red = false;
    // Red is tested loosely, because antialiased edges blend with the background.
    for (uint32_t p : b.pixels) red |= ((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 60 && (p & 255) < 60;
    EXPECT_TRUE(red);
    l.transparent = false;
    l.color = 0x00FF00;
    form.Render();
    // An opaque label fills its whole rectangle with its own colour.
    EXPECT_EQ(form.Buffer().At(5, 5) & 0xFFFFFF, 0x00FF00u);
}

TEST(Form, ImagesStretchOrCutAtNaturalSize) {
    TForm form;
    form.SetClientSize(40, 20);
    form.SetColor(0x000000);
    TBitmap red(4, 4, 0xFFFF0000u);
    TImage& natural = form.Add<TImage>();
    // At natural size, a 4×4 picture in an 8×3 control shows only its top-left 4×3; the rest stays
    // the form colour.
    natural.SetBounds(0, 0, 8, 3);  // cut: 4 wide, 3 high
    natural.SetPicture(red);
    TImage& stretched = form.Add<TImage>();
    stretched.stretch = true;
    stretched.SetBounds(20, 0, 8, 8);
    stretched.SetPicture(red);
    TImage& sized = form.Add<TImage>();
    sized.autoSize = true;
    // With autoSize, the control takes the picture's 5×2 size when the picture is set.
    sized.SetPicture(TBitmap(5, 2, 0xFF00FF00u));
    sized.left = 30;
    sized.top = 10;
    EXPECT_EQ(sized.width, 5);
    EXPECT_EQ(sized.height, 2);
    form.Render();
    const TBitmap& b = form.Buffer();
    EXPECT_EQ(CountNot(b, 0, 0, 4, 3, 0xFF0000), 0);
    EXPECT_EQ(CountNot(b, 4, 0, 20, 20, 0x000000), 0);
    EXPECT_EQ(CountNot(b, 0, 3, 4, 20, 0x000000), 0);
    EXPECT_EQ(CountNot(b, 20, 0, 28, 8, 0xFF0000), 0);
    EXPECT_EQ(CountNot(b, 30, 10, 35, 12, 0x00FF00), 0);
    // x = 35 is just past the 5-wide image that starts at 30.
    EXPECT_EQ(b.At(35, 10) & 0xFFFFFF, 0u);
    // An image larger than the form is clipped.
    natural.SetBounds(-5, -5, 100, 100);
    natural.SetPicture(TBitmap(100, 100, 0xFF0000FFu));
    form.Render();
    // Negative bounds and a size past the form are clipped, so pixel (0,0) shows the picture.
    EXPECT_EQ(form.Buffer().At(0, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(Form, MemoScrollsSelectsAndCopies) {
    ASSERT_TRUE(Application().InitVideo());
    TForm form;
    form.SetClientSize(300, 200);
    TMemo& memo = form.Add<TMemo>();
    memo.SetBounds(8, 8, 280, 180);
    for (int i = 0; i < 100; ++i) memo.Append("line " + std::to_string(i));
    int vis = memo.VisibleLines();
    ASSERT_GT(vis, 3);
    ASSERT_LT(vis, 100);
    memo.ScrollToEnd();
    // After ScrollToEnd the last line sits at the bottom, so the top line is 100 − vis.
    EXPECT_EQ(memo.TopLine(), 100 - vis);
    // A negative top line is clamped to 0.
    memo.SetTopLine(-4);
    EXPECT_EQ(memo.TopLine(), 0);
    form.Render();
    EXPECT_GT(CountNot(form.Buffer(), 10, 10, 100, 30, 0xFFFFFF), 20);

    form.Show();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = form.WindowId();
    // Two notches down move the top line from 0 to 6, three lines per notch.
    wheel.wheel.y = -2;
    // The pointer is moved over the memo first so that the wheel event goes to it.
    PushMouse(form, SDL_MOUSEMOTION, 50, 50);
    SDL_PushEvent(&wheel);
    Application().ProcessMessages();
    EXPECT_EQ(memo.TopLine(), 6);
    // The bar's lower arrow and the track below the thumb.
    ClickAt(form, 8 + 280 - 5, 8 + 180 - 5);
    Application().ProcessMessages();
    EXPECT_EQ(memo.TopLine(), 7);
    // 25 pixels higher lies the track below the thumb, and a click there scrolls a page of vis
    // lines.
    ClickAt(form, 8 + 280 - 5, 8 + 180 - 30);
    Application().ProcessMessages();
    EXPECT_EQ(memo.TopLine(), 7 + vis);

    EXPECT_FALSE(memo.CopyToClipboard());  // nothing selected
    // The click gives the memo focus, so Ctrl+A and Ctrl+C reach it.
    ClickAt(form, 50, 50);                 // focus
    PushKey(form, SDLK_a, KMOD_LCTRL);
    PushKey(form, SDLK_c, KMOD_LCTRL);
    Application().ProcessMessages();
    EXPECT_TRUE(memo.Selected());
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip), memo.Text());
    SDL_free(clip);
    // Lines are joined with '\n', and the text ends with one as well.
    EXPECT_EQ(memo.Text().substr(0, 14), "line 0\nline 1\n");
    memo.Clear();
    EXPECT_TRUE(memo.Lines().empty());
    EXPECT_EQ(memo.TopLine(), 0);
}

TEST(Form, ModalLoopReturnsTheClickedButtonsResult) {
    TForm form;
    form.SetClientSize(200, 60);
    TButton& abort = form.Add<TButton>();
    abort.SetBounds(8, 8, 75, 25);
    abort.caption = "&Abort";
    abort.modalResult = TModalResult::Abort;
    abort.isDefault = true;
    TButton& ignore = form.Add<TButton>();
    ignore.SetBounds(96, 8, 75, 25);
    ignore.caption = "&Ignore";
    ignore.modalResult = TModalResult::Ignore;
    TTimer clicker(
        20, [&] { ClickAt(form, 120, 20); }, true);
    // oneShot stops the timer after it fires once, so a later modal loop is not clicked again.
    clicker.oneShot = true;
    EXPECT_EQ(form.RunModalLoop(), TModalResult::Ignore);
    EXPECT_FALSE(form.Visible());

    auto windowEvent = [&](uint8_t kind) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = form.WindowId();
        ev.window.event = kind;
        SDL_PushEvent(&ev);
    };
    // Closing the window counts as Cancel.
    TTimer closer(
        20, [&] { windowEvent(SDL_WINDOWEVENT_CLOSE); }, true);
    closer.oneShot = true;
    EXPECT_EQ(form.RunModalLoop(), TModalResult::Cancel);

    // Losing the focus reaches OnDeactivate (a popup menu cancels there).
    form.OnDeactivate = [&] { form.SetModalResult(TModalResult::Cancel); };
    TTimer blur(
        20, [&] { windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); }, true);
    blur.oneShot = true;
    EXPECT_EQ(form.RunModalLoop(), TModalResult::Cancel);
    form.OnDeactivate = nullptr;

    if (Dialog_HaveDisplay()) GTEST_SKIP() << "the rest is headless";
    // Headless ShowModal does not wait: scripted answers by caption or index, else the default.
    ::setenv("RUNNER_DIALOG_ANSWERS", "IGNORE,0,7", 1);
    EXPECT_EQ(form.ShowModal(), TModalResult::Ignore);
    EXPECT_EQ(form.ShowModal(), TModalResult::Abort);
    ignore.isDefault = true;
    abort.isDefault = false;
    // 7 names no button, so the default, now Ignore, is taken.
    EXPECT_EQ(form.ShowModal(), TModalResult::Ignore);  // 7 is no button
    ignore.visible = false;
    abort.isDefault = false;
    ignore.isDefault = false;
    // The answers are used up and no button is default, so the result is Cancel.
    EXPECT_EQ(form.ShowModal(), TModalResult::Cancel);
    ::unsetenv("RUNNER_DIALOG_ANSWERS");
}

// A popup closes with Cancel on a press outside its client area (where the
// captured mouse reports presses on other windows); a press inside on no
// control, or outside a form that is no popup, closes nothing.
TEST(Form, PopupClosesOnAPressOutside) {
    struct {
        bool popup;
        int x, y;
        TModalResult result;
    } cases[] = {
        {true, -5, 10, TModalResult::Cancel},  {true, 30, 200, TModalResult::Cancel},
        {true, 100, 10, TModalResult::Cancel}, {true, 50, 40, TModalResult::Ok},
        {false, -5, 10, TModalResult::Ok},
    };
    for (const auto& c : cases) {
        TForm form;
        form.SetBorderStyle(TBorderStyle::None);
        form.SetPopup(c.popup);
        form.SetClientSize(100, 60);
        TButton& item = form.Add<TButton>();
        item.SetBounds(0, 0, 100, 20);
        item.caption = "item";
        item.modalResult = TModalResult::Ok;
        // Called without the third argument, this timer waits until press enables it. It clicks
        // the item only if the popup is still open, and Ok means it stayed open.
        TTimer choose(20, [&] { ClickAt(form, 10, 10); });  // the item, when still open
        choose.oneShot = true;
        TTimer press(
            20,
            [&] {
                // (-5,10) is left of the client area, (30,200) below it and (100,10) just past its
                // 100-pixel right edge. (50,40) is inside but under no control, since the item
                // covers only rows 0..19.
                PushMouse(form, SDL_MOUSEBUTTONDOWN, c.x, c.y);
                PushMouse(form, SDL_MOUSEBUTTONUP, c.x, c.y);
                choose.SetEnabled(true);
            },
            true);
        press.oneShot = true;
        EXPECT_EQ(form.RunModalLoop(), c.result) << c.popup << " " << c.x << "," << c.y;
    }
}

TEST(Form, HintAppearsAfterTheMouseRestsAndGoesOnClick) {
    TForm form;
    form.SetClientSize(200, 100);
    TButton& b = form.Add<TButton>();
    b.SetBounds(10, 10, 75, 25);
    b.caption = "&Copy";
    b.hint = "Copy the error messages to the clipboard";
    b.showHint = true;
    TButton& quiet = form.Add<TButton>();
    quiet.SetBounds(100, 10, 75, 25);
    quiet.hint = "not shown";
    form.Show();
    // Lets a real display's own enter and motion events arrive first, so they cannot move the
    // pointer later.
    for (int i = 0; i < 3; ++i) Application().WaitMessages(30);  // a real display's own enter and motion events
    auto hintPixels = [&] {
        form.Render();
        int n = 0;
        // The hint is detected by counting pixels of its fill colour in the rendered buffer.
        for (uint32_t p : form.Buffer().pixels) n += (p & 0xFFFFFF) == 0xFFFFE1;
        return n;
    };
    PushMouse(form, SDL_MOUSEMOTION, 20, 20);
    Application().ProcessMessages();
    // The hint waits for the pointer to rest, so it does not appear on the first motion.
    EXPECT_EQ(form.HintControl(), nullptr);  // not yet
    long long start = System_MonotonicMicroseconds();
    while (!form.HintControl() && System_MonotonicMicroseconds() - start < 3000000) Application().WaitMessages(100);
    EXPECT_EQ(form.HintControl(), &b);
    EXPECT_GT(hintPixels(), 100);
    // A press hides the hint at once.
    PushMouse(form, SDL_MOUSEBUTTONDOWN, 20, 20);
    Application().ProcessMessages();
    EXPECT_EQ(form.HintControl(), nullptr);
    EXPECT_EQ(hintPixels(), 0);
    // A control without showHint never shows one.
    PushMouse(form, SDL_MOUSEMOTION, 120, 20);
    Application().ProcessMessages();
    // Waits past the hint delay, so a hint would have appeared by now if quiet could show one.
    System_SleepMilliseconds(TForm::kHintDelayMs + 50);
    Application().ProcessMessages();
    EXPECT_EQ(form.HintControl(), nullptr);
}

TEST(Form, PropertiesAndCentring) {
    TForm form;
    form.SetClientSize(0, 0);
    // A zero client size is raised to 1.
    EXPECT_EQ(form.ClientWidth(), 1);
    form.SetClientSize(100, 50);
    form.CenterOnScreen();
    int sw, sh;
    Screen_Size(sw, sh);
    // Centring places the form at (sw − 100) / 2 and (sh − 50) / 2.
    EXPECT_EQ(form.Left(), (sw - 100) / 2);
    EXPECT_EQ(form.Top(), (sh - 50) / 2);
    form.SetBorderStyle(TBorderStyle::None);
    form.SetAlphaBlend(true, 254);  // the offscreen driver has no opacity: ignored
    form.SetTransparentColor(true, 0x123456);
    form.SetCursor(TCursor::HourGlass);
    form.Show();
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.AlphaBlend());
    EXPECT_EQ(form.AlphaBlendValue(), 254);
    EXPECT_EQ(form.TransparentColorValue(), 0x123456u);
    form.Hide();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(Form_StripAccessKey("C&lear"), "Clear");
    int idx = 0;
    // "&&" gives a literal "&", and idx receives the position of the access-key letter in the
    // stripped text: x sits at index 4 in "A&B x".
    EXPECT_EQ(Form_StripAccessKey("A&&B &x", &idx), "A&B x");
    EXPECT_EQ(idx, 4);
}

// Every family, unknown ones included, must resolve to a readable file, and bold italic must
// resolve to a different file from regular.
TEST(Font, LookupFindsFilesForWindowsFamiliesAndStyles) {
    struct Case {
        const char* family;
        bool bold, italic;
    } cases[] = {{"Arial", false, false},         {"Arial", true, true},
                 {"Courier New", false, false},   {"Times New Roman", false, true},
                 {"MS Sans Serif", false, false}, {"No Such Family 123", true, false}};
    for (const Case& c : cases) {
        std::string path = Font_FindFile(c.family, c.bold, c.italic);
        EXPECT_FALSE(path.empty()) << c.family;
        EXPECT_EQ(::access(path.c_str(), R_OK), 0) << c.family << " " << path;
    }
    EXPECT_NE(Font_FindFile("Arial", true, true), Font_FindFile("Arial", false, false));
    // "Courier New" resolves to a monospaced face.
    TFontFace* mono = Font_GetFace("Courier New", 12);
    ASSERT_NE(mono, nullptr);
    // Equal widths for "iiii" and "MMMM" show a monospaced face.
    EXPECT_EQ(mono->TextWidth("iiii"), mono->TextWidth("MMMM"));
    TFontFace* arial = Font_GetFace("Arial", 12);
    ASSERT_NE(arial, nullptr);
    EXPECT_LT(arial->TextWidth("iiii"), arial->TextWidth("MMMM"));
    EXPECT_EQ(Font_GetFace("Arial", 12), arial);  // cached
    // 12 points at 96 DPI is 16 pixels, so this lookup hits the same cached face.
    EXPECT_EQ(Font_GetFacePixels("Arial", 16), arial);
    EXPECT_EQ(Font_GetFace("Arial", 0), nullptr);
    EXPECT_EQ(Font_GetFace("Arial", -3), nullptr);
    // A size far too large gives no face, just as zero and negative sizes do.
    EXPECT_EQ(Font_GetFacePixels("Arial", 1e300), nullptr);
    EXPECT_GT(Font_GetFace("Arial", 12, true)->TextWidth("Hello"), arial->TextWidth("Hello"));
}

TEST(Font, MetricsAtNinetySixDpiAndBlendedDrawing) {
    TFontFace* f = Font_GetFace("Arial", 12);  // a 16-pixel em
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->PixelSize(), 16.0);
    EXPECT_GE(f->Height(), 16);
    EXPECT_LE(f->Height(), 22);
    EXPECT_GT(f->Ascent(), f->Descent());
    TBitmap b(60, 30, 0xFFFFFFFFu);
    f->DrawText(b, 2, 2, "Hg", 0x000000, 0);
    EXPECT_EQ(CountNot(b, 0, 0, 60, 30, 0xFFFFFF), 0);  // alpha 0 draws nothing
    int end = f->DrawText(b, 2, 2, "Hg", 0x0000FF, 255);
    // The return value is the x just past the drawn text.
    EXPECT_EQ(end, 2 + f->TextWidth("Hg"));
    int ink = CountNot(b, 0, 0, 60, 30, 0xFFFFFF);
    EXPECT_GT(ink, 20);
    EXPECT_EQ(CountNot(b, 0, 0, 60, 2, 0xFFFFFF), 0);  // nothing above the top
    bool fullBlue = false;
    // At least one pixel took the opaque blue with no blending.
    for (uint32_t p : b.pixels) fullBlue |= p == 0xFF0000FFu;
    EXPECT_TRUE(fullBlue);
    // Half alpha gives lighter ink.
    TBitmap h(60, 30, 0xFFFFFFFFu);
    f->DrawText(h, 2, 2, "Hg", 0x0000FF, 128);
    // Half alpha over white keeps red near 127, so no pixel falls below 120.
    for (uint32_t p : h.pixels) EXPECT_GE((p >> 16) & 255, 120u);
    // Drawing partly or wholly outside, and with a clip, stays inside the bitmap.
    TBitmap c(10, 10, 0xFFFFFFFFu);
    f->DrawText(c, -7, -9, "WWWW", 0, 255);
    f->DrawText(c, 8, 8, "WWWW", 0, 255);
    f->DrawText(c, -1000, 5, "x", 0, 255);
    TBitmap clip(40, 30, 0xFFFFFFFFu);
    // The clip arguments limit ink to the strip 0..10 × 0..30.
    f->DrawText(clip, 0, 0, "MMMM", 0, 255, 0, 0, 10, 30);
    EXPECT_EQ(CountNot(clip, 10, 0, 40, 30, 0xFFFFFF), 0);
    EXPECT_GT(CountNot(clip, 0, 0, 10, 30, 0xFFFFFF), 0);
}

// Each invalid byte gives its own U+FFFD, which is why the two-byte overlong form gives two and
// the three-byte surrogate gives three.
TEST(Font, Utf8Decoding) {
    struct Case {
        std::string text;
        std::vector<uint32_t> cps;
    } cases[] = {
        {"A\xC3\xA9", {0x41, 0xE9}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", {0x20AC, 0x1F600}},
        {"\xC3", {0xFFFD}},                          // cut short
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xFF"
         "a",
         {0xFFFD, 0x61}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        // pos is advanced inside Font_NextCodepoint; the loop only collects the values.
        for (std::size_t pos = 0; pos < c.text.size();) got.push_back(Font_NextCodepoint(c.text, pos));
        EXPECT_EQ(got, c.cps) << c.text;
    }
}

}  // namespace
