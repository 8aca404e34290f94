#pragma once
// The one way tests bring the runtime back to the state a new program has:
// every registry empty, the run state, globals, error state (no abort under
// way), data structures, sounds, particles, surfaces, text, grids, 3D state
// and multiplayer as at start (core/Run_Reset.h has the order). The built-in
// tables a test registered stay. Call it where a case begins, and where it
// ends when the case leaves state that the next one must not see.
#include "core/Run_Reset.h"

namespace testrun {

inline void ResetRuntime() { Run_Reset(TResetScope::Program); }

// For a fixture whose members build on the runtime (a ScriptWorld sets the
// current room, registers the built-in globals): listed as a base before
// ::testing::Test, it resets before the members are made and again after
// they are gone.
//     struct MyTest : testrun::FreshRuntime, ::testing::Test { ScriptWorld w; };
struct FreshRuntime {
    FreshRuntime() { ResetRuntime(); }
    ~FreshRuntime() { ResetRuntime(); }
    FreshRuntime(const FreshRuntime&) = delete;
    FreshRuntime& operator=(const FreshRuntime&) = delete;
};

}  // namespace testrun
