// The windows beside the game as a desktop user meets them. A packed game
// runs on the test's display under a window manager (openbox, started here);
// the test acts only as a user would, with key presses and clicks through
// the X server's test extension and requests any desktop tool makes (closing
// a window through the window manager), and reads back what the X server
// holds: window places and sizes, window properties, the screen's pixels.
// Every case runs with the toolkit at scale 1 and at scale 2 (GDK_SCALE),
// with GLib's critical messages fatal in the game and no GLib warning
// allowed on its standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Test_Run.h"

// Last: X11's headers define names (None, Bool, Status) that others use.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct RRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RRect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const RRect& r) {
    return o << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}
bool Overlap(const RRect& a, const RRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A screen picture: 0xRRGGBB per pixel.
struct RShot {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    bool Empty() const { return px.empty(); }
    // The share of pixels of the rectangle within `tol` of a colour.
    double Share(uint32_t rgb, int tol, RRect r = {}) const {
        if (r.w == 0) r = {0, 0, w, h};
        long n = 0, all = 0;
        for (int y = std::max(0, r.y); y < std::min(h, r.y + r.h); ++y)
            for (int x = std::max(0, r.x); x < std::min(w, r.x + r.w); ++x) {
                ++all;
                if (Near(At(x, y), rgb, tol)) ++n;
            }
        return all ? static_cast<double>(n) / all : 0;
    }
    static bool Near(uint32_t a, uint32_t b, int tol) {
        for (int s : {0, 8, 16})
            if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
        return true;
    }
    // The smallest rectangle holding every pixel near `rgb`.
    RRect Bounds(uint32_t rgb, int tol) const {
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Near(At(x, y), rgb, tol)) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? RRect{} : RRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // Kept as a picture file for a look at what the user saw (PPM).
    void Save(const fs::path& p) const {
        std::ofstream o(p, std::ios::binary);
        o << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t c : px) o.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
    }
};

std::string Missing(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* p : programs)
        if (!fs::exists(fs::path("/usr/bin") / p)) missing += std::string(missing.empty() ? "" : ", ") + p;
    return missing;
}

// The game as a program of its own: started, watched, ended.
class TGame {
public:
    ~TGame() { Kill(); }
    bool Start(const fs::path& dir, const std::map<std::string, std::string>& env) {
        dir_ = dir;
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (auto eq = kv.find('='); eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        vars["SDL_VIDEODRIVER"] = "x11";
        vars["SDL_AUDIODRIVER"] = "dummy";
        vars["ALSOFT_DRIVERS"] = "null";
        vars["G_DEBUG"] = "fatal-criticals";
        vars.erase("RUNNER_DIALOG_ANSWERS");
        vars.erase("QXLOG_TRACE");
        for (const auto& [k, v] : env) vars[k] = v;
        std::vector<std::string> strings;
        for (const auto& [k, v] : vars) strings.push_back(k + "=" + v);
        std::vector<char*> cenv;
        for (auto& s : strings) cenv.push_back(s.data());
        cenv.push_back(nullptr);
        std::string prog = (dir / "game").string();
        char* argv[] = {prog.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        posix_spawn_file_actions_addopen(&fa, 1, (dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int rc = posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv, cenv.data());
        posix_spawn_file_actions_destroy(&fa);
        return rc == 0;
    }
    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0) return false;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            pid_ = 0;
            return false;
        }
        return true;
    }
    // The exit status once the game ended within `ms`, else -1 (it is then killed).
    int Wait(int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Running() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running()) {
            Kill();
            return -1;
        }
        return status_;
    }
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string Err() const { return testrun::ReadText(dir_ / "stderr.txt"); }
    // A value the game wrote into NAME.txt.
    std::string Told(const std::string& name) const { return testrun::ReadText(dir_ / (name + ".txt")); }
    bool HasTold(const std::string& name) const { return fs::exists(dir_ / (name + ".txt")); }

private:
    fs::path dir_;
    pid_t pid_ = 0;
    int status_ = -1;
};

