// The text form: the exact bytes (checked by an independent reader written
// with Python's struct), reading back, and damaged texts, which must leave
// the container as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Support_Stream.h"
#include "datastructures/Support_Data_Structures.h"
#include "tests/datastructures/DS_Test_Support.h"
#include "tests/support/Test_Run.h"

namespace {

// Shorthand for a value built from a text; it serves as key, priority, list entry and cell content
// below.
RValue S(const char* s) { return RValue(std::string(s)); }

// A value as the Python reader prints it.
std::string Describe(const RValue& v) {
    char num[64];
    // The %.17g format prints enough digits to tell any two doubles apart, so a stored 0.1 shows
    // as 0.10000000000000001 and a stale number is compared exactly.
    std::snprintf(num, sizeof num, "%.17g", v.val);
    std::string hex;
    for (unsigned char c : v.str) {
        static const char d[] = "0123456789ABCDEF";
        // Each byte becomes two upper-case hex digits, high half first: the UTF-8 letter C3 A9
        // gives "C3A9", and an empty text gives nothing.
        hex += d[c >> 4];
        hex += d[c & 15];
    }
    // For example, a real -1.25 carrying the stale text "old" is described as 0/-1.25/6F6C64.
    return std::to_string(v.kind) + "/" + num + "/" + hex;
}

// Only the first count entries are described, so a caller can pass an array that holds more slots
// than the container uses; head carries the kind name and the counts that the reader prints first.
std::string DescribeAll(std::string head, const std::vector<RValue>& values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) head += " " + Describe(values[i]);
    return head;
}

// One sample of every kind, with reals, texts (an accented one among them),
// a real that carries a stale text and a text that carries a stale number.
struct Samples {
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Map map;
    CDS_Priority priority;
    // Two columns and three rows, the width and height that the read-back test expects after
    // reading this grid's text into a 5 by 5 grid.
    CDS_Grid grid{2, 3};

    Samples() {
        // A real whose text field still holds "old": the text form must carry both fields, not
        // just the one its kind uses.
        RValue staleText(-1.25);
        staleText.str = "old";
        RValue staleNumber = S("new");
        staleNumber.val = 6.5;
        stack.Push(RValue(2.5));
        stack.Push(S("\xC3\xA9"));
        stack.Push(staleText);
        for (double v : {1.0, 2.0, 3.0}) queue.Enqueue(RValue(v));
        // Three enqueues and one dequeue leave the counters at 3 and 1 (size 3 - 1 = 2), while the
        // dequeued 1 stays in its slot and is still written.
        queue.Dequeue();
        list.Add(S("ab"));
        list.Add(RValue(1e300));
        list.Add(staleNumber);
        list.Add(S(""));
        map.Add(S("k"), RValue(1.0));
        map.Add(RValue(-3.0), S("minus"));
        map.Add(RValue(0.1), RValue(0.2));
        priority.Add(S("x"), RValue(2.0));
        // A text priority; FindMax later returns "y", so the text "p" ranks above the real 2.0.
        priority.Add(S("y"), S("p"));
        grid.SetCell(1, 2, S("corner"));
        // Negative zero, so the sign bit has to survive writing and reading.
        grid.SetCell(0, 1, RValue(-0.0));
        grid.SetCell(1, 0, staleText);
    }

