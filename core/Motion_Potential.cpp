/*
 * Plans how an instance can move towards a goal, either in single steps or as a whole path. A step
 * is either straight or follows a potential field, and a path is built by repeating steps on the
 * instance itself and recording where it stands. Path builders save the instance in a TPlace,
 * whose destructor restores its position and direction on every return. They collect points in a
 * TPathPoints and write them to the path once at the end. Candidate places are tested with
 * Motion_PositionFree, and potential steps read the shared Motion_Settings.
 */
#include "core/Motion_Potential.h"

#include <cmath>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Path_Class.h"
#include "core/Run_Command.h"
#include "core/Support_Limits.h"
#include "script/Code_Interrupt.h"

RPotentialSettings Motion_Settings;

namespace {

// Degrees to radians.
constexpr double kDeg = 3.14159265358979323846 / 180;

// Maps any finite angle into [0, 360); fmod keeps the sign, so -30 becomes 330.
double ReduceAngle(double a) {
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360;
    // A tiny negative such as -1e-14 plus 360 rounds to exactly 360, which this folds back to 0.
    return a >= 360 ? a - 360 : a;
}

// Collects the points of a planned path and writes them to the path at once
// (one recomputation of the path however long it grows).
class TPathPoints {
public:
    std::size_t Count() const { return points_.size(); }
    // The length grows by the straight distance from the previous point, so the first point adds
    // nothing; every point gets speed 100.
    void Add(double x, double y) {
        if (!points_.empty()) length_ += std::hypot(x - points_.back().x, y - points_.back().y);
        points_.push_back({x, y, 100});
    }
    double Length() const { return length_; }
    // Builds a complete path of kind 0, open, with the target's own precision, then assigns it in
    // one go.
    void WriteTo(CPath& path) const {
        CPath built;
        built.i_kind = 0;
        built.i_closed = false;
        built.i_precision = path.Precision();
        built.i_points = points_;
        built.i_count = static_cast<int32_t>(points_.size());
        path.Assign(built);
    }

private:
    std::vector<RWayPoint> points_;
    double length_ = 0;
};

// Keeps an instance's position and direction and puts them back.
class TPlace {
public:
    // Captures the place at construction; copying is deleted so the restore in the destructor runs
    // exactly once.
    explicit TPlace(CInstance* inst) : inst_(inst), x_(inst->i_x), y_(inst->i_y), dir_(inst->i_direction) {}
    ~TPlace() {
        inst_->SetPosition(x_, y_);
        inst_->SetDirection(dir_);
    }
    TPlace(const TPlace&) = delete;
    TPlace& operator=(const TPlace&) = delete;

private:
    CInstance* inst_;
    double x_, y_, dir_;
};

// Refuses a turn of more than maxrot from the current direction. The point ahead times stepsize
// away is tested first, then the step's own point, and the instance moves only when both are free.
// With stepsize 4 and ahead 3 the tests are 12 and then 4 pixels away. dy is negated because y
// grows downwards.
bool TryDirection(CInstance* inst, int obj, bool checkall, double dir, double stepsize) {
    const RPotentialSettings& s = Motion_Settings;
    if (Motion_AngleDifference(inst->i_direction, dir) > s.maxrot) return false;
    double dx = std::cos(dir * kDeg), dy = -std::sin(dir * kDeg);
    double x = inst->i_x, y = inst->i_y;
    if (!Motion_PositionFree(inst, obj, checkall, x + s.ahead * stepsize * dx, y + s.ahead * stepsize * dy))
        return false;
    if (!Motion_PositionFree(inst, obj, checkall, x + stepsize * dx, y + stepsize * dy)) return false;
    inst->SetDirection(dir);
    inst->SetPosition(x + stepsize * dx, y + stepsize * dy);
    return true;
}

// How many steps in a row may leave the instance where it is before no step
// can ever move it again: the position is unchanged, so only the direction
// differs, and a whole turn on the spot has tried every direction there is.
int StandStillLimit() {
    const RPotentialSettings& s = Motion_Settings;
    // Without onspot a failed step changes nothing, so the next one would fail the same way.
    if (!s.onspot) return 1;
    // A maxrot of 360 or more, or one that is not a number, gives a limit of 2.
    if (!(s.maxrot >= 1 && s.maxrot < 360)) return 2;
    // For example, maxrot 30 gives ceil(12) + 1 = 13, and maxrot 100 gives ceil(3.6) + 1 = 5.
    return static_cast<int>(std::ceil(360 / s.maxrot)) + 1;
}

}  // namespace

bool Motion_PositionFree(CInstance* inst, int obj, bool checkall, double x, double y) {
    // With all, checkall tests against any instance (Place_Empty) and otherwise against solid ones
    // (Place_Free); an object or instance id blocks only by meeting it.
    if (obj == kAll) return checkall ? Place_Empty(inst, x, y) : Place_Free(inst, x, y);
    return !Place_Meeting(inst, obj, x, y);
}

// atan2 counts counter-clockwise with y up, so the sign is flipped for screen y. For dx 1 and dy
// -1, t is -45 and the result is 45. On a vertical line, down is 270 and up is 90; the same point
// gives 0.
double Motion_PointDirection(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1, d;
    if (dx != 0) {
        double t = std::atan2(dy, dx) / kDeg;
        d = t > 0 ? 360 - t : -t;
    } else {
        d = dy > 0 ? 270 : dy < 0 ? 90 : 0;
    }
    return ReduceAngle(d);
}

// For example, 350 and 10 differ by 340, which is reported as 20.
double Motion_AngleDifference(double a, double b) {
    double d = std::fabs(ReduceAngle(a) - ReduceAngle(b));
    return d > 180 ? 360 - d : d;
}

