// The map against a model of it as two plain arrays kept in key order and
// searched by bisection down to eight keys, then a scan: every operation and
// every query, after random steps with keys that make the searches depend
// on where they look (reals within the precision of each other, chains of
// them), equal keys, texts that are equal though their bytes differ
// (bytes that are not UTF-8 stand for the character of their own value),
// texts whose UTF-16 order differs from their byte order, copies, text forms
// read back, text forms whose keys are out of order, and a changed precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"
#include "tests/support/Test_Run.h"

namespace {

using dstest::RDraw;
using dstest::ShowAll;

struct RModel {
    std::vector<RValue> key, val;

    int Size() const { return static_cast<int>(key.size()); }
    int First(const RValue& k, int lo, int hi) const {
        while (hi - lo > 7) {
            const int mid = (lo + hi) / 2;
            if (DS_CompareValues(key[std::size_t(mid)], k) < 0) lo = mid + 1;
            else hi = mid;
        }
        for (int i = lo; i <= hi; ++i)
            if (DS_CompareValues(key[std::size_t(i)], k) >= 0) return i;
        return -1;
    }
    int Last(const RValue& k, int lo, int hi) const {
        while (hi - lo > 7) {
            const int mid = (lo + hi) / 2;
            if (DS_CompareValues(key[std::size_t(mid)], k) > 0) hi = mid - 1;
            else lo = mid;
        }
        for (int i = hi; i >= lo; --i)
            if (DS_CompareValues(key[std::size_t(i)], k) <= 0) return i;
        return -1;
    }
    int Found(const RValue& k) const {
        const int p = First(k, 0, Size() - 1);
        return p >= 0 && DS_CompareValues(key[std::size_t(p)], k) == 0 ? p : -1;
    }
    void Add(const RValue& k, const RValue& v) {
        const int p = Last(k, 0, Size() - 1) + 1;
        key.insert(key.begin() + p, k);
        val.insert(val.begin() + p, v);
    }
    void Replace(const RValue& k, const RValue& v) {
        if (const int p = Found(k); p >= 0) val[std::size_t(p)] = v;
    }
    void Delete(const RValue& k) {
        if (const int p = Found(k); p >= 0) {
            key.erase(key.begin() + p);
            val.erase(val.begin() + p);
        }
    }
    RValue Find(const RValue& k) const {
        const int p = Found(k);
        return p >= 0 ? val[std::size_t(p)] : RValue();
    }
    RValue Previous(const RValue& k) const {
        const int p = First(k, 0, Size() - 1);
        if (p < 0) return Size() > 0 ? key.back() : RValue();
        return p == 0 ? RValue() : key[std::size_t(p - 1)];
    }
    RValue Next(const RValue& k) const {
        const int p = Last(k, 0, Size() - 1) + 1;
        return p < Size() ? key[std::size_t(p)] : RValue();
    }
};

// Values as text, every field and every byte.
std::string ShowModel(const RModel& m) {
    std::string out;
    for (std::size_t i = 0; i < m.key.size(); ++i) out += ShowAll(m.key[i]) + "=" + ShowAll(m.val[i]) + " ";
    return out;
}

std::string ShowMap(const CDS_Map& m) {
    std::string out;
    for (const auto& [k, v] : m.Pairs()) out += ShowAll(k) + "=" + ShowAll(v) + " ";
    return out;
}

// The text form of a map holding these pairs in this order.
std::string MapText(const std::vector<RValue>& keys, const std::vector<RValue>& vals) {
    return dstest::TwoArrayText(401, keys, vals);
}

// Keys: reals in chains 0.4e-8 apart, plain numbers (at times infinite,
// NaN or minus zero), and texts, some of
// them the same text in other bytes (\xE9 alone stands for é, C3 A9) or
// with a stale number.
RValue DrawKey(RDraw& d) {
    static const char* const texts[] = {"",
                                        "a",
                                        "b",
                                        "ab",
                                        "B",
                                        "\xC3\xA9",
                                        "\xE9",
                                        "x\xE9",
                                        "x\xC3\xA9",
                                        "\xEF\xBF\xBD",
                                        "\xF0\x9F\x98\x80",
                                        "\xFF",
                                        "\xC3\xBF",
                                        "k1",
                                        "k10",
                                        "k2"};
    const uint32_t pick = d.Below(10);
    if (pick < 4) {
        RValue t{std::string(texts[d.Below(sizeof texts / sizeof texts[0])])};
        if (d.Below(4) == 0) t.val = double(d.Below(3));
        return t;
    }
    RValue r(pick < 7 ? 1.0 + 0.4e-8 * double(d.Below(12)) : double(d.Below(20)));
    if (pick == 9 && d.Below(4) == 0) {
        const double odd[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), -0.0};
        r.val = odd[d.Below(4)];
    }
    if (d.Below(8) == 0) r.str = "stale";
    return r;
}