    std::vector<std::string> Texts() const {
        return {stack.WriteToString(), queue.WriteToString(),    list.WriteToString(),
                map.WriteToString(),   priority.WriteToString(), grid.WriteToString()};
    }
    // What the independent reader must see, built from the fields.
    std::vector<std::string> Expected() const {
        std::vector<RValue> mapAll, prioAll = priority.i_priority;
        // Keys first, then values, both in Pairs order: the same two-array layout the map's text
        // uses.
        for (const auto& pair : map.Pairs()) mapAll.push_back(pair.first);
        for (const auto& pair : map.Pairs()) mapAll.push_back(pair.second);
        std::vector<RValue> gridAll;
        // Cells column by column, x outside and y inside, so a 2 by 3 grid gives (0,0), (0,1),
        // (0,2), (1,0) and so on.
        for (int x = 0; x < grid.Width(); ++x)
            for (int y = 0; y < grid.Height(); ++y) gridAll.push_back(grid.Cell(x, y));
        std::vector<RValue> listAll;
        for (int i = 0; i < list.Size(); ++i) listAll.push_back(list.GetValue(i));
        // The priority arrays may hold more slots than entries, so only the first Size()
        // priorities are kept before the values are appended.
        prioAll.resize(priority.Size());
        prioAll.insert(prioAll.end(), priority.i_val.begin(), priority.i_val.begin() + priority.Size());
        // The queue line describes every slot of its array, not just the live entries, because its
        // text writes all of them.
        return {
            DescribeAll("stack " + std::to_string(stack.Size()), stack.i_val, stack.Size()),
            DescribeAll("queue 3 1 16", queue.i_val, queue.i_val.size()),
            DescribeAll("list " + std::to_string(list.Size()), listAll, listAll.size()),
            DescribeAll("map 3", mapAll, mapAll.size()),
            DescribeAll("priority 2", prioAll, prioAll.size()),
            DescribeAll("grid 2 3", gridAll, gridAll.size()),
        };
    }
};

// Integers are four little-endian bytes: 65000000 is 101, the stack's kind number, followed by a
// count of 0; a value is its kind, an eight-byte real and a text length followed by the text's
// bytes.
TEST(DSText, ExamplesSpellTheseBytes) {
    CDS_Stack empty;
    EXPECT_EQ(empty.WriteToString(), "6500000000000000");
    CDS_Stack one;
    one.Push(RValue(2.5));
    EXPECT_EQ(one.WriteToString(), "650000000100000000000000000000000000044000000000");
    CDS_List list;
    list.Add(S("ab"));
    EXPECT_EQ(list.WriteToString(), "2D01000001000000010000000000000000000000020000006162");
    CDS_Grid grid(1, 1);
    EXPECT_EQ(grid.WriteToString(), "59020000010000000100000000000000000000000000000000000000");
    // An empty list and an empty stack differ only in the kind number.
    EXPECT_EQ(CDS_List().WriteToString(), "2D01000000000000");
    // The accented letter stores its UTF-8 byte count, 2.
    CDS_Stack accent;
    accent.Push(S("\xC3\xA9"));
    // The offset skips the header (16 digits for kind and count), the value's kind (8) and its
    // real (16), leaving the length 2 and the bytes C3A9.
    EXPECT_EQ(accent.WriteToString().substr(16 + 8 + 16, 12), "02000000C3A9");
}

TEST(DSText, AnIndependentReaderSeesEveryField) {
    Samples s;
    std::filesystem::path dir = testrun::ScratchDir("ds_text_reader");
    std::filesystem::path file = dir / "texts.txt";
    {
        std::ofstream out(file);
        for (const std::string& t : s.Texts()) out << t << "\n";
    }
    std::vector<std::string> got;
    // RunPython gives false when python3 is missing or the reader exits with an error.
    ASSERT_TRUE(dstest::RunPython("ds_text_reader.py", file, got));
    std::vector<std::string> want = s.Expected();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
    // The queue keeps the dequeued value and all 16 slots.
    EXPECT_NE(got[1].find("queue 3 1 16 0/1/"), std::string::npos);
}