class DesktopUser : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (const char* why = std::getenv("RUNNER_TEST_DISPLAY_MISSING")) GTEST_SKIP() << "skipped: " << why;
        if (const std::string m = Missing({"openbox"}); !m.empty()) GTEST_SKIP() << "skipped: needs " << m;
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_TRUE(dpy_) << "no X display";
        // Windows come and go between a listing and a question about them.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        int ev = 0, er = 0, maj = 0, min = 0;
        if (!XTestQueryExtension(dpy_, &ev, &er, &maj, &min)) GTEST_SKIP() << "skipped: no XTest extension";
        root_ = DefaultRootWindow(dpy_);
        sw_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
        sh_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
        dir_ = testrun::ScratchDir();
        StartWindowManager();
    }
    void TearDown() override {
        game_.Kill();
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
        if (dpy_) XCloseDisplay(dpy_);
    }

    int Scale() const { return GetParam(); }

    void StartWindowManager() {
        std::string prog = "/usr/bin/openbox";
        std::string cfg = (dir_ / "rc.xml").string();
        // The stock configuration, with new windows given the focus as a
        // user expects of a dialog that opens.
        std::ifstream in("/etc/xdg/openbox/rc.xml");
        std::ofstream(cfg) << in.rdbuf();
        char a0[] = "openbox", a1[] = "--sm-disable", a2[] = "--config-file";
        char* argv[] = {a0, a1, a2, cfg.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "openbox.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&wm_, prog.c_str(), &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_TRUE(Until([&] { return !Cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }, 10000))
            << "the window manager did not start";
    }

    // Packs the game and starts it.
    void Play(const std::string& json, std::map<std::string, std::string> env = {}) {
        testrun::Result pack = testrun::Pack(dir_, json);
        ASSERT_EQ(pack.exitStatus, 0) << pack.err;
        env["GDK_SCALE"] = std::to_string(Scale());
        ASSERT_TRUE(game_.Start(dir_, env));
    }
    // The game ended by itself with status 0 and said nothing GLib or GTK warns of.
    void ExpectCleanEnd(int ms = 20000) {
        EXPECT_EQ(game_.Wait(ms), 0) << game_.Err();
        ExpectNoWarnings();
    }
    void ExpectNoWarnings() {
        static const std::regex warned("(GLib|GLib-GObject|Gtk|Gdk|GLib-GIO|Pango)-(WARNING|CRITICAL)");
        const std::string err = game_.Err();
        EXPECT_FALSE(std::regex_search(err, warned)) << err;
    }

    // --- the X server's view ---

    Atom A(const char* name) { return XInternAtom(dpy_, name, False); }

    std::vector<unsigned long> Cardinals(Window w, const char* prop, Atom type) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, w, A(prop), 0, 4096, False, type, &actual, &format, &n, &after, &data) ==
                Success &&
            data && format == 32)
            for (unsigned long i = 0; i < n; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        if (data) XFree(data);
        return out;
    }
    // A text property as its type and bytes.
    std::pair<std::string, std::string> Text(Window w, const char* prop) {
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::pair<std::string, std::string> out;
        if (XGetWindowProperty(dpy_, w, A(prop), 0, 4096, False, AnyPropertyType, &actual, &format, &n, &after,
                               &data) == Success &&
            data) {
            char* name = actual ? XGetAtomName(dpy_, actual) : nullptr;
            out.first = name ? name : "";
            if (name) XFree(name);
            out.second.assign(reinterpret_cast<char*>(data), n);
        }
        if (data) XFree(data);
        return out;
    }
    std::string Title(Window w) { return Text(w, "_NET_WM_NAME").second; }

    // The windows the window manager shows, bottom to top.
    std::vector<Window> Stacking() {
        std::vector<Window> out;
        for (unsigned long w : Cardinals(root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) out.push_back(w);
        return out;
    }
    // The game's shown windows (but `except`) that `pred` takes.
    Window FindWindow(const std::function<bool(Window)>& pred, int ms = 15000) {
        Window found = 0;
        Until(
            [&] {
                for (Window w : Stacking()) {
                    auto pid = Cardinals(w, "_NET_WM_PID", XA_CARDINAL);
                    if (!pid.empty() && static_cast<pid_t>(pid[0]) == game_.Pid() && pred(w)) {
                        found = w;
                        return true;
                    }
                }
                return !game_.Running();
            },
            ms);
        return found;
    }
    Window FindTitled(const std::string& title, int ms = 15000) {
        return FindWindow([&](Window w) { return Title(w) == title; }, ms);
    }
    // A shown window of the game that is not one of `known`.
    Window FindNew(const std::vector<Window>& known, int ms = 15000) {
        return FindWindow(
            [&](Window w) {
                return std::find(known.begin(), known.end(), w) == known.end() &&
                       std::find(early_.begin(), early_.end(), w) == early_.end();
            },
            ms);
    }
    // The game window (captioned "the game..."); the game's windows shown
    // with it (a loading screen on its way out) are not new ones later.
    Window GameWindow(const std::string& caption = "the game") {
        const Window game = FindWindow([&](Window w) { return Title(w).rfind(caption, 0) == 0; });
        for (Window w : Stacking())
            if (w != game) early_.push_back(w);
        return game;
    }
    bool Shown(Window w) {
        auto s = Stacking();
        return std::find(s.begin(), s.end(), w) != s.end();
    }
    bool GoneWithin(Window w, int ms) {
        return Until([&] { return !Shown(w); }, ms);
    }

    // The client area on the screen.
    RRect Client(Window w) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy_, w, &a)) return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }
    // The window with the window manager's frame.
    RRect Outer(Window w) {
        RRect r = Client(w);
        auto e = Cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (e.size() == 4) r = {r.x - int(e[0]), r.y - int(e[2]), r.w + int(e[0] + e[1]), r.h + int(e[2] + e[3])};
        return r;
    }
    // Waits until the window keeps one place and size for a while.
    RRect Settled(Window w, int ms = 3000) {
        RRect last = Client(w);
        auto still = Clock::now();
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            Pause(30);
            const RRect now = Client(w);
            if (!(now == last)) {
                last = now;
                still = Clock::now();
            } else if (Clock::now() - still > std::chrono::milliseconds(300)) {
                break;
            }
        }
        return last;
    }
    // Waits until the screen's picture of `r` differs from `before` and then
    // stays the same for a while (the window has drawn what it was given).
    bool ChangedAndStill(const RRect& r, const RShot& before, int ms = 10000) {
        RShot last = before;
        auto still = Clock::now();
        return Until(
            [&] {
                RShot now = Shot(r);
                if (now.px != last.px) {
                    last = std::move(now);
                    still = Clock::now();
                    return false;
                }
                return last.px != before.px && Clock::now() - still > std::chrono::milliseconds(200);
            },
            ms);
    }
    std::vector<std::string> AtomNames(Window w, const char* prop) {
        std::vector<std::string> out;
        for (unsigned long a : Cardinals(w, prop, XA_ATOM)) {
            char* n = XGetAtomName(dpy_, a);
            out.push_back(n ? n : "");
            if (n) XFree(n);
        }
        return out;
    }
    bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }

    RShot Shot(RRect r) {
        RShot s;
        r.w = std::min(r.w, sw_ - r.x);
        r.h = std::min(r.h, sh_ - r.y);
        if (r.w <= 0 || r.h <= 0) return s;
        XImage* img = XGetImage(dpy_, root_, r.x, r.y, r.w, r.h, AllPlanes, ZPixmap);
        if (!img) return s;
        s.w = r.w;
        s.h = r.h;
        s.px.resize(static_cast<std::size_t>(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) s.px[static_cast<std::size_t>(y) * r.w + x] = XGetPixel(img, x, y) & 0xFFFFFF;
        XDestroyImage(img);
        // RUNNER_TEST_KEEP_SHOTS=FOLDER keeps every picture taken there.
        if (const char* keep = std::getenv("RUNNER_TEST_KEEP_SHOTS")) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-');
            s.Save(fs::path(keep) / (name + "-" + std::to_string(shots_++) + ".ppm"));
        }
        return s;
    }

    // --- what a user does ---

    // Key presses and clicks reach the window with the focus in the order
    // they are made: no pause between them.
    void Key(KeySym sym, std::initializer_list<KeySym> mods = {}) {
        for (KeySym m : mods) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, m), True, 0);
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, 0);
        XTestFakeKeyEvent(dpy_, code, False, 0);
        for (KeySym m : mods) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, m), False, 0);
        XSync(dpy_, False);
    }
    void Type(const std::string& ascii) {
        static const std::map<char, KeySym> named = {{' ', XK_space},      {'=', XK_equal},     {';', XK_semicolon},
                                                     {'.', XK_period},     {'(', XK_parenleft}, {')', XK_parenright},
                                                     {'\'', XK_apostrophe}};
        for (char c : ascii) {
            if (auto it = named.find(c); it != named.end()) {
                Key(it->second,
                    c == '(' || c == ')' ? std::initializer_list<KeySym>{XK_Shift_L} : std::initializer_list<KeySym>{});
                continue;
            }
            const std::string s(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            if (std::isupper(static_cast<unsigned char>(c))) Key(XStringToKeysym(s.c_str()), {XK_Shift_L});
            else Key(XStringToKeysym(s.c_str()));
        }
    }
    // The pointer moved to (x, y), then a click: the window below gets the
    // pointer's entering before the press.
    void Click(int x, int y, int button = 1) {
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, 0);
        XSync(dpy_, False);
        XTestFakeButtonEvent(dpy_, button, True, 0);
        XTestFakeButtonEvent(dpy_, button, False, 0);
        XSync(dpy_, False);
    }
    // A request about a window to the window manager, as a task bar sends it
    // (from a pager: the user's own request).
    void AskWindowManager(Window w, const char* request, long l0, long l1) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = A(request);
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(dpy_, False);
    }
    // A menu of the game's is open (menus are windows of their own that
    // the window manager does not manage).
    bool MenuShown() {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy_, root_, &root, &parent, &kids, &n)) return false;
        bool shown = false;
        for (unsigned i = 0; i < n && !shown; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy_, kids[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
            for (const std::string& t : AtomNames(kids[i], "_NET_WM_WINDOW_TYPE"))
                shown = shown || t.find("MENU") != std::string::npos;
        }
        if (kids) XFree(kids);
        return shown;
    }
    bool Viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
    }
    // The window (or one inside it) has the keyboard.
    bool HasKeyboard(Window w) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        for (Window f = focus; f && f != root_ && f != PointerRoot;) {
            if (f == w) return true;
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(dpy_, f, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            f = parent;
        }
        return false;
    }
    // Gives a shown window the keyboard as a click on it would; true once
    // the window manager made it the active window and it has kept the
    // keyboard for a moment (a window that has just come up may take it
    // a little later).
    [[nodiscard]] bool Focus(Window w) {
        auto asked = Clock::now() - std::chrono::seconds(1);
        auto since = Clock::time_point::max();
        return Until(
            [&] {
                auto active = Cardinals(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
                if (Viewable(w) && !active.empty() && active[0] == w && HasKeyboard(w)) {
                    since = std::min(since, Clock::now());
                    return Clock::now() - since > std::chrono::milliseconds(200);
                }
                since = Clock::time_point::max();
                // Asked again now and then: a request made while the window
                // was on its way to the screen may be dropped.
                if (Viewable(w) && Clock::now() - asked > std::chrono::milliseconds(500)) {
                    AskWindowManager(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
                    asked = Clock::now();
                }
                return false;
            },
            10000);
    }
    // The window manager's close button.
    void CloseByWindowManager(Window w) { AskWindowManager(w, "_NET_CLOSE_WINDOW", CurrentTime, 2); }

    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    static bool Until(const std::function<bool()>& done, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (Clock::now() > until) return false;
            Pause(20);
        }
        return true;
    }
    bool WaitTold(const std::string& name, int ms = 15000) {
        return Until([&] { return game_.HasTold(name) || !game_.Running(); }, ms) && game_.HasTold(name);
    }

    // Expects a window centred on the screen: its client area, or its frame,
    // within a pixel of rounding (the window manager's frame may be put
    // around the client area or the client area inside it).
    void ExpectCentred(Window w, const char* what) {
        Settled(w);
        const RRect c = Client(w), o = Outer(w);
        auto centred = [&](const RRect& r) {
            return std::abs(r.x - (sw_ - r.w) / 2) <= Scale() && std::abs(r.y - (sh_ - r.h) / 2) <= Scale();
        };
        EXPECT_TRUE(centred(c) || centred(o)) << what << ": client " << c << ", frame " << o;
    }

    Display* dpy_ = nullptr;
    Window root_ = 0;
    int sw_ = 0, sh_ = 0;
    fs::path dir_;
    pid_t wm_ = 0;
    TGame game_;
    std::vector<Window> early_;
    int shots_ = 0;
};

