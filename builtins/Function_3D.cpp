// The 3D family: 3D mode and its render states, primitives with normals and
// texture coordinates, the solid shapes, cameras, the world transform and its
// stack, lights, and models. Each handler converts its arguments and calls
// one operation of the 3D drawing, the device or the model table; none of
// them reports an error.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>

#include "builtins/Function_Families.h"
#include "builtins/Function_Graphics_Args.h"
#include "core/Support_File.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3D_Model.h"
#include "graphics/Graphics_D3D.h"
#include "platform/Platform_File.h"

using namespace gfx;

namespace {

// Converts a script value to a double through Real, so every coordinate, size and angle below goes
// through one rule.
double R(const RValue& v) { return Real(v); }
// Maps a success flag to 1.0 or 0.0 so that handlers reporting a result always hand the script a
// real.
double B(bool b) { return b ? 1.0 : 0.0; }

// --- mode and render states ---

GFX_ROUTINE(F_Start) { r.val = B(GR_3D_SetMode(true)); }
// Leaving 3D mode reports through GR_3D_SetMode's result, as 1 or 0, just as F_Start does for
// entering it.
GFX_ROUTINE(F_End) { r.val = B(GR_3D_SetMode(false)); }
// Each render-state switch below reads its first argument as a flag through Bool and passes it
// straight to the device.
GFX_ROUTINE(F_SetPerspective) { GR_D3D_Set_Perspective(Bool(a[0])); }
GFX_ROUTINE(F_SetHidden) { GR_D3D_Set_Hidden(Bool(a[0])); }
GFX_ROUTINE(F_SetDepth) { GR_3D_SetDepth(R(a[0])); }
GFX_ROUTINE(F_SetLighting) { GR_D3D_Set_Lighting(Bool(a[0])); }
GFX_ROUTINE(F_SetShading) { GR_D3D_Set_Shading(Bool(a[0])); }
// The first argument is the on/off flag and the second a colour; the last two reals are narrowed
// to float for the device call.
GFX_ROUTINE(F_SetFog) {
    GR_D3D_Set_Fog(Bool(a[0]), Color(a[1]), static_cast<float>(R(a[2])), static_cast<float>(R(a[3])));
}
GFX_ROUTINE(F_SetCulling) { GR_D3D_Set_Culling(Bool(a[0])); }

// --- primitives ---

GFX_ROUTINE(F_PrimitiveBegin) { GR_3D_PrimitiveBegin(Small(a[0]), -1); }
// Same as F_PrimitiveBegin, but the second argument supplies a texture id where the plain form
// passes -1.
GFX_ROUTINE(F_PrimitiveBeginTexture) { GR_3D_PrimitiveBegin(Small(a[0]), Id(a[1])); }
GFX_ROUTINE(F_PrimitiveEnd) { GR_3D_PrimitiveEnd(); }
GFX_ROUTINE(F_Vertex) { GR_3D_Vertex(R(a[0]), R(a[1]), R(a[2])); }
// Vertex forms take their reals in order; only the argument in the colour slot goes through Color.
GFX_ROUTINE(F_VertexColor) { GR_3D_VertexColor(R(a[0]), R(a[1]), R(a[2]), Color(a[3]), R(a[4])); }
GFX_ROUTINE(F_VertexTexture) { GR_3D_VertexTexture(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }
GFX_ROUTINE(F_VertexTextureColor) {
    GR_3D_VertexTextureColor(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), Color(a[5]), R(a[6]));
}
GFX_ROUTINE(F_VertexNormal) { GR_3D_VertexNormal(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5])); }
GFX_ROUTINE(F_VertexNormalColor) {
    GR_3D_VertexNormalColor(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), Color(a[6]), R(a[7]));
}
GFX_ROUTINE(F_VertexNormalTexture) {
    GR_3D_VertexNormalTexture(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[6]), R(a[7]));
}
GFX_ROUTINE(F_VertexNormalTextureColor) {
    GR_3D_VertexNormalTextureColor(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[6]), R(a[7]), Color(a[8]),
                                   R(a[9]));
}

// --- shapes: the box, then texture, repeats, and closed and steps ---