TEST(DSText, EveryKindReadsBackWhatItWrote) {
    Samples s;
    Samples fresh;
    std::vector<std::string> texts = s.Texts();
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_List list;
    CDS_Map map;
    CDS_Priority priority;
    // The grid starts at 5 by 5 so that reading must replace its size, not just its cells.
    CDS_Grid grid(5, 5);
    EXPECT_TRUE(stack.ReadFromString(texts[0]));
    EXPECT_TRUE(queue.ReadFromString(texts[1]));
    EXPECT_TRUE(list.ReadFromString(texts[2]));
    EXPECT_TRUE(map.ReadFromString(texts[3]));
    EXPECT_TRUE(priority.ReadFromString(texts[4]));
    EXPECT_TRUE(grid.ReadFromString(texts[5]));
    EXPECT_EQ(stack.WriteToString(), texts[0]);
    EXPECT_EQ(queue.WriteToString(), texts[1]);
    EXPECT_EQ(list.WriteToString(), texts[2]);
    EXPECT_EQ(map.WriteToString(), texts[3]);
    EXPECT_EQ(priority.WriteToString(), texts[4]);
    EXPECT_EQ(grid.WriteToString(), texts[5]);
    // Arrays are sized exactly to the text.
    EXPECT_EQ(stack.i_val.size(), 3u);
    // The queue keeps all 16 slots it was written with, not just its two live entries.
    EXPECT_EQ(queue.i_val.size(), 16u);
    // The head is 2 because 1 was dequeued before writing.
    EXPECT_EQ(queue.Head().val, 2);
    EXPECT_EQ(queue.Dequeue().val, 2);
    EXPECT_EQ(Describe(stack.Pop()), "0/-1.25/6F6C64");
    EXPECT_EQ(stack.Pop().str, "\xC3\xA9");
    EXPECT_EQ(map.Find(S("k")).val, 1);
    EXPECT_EQ(map.FindFirst().val, -3);
    EXPECT_EQ(priority.FindMax().str, "y");
    EXPECT_EQ(grid.Width(), 2);
    EXPECT_EQ(grid.Height(), 3);
    EXPECT_EQ(grid.Get_Cell(1, 2).str, "corner");
    // Lower-case digits read the same; a final unpaired character is ignored.
    std::string lower = texts[2];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CDS_List fromLower;
    // The trailing "7" has no partner digit and is ignored, so the result must equal the original
    // text.
    EXPECT_TRUE(fromLower.ReadFromString(lower + "7"));
    EXPECT_EQ(fromLower.WriteToString(), texts[2]);
    // A text of another kind changes nothing.
    EXPECT_FALSE(stack.ReadFromString(texts[2]));
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_FALSE(grid.ReadFromString(CDS_Stack().WriteToString()));
    EXPECT_EQ(grid.WriteToString(), texts[5]);
}

// A text built from integers and values, for hand-made damaged content.
std::string Text(const std::function<void(CStream&)>& fill) {
    // The fill function writes raw integers and values, so counts and kinds can be set to
    // anything; ConvertToString gives the hex text.
    CStream s;
    fill(s);
    return s.ConvertToString();
}

