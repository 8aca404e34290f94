// Stacks, queues, lists, maps and priority queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Support_Various.h"
#include "datastructures/Support_Data_Structures.h"

namespace {

// Builds a text value from a C string, so a case can mix texts with reals made by RValue(double).
RValue S(const char* s) { return RValue(std::string(s)); }

// A value as a short text: reals as numbers, strings quoted.
std::string Show(const RValue& v) {
    // Values of kind 1 print quoted from str. Every other kind prints val with up to ten
    // significant digits, so 3.0 shows as "3" while 1.000000001 still shows differently from 1.
    if (v.kind == 1) return "'" + v.str + "'";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v.val);
    return buf;
}

std::string Show(const CDS_List& l) {
    std::string out;
    // Joins the elements with single spaces in index order; an empty list gives the empty string.
    for (int i = 0; i < l.Size(); ++i) out += (i ? " " : "") + Show(l.GetValue(i));
    return out;
}

std::string ShowKeys(const CDS_Map& m) {
    std::string out;
    // Pairs() gives the map's stored order, so the output shows both the key sort and where equal
    // keys sit relative to each other.
    for (const auto& [key, val] : m.Pairs()) out += (out.empty() ? "" : " ") + Show(key) + ":" + Show(val);
    return out;
}

std::string Show(const CDS_Priority& p) {
    std::string out;
    // Reads i_val and i_priority by index, so entries appear in array order, not priority order.
    // This is how the tests see which entry fills a slot freed by a delete.
    for (int i = 0; i < p.Size(); ++i) out += (i ? " " : "") + Show(p.i_val[i]) + "@" + Show(p.i_priority[i]);
    return out;
}

