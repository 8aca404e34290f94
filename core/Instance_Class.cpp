/*
 * Holds an instance's place, motion, appearance, alarms and path, and keeps dependent values in
 * step. Setting direction or speed recomputes hspeed and vspeed, and setting either component
 * recomputes direction and speed. Changes of sprite, mask, scale, angle or object mark the
 * bounding box stale, and RefreshBox rebuilds it from the mask sprite. Instance_BoxChanging, when
 * set, is called by Assign, Compute_BBox, MarkBoxStaleNow and StoredBox before the box changes.
 * Collision tests reject by box first and then, when precise, ask the mask sprite with rounded
 * coordinates. FollowPath advances along the path once per call.
 */
#include "core/Instance_Class.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Object_Main.h"
#include "core/Path_Main.h"
#include "core/Room_Record.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "graphics/Sprite_Main.h"
#include "platform/Platform_Rect.h"

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;

// A result within 1e-4 of an integer becomes that integer.
double Snap(double v) {
    // cos(90°) * 5, about 3e-16, snaps to 0, while 0.5 stays as it is.
    double r = std::nearbyint(v);
    return std::fabs(v - r) <= 1e-4 ? r : v;
}

// Brings an angle into [0, 360): -90 gives 270 and 725 gives 5.
double Reduce(double d) { return d - 360.0 * std::floor(d / 360.0); }

// Rounds ties to even into int32, saturating (NaN gives 0).
int32_t RoundPixel(double v) {
    if (!(v == v)) return 0;
    double r = std::nearbyint(v);
    // Saturates at the int32 limits: 3e9 gives 2147483647. Ties go to even, so 2.5 gives 2 and 3.5
    // gives 4.
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

TRect Box(const RBBox& b) { return TRect{b.Left, b.Top, b.Right, b.Bottom}; }

int64_t ImageOf(double imageindex) {
    double f = std::floor(imageindex);
    if (!(f == f)) return 0;
    // The floor is clamped before the cast so it cannot overflow int64: 2.7 gives frame 2 and -0.5
    // gives -1.
    return static_cast<int64_t>(std::clamp(f, -9e15, 9e15));
}
}  // namespace

// The start and previous positions begin at the creation point; SetObjectIndex then copies the
// object's defaults.
CInstance::CInstance(double x, double y, int id, int objectind)
    : i_id(id), i_x(x), i_y(y), i_xstart(x), i_ystart(y), i_xprevious(x), i_yprevious(y) {
    SetObjectIndex(objectind);
    MarkBoxStale();
}

void (*Instance_BoxChanging)(CInstance* inst) = nullptr;
uint64_t Instance_Marks = 0;

void CInstance::Assign(const CInstance& inst) {
    // Self-assignment is skipped. Otherwise the hook runs before the copy, because the copy
    // replaces the stored box.
    if (&inst == this) return;
    if (Instance_BoxChanging) Instance_BoxChanging(this);
    *this = inst;
}

CObject* CInstance::Obj() const { return Object_Get(i_objectindex); }

int CInstance::ImageNumber() const {
    // The count is 0 when the sprite does not exist.
    const CSprite* spr = Sprite_Get(i_spriteindex);
    return spr ? spr->Count() : 0;
}

// A negative mask index means the sprite itself serves as the mask.
const CSprite* CInstance::MaskSprite() const { return Sprite_Get(i_maskindex >= 0 ? i_maskindex : i_spriteindex); }

int CInstance::GetAlarm(int numb) const {
    // An alarm number outside the range reads as -1; SetAlarm ignores it.
    if (numb < 0 || numb >= kAlarmCount) return -1;
    return i_timer[static_cast<std::size_t>(numb)];
}

void CInstance::SetAlarm(int numb, int value) {
    if (numb < 0 || numb >= kAlarmCount) return;
    i_timer[static_cast<std::size_t>(numb)] = value;
}