TEST(DSText, DamagedTextsLeaveTheContainerAsItWas) {
    Samples s;
    std::vector<std::string> texts = s.Texts();
    // The one value that follows the counts in the hand-made texts: a real 1.0.
    auto value = [](CStream& st) { DS_WriteValue(st, RValue(1.0)); };
    // One reader per kind over a container that holds the sample.
    struct Kind {
        std::function<bool(std::string_view)> read;
        std::function<std::string()> write;
    };
    // Reads go into target, while texts stays the sample's own unchanged text.
    Samples target;
    std::vector<Kind> kinds = {
        {[&](std::string_view t) { return target.stack.ReadFromString(t); },
         [&] { return target.stack.WriteToString(); }},
        {[&](std::string_view t) { return target.queue.ReadFromString(t); },
         [&] { return target.queue.WriteToString(); }},
        {[&](std::string_view t) { return target.list.ReadFromString(t); },
         [&] { return target.list.WriteToString(); }},
        {[&](std::string_view t) { return target.map.ReadFromString(t); }, [&] { return target.map.WriteToString(); }},
        {[&](std::string_view t) { return target.priority.ReadFromString(t); },
         [&] { return target.priority.WriteToString(); }},
        {[&](std::string_view t) { return target.grid.ReadFromString(t); },
         [&] { return target.grid.WriteToString(); }},
    };
    // The kind numbers, in the same order as kinds and texts.
    const int32_t numbers[] = {101, 201, 301, 401, 501, 601};
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string before = kinds[k].write();
        // Empty, not hexadecimal, a single digit, and an integer cut short.
        std::vector<std::string> damaged = {"", "zz", "6", "650000"};
        // Every truncation at a byte boundary.
        for (std::size_t n = 0; n + 2 <= texts[k].size(); n += 2) damaged.push_back(texts[k].substr(0, n));
        // A bad digit at every position.
        for (std::size_t i = 0; i < texts[k].size(); i += 7) {
            std::string t = texts[k];
            // Every seventh position gets 'G', which is not a hex digit.
            t[i] = 'G';
            damaged.push_back(t);
        }
        const int32_t kind = numbers[k];
        // Counts far beyond the text, negative counts, a value of kind 7.
        for (int32_t n : {-1, 1 << 30, INT32_MAX, INT32_MIN}) {
            damaged.push_back(Text([&](CStream& st) {
                st.WriteInteger(kind);
                // The queue's two counters and the grid's width come before the count, so the
                // count falls where each reader expects its array length or height.
                if (kind == 201) {
                    st.WriteInteger(0);
                    st.WriteInteger(0);
                }
                if (kind == 601) st.WriteInteger(1);
                st.WriteInteger(n);
                value(st);
            }));
            if (kind == 601)
                damaged.push_back(Text([&](CStream& st) {
                    st.WriteInteger(kind);
                    st.WriteInteger(n);
                    st.WriteInteger(n);
                    value(st);
                }));
        }
        // A count of 1 followed by a value of kind 7, which is neither the real kind 0 nor the
        // text kind 1.
        damaged.push_back(Text([&](CStream& st) {
            st.WriteInteger(kind);
            if (kind == 201) {
                st.WriteInteger(1);
                st.WriteInteger(0);
            }
            if (kind == 601) st.WriteInteger(1);
            st.WriteInteger(1);
            st.WriteInteger(7);
            st.WriteReal(0);
            st.WriteString("");
            value(st);
        }));
        for (const std::string& t : damaged) {
            EXPECT_FALSE(kinds[k].read(t)) << "kind " << kind << " text " << t;
            // A failed read must leave the written text byte for byte as it was.
            EXPECT_EQ(kinds[k].write(), before) << "kind " << kind << " text " << t;
        }
    }
    // Queue counters that do not fit the slot array.
    struct Counters {
        int32_t first, last, slots;
        bool ok;
    };
    // Cases, as first, last, slots: last above first; 5 - 0 entries in 4 slots; a negative last;
    // an empty queue; no slots at all; and 3 entries in 4 slots.
    for (Counters c : {Counters{1, 2, 4, false}, Counters{5, 0, 4, false}, Counters{2, -1, 4, false},
                       Counters{4, 4, 4, true}, Counters{0, 0, 0, true}, Counters{3, 0, 4, true}}) {
        std::string t = Text([&](CStream& st) {
            st.WriteInteger(201);
            st.WriteInteger(c.first);
            st.WriteInteger(c.last);
            st.WriteInteger(c.slots);
            for (int i = 0; i < c.slots; ++i) DS_WriteValue(st, RValue(double(i)));
        });
        CDS_Queue q;
        q.Enqueue(S("keep"));
        EXPECT_EQ(q.ReadFromString(t), c.ok) << c.first << " " << c.last << " " << c.slots;
        if (c.ok) {
            EXPECT_EQ(q.Size(), c.first - c.last);
            // Size 3 in 4 slots, or 0 in none, so this enqueue has to make room beyond the array
            // that was read.
            q.Enqueue(RValue(9.0));  // grows past the read slot array
            EXPECT_EQ(q.Tail().val, 9);
        } else {
            // A rejected read keeps the single entry enqueued before it.
            EXPECT_EQ(q.Head().str, "keep");
        }
    }
    // A string count beyond the text.
    std::string longString = Text([](CStream& st) {
        st.WriteInteger(301);
        st.WriteInteger(1);
        st.WriteInteger(1);
        st.WriteReal(0);
        // A text length of 1000, followed by only eight bytes.
        st.WriteInteger(1000);
        st.WriteInteger(0);
        st.WriteInteger(0);
    });
    CDS_List l;
    EXPECT_FALSE(l.ReadFromString(longString));
    // A grid of many columns with no rows takes no cells.
    CDS_Grid g(1, 1);
    EXPECT_TRUE(g.ReadFromString(Text([](CStream& st) {
        st.WriteInteger(601);
        // INT32_MAX columns and 0 rows means no cells, so the read succeeds.
        st.WriteInteger(INT32_MAX);
        st.WriteInteger(0);
    })));
    EXPECT_EQ(g.Width(), INT32_MAX);
    // A sum over every column of a grid without rows is 0.
    EXPECT_EQ(g.Get_Sum(0, 0, INT32_MAX, INT32_MAX).val, 0);
    g.Resize(2, 2);
    EXPECT_EQ(g.Width(), 2);
}

}  // namespace

