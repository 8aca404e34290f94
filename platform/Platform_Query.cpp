/*
 * Gets answers for queries and file names from one of three sources, tried in order: the
 * Dialog_QueryAnswer hook when set, the desktop dialog when there is a display, else the prompt
 * reported and the next scripted answer. File names use the desktop chooser only with a display
 * and no hook; otherwise the name comes through Dialog_InputQuery and is checked here.
 */
#include "platform/Platform_Query.h"

#include <cstdio>
#include <filesystem>

#include "platform/Platform_Desktop.h"
#include "platform/Platform_Dialog.h"

std::function<std::optional<std::string>(const std::string&, const std::string&, const std::string&)>
    Dialog_QueryAnswer;

bool Dialog_InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    std::optional<std::string> answer;
    if (Dialog_QueryAnswer) {
        answer = Dialog_QueryAnswer(caption, prompt, value);
    } else if (Dialog_HaveDisplay()) {
        answer = Desktop_InputQuery(caption, prompt, value);
    } else {
        Dialog_ReportLine(prompt);
        answer = Dialog_NextScriptedAnswer();
    }
    // A cancelled query leaves `value` as it was offered.
    if (!answer) return false;
    value = *answer;
    return true;
}

std::optional<std::string> Dialog_FileName(bool save, const std::string& filter, const std::string& defaultExt) {
    if (!Dialog_QueryAnswer && Dialog_HaveDisplay()) {
        RFileChooser how;
        how.save = save;
        how.filters = Desktop_ParseFilter(filter);
        how.defaultExt = defaultExt;
        how.mustExist = !save;
        how.confirmOverwrite = save;
        return Desktop_ChooseFile(how);
    }
    std::string name;
    // A confirmed but empty name counts as cancelled.
    if (!Dialog_InputQuery(save ? "Save As" : "Open", "File name (" + filter + "):", name) || name.empty())
        return std::nullopt;
    std::filesystem::path path(name);
    // For example, "notes" with defaultExt "txt" becomes "notes.txt", while "a.md" is kept.
    if (!path.has_extension() && !defaultExt.empty()) path += "." + defaultExt;
    std::error_code ec;
    // With an error code, a path that cannot be checked counts as missing instead of throwing.
    const bool exists = std::filesystem::exists(path, ec);
    if (!save && !exists) {
        Dialog_Message(path.string() + "\nFile not found.");
        return std::nullopt;
    }
    if (save && exists && !Dialog_YesNo(path.string() + " already exists.\nDo you want to replace it?", false))
        return std::nullopt;
    return path.string();
}
