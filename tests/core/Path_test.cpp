// Paths: interpolation (straight and curved, open and closed), positions by
// fraction, transformations, the record and the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Path_Main.h"
#include "core/Support_Limits.h"
#include "core/Support_Stream.h"

namespace {

CPath Make(std::initializer_list<std::pair<double, double>> pts, bool closed, int kind = 0) {
    CPath p;
    p.SetClosed(closed);
    p.SetKind(kind);
    for (auto [x, y] : pts) p.AddPoint(x, y, 100);
    return p;
}

TEST(Path, EmptyPath) {
    CPath p;
    EXPECT_EQ(p.PathLength(), 0);
    double x, y, s;
    for (double f : {-1.0, 0.0, 0.5, 2.0}) {
        p.GetPosition(f, x, y, s);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(s, 100);
    }
    double cx, cy;
    p.Center(cx, cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(p.GetPoint(0).speed, 1);
}

TEST(Path, StraightClosedAndOpen) {
    CPath closed = Make({{0, 0}, {100, 0}, {100, 100}}, true);
    EXPECT_NEAR(closed.PathLength(), 200 + std::sqrt(20000.0), 1e-9);
    double half = closed.PathLength() / 2;  // 170.7: on the second segment
    EXPECT_EQ(closed.XPosition(0.5), 100);
    EXPECT_NEAR(closed.YPosition(0.5), half - 100, 1e-9);
    CPath open = Make({{0, 0}, {100, 0}, {100, 100}}, false);
    EXPECT_EQ(open.PathLength(), 200);
    EXPECT_EQ(open.XPosition(0.5), 100);
    EXPECT_EQ(open.YPosition(0.5), 0);
    EXPECT_EQ(open.XPosition(-1), 0);
    EXPECT_EQ(open.YPosition(2), 100);
    EXPECT_EQ(open.XPosition(0.25), 50);
    // Speeds interpolate too.
    CPath sp;
    sp.SetClosed(false);
    sp.AddPoint(0, 0, 100);
    sp.AddPoint(10, 0, 50);
    EXPECT_EQ(sp.Speed(0.5), 75);
}

TEST(Path, Curves) {
    CPath two = Make({{0, 0}, {100, 0}}, false, 1);
    EXPECT_EQ(two.PathLength(), 100);
    EXPECT_EQ(two.YPosition(0.3), 0);
    CPath three = Make({{0, 0}, {100, 0}, {100, 100}}, false, 1);
    EXPECT_EQ(three.XPosition(0), 0);
    EXPECT_EQ(three.XPosition(1), 100);
    EXPECT_EQ(three.YPosition(1), 100);
    // The curve never reaches the middle corner (100, 0).
    for (int k = 0; k < three.IntCount(); ++k) {
        const RIntPoint& q = three.IntPoint(k);
        EXPECT_FALSE(q.x == 100 && q.y == 0);
    }
    // The curve's midpoint M = (A + 2B + C) / 4 of A (50,0), B (100,0), C (100,50).
    bool found = false;
    for (int k = 0; k < three.IntCount(); ++k)
        if (three.IntPoint(k).x == 87.5 && three.IntPoint(k).y == 12.5) found = true;
    EXPECT_TRUE(found);
    three.SetPrecision(0);
    EXPECT_EQ(three.IntCount(), 2);  // only the end points of an open path
    CPath closed0 = Make({{0, 0}, {100, 0}, {100, 100}}, true, 1);
    closed0.SetPrecision(0);
    EXPECT_EQ(closed0.IntCount(), 0);
}

TEST(Path, WritersAndPointEdits) {
    CPath p;
    p.SetKind(5);
    EXPECT_EQ(p.Kind(), 0);
    p.SetPrecision(12);
    EXPECT_EQ(p.Precision(), 8);
    p.SetPrecision(-3);
    EXPECT_EQ(p.Precision(), 0);
    p.SetClosed(false);
    EXPECT_EQ(p.AddPoint(0, 0, 100), 0);
    p.InsertPoint(2, 5, 5, 100);  // Count + 1: nothing
    EXPECT_EQ(p.Count(), 1);
    p.InsertPoint(1, 10, 0, 100);  // Count: appends
    p.InsertPoint(0, -10, 0, 100);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.GetPoint(0).x, -10);
    EXPECT_EQ(p.PathLength(), 20);
    p.ChangePoint(2, 20, 0, 100);
    EXPECT_EQ(p.PathLength(), 30);
    p.DeletePoint(0);
    p.DeletePoint(7);
    EXPECT_EQ(p.Count(), 2);
    EXPECT_EQ(p.PathLength(), 20);
}

TEST(Path, Transformations) {
    CPath r = Make({{0, 0}, {100, 0}}, false);
    r.Rotate(90);
    EXPECT_NEAR(r.GetPoint(0).x, 50, 1e-9);
    EXPECT_NEAR(r.GetPoint(0).y, 50, 1e-9);
    EXPECT_NEAR(r.GetPoint(1).x, 50, 1e-9);
    EXPECT_NEAR(r.GetPoint(1).y, -50, 1e-9);
    CPath one = Make({{3, 4}}, false);
    one.Reverse();
    EXPECT_EQ(one.GetPoint(0).x, 3);
    CPath three = Make({{0, 0}, {10, 0}, {10, 20}}, false);
    three.Reverse();
    EXPECT_EQ(three.GetPoint(0).y, 20);
    EXPECT_EQ(three.GetPoint(2).x, 0);
    three.Mirror();  // centre (5, 10)
    EXPECT_EQ(three.GetPoint(0).x, 0);
    EXPECT_EQ(three.GetPoint(2).x, 10);
    three.Flip();
    EXPECT_EQ(three.GetPoint(0).y, 0);
    three.Scale(2, 1);
    EXPECT_EQ(three.GetPoint(2).x, 15);
    three.Shift(1, 1);
    EXPECT_EQ(three.GetPoint(2).x, 16);
    CPath a = Make({{0, 0}}, false);
    a.Append(&a);  // itself: its own points once more
    a.Append(nullptr);
    EXPECT_EQ(a.Count(), 2);
    a.Assign(a);
    EXPECT_EQ(a.Count(), 2);
}

TEST(Path, RecordAndRegistry) {
    Path_ClearAll();
    CStream s;
    s.WriteInteger(800);
    s.WriteInteger(2);
    {
        CStream item;
        item.WriteBoolean(true);
        item.WriteString("pth_a");
        CPath p = Make({{0, 0}, {30, 40}}, false);
        p.SaveToStream(item);
        s.WriteStreamC(item);
    }
    {
        CStream item;
        item.WriteBoolean(false);
        s.WriteStreamC(item);
    }
    s.SetPosition(0);
    ASSERT_TRUE(Path_LoadAll(s));
    EXPECT_EQ(Path_Count(), 2);
    EXPECT_EQ(Path_Find("pth_a"), 0);
    EXPECT_EQ(Path_Get(0)->PathLength(), 50);
    EXPECT_EQ(Path_GetName(1), "<undefined>");
    EXPECT_EQ(Path_Duplicate(1), -1);
    EXPECT_EQ(Path_Duplicate(0), 2);
    EXPECT_EQ(Path_GetName(2), "__newpath2");
    EXPECT_TRUE(Path_Assign(1, 0));
    EXPECT_EQ(Path_Get(1)->PathLength(), 50);
    EXPECT_TRUE(Path_Assign(0, 0));  // itself: unchanged
    EXPECT_EQ(Path_Get(0)->Count(), 2);
    EXPECT_FALSE(Path_Assign(3, 0));
    EXPECT_TRUE(Path_Delete(0));
    EXPECT_EQ(Path_Add(), 3);  // never the freed slot
    // A wrong record version fails the load.
    CStream bad;
    bad.WriteInteger(800);
    bad.WriteInteger(1);
    CStream item;
    item.WriteBoolean(true);
    item.WriteString("x");
    item.WriteInteger(531);
    bad.WriteStreamC(item);
    bad.SetPosition(0);
    EXPECT_FALSE(Path_LoadAll(bad));
    // A point count beyond the data is a read error, not an allocation.
    CStream huge;
    huge.WriteInteger(530);
    huge.WriteInteger(0);
    huge.WriteBoolean(false);
    huge.WriteInteger(4);
    huge.WriteInteger(0x7fffffff);
    huge.SetPosition(0);
    CPath p;
    EXPECT_ANY_THROW(p.LoadFromStream(huge));
    // Kind and precision are kept as stored; a huge stored precision curves
    // no deeper than the largest the writer accepts.
    CStream deep;
    deep.WriteInteger(530);
    deep.WriteInteger(1);
    deep.WriteBoolean(true);
    deep.WriteInteger(1000000);
    deep.WriteInteger(3);
    for (double v : {0.0, 0.0, 100.0, 1e12, 0.0, 100.0, 1e12, 1e12, 100.0}) deep.WriteReal(v);
    deep.SetPosition(0);
    ASSERT_TRUE(p.LoadFromStream(deep));
    EXPECT_EQ(p.Precision(), 1000000);
    CPath eight;
    eight.Assign(p);
    eight.SetPrecision(8);
    EXPECT_EQ(p.IntCount(), eight.IntCount());
    EXPECT_EQ(p.PathLength(), eight.PathLength());
    CStream odd;
    odd.WriteInteger(530);
    odd.WriteInteger(5);
    odd.WriteBoolean(false);
    odd.WriteInteger(-3);
    odd.WriteInteger(0);
    odd.SetPosition(0);
    ASSERT_TRUE(p.LoadFromStream(odd));
    EXPECT_EQ(p.Kind(), 5);
    EXPECT_EQ(p.Precision(), -3);
    Path_ClearAll();
}

// Changes only mark the interpolated points stale: 20,000 added smooth points
// cost one computation, when the path is next read, and give the same path as
// one built in a single step.
TEST(Path, ManyAddedPointsAreInterpolatedOnceWhenRead) {
    CPath p;
    p.SetKind(1);
    p.SetPrecision(8);
    std::vector<RWayPoint> points;
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 134775813u + 1;
        const double x = seed % 1024;
        seed = seed * 134775813u + 1;
        points.push_back({x, double(seed % 768), 100});
    }
    const int64_t before = p.Recomputations();
    for (const RWayPoint& w : points) p.AddPoint(w.x, w.y, w.speed);
    EXPECT_EQ(p.Recomputations(), before);
    const double length = p.PathLength();
    EXPECT_EQ(p.Recomputations(), before + 1);
    double x, y, s;
    p.GetPosition(0.5, x, y, s);
    EXPECT_GT(p.IntCount(), 20000);
    EXPECT_EQ(p.Recomputations(), before + 1);

