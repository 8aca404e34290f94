#pragma once
// CPath: a list of way points (position and speed) joined by straight lines
// or a smooth curve, open or closed. Besides its way points a path keeps the
// interpolated points with the running length at each, so positions by
// fraction of the length are cheap. A change only marks them stale; they are
// computed again once, when next read (so adding n points costs one
// computation, not n). A path holds at most Limit_Path way points when read
// from a stream (core/Support_Limits.h), and a curve at most
// Limit_PathCurvePoints interpolated points: one that would need more is
// subdivided less deeply.
#include <cstdint>
#include <vector>

class CStream;

struct RWayPoint {
    double x = 0, y = 0;
    double speed = 100;  // percentage of the speed given to the instance
};

struct RIntPoint {
    double x = 0, y = 0, speed = 100;
    double l = 0;  // length of the polyline from the first interpolated point
};

class CPath {
public:
    CPath() = default;

    // Removes all way points and interpolated points (kind, closed and
    // precision stay).
    void Clear();
    // Copies kind, closed, precision and the way points (safe with itself).
    void Assign(const CPath& path);
    // The path record (version 530); false on another version. Throws the
    // stream's EReadError when the data end early.
    bool LoadFromStream(CStream& s);
    void SaveToStream(CStream& s) const;

    double PathLength() const {
        Refresh();
        return i_length;
    }
    int Count() const { return i_count; }
    int Kind() const { return i_kind; }
    bool Closed() const { return i_closed; }
    int Precision() const { return i_precision; }
    // 0 or 1; any other value becomes 0.
    void SetKind(int kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int precision);
    // A copy of the point; x 0, y 0, speed 1 outside 0..Count()-1.
    RWayPoint GetPoint(int ind) const;
    int IntCount() const {
        Refresh();
        return i_intcount;
    }
    const RIntPoint& IntPoint(int ind) const {
        Refresh();
        return i_intpoints[static_cast<std::size_t>(ind)];
    }
    // How often the interpolated points were computed (for tests and
    // benchmarks of the work a change costs).
    int64_t Recomputations() const { return i_recomputations; }

    // Returns the new point's index.
    int AddPoint(double x, double y, double speed);
    // Before index ind (Count() appends); other indexes are ignored.
    void InsertPoint(int ind, double x, double y, double speed);
    void ChangePoint(int ind, double x, double y, double speed);
    void DeletePoint(int ind);

    // Position and speed at a fraction of the length (clamped into 0..1);
    // (0, 0) with speed 100 for a path without points.
    void GetPosition(double frac, double& x, double& y, double& speed) const;
    double XPosition(double frac) const;
    double YPosition(double frac) const;
    double Speed(double frac) const;
    // Centre of the bounding box of the way points; (0, 0) without points.
    void Center(double& x, double& y) const;

    void Reverse();
    void Mirror();
    void Flip();
    // Counter-clockwise on the screen about the centre, in degrees.
    void Rotate(double angle);
    void Scale(double xscale, double yscale);
    void Shift(double x, double y);
    // Appends copies of the other path's way points (nothing for nullptr).
    void Append(const CPath* path);

    // Draws the path as line strips in the drawing colour: with absol false
    // the path's start lands on (xoff, yoff), else (xoff, yoff) is added.
    void Draw(double xoff, double yoff, bool absol) const;

    std::vector<RWayPoint> i_points;
    int32_t i_count = 0;
    int32_t i_kind = 0;
    bool i_closed = true;
    int32_t i_precision = 4;
    // Computed from the way points when read (see Refresh).
    mutable std::vector<RIntPoint> i_intpoints;
    mutable int32_t i_intcount = 0;
    mutable double i_length = 0;

private:
    void Changed();        // the interpolated points are stale
    void Refresh() const;  // computes them when stale
    void Recompute() const;
    // The curve at one depth; false when it would take more points than a
    // curve may have (the points made so far are then meaningless).
    bool BuildCurve(int depth) const;
    void AddIntPoint(double x, double y, double speed) const;
    bool Subdivide(int depth, const RWayPoint& a, const RWayPoint& b, const RWayPoint& c) const;

    mutable bool i_stale = false;
    mutable int64_t i_recomputations = 0;
};
