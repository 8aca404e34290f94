// The list sort against the insertion sort it stands for: a model written in
// Python, and a plain insertion sort here for lists too long for the model.
// The lists are full of ties: equal reals, reals within the precision of
// each other (chains of them, where equality is not transitive), NaN and
// infinities, equal texts, texts whose UTF-16 order differs from their code
// point order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"
#include "tests/support/Test_Run.h"

namespace {

using dstest::RDraw;
using dstest::ShowAll;

struct RCase {
    double precision = 1e-8;
    bool ascend = true;
    std::vector<RValue> values;
};

const char* const kTexts[] = {"",
                              "a",
                              "B",
                              "ab",
                              "\xC3\xA9",
                              "\xE2\x82\xAC",
                              "\xF0\x9F\x98\x80",
                              "\xEF\xBF\xBD",
                              "a\xF0\x9F\x98\x80",
                              "a\xEF\xBF\xBD",
                              "abc",
                              "A"};

// A list of n values whose mixture is chosen by `style`:
// 0 few integers and texts, 1 reals within the precision of each other
// (chains), 2 chains with NaN and infinities, 3 everything at once.
std::vector<RValue> MakeValues(RDraw& d, int n, int style, double precision) {
    const double step = precision > 0 ? precision * 0.45 : 4e-13;
    std::vector<RValue> v;
    for (int i = 0; i < n; ++i) {
        const uint32_t pick = d.Below(10);
        if ((style == 0 || style == 3) && pick < 3) {
            v.emplace_back(std::string(kTexts[d.Below(sizeof kTexts / sizeof kTexts[0])]));
        } else if (style == 0 || (style == 3 && pick < 5)) {
            v.emplace_back(double(d.Below(6)) - 2);
        } else if (style >= 2 && pick == 9) {
            const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, -0.0};
            v.emplace_back(odd[d.Below(5)]);
        } else {
            // Clusters around 1 and 3, each a chain of close values.
            v.emplace_back((d.Below(2) ? 1.0 : 3.0) + step * double(d.Below(9)));
        }
    }
    return v;
}

// The list after its sort, as the positions its entries came from: each
// value carries its position in the field its kind leaves unused.
std::vector<int> SortedPositions(const RCase& c) {
    CDS_List l;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        RValue v = c.values[i];
        if (v.kind == 0) v.str = std::to_string(i);
        else v.val = double(i);
        l.Add(v);
    }
    const double saved = DS_Precision;
    DS_Precision = c.precision;
    l.Sort(c.ascend);
    DS_Precision = saved;
    std::vector<int> out;
    for (int i = 0; i < l.Size(); ++i) {
        const RValue v = l.GetValue(i);
        out.push_back(v.kind == 0 ? std::stoi(v.str) : int(v.val));
    }
    return out;
}

// The insertion sort, as a reference for long lists.
std::vector<int> InsertionPositions(const RCase& c) {
    const double saved = DS_Precision;
    DS_Precision = c.precision;
    std::vector<int> order;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        order.push_back(int(i));
        for (std::size_t j = i; j > 0; --j) {
            const int cmp = DS_CompareValues(c.values[std::size_t(order[j - 1])], c.values[std::size_t(order[j])]);
            if (c.ascend ? cmp <= 0 : cmp > 0) break;
            std::swap(order[j - 1], order[j]);
        }
    }
    DS_Precision = saved;
    return order;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", ch);
        out += b;
    }
    return out;
}

std::string Join(const std::vector<int>& v) {
    std::string out;
    for (int i : v) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
}

