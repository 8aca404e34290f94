/*
 * Implements CPath's editing, geometry and drawing around a lazily built list of interpolated
 * points. Each edit changes the way points and calls Changed, which only marks that list stale.
 * Every reader of the list, such as PathLength, IntCount, GetPosition and Draw, calls Refresh
 * first, and Refresh runs Recompute once. Recompute either copies the way points (kind 0) or
 * builds a curve by recursive subdivision (kind 1), then stores the running length at each point.
 * GetPosition turns a fraction into a length and interpolates between the two points around it.
 * Mirror, Flip, Rotate and Scale work about the centre that Center returns.
 */
#include "core/Path_Class.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Object_Record.h"
#include "core/Support_Limits.h"
#include "core/Support_Stream.h"
#include "graphics/Graphics_Draw.h"

namespace {
// Multiplies degrees into radians for std::cos and std::sin.
constexpr double kDeg = std::numbers::pi / 180.0;

RWayPoint Mid(const RWayPoint& a, const RWayPoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// The squared distance, so it is compared with 16 (4 units) without a square root.
double Dist2(const RWayPoint& a, const RWayPoint& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
}  // namespace

void CPath::Clear() {
    i_points.clear();
    i_count = 0;
    i_intpoints.clear();
    i_intcount = 0;
    i_length = 0;
    // Nothing is stale: the empty interpolated list already matches a path without way points.
    i_stale = false;
}

void CPath::Assign(const CPath& path) {
    // The copy is taken before any member changes, so assigning a path to itself still reads
    // intact points. Only the first i_count entries count as points.
    std::vector<RWayPoint> points(path.i_points.begin(), path.i_points.begin() + path.i_count);
    i_kind = path.i_kind;
    i_closed = path.i_closed;
    i_precision = path.i_precision;
    i_points = std::move(points);
    i_count = static_cast<int32_t>(i_points.size());
    Changed();
}

bool CPath::LoadFromStream(CStream& s) {
    // Read aside: a refused or damaged record leaves the path as it is.
    CPath read;
    CRecordReader io(s);
    if (!PathFields(io, read)) return false;
    // Clear drops the old interpolated points, and Changed then makes the new ones get built on
    // the next read.
    Clear();
    i_kind = read.i_kind;
    i_closed = read.i_closed;
    i_precision = read.i_precision;
    i_points = std::move(read.i_points);
    i_count = read.i_count;
    Changed();
    return true;
}

void CPath::SaveToStream(CStream& s) const {
    CRecordWriter io(s);
    PathFields(io, *this);
}

void CPath::SetKind(int kind) {
    // Only 1 selects the curve; every other value, 2 or -1 included, becomes 0.
    i_kind = kind == 1 ? 1 : 0;
    Changed();
}

void CPath::SetClosed(bool closed) {
    i_closed = closed;
    Changed();
}

void CPath::SetPrecision(int precision) {
    // For example 12 is stored as 8 and -3 as 0.
    i_precision = std::clamp(precision, 0, 8);
    Changed();
}

RWayPoint CPath::GetPoint(int ind) const {
    // The out-of-range point has speed 1, not the 100 a default RWayPoint has.
    if (ind < 0 || ind >= i_count) return {0, 0, 1};
    return i_points[static_cast<std::size_t>(ind)];
}

int CPath::AddPoint(double x, double y, double speed) {
    // Inserting at i_count always succeeds, so i_count - 1 is the new point's index.
    InsertPoint(i_count, x, y, speed);
    return i_count - 1;
}

void CPath::InsertPoint(int ind, double x, double y, double speed) {
    if (ind < 0 || ind > i_count) return;
    // Cuts the vector down to the live count first, so inserting at ind = i_count lands right
    // after the last live point.
    i_points.resize(static_cast<std::size_t>(i_count));
    i_points.insert(i_points.begin() + ind, RWayPoint{x, y, speed});
    ++i_count;
    Changed();
}

void CPath::ChangePoint(int ind, double x, double y, double speed) {
    if (ind < 0 || ind >= i_count) return;
    i_points[static_cast<std::size_t>(ind)] = {x, y, speed};
    Changed();
}

void CPath::DeletePoint(int ind) {
    if (ind < 0 || ind >= i_count) return;
    i_points.erase(i_points.begin() + ind);
    --i_count;
    Changed();
}

void CPath::Changed() { i_stale = true; }

void CPath::Refresh() const {
    if (!i_stale) return;
    // The flag is cleared before the work. A reader called during Recompute therefore does not
    // start a second computation.
    i_stale = false;
    Recompute();
}

void CPath::AddIntPoint(double x, double y, double speed) const {
    // The vector grows 10 entries at a time and never shrinks. Entries at or past i_intcount are
    // left over from earlier builds.
    if (i_intpoints.size() <= static_cast<std::size_t>(i_intcount))
        i_intpoints.resize(static_cast<std::size_t>(i_intcount) + 10);
    i_intpoints[static_cast<std::size_t>(i_intcount++)] = {x, y, speed, 0};
}

bool CPath::Subdivide(int depth, const RWayPoint& a, const RWayPoint& b, const RWayPoint& c) const {
    if (depth <= 0) return true;
    if (i_intcount >= Limit_PathCurvePoints) return false;
    // m is the midpoint (t = 0.5) of the quadratic curve from a to c with control b. For example a
    // (0,0), b (8,0) and c (8,8) give m = (24/4, 8/4) = (6,2).
    RWayPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
    // The left half is split again only while its control leg is longer than 4 units and depth
    // remains. Here Dist2 of a and b is 64, so it recurses with control Mid(a,b) = (4,0).
    if (Dist2(a, b) > 16 && !Subdivide(depth - 1, a, Mid(a, b), m)) return false;
    AddIntPoint(m.x, m.y, m.speed);
    // The points of the left half come first, then m, then those of the right half, so the list
    // stays in curve order. The ends a and c are never added here.
    return Dist2(b, c) <= 16 || Subdivide(depth - 1, m, Mid(b, c), c);
}

// Each segment runs from Mid(p[i],p[i+1]) to Mid(p[i+1],p[i+2]) with p[i+1] as control. A closed
// path has i_count segments, and an open one has i_count - 2 plus its first and last way points.
// For example, 4 open points give segments 0 and 1. 2 open points give none, so only the two ends
// are added.
bool CPath::BuildCurve(int depth) const {
    i_intcount = 0;
    // The modulo wraps the indexes of a closed path. On an open one, i + 2 never goes past i_count
    // - 1.
    const auto pt = [this](int i) -> const RWayPoint& { return i_points[static_cast<std::size_t>(i % i_count)]; };
    if (!i_closed) AddIntPoint(pt(0).x, pt(0).y, pt(0).speed);
    int last = i_closed ? i_count - 1 : i_count - 3;
    // Each segment adds at most 2^depth - 1 points: room for them all at
    // once keeps a long curve from being moved again and again as it grows.
    const int64_t most =
        std::min<int64_t>(std::max(last + 1, 0) * ((int64_t{1} << depth) - 1), Limit_PathCurvePoints) + 2;
    // For example, 5 segments at depth 4 reserve 5 * 15 + 2 = 77 entries, the 2 being for the
    // added ends.
    if (i_intpoints.capacity() < static_cast<std::size_t>(most)) i_intpoints.reserve(static_cast<std::size_t>(most));
    for (int i = 0; i <= last; ++i) {
        const RWayPoint& p0 = pt(i);
        const RWayPoint& p1 = pt(i + 1);
        const RWayPoint& p2 = pt(i + 2);
        if (!Subdivide(depth, Mid(p0, p1), p1, Mid(p1, p2))) return false;
    }
    if (i_closed) {
        // At depth 0 Subdivide adds nothing, so a closed curve then has no points and gets no
        // closing copy.
        if (i_intcount > 0) {
            RIntPoint f = i_intpoints[0];
            AddIntPoint(f.x, f.y, f.speed);
        }
    } else {
        const RWayPoint& l = pt(i_count - 1);
        AddIntPoint(l.x, l.y, l.speed);
    }
    return true;
}

void CPath::Recompute() const {
    ++i_recomputations;
    i_intcount = 0;
    if (i_count > 0) {
        if (i_kind == 1) {
            // A stored precision is kept as read, but the curve never
            // subdivides deeper than the writer allows, and a curve that
            // would need more points than a path may hold is subdivided
            // less deeply.
            int depth = std::min(i_precision, 8);
            while (!BuildCurve(depth) && depth > 0) --depth;
        } else {
            for (int i = 0; i < i_count; ++i) {
                const RWayPoint& p = i_points[static_cast<std::size_t>(i)];
                AddIntPoint(p.x, p.y, p.speed);
            }
            // Repeating the first way point puts the closing edge into the length. A closed square
            // of side 10 gets 5 points and a length of 40.
            if (i_closed) AddIntPoint(i_points[0].x, i_points[0].y, i_points[0].speed);
        }
    }
    i_length = 0;
    for (int i = 0; i < i_intcount; ++i) {
        RIntPoint& p = i_intpoints[static_cast<std::size_t>(i)];
        if (i > 0) {
            const RIntPoint& q = i_intpoints[static_cast<std::size_t>(i - 1)];
            // Running length: points (0,0), (3,4) and (3,10) get l = 0, 5 and 11, and i_length
            // ends as 11.
            p.l = q.l + std::hypot(p.x - q.x, p.y - q.y);
        } else {
            p.l = 0;
        }
        i_length = p.l;
    }
}

void CPath::GetPosition(double frac, double& x, double& y, double& speed) const {
    Refresh();
    x = 0;
    y = 0;
    speed = 100;
    if (i_intcount == 0) return;
    const RIntPoint* p = i_intpoints.data();
    // One point, or all points in one place (length 0): every fraction gives the first point.
    if (i_intcount == 1 || i_length == 0) {
        x = p[0].x, y = p[0].y, speed = p[0].speed;
        return;
    }
    // The negated test also turns a NaN fraction into 0.
    if (!(frac >= 0)) frac = 0;
    if (frac > 1) frac = 1;
    if (frac == 0) {
        x = p[0].x, y = p[0].y, speed = p[0].speed;
        return;
    }
    if (frac == 1) {
        const RIntPoint& q = p[i_intcount - 1];
        x = q.x, y = q.y, speed = q.speed;
        return;
    }
    double d = i_length * frac;
    // The segment holding d: the lengths grow, so a binary search finds the
    // same segment as walking from the start.
    int lo = 0, hi = i_intcount - 2;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (d >= p[mid].l) lo = mid;
        else hi = mid - 1;
    }
    int i = lo;
    const RIntPoint& a = p[i];
    const RIntPoint& b = p[i + 1];
    // Two consecutive points in one place would make the division below divide by zero.
    if (b.l == a.l) {
        x = a.x, y = a.y, speed = a.speed;
        return;
    }
    double t = (d - a.l) / (b.l - a.l);
    x = a.x + (b.x - a.x) * t;
    y = a.y + (b.y - a.y) * t;
    speed = a.speed + (b.speed - a.speed) * t;
}

double CPath::XPosition(double frac) const {
    double x, y, s;
    GetPosition(frac, x, y, s);
    return x;
}

double CPath::YPosition(double frac) const {
    double x, y, s;
    GetPosition(frac, x, y, s);
    return y;
}

double CPath::Speed(double frac) const {
    double x, y, s;
    GetPosition(frac, x, y, s);
    return s;
}

void CPath::Center(double& x, double& y) const {
    if (i_count == 0) {
        x = y = 0;
        return;
    }
    // Centre of the box around the points: (0,0) and (10,4) give (5,2).
    double xmin = 1e8, xmax = -1e8, ymin = 1e8, ymax = -1e8;
    for (int i = 0; i < i_count; ++i) {
        const RWayPoint& p = i_points[static_cast<std::size_t>(i)];
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    x = (xmin + xmax) / 2;
    y = (ymin + ymax) / 2;
}

void CPath::Reverse() {
    if (i_count < 2) return;
    std::reverse(i_points.begin(), i_points.begin() + i_count);
    Changed();
}

void CPath::Mirror() {
    double cx, cy;
    Center(cx, cy);
    for (int i = 0; i < i_count; ++i)
        i_points[static_cast<std::size_t>(i)].x = 2 * cx - i_points[static_cast<std::size_t>(i)].x;
    Changed();
}

void CPath::Flip() {
    double cx, cy;
    Center(cx, cy);
    for (int i = 0; i < i_count; ++i)
        i_points[static_cast<std::size_t>(i)].y = 2 * cy - i_points[static_cast<std::size_t>(i)].y;
    Changed();
}

void CPath::Rotate(double angle) {
    double cx, cy;
    Center(cx, cy);
    // With y growing downward these formulas turn counter-clockwise on screen. At 90 degrees a
    // point 1 unit right of the centre moves to 1 unit above it.
    double c = std::cos(angle * kDeg), s = std::sin(angle * kDeg);
    for (int i = 0; i < i_count; ++i) {
        RWayPoint& p = i_points[static_cast<std::size_t>(i)];
        double dx = p.x - cx, dy = p.y - cy;
        p.x = cx + c * dx + s * dy;
        p.y = cy + c * dy - s * dx;
    }
    Changed();
}

void CPath::Scale(double xscale, double yscale) {
    double cx, cy;
    Center(cx, cy);
    for (int i = 0; i < i_count; ++i) {
        RWayPoint& p = i_points[static_cast<std::size_t>(i)];
        // Scales about the centre: with cx 5 and xscale 2, x 7 becomes 9.
        p.x = cx + (p.x - cx) * xscale;
        p.y = cy + (p.y - cy) * yscale;
    }
    Changed();
}

void CPath::Shift(double x, double y) {
    for (int i = 0; i < i_count; ++i) {
        i_points[static_cast<std::size_t>(i)].x += x;
        i_points[static_cast<std::size_t>(i)].y += y;
    }
    Changed();
}

void CPath::Append(const CPath* path) {
    if (!path || path->i_count == 0) return;
    // The points to add are copied before this path changes, so appending a path to itself doubles
    // it.
    std::vector<RWayPoint> add(path->i_points.begin(), path->i_points.begin() + path->i_count);
    i_points.resize(static_cast<std::size_t>(i_count));
    i_points.insert(i_points.end(), add.begin(), add.end());
    i_count = static_cast<int32_t>(i_points.size());
    Changed();
}

void CPath::Draw(double xoff, double yoff, bool absol) const {
    Refresh();
    // Samples the path about every 4 units of length. A length of 100 gives n = 25 and 26 vertices
    // at fractions 0, 1/25, ... 1, while a path shorter than 2 units draws nothing.
    double rn = std::nearbyint(i_length / 4);
    // The negated test also stops a NaN length.
    if (!(rn >= 1)) return;
    int n = rn > 1e7 ? 10000000 : static_cast<int>(rn);
    double dx = xoff, dy = yoff;
    if (!absol) {
        // Subtracting the path's start makes it land on (xoff, yoff).
        dx -= XPosition(0);
        dy -= YPosition(0);
    }
    GR_Draw_PrimitiveBegin(3, -1);
    for (int k = 0, inStrip = 0; k <= n; ++k) {
        double x, y, s;
        GetPosition(static_cast<double>(k) / n, x, y, s);
        GR_Draw_Vertex(x + dx, y + dy);
        // After 501 vertices, with more to come, the strip is ended and a new one starts at the
        // same vertex, so the line stays joined.
        if (++inStrip > 500 && k < n) {
            GR_Draw_PrimitiveEnd();
            GR_Draw_PrimitiveBegin(3, -1);
            GR_Draw_Vertex(x + dx, y + dy);
            inStrip = 1;
        }
    }
    GR_Draw_PrimitiveEnd();
}