// The script every game here tells the test with: tell(name, text) writes
// name.txt once the text is complete.
const char* kTell =
    R"({"name": "tell", "code": "var f; f = file_text_open_write(argument0 + '.tmp'); file_text_write_string(f, argument1); file_text_close(f); file_rename(argument0 + '.tmp', argument0 + '.txt');"})";

// A game whose one instance runs `create` (code; quotes as in JSON) in its
// third step, when its window shows, captioned "the game".
std::string GameOf(const std::string& create, const std::string& more = "",
                   const std::string& settings = R"("showerrors": false, "logerrors": true)",
                   const std::string& caption = "the game") {
    return R"({"settings": {)" + settings + R"(}, "scripts": [)" + kTell + R"(],
 "objects": [{"name": "obj_user", "events": [{"type": "create", "actions": ["steps = 0;"]},
   {"type": "step", "actions": ["steps += 1; if (steps == 3) {)" +
           create + R"(}"]}]}],
 "rooms": [{"width": 320, "height": 240, "speed": 30, "caption": ")" +
           caption + R"(", "instances": [{"object": 0}]}])" + more + "}";
}

// GameOf(create) whose close button does not act as Esc and whose game end event
// tells "ended".
std::string EndingGameOf(const std::string& create) {
    std::string json = GameOf(create, "", R"("showerrors": false, "logerrors": true, "closeasesc": false)");
    json.insert(json.find(R"({"type": "step")"),
                R"({"type": "other", "number": "ev_game_end", "actions": ["tell('ended', 'game end');"]}, )");
    return json;
}

