/*
 * Builds the plain text of the debug information window and manages that window. The global, local
 * and instance listings are strings of CRLF-ended lines. Built-in variables are read through their
 * getters, and user variables from their lists. Each value is formatted by Debug_FormatValue and
 * padded by Debug_VariableLine, with groups of lines split by separator lines. TDebugInfoForm
 * shows such text in a fixed-width memo, keeps a CRLF copy in i_text, and saves or prints that
 * copy.
 */
#include "ui/Debug_Info.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Object_Main.h"
#include "core/Room_Class.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Desktop.h"
#include "platform/Platform_Query.h"
#include "script/Code_Variable.h"
#include "script/Variable_Main.h"

namespace {

// Compares against the nearest integer with an absolute tolerance of 1e-12.
bool NearInteger(double v) { return std::fabs(v - std::nearbyint(v)) < 1e-12; }

// The value of a built-in variable read through its getter with `inst`.
RValue BuiltIn(const char* name, CInstance* inst) {
    RValue v;
    const int id = Variable_FindBuiltIn(name);
    // An unknown name, or one without a getter, leaves v default-constructed.
    if (id >= 0 && Variable_BuiltIn(id).getter) Variable_BuiltIn(id).getter(inst, 0, v);
    return v;
}

void BuiltInLines(std::string& out, std::initializer_list<const char*> names, CInstance* inst) {
    for (const char* name : names) out += Debug_VariableLine(name, BuiltIn(name, inst));
}

void UserLines(std::string& out, const CVariableList& list) {
    for (const RVariable& var : list.v_vars) out += Debug_VariableLine(Variable_GetName(var.ind), var.simplevalue);
}

}  // namespace

std::string Debug_FormatValue(const RValue& v) {
    if (v.IsString()) return v.str;
    char buf[512];
    // A number within 1e-12 of an integer prints without decimals. Otherwise the fewest even
    // number of decimals from 2 to 8 that makes it integral is used, or 10 if none does. For
    // example, 0.5 gives "0.50" and 0.125 gives "0.1250".
    if (NearInteger(v.val)) {
        const double r = std::nearbyint(v.val);
        // A rounded zero is replaced by 0.0, so a tiny negative value such as -1e-13 prints "0"
        // rather than "-0".
        std::snprintf(buf, sizeof buf, "%.0f", r == 0 ? 0.0 : r);
        return buf;
    }
    int decimals = 10;
    for (int d = 2; d < 10; d += 2)
        if (NearInteger(v.val * std::pow(10.0, d))) {
            decimals = d;
            break;
        }
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v.val);
    return buf;
}

std::string Debug_VariableLine(const std::string& name, const RValue& v) {
    std::string line = name + ":";
    // Pads the name and colon to 20 columns so the values line up. Longer names are not cut.
    if (line.size() < 20) line.resize(20, ' ');
    line += Debug_FormatValue(v);
    // Removes NUL bytes, which a string value may carry, from the line.
    std::erase(line, '\0');
    return line + "\r\n";
}

std::string Debug_SeparatorLine() { return std::string(32, '_') + "\r\n"; }

std::string Debug_GlobalText() {
    // The global variables are read through getters that take an instance, so a temporary one is
    // passed to them.
    CInstance temp(0, 0, 0, 0);
    std::string out;
    BuiltInLines(out,
                 {"mouse_x", "mouse_y", "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey",
                  "keyboard_lastchar", "keyboard_string"},
                 &temp);
    out += Debug_SeparatorLine();
    BuiltInLines(out,
                 {"score", "lives", "health", "room", "room_width", "room_height", "room_speed", "room_persistent",
                  "cursor_sprite"},
                 &temp);
    out += Debug_SeparatorLine();
    BuiltInLines(
        out,
        {"working_directory", "temp_directory", "program_directory", "secure_mode", "error_occurred", "error_last"},
        &temp);
    out += Debug_SeparatorLine();
    UserLines(out, GlobalVariables);
    return out;
}

