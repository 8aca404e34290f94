#pragma once
// The debugger: a window beside the game of a game whose data has the
// debug-mode flag, with run control (run, pause, step, restart, stop), watch
// expressions evaluated every step, code execution, the room speed and the
// read-only information windows (Debug_Info.h). Without debug mode the
// debugger window is destroyed at start-up and every call here does nothing.
//
// The debugger's state and texts live in TDebugForm apart from its drawing,
// so that tests drive it headless. Main thread only.
#include <string>

class TDebugForm;

// The debugger window of the run, nullptr when there is none (before entry,
// and after start-up without debug mode).
TDebugForm* Debug_Form();
// Creates the debugger window (entry, hidden); replaces any earlier one.
void Debug_Create();
// Destroys the debugger window and its information windows.
void Debug_Destroy();
// Shows the debugger window (start-up in debug mode) and starts its timer.
void Debug_Show();

// Updates everything the debugger shows: the status panels, the watches and
// every shown information window. Called every step in debug mode and after
// every debugger action; nothing without the debugger window.
void Debug_Refresh();

// Appends a line to the Messages window (show_debug_message). Nothing
// without the debugger window; the window is made on first use but not shown.
void Debug_AddMessage(const std::string& text);

#include <memory>
#include <vector>

#include "platform/Platform_App.h"
#include "platform/Platform_Widgets.h"

class TDebugInfoForm;

// One Local Variables window: the window, the instance id asked for (or -1)
// and the object name asked for ("##########" when an id was given).
struct RInfoRec {
    std::unique_ptr<TDebugInfoForm> LocalInfoForm;
    int localvarid = -1;
    std::string localvarname = "##########";
};

// The debugger window: caption "Debug Information", stays on top, at least
// 276x400, placed at 10,10; the menu, the tool bar, the watch grid and the
// status bar. The menu's shortcuts work while the window has the focus; its
// run items and buttons are greyed as the game's state says. Every action
// below works without a display; those that ask something use
// Dialog_InputQuery / Dialog_FileName (platform/Platform_Query.h).
class TDebugForm : public TWindow {
public:
    TDebugForm();
    ~TDebugForm() override;

    // --- actions (each ends with Debug_Refresh) ---
    void Action_Run();
    void Action_Pause();
    void Action_Step();
    void Action_Restart();
    void Action_Stop();
    void Action_Watch_Add();
    void Action_Watch_Change();
    void Action_Watch_Delete();
    void Action_Watch_Clear();
    void Action_Watch_Load();
    void Action_Watch_Save();
    void Action_Execute();
    void Action_Speed();
    void Action_Show_Global();
    void Action_Show_Local();
    void Action_Show_Instances();
    void Action_Show_Messages();
    // The game window's shortcuts call these.
    void DoExecute() { Action_Execute(); }
    void DoRun() { Action_Run(); }
    void DoPause() { Action_Pause(); }
    void DoStep() { Action_Step(); }
    void DoRestart() { Action_Restart(); }

    // --- what the actions do once answered (tests call these directly) ---
    // Fills the empty last row and adds a new empty row; nothing for "".
    void AddWatch(const std::string& expression);
    // The expression of watch `index` (0-based) replaced.
    void ChangeWatch(int index, const std::string& expression);
    void DeleteWatch(int index);
    void ClearWatches();
    bool LoadWatches(const std::string& path);
    bool SaveWatches(const std::string& path) const;
    // Compiles and runs code with a temporary instance; a compile error shows
    // "COMPILE ERROR", a run-time error is dropped. False on a compile error.
    bool ExecuteCode(const std::string& code);
    // An integer answer becomes the current room's speed; false otherwise.
    bool SetSpeed(const std::string& answer);
    // The Local Variables window for an answer (an id or an object name);
    // nullptr when 100 are shown already.
    TDebugInfoForm* ShowLocal(const std::string& answer);
    // The window of one kind, made on first use.
    TDebugInfoForm& GlobalForm();
    TDebugInfoForm& InstancesForm();
    TDebugInfoForm& MessagesForm();

    // --- state ---
    int WatchCount() const { return static_cast<int>(d_watches.size()); }
    const std::string& WatchExpression(int i) const { return d_watches[static_cast<std::size_t>(i)]; }
    const std::string& WatchValue(int i) const { return d_values[static_cast<std::size_t>(i)]; }
    // The selected row of the grid as a watch index (WatchCount() for the
    // empty last row; 0 when no row is selected).
    int SelectedWatch() const;
    void SelectWatch(int index);
    const std::string& LastCode() const { return d_lastCode; }
    std::vector<RInfoRec>& LocalForms() { return d_locals; }
    TDebugInfoForm* MessagesFormIfAny() const { return d_messages.get(); }

    // The enabled state of the run actions, as the timer last set it.
    bool RunEnabled() const { return d_runEnabled; }
    bool PauseEnabled() const { return d_pauseEnabled; }
    bool StepEnabled() const { return d_runEnabled; }
    bool RestartEnabled() const { return d_stopEnabled; }
    bool StopEnabled() const { return d_stopEnabled; }
    // Timer1's work: the actions' enabled state and the mouse-id panel.
    void UpdateActions();
    // The status bar panel texts.
    std::string PanelText(int panel) const;
    // The id under the mouse: the last instance in the room's order, not
    // marked, whose shape holds the mouse in room coordinates; -1 when none.
    static int MouseId();

    // Everything Debug_Refresh updates.
    void RefreshAll();

    TMenuBar MainMenu;
    TToolBar ToolBar1;
    TGridView WatchGrid;
    TStatusBar StatusBar;
    std::unique_ptr<TTimer> Timer1;
    // The menu items of Run, Pause, Step, Restart and Stop, in that order.
    int RunItems[5] = {0, 0, 0, 0, 0};

private:
    void Layout();
    void SyncGrid();
    void ShownInfo(TDebugInfoForm& form);

    std::vector<std::string> d_watches, d_values;
    std::string d_lastCode;
    bool d_runEnabled = false, d_pauseEnabled = false, d_stopEnabled = false;
    std::unique_ptr<TDebugInfoForm> d_global, d_instances, d_messages;
    std::vector<RInfoRec> d_locals;
};
