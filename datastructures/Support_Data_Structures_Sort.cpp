// The list's sort. Its order is the order of an insertion sort over the
// list: each entry in turn moves down past its left neighbours while the
// neighbour compares greater than it (ascending) or does not compare greater
// (descending). Seen from the entry, it lands right after the nearest earlier
// entry that stops it, or first when none does. Reals are equal within a
// tolerance, which is not transitive, so that order is not always the one a
// plain sort would give; this file reaches it in O(n log n):
//
// - Reals sort before strings. Ascending, a real moves past every string
//   and a string stops at every real; descending, the other way round. So
//   the two kinds never mix and each ends in the order it would have alone:
//   ascending the reals first, descending the strings first.
// - Strings compare by a total order: a stable sort is the ascending order,
//   and its reverse the descending one (equal texts reversed).
// - Reals in ascending numeric order fall into runs, cut where two
//   neighbours compare unequal. Comparison is monotonic in both values (a
//   value above one that compares greater compares greater too), so every
//   real of a run compares below every real of a later run, and each run
//   ends in the order it would have alone. A run whose first and last values
//   compare equal holds values that are all equal to each other: ascending
//   they keep their order in the list, descending they reverse it. Any other
//   run (a chain of values each within the tolerance of the next) is sorted
//   by following the insertion sort itself.
// - NaN compares greater than every real and every real greater than NaN;
//   with NaN among the reals, all of them follow the insertion sort.
// - With precision 0, minus and plus infinity compare equal to each other
//   but not to the numbers between them; with both among the reals, the
//   reals are sorted by the insertion sort entry by entry.
//
// Following the insertion sort: the entries that stop a real x on its way
// down are those that do not compare greater (ascending) or that compare
// greater (descending). Ordering the reals by value with NaN above every
// number, the first set is closed downwards and the second upwards (apart
// from the case of both infinities under precision 0), so a balanced tree of
// the current order that keeps each subtree's least and greatest value finds
// the nearest stopping entry on one path from the root.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "core/Support_Various.h"
#include "datastructures/Support_Data_Structures.h"

