#include "ui/Support_Menu.h"

#include <algorithm>

#include "platform/Platform_App.h"
#include "platform/Platform_Font.h"
#include "platform/Platform_Form.h"
#include "platform/Platform_Window.h"

void Support_ProcessMessages() { Application().ProcessMessages(); }

std::vector<RMenuItem> Menu_ParseItems(const std::string& items) {
    std::vector<RMenuItem> out;
    std::size_t start = 0;
    while (start < items.size()) {
        std::size_t bar = items.find('|', start);
        if (bar == std::string::npos) bar = items.size();
        RMenuItem item;
        item.caption = items.substr(start, bar - start);
        item.separator = item.caption == "-";
        out.push_back(std::move(item));
        start = bar + 1;
    }
    return out;
}

namespace {

constexpr int kItemHeight = 20, kSeparatorHeight = 8, kMargin = 3;

}  // namespace

int Menu_Show(int x, int y, const std::string& items) {
    const std::vector<RMenuItem> list = Menu_ParseItems(items);
    int result = -1;
    TForm form;
    form.SetBorderStyle(TBorderStyle::None);
    form.SetPopup(true);
    form.SetColor(0xF0F0F0);
    TFontSpec font;
    TFontFace* face = font.Face();
    int width = 60;
    for (const RMenuItem& item : list)
        if (face && !item.separator) width = std::max(width, face->TextWidth(item.caption) + 40);
    int top = kMargin, number = 0;
    for (const RMenuItem& item : list) {
        if (item.separator) {
            TLabel& line = form.Add<TLabel>();
            line.SetBounds(kMargin + 2, top + kSeparatorHeight / 2, width - 2 * kMargin - 4, 1);
            line.SetCaption("");
            line.color = 0xA0A0A0;
            line.transparent = false;
            top += kSeparatorHeight;
            continue;
        }
        TButton& b = form.Add<TButton>();
        b.caption = item.caption;
        b.font = font;
        b.SetBounds(kMargin, top, width - 2 * kMargin, kItemHeight);
        const int n = number++;
        b.OnClick = [&result, n] { result = n; };
        b.modalResult = TModalResult::Ok;
        top += kItemHeight;
    }
    form.SetClientSize(width, top + kMargin);
    form.SetPosition(x, y);
    form.OnKeyDown = [&form](int key, unsigned) {
        if (key != 27) return false;
        form.SetModalResult(TModalResult::Cancel);
        return true;
    };
    // A click outside the menu takes the focus away: dismissed.
    form.OnDeactivate = [&form] {
        if (form.ModalResult() == TModalResult::None) form.SetModalResult(TModalResult::Cancel);
    };
    if (form.ShowModal() != TModalResult::Ok) result = -1;
    Support_ProcessMessages();
    return result;
}

int Menu_ShowAtMouse(const std::string& items) {
    int x = 0, y = 0;
    Display_GetMouse(x, y);
    return Menu_Show(x, y, items);
}