// A 24-bit picture file of one colour (BMP), w x h.
void WriteBmp(const fs::path& p, int w, int h, uint32_t rgb) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + static_cast<std::size_t>(row) * h);
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p3 = &b[54 + static_cast<std::size_t>(y) * row + x * 3];
            p3[0] = rgb & 255, p3[1] = (rgb >> 8) & 255, p3[2] = (rgb >> 16) & 255;
        }
    testrun::WriteBytes(p, b);
}

// --- the game's own boxes: message, input, game information, high scores ---

TEST_P(DesktopUser, BoxesAreCentredSizedAndReadable) {
    std::string text;
    for (int i = 0; i < 23; ++i) text += "word" + std::to_string(i) + " ";
    const std::string create = "show_message('" + text +
                               "'); tell('message', 'closed');"
                               " s = get_string('Your name?', 'abc'); tell('string', s);"
                               " show_info(); tell('info', 'closed');"
                               " highscore_clear(); highscore_show(50); tell('score', highscore_name(1));"
                               " game_end();";
    Play(GameOf(create, R"(, "game_information": {"text": "Read me", "width": 400, "height": 300})"));
    const int s = Scale();
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();

    // A long message wraps inside the box's own width (the background
    // picture's, 320), and the box is centred.
    Window box = FindNew({game});
    ASSERT_NE(box, 0u) << game_.Err();
    RRect r = Settled(box);
    EXPECT_EQ(r.w, 320 * s) << r;
    EXPECT_GT(r.h, 140 * s / 2) << r;
    ExpectCentred(box, "the message box");
    RShot shot = Shot(r);
    // Nothing of another colour than the box's dark picture and its white
    // text reaches the right edge (no light slab beside the picture).
    EXPECT_LT(shot.Share(0xF0F0F0, 24, {r.w - 8 * s, 0, 8 * s, r.h}), 0.05);
    ASSERT_TRUE(Focus(box));
    Key(XK_Return);
    ASSERT_TRUE(WaitTold("message")) << game_.Err();

    // The input box (the same window, shown again once the message box has
    // gone): centred, its field dark grey with white text.
    RRect field;
    auto fieldOf = [&](const RShot& at) {
        const RRect f = at.Bounds(0x3C3C3C, 2);
        return f.w > 200 * s && f.h > 12 * s && f.h < 40 * s && at.Share(0x3C3C3C, 2, f) > 0.7 ? f : RRect{};
    };
    box = FindWindow([&](Window w) {
        if (w == game || !Viewable(w)) return false;
        field = fieldOf(Shot(Client(w)));
        return field.w > 0;
    });
    ASSERT_NE(box, 0u) << game_.Err();
    ExpectCentred(box, "the input box");
    ASSERT_TRUE(Focus(box));
    Type("Bob");
    r = Client(box);
    Until(
        [&] {
            shot = Shot(r);
            field = fieldOf(shot);
            return field.w > 0 && shot.Share(0xFFFFFF, 60, field) > 0.005;
        },
        5000);
    EXPECT_GT(field.w, 200 * s) << "the edit field " << field;
    EXPECT_GT(shot.Share(0xFFFFFF, 60, field), 0.005) << "white text in the field";
    EXPECT_LT(shot.Share(0x000000, 40, field), 0.01) << "no black text in the field";
    Key(XK_Return);
    ASSERT_TRUE(WaitTold("string")) << game_.Err();
    EXPECT_EQ(game_.Told("string"), "Bob");

    // The game information window and the high-score table, centred.
    box = FindTitled("Game Information");
    ASSERT_NE(box, 0u) << game_.Err();
    ExpectCentred(box, "the game information");
    EXPECT_EQ(Client(box).w, 400 * s);
    ASSERT_TRUE(Focus(box));
    Key(XK_Escape);
    ASSERT_TRUE(WaitTold("info")) << game_.Err();
    box = FindTitled("Top Ten Players");
    ASSERT_NE(box, 0u) << game_.Err();
    ExpectCentred(box, "the high-score table");
    ASSERT_TRUE(Focus(box));
    Type("Al");
    Key(XK_Return);
    ASSERT_TRUE(WaitTold("score")) << game_.Err();
    EXPECT_EQ(game_.Told("score"), "Al");
    ExpectCleanEnd();
}

// A box the user dragged away while it was shown comes back at its own place
// the next time: the message box (with a caption to drag it by) and the
// high-score table, centred again.
TEST_P(DesktopUser, BoxesMovedByTheUserComeBackInTheirPlace) {
    const std::string create = "message_caption(true, 'Moved'); show_message('first'); tell('shown0', '1');"
                               " show_message('second'); tell('shown1', '1');"
                               " highscore_show(0); tell('shown2', '1'); highscore_show(0); tell('shown3', '1');"
                               " game_end();";
    Play(GameOf(create));
    ASSERT_NE(GameWindow(), 0u) << game_.Err();
    const char* titles[] = {"Moved", "Moved", "Top Ten Players", "Top Ten Players"};
    for (int i = 0; i < 4; ++i) {
        const std::string told = "shown" + std::to_string(i);
        const Window w = FindWindow([&](Window x) { return Title(x) == titles[i] && Viewable(x); });
        ASSERT_NE(w, 0u) << told << " " << game_.Err();
        ExpectCentred(w, told.c_str());
        ASSERT_TRUE(Focus(w)) << told;
        if (i % 2 == 0) {
            // Dragged by its title bar to near the top-left corner (the
            // window manager's move, as a user's drag asks for it).
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = A("_NET_MOVERESIZE_WINDOW");
            e.xclient.format = 32;
            e.xclient.data.l[0] = (1 << 8) | (1 << 9) | (2 << 12);
            e.xclient.data.l[1] = 20;
            e.xclient.data.l[2] = 30;
            XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSync(dpy_, False);
            ASSERT_TRUE(Until([&] { return Client(w).x < 100 && Client(w).y < 100; }, 5000)) << told << Client(w);
        }
        Key(XK_Return);
        ASSERT_TRUE(WaitTold(told)) << told << " " << game_.Err();
    }
    ExpectCleanEnd();
}