namespace {

using RIndexes = std::vector<int32_t>;

// True when the entry holding y stops x on its way down.
bool Stops(double y, double x, bool ascend) {
    const int c = DS_CompareReals(y, x);
    return ascend ? c <= 0 : c > 0;
}

// Values by number, NaN above every number.
bool RealBelow(double a, double b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

// The insertion sort itself, for short runs and for the reals that no tree
// can order: sorts `order` (indexes into vals, in list order) in place.
void InsertionSort(RIndexes& order, const std::vector<double>& vals, bool ascend) {
    for (std::size_t i = 1; i < order.size(); ++i)
        for (std::size_t j = i; j > 0 && !Stops(vals[order[j - 1]], vals[order[j]], ascend); --j)
            std::swap(order[j - 1], order[j]);
}

// The current order of the insertion sort as a tree (a treap keyed by
// position): node k is the entry vals[order[k]].
class RInsertionTree {
public:
    RInsertionTree(const RIndexes& order, const std::vector<double>& vals, bool ascend)
        : order_(order), vals_(vals), ascend_(ascend), n_(order.size()), left_(n_, -1), right_(n_, -1), size_(n_, 1),
          least_(n_), greatest_(n_), prio_(n_) {
        uint32_t seed = 0x9E3779B9u;
        for (std::size_t k = 0; k < n_; ++k) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            prio_[k] = seed;
            least_[k] = greatest_[k] = static_cast<int32_t>(k);
        }
    }

    // Inserts every entry in list order; returns the resulting order.
    RIndexes Run() {
        int32_t root = -1;
        for (std::size_t k = 0; k < n_; ++k) root = Insert(root, Place(root, static_cast<int32_t>(k)), int32_t(k));
        RIndexes out;
        out.reserve(n_);
        std::vector<int32_t> stack;
        for (int32_t t = root; t >= 0 || !stack.empty();) {
            if (t >= 0) {
                stack.push_back(t);
                t = left_[t];
                continue;
            }
            t = stack.back();
            stack.pop_back();
            out.push_back(order_[t]);
            t = right_[t];
        }
        return out;
    }

private:
    double Val(int32_t node) const { return vals_[order_[node]]; }
    int32_t Size(int32_t t) const { return t < 0 ? 0 : size_[t]; }
    bool Stopper(int32_t node, int32_t x) const { return Stops(Val(node), Val(x), ascend_); }
    // Whether the subtree t holds an entry that stops x: its least value
    // tells for the downward-closed set, its greatest for the upward one.
    bool Holds(int32_t t, int32_t x) const { return t >= 0 && Stopper(ascend_ ? least_[t] : greatest_[t], x); }

    void Update(int32_t t) {
        size_[t] = 1 + Size(left_[t]) + Size(right_[t]);
        least_[t] = greatest_[t] = t;
        for (int32_t c : {left_[t], right_[t]}) {
            if (c < 0) continue;
            if (RealBelow(Val(least_[c]), Val(least_[t]))) least_[t] = least_[c];
            if (RealBelow(Val(greatest_[t]), Val(greatest_[c]))) greatest_[t] = greatest_[c];
        }
    }

    // The position x takes: one past the nearest stopping entry, 0 when none.
    int32_t Place(int32_t t, int32_t x) const {
        if (!Holds(t, x)) return 0;
        int32_t base = 0;
        while (t >= 0) {
            if (Holds(right_[t], x)) {
                base += Size(left_[t]) + 1;
                t = right_[t];
            } else if (Stopper(t, x)) {
                return base + Size(left_[t]) + 1;
            } else {
                t = left_[t];
            }
        }
        return base;
    }

    // Splits t into its first `pos` entries (a) and the rest (b).
    void Split(int32_t t, int32_t pos, int32_t& a, int32_t& b) {
        if (t < 0) {
            a = b = -1;
            return;
        }
        if (pos <= Size(left_[t])) {
            Split(left_[t], pos, a, left_[t]);
            b = t;
        } else {
            Split(right_[t], pos - Size(left_[t]) - 1, right_[t], b);
            a = t;
        }
        Update(t);
    }

    int32_t Insert(int32_t t, int32_t pos, int32_t x) {
        if (t < 0) return x;
        if (prio_[x] > prio_[t]) {
            Split(t, pos, left_[x], right_[x]);
            Update(x);
            return x;
        }
        if (pos <= Size(left_[t])) left_[t] = Insert(left_[t], pos, x);
        else right_[t] = Insert(right_[t], pos - Size(left_[t]) - 1, x);
        Update(t);
        return t;
    }

    const RIndexes& order_;
    const std::vector<double>& vals_;
    const bool ascend_;
    const std::size_t n_;
    std::vector<int32_t> left_, right_, size_, least_, greatest_;
    std::vector<uint32_t> prio_;
};

// Orders `order` (indexes into vals, in list order) as the insertion sort does.
void FollowInsertionSort(RIndexes& order, const std::vector<double>& vals, bool ascend) {
    constexpr std::size_t kShort = 24;  // below this the plain insertion sort is quicker
    if (order.size() < kShort) InsertionSort(order, vals, ascend);
    else order = RInsertionTree(order, vals, ascend).Run();
}

// The order of the reals: `order` holds their indexes into vals in list order.
void SortReals(RIndexes& order, const std::vector<double>& vals, bool ascend) {
    bool nan = false, below = false, above = false;
    for (int32_t i : order) {
        const double v = vals[i];
        nan |= std::isnan(v);
        below |= v == -HUGE_VAL;
        above |= v == HUGE_VAL;
    }
    if (DS_Precision == 0 && below && above) return InsertionSort(order, vals, ascend);
    if (nan) return FollowInsertionSort(order, vals, ascend);

    // By value, equal values in list order.
    std::vector<std::pair<double, int32_t>> keys;
    keys.reserve(order.size());
    for (int32_t i : order) keys.emplace_back(vals[i], i);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    // The runs as [start, end) of keys, in ascending order.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t s = 0, k = 1; k <= keys.size(); ++k) {
        if (k < keys.size() && DS_CompareReals(keys[k - 1].first, keys[k].first) == 0) continue;
        runs.emplace_back(s, k);
        s = k;
    }
    order.clear();
    RIndexes run;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const auto [s, e] = runs[ascend ? r : runs.size() - 1 - r];
        if (e - s == 1) {
            order.push_back(keys[s].second);
            continue;
        }
        run.clear();
        for (std::size_t k = s; k < e; ++k) run.push_back(keys[k].second);
        std::sort(run.begin(), run.end());
        if (DS_CompareReals(keys[s].first, keys[e - 1].first) == 0) {
            if (!ascend) std::reverse(run.begin(), run.end());
        } else {
            FollowInsertionSort(run, vals, ascend);
        }
        order.insert(order.end(), run.begin(), run.end());
    }
}

}  // namespace

void CDS_List::Sort(bool ascend) {
    const std::size_t n = static_cast<std::size_t>(std::max(i_numb, 0));
    if (n < 2) return;
    RIndexes reals, strings;
    std::vector<double> vals(n);
    for (std::size_t i = 0; i < n; ++i) {
        vals[i] = i_val.Number(i);
        (i_val.Kind(i) == 0 ? reals : strings).push_back(static_cast<int32_t>(i));
    }
    SortReals(reals, vals, ascend);
    std::stable_sort(strings.begin(), strings.end(), [&](int32_t a, int32_t b) {
        return String_CompareUtf16(i_val.Text(std::size_t(a)), i_val.Text(std::size_t(b))) < 0;
    });
    if (!ascend) std::reverse(strings.begin(), strings.end());
    // Ascending the reals come first, descending the strings.
    RIndexes order = ascend ? std::move(reals) : std::move(strings);
    const RIndexes& rest = ascend ? strings : reals;
    order.insert(order.end(), rest.begin(), rest.end());
    i_val.Permute(order);
}