void ExpectSame(const CDS_Map& m, const RModel& model, RDraw& d, int step, RValue (*draw)(RDraw&) = DrawKey) {
    ASSERT_EQ(m.Size(), model.Size()) << "step " << step;
    ASSERT_EQ(ShowMap(m), ShowModel(model)) << "step " << step;
    ASSERT_EQ(ShowAll(m.FindFirst()), ShowAll(model.Size() ? model.key.front() : RValue())) << "step " << step;
    ASSERT_EQ(ShowAll(m.FindLast()), ShowAll(model.Size() ? model.key.back() : RValue())) << "step " << step;
    for (int q = 0; q < 6; ++q) {
        const RValue k = draw(d);
        ASSERT_EQ(m.Exists(k), model.Found(k) >= 0) << "step " << step << " key " << ShowAll(k);
        ASSERT_EQ(ShowAll(m.Find(k)), ShowAll(model.Find(k))) << "step " << step << " key " << ShowAll(k);
        ASSERT_EQ(ShowAll(m.FindPrevious(k)), ShowAll(model.Previous(k))) << "step " << step << " key " << ShowAll(k);
        ASSERT_EQ(ShowAll(m.FindNext(k)), ShowAll(model.Next(k))) << "step " << step << " key " << ShowAll(k);
    }
}

TEST(DSMapModel, EveryStepAgreesWithTheModel) {
    const double saved = DS_Precision;
    RDraw d{12345};
    for (int round = 0; round < 6; ++round) {
        CDS_Map m;
        RModel model;
        DS_Precision = round == 5 ? 0.0 : 1e-8;
        for (int step = 0; step < 700; ++step) {
            const uint32_t what = d.Below(100);
            const RValue k = DrawKey(d);
            const RValue v{double(step)};
            if (what < 45) {
                m.Add(k, v);
                model.Add(k, v);
            } else if (what < 70) {
                m.Delete(k);
                model.Delete(k);
            } else if (what < 85) {
                m.Replace(k, v);
                model.Replace(k, v);
            } else if (what < 90) {
                CDS_Map copy;
                copy.Assign(&m);
                m.Clear();
                ASSERT_TRUE(m.Empty());
                m.Assign(&copy);
            } else if (what < 94) {
                // The text form reads back as the same map.
                const std::string text = m.WriteToString();
                ASSERT_EQ(text, MapText(model.key, model.val)) << "step " << step;
                CDS_Map other;
                other.Add(RValue(7.0), RValue(7.0));
                ASSERT_TRUE(other.ReadFromString(text));
                m.Assign(&other);
            } else if (what < 97 && round >= 3) {
                // A text form whose pairs are out of order keeps that order.
                for (std::size_t i = 0; i + 1 < model.key.size(); i += 2) {
                    if (d.Below(3) != 0) continue;
                    std::swap(model.key[i], model.key[i + 1]);
                    std::swap(model.val[i], model.val[i + 1]);
                }
                ASSERT_TRUE(m.ReadFromString(MapText(model.key, model.val)));
            } else if (what < 98) {
                // A changed precision changes what is equal in every map.
                DS_Precision = DS_Precision == 1e-8 ? 1e-9 : 1e-8;
            } else {
                // Emptied one pair at a time, from the front.
                while (model.Size() > 0 && d.Below(2) == 0) {
                    const RValue first = model.key.front();
                    m.Delete(first);
                    model.Delete(first);
                }
            }
            ExpectSame(m, model, d, step);
        }
    }
    DS_Precision = saved;
}

