#include "platform/Platform_Query.h"

#include <cstdio>
#include <filesystem>

#include "platform/Platform_Controls.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Form.h"

std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)>
    Dialog_QueryAnswer;

namespace {

std::optional<std::string> RunQueryForm(const std::string& caption, const std::string& prompt,
                                        const std::string& value) {
    TForm form;
    form.SetCaption(caption);
    form.SetBorderStyle(TBorderStyle::Dialog);
    form.SetClientSize(346, 92);
    form.CenterOnScreen();
    TLabel& label = form.Add<TLabel>();
    label.SetBounds(8, 8, 330, 16);
    label.SetCaption(prompt);
    TEdit& edit = form.Add<TEdit>();
    edit.SetBounds(8, 28, 330, 22);
    edit.text = value;
    TButton& ok = form.Add<TButton>();
    ok.caption = "OK";
    ok.isDefault = true;
    ok.modalResult = TModalResult::Ok;
    ok.SetBounds(182, 60, 75, 25);
    TButton& cancel = form.Add<TButton>();
    cancel.caption = "Cancel";
    cancel.cancel = true;
    cancel.modalResult = TModalResult::Cancel;
    cancel.SetBounds(263, 60, 75, 25);
    form.SetFocus(&edit);
    form.OnTextInput = [&edit](const std::string& t) { edit.TypeText(t); };
    if (form.RunModalLoop() != TModalResult::Ok) return std::nullopt;
    return edit.text;
}

}  // namespace

bool Dialog_InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::optional<std::string> answer;
    if (Dialog_QueryAnswer) {
        answer = Dialog_QueryAnswer(caption, prompt, value);
    } else if (Dialog_HaveDisplay()) {
        answer = RunQueryForm(caption, prompt, value);
    } else {
        std::fprintf(stderr, "runner: %s\n", prompt.c_str());
        std::fflush(stderr);
        answer = Dialog_NextScriptedAnswer();
    }
    if (!answer) return false;
    value = *answer;
    return true;
}

std::optional<std::string> Dialog_FileName(bool save, const std::string& filter, const std::string& defaultExt) {
    std::string name;
    if (!Dialog_InputQuery(save ? "Save As" : "Open", "File name (" + filter + "):", name) || name.empty())
        return std::nullopt;
    std::filesystem::path path(name);
    if (!path.has_extension() && !defaultExt.empty()) path += "." + defaultExt;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (!save && !exists) {
        Dialog_Message(path.string() + "\nFile not found.");
        return std::nullopt;
    }
    if (save && exists && !Dialog_YesNo(path.string() + " already exists.\nDo you want to replace it?", false))
        return std::nullopt;
    return path.string();
}