void CInstance::SetSpriteIndex(int v) {
    i_spriteindex = v;
    // A frame past the new sprite's last resets to 0. With no sprite the count is 0, so any
    // non-negative index resets.
    if (std::floor(i_imageindex) >= ImageNumber()) i_imageindex = 0;
    MarkBoxStale();
}

void CInstance::SetImageScaleX(double v) {
    // An unchanged value returns early, so the box is not marked stale for nothing.
    if (v == i_imagescalex) return;
    i_imagescalex = v;
    MarkBoxStale();
}

void CInstance::SetImageScaleY(double v) {
    if (v == i_imagescaley) return;
    i_imagescaley = v;
    MarkBoxStale();
}

void CInstance::SetImageAngle(double v) {
    if (v == i_imageangle) return;
    i_imageangle = v;
    MarkBoxStale();
}

void CInstance::SetMaskIndex(int v) {
    i_maskindex = v;
    MarkBoxStale();
}

void CInstance::SetDirection(double v) {
    // The raw value is compared with the stored, reduced direction, and 370 is stored as 10. The
    // motion components then follow from it.
    if (v == i_direction) return;
    i_direction = Reduce(v);
    Compute_HVSpeed();
}

void CInstance::SetSpeed(double v) {
    if (v == i_speed) return;
    i_speed = v;
    Compute_HVSpeed();
}

void CInstance::SetHSpeed(double v) {
    // Changing one component recomputes direction and speed from both.
    if (v == i_hspeed) return;
    i_hspeed = v;
    Compute_Direction();
}

void CInstance::SetVSpeed(double v) {
    if (v == i_vspeed) return;
    i_vspeed = v;
    Compute_Direction();
}

void CInstance::SetObjectIndex(int v) {
    i_objectindex = v;
    const CObject* obj = Object_Get(v);
    if (!obj) return;
    // The sprite goes through SetSpriteIndex, so the image index is checked against it; the mask
    // is copied directly. With no object at the index, only the index changes.
    SetSpriteIndex(obj->o_spriteindex);
    i_maskindex = obj->o_mask;
    i_depth = obj->o_depth;
    i_solid = obj->o_solid;
    i_visible = obj->o_visible;
    i_persistent = obj->o_persistent;
    MarkBoxStale();
}

// Clamped to [0, 1]: 1.3 gives 1, and negatives and NaN give 0.
void CInstance::SetPathPosition(double v) { i_pathposition = v >= 0 ? std::min(v, 1.0) : 0; }
void CInstance::SetPathPositionPrevious(double v) { i_pathpositionprevious = v >= 0 ? std::min(v, 1.0) : 0; }

void CInstance::Compute_Direction() {
    double d;
    // Y grows downward, so atan2's angle is negated into counter-clockwise degrees. (1, 1) gives t
    // = 45, stored as 315; (1, -1) gives 45; (-1, 0) gives 180.
    if (i_hspeed != 0) {
        double t = std::atan2(i_vspeed, i_hspeed) / kDeg;
        d = t > 0 ? 360 - t : -t;
    } else {
        // With hspeed 0, atan2 is not used: vspeed 3 gives 270, -3 gives 90, and 0 gives 0.
        d = i_vspeed > 0 ? 270 : i_vspeed < 0 ? 90 : 0;
    }
    // The fields are written directly, not through the setters, so the two computations never call
    // each other. The speed from sqrt is never negative.
    i_direction = Reduce(Snap(d));
    i_speed = Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
}

void CInstance::Compute_HVSpeed() {
    // Direction 90 with speed 4 gives hspeed snapped to 0 and vspeed -4, which is upward.
    i_hspeed = Snap(std::cos(i_direction * kDeg) * i_speed);
    i_vspeed = Snap(-std::sin(i_direction * kDeg) * i_speed);
}

void CInstance::Compute_BBox() {
    // Recomputes at once, where MarkBoxStaleNow leaves the work to the next read.
    if (Instance_BoxChanging) Instance_BoxChanging(this);
    RefreshBox();
}