bool Motion_LinearStep(CInstance* inst, int obj, bool checkall, double x, double y, double stepsize) {
    // Already at the goal: true, with no move and no turn.
    if (inst->i_x == x && inst->i_y == y) return true;
    double d = std::hypot(x - inst->i_x, y - inst->i_y);
    bool reached = d <= stepsize;
    double tx = x, ty = y;
    if (!reached) {
        tx = inst->i_x + stepsize * (x - inst->i_x) / d;
        ty = inst->i_y + stepsize * (y - inst->i_y) / d;
    }
    if (Motion_PositionFree(inst, obj, checkall, tx, ty)) {
        // The direction is set before the move because it is computed from the old position.
        inst->SetDirection(Motion_PointDirection(inst->i_x, inst->i_y, tx, ty));
        inst->SetPosition(tx, ty);
    }
    return reached;
}

bool Motion_LinearPath(CInstance* inst, CPath* path, int obj, double x, double y, double stepsize, bool checkall) {
    // Writing !(stepsize > 0) rather than stepsize <= 0 also rejects a stepsize that is not a
    // number.
    if (!path || !(stepsize > 0)) return false;
    // A goal or position that is not finite would never be reached nor stop moving.
    if (!std::isfinite(std::hypot(x - inst->i_x, y - inst->i_y))) return false;
    // Restores the instance on every return below, including the limit and stop exits.
    TPlace keep(inst);
    TPathPoints points;
    bool found = false;
    for (;;) {
        // A goal too far for the step size gives up at the path's limit, with
        // its text; a long search can be ended from outside like code.
        if (!Limit_Check(Limit_Path, static_cast<int64_t>(points.Count()) + 2) || Code_ShouldStop()) return false;
        // Each pass records the position before its step, so the first point is the start.
        double px = inst->i_x, py = inst->i_y;
        points.Add(px, py);
        if (Motion_LinearStep(inst, obj, checkall, x, y, stepsize)) {
            found = true;
            break;
        }
        // Neither reached nor moved: every later step would repeat this one, so the loop ends with
        // found false and the points so far are written.
        if (inst->i_x == px && inst->i_y == py) break;
    }
    // The goal itself becomes the last point, after the position recorded before the final step.
    if (found) points.Add(x, y);
    points.WriteTo(*path);
    return found;
}

void Motion_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot) {
    // A value that is not a number is not below 1 and is stored unchanged.
    Motion_Settings.maxrot = maxrot < 1 ? 1 : maxrot;
    Motion_Settings.rotstep = rotstep < 1 ? 1 : rotstep;
    Motion_Settings.ahead = ahead < 1 ? 1 : ahead;
    Motion_Settings.onspot = onspot;
}

bool Motion_PotentialStep(CInstance* inst, int obj, bool checkall, double x, double y, double stepsize) {
    if (inst->i_x == x && inst->i_y == y) return true;
    // Within one step: onto the goal if that place is free, and true either way.
    if (std::hypot(x - inst->i_x, y - inst->i_y) <= stepsize) {
        if (Motion_PositionFree(inst, obj, checkall, x, y)) {
            inst->SetDirection(Motion_PointDirection(inst->i_x, inst->i_y, x, y));
            inst->SetPosition(x, y);
        }
        return true;
    }
    // Offsets are tried nearest first, minus then plus, while below 180. With rotstep 10 they run
    // 0, 0, -10, +10 up to ±170. The first direction within maxrot whose places are free is taken.
    double g = Motion_PointDirection(inst->i_x, inst->i_y, x, y);
    const RPotentialSettings& s = Motion_Settings;
    for (int k = 0; k * s.rotstep < 180; ++k) {
        double d = k * s.rotstep;
        if (TryDirection(inst, obj, checkall, g - d, stepsize)) return false;
        if (TryDirection(inst, obj, checkall, g + d, stepsize)) return false;
    }
    // Nothing worked: only the direction changes, so later steps can reach other directions.
    if (s.onspot) inst->SetDirection(inst->i_direction + s.maxrot);
    return false;
}

bool Motion_PotentialPath(CInstance* inst, CPath* path, int obj, double x, double y, double stepsize, double factor,
                          bool checkall) {
    // Writing !(factor >= 1) also rejects a factor that is not a number.
    if (!path || !(factor >= 1) || !(stepsize > 0)) return false;
    // From (0, 0) to (30, 40) with factor 1.5, the limit is 75.
    double maxlength = factor * std::hypot(x - inst->i_x, y - inst->i_y);
    if (!std::isfinite(maxlength)) return false;  // no length could end the search
    TPlace keep(inst);
    TPathPoints points;
    // Unlike the straight planner, the start is recorded once here, then each position after a
    // step.
    points.Add(inst->i_x, inst->i_y);
    const int limit = StandStillLimit();
    int still = 0;
    bool found = false;
    for (;;) {
        if (!Limit_Check(Limit_Path, static_cast<int64_t>(points.Count()) + 2) || Code_ShouldStop()) return false;
        double px = inst->i_x, py = inst->i_y;
        if (Motion_PotentialStep(inst, obj, checkall, x, y, stepsize)) {
            found = true;
            break;
        }
        points.Add(inst->i_x, inst->i_y);
        if (points.Length() > maxlength) break;
        // Counts consecutive steps that left the position unchanged; any move resets the count to
        // 0.
        still = inst->i_x == px && inst->i_y == py ? still + 1 : 0;
        if (still >= limit) break;
    }
    if (found) points.Add(x, y);
    points.WriteTo(*path);
    return found;
}
