// The game information and the splash screens on a display: in windows of
// their own and inside the game window (an SDL OpenGL window on the same
// display), looked at on the screen. The web page is a local file made by
// the test, the video an Ogg file (Theora and Vorbis) that GStreamer's test
// sources make at the start.
#include <SDL.h>
#include <webkit2/webkit2.h>

#include "core/IO_Main.h"
#include "core/Support_Stream.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Window.h"
#include "tests/gtk/Gtk_Test.h"
#include "tests/support/Test_Clip.h"
#include "ui/Help_Main.h"
#include "ui/Runner_Splash.h"

namespace {

using namespace gtktest;

// Runs `f` once after `ms` milliseconds, from inside whatever loop runs (not
// after the test has ended).
void After(int ms, std::function<void()> f) {
    struct RLater {
        std::function<void()> f;
        int test;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms),
        [](gpointer data) -> gboolean {
            auto* l = static_cast<RLater*>(data);
            if (l->test == TestNumber()) l->f();
            return G_SOURCE_REMOVE;
        },
        new RLater{std::move(f), TestNumber()}, [](gpointer data) { delete static_cast<RLater*>(data); });
}

long long NowMs() { return System_MonotonicMicroseconds() / 1000; }

// The game window and its device as start-up makes them, at a fixed place
// on the screen, with the input handlers of the game.
class InGameWindow : public GtkTest {
protected:
    void SetUp() override {
        GtkTest::SetUp();
        if (IsSkipped()) return;
        form_ = GR_Window_MakeForm();
        ASSERT_TRUE(form_ && form_->Valid());
        GR_Window_Init(form_);
        ASSERT_TRUE(GR_D3D_Init(form_, 640, 480, false));
        IO_HookWindow(*form_);
        form_->SetClientRect(560, 40, 640, 480);
        GR_Window_SetVisible(true);
        ASSERT_TRUE(GR_D3D_Start_Frame());
        Pump(200);
    }
    void TearDown() override {
        if (form_) {
            GR_D3D_Free();
            GR_Window_FreeForm();
        }
        SplashSettings = RSplashSettings{};
        HelpSettings = RHelpSettings{};
        GtkTest::TearDown();
    }
    // The drawing region as the screen shows it.
    TBitmap Region() {
        int ox = 0, oy = 0, l = 0, t = 0, w = 0, h = 0;
        form_->GetClientOrigin(ox, oy);
        GR_Window_GetRegionRect(l, t, w, h);
        return Desktop_GrabScreen(ox + l, oy + t, w, h);
    }
    void Send(const SDL_Event& e) {
        SDL_Event copy = e;
        SDL_PushEvent(&copy);
    }
    void KeyDown(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(form_->Handle());
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Send(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        Send(e);
    }
    TGameWindow* form_ = nullptr;
};

CStream HelpRecord(bool inWindow, bool modal, const std::string& text) {
    CStream body;
    body.WriteInteger(0x80FFFF);  // a pale yellow, red in the lowest byte
    body.WriteBoolean(inWindow);
    body.WriteString("Read me");
    body.WriteInteger(60);
    body.WriteInteger(50);
    body.WriteInteger(420);
    body.WriteInteger(300);
    body.WriteBoolean(true);
    body.WriteBoolean(false);
    body.WriteBoolean(false);
    body.WriteBoolean(modal);
    CStream doc;
    doc.WriteBuffer(text.data(), text.size());
    body.WriteStream(doc);
    CStream s;
    s.WriteInteger(800);
    s.WriteStreamC(body);
    s.SetPosition(0);
    return s;
}

const char* kInfo = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red0\\green0\\blue255;}"
                    "\\qc\\b\\fs48 Title\\b0\\par\\pard\\cf1\\fs24 blue words\\par}";