void CInstance::MarkBoxStaleNow() {
    if (Instance_BoxChanging) Instance_BoxChanging(this);
    i_boxstale = true;
}

RBBox& CInstance::StoredBox() {
    if (Instance_BoxChanging) Instance_BoxChanging(this);
    // Clearing the stale flag lets writes made through the returned reference stand instead of
    // being replaced by a refresh.
    i_boxstale = false;
    return i_box;
}

// Const although it writes the box and flag, so a read through a const instance can refresh a
// stale box.
void CInstance::RefreshBox() const {
    i_boxstale = false;
    const CSprite* spr = MaskSprite();
    if (!spr) {
        // Without a mask sprite, the box is the default RBBox.
        i_box = RBBox{};
        return;
    }
    const TRect& sb = spr->BoundingBox();
    double bl = sb.Left, bt = sb.Top, br = sb.Right, bb = sb.Bottom;
    double xo = spr->XOrigin(), yo = spr->YOrigin();
    double sx = i_imagescalex, sy = i_imagescaley;
    if (i_imageangle == 0) {
        // The +1 and -1 scale whole pixels. With bl 0, br 15, xo 8, sx 2 and x 100, l is 84 and r
        // is 115: 32 pixels for 16.
        int32_t l = RoundPixel((bl - xo) * sx + i_x);
        int32_t r = RoundPixel((br - xo + 1) * sx + i_x - 1);
        int32_t t = RoundPixel((bt - yo) * sy + i_y);
        int32_t b = RoundPixel((bb - yo + 1) * sy + i_y - 1);
        // Negative scales mirror the box, so the ends are swapped.
        if (r < l) std::swap(l, r);
        if (b < t) std::swap(t, b);
        i_box = RBBox{l, t, r, b};
        return;
    }
    double c = std::cos(i_imageangle * kDeg), s = std::sin(i_imageangle * kDeg);
    // With an angle, the scaled extents are rotated and the min and max of each product are taken,
    // so the box encloses the rotated rectangle whatever the signs of scale and angle.
    double x1 = (std::min(bl, br) - xo) * sx, x2 = (std::max(bl, br) - xo + 1) * sx - 1;
    double y1 = (std::min(bt, bb) - yo) * sy, y2 = (std::max(bt, bb) - yo + 1) * sy - 1;
    i_box.Left = RoundPixel(i_x + std::min(c * x1, c * x2) + std::min(s * y1, s * y2));
    i_box.Right = RoundPixel(i_x + std::max(c * x1, c * x2) + std::max(s * y1, s * y2));
    // The sine terms are subtracted for top and bottom because y grows downward.
    i_box.Top = RoundPixel(i_y + std::min(c * y1, c * y2) - std::max(s * x1, s * x2));
    i_box.Bottom = RoundPixel(i_y + std::max(c * y1, c * y2) - std::min(s * x1, s * x2));
}

void CInstance::AddTo_Speed(double dir, double amount) {
    // Direction 270 with amount 1 adds 1 to vspeed, which is downward.
    i_hspeed += std::cos(dir * kDeg) * amount;
    i_vspeed -= std::sin(dir * kDeg) * amount;
    Compute_Direction();
}

void CInstance::ApplyFrictionGravity() {
    if (i_friction != 0) {
        double s = i_speed;
        // Friction moves the speed toward 0 and stops there rather than crossing it. Speed 0.3
        // with friction 0.5 gives 0, and speed 2 gives 1.5. A speed of 0 is left untouched.
        double n = s > 0 ? s - i_friction : s + i_friction;
        if ((s > 0 && n < 0) || (s < 0 && n > 0)) SetSpeed(0);
        else if (s != 0) SetSpeed(n);
    }
    // Gravity is added after friction, in the direction i_gravitydir.
    if (i_gravity != 0) AddTo_Speed(i_gravitydir, i_gravity);
}

