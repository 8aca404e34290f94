#pragma once
// Straight-line and potential-field planning: steps that move an instance
// towards a goal while keeping it off other instances, and paths built from
// such steps. The object argument obj is all (-3), an object index or an
// instance id; checkall matters only for all (any instance rather than
// solid ones blocks). Directions are in degrees, counter-clockwise, with y
// growing downwards.
class CInstance;
class CPath;

// The potential-field settings, one set for the whole game.
struct RPotentialSettings {
    double maxrot = 30;   // largest turn in one step
    double rotstep = 10;  // increment between the directions tried
    double ahead = 3;     // how many steps ahead a direction must be free
    bool onspot = true;   // turn on the spot by maxrot when no direction works
};
extern RPotentialSettings Motion_Settings;

// Whether inst could stand at (x, y).
bool Motion_PositionFree(CInstance* inst, int obj, bool checkall, double x, double y);
// The direction from the first point to the second, in [0, 360).
double Motion_PointDirection(double x1, double y1, double x2, double y2);
// The smaller angle between two directions, 0 to 180.
double Motion_AngleDifference(double a, double b);

// One straight step of stepsize towards the goal, taken only when the place
// is free (the direction then points along it). True when the goal lay
// within one step, whether or not the instance could move there.
bool Motion_LinearStep(CInstance* inst, int obj, bool checkall, double x, double y, double stepsize);
// Fills the path (made straight and open) with the instance's positions
// along straight steps; true, with the goal as last point, when the goal was
// reached. The instance's position and direction are restored. False at
// once for nullptr, a stepsize that is not above 0, or a goal or position
// that is not finite.
bool Motion_LinearPath(CInstance* inst, CPath* path, int obj, double x, double y, double stepsize, bool checkall);

// Stores the settings; a real below 1 becomes 1.
void Motion_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot);
// One potential-field step: straight onto the goal when within stepsize,
// else the first free direction nearest to the goal's within maxrot of the
// current one, else (onspot) a turn by maxrot. True when the goal lay within
// one step.
bool Motion_PotentialStep(CInstance* inst, int obj, bool checkall, double x, double y, double stepsize);
// Fills the path with potential-field steps until the goal is reached (true)
// or the path grows longer than factor times the straight distance (false).
// It also ends with false once the instance can no longer move at all (it
// stood still through a whole turn on the spot, or without onspot, once).
// The instance's position and direction are restored. False at once for
// nullptr, factor below 1, a stepsize that is not above 0, or when factor
// times the straight distance is not finite.
bool Motion_PotentialPath(CInstance* inst, CPath* path, int obj, double x, double y, double stepsize, double factor,
                          bool checkall);