TEST_F(InGameWindow, InformationWindowShowsStyledTextInItsColours) {
    CStream rec = HelpRecord(false, false, kInfo);
    ASSERT_TRUE(Help_LoadFromStream(rec));
    Help_Show();  // not modal: shown beside the game
    GtkWidget* w = nullptr;
    ASSERT_TRUE(PumpUntil([&w] { return (w = FindWindowTitled("Read me")) != nullptr; }));
    EXPECT_TRUE(gtk_window_get_decorated(GTK_WINDOW(w)));
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(w)));
    GtkWidget* view = FindNamed(w, "Editor");
    ASSERT_TRUE(view && GTK_IS_TEXT_VIEW(view));
    GtkTextBuffer* buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    gchar* all = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    EXPECT_STREQ(all, "Title\nblue words");
    g_free(all);
    // The title's tags: bold, 24 points (32 pixels), centred; the words blue.
    gtk_text_buffer_get_start_iter(buf, &a);
    bool bold = false, centred = false, sized = false;
    GSList* tags = gtk_text_iter_get_tags(&a);
    for (GSList* t = tags; t; t = t->next) {
        PangoFontDescription* d = nullptr;
        GtkJustification j = GTK_JUSTIFY_LEFT;
        g_object_get(t->data, "font-desc", &d, "justification", &j, nullptr);
        if (d) {
            bold = bold || pango_font_description_get_weight(d) >= PANGO_WEIGHT_BOLD;
            sized = sized || pango_font_description_get_size(d) == 32 * PANGO_SCALE;
            pango_font_description_free(d);
        }
        centred = centred || j == GTK_JUSTIFY_CENTER;
    }
    g_slist_free(tags);
    EXPECT_TRUE(bold && sized && centred);
    Pump(300);
    const TBitmap shot = Grab(view);
    EXPECT_GT(Share(shot, 0xFFFF80, 8), 0.8);  // the background colour of the record
    EXPECT_GT(Share(shot, 0x0000FF, 40), 0.001);
    // The dark title sits in the middle of the first lines.
    int minX = shot.width, maxX = -1;
    for (int y = 0; y < 40 && y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if ((shot.At(x, y) & 0xFF) < 60 && ((shot.At(x, y) >> 16) & 0xFF) < 60) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GT(maxX, minX);
    EXPECT_NEAR((minX + maxX) / 2.0, shot.width / 2.0, shot.width / 10.0);
    Key(w, GDK_KEY_Escape);  // Esc closes it
    EXPECT_TRUE(PumpUntil([w] { return !gtk_widget_get_visible(w); }));
}

TEST_F(InGameWindow, InformationInsideTheGameWindowScrollsAndCloses) {
    std::string text = "{\\rtf1\\fs28 ";
    for (int i = 0; i < 80; ++i) text += "line " + std::to_string(i) + "\\par ";
    text += "}";
    CStream rec = HelpRecord(true, true, text);
    ASSERT_TRUE(Help_LoadFromStream(rec));
    TBitmap first, paged, wheeled, home;
    After(400, [&] {
        first = Region();
        KeyDown(SDLK_PAGEDOWN);
        After(300, [&] {
            paged = Region();
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = SDL_GetWindowID(form_->Handle());
            e.wheel.y = 1;
            Send(e);
            After(300, [&] {
                wheeled = Region();
                KeyDown(SDLK_HOME);
                After(300, [&] {
                    home = Region();
                    // No close box: Esc ends it.
                    KeyDown(SDLK_ESCAPE);
                });
            });
        });
    });
    const long long t0 = NowMs();
    Help_Show();
    EXPECT_LT(NowMs() - t0, 10000);  // ended by Esc, not by giving up
    EXPECT_FALSE(Help_ShownInWindow);
    ASSERT_FALSE(first.Empty());
    EXPECT_GT(Share(first, 0xFFFF80, 8), 0.5);
    EXPECT_NE(first.pixels, paged.pixels);
    EXPECT_NE(paged.pixels, wheeled.pixels);
    EXPECT_EQ(first.pixels, home.pixels);
    // The top-right corner left of the scroll bar is the page, not a close box.
    TBitmap corner(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) corner.At(x, y) = first.At(first.width - 17 - 24 + x, y);
    EXPECT_GT(Share(corner, 0xFFFF80, 8), 0.9);
}

// A local page of one colour.
std::filesystem::path Page(const std::filesystem::path& dir) {
    const auto p = dir / "page.html";
    std::ofstream(p) << "<html><body style='margin:0;background:#00ff00'></body></html>";
    return p;
}

bool PageShown(GtkWidget* root) {
    GtkWidget* web = FindNamed(root, "SplashWeb");
    return web && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(web)) &&
           webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(web)) >= 1.0;
}

TEST_F(InGameWindow, WebSplashInItsWindowShowsThePageUntilItsDelay) {
    SplashSettings.main = false;
    SplashSettings.caption = "Web";
    SplashSettings.left = 40;
    SplashSettings.topPos = 40;
    SplashSettings.width = 320;
    SplashSettings.height = 240;
    SplashSettings.cursor = false;
    double green = 0, closeBox = 0;
    bool blank = false;
    long long shownAt = 0;
    WhenShown([] { return FindWindowTitled("Web"); },
              [&](GtkWidget* w) {
                  ASSERT_TRUE(PumpUntil([w] { return PageShown(w); }, 20000));
                  shownAt = NowMs();
                  // The page is drawn a little after it has loaded.
                  PumpUntil([&] { return (green = Share(Grab(FindNamed(w, "SplashWeb")), 0x00FF00, 8)) > 0.8; });
                  closeBox = Share(Grab(FindNamed(w, "CloseBtn")), 0xE8E8E8, 8);
                  GdkCursor* c = gdk_window_get_cursor(gtk_widget_get_window(w));
                  blank = c && gdk_cursor_get_cursor_type(c) == GDK_BLANK_CURSOR;
              });
    const long long t0 = NowMs();
    EXPECT_TRUE(Splash_ShowWeb(Page(dir_).string(), 8000));
    const long long t1 = NowMs();
    EXPECT_GT(green, 0.8);
    EXPECT_GT(closeBox, 0.3);
    EXPECT_TRUE(blank);  // the splash cursor is off
    EXPECT_GE(t1 - t0, 7900);
    EXPECT_GT(t1, shownAt);
    EXPECT_EQ(FindWindowTitled("Web"), nullptr);

    // Esc ends it when stopping by key is on; the close button always.
    WhenShown([] { return FindWindowTitled("Web"); }, [](GtkWidget* w) { Key(w, GDK_KEY_Escape); });
    EXPECT_TRUE(Splash_ShowWeb(Page(dir_).string(), 0));
    WhenShown([] { return FindWindowTitled("Web"); }, [](GtkWidget* w) { Click(FindNamed(w, "CloseBtn"), 5, 5); });
    SplashSettings.stopKey = SplashSettings.stopMouse = false;
    EXPECT_TRUE(Splash_ShowWeb(Page(dir_).string(), 0));
}

