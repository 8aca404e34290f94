/*
 * Exposes the engine's motion-planning and motion-grid operations as script functions. Each
 * handler converts its arguments and passes them to a Motion_ or MotionGrid_ call. The step and
 * path planners write 1 or 0 into the result. Their _object variants take an object argument where
 * the plain forms pass kAll, and they fix the last boolean flag at true. The 19 rows of kRows are
 * added to the function table only when Function_Game_AddPlanningRows is called.
 */
#include <cstdint>

#include "builtins/Function_Args.h"
#include "builtins/Function_Game.h"
#include "core/Instance_Class.h"
#include "core/Motion_Grid.h"
#include "core/Motion_Potential.h"
#include "core/Path_Main.h"
#include "core/Support_Limits.h"
#include "core/Room_Class.h"
#include "core/Support_Numbers.h"
#include "script/Code_Error.h"
#include "script/Code_Function.h"
#include "script/Variable_Main.h"

namespace {

using namespace arg;

// The path argument of the path planners; reports and answers nullptr when
// it does not exist.
CPath* PathArg(const RValue& v) {
    // Id turns the value into a path id before the lookup; the error is reported before the null
    // is returned, so callers only need to test the pointer.
    CPath* p = Path_Get(Id(v));
    if (!p) Error_Runtime("Trying to assign to a non-existing path.", false);
    return p;
}

// Arguments a[0..2] are the target and speed reals and a[3] the flag; with no calling instance the
// result is left untouched rather than set to 0.
BUILTIN_ROUTINE(F_LinearStep) {
    if (self) r.SetReal(Motion_LinearStep(self, kAll, Bool(a[3]), Real(a[0]), Real(a[1]), Real(a[2])) ? 1 : 0);
}
// The object to avoid sits in a[3], where the plain form has its flag, and the flag passed on is
// always true.
BUILTIN_ROUTINE(F_LinearStepObject) {
    if (self) r.SetReal(Motion_LinearStep(self, Int32(a[3]), true, Real(a[0]), Real(a[1]), Real(a[2])) ? 1 : 0);
}
BUILTIN_ROUTINE(F_LinearPath) {
    // PathArg runs before the self test, so a missing path is reported even when there is no
    // calling instance.
    CPath* p = PathArg(a[0]);
    if (p && self) r.SetReal(Motion_LinearPath(self, p, kAll, Real(a[1]), Real(a[2]), Real(a[3]), Bool(a[4])) ? 1 : 0);
}
BUILTIN_ROUTINE(F_LinearPathObject) {
    CPath* p = PathArg(a[0]);
    if (p && self) r.SetReal(Motion_LinearPath(self, p, Int32(a[4]), Real(a[1]), Real(a[2]), Real(a[3]), true) ? 1 : 0);
}
// This only stores planner settings that the potential steps and paths use; it produces no result.
BUILTIN_ROUTINE(F_PotentialSettings) { Motion_PotentialSettings(Real(a[0]), Real(a[1]), Real(a[2]), Bool(a[3])); }
BUILTIN_ROUTINE(F_PotentialStep) {
    if (self) r.SetReal(Motion_PotentialStep(self, kAll, Bool(a[3]), Real(a[0]), Real(a[1]), Real(a[2])) ? 1 : 0);
}
BUILTIN_ROUTINE(F_PotentialStepObject) {
    if (self) r.SetReal(Motion_PotentialStep(self, Int32(a[3]), true, Real(a[0]), Real(a[1]), Real(a[2])) ? 1 : 0);
}
// The path argument comes first and shifts the planner's reals to a[1..4], with the flag last in
// a[5].
BUILTIN_ROUTINE(F_PotentialPath) {
    CPath* p = PathArg(a[0]);
    if (p && self)
        r.SetReal(Motion_PotentialPath(self, p, kAll, Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), Bool(a[5])) ? 1
                                                                                                                  : 0);
}
// In this variant a[5] carries the object, and the flag is fixed at true as in the other object
// forms.
BUILTIN_ROUTINE(F_PotentialPathObject) {
    CPath* p = PathArg(a[0]);
    if (p && self)
        r.SetReal(Motion_PotentialPath(self, p, Int32(a[5]), Real(a[1]), Real(a[2]), Real(a[3]), Real(a[4]), true) ? 1
                                                                                                                   : 0);
}