std::string Debug_LocalText(int id, const std::string& name) {
    CRoom* room = Run_CurrentRoom;
    CInstance* inst = nullptr;
    // Takes the first unmarked instance in room order that matches either the id or its object's
    // name.
    for (int i = 0; room && i < room->Number() && !inst; ++i) {
        CInstance* c = room->Instance(i);
        if (c && !c->i_marked && (c->i_id == id || Object_GetName(c->i_objectindex) == name)) inst = c;
    }
    if (!inst) return "NO SUCH INSTANCE EXISTS";
    std::string out;
    BuiltInLines(out, {"x", "y", "direction", "speed", "hspeed", "vspeed", "friction", "gravity", "gravity_direction"},
                 inst);
    out += Debug_SeparatorLine();
    BuiltInLines(out,
                 {"id", "object_index", "sprite_index", "image_index", "image_single", "image_speed", "image_xscale",
                  "image_yscale", "mask_index", "solid", "visible", "persistent", "depth"},
                 inst);
    out += Debug_SeparatorLine();
    BuiltInLines(out, {"path_index", "path_position", "path_orientation", "path_scale"}, inst);
    out += Debug_SeparatorLine();
    UserLines(out, inst->i_vars);
    return out;
}

std::string Debug_InstancesText() {
    // Each row right-aligns the id in six columns and each name in fourteen. Longer names are not
    // cut, and pop_back removes the space after the last name.
    std::string out = "   Id     Object Name    Sprite Name\r\n" + std::string(36, '_') + "\r\n";
    CRoom* room = Run_CurrentRoom;
    for (int i = 0; room && i < room->Number(); ++i) {
        CInstance* c = room->Instance(i);
        if (!c || c->i_marked) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%6d ", c->i_id);
        std::string line = buf;
        for (const std::string& s : {Object_GetName(c->i_objectindex), Sprite_GetName(c->i_spriteindex)}) {
            std::string field = s;
            if (field.size() < 14) field.insert(0, 14 - field.size(), ' ');
            line += field + " ";
        }
        line.pop_back();
        out += line + "\r\n";
    }
    return out;
}

// --- TDebugInfoForm ---

TDebugInfoForm::TDebugInfoForm() {
    SetCaption("Debug Information");
    SetStayOnTop(true);
    SetClientSize(296, 518);
    ToolBar.AddButton("document-save", "Save", "Save the information", [this] { Save(); });
    ToolBar.AddButton("document-print", "Print", "Print the information", [this] { Print(); });
    Stack(ToolBar);
    InfoMemo.SetName("InfoMemo");
    InfoMemo.SetFont(TFontSpec{"Courier New", 8});
    Stack(InfoMemo, true);
}

// Each "\n" or "\r\n" is stored as "\r\n", and a final line without an ending gets one, so "a\nb"
// is stored as "a\r\nb\r\n".
void TDebugInfoForm::SetText(const std::string& text) {
    // Kept as the window's lines, each ended by "\r\n" (what Save writes).
    std::string lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.append(text, start, stop - start).append("\r\n");
        start = end + 1;
    }
    // Unchanged text returns early, leaving the memo as it is.
    if (lines == i_text) return;
    i_text = std::move(lines);
    // The top line is saved before the memo text is replaced and restored after, so the scroll
    // position survives a refresh.
    const int top = InfoMemo.TopLine();
    InfoMemo.SetText(text);
    InfoMemo.SetTopLine(top);
}

std::string TDebugInfoForm::Text() const { return i_text; }

void TDebugInfoForm::AddLine(const std::string& line) {
    // Scrolls to the new line only if the caret was at the end before appending and the form is
    // not active.
    const bool atEnd = InfoMemo.CaretAtEnd();
    InfoMemo.AppendLine(line);
    i_text += line + "\r\n";
    if (atEnd && !Active()) InfoMemo.ScrollToEnd();
}

void TDebugInfoForm::Save() {
    auto name = Dialog_FileName(true, "Text Files|*.txt|All Files|*.*", "txt");
    if (!name) return;
    // Binary mode writes the stored "\r\n" endings unchanged.
    std::ofstream out(*name, std::ios::binary | std::ios::trunc);
    out << Text();
}

bool TDebugInfoForm::Print(const std::string& pdfFile) {
    // Prints i_text, the normalized copy, rather than the memo's contents.
    return Desktop_PrintText("Debug Information", i_text, 200, pdfFile);
}
