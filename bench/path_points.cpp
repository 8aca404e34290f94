// Building a smooth path point by point (path_add_point at precision 8), then
// asking for its length, as a game that draws a curve of many points does.
// The time should grow with the number of points, not with its square: the
// interpolated points are computed once, when the length is first read.
#include <chrono>
#include <cstdio>

#include "core/Path_Class.h"
#include "core/Support_Various.h"

int main() {
    for (int n : {5000, 10000, 20000, 40000}) {
        CPath path;
        path.SetKind(1);
        path.SetPrecision(8);
        Random_Seed = 7;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) path.AddPoint(Random_Fraction() * 1024, Random_Fraction() * 768, 100);
        const double length = path.PathLength();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%6d smooth points: %.3f s (%d interpolated points, length %.0f, computed %lld time(s))\n", n,
                    seconds, path.IntCount(), length, static_cast<long long>(path.Recomputations()));
    }
    return 0;
}
