#pragma once
// CInstance: one instance of an object in a room: position and motion, sprite
// and image state, bounding box, alarms, the path and time line it follows,
// its variables, and the flags the step uses to remove or deactivate it. The
// rooms own their instances.
//
// Fields written through a Set... operation below must be written that way
// (the scripting language's built-in variables do): the writers keep
// direction and speed coupled with hspeed and vspeed and the bounding box up
// to date (the box is marked out of date and computed when it is next read,
// so that an instance moving every step pays for it only where something
// looks at it). A plain field may be written directly.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Support_Numbers.h"
#include "script/Variable_Class.h"

class CObject;
class CSprite;
class CStream;

class CInstance;

// Told before an instance's bounding box changes: when it is recomputed,
// copied or stored, and when a change marks it out of date (once until it is
// read again); the room's spatial index, core/Run_Grid.h, keeps up to date
// with it. nullptr: none.
extern void (*Instance_BoxChanging)(CInstance* inst);

// Counts the times an instance was marked for removal: what was found
// unmarked stays so while this and the room's list version
// (Room_InstanceListVersion) are unchanged.
extern uint64_t Instance_Marks;

// The mark of an instance to be removed at the end of the step: a bool
// whose setting is counted in Instance_Marks, however it is set.
class RRemovalMark {
public:
    RRemovalMark() = default;
    RRemovalMark(const RRemovalMark& m) { *this = m.on_; }
    RRemovalMark& operator=(const RRemovalMark& m) { return *this = m.on_; }
    RRemovalMark& operator=(bool on) {
        if (on && !on_) ++Instance_Marks;
        on_ = on;
        return *this;
    }
    operator bool() const { return on_; }  // NOLINT(google-explicit-constructor): read as the bool it is

private:
    bool on_ = false;
};

struct RBBox {
    int32_t Left = -100000, Top = -100000, Right = -100000, Bottom = -100000;
};

class CInstance {
public:
    // Creates an instance of object `objectind` at (x, y) with that id: the
    // object index goes through its writer (sprite, mask, depth and flags of
    // the object when it exists), then the box is computed.
    CInstance(double x, double y, int id, int objectind);
    virtual ~CInstance() = default;

    // Copies every field of another instance, the variables by value;
    // recomputes nothing.
    void Assign(const CInstance& inst);

    // The saved-game instance record. Reading stores every field as stored
    // (the box too) and returns false on a wrong variables record or when the
    // object index is no slot of the object registry (an empty slot, a
    // deleted object, is taken); the stream's EReadError when the data end
    // early.
    void SaveToStream(CStream& s) const;
    bool LoadFromStream(CStream& s);

    // Moves the instance when either coordinate differs; recomputes the box.
    void SetPosition(double nx, double ny) {
        if (nx == i_x && ny == i_y) return;
        i_x = nx;
        i_y = ny;
        MarkBoxStale();
    }
    // A place taken for a collision test and left again (TPlaceAt of
    // core/Run_Command.cpp): the instance moves to (nx, ny) without telling
    // Instance_BoxChanging, and PlaceBack puts back its place and box as
    // they were. Whoever filed the box while the instance stood at the test
    // place must be told after PlaceBack.
    struct RTestPlace {
        double x, y;
        RBBox box;
        bool stale;
    };
    RTestPlace PlaceForTest(double nx, double ny) {
        const RTestPlace saved{i_x, i_y, i_box, i_boxstale};
        if (nx != i_x || ny != i_y) {
            i_x = nx;
            i_y = ny;
            i_boxstale = true;
        }
        return saved;
    }
    void PlaceBack(const RTestPlace& saved) {
        i_x = saved.x;
        i_y = saved.y;
        i_box = saved.box;
        i_boxstale = saved.stale;
    }
    // -1 for a number outside 0 to 11; writes outside that range are ignored.
    int GetAlarm(int numb) const;
    void SetAlarm(int numb, int value);

    // The object of the instance, looked up by index (nullptr when it does
    // not exist, also after the object was deleted).
    CObject* Obj() const;
    // The image count of the sprite; 0 when the sprite does not exist.
    int ImageNumber() const;
    // The sprite whose mask serves collisions (the mask index, else the
    // sprite index); nullptr when it does not exist.
    const CSprite* MaskSprite() const;

