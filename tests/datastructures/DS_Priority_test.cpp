// The priority queue against a model of it as two plain arrays whose least
// and greatest priority are found by a scan: long queues (where the heap
// answers) with many equal priorities, priorities within the precision of
// each other (at times a few of them among whole numbers), NaN, infinities,
// zero of both signs and texts, through adds, changes, deletes, copies, text
// forms read back and a changed precision.
// After every step the stored order must be the same, byte for byte in the
// text form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"

namespace {

using dstest::RDraw;
using dstest::ShowAll;

struct RModel {
    std::vector<RValue> val, pri;

    int Scan(int sign) const {
        if (val.empty()) return -1;
        std::size_t best = 0;
        for (std::size_t i = 1; i < val.size(); ++i)
            if (DS_CompareValues(pri[i], pri[best]) * sign > 0) best = i;
        return int(best);
    }
    int Match(const RValue& v) const {
        for (std::size_t i = 0; i < val.size(); ++i)
            if (DS_CompareValues(val[i], v) == 0) return int(i);
        return -1;
    }
    void RemoveAt(int i) {
        val[std::size_t(i)] = val.back();
        pri[std::size_t(i)] = pri.back();
        val.pop_back();
        pri.pop_back();
    }
    RValue Take(int sign) {
        const int i = Scan(sign);
        if (i < 0) return RValue();
        RValue v = val[std::size_t(i)];
        RemoveAt(i);
        return v;
    }
    std::string Text() const { return dstest::TwoArrayText(501, pri, val); }
};

// A priority of the given mixture: 0 whole numbers with many ties, 1 also
// numbers within the precision of each other, 2 also NaN, infinities,
// signed zeros and texts, 3 whole numbers and now and then one within the
// precision of a whole one, so that such neighbours come and go.
RValue DrawPriority(RDraw& d, int style) {
    const uint32_t pick = d.Below(20);
    if (style == 3) return RValue(double(d.Below(30)) + (pick == 0 ? 0.4e-8 * double(1 + d.Below(2)) : 0.0));
    if (style >= 1 && pick < 4) return RValue(5.0 + 0.4e-8 * double(d.Below(6)));
    if (style >= 2 && pick == 4) {
        const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, -0.0, 0.0};
        return RValue(odd[d.Below(5)]);
    }
    if (style >= 2 && pick == 5) {
        const char* texts[] = {"a", "b", "\xE9", "\xC3\xA9"};
        return RValue(std::string(texts[d.Below(4)]));
    }
    return RValue(double(d.Below(30)));
}

RValue DrawValue(RDraw& d) {
    if (d.Below(10) == 0) return RValue(std::string(d.Below(2) ? "v" : "w"));
    RValue v(double(d.Below(60)));
    if (d.Below(10) == 0) v.str = "stale";
    return v;
}

TEST(DSPriorityModel, EveryStepAgreesWithTheScan) {
    const double saved = DS_Precision;
    RDraw d{77};
    for (int round = 0; round < 8; ++round) {
        const int style = round < 6 ? round % 3 : 3;
        DS_Precision = round == 5 ? 0.0 : 1e-8;
        CDS_Priority p;
        RModel model;
        for (int step = 0; step < 4000; ++step) {
            // Grow to well past the heap's threshold, then wander, at times
            // draining to a short queue.
            const uint32_t what = d.Below(100);
            const bool grow = model.val.size() < 40 || (step / 500) % 2 == 0;
            RValue got, want;
            if (what < (grow ? 55u : 30u)) {
                const RValue v = DrawValue(d), pr = DrawPriority(d, style);
                p.Add(v, pr);
                model.val.push_back(v);
                model.pri.push_back(pr);
            } else if (what < 62) {
                got = p.DeleteMin();
                want = model.Take(-1);
            } else if (what < 69) {
                got = p.DeleteMax();
                want = model.Take(1);
            } else if (what < 75) {
                got = p.FindMin();
                const int i = model.Scan(-1);
                want = i < 0 ? RValue() : model.val[std::size_t(i)];
            } else if (what < 81) {
                got = p.FindMax();
                const int i = model.Scan(1);
                want = i < 0 ? RValue() : model.val[std::size_t(i)];
            } else if (what < 88) {
                const RValue v = DrawValue(d), pr = DrawPriority(d, style);
                p.Change(v, pr);
                if (const int i = model.Match(v); i >= 0) model.pri[std::size_t(i)] = pr;
            } else if (what < 93) {
                const RValue v = DrawValue(d);
                p.Delete(v);
                if (const int i = model.Match(v); i >= 0) model.RemoveAt(i);
            } else if (what < 96) {
                const RValue v = DrawValue(d);
                got = p.Find(v);
                const int i = model.Match(v);
                want = i < 0 ? RValue() : model.pri[std::size_t(i)];
            } else if (what < 97) {
                CDS_Priority copy;
                copy.Assign(&p);
                p.Clear();
                p.Assign(&copy);
            } else if (what < 98) {
                CDS_Priority other;
                ASSERT_TRUE(other.ReadFromString(p.WriteToString()));
                p.Assign(&other);
                ASSERT_TRUE(p.ReadFromString(model.Text()));
            } else if (what < 99) {
                // Whole numbers compare equal to their neighbours at 1.
                if (style == 3) DS_Precision = DS_Precision == 1e-8 ? 1.0 : DS_Precision == 1.0 ? 0.0 : 1e-8;
                else DS_Precision = DS_Precision == 1e-8 ? 1e-7 : DS_Precision == 1e-7 ? 1e-8 : 0.0;
            } else {
                while (model.val.size() > 10) {
                    got = p.DeleteMin();
                    want = model.Take(-1);
                    ASSERT_EQ(ShowAll(got), ShowAll(want)) << "round " << round << " step " << step;
                }
            }
            ASSERT_EQ(ShowAll(got), ShowAll(want)) << "round " << round << " step " << step;
            ASSERT_EQ(p.Size(), int(model.val.size()));
            ASSERT_EQ(p.WriteToString(), model.Text()) << "round " << round << " step " << step;
        }
    }
    DS_Precision = saved;
}

}  // namespace