// --- the standard dialogs: answered, cancelled, closed, destroyed ---

TEST_P(DesktopUser, StandardDialogsCancelledOrClosedAnyWayReturn) {
    enum { kEnter, kEscape, kCloseButton, kTakenOff };
    struct RCase {
        const char* call;
        const char* title;
        int way;
        const char* answer;
    };
    // The colour chooser starts at the colour given (red, not one of its
    // swatches), and Enter takes it. Cancelled or closed any way, each
    // returns its "nothing chosen"; a window taken off the screen by another
    // program counts as closed.
    const RCase cases[] = {
        {"get_color(255)", "Colour", kEnter, "255"},
        {"get_color(255)", "Colour", kEscape, "-1"},
        {"get_color(255)", "Colour", kCloseButton, "-1"},
        {"get_open_filename('Text|*.txt', '')", "Open", kEscape, ""},
        {"get_open_filename('Text|*.txt', '')", "Open", kCloseButton, ""},
        {"get_save_filename('Text|*.txt', '')", "Save As", kCloseButton, ""},
        {"get_directory('')", "Select Folder", kEscape, ""},
        {"get_directory('')", "Select Folder", kTakenOff, ""},
    };
    std::string create;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        create += "r = " + std::string(cases[i].call) + "; tell('case" + std::to_string(i) + "', string(r)); ";
    Play(GameOf(create + "game_end();"));
    Window last = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RCase& c = cases[i];
        const std::string told = "case" + std::to_string(i);
        // The dialog before is off the screen first (it may have the same title).
        if (last) {
            ASSERT_TRUE(GoneWithin(last, 5000)) << told;
        }
        const Window w = FindWindow([&](Window x) { return Title(x) == c.title && Viewable(x); });
        ASSERT_NE(w, 0u) << told << " " << game_.Err();
        last = w;
        if (c.way == kEnter || c.way == kEscape) {
            ASSERT_TRUE(Focus(w)) << told;
            Key(c.way == kEnter ? XK_Return : XK_Escape);
        } else {
            Settled(w, 1000);
            if (c.way == kCloseButton) {
                CloseByWindowManager(w);
            } else {
                XUnmapWindow(dpy_, w);
                XSync(dpy_, False);
            }
        }
        ASSERT_TRUE(WaitTold(told)) << told << " " << game_.Err();
        EXPECT_EQ(game_.Told(told), c.answer) << told;
    }
    ExpectCleanEnd();
}

// --- the game window: full screen and back, its legacy title ---

TEST_P(DesktopUser, FullScreenCoversTheScreenAndGivesThePlaceBack) {
    // F4 switches (the runner's key), and so does F in the game's own code,
    // which tells the window's bounds as it reads them right after. A
    // caption beyond Latin-1.
    Play(std::string(R"({"settings": {"showerrors": false, "keyf4": true, "keyesc": true}, "scripts": [)") + kTell +
         R"(], "objects": [{"name": "obj_user", "events": [
   {"type": "create", "actions": ["n = 0; tell('ready', '1');"]},
   {"type": "keypress", "number": 70, "actions": ["window_set_fullscreen(!window_get_fullscreen()); tell('bounds' + string(n), string(window_get_x()) + ' ' + string(window_get_y()) + ' ' + string(window_get_width()) + ' ' + string(window_get_height())); n += 1;"]}]}],
 "rooms": [{"width": 320, "height": 240, "speed": 30, "caption": "the game Ω", "instances": [{"object": 0}]}]})");
    ASSERT_TRUE(WaitTold("ready")) << game_.Err();
    const Window game = GameWindow("the game Ω");
    ASSERT_NE(game, 0u) << game_.Err();
    // The legacy title in an encoding it is defined in, naming the same text.
    std::string type, legacy;
    Until(
        [&] {
            auto [t, bytes] = Text(game, "WM_NAME");
            type = t;
            XTextProperty prop{reinterpret_cast<unsigned char*>(bytes.data()), A(t.c_str()), 8,
                               static_cast<unsigned long>(bytes.size())};
            char** list = nullptr;
            int n = 0;
            if (Xutf8TextPropertyToTextList(dpy_, &prop, &list, &n) == Success && n == 1) legacy = list[0];
            if (list) XFreeStringList(list);
            return (type == "COMPOUND_TEXT" || type == "STRING") && legacy == Title(game);
        },
        3000);
    EXPECT_TRUE(type == "COMPOUND_TEXT" || type == "STRING") << type;
    EXPECT_EQ(legacy, Title(game));
    EXPECT_EQ(legacy.rfind("the game Ω", 0), 0u) << legacy;

    // At start the client area is centred (the frame goes around it).
    const RRect before = Settled(game), outerBefore = Outer(game);
    EXPECT_EQ(before, (RRect{(sw_ - 320) / 2, (sh_ - 240) / 2, 320, 240}));
    ASSERT_TRUE(Focus(game));
    auto bounds = [](const RRect& r) {
        return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " + std::to_string(r.h);
    };
    for (int round = 0; round < 4; ++round) {
        const KeySym key = round < 2 ? XK_F4 : XK_f;
        Key(key);
        ASSERT_TRUE(Until([&] { return Has(AtomNames(game, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); }, 5000))
            << "round " << round;
        EXPECT_EQ(Settled(game), (RRect{0, 0, sw_, sh_})) << "round " << round;
        EXPECT_EQ(Outer(game), (RRect{0, 0, sw_, sh_})) << "no frame, round " << round;
        Key(key);
        ASSERT_TRUE(Until([&] { return !Has(AtomNames(game, "_NET_WM_STATE"), "_NET_WM_STATE_FULLSCREEN"); }, 5000));
        EXPECT_EQ(Settled(game), before) << "round " << round;
        EXPECT_EQ(Outer(game), outerBefore) << "round " << round;
    }
    // What the game read at once, before the window manager had acted.
    ASSERT_TRUE(WaitTold("bounds3")) << game_.Err();
    EXPECT_EQ(game_.Told("bounds0"), bounds({0, 0, sw_, sh_}));
    EXPECT_EQ(game_.Told("bounds1"), bounds(before));
    EXPECT_EQ(game_.Told("bounds2"), bounds({0, 0, sw_, sh_}));
    EXPECT_EQ(game_.Told("bounds3"), bounds(before));
    Key(XK_Escape);
    ExpectCleanEnd();
}