// Keys that are mostly whole, so that the map keeps passing between holding
// only whole keys in order and not: now and then a fraction, NaN, an
// infinity, a number past 2^31, or a text; among them ±2^31, numbers within
// the precision of a whole one, and numbers beyond the direct array of the
// table.
RValue DrawMostlyWhole(RDraw& d) {
    const uint32_t pick = d.Below(40);
    if (pick == 0) return RValue{std::string(d.Below(2) ? "t" : "u")};
    if (pick == 1) return RValue{double(d.Below(4)) + (d.Below(2) ? 0.5 : 0.4e-8)};
    if (pick == 2) {
        const double odd[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 4294967296.0, 2147483648.0, -2147483648.0, -0.0};
        return RValue{odd[d.Below(7)]};
    }
    if (pick == 3) return RValue{double(d.Below(3)) * 100000.0 + 70000.0};
    if (pick == 4) return RValue{-double(d.Below(5))};
    RValue r{double(d.Below(48))};
    if (pick == 5) r.str = "stale";
    return r;
}

TEST(DSMapModel, WholeKeysAgreeWithTheModelAsTheyStopAndStartBeingWhole) {
    const double saved = DS_Precision;
    RDraw d{777};
    for (int round = 0; round < 4; ++round) {
        CDS_Map m;
        RModel model;
        DS_Precision = 1e-8;
        for (int step = 0; step < 1500; ++step) {
            const uint32_t what = d.Below(100);
            const RValue k = DrawMostlyWhole(d);
            const RValue v{double(step)};
            if (what < 45) {
                m.Add(k, v);
                model.Add(k, v);
            } else if (what < 75) {
                // A fraction or a NaN goes as often as it comes.
                m.Delete(k);
                model.Delete(k);
                if (d.Below(3) == 0)
                    for (std::size_t i = 0; i < model.key.size(); ++i) {
                        const RValue& key = model.key[i];
                        if (key.kind != 0 || key.val == std::floor(key.val)) continue;
                        const RValue gone = key;
                        m.Delete(gone);
                        model.Delete(gone);
                        break;
                    }
            } else if (what < 85) {
                m.Replace(k, v);
                model.Replace(k, v);
            } else if (what < 88) {
                CDS_Map copy;
                copy.Assign(&m);
                m.Clear();
                CDS_Map other;
                other.Add(RValue(0.5), RValue(1.0));
                other.Assign(&copy);
                m.Assign(&other);
            } else if (what < 92) {
                ASSERT_TRUE(m.ReadFromString(MapText(model.key, model.val))) << "step " << step;
            } else if (what < 94 && model.Size() > 1) {
                // Two neighbours swapped: a text form out of numeric order.
                const std::size_t i = d.Below(uint32_t(model.key.size() - 1));
                std::swap(model.key[i], model.key[i + 1]);
                std::swap(model.val[i], model.val[i + 1]);
                ASSERT_TRUE(m.ReadFromString(MapText(model.key, model.val))) << "step " << step;
            } else if (what < 97) {
                // At 1 and above, different whole numbers compare equal.
                const double p[] = {0.0, 1e-8, 1.0, 2.5};
                DS_Precision = p[d.Below(4)];
            } else if (what < 98) {
                m.Clear();
                model = RModel();
            } else {
                while (model.Size() > 0 && d.Below(3) != 0) {
                    const RValue last = model.key.back();
                    m.Delete(last);
                    model.Delete(last);
                }
            }
            ExpectSame(m, model, d, step, DrawMostlyWhole);
        }
    }
    DS_Precision = saved;
}

TEST(DSMapModel, ManyTextKeysAddedAndRemovedInTurns) {
    // Enough keys that removed entries are swept away and the texts sorted
    // anew while the map is being walked.
    CDS_Map m;
    RModel model;
    RDraw d{3};
    for (int i = 0; i < 3000; ++i) {
        const RValue k(std::string("w") + std::to_string(d.Below(400)));
        if (d.Below(3) == 0) {
            m.Delete(k);
            model.Delete(k);
        } else if (!m.Exists(k)) {
            m.Add(k, RValue(1.0));
            model.Add(k, RValue(1.0));
        } else {
            m.Replace(k, RValue(m.Find(k).val + 1));
            model.Replace(k, RValue(model.Find(k).val + 1));
        }
        if (i % 97 == 0) {
            // Walk the keys in order, deleting every third as it goes.
            int n = 0;
            for (RValue key = m.FindFirst(); n < m.Size() + 1 && key.kind == 1; ++n) {
                ASSERT_EQ(ShowAll(key), ShowAll(model.key[std::size_t(model.First(key, 0, model.Size() - 1))]));
                const RValue next = m.FindNext(key);
                ASSERT_EQ(ShowAll(next), ShowAll(model.Next(key)));
                if (n % 3 == 0) {
                    m.Delete(key);
                    model.Delete(key);
                }
                key = next;
            }
        }
    }
    ASSERT_EQ(ShowMap(m), ShowModel(model));
}

