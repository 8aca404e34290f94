/*
 * Pumps messages and shows popup menus built from a "|"-separated text. Menu_Show parses the items
 * and numbers the ones that are not separators from 0. The answer comes from a queued dialog
 * answer if there is one, else from the desktop popup when there is a display, else it is -1.
 * Messages are pumped before it returns in every case.
 */
#include "ui/Support_Menu.h"

#include <cctype>

#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Widgets.h"
#include "platform/Platform_Window.h"

void Support_ProcessMessages() { Application().ProcessMessages(); }

// "a|-|b|" gives "a", a separator and "b". "a||b" has an empty middle item. Once `start` passes
// the end the loop stops, so a trailing "|" and an empty text add nothing.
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

int Menu_Show(int x, int y, const std::string& items) {
    const std::vector<RMenuItem> list = Menu_ParseItems(items);
    // The captions for the menu, and the number each one answers (-1 for a
    // separator).
    std::vector<std::string> captions;
    std::vector<int> numbers;
    int next = 0;
    for (const RMenuItem& item : list) {
        captions.push_back(item.separator ? "-" : item.caption);
        // For "Open|-|Quit" the numbers are 0, -1, 1. The popup answers an index into `captions`,
        // and `numbers` maps it back so that separators do not shift the count.
        numbers.push_back(item.separator ? -1 : next++);
    }
    int result = -1;
    if (auto scripted = Dialog_NextScriptedAnswer()) {
        std::string answer = *scripted;
        // Case is ignored on both sides and the access-key mark is stripped from each caption. The
        // first item that matches by caption or by its decimal number wins. An answer that matches
        // nothing leaves -1.
        for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t i = 0; i < list.size() && result < 0; ++i) {
            if (numbers[i] < 0) continue;
            std::string c = Widget_StripAccessKey(list[i].caption);
            for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (c == answer || std::to_string(numbers[i]) == answer) result = numbers[i];
        }
    } else if (Dialog_HaveDisplay() && !captions.empty()) {
        const int chosen = Desktop_PopupMenu(x, y, captions);
        // A negative index is a dismissed menu and keeps -1.
        if (chosen >= 0) result = numbers[static_cast<std::size_t>(chosen)];
    }
    // The click that chose the item is delivered before the menu is gone.
    Support_ProcessMessages();
    return result;
}

int Menu_ShowAtMouse(const std::string& items) {
    int x = 0, y = 0;
    Display_GetMouse(x, y);
    return Menu_Show(x, y, items);
}