namespace {

// Random hexadecimal digits changed in written texts: every read either
// fails and leaves the container as it was, or gives a container that works
// and whose own text reads back to the same content.
template <class T>
bool ReadUse(T& c, const std::string& t, std::string& after) {
    // The text is taken after the read whether it succeeded or not; the copy then has to read that
    // text back to the same bytes.
    bool ok = c.ReadFromString(t);
    after = c.WriteToString();
    T again = c;
    EXPECT_TRUE(again.ReadFromString(after));
    EXPECT_EQ(again.WriteToString(), after);
    return ok;
}

TEST(DSText, MutatedTextsNeverBreakAContainer) {
    Samples s;
    std::vector<std::string> texts = s.Texts();
    uint32_t seed = 12345;
    // The same generator as RDraw, with its own seed.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint32_t>((uint64_t(seed) * n) >> 32);
    };
    const char* digits = "0123456789ABCDEF";
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t k = round % texts.size();
        std::string t = texts[k];
        // One to three digits are replaced at random positions by random hex digits.
        for (uint32_t m = next(3) + 1; m > 0; --m) t[next(uint32_t(t.size()))] = digits[next(16)];
        // One text in four is also cut to a shorter random length.
        if (next(4) == 0) t.resize(next(uint32_t(t.size())));
        Samples target;
        // A fresh Samples is built the same way as s, so before equals the unmutated text.
        const std::string before = target.Texts()[k];
        bool ok = false;
        std::string after;
        // After each read, a few operations are run on the container; their results are not
        // checked, only that the container can be used.
        switch (k) {
        case 0:
            ok = ReadUse(target.stack, t, after);
            target.stack.Push(RValue(1.0));
            target.stack.Pop();
            target.stack.Top();
            break;
        case 1:
            ok = ReadUse(target.queue, t, after);
            target.queue.Head();
            target.queue.Tail();
            target.queue.Dequeue();
            target.queue.Enqueue(RValue(1.0));
            break;
        case 2:
            ok = ReadUse(target.list, t, after);
            target.list.Find(S("x"));
            target.list.Sort(true);
            target.list.Insert(1, RValue(2.0));
            target.list.Delete(0);
            break;
        case 3:
            ok = ReadUse(target.map, t, after);
            target.map.Find(S("k"));
            target.map.FindNext(RValue(0.0));
            target.map.FindPrevious(RValue(0.0));
            target.map.Add(RValue(5.0), RValue(5.0));
            target.map.Delete(RValue(5.0));
            break;
        case 4:
            ok = ReadUse(target.priority, t, after);
            target.priority.FindMin();
            target.priority.DeleteMax();
            break;
        default:
            ok = ReadUse(target.grid, t, after);
            target.grid.Get_Sum(0, 0, 100, 100);
            target.grid.Value_Disk_Exists(1, 1, 2, S("corner"));
            target.grid.Grid_Operation(2, target.grid, 0, 0, 3, 3, 1, 1);
            target.grid.Resize(3, 2);
            break;
        }
        if (ok) ++accepted;
        else EXPECT_EQ(after, before) << "kind " << k << " text " << t;
    }
    // Many mutations only change bytes inside reals or texts and still parse, so the successful
    // path is exercised too.
    EXPECT_GT(accepted, 100);
}

}  // namespace