void CInstance::Assign_Path(int ind, double speed, double scale, double orient, bool relative, int endact) {
    i_pathindex = ind;
    // A negative index only ends path following.
    if (ind < 0) return;
    const CPath* path = Path_Get(ind);
    if (!path || !(path->PathLength() > 0)) {
        i_pathindex = -1;
        return;
    }
    i_pathspeed = speed;
    // A negative speed starts at the far end, 1, and runs backwards.
    double start = speed < 0 ? 1 : 0;
    i_pathposition = i_pathpositionprevious = start;
    i_pathscale = scale;
    if (scale < 0) {
        i_pathindex = -1;
        return;
    }
    i_pathorientation = orient;
    i_pathend = endact;
    // An absolute path first moves the instance to the path's point at the start. The start fields
    // record where the instance stands, and FollowPath adds the path's offsets from its first
    // point to them.
    if (!relative) SetPosition(path->XPosition(start), path->YPosition(start));
    i_pathxstart = i_x;
    i_pathystart = i_y;
}

bool CInstance::FollowPath() {
    const CPath* path = Path_Get(i_pathindex);
    if (!path || !(path->PathLength() > 0) || i_pathspeed == 0 || i_pathscale == 0) return false;
    const double len = path->PathLength();
    // With speed 4, a path speed factor of 100, scale 1 and length 200, the position grows by
    // 0.02.
    i_pathposition += i_pathspeed * (path->Speed(i_pathposition) / (100 * i_pathscale)) / len;
    const double c = i_pathposition;
    const double oc = std::cos(i_pathorientation * kDeg), os = std::sin(i_pathorientation * kDeg);
    const double fx = path->XPosition(0), fy = path->YPosition(0);
    bool ended = false;
    // The far end is reached at c >= 1, the start at c <= 0 (running backwards).
    if (c >= 1 || c <= 0) {
        ended = true;
        const bool far = c >= 1;
        switch (i_pathend) {
        // Wraps around: 1.01 becomes 0.01, and -0.02 becomes 0.98.
        case 1: i_pathposition = far ? c - 1 : c + 1; break;
        // Continues from where this lap ended. The start is shifted by the rotated, scaled vector
        // from the path's first point to its last, and the position wraps.
        case 2: {
            double dx = path->XPosition(1) - fx, dy = path->YPosition(1) - fy;
            // Rotation by the orientation with y downward. At 90, dx 10 and dy 0 give rx 0 and ry
            // -10, which is upward.
            double rx = (dx * oc + dy * os) * i_pathscale, ry = (dy * oc - dx * os) * i_pathscale;
            if (far) {
                i_pathxstart += rx;
                i_pathystart += ry;
                i_pathposition = c - 1;
            } else {
                i_pathxstart -= rx;
                i_pathystart -= ry;
                i_pathposition = c + 1;
            }
            break;
        }
        // Reflects at the end: 1.01 becomes 0.99 and the speed turns negative; at the start, -0.02
        // becomes 0.02 and the speed turns positive.
        case 3:
            if (far) {
                i_pathposition = 2 - c;
                i_pathspeed = -std::fabs(i_pathspeed);
            } else {
                i_pathposition = -c;
                i_pathspeed = std::fabs(i_pathspeed);
            }
            break;
        // Any other end action stops following and pins the position to the end reached.
        default:
            i_pathindex = -1;
            i_pathposition = far ? 1 : 0;
            break;
        }
    }
    double dx = path->XPosition(i_pathposition) - fx, dy = path->YPosition(i_pathposition) - fy;
    double tx = (dx * oc + dy * os) * i_pathscale + i_pathxstart;
    double ty = (dy * oc - dx * os) * i_pathscale + i_pathystart;
    // The components are set from the move so direction follows the path. SetSpeed(0) then zeroes
    // speed, hspeed and vspeed, while direction keeps the heading.
    SetHSpeed(tx - i_x);
    SetVSpeed(ty - i_y);
    SetSpeed(0);
    // True for every end reached, a wrap included.
    SetPosition(tx, ty);
    return ended;
}