BUILTIN_ROUTINE(F_GridCreate) {
    // The product of a[2] and a[3] is checked against the motion-grid limit; if it is refused, the
    // result is -1 and no grid is created.
    if (!Limit_Check(Limit_MotionGrid, Limit_Product(Int32(a[2]), Int32(a[3])))) return r.SetReal(-1);
    r.SetReal(MotionGrid_Create(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5])));
}
BUILTIN_ROUTINE(F_GridDestroy) { MotionGrid_Destroy(Int32(a[0])); }
BUILTIN_ROUTINE(F_GridClearAll) { MotionGrid_ClearAll(Int32(a[0])); }
BUILTIN_ROUTINE(F_GridClearCell) { MotionGrid_ClearCell(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
BUILTIN_ROUTINE(F_GridClearRectangle) {
    MotionGrid_ClearRectangle(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]));
}
BUILTIN_ROUTINE(F_GridAddCell) { MotionGrid_AddCell(Int32(a[0]), Int32(a[1]), Int32(a[2])); }
BUILTIN_ROUTINE(F_GridAddRectangle) {
    MotionGrid_AddRectangle(Int32(a[0]), Int32(a[1]), Int32(a[2]), Int32(a[3]), Int32(a[4]));
}
BUILTIN_ROUTINE(F_GridAddInstances) {
    int id = Int32(a[0]);
    int32_t obj = Int32(a[1]);
    bool prec = Bool(a[2]);
    // Instances destroyed in this step still cover their cells until the
    // step ends (only the precise test passes over them).
    const auto add = [&](CInstance* inst) {
        if (inst) MotionGrid_AddInstance(id, inst, prec);
    };
    // A grid id that names no grid ends the call before any instance lookup, so nothing is added.
    if (!MotionGrid_Get(id)) return;
    if (obj == kSelf) return add(self);
    if (obj == kOther) return add(other);
    // Values at or above kInstanceIdBase are instance ids; an id with no live instance gives null,
    // which add skips.
    if (obj >= kInstanceIdBase) return add(Variable_FindInstance(obj));
    // Any other value is an object index, and its instances are taken from the current room; with
    // no room nothing is added.
    CRoom* room = Run_CurrentRoom;
    if (!room) return;
    if (obj == kAll) {
        // r_instance holds owning pointers, so get() passes the raw instance to add without taking
        // ownership.
        for (const auto& inst : room->r_instance) add(inst.get());
    } else if (const auto* list = room->Obj_List_Recursive(obj)) {
        for (CInstance* inst : *list) add(inst);
    }
}
BUILTIN_ROUTINE(F_GridPath) {
    // The path, in a[1], is checked before the grid id in a[0]; if it is missing, the result is
    // left unset.
    CPath* p = PathArg(a[1]);
    if (p)
        r.SetReal(MotionGrid_FindPath(Int32(a[0]), p, Int32(a[2]), Int32(a[3]), Int32(a[4]), Int32(a[5]), Bool(a[6]))
                      ? 1
                      : 0);
}
BUILTIN_ROUTINE(F_GridDraw) { MotionGrid_Draw(Int32(a[0])); }

// Each row holds the script name, the handler and the argument count the handler indexes up to.
constexpr RFunctionRow kRows[] = {
    {"mp_linear_step", F_LinearStep, 4},
    {"mp_linear_path", F_LinearPath, 5},
    {"mp_linear_step_object", F_LinearStepObject, 4},
    {"mp_linear_path_object", F_LinearPathObject, 5},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_potential_step", F_PotentialStep, 4},
    {"mp_potential_path", F_PotentialPath, 6},
    {"mp_potential_step_object", F_PotentialStepObject, 4},
    {"mp_potential_path_object", F_PotentialPathObject, 6},
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridDestroy, 1},
    {"mp_grid_clear_all", F_GridClearAll, 1},
    {"mp_grid_clear_cell", F_GridClearCell, 3},
    {"mp_grid_clear_rectangle", F_GridClearRectangle, 5},
    {"mp_grid_add_cell", F_GridAddCell, 3},
    {"mp_grid_add_rectangle", F_GridAddRectangle, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridDraw, 1},
};
// The count is pinned at 19, so adding or removing a row without updating this check fails to
// compile.
static_assert(sizeof kRows / sizeof kRows[0] == 19);

}  // namespace

// Nothing is callable from scripts until this appends kRows to the function table.
void Function_Game_AddPlanningRows() { Function_AddRows(kRows); }