TEST(DSMapModel, InfinitiesNaNAndZerosAsKeys) {
    // NaN equals nothing; with precision 0 the two infinities equal each
    // other: small and long maps of such keys, every one of them sought.
    const double saved = DS_Precision;
    const double keys[] = {-HUGE_VAL, -1.0, -0.0, 0.0, 1.0, 2.0, HUGE_VAL, std::nan("")};
    RDraw d{8};
    for (double precision : {1e-8, 0.0})
        for (int trial = 0; trial < 300; ++trial) {
            DS_Precision = precision;
            CDS_Map m;
            RModel model;
            for (int i = 0, n = 2 + int(d.Below(trial % 2 ? 8 : 30)); i < n; ++i) {
                const RValue k(keys[d.Below(8)]);
                m.Add(k, RValue(double(i)));
                model.Add(k, RValue(double(i)));
            }
            for (int round = 0; round < 3; ++round) {
                for (double q : keys) {
                    const RValue k(q);
                    ASSERT_EQ(m.Exists(k), model.Found(k) >= 0) << trial << " " << q;
                    ASSERT_EQ(ShowAll(m.Find(k)), ShowAll(model.Find(k))) << trial << " " << q;
                    ASSERT_EQ(ShowAll(m.FindPrevious(k)), ShowAll(model.Previous(k))) << trial << " " << q;
                    ASSERT_EQ(ShowAll(m.FindNext(k)), ShowAll(model.Next(k))) << trial << " " << q;
                }
                const RValue gone(keys[d.Below(8)]);
                m.Delete(gone);
                model.Delete(gone);
                ASSERT_EQ(ShowMap(m), ShowModel(model)) << trial;
            }
        }
    DS_Precision = saved;
}

TEST(DSMapModel, TextsAddedMoveWhereARealIsSought) {
    // The search for a real bisects the whole map, texts included, so a
    // text added can change which of several close reals it finds: the
    // same real looked up before and after must follow the model.
    RDraw d{21};
    int changed = 0;
    for (int trial = 0; trial < 400; ++trial) {
        CDS_Map m;
        RModel model;
        for (int i = 0, n = 9 + int(d.Below(12)); i < n; ++i) {
            const RValue k(1.0 + 0.4e-8 * double(d.Below(10)));
            m.Add(k, RValue(double(i)));
            model.Add(k, RValue(double(i)));
        }
        const RValue k(1.0 + 0.4e-8 * double(d.Below(10)));
        const std::string before = ShowAll(m.Find(k));
        ASSERT_EQ(before, ShowAll(model.Find(k)));
        for (int t = 0; t < 6; ++t) {
            const RValue text(std::string(1, char('a' + t)));
            m.Add(text, RValue(0.0));
            model.Add(text, RValue(0.0));
            ASSERT_EQ(m.Exists(k), model.Found(k) >= 0) << "trial " << trial;
            ASSERT_EQ(ShowAll(m.Find(k)), ShowAll(model.Find(k))) << "trial " << trial;
            changed += ShowAll(model.Find(k)) != before;
        }
    }
    EXPECT_GT(changed, 0);  // the case arose
}