bool CInstance::Collision_Point(double x, double y, bool prec) const {
    if (i_marked) return false;
    const RBBox& bb = BBox();
    // The box covers its edge pixels: with Left 10 and Right 20, x is accepted from 10 up to, but
    // not including, 21.
    if (!(bb.Left <= x && x < bb.Right + 1.0 && bb.Top <= y && y < bb.Bottom + 1.0)) return false;
    if (!prec) return true;
    const CSprite* spr = MaskSprite();
    // A precise test with no sprite or an empty sprite misses.
    if (!spr || spr->Count() <= 0) return false;
    return spr->CheckCollisionPoint(ImageOf(i_imageindex), Box(bb), RoundPixel(i_x), RoundPixel(i_y), i_imagescalex,
                                    i_imagescaley, i_imageangle, RoundPixel(x), RoundPixel(y));
}

bool CInstance::Collision_Rectangle(double x1, double y1, double x2, double y2, bool prec) const {
    if (i_marked) return false;
    const RBBox& bb = BBox();
    // The corners may come in any order and are normalised first.
    double xl = std::min(x1, x2), xr = std::max(x1, x2), yt = std::min(y1, y2), yb = std::max(y1, y2);
    if (xl >= bb.Right + 1.0 || bb.Left > xr || yt >= bb.Bottom + 1.0 || bb.Top > yb) return false;
    if (!prec) return true;
    const CSprite* spr = MaskSprite();
    if (!spr || spr->Count() <= 0) return false;
    TRect rr{RoundPixel(xl), RoundPixel(yt), RoundPixel(xr), RoundPixel(yb)};
    return spr->CheckCollisionRectangle(ImageOf(i_imageindex), Box(bb), RoundPixel(i_x), RoundPixel(i_y), i_imagescalex,
                                        i_imagescaley, i_imageangle, rr);
}

bool CInstance::Collision_Ellipse(double x1, double y1, double x2, double y2, bool prec) const {
    if (i_marked) return false;
    const RBBox& bb = BBox();
    double xl = std::min(x1, x2), xr = std::max(x1, x2), yt = std::min(y1, y2), yb = std::max(y1, y2);
    if (xl >= bb.Right + 1.0 || bb.Left > xr || yt >= bb.Bottom + 1.0 || bb.Top > yb) return false;
    TRect rr{RoundPixel(xl), RoundPixel(yt), RoundPixel(xr), RoundPixel(yb)};
    // A rectangle that rounds to zero width or height is tested as a rectangle.
    if (rr.Left == rr.Right || rr.Top == rr.Bottom) return Collision_Rectangle(x1, y1, x2, y2, prec);
    double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    bool outX = mx < bb.Left || mx > bb.Right;
    bool outY = my < bb.Top || my > bb.Bottom;
    // The corner test is made only when the ellipse's centre lies outside the box on both axes. If
    // none of the box's four corners is inside the ellipse, it is a miss.
    if (outX && outY) {
        double cx = (rr.Left + rr.Right) / 2.0, cy = (rr.Top + rr.Bottom) / 2.0;
        double rx = (rr.Right - rr.Left) / 2.0, ry = (rr.Bottom - rr.Top) / 2.0;
        auto inside = [&](double px, double py) {
            double u = (px - cx) / rx, v = (py - cy) / ry;
            return u * u + v * v <= 1;
        };
        if (!inside(bb.Left, bb.Top) && !inside(bb.Left, bb.Bottom) && !inside(bb.Right, bb.Top) &&
            !inside(bb.Right, bb.Bottom))
            return false;
    }
    if (!prec) return true;
    const CSprite* spr = MaskSprite();
    if (!spr || spr->Count() <= 0) return false;
    return spr->CheckCollisionEllipse(ImageOf(i_imageindex), Box(bb), RoundPixel(i_x), RoundPixel(i_y), i_imagescalex,
                                      i_imagescaley, i_imageangle, rr);
}

