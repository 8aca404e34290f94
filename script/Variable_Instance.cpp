/*
 * Defines the 51 instance-variable rows. Each row pairs a name with a getter, an optional setter,
 * and, for a plain real field, a pointer to that member which the executor can read directly.
 * Setters convert the incoming value with Num, Int or Bool, where text counts as 0, and getters
 * write their result through Out. Variable_Instance_Register adds the rows once in table order, so
 * each row's index in the built-in table is its position here. Variable_PositionAxis lets the
 * executor recognise the x and y setters by their addresses.
 */
#include "script/Variable_Instance.h"

#include <cmath>

#include "core/Instance_Class.h"
#include "graphics/Sprite_Main.h"
#include "script/Variable_Main.h"

namespace {

// A string value gives 0; its text is not parsed as a number.
double Num(const RValue& v) { return v.kind == 0 ? v.val : 0.0; }
int32_t Int(const RValue& v) { return Value_RoundInt32(Num(v)); }
// For example, 0.5 rounds to 0 and gives false, 0.6 rounds to 1 and gives true, and -3 gives
// false.
bool Bool(const RValue& v) { return Value_RoundInt64(Num(v)) > 0; }

// Always returns true, so a getter can end with `return Out(...)`. The text is cleared explicitly
// so that an earlier string in `out` does not remain.
bool Out(RValue& out, double d) {
    // in place: no temporary value (getters run in the executor's hot loops)
    out.SetReal(d);
    out.str.clear();
    return true;
}

// The array index is ignored. Casting to double lets the same getter read int, bool and computed
// members such as BBox().Left.
#define GET_REAL(field) [](CInstance* i, int, RValue& v) { return Out(v, static_cast<double>(i->field)); }
#define SET_REAL(field)                                                                                                \
    [](CInstance* i, int, const RValue& v) {                                                                           \
        i->field = Num(v);                                                                                             \
        return true;                                                                                                   \
    }
#define SET_INT(field)                                                                                                 \
    [](CInstance* i, int, const RValue& v) {                                                                           \
        i->field = Int(v);                                                                                             \
        return true;                                                                                                   \
    }
#define SET_BOOL(field)                                                                                                \
    [](CInstance* i, int, const RValue& v) {                                                                           \
        i->field = Bool(v);                                                                                            \
        return true;                                                                                                   \
    }
// The converted value goes through the instance's own writer, so whatever that writer also updates
// changes with it.
#define SET_THROUGH(writer, conv)                                                                                      \
    [](CInstance* i, int, const RValue& v) {                                                                           \
        i->writer(conv(v));                                                                                            \
        return true;                                                                                                   \
    }

// These are named functions rather than lambdas because Variable_PositionAxis compares setters
// with their addresses.
bool SetX(CInstance* i, int, const RValue& v) {
    i->SetPosition(Num(v), i->i_y);
    return true;
}
bool SetY(CInstance* i, int, const RValue& v) {
    i->SetPosition(i->i_x, Num(v));
    return true;
}

// Any index outside 0..11 falls back to alarm 0. For example, alarm[12] and alarm[-1] both mean
// alarm[0].
int AlarmIndex(int arr) { return arr < 0 || arr > 11 ? 0 : arr; }

// rows 28 to 31: a measure of the instance's sprite times a scale; 0 without it.
template <int kWhat>
bool SpriteMeasure(CInstance* i, int, RValue& v) {
    // Without a sprite the result is 0. Otherwise the measure is scaled, so a sprite 32 wide with
    // image_xscale 2 gives sprite_width 64.
    const CSprite* spr = Sprite_Get(i->i_spriteindex);
    if (!spr) return Out(v, 0);
    switch (kWhat) {
    case 0: return Out(v, spr->Width() * i->i_imagescalex);
    case 1: return Out(v, spr->Height() * i->i_imagescaley);
    case 2: return Out(v, spr->XOrigin() * i->i_imagescalex);
    default: return Out(v, spr->YOrigin() * i->i_imagescaley);
    }
}

struct RRow {
    const char* name;
    TVariableGetter get;
    TVariableSetter set;  // nullptr: read-only
    // The real member the getter reads and nothing else (the executor reads
    // it directly); nullptr when the getter computes its value.
    double CInstance::*field = nullptr;
};

// The order fixes each row's index: x is row 0, y is row 1, and timeline_loop is row 50. Rows
// without a field pointer either compute their value or store a non-real member.
const RRow kRows[] = {
    {"x", GET_REAL(i_x), SetX, &CInstance::i_x},
    {"y", GET_REAL(i_y), SetY, &CInstance::i_y},
    {"xprevious", GET_REAL(i_xprevious), SET_REAL(i_xprevious), &CInstance::i_xprevious},
    {"yprevious", GET_REAL(i_yprevious), SET_REAL(i_yprevious), &CInstance::i_yprevious},
    {"xstart", GET_REAL(i_xstart), SET_REAL(i_xstart), &CInstance::i_xstart},
    {"ystart", GET_REAL(i_ystart), SET_REAL(i_ystart), &CInstance::i_ystart},
    {"hspeed", GET_REAL(i_hspeed), SET_THROUGH(SetHSpeed, Num), &CInstance::i_hspeed},
    {"vspeed", GET_REAL(i_vspeed), SET_THROUGH(SetVSpeed, Num), &CInstance::i_vspeed},
    {"direction", GET_REAL(i_direction), SET_THROUGH(SetDirection, Num), &CInstance::i_direction},
    {"speed", GET_REAL(i_speed), SET_THROUGH(SetSpeed, Num), &CInstance::i_speed},
    {"friction", GET_REAL(i_friction), SET_REAL(i_friction), &CInstance::i_friction},
    {"gravity", GET_REAL(i_gravity), SET_REAL(i_gravity), &CInstance::i_gravity},
    {"gravity_direction", GET_REAL(i_gravitydir), SET_REAL(i_gravitydir), &CInstance::i_gravitydir},
    {"object_index", GET_REAL(i_objectindex), nullptr},
    {"id", GET_REAL(i_id), nullptr},
    {"alarm", [](CInstance* i, int arr, RValue& v) { return Out(v, i->GetAlarm(AlarmIndex(arr))); },
     [](CInstance* i, int arr, const RValue& v) {
         i->SetAlarm(AlarmIndex(arr), Int(v));
         return true;
     }},
    {"solid", GET_REAL(i_solid), SET_BOOL(i_solid)},
    {"visible", GET_REAL(i_visible), SET_BOOL(i_visible)},
    {"persistent", GET_REAL(i_persistent), SET_BOOL(i_persistent)},
    {"depth", GET_REAL(i_depth), SET_REAL(i_depth), &CInstance::i_depth},
    {"bbox_left", GET_REAL(BBox().Left), nullptr},
    {"bbox_right", GET_REAL(BBox().Right), nullptr},
    {"bbox_top", GET_REAL(BBox().Top), nullptr},
    {"bbox_bottom", GET_REAL(BBox().Bottom), nullptr},
    {"sprite_index", GET_REAL(i_spriteindex), SET_THROUGH(SetSpriteIndex, Int)},
    {"image_index", GET_REAL(i_imageindex), SET_REAL(i_imageindex), &CInstance::i_imageindex},
    {"image_single", [](CInstance* i, int, RValue& v) { return Out(v, i->i_imagespeed != 0 ? -1.0 : i->i_imageindex); },
     [](CInstance* i, int, const RValue& v) {
         // A value of 0 or more freezes the image on that frame by stopping the animation. A
         // negative value restarts it at speed 1 and leaves the frame where it was. For example,
         // setting 3 reads back 3, and setting -1 reads back -1.
         double d = Num(v);
         if (d >= 0) {
             i->i_imageindex = d;
             i->i_imagespeed = 0;
         } else {
             i->i_imagespeed = 1;
         }
         return true;
     }},
    {"image_number", [](CInstance* i, int, RValue& v) { return Out(v, i->ImageNumber()); }, nullptr},
    {"sprite_width", SpriteMeasure<0>, nullptr},
    {"sprite_height", SpriteMeasure<1>, nullptr},
    {"sprite_xoffset", SpriteMeasure<2>, nullptr},
    {"sprite_yoffset", SpriteMeasure<3>, nullptr},
    {"image_xscale", GET_REAL(i_imagescalex), SET_THROUGH(SetImageScaleX, Num), &CInstance::i_imagescalex},
    {"image_yscale", GET_REAL(i_imagescaley), SET_THROUGH(SetImageScaleY, Num), &CInstance::i_imagescaley},
    {"image_angle", GET_REAL(i_imageangle), SET_THROUGH(SetImageAngle, Num), &CInstance::i_imageangle},
    {"image_alpha", GET_REAL(i_imagealpha), SET_REAL(i_imagealpha), &CInstance::i_imagealpha},
    {"image_blend", GET_REAL(i_imageblend),
     [](CInstance* i, int, const RValue& v) {
         // The rounded integer is cast to uint32_t, so a negative result wraps around, for example
         // -1 becomes 0xFFFFFFFF.
         i->i_imageblend = static_cast<uint32_t>(Int(v));
         return true;
     }},
    {"image_speed", GET_REAL(i_imagespeed), SET_REAL(i_imagespeed), &CInstance::i_imagespeed},
    {"mask_index", GET_REAL(i_maskindex), SET_THROUGH(SetMaskIndex, Int)},
    {"path_index", GET_REAL(i_pathindex), nullptr},
    {"path_position", GET_REAL(i_pathposition), SET_THROUGH(SetPathPosition, Num), &CInstance::i_pathposition},
    {"path_positionprevious", GET_REAL(i_pathpositionprevious), SET_THROUGH(SetPathPositionPrevious, Num),
     &CInstance::i_pathpositionprevious},
    // The path speed has no writer of its own: a plain store.
    {"path_speed", GET_REAL(i_pathspeed), SET_REAL(i_pathspeed), &CInstance::i_pathspeed},
    {"path_scale", GET_REAL(i_pathscale), SET_REAL(i_pathscale), &CInstance::i_pathscale},
    {"path_orientation", GET_REAL(i_pathorientation), SET_REAL(i_pathorientation), &CInstance::i_pathorientation},
    {"path_endaction", GET_REAL(i_pathend), SET_INT(i_pathend)},
    {"timeline_index", GET_REAL(i_timelineindex), SET_INT(i_timelineindex)},
    {"timeline_position", GET_REAL(i_timelineposition), SET_REAL(i_timelineposition), &CInstance::i_timelineposition},
    {"timeline_speed", GET_REAL(i_timelinespeed), SET_REAL(i_timelinespeed), &CInstance::i_timelinespeed},
    {"timeline_running", GET_REAL(i_timelinerunning), SET_BOOL(i_timelinerunning)},
    {"timeline_loop", GET_REAL(i_timelineloop), SET_BOOL(i_timelineloop)},
};
// The count must match the 51 rows the header promises; the global rows are registered after
// these.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 51);

}  // namespace

// Only the exact functions SetX and SetY match; the setter of every other row gives 0.
int Variable_PositionAxis(TVariableSetter setter) {
    if (setter == &SetX) return 1;
    if (setter == &SetY) return 2;
    return 0;
}

void Variable_Instance_Register() {
    static bool done = false;
    // A second call does nothing, so the rows are never added twice. A row counts as settable
    // exactly when it has a setter.
    if (done) return;
    done = true;
    for (const RRow& r : kRows) Variable_AddBuiltIn(r.name, r.get, r.set, r.set != nullptr, r.field);
}
