/*
 * Implements message boxes and questions whose answers can come from a scripted environment list
 * instead of the user. Each question first takes the next scripted item. When an item names a
 * button, or no display is present, the text is printed as one line to standard error and the
 * scripted or default index is returned. Otherwise a desktop message box is shown. The
 * scripted-list cursor is function-local static state, shared by every caller.
 */
#include "platform/Platform_Dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_System.h"
#include "platform/Platform_Widgets.h"

bool Dialog_HaveDisplay() { return Desktop_Available(); }

void Dialog_ReportLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        // CR LF counts as one break, so "a\r\nb" prints as "a | b" rather than "a |  | b".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        line += " | ";
    }
    std::fprintf(stderr, "runner: %s\n", line.c_str());
    std::fflush(stderr);
}

std::optional<std::string> Dialog_NextScriptedAnswer() {
    // Both persist across calls, so every caller advances the same cursor through the list it
    // belongs to.
    static std::size_t next = 0;
    static std::optional<std::string> seen;
    auto answers = System_GetEnv("RUNNER_DIALOG_ANSWERS");
    // An empty variable is no list (not one empty answer).
    if (answers && answers->empty()) answers.reset();
    if (!answers) {
        seen.reset();
        return std::nullopt;
    }
    // A new list (or one set again after none) starts from its first answer.
    if (answers != seen) {
        seen = *answers;
        next = 0;
    }
    // The list is split again on each call; "yes,,2" gives three items (the middle one empty), and
    // a trailing comma adds a final empty item.
    std::vector<std::string> items;
    std::string cur;
    for (char c : *answers) {
        if (c == ',') {
            items.push_back(cur);
            cur.clear();
        } else cur += c;
    }
    items.push_back(cur);
    // Once the list is used up, nothing is returned until the variable changes.
    if (next >= items.size()) return std::nullopt;
    return items[next++];
}

int Dialog_AnswerIndex(const std::string& answer, const std::vector<std::string>& captions) {
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Captions are tried before indices, so a caption "2" wins over index 2; captions
    // {"&Yes","&No"} with answer "NO" give 1.
    const std::string a = lower(answer);
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (lower(Widget_StripAccessKey(captions[i])) == a) return static_cast<int>(i);
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (a == std::to_string(i)) return static_cast<int>(i);
    return -1;
}

// The next scripted answer as a button index, or -2 when none is scripted.
static int ScriptedAnswer(int count) {
    auto item = Dialog_NextScriptedAnswer();
    if (!item) return -2;
    const std::string& a = *item;
    if (a == "yes") return 0;
    if (a == "no") return count > 1 ? 1 : -2;
    // At most six digits, so atoi cannot overflow. An item naming no button is still used up, and
    // the call then behaves as if none were scripted.
    if (a.empty() || a.size() > 6 || a.find_first_not_of("0123456789") != std::string::npos) return -2;
    int v = std::atoi(a.c_str());
    return v >= 0 && v < count ? v : -2;
}

int Dialog_Buttons(const std::string& title, const std::string& text, const std::string* buttons, int count,
                   int defaultButton) {
    int scripted = ScriptedAnswer(count);
    // A usable scripted answer is taken even when a display exists, and the line is still
    // reported.
    if (!Dialog_HaveDisplay() || scripted != -2) {
        Dialog_ReportLine(text);
        return scripted != -2 ? scripted : defaultButton;
    }
    const int pressed =
        Desktop_MessageBox(title, text, std::vector<std::string>(buttons, buttons + count), defaultButton);
    // Closed without a button: the default answer.
    return pressed >= 0 ? pressed : defaultButton;
}

void (*Dialog_MessageHook)(const std::string& text) = nullptr;

void Dialog_Message(const std::string& text) {
    // The hook replaces the whole dialog, so no scripted answer is consumed.
    if (Dialog_MessageHook) return Dialog_MessageHook(text);
    const std::string ok[] = {"OK"};
    Dialog_Buttons(Application().Title, text, ok, 1, 0);
}

bool Dialog_YesNo(const std::string& text, bool defaultYes) {
    const std::string yn[] = {"Yes", "No"};
    // Yes is button 0.
    return Dialog_Buttons(Application().Title, text, yn, 2, defaultYes ? 0 : 1) == 0;
}