    CPath whole;
    whole.i_kind = 1;
    whole.i_precision = 8;
    whole.i_points = points;
    whole.i_count = static_cast<int32_t>(points.size());
    CPath same;
    same.Assign(whole);
    EXPECT_EQ(same.PathLength(), length);
    EXPECT_EQ(same.IntCount(), p.IntCount());
    double x2, y2, s2;
    same.GetPosition(0.5, x2, y2, s2);
    EXPECT_EQ(x2, x);
    EXPECT_EQ(y2, y);
    // A change after a read is seen by the next read.
    p.ChangePoint(0, 5000, 5000, 100);
    EXPECT_GT(p.PathLength(), length);
    EXPECT_EQ(p.Recomputations(), before + 2);
}

// A curve that would need more interpolated points than a path may hold is
// subdivided less deeply: closed over far-apart corners at precision 8 it
// would take 255 points a corner.
TEST(Path, CurvesStayWithinTheInterpolatedPointLimit) {
    CPath p;
    p.SetKind(1);
    p.SetPrecision(8);
    const int corners = static_cast<int>(Limit_PathCurvePoints / 255) + 100;
    for (int i = 0; i < corners; ++i) p.AddPoint((i % 2) * 100000.0, i * 100000.0, 100);
    EXPECT_LE(p.IntCount(), Limit_PathCurvePoints + 1);
    EXPECT_GT(p.IntCount(), corners);
    EXPECT_GT(p.PathLength(), 0);
}

}  // namespace