TEST(DSMapModel, WalksInKeyOrderWhileKeysComeAndGo) {
    // Walks forward and backward, each step from the key the last step
    // gave, with keys sought, counted, added and deleted on the way: whole
    // numbers (at times with equal keys), whole numbers with a neighbour
    // within the precision, and texts after them.
    const double saved = DS_Precision;
    RDraw d{77};
    auto drawKey = [&d](uint32_t kinds) {
        const uint32_t pick = d.Below(kinds);
        if (pick == 0) return RValue(std::string("t") + std::to_string(d.Below(20)));
        if (pick == 1) return RValue(double(d.Below(40)) + 0.6e-8 * double(d.Below(3)));
        return RValue(double(d.Below(200)) - 50);
    };
    for (int round = 0; round < 40; ++round) {
        DS_Precision = round % 8 == 7 ? 0.0 : 1e-8;
        const uint32_t kinds = round % 4 == 0 ? 3 : round % 4 == 1 ? 2 : 8;  // near keys often, rarely
        CDS_Map m;
        RModel model;
        for (int i = 0, n = int(d.Below(150)); i < n; ++i) {
            const RValue k = drawKey(kinds);
            m.Add(k, RValue(double(i)));
            model.Add(k, RValue(double(i)));
        }
        for (int walk = 0; walk < 6; ++walk) {
            const bool forward = walk % 2 == 0;
            RValue k = forward ? m.FindFirst() : m.FindLast();
            ASSERT_EQ(ShowAll(k), ShowAll(model.Size() ? (forward ? model.key.front() : model.key.back()) : RValue()));
            for (int step = 0; step < model.Size() + 2 && !(k.kind == 0 && k.val == 0 && model.Found(k) < 0); ++step) {
                const uint32_t what = d.Below(10);
                const RValue v{double(step)};
                if (what == 0) {
                    const RValue other = drawKey(kinds);
                    if (!m.Exists(other)) m.Add(other, v);
                    else m.Replace(other, RValue(m.Find(other).val + 1));
                    if (model.Found(other) < 0) model.Add(other, v);
                    else model.Replace(other, RValue(model.Find(other).val + 1));
                } else if (what == 1) {
                    m.Delete(k);
                    model.Delete(k);
                } else if (what == 2) {
                    m.Add(k, v);
                    model.Add(k, v);
                } else {
                    ASSERT_EQ(m.Exists(k), model.Found(k) >= 0) << round << " " << ShowAll(k);
                    ASSERT_EQ(ShowAll(m.Find(k)), ShowAll(model.Find(k))) << round << " " << ShowAll(k);
                    m.Replace(k, v);
                    model.Replace(k, v);
                }
                const RValue next = forward ? m.FindNext(k) : m.FindPrevious(k);
                ASSERT_EQ(ShowAll(next), ShowAll(forward ? model.Next(k) : model.Previous(k)))
                    << "round " << round << " step " << step << " from " << ShowAll(k);
                k = next;
            }
            ASSERT_EQ(ShowMap(m), ShowModel(model)) << "round " << round;
        }
    }
    DS_Precision = saved;
}

TEST(DSMapModel, ManyWholeKeysPutInOrderWhenTheOrderIsAsked) {
    // Thousands of whole numbers counted the way scripts count (exists,
    // find, replace, else add), equal keys among them, minus zero, the ends
    // of the 32-bit range (and past them, with a fraction, in one trial);
    // then the order asked for: after the precision grows to 2 or with
    // precision 0, or while keys are still being added one at a time.
    const double saved = DS_Precision;
    RDraw d{31};
    const double edges[] = {-0.0, 0.0, 2147483648.0, -2147483648.0, 2147483647.0, 4294967296.0, -3e9};
    for (int trial = 0; trial < 5; ++trial) {
        DS_Precision = trial == 4 ? 0.0 : 1e-8;
        CDS_Map m;
        RModel model;
        auto count = [&](const RValue& k, double by) {
            if (m.Exists(k)) m.Replace(k, RValue(m.Find(k).val + by));
            else m.Add(k, RValue(by));
            if (model.Found(k) >= 0) model.Replace(k, RValue(model.Find(k).val + by));
            else model.Add(k, RValue(by));
        };
        for (int i = 0; i < 4000; ++i) {
            const uint32_t pick = d.Below(50);
            RValue k(pick == 0 ? edges[d.Below(trial == 1 ? 7 : 5)] : double(int(d.Below(3000)) - 1000));
            if (pick == 1) k.str = "stale";
            if (pick == 2) {
                m.Add(k, RValue(-1.0));  // an equal key after the first
                model.Add(k, RValue(-1.0));
            } else {
                count(k, double(i));
            }
            if (trial == 1 && i == 2500) count(RValue(7.5), 1);
            if (trial == 3 && i >= 3000) {
                ASSERT_EQ(ShowAll(m.FindNext(k)), ShowAll(model.Next(k))) << "trial " << trial << " step " << i;
                ASSERT_EQ(ShowAll(m.FindPrevious(k)), ShowAll(model.Previous(k))) << "trial " << trial;
            }
        }
        if (trial == 2) DS_Precision = 2;
        ASSERT_EQ(ShowMap(m), ShowModel(model)) << "trial " << trial;
        for (int q = 0; q < 200; ++q) {
            const RValue k(double(int(d.Below(3100)) - 1050) + (q % 5 == 0 ? 0.5 : 0.0));
            ASSERT_EQ(ShowAll(m.Find(k)), ShowAll(model.Find(k))) << "trial " << trial << " " << k.val;
            ASSERT_EQ(ShowAll(m.FindNext(k)), ShowAll(model.Next(k))) << "trial " << trial << " " << k.val;
            m.Delete(k);
            model.Delete(k);
        }
        ASSERT_EQ(ShowMap(m), ShowModel(model)) << "trial " << trial;
    }
    DS_Precision = saved;
}

