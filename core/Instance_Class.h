#pragma once
// CInstance: one instance of an object in a room. This holds the fields that
// the step, the collision tests and the scripting language read and write;
// the rooms own their instances.
//
// The scripting language needs the id, the object index, the variables and
// the marked/deactivated flags; the motion couplings, the bounding box and
// the saved-game record are completed with the object and sprite models.
#include <array>
#include <cstdint>
#include <string>

#include "script/Variable_Class.h"

class CObject;

struct RBBox {
    int32_t Left = -100000, Top = -100000, Right = -100000, Bottom = -100000;
};

class CInstance {
public:
    // An instance of object `objectind` at (x, y) with that id. The object's
    // sprite, mask, depth and flags are taken by the object writer once the
    // object registry exists.
    CInstance(double x, double y, int id, int objectind);
    virtual ~CInstance() = default;

    // Copies every field of another instance, the variables by value.
    void Assign(const CInstance& inst);

    // Moves the instance when either coordinate differs.
    void SetPosition(double nx, double ny);
    // -1 for a number outside 0 to 11; writes outside that range are ignored.
    int GetAlarm(int numb) const;
    void SetAlarm(int numb, int value);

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
    RBBox i_bbox;
    bool i_visible = true, i_solid = false, i_persistent = false;
    int32_t i_objectindex = 0;
    CObject* i_object = nullptr;  // not owned
    std::array<int32_t, 12> i_timer{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CVariableList i_vars;
    bool i_marked = false;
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
};