TEST(DSStack, LastInFirstOut) {
    CDS_Stack s;
    for (double v : {1.0, 2.0, 3.0}) s.Push(RValue(v));
    EXPECT_EQ(Show(s.Top()), "3");
    EXPECT_EQ(Show(s.Pop()), "3");
    EXPECT_EQ(Show(s.Pop()), "2");
    EXPECT_EQ(Show(s.Pop()), "1");
    // Popping an empty stack yields a real zero (kind 0, val 0) rather than failing. Top on an
    // empty stack shows the same zero, and Size does not go below 0.
    RValue none = s.Pop();
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.val, 0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(Show(s.Top()), "0");
    // Stored by copy: the text comes back whole.
    s.Push(S("text"));
    CDS_Stack copy;
    // Assign copies the contents, so clearing s afterwards leaves the text in copy. Assign with
    // nullptr, further down, empties the target even though it held a value.
    copy.Assign(&s);
    s.Clear();
    EXPECT_EQ(Show(copy.Pop()), "'text'");
    copy.Push(RValue(1.0));
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

// These cases show that i_last holds the head's slot and i_first the slot past the newest value.
// After 16 dequeues they are 16 and 20; a 17th dequeue moves the three remaining values down to
// slots 0..2, giving 0 and 3.
TEST(DSQueue, CompactsOnlyPastSixteenDequeuedSlots) {
    struct Case {
        int dequeues;
        int first, last;
    };
    // The two cases sit on either side of the threshold: 17 dequeued slots trigger the move, 16 do
    // not.
    for (Case c : {Case{17, 3, 0}, Case{16, 20, 16}}) {
        CDS_Queue q;
        for (int i = 0; i < 20; ++i) q.Enqueue(RValue(double(i)));
        for (int i = 0; i < c.dequeues; ++i) EXPECT_EQ(q.Dequeue().val, i);
        EXPECT_EQ(q.i_first, c.first) << c.dequeues;
        EXPECT_EQ(q.i_last, c.last) << c.dequeues;
        EXPECT_EQ(q.i_val.size(), 32u);  // the array keeps its length
        EXPECT_EQ(q.Size(), 20 - c.dequeues);
        EXPECT_EQ(q.Head().val, c.dequeues);
        EXPECT_EQ(q.Tail().val, 19);
    }
}

TEST(DSQueue, EmptyQueueGivesZeroAndStillCompacts) {
    CDS_Queue q;
    // Dequeue, Head and Tail on an empty queue all give a real 0.
    EXPECT_EQ(q.Dequeue().val, 0);
    EXPECT_EQ(q.Head().val, 0);
    EXPECT_EQ(q.Tail().val, 0);
    for (int i = 0; i < 17; ++i) q.Enqueue(RValue(double(i)));
    for (int i = 0; i < 17; ++i) q.Dequeue();
    // Seventeen in and seventeen out passes the threshold with nothing left, so both indices
    // return to 0.
    EXPECT_EQ(q.i_first, 0);
    EXPECT_EQ(q.i_last, 0);
    // Slots keep their old values: a dequeue copies.
    EXPECT_EQ(q.i_val[16].val, 16);
    q.Enqueue(S("a"));
    EXPECT_EQ(Show(q.Head()), "'a'");
    EXPECT_EQ(Show(q.Tail()), "'a'");
}

// The valid index range differs by method. Insert takes 0..Size, with Size appending, while
// Replace, Delete and GetValue take 0..Size-1. Anything outside leaves the list as it was or reads
// as real 0.
TEST(DSList, InsertReplaceDeleteAndRanges) {
    CDS_List l;
    for (double v : {10.0, 20.0, 30.0}) l.Add(RValue(v));
    l.Insert(3, RValue(40.0));  // at the count: appends
    l.Insert(5, RValue(99.0));  // beyond: nothing
    l.Insert(-1, RValue(99.0));
    l.Insert(0, S("first"));
    EXPECT_EQ(Show(l), "'first' 10 20 30 40");
    l.Replace(1, RValue(11.0));
    l.Replace(5, RValue(99.0));
    l.Replace(-1, RValue(99.0));
    l.Delete(0);
    l.Delete(4);
    l.Delete(-1);
    EXPECT_EQ(Show(l), "11 20 30 40");
    EXPECT_EQ(Show(l.GetValue(4)), "0");
    EXPECT_EQ(Show(l.GetValue(-1)), "0");
    EXPECT_EQ(l.Find(RValue(30.0)), 2);
    // A real that differs from 30 only in the ninth decimal place still matches, while the text
    // "30" never matches the real 30.
    EXPECT_EQ(l.Find(RValue(30.000000001)), 2);
    EXPECT_EQ(l.Find(S("30")), -1);
    l.Add(RValue(20.0));
    EXPECT_EQ(l.Find(RValue(20.0)), 1);  // the lowest index
    // Inserting into a full array grows it first.
    CDS_List big;
    // Sixteen adds fill the list. The insert at 8 moves indices 8..15 up by one, so the old last
    // value 15 ends at index 16.
    for (int i = 0; i < 16; ++i) big.Add(RValue(double(i)));
    big.Insert(8, S("mid"));
    EXPECT_EQ(big.Size(), 17);
    EXPECT_EQ(Show(big.GetValue(8)), "'mid'");
    EXPECT_EQ(Show(big.GetValue(16)), "15");
}

TEST(DSList, SortOrdersAndTies) {
    struct Case {
        std::vector<RValue> values;
        bool ascend;
        const char* want;
    };
    // Ascending puts every real before every text, and descending is the exact reverse. The texts
    // sort in byte order, so uppercase "A" and "B" come before "a", and "ab" follows its prefix
    // "a".
    const Case cases[] = {
        {{RValue(3.0), S("b"), RValue(1.0), S("a")}, true, "1 3 'a' 'b'"},
        {{RValue(3.0), S("b"), RValue(1.0), S("a")}, false, "'b' 'a' 3 1"},
        // Equal values keep their order ascending and reverse it descending.
        {{RValue(1.0), RValue(1.000000001)}, true, "1 1.000000001"},
        {{RValue(1.0), RValue(1.000000001)}, false, "1.000000001 1"},
        {{S("B"), S("a"), S("ab"), S("A")}, true, "'A' 'B' 'a' 'ab'"},
        {{}, true, ""},
    };
    for (const Case& c : cases) {
        CDS_List l;
        for (const RValue& v : c.values) l.Add(v);
        l.Sort(c.ascend);
        EXPECT_EQ(Show(l), c.want);
    }
}

TEST(DSList, ShuffleDrawsEightSwapsPerValue) {
    CDS_List one;
    one.Add(S("x"));
    // With one value, Shuffle still advances Random_Seed sixteen times: eight swaps per value, two
    // draws per swap. An empty list draws nothing, so the seed stays put.
    Random_Seed = 5;
    one.Shuffle();
    uint32_t expect = 5;
    // Applies the step sixteen times from seed 5 to get the seed the shuffle must leave behind.
    for (int i = 0; i < 16; ++i) expect = expect * 134775813u + 1;
    EXPECT_EQ(Random_Seed, expect);
    EXPECT_EQ(Show(one), "'x'");
    CDS_List empty;
    empty.Shuffle();
    EXPECT_EQ(Random_Seed, expect);

    // The same draws as the generator gives: a first, then b, in [0, n).
    CDS_List l, want;
    for (int i = 0; i < 5; ++i) {
        l.Add(RValue(double(i)));
        want.Add(RValue(double(i)));
    }
    Random_Seed = 77;
    l.Shuffle();
    Random_Seed = 77;
    // Five values give forty swaps, each taking a and then b from Random_Below(5). Replaying these
    // swaps on want from the same seed must give exactly the shuffled order, so any change in the
    // draw count or draw order fails here.
    for (int k = 0; k < 40; ++k) {
        uint32_t a = Random_Below(5), b = Random_Below(5);
        want.i_val.Swap(a, b);
    }
    EXPECT_EQ(Show(l), Show(want));
}

TEST(DSMap, OrderedKeysAndNeighbours) {
    CDS_Map m;
    // Keys 5, 1 and 3 are added out of order, each with a value of ten times the key.
    for (double k : {5.0, 1.0, 3.0}) m.Add(RValue(k), RValue(k * 10));
    struct Case {
        RValue got;
        const char* want;
    };
    // FindNext and FindPrevious return the neighbouring key, not its value, and accept keys that
    // are not in the map: 3.5 lies between 3 and 5. With no neighbour, and for Find of a missing
    // key, the result is real 0.
    const Case cases[] = {
        {m.FindFirst(), "1"},
        {m.FindLast(), "5"},
        {m.FindNext(RValue(3.0)), "5"},
        {m.FindPrevious(RValue(3.0)), "1"},
        {m.FindPrevious(RValue(1.0)), "0"},
        {m.FindNext(RValue(5.0)), "0"},
        {m.FindNext(RValue(0.0)), "1"},
        {m.FindPrevious(RValue(9.0)), "5"},
        {m.FindNext(RValue(3.5)), "5"},
        {m.FindPrevious(RValue(3.5)), "3"},
        {m.Find(RValue(3.0)), "30"},
        {m.Find(RValue(4.0)), "0"},
        // Every real sorts before a string.
        {m.FindNext(RValue(9.0)), "0"},
        {m.FindPrevious(S("")), "5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(c.got), c.want);
    CDS_Map empty;
    // On an empty map every lookup gives real 0 and Exists is false.
    EXPECT_EQ(Show(empty.FindFirst()), "0");
    EXPECT_EQ(Show(empty.FindLast()), "0");
    EXPECT_EQ(Show(empty.FindPrevious(RValue(1.0))), "0");
    EXPECT_EQ(Show(empty.FindNext(RValue(1.0))), "0");
    EXPECT_FALSE(empty.Exists(RValue(0.0)));
}

TEST(DSMap, EqualKeysFirstAddedFirst) {
    CDS_Map m;
    m.Add(RValue(2.0), S("a"));
    m.Add(RValue(2.0), S("b"));
    // Equal keys stay side by side in the order added. Find, Replace and Delete each act on the
    // first of them, which is why "b" surfaces after the delete.
    EXPECT_EQ(Show(m.Find(RValue(2.0))), "'a'");
    m.Replace(RValue(2.0), S("c"));
    EXPECT_EQ(ShowKeys(m), "2:'c' 2:'b'");
    m.Delete(RValue(2.0));
    EXPECT_EQ(Show(m.Find(RValue(2.0))), "'b'");
    m.Replace(RValue(7.0), S("x"));  // a missing key adds nothing
    m.Delete(RValue(7.0));
    EXPECT_EQ(m.Size(), 1);
    // The real 1 and the text 1 are different keys; the real sorts first.
    m.Add(S("1"), S("text"));
    m.Add(RValue(1.0), S("real"));
    EXPECT_EQ(ShowKeys(m), "1:'real' 2:'b' '1':'text'");
    EXPECT_TRUE(m.Exists(S("1")));
    EXPECT_FALSE(m.Exists(S("2")));
}

TEST(DSMap, ManyKeysKeepSortedThroughTheBinarySearch) {
    // Keys added in a scrambled order, with repeats, across more than eight
    // entries so that both searches bisect before they scan.
    CDS_Map m;
    for (int i = 0; i < 200; ++i) {
        // Since 37 and 100 share no factor, each key 0..99 comes up exactly twice over the 200
        // adds, so sorted pair i has key i/2.
        int k = (i * 37) % 100;
        m.Add(RValue(double(k)), RValue(double(i)));
    }
    ASSERT_EQ(m.Size(), 200);
    const auto pairs = m.Pairs();
    for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first.val, double(i / 2));
    for (int k = 0; k < 100; ++k) {
        // The first pair of key k is the one added first: i = k * 73 mod 100
        // (73 is the inverse of 37 modulo 100).
        EXPECT_EQ(m.Find(RValue(double(k))).val, double((k * 73) % 100)) << k;
        // FindNext of k must give key k + 1, because the result is the key itself. Past 99 it
        // gives 0, and FindPrevious of 0 gives 0 likewise.
        EXPECT_EQ(m.FindNext(RValue(double(k))).val, k < 99 ? k + 1 : 0);
        EXPECT_EQ(m.FindPrevious(RValue(double(k))).val, k > 0 ? k - 1 : 0);
    }
    EXPECT_EQ(Show(m.FindNext(RValue(100.0))), "0");
    EXPECT_EQ(Show(m.FindPrevious(RValue(-1.0))), "0");
    // Each delete removes the first pair of its key, the one added at i = (k × 73) mod 100,
    // leaving the second at that i plus 100. For key 1, the pair from i = 73 goes and the pair
    // from i = 173 stays.
    for (int k = 0; k < 100; ++k) m.Delete(RValue(double(k)));
    EXPECT_EQ(m.Size(), 100);
    for (int k = 0; k < 100; ++k) EXPECT_EQ(m.Find(RValue(double(k))).val, double((k * 73) % 100 + 100));
}

TEST(DSMap, RandomAddsDeletesAndCopiesMatchASortedList) {
    // Pairs in a plain list kept sorted by hand: a new key goes after every
    // key not greater, a delete or replace takes the first equal key.
    std::vector<std::pair<RValue, RValue>> want;
    CDS_Map m;
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Multiplying the 32-bit state by n and keeping the top 32 bits scales it into [0, n)
        // without a modulo.
        return static_cast<uint32_t>((uint64_t(seed) * n) >> 32);
    };
    auto key = [&next]() {
        uint32_t k = next(40);
        return k < 30 ? RValue(double(k)) : RValue(std::string(1, char('a' + k - 30)));
    };
    for (int step = 0; step < 3000; ++step) {
        // what picks the action from [0, 10): 0..4 add, 5..7 delete, 8 replace, 9 copy out and
        // back. The key draw from 40 gives reals 0..29 and the texts "a".."j" for 30..39.
        const uint32_t what = next(10);
        RValue k = key();
        RValue v = RValue(double(step));
        if (what < 5) {
            // Walks back from the end past keys that compare greater, so a new key lands after
            // every equal key, the same place the map gives it.
            std::size_t p = want.size();
            while (p > 0 && DS_CompareValues(want[p - 1].first, k) > 0) --p;
            want.insert(want.begin() + p, {k, v});
            m.Add(k, v);
        } else if (what < 8) {
            // A missing key leaves the model unchanged, matching the map, where a delete of an
            // absent key removes nothing.
            for (std::size_t p = 0; p < want.size(); ++p)
                if (DS_CompareValues(want[p].first, k) == 0) {
                    want.erase(want.begin() + p);
                    break;
                }
            m.Delete(k);
        } else if (what < 9) {
            for (auto& pair : want)
                if (DS_CompareValues(pair.first, k) == 0) {
                    pair.second = v;
                    break;
                }
            m.Replace(k, v);
        } else {
            // Copying out, clearing and copying back must leave the pairs unchanged. On steps that
            // are multiples of 7, the copy's text form is also read back into m, and the checks
            // below require it to restore the same pairs in the same order.
            CDS_Map copy;
            copy.Assign(&m);
            m.Clear();
            m.Assign(&copy);
            if (step % 7 == 0) {
                ASSERT_TRUE(m.ReadFromString(copy.WriteToString()));
            }
        }
        ASSERT_EQ(m.Size(), int(want.size()));
        const auto pairs = m.Pairs();
        ASSERT_EQ(pairs.size(), want.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            ASSERT_EQ(DS_CompareValues(pairs[i].first, want[i].first), 0) << "step " << step << " index " << i;
            // Only val is compared, since every value here is a real: the step number that put it
            // there.
            ASSERT_EQ(pairs[i].second.val, want[i].second.val) << "step " << step << " index " << i;
        }
    }
}

TEST(DSPriority, MinMaxTiesAndOrder) {
    CDS_Priority p;
    // x gets priority 2; y and z both get 1.
    p.Add(S("x"), RValue(2.0));
    p.Add(S("y"), RValue(1.0));
    p.Add(S("z"), RValue(1.0));
    EXPECT_EQ(Show(p.FindMin()), "'y'");
    EXPECT_EQ(Show(p.FindMax()), "'x'");
    // Of the two entries with the least priority, the earlier one, y, goes first, and the last
    // entry moves into its slot.
    EXPECT_EQ(Show(p.DeleteMin()), "'y'");
    EXPECT_EQ(Show(p), "'x'@2 'z'@1");  // the last entry took the freed place
    EXPECT_EQ(Show(p.DeleteMin()), "'z'");
    EXPECT_EQ(Show(p.DeleteMin()), "'x'");
    // Every lookup or removal on an empty queue gives real 0.
    EXPECT_EQ(Show(p.DeleteMin()), "0");
    EXPECT_EQ(Show(p.FindMax()), "0");
    EXPECT_EQ(Show(p.DeleteMax()), "0");

    p.Add(RValue(1.0), RValue(3.0));
    // Priorities follow the same ordering as map keys, so the text "0" ranks above every real.
    p.Add(RValue(2.0), S("0"));
    EXPECT_EQ(Show(p.FindMax()), "2");  // a text priority beats every real
    p.Add(RValue(3.0), RValue(7.0));
    p.Add(RValue(1.0), RValue(9.0));
    EXPECT_EQ(Show(p.Find(RValue(1.0))), "3");  // the first entry holding it
    EXPECT_EQ(Show(p.Find(RValue(5.0))), "0");
    // Change and Delete act on the first entry holding the value, so only 1@3 becomes 1@-1. The
    // delete then takes that entry, and the last one, 1@9, moves into slot 0. A value that is not
    // present, such as 5, changes nothing.
    p.Change(RValue(1.0), RValue(-1.0));
    EXPECT_EQ(Show(p), "1@-1 2@'0' 3@7 1@9");
    p.Change(RValue(5.0), RValue(0.0));
    p.Delete(RValue(1.0));
    EXPECT_EQ(Show(p), "1@9 2@'0' 3@7");
    p.Delete(RValue(5.0));
    // The text priority is the greatest, so 2 is removed and 3@7 fills its slot.
    EXPECT_EQ(Show(p.DeleteMax()), "2");
    EXPECT_EQ(Show(p), "1@9 3@7");
    CDS_Priority copy;
    // Assign copies, so clearing p afterwards leaves copy's entries intact.
    copy.Assign(&p);
    p.Clear();
    EXPECT_EQ(Show(copy), "1@9 3@7");
    EXPECT_TRUE(p.Empty());
}

}  // namespace
