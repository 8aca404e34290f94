#include "ui/Help_Main.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/Support_Stream.h"
#include "platform/Platform_App.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_File.h"
#include "ui/Support_InWindow.h"
#include "ui/Support_RichView.h"
#include "ui/Support_Text.h"

RHelpSettings HelpSettings;
bool Help_ShownInWindow = false;

namespace {

struct THelpForm {
    TForm form;
    TRichView* editor = nullptr;

    THelpForm() {
        form.SetCaption("Game Information");
        form.SetClientSize(600, 400);
        editor = &form.Add<TRichView>();
        editor->color = Text_SwapRB(HelpSettings.color);
        editor->SetBounds(0, 0, 600, 400);
        form.SetFocus(editor);
        form.OnResize = [this] { editor->SetBounds(0, 0, form.ClientWidth(), form.ClientHeight()); };
        form.OnKeyDown = [this](int key, unsigned) {
            if (key != 27) return false;
            form.Close();
            return true;
        };
    }
};

THelpForm& Form() {
    static std::unique_ptr<THelpForm> f = std::make_unique<THelpForm>();
    return *f;
}

void Report() {
    std::fprintf(stderr, "runner: %s\n", HelpSettings.caption.c_str());
    std::fflush(stderr);
}

}  // namespace

RRichStyle Help_BaseStyle() { return RRichStyle{"Arial", 12, false, false, false, 0x000000}; }

const RRichDocument& Help_Document() { return Form().editor->Document(); }
TForm& Help_Form() { return Form().form; }

bool Help_LoadFromStream(CStream& s) {
    THelpForm& f = Form();
    f.editor->SetDocument({});
    if (s.ReadInteger() != 800) return false;
    std::unique_ptr<CStream> body = s.ReadStreamC();
    RHelpSettings& h = HelpSettings;
    h.color = static_cast<unsigned>(body->ReadInteger());
    f.editor->color = Text_SwapRB(h.color);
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
    f.editor->SetDocument(RichText_Parse(text, Help_BaseStyle()));

    f.form.SetCaption(h.caption);
    f.form.SetBorderStyle(!h.border                ? TBorderStyle::None
                          : h.border && h.sizeable ? TBorderStyle::Sizeable
                                                   : TBorderStyle::Single);
    f.form.SetStayOnTop(h.topMost);
    int sw = 0, sh = 0;
    Screen_Size(sw, sh);
    int w = std::max(1, std::min(h.width, sw)), ht = std::max(1, std::min(h.height, sh));
    const int left = h.left < 0 ? (sw - w) / 2 : h.left;
    const int top = h.top < 0 ? (sh - ht) / 2 : h.top;
    f.form.SetClientSize(w, ht);
    f.form.SetPosition(left, top);
    f.editor->SetBounds(0, 0, w, ht);
    return true;
}

bool Help_LoadFromFile(const std::string& fname) {
    std::ifstream in(FS_MapPath(fname), std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return false;
    Form().editor->SetDocument(RichText_Parse(ss.str(), Help_BaseStyle()));
    return true;
}

void Help_Show() {
    THelpForm& f = Form();
    if (HelpSettings.showInWindow) {
        if (Help_ShownInWindow) return;
        if (!Dialog_HaveDisplay()) Report();
        Help_ShownInWindow = true;
        TRichView view;
        view.color = f.editor->color;
        view.SetDocument(f.editor->Document());
        InWindow_Run(
            [&view](TBitmap& b) {
                view.SetBounds(0, 0, b.width, b.height);
                view.Paint(b);
            },
            [] { return false; }, [] { return !Help_ShownInWindow; }, false);
        Help_ShownInWindow = false;
        return;
    }
    if (!HelpSettings.modal) {
        f.form.Show();
        return;
    }
    if (!Dialog_HaveDisplay()) {
        Report();
        return;
    }
    f.form.RunModalLoop();
}

void Help_EndInWindow() { Help_ShownInWindow = false; }