TEST(DSMapModel, ValuesOfRealKeysComeBackWithEveryField) {
    // Values kept apart from their texts: a text, a real with a stale text,
    // known facts on an empty text, then plain reals over them, through
    // replacement, deletion and slots taken again; and keys with a stale text.
    using dstest::MakeValue;
    const RValue values[] = {MakeValue(1, 0, "text", 3), MakeValue(0, 2.5, "stale", 0), MakeValue(0, 4, "", 5),
                             RValue(7.0), MakeValue(1, 9, "", 0)};
    auto show = [](const RValue& v) { return ShowAll(v) + "/" + std::to_string(v.facts); };
    CDS_Map m;
    const int n = int(sizeof values / sizeof values[0]);
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 40; ++k) {
            RValue key(double(k * 3 % 40));
            if (k % 7 == 0) key.str = "old";
            const RValue& v = values[(k + round) % n];
            if (round == 0) m.Add(key, v);
            else m.Replace(key, v);
        }
        for (int k = 0; k < 40; ++k) {
            const RValue& want = values[((k * 27 % 40) + round) % n];  // the k whose key was k * 3 % 40
            RValue got(123.0);
            got.str = "before";
            ASSERT_TRUE(m.CopyValue(RValue(double(k)), got));
            ASSERT_EQ(show(got), show(want)) << "round " << round << " key " << k;
        }
        if (round == 1)
            for (int k = 0; k < 40; k += 2) m.Delete(RValue(double(k)));
        if (round == 1)
            for (int k = 0; k < 40; k += 2) m.Add(RValue(double(k)), values[((k * 27 % 40) + 2) % n]);
    }
    RValue untouched(5.0);
    EXPECT_FALSE(m.CopyValue(RValue(40.0), untouched));
    EXPECT_EQ(untouched.val, 5.0);
    const auto pairs = m.Pairs();
    ASSERT_EQ(pairs.size(), 40u);
    EXPECT_EQ(ShowAll(pairs[21].first), ShowAll(m.FindNext(RValue(20.0))));
    EXPECT_EQ(pairs[21].first.str, "old");  // 21 = 7 * 3: a key with a stale text
}

TEST(DSMapModel, NumberTableFindsWhatWasSetAndNothingErased) {
    // The table by number against std::map, with whole numbers (whose low bits are zero),
    // fractions, minus zero, infinities and many erasures in long runs.
    TDS_NumberTable table;
    std::map<double, int32_t> want;  // -0 and 0 one key, as in the table
    std::vector<double> numberOf;    // the number of each entry
    RDraw d{9};
    auto draw = [&d]() {
        const uint32_t pick = d.Below(8);
        if (pick == 0) return d.Below(2) ? -0.0 : HUGE_VAL;
        if (pick < 4) return double(d.Below(5000)) * 0.25;
        return double(d.Below(5000));
    };
    for (int step = 0; step < 60000; ++step) {
        const double n = draw();
        if (d.Below(10) < ((step / 10000) % 2 == 0 ? 7u : 3u)) {
            numberOf.push_back(n);
            table.Set(n, int32_t(numberOf.size() - 1));
            want[n] = int32_t(numberOf.size() - 1);
        } else {
            table.Erase(n);
            want.erase(n);
        }
        const double q = draw();
        const auto it = want.find(q);
        ASSERT_EQ(table.Find(q), it == want.end() ? -1 : it->second) << "step " << step << " " << q;
    }
    for (const auto& [n, e] : want) ASSERT_EQ(table.Find(n), e);
}