GFX_ROUTINE(F_DrawBlock) {
    // The argument order is box corners a[0..5], texture a[6], repeats a[7..8]; the texture id is
    // moved to the front for the drawing call.
    GR_3D_DrawBlock(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]));
}
GFX_ROUTINE(F_DrawCylinder) {
    // After the repeats, a[9] is read as the closed flag and a[10] as the step count through
    // Small.
    GR_3D_DrawCylinder(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]), Bool(a[9]),
                       Small(a[10]));
}
GFX_ROUTINE(F_DrawCone) {
    GR_3D_DrawCone(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]), Bool(a[9]),
                   Small(a[10]));
}
GFX_ROUTINE(F_DrawEllipsoid) {
    // The ellipsoid has no closed flag, so its step count is a[9] rather than a[10].
    GR_3D_DrawEllipsoid(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]), Small(a[9]));
}
GFX_ROUTINE(F_DrawWall) {
    GR_3D_DrawWall(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]));
}
GFX_ROUTINE(F_DrawFloor) {
    GR_3D_DrawFloor(Id(a[6]), R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[7]), R(a[8]));
}

// --- projections ---

GFX_ROUTINE(F_SetProjection) {
    // All nine reals pass through in the order the script gave them.
    GR_3D_SetProjection(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[6]), R(a[7]), R(a[8]));
}
GFX_ROUTINE(F_SetProjectionExt) {
    GR_3D_SetProjectionExt(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4]), R(a[5]), R(a[6]), R(a[7]), R(a[8]), R(a[9]),
                           R(a[10]), R(a[11]), R(a[12]));
}
// Both short projection forms take five reals and forward them unchanged.
GFX_ROUTINE(F_SetProjectionOrtho) { GR_3D_SetProjectionOrtho(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }
GFX_ROUTINE(F_SetProjectionPerspective) { GR_3D_SetProjectionPerspective(R(a[0]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }

// --- transformations ---

GFX_ROUTINE(F_SetIdentity) { GR_3D_TransformSetIdentity(); }
// The Set forms replace the world transform, while the Add forms below pass the same arguments to
// the Add calls.
GFX_ROUTINE(F_SetTranslation) { GR_3D_TransformSetTranslation(R(a[0]), R(a[1]), R(a[2])); }
GFX_ROUTINE(F_SetScaling) { GR_3D_TransformSetScaling(R(a[0]), R(a[1]), R(a[2])); }
GFX_ROUTINE(F_SetRotationX) { GR_3D_TransformSetRotationX(R(a[0])); }
GFX_ROUTINE(F_SetRotationY) { GR_3D_TransformSetRotationY(R(a[0])); }
GFX_ROUTINE(F_SetRotationZ) { GR_3D_TransformSetRotationZ(R(a[0])); }
GFX_ROUTINE(F_SetRotationAxis) { GR_3D_TransformSetRotationAxis(R(a[0]), R(a[1]), R(a[2]), R(a[3])); }
GFX_ROUTINE(F_AddTranslation) { GR_3D_TransformAddTranslation(R(a[0]), R(a[1]), R(a[2])); }
GFX_ROUTINE(F_AddScaling) { GR_3D_TransformAddScaling(R(a[0]), R(a[1]), R(a[2])); }
GFX_ROUTINE(F_AddRotationX) { GR_3D_TransformAddRotationX(R(a[0])); }
GFX_ROUTINE(F_AddRotationY) { GR_3D_TransformAddRotationY(R(a[0])); }
GFX_ROUTINE(F_AddRotationZ) { GR_3D_TransformAddRotationZ(R(a[0])); }
GFX_ROUTINE(F_AddRotationAxis) { GR_3D_TransformAddRotationAxis(R(a[0]), R(a[1]), R(a[2]), R(a[3])); }
GFX_ROUTINE(F_StackClear) { GR_3D_TransformStackClear(); }
// Stack queries and operations return the stack call's boolean as 1 or 0.
GFX_ROUTINE(F_StackEmpty) { r.val = B(GR_3D_TransformStackEmpty()); }
GFX_ROUTINE(F_StackPush) { r.val = B(GR_3D_TransformStackPush()); }
GFX_ROUTINE(F_StackPop) { r.val = B(GR_3D_TransformStackPop()); }
GFX_ROUTINE(F_StackTop) { r.val = B(GR_3D_TransformStackTop()); }
GFX_ROUTINE(F_StackDiscard) { r.val = B(GR_3D_TransformStackDiscard()); }

// --- lights ---

// The ambient colour is cut toward zero, not rounded; a string changes nothing.
GFX_ROUTINE(F_LightAmbient) {
    // Only kind 0 gets past this check; any other kind returns early, leaving the ambient colour
    // and r untouched.
    if (a[0].kind != 0) return;
    // NaN becomes 0; otherwise the value is truncated and clamped inside the int64 range, so the
    // cast below stays defined. For example, -1.7 becomes -1 and 16777216.9 becomes 16777216.
    const double t = std::isnan(a[0].val) ? 0.0 : std::clamp(std::trunc(a[0].val), -9.2e18, 9.2e18);
    // Going through int64 and uint64 keeps the low 32 bits, so -1 becomes 0xFFFFFFFF and
    // 4294967297 becomes 1.
    GR_3D_LightDefineAmbient(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(t))));
}
// The light id is a[0] and the colour is the last argument (a[4]); the three reals between are
// passed in order.
GFX_ROUTINE(F_LightDirection) { GR_3D_LightDefineDirection(Id(a[0]), Color(a[4]), R(a[1]), R(a[2]), R(a[3])); }
// The point light takes four reals between its id and its colour (a[5]).
GFX_ROUTINE(F_LightPoint) { GR_3D_LightDefinePoint(Id(a[0]), Color(a[5]), R(a[1]), R(a[2]), R(a[3]), R(a[4])); }
GFX_ROUTINE(F_LightEnable) { GR_3D_LightEnable(Id(a[0]), Bool(a[1])); }

// --- models ---

GFX_ROUTINE(F_ModelCreate) { r.val = Model_Create(); }
GFX_ROUTINE(F_ModelDestroy) { Model_Destroy(Id(a[0])); }
GFX_ROUTINE(F_ModelClear) { Model_Clear(Id(a[0])); }
// The name is mapped with FS_MapPath before loading; the result is 1 or 0.
GFX_ROUTINE(F_ModelLoad) { r.val = B(Model_Load(Id(a[0]), FS_MapPath(Text(a[1])))); }
GFX_ROUTINE(F_ModelSave) {
    // A missing model returns before any permission check or write, so r keeps whatever value it
    // held.
    const C3D_Model* m = Model_Get(Id(a[0]));
    const std::string& name = Text(a[1]);
    // The secure-mode check runs on the unmapped name and carries the message text shown when
    // writing is refused.
    if (!m || !File_MayWrite(name, "In secure mode you cannot save model to file " + name)) return;
    // The whole file text is built in memory first and then written in one call.
    const std::string text = m->FileText();
    r.val = B(File_WriteFile(FS_MapPath(name), text.data(), text.size()));
}
// The arguments are model id, three reals for position, and a texture id.
GFX_ROUTINE(F_ModelDraw) { Model_Draw(Id(a[0]), R(a[1]), R(a[2]), R(a[3]), Id(a[4])); }

// Per entry kind, which of its arguments are rounded (kinds, colours, steps)
// and which are flags stored as 1 or 0 (bit i for argument i).
constexpr uint16_t kRounded[16] = {1, 0, 0, 1 << 3, 0, 1 << 5, 0, 1 << 6, 0, 1 << 8, 0, 1 << 9, 1 << 9, 1 << 8, 0, 0};
// Only the cylinder and cone kinds (11 and 12) have a flag: the closed flag at index 8, which is
// stored as 1 or 0.
constexpr uint16_t kFlags[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 << 8, 1 << 8, 0, 0, 0};

// A recording row: the model, then the entry's arguments in their order.
template <int Kind>
GFX_ROUTINE(F_ModelEntry) {
    // Slots the call does not supply stay 0, so Model_AddEntry always receives ten values.
    double args[10] = {};
    // The loop stops at the script's argument count. Kind 1 (primitive_end) registers one
    // argument, the model id, so the loop body never runs for it.
    for (int i = 0; i < 10 && i + 1 < argc; ++i) {
        const RValue& v = a[i + 1];
        // The flag bit is checked before the rounding bit, so an argument marked in both tables
        // would be stored as a flag.
        args[i] = (kFlags[Kind] >> i & 1) ? B(Bool(v)) : (kRounded[Kind] >> i & 1) ? static_cast<double>(Int(v)) : R(v);
    }
    // Kind is the template value; each row below instantiates the kind that matches its position,
    // 0 through 15, in the two tables above.
    Model_AddEntry(Id(a[0]), Kind, args);
}

// A registration row: the script name, its handler, and the argument count passed to Function_Add.
struct RRow {
    const char* name;
    TRoutine routine;
    int args;
};

// For the model rows, the registered count includes the leading model id, which is one more than
// the matching entry's argument count in the tables.
const RRow kRows[] = {
    {"d3d_start", F_Start, 0},
    {"d3d_end", F_End, 0},
    {"d3d_set_perspective", F_SetPerspective, 1},
    {"d3d_set_hidden", F_SetHidden, 1},
    {"d3d_set_depth", F_SetDepth, 1},
    {"d3d_set_lighting", F_SetLighting, 1},
    {"d3d_set_shading", F_SetShading, 1},
    {"d3d_set_fog", F_SetFog, 4},
    {"d3d_set_culling", F_SetCulling, 1},
    {"d3d_primitive_begin", F_PrimitiveBegin, 1},
    {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"d3d_primitive_end", F_PrimitiveEnd, 0},
    {"d3d_vertex", F_Vertex, 3},
    {"d3d_vertex_color", F_VertexColor, 5},
    {"d3d_vertex_texture", F_VertexTexture, 5},
    {"d3d_vertex_texture_color", F_VertexTextureColor, 7},
    {"d3d_vertex_normal", F_VertexNormal, 6},
    {"d3d_vertex_normal_color", F_VertexNormalColor, 8},
    {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
    {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColor, 10},
    {"d3d_draw_block", F_DrawBlock, 9},
    {"d3d_draw_cylinder", F_DrawCylinder, 11},
    {"d3d_draw_cone", F_DrawCone, 11},
    {"d3d_draw_ellipsoid", F_DrawEllipsoid, 10},
    {"d3d_draw_wall", F_DrawWall, 9},
    {"d3d_draw_floor", F_DrawFloor, 9},
    {"d3d_set_projection", F_SetProjection, 9},
    {"d3d_set_projection_ext", F_SetProjectionExt, 13},
    {"d3d_set_projection_ortho", F_SetProjectionOrtho, 5},
    {"d3d_set_projection_perspective", F_SetProjectionPerspective, 5},
    {"d3d_transform_set_identity", F_SetIdentity, 0},
    {"d3d_transform_set_translation", F_SetTranslation, 3},
    {"d3d_transform_set_scaling", F_SetScaling, 3},
    {"d3d_transform_set_rotation_x", F_SetRotationX, 1},
    {"d3d_transform_set_rotation_y", F_SetRotationY, 1},
    {"d3d_transform_set_rotation_z", F_SetRotationZ, 1},
    {"d3d_transform_set_rotation_axis", F_SetRotationAxis, 4},
    {"d3d_transform_add_translation", F_AddTranslation, 3},
    {"d3d_transform_add_scaling", F_AddScaling, 3},
    {"d3d_transform_add_rotation_x", F_AddRotationX, 1},
    {"d3d_transform_add_rotation_y", F_AddRotationY, 1},
    {"d3d_transform_add_rotation_z", F_AddRotationZ, 1},
    {"d3d_transform_add_rotation_axis", F_AddRotationAxis, 4},
    {"d3d_transform_stack_clear", F_StackClear, 0},
    {"d3d_transform_stack_empty", F_StackEmpty, 0},
    {"d3d_transform_stack_push", F_StackPush, 0},
    {"d3d_transform_stack_pop", F_StackPop, 0},
    {"d3d_transform_stack_top", F_StackTop, 0},
    {"d3d_transform_stack_discard", F_StackDiscard, 0},
    {"d3d_light_define_ambient", F_LightAmbient, 1},
    {"d3d_light_define_direction", F_LightDirection, 5},
    {"d3d_light_define_point", F_LightPoint, 6},
    {"d3d_light_enable", F_LightEnable, 2},
    {"d3d_model_create", F_ModelCreate, 0},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_model_primitive_begin", F_ModelEntry<0>, 2},
    {"d3d_model_primitive_end", F_ModelEntry<1>, 1},
    {"d3d_model_vertex", F_ModelEntry<2>, 4},
    {"d3d_model_vertex_color", F_ModelEntry<3>, 6},
    {"d3d_model_vertex_texture", F_ModelEntry<4>, 6},
    {"d3d_model_vertex_texture_color", F_ModelEntry<5>, 8},
    {"d3d_model_vertex_normal", F_ModelEntry<6>, 7},
    {"d3d_model_vertex_normal_color", F_ModelEntry<7>, 9},
    {"d3d_model_vertex_normal_texture", F_ModelEntry<8>, 9},
    {"d3d_model_vertex_normal_texture_color", F_ModelEntry<9>, 11},
    {"d3d_model_block", F_ModelEntry<10>, 9},
    {"d3d_model_cylinder", F_ModelEntry<11>, 11},
    {"d3d_model_cone", F_ModelEntry<12>, 11},
    {"d3d_model_ellipsoid", F_ModelEntry<13>, 10},
    {"d3d_model_wall", F_ModelEntry<14>, 9},
    {"d3d_model_floor", F_ModelEntry<15>, 9},
};
// The row count is fixed at compile time, so adding or removing a row also means changing this
// number.
static_assert(std::size(kRows) == 75);

}  // namespace

void Function_3D_Register() {
    // Every row is registered in table order, together with its fixed argument count.
    for (const RRow& row : kRows) Function_Add(row.name, row.routine, row.args);
}