TEST(DSSort, SameOrderAsTheInsertionSortModel) {
    std::vector<RCase> cases;
    RDraw d{2024};
    const double precisions[] = {1e-8, 0.0, 0.5, 1e-3};
    for (int style = 0; style < 4; ++style)
        for (double precision : precisions)
            for (bool ascend : {true, false}) {
                RCase c;
                c.precision = precision;
                c.ascend = ascend;
                c.values = MakeValues(d, 20 + int(d.Below(280)), style, precision);
                cases.push_back(c);
            }
    // Short lists, and a list without reals or without texts.
    for (int n : {0, 1, 2, 3}) cases.push_back(RCase{1e-8, n % 2 == 0, MakeValues(d, n, 3, 1e-8)});
    cases.push_back(RCase{1e-8, false, {RValue(std::string("b")), RValue(std::string("a")), RValue(std::string("b"))}});
    cases.push_back(
        RCase{0.0, true, {RValue(HUGE_VAL), RValue(1.0), RValue(-HUGE_VAL), RValue(2.0), RValue(HUGE_VAL)}});

    const std::filesystem::path dir = testrun::ScratchDir("ds_sort_model");
    const std::filesystem::path file = dir / "cases.txt";
    {
        std::ofstream out(file);
        for (const RCase& c : cases) {
            char p[64];
            std::snprintf(p, sizeof p, "%a", c.precision);
            out << "case " << p << " " << (c.ascend ? 1 : 0) << " " << c.values.size() << "\n";
            for (const RValue& v : c.values) {
                char r[64];
                std::snprintf(r, sizeof r, "%a", v.val);
                out << (v.kind == 0 ? "r " + std::string(r) : "s " + Hex(v.str)) << "\n";
            }
        }
    }
    std::vector<std::string> want;
    ASSERT_TRUE(dstest::RunPython("ds_sort_model.py", file, want)) << "python3 is needed for this test";
    ASSERT_EQ(want.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Join(SortedPositions(cases[i])), want[i])
            << "case " << i << " precision " << cases[i].precision << (cases[i].ascend ? " ascending" : " descending");
}

TEST(DSSort, LongChainsFollowTheInsertionSort) {
    // Long enough for the tree that follows a chain: one chain of close
    // reals across the whole list, then NaN among them, both directions.
    RDraw d{7};
    for (int style : {1, 2})
        for (bool ascend : {true, false}) {
            RCase c{1e-8, ascend, MakeValues(d, 3000, style, 1e-8)};
            EXPECT_EQ(Join(SortedPositions(c)), Join(InsertionPositions(c)))
                << "style " << style << (ascend ? " ascending" : " descending");
        }
    // Values 0.4e-8 apart in a scrambled order: every value is equal to its
    // neighbours, none to the values three steps away.
    RCase chain{1e-8, true, {}};
    for (int i = 0; i < 2000; ++i) chain.values.emplace_back(double((i * 769) % 2000) * 0.4e-8);
    EXPECT_EQ(Join(SortedPositions(chain)), Join(InsertionPositions(chain)));
    chain.ascend = false;
    EXPECT_EQ(Join(SortedPositions(chain)), Join(InsertionPositions(chain)));
}

TEST(DSSort, ManyDistinctAndEqualValues) {
    // The common case: numbers with exact ties, far more than any tree needs.
    RDraw d{99};
    RCase c{1e-8, true, {}};
    for (int i = 0; i < 5000; ++i) c.values.emplace_back(double(d.Below(1500)) * 0.25);
    EXPECT_EQ(Join(SortedPositions(c)), Join(InsertionPositions(c)));
    c.ascend = false;
    EXPECT_EQ(Join(SortedPositions(c)), Join(InsertionPositions(c)));

    // Reals without a text among texts.
    CDS_List plain;
    std::vector<RValue> want;
    for (int i = 0; i < 40; ++i) {
        const RValue v = i % 5 == 0 ? RValue(std::string(1, char('a' + i % 3))) : RValue(double((i * 7) % 11));
        plain.Add(v);
        want.push_back(v);
    }
    plain.Sort(true);
    std::stable_sort(want.begin(), want.end(),
                     [](const RValue& a, const RValue& b) { return DS_CompareValues(a, b) < 0; });
    ASSERT_EQ(plain.Size(), int(want.size()));
    for (int i = 0; i < plain.Size(); ++i) EXPECT_EQ(ShowAll(plain.GetValue(i)), ShowAll(want[std::size_t(i)])) << i;
}

}  // namespace
