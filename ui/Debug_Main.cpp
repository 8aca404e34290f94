/*
 * The debugger window's behaviour: menus and tool bar are built from tables whose entries bind
 * member-function pointers, watch expressions and their last values sit in two parallel vectors
 * mirrored into the grid with one extra empty row, and RefreshAll updates the status panels, the
 * watches and the visible information windows. Every action finishes with Debug_Refresh, which
 * refreshes the form held in g_debug. A 50 ms timer updates the enabled state of the run controls
 * and the mouse panel, and pushes the game window aside when it lands under the debugger. Watches
 * and executed code run against a temporary instance, and ErrorPending is cleared afterwards.
 */
#include "ui/Debug_Main.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"
#include "core/Run_Main.h"
#include "graphics/Graphics_Display.h"
#include "graphics/Graphics_Window.h"
#include "platform/Platform_Dialog.h"
#include "platform/Platform_Query.h"
#include "platform/Platform_Window.h"
#include "script/Code_Error.h"
#include "script/Code_Exec.h"
#include "ui/Debug_Info.h"
#include "ui/Support_Menu.h"

namespace {

// The single debugger window behind the Debug_ functions; null until Debug_Create and after
// Debug_Destroy.
std::unique_ptr<TDebugForm> g_debug;

// Upper bound on Local Variables windows kept in d_locals; hidden ones are reused before this
// limit is reached.
constexpr int kMaxLocalForms = 100;
// Pixel width of the expression column; Layout gives the value column the remaining client width
// minus 6.
constexpr int kExpressionWidth = 130;
// Object name stored when a Local Variables window is asked for by id, the same as RInfoRec's
// default.
const char* const kNoName = "##########";

// An integer answer (blanks around it allowed), as the queries read numbers.
bool ParseInteger(const std::string& s, int& out) {
    const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    const std::string t = s.substr(a, b - a + 1);
    // At most one leading sign, and at least one digit must follow it, so "+", "-", "1.5", "0x10"
    // and "1 2" are rejected; " -42 " trims to "-42", and the sign is skipped when checking for
    // digits, giving -42.
    const std::size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (t.size() == digits || t.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // strtoll sets ERANGE past the long long range; values past the int range are rejected as
    // well, so "3000000000" fails instead of wrapping.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// What a watch shows: its value, "ERROR" when the evaluation fails, "COMPILE
// ERROR" when it is not an expression. No error stays pending.
std::string WatchValueOf(const std::string& expression) {
    CCode code(expression, true);
    if (!code.Compile()) {
        ErrorPending = false;
        return "COMPILE ERROR";
    }
    // The temporary instance is both self and other and is destroyed when the function returns.
    CInstance temp(0, 0, 0, 0);
    RValue result;
    const bool ok = Code_Evaluate(&temp, &temp, &code, result);
    ErrorPending = false;
    return ok ? Debug_FormatValue(result) : "ERROR";
}

// The debugger window stays on top at its place; a game window that comes
// (or moves) under it moves right, past its right edge, as far as the
// screen lets it. Checked by the debugger's timer whenever the game window
// is somewhere new.
void KeepGameWindowClear(TDebugForm& debug) {
    // Game window bounds from the last check; the initial -1 values make sure the first visible
    // game window is examined.
    static int last[4] = {-1, -1, -1, -1};
    TGameWindow* game = GR_Window_GetForm();
    if (!game || !game->Visible() || GR_Window_GetFullScreen() || !debug.Visible()) return;
    int gl = 0, gt = 0, gw = 0, gh = 0;
    game->GetBounds(gl, gt, gw, gh);
    if (gl == last[0] && gt == last[1] && gw == last[2] && gh == last[3]) return;
    // Recorded before the overlap test, so a window that still overlaps after a refused move is
    // not tried again on every tick until its bounds change.
    last[0] = gl, last[1] = gt, last[2] = gw, last[3] = gh;
    int dl = 0, dt = 0, dw = 0, dh = 0;
    if (!debug.OuterBounds(dl, dt, dw, dh)) return;
    // Intersection of half-open rectangles; windows that only touch at an edge do not overlap.
    const bool overlap = gl < dl + dw && dl < gl + gw && gt < dt + dh && dt < gt + gh;
    if (!overlap) return;
    const int gap = 8;
    // Example: debugger at x 10 with outer width 292 gives 10+292+8 = 310; with a 1920-wide screen
    // and a 640-wide game window, min(310, 1280) = 310, and the game window moves only if its left
    // edge is below 310.
    int left = std::min(dl + dw + gap, Display_GetWidth() - gw);
    if (left <= gl) return;
    // The shift left-gl is added to the game window's own position, and its vertical position is
    // kept.
    GR_Window_SetPosition(GR_Window_GetX() + left - gl, GR_Window_GetY());
}

// One tool button. UpdateActions enables buttons 0 to 4 by index as Run, Pause, Step, Restart and
// Stop, and the constructor puts a separator before index 5, so the order of kTools matters.
struct RTool {
    const char* icon;
    const char* label;
    const char* hint;
    void (TDebugForm::*action)();
};
const RTool kTools[] = {
    {"media-playback-start", "Run", "Run or resume the game", &TDebugForm::Action_Run},
    {"media-playback-pause", "Pause", "Pause the game", &TDebugForm::Action_Pause},
    {"media-skip-forward", "Step", "Take a single step", &TDebugForm::Action_Step},
    {"view-refresh", "Restart", "Restart the game", &TDebugForm::Action_Restart},
    {"process-stop", "Stop", "End the game", &TDebugForm::Action_Stop},
    {"list-add", "Add", "Add an expression to watch", &TDebugForm::Action_Watch_Add},
    {"document-properties", "Change", "Change the selected watch expression", &TDebugForm::Action_Watch_Change},
    {"list-remove", "Delete", "Delete the selected watch expression", &TDebugForm::Action_Watch_Delete},
    {"edit-clear", "Clear", "Clear all watch expressions", &TDebugForm::Action_Watch_Clear},
};

// The menu: caption, shortcut, hint and action of each item.
struct RMenuAction {
    const char* caption;
    const char* shortcut;
    const char* hint;
    void (TDebugForm::*action)();
};
struct RMenu {
    const char* caption;
    std::vector<RMenuAction> items;
};
// Built once on first use. The constructor records the ids of the first five items as RunItems, so
// the Run menu's five items must stay first and in this order.
const std::vector<RMenu>& Menus() {
    static const std::vector<RMenu> menus = {
        {"&Run",
         {{"&Run", "Ctrl+Alt+R", "Run or resume the game", &TDebugForm::Action_Run},
          {"&Pause", "Ctrl+Alt+P", "Pause the game", &TDebugForm::Action_Pause},
          {"&Step", "Ctrl+Alt+S", "Take a single step", &TDebugForm::Action_Step},
          {"R&estart", "Ctrl+Alt+N", "Restart the game", &TDebugForm::Action_Restart},
          {"Stop", "Alt+F4", "Ends the game", &TDebugForm::Action_Stop}}},
        {"&Watch",
         {{"&Add", "Ctrl+A", "Add an expression to watch", &TDebugForm::Action_Watch_Add},
          {"C&hange", "Ctrl+H", "Change the selected watch expression", &TDebugForm::Action_Watch_Change},
          {"&Delete", "Delete", "Delete the selected watch expression", &TDebugForm::Action_Watch_Delete},
          {"&Clear", "Ctrl+C", "Clear all watch expressions", &TDebugForm::Action_Watch_Clear},
          {"&Load ...", "Ctrl+L", "Load the watch expressions from a file", &TDebugForm::Action_Watch_Load},
          {"Sa&ve ...", "Ctrl+S", "Save the watched expressions to a file", &TDebugForm::Action_Watch_Save}}},
        {"&Tools",
         {{"&Execute Code ...", "Ctrl+E", "Execute a piece of code", &TDebugForm::Action_Execute},
          {"&Set Speed ...", "", "Set the speed of the game", &TDebugForm::Action_Speed},
          {"Show &Global Variables", "", "Show the most important global variables", &TDebugForm::Action_Show_Global},
          {"Show &Local Variables", "", "Show the variables local to an instance", &TDebugForm::Action_Show_Local},
          {"Show &Instances", "", "Shows all the instances", &TDebugForm::Action_Show_Instances},
          {"Show &Messages", "", "", &TDebugForm::Action_Show_Messages}}},
    };
    return menus;
}

}  // namespace

// --- the form ---

TDebugForm::TDebugForm() {
    SetCaption("Debug Information");
    SetStayOnTop(true);
    SetMinimumSize(276, 400);
    SetClientSize(276, 400);
    SetPosition(10, 10);
    MainMenu.SetName("MainMenu");
    // Counts items across all menus; only the first five, those of the Run menu, are recorded.
    int item = 0;
    for (const RMenu& m : Menus()) {
        const int menu = MainMenu.AddMenu(m.caption);
        for (const RMenuAction& a : m.items) {
            auto action = a.action;
            // The lambda captures the form and the member pointer and calls the action on this
            // form.
            const int id = MainMenu.AddItem(menu, a.caption, a.shortcut, a.hint, [this, action] { (this->*action)(); });
            if (item < 5) RunItems[item] = id;
            ++item;
        }
    }
    Stack(MainMenu);
    ToolBar1.SetName("ToolBar1");
    for (std::size_t i = 0; i < std::size(kTools); ++i) {
        // A gap between the run and the watch buttons.
        if (i == 5) ToolBar1.AddSeparator();
        const RTool& t = kTools[i];
        auto action = t.action;
        ToolBar1.AddButton(t.icon, t.label, t.hint, [this, action] { (this->*action)(); });
    }
    Stack(ToolBar1);
    WatchGrid.SetName("WatchGrid");
    WatchGrid.SetColumns({"Expression", "Value"});
    WatchGrid.SetColumnWidth(0, kExpressionWidth);
    WatchGrid.OnActivate = [this](int) { Action_Watch_Change(); };
    Stack(WatchGrid, true);
    StatusBar.SetName("StatusBar");
    StatusBar.SetPanels({60, 60, 200});
    Stack(StatusBar);
    // Fills the grid with its empty last row before the first layout.
    SyncGrid();
    OnResize = [this] { Layout(); };
    // Closing the window stops a paused game.
    OnClose = [] {
        if (Run_GamePaused) Run_StopGame();
    };
    // Every tick runs UpdateActions; Debug_Show enables the timer.
    Timer1 = std::make_unique<TTimer>(50, [this] { UpdateActions(); });
    Layout();
    UpdateActions();
}

TDebugForm::~TDebugForm() = default;

// Example: client width 276 gives 276-130-6 = 140 for the value column; max keeps at least 1 for
// very narrow windows.
void TDebugForm::Layout() { WatchGrid.SetColumnWidth(1, std::max(1, ClientWidth() - kExpressionWidth - 6)); }

void TDebugForm::SyncGrid() {
    // One row more than there are watches: the trailing empty row that Action_Watch_Change treats
    // as a request to add.
    WatchGrid.SetRowCount(WatchCount() + 1);
    for (int i = 0; i < WatchCount(); ++i) {
        WatchGrid.SetCell(0, i, d_watches[static_cast<std::size_t>(i)]);
        WatchGrid.SetCell(1, i, d_values[static_cast<std::size_t>(i)]);
    }
    WatchGrid.SetCell(0, WatchCount(), "");
    WatchGrid.SetCell(1, WatchCount(), "");
}

// A negative row (none selected) clamps to 0, and anything past the end clamps to WatchCount(),
// the empty row.
int TDebugForm::SelectedWatch() const { return std::clamp(WatchGrid.SelectedRow(), 0, WatchCount()); }
void TDebugForm::SelectWatch(int index) { WatchGrid.SelectRow(index); }

void TDebugForm::UpdateActions() {
    d_runEnabled = Run_GameRunning && Run_GamePaused;
    d_pauseEnabled = Run_GameRunning && !Run_GamePaused;
    d_stopEnabled = Run_GameRunning;
    // Step shares Run's state (game paused), and Restart shares Stop's (game running); the order
    // matches kTools and RunItems.
    const bool enabled[] = {d_runEnabled, d_pauseEnabled, d_runEnabled, d_stopEnabled, d_stopEnabled};
    for (int i = 0; i < 5; ++i) {
        ToolBar1.SetButtonEnabled(i, enabled[i]);
        MainMenu.SetItemEnabled(RunItems[i], enabled[i]);
    }
    const int id = MouseId();
    StatusBar.SetText(2, "mouse id: " + (id >= 0 ? std::to_string(id) : std::string()));
    // Called on every tick, but it returns early unless the game window's bounds changed.
    KeepGameWindowClear(*this);
}

int TDebugForm::MouseId() {
    CRoom* room = Run_CurrentRoom;
    if (!room) return -1;
    const double mx = GR_Window_GetViewsMouseX(), my = GR_Window_GetViewsMouseY();
    // Walks backwards, so the first hit is the last instance in the room's order.
    for (int i = room->Number() - 1; i >= 0; --i) {
        CInstance* inst = room->Instance(i);
        if (inst && !inst->i_marked && inst->Collision_Point(mx, my, true)) return inst->i_id;
    }
    return -1;
}

std::string TDebugForm::PanelText(int panel) const { return StatusBar.Text(panel); }

void TDebugForm::RefreshAll() {
    StatusBar.SetText(0, std::to_string(Run_Fps) + " fps");
    // Number() counts all instances of the room, marked ones included.
    StatusBar.SetText(1, std::to_string(Run_CurrentRoom ? Run_CurrentRoom->Number() : 0) + " inst");
    const int id = MouseId();
    StatusBar.SetText(2, "mouse id: " + (id >= 0 ? std::to_string(id) : std::string()));
    // Every watch is evaluated again on each refresh, which happens every step and after every
    // action.
    for (int i = 0; i < WatchCount(); ++i)
        d_values[static_cast<std::size_t>(i)] = WatchValueOf(d_watches[static_cast<std::size_t>(i)]);
    SyncGrid();
    if (d_global && d_global->Visible()) d_global->SetText(Debug_GlobalText());
    // Hidden windows are skipped and keep their old text; ShownInfo refreshes right after showing,
    // so a reopened window is brought up to date.
    for (RInfoRec& rec : d_locals)
        if (rec.LocalInfoForm->Visible()) rec.LocalInfoForm->SetText(Debug_LocalText(rec.localvarid, rec.localvarname));
    if (d_instances && d_instances->Visible()) d_instances->SetText(Debug_InstancesText());
}

// --- run control ---

void TDebugForm::Action_Run() {
    // The guard makes the action do nothing when it is triggered by a shortcut while the game is
    // not in a state that allows it.
    if (Run_GameRunning && Run_GamePaused) Run_Game();
    Debug_Refresh();
}

void TDebugForm::Action_Pause() {
    if (Run_GameRunning && !Run_GamePaused) Run_PauseGame();
    Debug_Refresh();
}

void TDebugForm::Action_Step() {
    if (Run_GameRunning && Run_GamePaused) Run_StepGame();
    Debug_Refresh();
}

void TDebugForm::Action_Restart() {
    if (Run_GameRunning) {
        // Restart is only a request; a paused game is resumed so the run loop gets to it.
        Run_SetRequest(kRunRestart);
        if (Run_GamePaused) Run_Game();
    }
    Debug_Refresh();
}

void TDebugForm::Action_Stop() {
    if (Run_GameRunning) Run_StopGame();
    Debug_Refresh();
}

// --- watches ---

void TDebugForm::AddWatch(const std::string& expression) {
    // Empty input is ignored; text of blanks only is still added as a watch.
    if (expression.empty()) return;
    d_watches.push_back(expression);
    d_values.push_back(WatchValueOf(expression));
    SyncGrid();
}

void TDebugForm::ChangeWatch(int index, const std::string& expression) {
    // Out-of-range indexes, including WatchCount() for the empty row, leave everything unchanged.
    if (index < 0 || index >= WatchCount()) return;
    d_watches[static_cast<std::size_t>(index)] = expression;
    d_values[static_cast<std::size_t>(index)] = WatchValueOf(expression);
    SyncGrid();
}

void TDebugForm::DeleteWatch(int index) {
    if (index < 0 || index >= WatchCount()) return;
    d_watches.erase(d_watches.begin() + index);
    d_values.erase(d_values.begin() + index);
    SyncGrid();
}

void TDebugForm::ClearWatches() {
    d_watches.clear();
    d_values.clear();
    SyncGrid();
    // Selects the only row left, the empty one.
    WatchGrid.SelectRow(0);
}

// Loaded lines are appended to the current watches. Every line, empty ones too, becomes a watch,
// unlike AddWatch. A trailing CR is removed, so files written by SaveWatches load back line for
// line. False only when the file cannot be opened.
bool TDebugForm::LoadWatches(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        d_watches.push_back(line);
        d_values.push_back(WatchValueOf(line));
    }
    SyncGrid();
    return true;
}

bool TDebugForm::SaveWatches(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Each expression ends with CR LF, which LoadWatches strips again.
    for (const std::string& w : d_watches) out << w << "\r\n";
    return static_cast<bool>(out);
}

void TDebugForm::Action_Watch_Add() {
    std::string text;
    if (Dialog_InputQuery("Provide an expression.", "Please type in the expression", text)) AddWatch(text);
    Debug_Refresh();
}

void TDebugForm::Action_Watch_Change() {
    const int index = SelectedWatch();
    // On the empty last row, or when there are no watches, Change acts as Add; double-clicking a
    // grid row comes here as well.
    if (index >= WatchCount()) {
        Action_Watch_Add();
        return;
    }
    std::string text = WatchExpression(index);
    if (Dialog_InputQuery("Provide an expression.", "Please type in the expression", text)) ChangeWatch(index, text);
    Debug_Refresh();
}

void TDebugForm::Action_Watch_Delete() {
    // The index of the empty row is ignored by DeleteWatch.
    DeleteWatch(SelectedWatch());
    Debug_Refresh();
}

void TDebugForm::Action_Watch_Clear() {
    ClearWatches();
    Debug_Refresh();
}

void TDebugForm::Action_Watch_Load() {
    if (auto name = Dialog_FileName(false, "Text Files|*.txt|All Files|*.*", "txt")) LoadWatches(*name);
    Debug_Refresh();
}

void TDebugForm::Action_Watch_Save() {
    if (auto name = Dialog_FileName(true, "Text Files|*.txt|All Files|*.*", "txt")) SaveWatches(*name);
    Debug_Refresh();
}

// --- tools ---

bool TDebugForm::ExecuteCode(const std::string& text) {
    CCode code(text, false);
    if (!code.Compile()) {
        ErrorPending = false;
        Dialog_Message("COMPILE ERROR");
        return false;
    }
    CInstance temp(0, 0, 0, 0);
    RValue result;
    // The result is discarded and a run-time failure is not reported; only compile errors give a
    // message.
    Code_Execute(&temp, &temp, &code, result);
    ErrorPending = false;
    return true;
}

void TDebugForm::Action_Execute() {
    // The dialog starts with the last code that was run; only accepted, non-empty text is
    // remembered and executed.
    std::string text = d_lastCode;
    if (Dialog_InputQuery("Execute some code.", "Please type in the code", text) && !text.empty()) {
        d_lastCode = text;
        ExecuteCode(text);
    }
    Debug_Refresh();
}

bool TDebugForm::SetSpeed(const std::string& answer) {
    int speed = 0;
    // Nothing changes without a current room; any int is accepted, zero and negative values
    // included.
    if (!ParseInteger(answer, speed) || !Run_CurrentRoom) return false;
    Run_CurrentRoom->r_speed = speed;
    return true;
}

void TDebugForm::Action_Speed() {
    // The dialog shows 0 when there is no current room.
    std::string text = std::to_string(Run_CurrentRoom ? Run_CurrentRoom->r_speed : 0);
    if (Dialog_InputQuery("Changing Game Speed.", "Please provide the new speed", text)) SetSpeed(text);
    Debug_Refresh();
}

void TDebugForm::ShownInfo(TDebugInfoForm& form) {
    form.Show();
    // Refreshing right after Show fills the Global and Instances texts at once, because RefreshAll
    // skips hidden windows.
    Debug_Refresh();
}

TDebugInfoForm& TDebugForm::GlobalForm() {
    // Made on first use and captioned once; later calls return the same window.
    if (!d_global) {
        d_global = std::make_unique<TDebugInfoForm>();
        d_global->SetCaption("Global Variables");
    }
    return *d_global;
}

TDebugInfoForm& TDebugForm::InstancesForm() {
    if (!d_instances) {
        d_instances = std::make_unique<TDebugInfoForm>();
        d_instances->SetCaption("All Instances");
    }
    return *d_instances;
}

TDebugInfoForm& TDebugForm::MessagesForm() {
    // Debug_AddMessage also reaches this, so the Messages window exists, hidden, after the first
    // message.
    if (!d_messages) {
        d_messages = std::make_unique<TDebugInfoForm>();
        d_messages->SetCaption("Messages");
    }
    return *d_messages;
}

void TDebugForm::Action_Show_Global() { ShownInfo(GlobalForm()); }
void TDebugForm::Action_Show_Instances() { ShownInfo(InstancesForm()); }
void TDebugForm::Action_Show_Messages() { ShownInfo(MessagesForm()); }

TDebugInfoForm* TDebugForm::ShowLocal(const std::string& answer) {
    RInfoRec* rec = nullptr;
    // A hidden window (closing hides it) is reused before a new one is made, so at most
    // kMaxLocalForms windows ever exist.
    for (RInfoRec& r : d_locals)
        if (!r.LocalInfoForm->Visible()) {
            rec = &r;
            break;
        }
    if (!rec) {
        if (static_cast<int>(d_locals.size()) >= kMaxLocalForms) return nullptr;
        d_locals.push_back(RInfoRec{std::make_unique<TDebugInfoForm>()});
        rec = &d_locals.back();
    }
    int id = 0;
    // An answer that reads as an integer is an id, and the name becomes kNoName; anything else, ""
    // included, is an object name with id -1. The caption uses the answer as typed.
    if (ParseInteger(answer, id)) {
        rec->localvarid = id;
        rec->localvarname = kNoName;
    } else {
        rec->localvarid = -1;
        rec->localvarname = answer;
    }
    rec->LocalInfoForm->SetCaption("Local Variables for " + answer);
    TDebugInfoForm* form = rec->LocalInfoForm.get();
    form->Show();
    return form;
}

void TDebugForm::Action_Show_Local() {
    std::string text;
    if (Dialog_InputQuery("Showing Local Variables.", "Please provide the instance id or object name.", text))
        ShowLocal(text);
    Debug_Refresh();
}

// --- the unit's interface ---

TDebugForm* Debug_Form() { return g_debug.get(); }

// Replacing g_debug destroys any earlier debugger window together with its information windows.
void Debug_Create() { g_debug = std::make_unique<TDebugForm>(); }

void Debug_Destroy() { g_debug.reset(); }

void Debug_Show() {
    if (!g_debug) return;
    g_debug->Show();
    // Starts the timer that drives UpdateActions.
    g_debug->Timer1->SetEnabled(true);
}

void Debug_Refresh() {
    if (g_debug) g_debug->RefreshAll();
}

void Debug_AddMessage(const std::string& text) {
    if (!g_debug) return;
    // The line is appended whether or not the Messages window is shown.
    g_debug->MessagesForm().AddLine(text);
}