// --- the game information inside the game window ---

TEST_P(DesktopUser, InformationInsideTheGameWindowHasNoCloseBoxAndEnds) {
    // A second document, long enough for the scroll bar's thumb.
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 60; ++i) rtf += "line " + std::to_string(i) + "\\par ";
    std::ofstream(dir_ / "long.rtf") << rtf << "}";
    Play(GameOf("show_info(); tell('info', 'closed'); load_info('long.rtf'); show_info(); tell('again', 'ended');",
                R"(, "game_information": {"text": "Read me", "show_in_window": true, "color": 8454143})"));
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();
    // The document over the whole client area in its colour; the top-right
    // corner left of the scroll bar is the page, not a close box.
    RRect r;
    RShot shot;
    const uint32_t page = 0xFFFF80, thumb = 0xC0C0C0;
    ASSERT_TRUE(Until(
        [&] {
            r = Client(game);
            shot = Shot(r);
            return shot.Share(page, 8) > 0.8;
        },
        10000))
        << game_.Err();
    EXPECT_GT(shot.Share(page, 8, {r.w - 17 - 24, 0, 24, 24}), 0.97) << "the top-right corner";
    ASSERT_TRUE(Focus(game));
    Key(XK_Escape);
    ASSERT_TRUE(WaitTold("info")) << game_.Err();
    // Shown again (with a thumb in its scroll bar): a termination signal
    // ends the showing, and the game.
    ASSERT_TRUE(Until([&] { return Shot(r).Share(thumb, 8, {r.w - 14, 0, 11, r.h}) > 0.1; }, 10000));
    game_.Signal(SIGTERM);
    EXPECT_EQ(game_.Wait(10000), 0) << game_.Err();
    EXPECT_EQ(game_.Told("again"), "ended");
    ExpectNoWarnings();
}

// --- splashes ---

TEST_P(DesktopUser, SplashFillsTheScreenOrOpensCentred) {
    WriteBmp(dir_ / "splash.bmp", 320, 240, 0x20C040);
    const std::string create = "splash_set_main(false); splash_set_fullscreen(true); splash_set_color(0);"
                               " splash_show_image('splash.bmp', 0); tell('full', 'closed');"
                               " splash_set_fullscreen(false); splash_set_scale(1);"
                               " splash_show_image('splash.bmp', 0); tell('window', 'closed'); game_end();";
    Play(GameOf(create));
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();
    // Full screen: scaled by the smaller of 1024 / 240 and 1280 / 320 (the
    // panel's height and width over the image's), and centred.
    Window w = FindWindow([&](Window x) { return x != game && Client(x) == (RRect{0, 0, sw_, sh_}); });
    ASSERT_NE(w, 0u) << game_.Err();
    RShot shot;
    RRect image;
    Until(
        [&] {
            shot = Shot({0, 0, sw_, sh_});
            image = shot.Bounds(0x20C040, 60);
            return image.w == sw_;
        },
        5000);
    EXPECT_EQ(image, (RRect{0, 32, 1280, 960}));
    Click(sw_ / 2, sh_ / 2);
    ASSERT_TRUE(WaitTold("full")) << game_.Err();

    // Then in a window of its own, the image at its own size.
    w = FindWindow([&](Window x) { return x != game && Client(x).w == 320 * Scale(); });
    ASSERT_NE(w, 0u) << game_.Err();
    EXPECT_EQ(Settled(w).h, 240 * Scale());
    ASSERT_TRUE(Focus(w));
    Key(XK_Escape);
    ASSERT_TRUE(WaitTold("window")) << game_.Err();
    ExpectCleanEnd();
}

// A splash window that was never placed opens centred.
TEST_P(DesktopUser, SplashWindowOpensCentred) {
    WriteBmp(dir_ / "splash.bmp", 320, 240, 0x20C040);
    Play(GameOf("splash_set_main(false); splash_set_scale(1); splash_show_image('splash.bmp', 0); game_end();"));
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();
    const Window w = FindNew({game});
    ASSERT_NE(w, 0u) << game_.Err();
    ExpectCentred(w, "the splash window");
    EXPECT_EQ(Client(w).w, 320 * Scale());
    EXPECT_EQ(Client(w).h, 240 * Scale());
    ASSERT_TRUE(Focus(w));
    Key(XK_Escape);
    ExpectCleanEnd();
}

// --- the loading screen ---