TEST(DSMapModel, NumberTableKeepsWholeNumbersAsItsDirectArrayGrows) {
    // Whole numbers that fill a range in a random order (the direct array
    // then grows over the hash table in many steps), in a scattered order
    // with far numbers among them, and descending; every number set so far
    // found after each growth, then half of them erased.
    const struct {
        const char* order;
        uint32_t count;
    } cases[] = {{"random", 40000}, {"scattered", 30000}, {"descending", 20000}};
    for (const auto& c : cases) {
        TDS_NumberTable table;
        std::vector<double> numbers;  // by entry
        std::map<double, int32_t> entryOf;
        RDraw d{5};
        std::vector<uint32_t> order(c.count);
        for (uint32_t i = 0; i < c.count; ++i) order[i] = i;
        for (uint32_t i = c.count; i > 1; --i) std::swap(order[i - 1], order[d.Below(i)]);
        for (uint32_t i = 0; i < c.count; ++i) {
            double n = double(order[i]);
            if (std::string(c.order) == "scattered") n = i % 3 == 0 ? 1e6 + double(i) : double(order[i] / 2);
            if (std::string(c.order) == "descending") n = double(c.count - i);
            const auto [it, added] = entryOf.emplace(n, int32_t(numbers.size()));
            if (added) numbers.push_back(n);
            table.Set(n, it->second);
            if ((i & (i + 1)) == 0 || i + 1 == c.count)  // at each power of two
                for (std::size_t e = 0; e < numbers.size(); ++e)
                    ASSERT_EQ(table.Find(numbers[e]), int32_t(e)) << c.order << " step " << i << " " << numbers[e];
        }
        for (std::size_t e = 0; e < numbers.size(); e += 2) table.Erase(numbers[e]);
        for (std::size_t e = 0; e < numbers.size(); ++e)
            ASSERT_EQ(table.Find(numbers[e]), e % 2 ? int32_t(e) : -1) << c.order << " " << numbers[e];
    }
}

TEST(DSMapModel, ChunkedArrayInsertsAndErasesAnywhere) {
    // The store of the ordered array against a plain vector, across many
    // chunks, with runs at the front, the back and in between.
    TDS_Tiered<int> t;
    std::vector<int> want;
    RDraw d{5};
    for (int step = 0; step < 30000; ++step) {
        const bool grow = (step / 3000) % 2 == 0;
        if (want.empty() || d.Below(10) < (grow ? 7u : 3u)) {
            const uint32_t where = d.Below(4);
            const std::size_t at = where == 0 ? 0 : where == 1 ? want.size() : d.Below(uint32_t(want.size() + 1));
            t.Insert(at, step);
            want.insert(want.begin() + std::ptrdiff_t(at), step);
        } else {
            const uint32_t where = d.Below(4);
            const std::size_t at = where == 0 ? 0 : where == 1 ? want.size() - 1 : d.Below(uint32_t(want.size()));
            t.Erase(at);
            want.erase(want.begin() + std::ptrdiff_t(at));
        }
        ASSERT_EQ(t.Size(), want.size());
        if (step % 97 != 0 && want.size() >= 600) continue;
        for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(t[i], want[i]) << "step " << step << " at " << i;
    }
}

// Keys far apart, so that the order is plain: whole numbers around the
// direct array's range and far out of it, halves (the map stops taking whole
// numbers by the table alone while one is there), texts; steps in phases
// that add many keys before a query, so that the keys added wait to be put
// in order and are then sorted in at once or one by one. Every answer, walk
// and walk that deletes as it goes against ds_map_model.py.
std::string ModelKey(const RValue& v) {
    if (v.kind == 1) return "s" + v.str;
    return "r" + std::to_string(static_cast<long long>(v.val * 2));
}

