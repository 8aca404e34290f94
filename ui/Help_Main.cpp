/*
 * Keeps the game-information document and its window settings, and shows them either in a separate
 * form or drawn inside the game window. The single THelpForm, made on first use, owns the window,
 * its text view and the parsed document. The loaders replace that document, and the stream loader
 * also replaces HelpSettings and the form's geometry. When showInWindow is set, Help_Show runs a
 * nested loop that paints a TRichView until Help_ShownInWindow is cleared. Meanwhile the
 * Help_HandleWindow functions pass input to that view through g_inWindow and set g_changed to ask
 * for a repaint.
 */
#include "ui/Help_Main.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_File.h"
#include "platform/Platform_Window.h"
#include "ui/Support_InWindow.h"
#include "ui/Support_RichView.h"
#include "ui/Support_Text.h"

// The form's constructor takes its background colour from here on first use; Help_LoadFromStream
// overwrites every field and sets the colour again on the existing form.
RHelpSettings HelpSettings;
bool Help_ShownInWindow = false;

namespace {

struct THelpForm {
    TWindow form;
    TTextView editor;
    RRichDocument document;

    THelpForm() {
        form.SetCaption("Game Information");
        form.SetClientSize(600, 400);
        editor.SetName("Editor");
        editor.SetBackground(Text_SwapRB(HelpSettings.color));
        form.Stack(editor, true);
        // Escape (key 27) closes the form and is reported as handled; any other key is left to
        // default handling.
        form.OnKeyDown = [this](const TKeyEvent& k) {
            if (k.key != 27) return false;
            form.Close();
            return true;
        };
    }

    // Each replacement scrolls back to the start, so a new document never opens at the old scroll
    // position.
    void SetDocument(RRichDocument doc) {
        document = std::move(doc);
        RichText_Fill(editor, document);
        editor.CaretToStart();
        editor.SetTopLine(0);
    }
};

THelpForm& Form() {
    static std::unique_ptr<THelpForm> f = std::make_unique<THelpForm>();
    return *f;
}

// The document as the game draws it inside its window while it is shown there.
TRichView* g_inWindow = nullptr;
// Set by the input handlers when the in-window view moved, and consumed by the repaint callback of
// InWindow_Run, which clears it as it reads it.
bool g_changed = false;

void Report() { Dialog_ReportLine(HelpSettings.caption); }

}  // namespace

RRichStyle Help_BaseStyle() { return RRichStyle{"Arial", 12, false, false, false, 0x000000}; }

const RRichDocument& Help_Document() { return Form().document; }
TWindow& Help_Form() { return Form().form; }
TTextView& Help_Editor() { return Form().editor; }

bool Help_LoadFromStream(CStream& s) {
    THelpForm& f = Form();
    // The document is cleared before the version check, so a wrong version still leaves the form
    // empty.
    f.SetDocument({});
    if (s.ReadInteger() != kVersionGameInfo) return false;
    // The settings and the document follow in a nested stream, read field by field in a fixed
    // order that must match the record's layout.
    std::unique_ptr<CStream> body = s.ReadStreamC();
    RHelpSettings& h = HelpSettings;
    h.color = static_cast<unsigned>(body->ReadInteger());
    f.editor.SetBackground(Text_SwapRB(h.color));
    h.showInWindow = body->ReadBoolean();
    h.caption = body->ReadString();
    h.left = body->ReadInteger();
    h.top = body->ReadInteger();
    h.width = body->ReadInteger();
    h.height = body->ReadInteger();
    h.border = body->ReadBoolean();
    h.sizeable = body->ReadBoolean();
    h.topMost = body->ReadBoolean();
    h.modal = body->ReadBoolean();
    std::unique_ptr<CStream> doc = body->ReadStream();
    const std::string text(doc->Bytes().begin(), doc->Bytes().end());
    f.SetDocument(RichText_Parse(text, Help_BaseStyle()));

    f.form.SetCaption(h.caption);
    // No border gives None; with a border, sizeable picks Sizeable over Single.
    f.form.SetBorderStyle(!h.border                ? TBorderStyle::None
                          : h.border && h.sizeable ? TBorderStyle::Sizeable
                                                   : TBorderStyle::Single);
    f.form.SetStayOnTop(h.topMost);
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    // The size is clamped to between 1 and the screen size, and a negative left or top centres the
    // window: width 600 on a 1920-wide screen with left -1 gives left (1920 - 600) / 2 = 660.
    int w = std::max(1, std::min(h.width, sw)), ht = std::max(1, std::min(h.height, sh));
    const int left = h.left < 0 ? (sw - w) / 2 : h.left;
    const int top = h.top < 0 ? (sh - ht) / 2 : h.top;
    f.form.SetClientSize(w, ht);
    f.form.SetPosition(left, top);
    return true;
}

bool Help_LoadFromFile(const std::string& fname) {
    const auto bytes = FS_ReadFile(FS_MapPath(fname));
    if (!bytes) return false;
    // Only the document changes; the settings and window geometry stay as they were.
    Form().SetDocument(RichText_Parse(std::string(bytes->begin(), bytes->end()), Help_BaseStyle()));
    return true;
}

void Help_Show() {
    THelpForm& f = Form();
    if (HelpSettings.showInWindow) {
        // A second call while the document is already shown inside the window returns at once, so
        // the nested loop never runs twice.
        if (Help_ShownInWindow) return;
        if (!Dialog_HaveDisplay()) Report();
        Help_ShownInWindow = true;
        // The view lives on this stack frame only for the length of InWindow_Run, and g_inWindow
        // points to it only that long; it is set back to null before the view goes away.
        TRichView view;
        view.color = Text_SwapRB(HelpSettings.color);
        view.SetDocument(f.document);
        g_inWindow = &view;
        g_changed = false;
        InWindow_Run(
            [&view](TBitmap& b) {
                view.SetBounds(0, 0, b.width, b.height);
                view.Paint(b);
            },
            [] { return std::exchange(g_changed, false); }, [] { return !Help_ShownInWindow; }, false);
        g_inWindow = nullptr;
        Help_ShownInWindow = false;
        return;
    }
    // Clears any modal result left from an earlier showing before the form is shown again.
    f.form.SetModalResult(TModalResult::None);
    // A non-modal form is shown even without a display, and the call returns without waiting.
    if (!HelpSettings.modal) {
        f.form.Show();
        return;
    }
    if (!Dialog_HaveDisplay()) {
        Report();
        return;
    }
    f.form.ShowModal();
}

void Help_EndInWindow() { Help_ShownInWindow = false; }

void Help_HandleWindowKey(int key) {
    if (g_inWindow && g_inWindow->Key(key)) g_changed = true;
}

void Help_HandleWindowWheel(int dy) {
    if (g_inWindow && g_inWindow->Wheel(dy)) g_changed = true;
}

void Help_HandleWindowMouse() {
    if (!g_inWindow) return;
    // The scroll top is compared before and after the click, so a click on the scroll bar that
    // moves the view also asks for a repaint.
    const int before = g_inWindow->ScrollTop();
    int sx = 0, sy = 0, x = 0, y = 0;
    Display_GetMouse(sx, sy);
    GR_Window_ScreenToRegion(sx, sy, x, y);
    if (g_inWindow->Click(x, y)) Help_EndInWindow();
    if (g_inWindow->ScrollTop() != before) g_changed = true;
}