TEST_P(DesktopUser, LoadingScreenShowsItsPictureWhileLoading) {
    WriteBmp(dir_ / "load.bmp", 300, 200, 0x2060C0);
    WriteBmp(dir_ / "back.bmp", 8, 16, 0x808080);
    WriteBmp(dir_ / "front.bmp", 8, 16, 0xFF0000);
    // Sprites that take a while to read.
    std::string sprites;
    for (int i = 0; i < 6; ++i) {
        WriteBmp(dir_ / ("big" + std::to_string(i) + ".bmp"), 1024, 1024, 0x100000u * i + 0x3377);
        sprites += std::string(i ? "," : "") + R"({"images": ["big)" + std::to_string(i) +
                   R"(.bmp"], "kind": 1, "bbmode": 1})";
    }
    Play(GameOf(
        "game_end();", R"(, "sprites": [)" + sprites + "]",
        R"("showerrors": false, "loadimage": "load.bmp", "progressback": "back.bmp", "progressfront": "front.bmp")"));
    const int s = Scale();
    const Window load = FindWindow([&](Window w) { return Client(w).w == 300 * s; }, 20000);
    ASSERT_NE(load, 0u) << game_.Err();
    // The first picture the screen shows is the one of the start, not one
    // after the sprites were read (23 % of the bar).
    double first = -1;
    RShot shot;
    while (Shown(load)) {
        shot = Shot(Client(load));
        if (shot.Share(0x2060C0, 8) > 0.3) {
            // The filled part from the bar's left, the empty picture right
            // of it up to the bar's end (scaled pictures blend a pixel or
            // two where they meet).
            const RRect empty = shot.Bounds(0x808080, 8), full = shot.Bounds(0xFF0000, 8);
            const int barLeft = 24 * s, barWidth = 300 * s - 48 * s;
            first = static_cast<double>(full.w) / barWidth;
            if (full.w > 0) {
                EXPECT_NEAR(full.x, barLeft, s) << "the filled bar " << full;
            }
            EXPECT_NEAR(empty.x + empty.w, barLeft + barWidth, s) << "the empty bar " << empty;
            break;
        }
        Pause(5);
    }
    ASSERT_GE(first, 0) << "the loading screen never showed its picture";
    EXPECT_LT(first, 0.2) << "the first shown bar";
    const RRect at = Client(load);
    EXPECT_NEAR(at.x, (sw_ - at.w) / 2, s);
    EXPECT_NEAR(at.y, (sh_ - at.h) / 2, s);
    ExpectCleanEnd(60000);
}

// --- the debugger ---

TEST_P(DesktopUser, DebuggerShowsItsToolsBesideTheGameAndItsDialogsOnTop) {
    Play(std::string(R"({"debug": true, "settings": {"showerrors": false}, "scripts": [)") + kTell + R"(],
 "objects": [{"name": "obj_user", "events": [{"type": "create", "actions": ["tell('ready', '1');"]}]}],
 "rooms": [{"width": 320, "height": 240, "speed": 30, "caption": "the game", "instances": [{"object": 0}]}]})");
    ASSERT_TRUE(WaitTold("ready")) << game_.Err();
    const Window game = GameWindow();
    const Window debug = FindTitled("Debug Information");
    ASSERT_NE(game, 0u) << game_.Err();
    ASSERT_NE(debug, 0u) << game_.Err();
    const int s = Scale();
    // At its own size, beside the game window where the screen is wide
    // enough for both.
    const RRect d = Settled(debug);
    EXPECT_EQ(d.w, 276 * s) << d;
    EXPECT_EQ(d.h, 400 * s) << d;
    Settled(game);
    if (Outer(debug).w + Outer(game).w + 8 <= sw_) {
        EXPECT_FALSE(Overlap(Outer(debug), Outer(game))) << Outer(debug) << Outer(game);
    }
    // The tool bar below the menu: in the row of the stop button (the red
    // one, enabled while the game runs), nine buttons and the gap between
    // the run and the watch buttons; none hidden behind an overflow arrow.
    RShot shot;
    RRect stop;
    int groups = 0;
    Until(
        [&] {
            shot = Shot(d);
            stop = shot.Bounds(0xCC0000, 60);
            if (stop.w == 0 || stop.w > 40 * s) return false;
            const uint32_t back = shot.At(d.w - 2 * s, stop.y + stop.h / 2);
            groups = 0;
            bool in = false;
            for (int x = 0; x < d.w; ++x) {
                bool ink = false;
                for (int y = stop.y; y < stop.y + stop.h && !ink; ++y) ink = !RShot::Near(shot.At(x, y), back, 20);
                groups += ink && !in;
                in = ink;
            }
            return groups >= 10;
        },
        5000);
    ASSERT_GT(stop.w, 0) << "the stop button";
    EXPECT_GE(groups, 10) << "tool bar groups";

    // Show Messages (a window that stays on top): the debugger's dialogs
    // come above it and above the debugger.
    ASSERT_TRUE(Focus(debug));
    Key(XK_t, {XK_Alt_L});
    ASSERT_TRUE(Until([&] { return MenuShown(); }, 5000)) << "the Tools menu";
    Key(XK_m);
    const Window messages = FindTitled("Messages");
    ASSERT_NE(messages, 0u) << game_.Err();
    auto above = [&](Window top, Window below) {
        auto st = Stacking();
        return std::find(st.begin(), st.end(), top) > std::find(st.begin(), st.end(), below);
    };
    auto aboveAll = [&](Window w) { return Settled(w, 1000).w > 0 && above(w, messages) && above(w, debug); };
    // A dialog the debugger opens on Ctrl and a key.
    auto open = [&](KeySym key, const char* title) -> Window {
        if (!Focus(debug)) return 0;
        Key(key, {XK_Control_L});
        return FindTitled(title);
    };
    // Execute Code: cancelled with Esc, closed with the window manager's
    // close button, then a text that does not compile.
    for (int way = 0; way < 3; ++way) {
        const Window query = open(XK_e, "Execute some code.");
        ASSERT_NE(query, 0u) << "way " << way << " " << game_.Err();
        EXPECT_TRUE(aboveAll(query)) << "way " << way;
        ASSERT_TRUE(Focus(query));
        if (way == 0) Key(XK_Escape);
        if (way == 1) CloseByWindowManager(query);
        if (way < 2) {
            ASSERT_TRUE(GoneWithin(query, 5000)) << "way " << way;
            continue;
        }
        Key(XK_a, {XK_Control_L});
        Type("x = ;");
        Key(XK_Return);
    }
    const Window error = FindWindow([&](Window w) {
        return w != game && w != debug && w != messages && Title(w) != "Execute some code." && Viewable(w);
    });
    ASSERT_NE(error, 0u) << game_.Err();
    EXPECT_TRUE(aboveAll(error));
    // It belongs to the debugger, where the code was typed (not to the game
    // window), and gives the keyboard back to it.
    EXPECT_EQ(Cardinals(error, "WM_TRANSIENT_FOR", XA_WINDOW), std::vector<unsigned long>{debug});
    ASSERT_TRUE(Focus(error));
    Key(XK_Return);
    ASSERT_TRUE(GoneWithin(error, 5000));
    EXPECT_TRUE(Until([&] { return HasKeyboard(debug); }, 5000)) << "the debugger has the keyboard again";

    // A watch, saved under a name typed into the save dialog (above the
    // debugger's windows, its name field taking what is typed).
    const Window add = open(XK_a, "Provide an expression.");
    ASSERT_NE(add, 0u) << game_.Err();
    ASSERT_TRUE(Focus(add));
    Type("room");
    Key(XK_Return);
    ASSERT_TRUE(GoneWithin(add, 5000));
    const Window save = open(XK_s, "Save As");
    ASSERT_NE(save, 0u) << game_.Err();
    EXPECT_TRUE(aboveAll(save));
    ASSERT_TRUE(Focus(save));
    Key(XK_a, {XK_Control_L});
    const RShot empty = Shot(Client(save));
    Type("watches");
    // Enter once the dialog shows the name (its Save button then takes it).
    EXPECT_TRUE(ChangedAndStill(Client(save), empty));
    Key(XK_Return);
    ASSERT_TRUE(GoneWithin(save, 5000));
    EXPECT_EQ(testrun::ReadText(dir_ / "watches.txt"), "room\r\n");

    // The stop button ends the game.
    Click(d.x + stop.x + stop.w / 2, d.y + stop.y + stop.h / 2);
    ExpectCleanEnd();
}