TEST_F(InGameWindow, WebSplashInsideTheGameWindowCoversTheRegion) {
    SplashSettings.main = true;
    GR_Window_SetColor(0x0000FF);
    double green = 0, duringColour = 0;
    After(100, [&] {
        WhenShown([] { return FindWindow([](GtkWidget* w) { return PageShown(w); }); },
                  [&](GtkWidget*) {
                      PumpUntil([&] { return (green = Share(Region(), 0x00FF00, 8)) > 0.9; });
                      duringColour = GR_Window_GetColor();
                      KeyDown(SDLK_ESCAPE);
                  },
                  20000);
    });
    EXPECT_TRUE(Splash_ShowWeb(Page(dir_).string(), 0));
    EXPECT_GT(green, 0.9);
    EXPECT_EQ(duringColour, 0u);                 // the splash's colour, black
    EXPECT_EQ(GR_Window_GetColor(), 0x0000FFu);  // the window's own again
    EXPECT_FALSE(Splash_ShownInWindow());
}

// `seconds` of a red picture (64 x 48) with a tone.
std::string Video(const std::filesystem::path& dir, int seconds = 1) {
    return testrun::MakeClip(dir, "0xffff0000", 15 * seconds);
}

TEST_F(InGameWindow, VideoSplashInItsWindowPlaysToTheEndOfTheStream) {
    const std::string clip = Video(dir_);
    SplashSettings.main = false;
    SplashSettings.caption = "Video";
    SplashSettings.left = 40;
    SplashSettings.topPos = 40;
    SplashSettings.scale = 2;
    double red = 0;
    int w = 0, h = 0;
    WhenShown([] { return FindWindowTitled("Video"); },
              [&](GtkWidget* win) {
                  Pump(400);
                  GtkWidget* movie = FindNamed(win, "MoviePanel");
                  ASSERT_NE(movie, nullptr);
                  const TBitmap shot = Grab(movie);
                  w = shot.width;
                  h = shot.height;
                  red = Share(shot, 0xFF0000, 40);
              });
    const long long t0 = NowMs();
    EXPECT_TRUE(Splash_ShowVideo(clip, false));
    const long long took = NowMs() - t0;
    EXPECT_GT(red, 0.7);
    EXPECT_EQ(w, 128);  // 64 x 48 at scale 2, the window adapted to it
    EXPECT_EQ(h, 96);
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 20000);  // ended by the end of the stream

    // A looping video goes on past its end until it is stopped.
    WhenShown([] { return FindWindowTitled("Video"); },
              [&](GtkWidget* win) { After(2500, [win] { Key(win, GDK_KEY_Escape); }); });
    const long long t2 = NowMs();
    EXPECT_TRUE(Splash_ShowVideo(clip, true));
    EXPECT_GE(NowMs() - t2, 2400);
}

TEST_F(InGameWindow, VideoSplashInsideTheGameWindowDrawsItsFrames) {
    // Three seconds: the game window's first events may hold the game's
    // loop for a while on a busy machine.
    const std::string clip = Video(dir_, 3);
    SplashSettings.main = true;
    double red = 0;
    const long long t0 = NowMs();
    // Looked at every 100 ms while it plays: starting the stream may take a
    // while on a busy machine.
    std::function<void()> look = [&] {
        red = std::max(red, Share(Region(), 0xFF0000, 40));
        if (red <= 0.9 && NowMs() - t0 < 12000) After(100, look);
    };
    After(100, look);
    EXPECT_TRUE(Splash_ShowVideo(clip, false));
    const long long took = NowMs() - t0;
    // Scaled to fit 640 x 480: the whole region.
    EXPECT_GT(red, 0.9);
    EXPECT_GE(took, 2900);
    EXPECT_LT(took, 12000);
}

}  // namespace