TEST(DSMapModel, FarApartKeysAgreeWithThePythonModel) {
    DS_SetPrecision(1e-8);
    RDraw d{4242};
    auto drawKey = [&](int phase) {
        const uint32_t pick = d.Below(20);
        if (phase % 3 == 1 && pick < 3) return RValue(double(d.Below(600)) - 100.5);
        if (pick < 2) return RValue("k" + std::to_string(d.Below(300)));
        if (pick < 3) {
            const double far[] = {2147483647.0, 2147483648.0, -2147483648.0, 1e9, 1099511627776.0, -70000.0};
            return RValue(far[d.Below(6)] + double(d.Below(3)));
        }
        const uint32_t span = phase % 2 == 0 ? 5000 : 300;
        return RValue(double(d.Below(span)) - (pick < 5 ? 40.0 : 0.0));
    };
    auto drawValue = [&](int step) {
        return d.Below(10) == 0 ? RValue("v" + std::to_string(step)) : RValue(double(step));
    };
    std::vector<std::string> steps, got;
    CDS_Map m;
    auto walk = [&] {
        std::string row = "walk " + std::to_string(m.Size());
        RValue k = m.FindFirst();
        for (int n = m.Size(); n > 0; --n) {
            row += " " + ModelKey(k) + "=" + ModelKey(m.Find(k));
            k = m.FindNext(k);
        }
        got.push_back(row);
        steps.push_back("walk");
    };
    for (int phase = 0; phase < 12; ++phase) {
        const int adds = phase % 4 == 0 ? 3000 : 200;
        for (int i = 0; i < adds; ++i) {
            const RValue k = drawKey(phase), v = drawValue(i);
            m.Add(k, v);
            steps.push_back("add " + ModelKey(k) + " " + ModelKey(v));
        }
        for (int i = 0; i < 1500; ++i) {
            const RValue k = drawKey(phase);
            const uint32_t op = d.Below(10);
            if (op < 4) {
                RValue v;
                const bool there = m.Exists(k);
                const bool copied = m.CopyValue(k, v);
                got.push_back("find " + std::to_string(int(there)) + " " + ModelKey(v));
                steps.push_back("find " + ModelKey(k));
                if (copied != there) got.back() += " (copy disagrees)";
            } else if (op < 7) {
                const RValue v = drawValue(i);
                m.Replace(k, v);
                steps.push_back("replace " + ModelKey(k) + " " + ModelKey(v));
            } else if (op < 8) {
                m.Delete(k);
                steps.push_back("delete " + ModelKey(k));
            } else {
                const RValue v = drawValue(i);
                m.Add(k, v);
                steps.push_back("add " + ModelKey(k) + " " + ModelKey(v));
            }
            if (i % 500 == 499) walk();
        }
        std::string back = "back";
        RValue k = m.FindLast();
        for (int n = m.Size(); n > 0; --n) {
            back += " " + ModelKey(k);
            k = m.FindPrevious(k);
        }
        got.push_back(back);
        steps.push_back("back");
        if (phase % 3 == 2) {
            // Keys below a bound go as a walk passes them.
            const RValue bound(double(d.Below(400)));
            std::string row = "strip";
            k = m.FindFirst();
            for (int n = m.Size(); n > 0; --n) {
                row += " " + ModelKey(k);
                if (k.kind == 0 && k.val < bound.val) m.Delete(k);
                k = m.FindNext(k);
            }
            got.push_back(row);
            steps.push_back("strip " + ModelKey(bound));
        }
        if (phase % 4 == 3) {
            CDS_Map copy;
            ASSERT_TRUE(copy.ReadFromString(m.WriteToString()));
            m.Assign(&copy);
            steps.push_back("copy");
        }
    }
    const std::filesystem::path file = testrun::ScratchDir("ds_map_model") / "steps.txt";
    {
        std::ofstream out(file);
        for (const std::string& s : steps) out << s << "\n";
    }
    std::vector<std::string> want;
    ASSERT_TRUE(dstest::RunPython("ds_map_model.py", file, want)) << "python3 is needed for this test";
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        // (where the answers part, with what came before)
        std::size_t at = 0;
        while (at < got[i].size() && at < want[i].size() && got[i][at] == want[i][at]) ++at;
        const std::size_t from = at > 60 ? at - 60 : 0;
        FAIL() << "answer " << i << " parts at " << at << ": got ..." << got[i].substr(from, 120) << "\nwant ..."
               << want[i].substr(from, 120);
    }
}

}  // namespace