// --- the error form, and a termination signal during a modal box ---

TEST_P(DesktopUser, ErrorFormFrameAndSizeAndTheEndOnASignal) {
    const std::string create = "show_error('something went wrong', false); tell('ignored', '1');"
                               " show_message('waiting'); tell('after', 'the box returned');";
    Play(GameOf(create, "", R"("showerrors": true, "logerrors": false)"));
    const int s = Scale();
    const Window form = FindTitled("Error Messages");
    ASSERT_NE(form, 0u) << game_.Err();
    const RRect r = Settled(form);
    EXPECT_EQ(r.w, 499 * s);
    EXPECT_EQ(r.h, 361 * s);
    ExpectCentred(form, "the error form");
    // A dialog frame: asked for a title, a border and the window menu, and
    // only moving and closing (this window manager still offers minimising
    // whatever a window asks); offered neither maximising nor resizing.
    const auto motif = Cardinals(form, "_MOTIF_WM_HINTS", A("_MOTIF_WM_HINTS"));
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0] & 3, 3u) << "functions and decorations given";
    EXPECT_EQ(motif[1], 4u | 32u) << "move and close";
    EXPECT_EQ(motif[2], 2u | 8u | 16u) << "border, title and menu";
    EXPECT_TRUE(Has(AtomNames(form, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG"));
    const auto actions = AtomNames(form, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_TRUE(Has(actions, "_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Has(actions, "_NET_WM_ACTION_RESIZE"));
    // The buttons end 8 pixels above the bottom edge: the last 8 rows are the
    // form's background only, the row above them holds the buttons.
    const RShot shot = Shot(r);
    const uint32_t back = shot.At(r.w - 2, r.h - 2);
    EXPECT_GT(shot.Share(back, 6, {0, r.h - 8 * s + 3, r.w, 8 * s - 3}), 0.97) << "below the buttons' shadows";
    EXPECT_LT(shot.Share(back, 6, {8 * s, (328 + 20) * s, 75 * s, 4 * s}), 0.6) << "the Abort button's lower part";
    ASSERT_TRUE(Focus(form));
    Key(XK_i, {XK_Alt_L});
    ASSERT_TRUE(WaitTold("ignored")) << game_.Err();
    // A termination signal while the message box waits ends the game.
    const Window game = GameWindow();
    ASSERT_NE(FindNew({game, form}), 0u) << game_.Err();
    game_.Signal(SIGTERM);
    EXPECT_EQ(game_.Wait(10000), 0) << game_.Err();
    EXPECT_EQ(game_.Told("after"), "the box returned");
    ExpectNoWarnings();
}

// --- a game busy in its code ---

// The window manager's close button ends a game that loops without end in
// its code (once the round has lasted over a second): the loop stops and the
// game end event runs.
TEST_P(DesktopUser, TheCloseButtonEndsAGameBusyInItsCode) {
    Play(EndingGameOf("tell('busy', '1'); while (true) {} tell('after', 'ran');"));
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();
    ASSERT_TRUE(WaitTold("busy")) << game_.Err();
    Pause(1500);
    CloseByWindowManager(game);
    EXPECT_EQ(game_.Wait(15000), 0) << game_.Err();
    EXPECT_EQ(game_.Told("after"), "");
    EXPECT_EQ(game_.Told("ended"), "game end");
    ExpectNoWarnings();
}

// The close button of the game window while a message box has waited for
// over a second: the box gives up unanswered, the code after it goes on and
// the game ends through its game end event.
TEST_P(DesktopUser, TheCloseButtonEndsAGameWhileAMessageBoxWaits) {
    Play(EndingGameOf("tell('shown', '1'); show_message('waiting'); tell('after', 'the box returned');"));
    const Window game = GameWindow();
    ASSERT_NE(game, 0u) << game_.Err();
    ASSERT_TRUE(WaitTold("shown")) << game_.Err();
    ASSERT_NE(FindNew({game}), 0u) << game_.Err();
    Pause(1500);
    CloseByWindowManager(game);
    EXPECT_EQ(game_.Wait(15000), 0) << game_.Err();
    EXPECT_EQ(game_.Told("after"), "the box returned");
    EXPECT_EQ(game_.Told("ended"), "game end");
    ExpectNoWarnings();
}

INSTANTIATE_TEST_SUITE_P(Scale, DesktopUser, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& i) { return "x" + std::to_string(i.param); });

}  // namespace