bool CInstance::Collision_Line(double x1, double y1, double x2, double y2, bool prec) const {
    if (i_marked) return false;
    const RBBox& bb = BBox();
    double xl = std::min(x1, x2), xr = std::max(x1, x2), yt = std::min(y1, y2), yb = std::max(y1, y2);
    if (xl >= bb.Right + 1.0 || bb.Left > xr || yt >= bb.Bottom + 1.0 || bb.Top > yb) return false;
    // The ends are ordered by x. The line is then clipped to the box's x span [Left, Right + 1],
    // with y interpolated; a vertical line keeps its y. Box 0..9 and line (-10, 0) to (10, 20)
    // clip to (0, 10) and (10, 20).
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const double left = bb.Left, right = bb.Right + 1.0;
    if (x1 < left) {
        y1 = x2 != x1 ? y1 + (y2 - y1) * (left - x1) / (x2 - x1) : y1;
        x1 = left;
    }
    if (x2 > right) {
        y2 = x2 != x1 ? y1 + (y2 - y1) * (right - x1) / (x2 - x1) : y2;
        x2 = right;
    }
    // After clipping, it is a miss when both ends lie above the box or both lie below it.
    if (y1 < bb.Top && y2 < bb.Top) return false;
    if (y1 >= bb.Bottom + 1.0 && y2 >= bb.Bottom + 1.0) return false;
    if (!prec) return true;
    const CSprite* spr = MaskSprite();
    if (!spr || spr->Count() <= 0) return false;
    return spr->CheckCollisionLine(ImageOf(i_imageindex), Box(bb), RoundPixel(i_x), RoundPixel(i_y), i_imagescalex,
                                   i_imagescaley, i_imageangle, RoundPixel(x1), RoundPixel(y1), RoundPixel(x2),
                                   RoundPixel(y2));
}

bool CInstance::Collision_Instance(const CInstance* inst, bool prec) const {
    // A null instance, the instance itself and marked instances never collide.
    if (!inst || inst == this || i_marked || inst->i_marked) return false;
    const RBBox& a = BBox();
    const RBBox& b = inst->BBox();
    // int64 keeps Right + 1 from overflowing when RoundPixel saturated it at 2147483647.
    if (int64_t(b.Left) >= int64_t(a.Right) + 1 || int64_t(a.Left) >= int64_t(b.Right) + 1 ||
        int64_t(b.Top) >= int64_t(a.Bottom) + 1 || int64_t(a.Top) >= int64_t(b.Bottom) + 1)
        return false;
    if (!prec) return true;
    const CSprite* s1 = MaskSprite();
    const CSprite* s2 = inst->MaskSprite();
    if (!s1 || !s2 || s1->Count() <= 0 || s2->Count() <= 0) return false;
    return s1->CheckCollision(ImageOf(i_imageindex), Box(a), RoundPixel(i_x), RoundPixel(i_y), i_imagescalex,
                              i_imagescaley, i_imageangle, s2, ImageOf(inst->i_imageindex), Box(b),
                              RoundPixel(inst->i_x), RoundPixel(inst->i_y), inst->i_imagescalex, inst->i_imagescaley,
                              inst->i_imageangle);
}

void CInstance::SaveToStream(CStream& s) const {
    // The fields are written through InstanceFields, the same function LoadFromStream reads them
    // with.
    CRecordWriter io(s);
    InstanceFields(io, *this);
}

bool CInstance::LoadFromStream(CStream& s) {
    CRecordReader io(s);
    if (!InstanceFields(io, *this)) return false;
    // The object index must be a slot of the object registry; the slot may
    // be empty (an object the game deleted while its instances lived on).
    return i_objectindex >= 0 && i_objectindex < Object_Count();
}