    // The property writers (each only acts on a change where so noted).
    void SetSpriteIndex(int v);      // always; image index 0 when beyond the images
    void SetImageScaleX(double v);   // on a change; box
    void SetImageScaleY(double v);   // on a change; box
    void SetImageAngle(double v);    // on a change; box
    void SetMaskIndex(int v);        // always; box
    void SetDirection(double v);     // on a change; reduced into [0, 360); hspeed, vspeed
    void SetSpeed(double v);         // on a change; hspeed, vspeed
    void SetHSpeed(double v);        // on a change; direction, speed
    void SetVSpeed(double v);        // on a change; direction, speed
    void SetObjectIndex(int v);      // sprite, mask, depth and flags of the object
    void SetPathPosition(double v);  // clamped into [0, 1]
    void SetPathPositionPrevious(double v);

    void Compute_Direction();
    void Compute_HVSpeed();
    // Computes the bounding box now from the position, the mask sprite and
    // the image scale and angle.
    void Compute_BBox();
    // The bounding box, computed first when a change left it out of date.
    const RBBox& BBox() const {
        if (i_boxstale) [[unlikely]]
            RefreshBox();
        return i_box;
    }
    // The box to store as it stands (saved games): up to date from then on.
    RBBox& StoredBox();

    // Adds a motion vector (degrees, pixels per step).
    void AddTo_Speed(double dir, double amount);
    // Friction, then gravity, once (an instance with neither takes no call).
    void Adapt_Speed() {
        if (i_friction != 0 || i_gravity != 0) ApplyFrictionGravity();
    }
    // Starts following path `ind` (negative: none). A missing path, a path of
    // length 0 or a negative scale leave the instance without a path.
    void Assign_Path(int ind, double speed, double scale, double orient, bool relative, int endact);
    // One step along the path; true when an end was reached in this step.
    // A path scale of 0 moves nothing.
    bool Adapt_Path() { return i_pathindex >= 0 && FollowPath(); }

    // Collision tests: the box first (Right + 1 and Bottom + 1 exclusive),
    // then with prec the mask; a marked instance never collides.
    bool Collision_Point(double x, double y, bool prec) const;
    bool Collision_Rectangle(double x1, double y1, double x2, double y2, bool prec) const;
    bool Collision_Ellipse(double x1, double y1, double x2, double y2, bool prec) const;
    bool Collision_Line(double x1, double y1, double x2, double y2, bool prec) const;
    bool Collision_Instance(const CInstance* inst, bool prec) const;

    int32_t i_id = 0;
    int32_t i_spriteindex = -1;
    double i_imageindex = 0;
    double i_imagespeed = 1;
    double i_imagescalex = 1;
    double i_imagescaley = 1;
    double i_imageangle = 0;
    double i_imagealpha = 1;
    uint32_t i_imageblend = 0xFFFFFF;
    int32_t i_maskindex = -1;
    double i_depth = 0;
    double i_x = 0, i_y = 0;
    double i_xstart = 0, i_ystart = 0;
    double i_xprevious = 0, i_yprevious = 0;
    double i_direction = 0;
    double i_speed = 0;
    double i_friction = 0;
    double i_gravitydir = 270;
    double i_gravity = 0;
    double i_hspeed = 0, i_vspeed = 0;
    bool i_visible = true, i_solid = false, i_persistent = false;
    int32_t i_objectindex = 0;
    std::array<int32_t, kAlarmCount> i_timer{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CVariableList i_vars;
    RRemovalMark i_marked;
    bool i_deactivated = false;
    int32_t i_pathindex = -1;
    double i_pathposition = 0;
    double i_pathpositionprevious = 0;
    double i_pathspeed = 0;
    double i_pathscale = 1;
    double i_pathorientation = 0;
    int32_t i_pathend = 0;
    double i_pathxstart = 0, i_pathystart = 0;
    int32_t i_timelineindex = -1;
    double i_timelineposition = 0;
    double i_timelinespeed = 1;
    bool i_timelinerunning = false;
    bool i_timelineloop = false;
    std::string i_initcode;

private:
    void MarkBoxStale() {
        if (!i_boxstale) MarkBoxStaleNow();
    }
    void MarkBoxStaleNow();
    void RefreshBox() const;
    // The work of Adapt_Speed and Adapt_Path past their first tests.
    void ApplyFrictionGravity();
    bool FollowPath();

    mutable RBBox i_box;
    mutable bool i_boxstale = false;
};
