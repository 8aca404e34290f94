#include "core/Run_Reset.h"

#include "builtins/Function_Data_Structures.h"
#include "builtins/Function_Particles.h"
#include "core/DataNew_Main.h"
#include "core/Event_Action.h"
#include "core/Event_Main.h"
#include "core/IO_Main.h"
#include "core/Motion_Grid.h"
#include "core/Motion_Potential.h"
#include "core/Object_Lists.h"
#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Class.h"
#include "core/Room_Main.h"
#include "core/Run_Global.h"
#include "core/Support_Numbers.h"
#include "core/TimeLine_Main.h"
#include "core/Trigger_Main.h"
#include "extensions/Extension_Main.h"
#include "graphics/Background_Main.h"
#include "graphics/Font_Main.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Sprite_Main.h"
#include "multiplayer/DPlay_Main.h"
#include "particles/Particle_Main.h"
#include "script/Code_Constant.h"
#include "script/Code_Exec.h"
#include "script/Code_Error.h"
#include "script/Script_Main.h"
#include "script/Variable_Main.h"
#include "sound/Sound_DirectX.h"
#include "sound/Sound_Main.h"

namespace {

void ResetRegistries() {
    Room_ClearAll();
    Room_Order.clear();
    Room_LastInstanceId = kInstanceIdBase;
    Room_LastTileId = kTileIdBase;
    Object_ClearAll();
    TimeLine_ClearAll();
    Trigger_ClearAll();
    Path_ClearAll();
    Script_ClearAll();
    Font_ClearAll();
    Background_ClearAll();
    Sprite_ClearAll();
    Sound_ClearAll();
    DataFile_ClearAll();
    Constant_ResetToBuiltIns();
    Library_InitCode.clear();
    Extension_Clear();
    ObjectLists_Build();
}

void ResetParticles() {
    Particle_ResetAll();
    FA_ParticleSlotsReset();
}

void ResetMotionPlanning() {
    MotionGrid_DestroyAll();
    Motion_Settings = RPotentialSettings{};
}

void Reset3D() {
    GR_3D_TransformStackClear();
    Model_ClearAll();
}

// One step of the reset: its clear and whether a restart runs it too.
struct RResetStep {
    void (*clear)();
    bool atRestart;
};

// In the order of the header's list.
constexpr RResetStep kSteps[] = {
    {Run_ResetGlobals, false},           // 1. run state
    {ResetRegistries, false},            // 2. resource registries
    {Variable_ResetGlobals, false},      // 3. globals (a game start resets them itself)
    {Event_ResetContext, true},          //    event context
    {Code_ResetExecutor, true},          //    executor
    {IO_Clear, false},                   //    input state (a room start clears it itself)
    {[] { Error_Reset(true); }, false},  // 4. error state, the whole program's
    {[] { Error_Reset(false); }, true},  //    the ended game's
    {DS_FreeAll, false},                 // 5. data structures
    {Sound_StopAll, true},               // 6. sound
    {ResetParticles, false},             // 7. particles
    {GR_Surface_FreeAll, false},         // 8. surfaces
    {GR_Text_Reset, false},              // 9. text drawing
    {ResetMotionPlanning, false},        // 10. motion planning
    {Reset3D, false},                    // 11. 3D state
    {MPlay_Finalize, false},             // 12. multiplayer
    {Event_FreeRetired, false},          // 13. what the cleared state left retired
};

}  // namespace

void Run_Reset(TResetScope scope) {
    const bool program = scope == TResetScope::Program;
    for (const RResetStep& step : kSteps)
        if (program || step.atRestart) step.clear();
}
