#pragma once
// The containers that scripts use: stacks, queues, lists, maps, priority
// queues and grids of values (reals and strings mixed), the rules they share
// (comparison within a settable precision, cell arithmetic, one value in a
// stream) and their text form.
//
// Every container stores values by copy. Each class keeps its values in
// arrays that grow in steps of 16 entries; entries beyond the used count may
// hold stale values that nothing reads (the queue's text form is the one
// place where the whole slot array shows).
//
// Text form: the upper-case hexadecimal spelling of a CStream that holds the
// container's kind number (101 stack, 201 queue, 301 list, 401 map, 501
// priority queue, 601 grid) and its content. WriteToString gives the empty text
// when the text would be longer than a string may be (Limit_String). ReadFromString gives false and
// leaves the container unchanged for a text of another kind and for a
// damaged one (not hexadecimal, truncated, a count that the remaining bytes
// cannot hold, negative counts, queue counters out of order, a value kind
// other than 0 or 1).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/Code_Main.h"

class CStream;

// --- values ---

// The tolerance within which two reals count as equal in every container
// (initially 1e-8; never reset while the program runs).
extern double DS_Precision;
// DS_Precision := |x|.
void DS_SetPrecision(double x);
// Negative when a sorts before b, 0 when equal, positive when after. Reals
// are equal within DS_Precision (with precision 0: a relative tolerance of
// 1e-12, at least 1e-12); strings compare by UTF-16 code units; a real sorts
// before every string.
int DS_CompareValues(const RValue& a, const RValue& b);
// op 1 set, 2 add, 3 multiply; other ops do nothing. Add of two reals sums,
// of two strings appends (unless the result would pass the string limit:
// that is reported and the cell kept), of mixed kinds sets; multiply changes only a real
// cell by a real value. Set takes the value's kind and the field of that
// kind; the other field of the cell keeps what it held.
void DS_ApplyOperation(int op, RValue& cell, const RValue& value);
// kind (Integer), val (Real), str (String), always all three.
void DS_WriteValue(CStream& stream, const RValue& value);
// The reverse; a kind other than 0 or 1 throws EReadError.
RValue DS_ReadValue(CStream& stream);

// --- stack: last in, first out ---
class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack() = default;

    int Size() const { return i_numb; }
    bool Empty() const { return i_numb == 0; }
    // A copy of data (count and every entry); null clears.
    void Assign(const CDS_Stack* data);
    void Clear();
    void Push(const RValue& val);
    RValue Pop();  // real 0 when empty
    RValue Top();  // real 0 when empty
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    int32_t i_numb = 0;
    std::vector<RValue> i_val;  // bottom first; its size is the array length
};

// --- queue: first in, first out ---
class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue() = default;

    int Size() const { return i_first - i_last; }
    bool Empty() const { return i_first == i_last; }
    void Assign(const CDS_Queue* data);
    void Clear();
    void Enqueue(const RValue& val);
    // The oldest value (real 0 when empty). Afterwards, once more than 16
    // slots lie behind the oldest value and they are more than half of the
    // used slots, the live values move to the front of the slot array.
    RValue Dequeue();
    RValue Head();  // the oldest value
    RValue Tail();  // the newest value
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    int32_t i_first = 0;        // the next slot to write
    int32_t i_last = 0;         // the next slot to read
    std::vector<RValue> i_val;  // the slot array; live: [i_last, i_first)
};

// --- list: indexed, with insertion, search, sorting and shuffling ---
class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List() = default;

    int Size() const { return i_numb; }
    bool Empty() const { return i_numb == 0; }
    void Assign(const CDS_List* data);
    void Clear();
    void Add(const RValue& val);
    void Insert(int ind, const RValue& val);   // 0 <= ind <= Size, else nothing
    void Replace(int ind, const RValue& val);  // 0 <= ind < Size, else nothing
    void Delete(int ind);                      // 0 <= ind < Size, else nothing
    int Find(const RValue& val) const;         // lowest equal index, -1 when none
    RValue GetValue(int ind) const;            // real 0 outside
    // Insertion sort: ascending keeps equal values in order, descending
    // reverses them.
    void Sort(bool ascend);
    // Size × 8 swaps of two entries drawn from the system's random generator.
    void Shuffle();
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    int32_t i_numb = 0;
    std::vector<RValue> i_val;
};

// --- map: keys to values, sorted by key, equal keys allowed ---
// The pairs sit in slots that never move; i_order lists the slots in
// ascending key order (equal keys in the order they were added), so that an
// insertion or a deletion moves only the slot numbers above it.
class CDS_Map {
public:
    CDS_Map() = default;
    virtual ~CDS_Map() = default;

    int Size() const { return i_numb; }
    bool Empty() const { return i_numb == 0; }
    void Assign(const CDS_Map* data);
    void Clear();
    // Adds the pair after every key that compares equal.
    void Add(const RValue& key, const RValue& val);
    // The first of equal keys; nothing when the key is missing.
    void Replace(const RValue& key, const RValue& val);
    void Delete(const RValue& key);
    bool Exists(const RValue& key) const;
    RValue Find(const RValue& key) const;          // the value, real 0 when missing
    RValue FindPrevious(const RValue& key) const;  // greatest key below key
    RValue FindNext(const RValue& key) const;      // smallest key above key
    RValue FindFirst() const;
    RValue FindLast() const;
    // The first index in lo..hi whose key does not compare less than key,
    // -1 when none: a binary search down to a stretch of eight, then a scan.
    int FindIndexFirst(const RValue& key, int lo, int hi) const;
    // The last index in lo..hi whose key does not compare greater, -1 when none.
    int FindIndexLast(const RValue& key, int lo, int hi) const;
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    // The key and the value of the pair at index i of the key order.
    const RValue& Key(int i) const { return i_key[static_cast<std::size_t>(i_order[static_cast<std::size_t>(i)])]; }
    const RValue& Value(int i) const { return i_val[static_cast<std::size_t>(i_order[static_cast<std::size_t>(i)])]; }

    int32_t i_numb = 0;
    std::vector<RValue> i_key;     // the key of each slot
    std::vector<RValue> i_val;     // the value of each slot
    std::vector<int32_t> i_order;  // i_numb slots in key order
    std::vector<int32_t> i_free;   // slots of deleted pairs, taken again first
};

// --- priority queue: values with priorities, unsorted, searched linearly ---
class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority() = default;

    int Size() const { return i_numb; }
    bool Empty() const { return i_numb == 0; }
    void Assign(const CDS_Priority* data);
    void Clear();
    void Add(const RValue& val, const RValue& priority);
    void Change(const RValue& val, const RValue& priority);  // the first equal value
    RValue Find(const RValue& val) const;                    // its priority
    // Removes the first equal value; the last entry takes its place.
    void Delete(const RValue& val);
    // The value of lowest (highest) priority, the lowest index among equal
    // priorities; the delete forms remove it (the last entry takes its place).
    RValue DeleteMin();
    RValue FindMin() const;
    RValue DeleteMax();
    RValue FindMax() const;
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    int32_t i_numb = 0;
    std::vector<RValue> i_val;
    std::vector<RValue> i_priority;

private:
    int FindExtreme(int sign) const;
    void RemoveAt(int index);
};

// --- grid: a two-dimensional array of values ---
// Cell (x, y) is column x, row y. Regions are two corners in any order,
// clipped to the grid; disks a centre and a radius (cells whose centre lies
// within the radius). Visits run column by column, x ascending, then y.
class CDS_Grid {
public:
    // A negative size counts as 0. Every cell real 0.
    CDS_Grid(int w, int h);
    virtual ~CDS_Grid() = default;

    int Width() const { return i_w; }
    int Height() const { return i_h; }
    // A copy of data; null makes the grid 0 × 0.
    void Assign(const CDS_Grid* data);
    // Cells inside both sizes keep their values; new cells are real 0.
    void Resize(int w, int h);
    void Clear(const RValue& val);  // every cell := val

    void Cell_Operation(int op, int x, int y, const RValue& val);
    void Region_Operation(int op, int x1, int y1, int x2, int y2, const RValue& val);
    void Disk_Operation(int op, double x, double y, double r, const RValue& val);
    // Applies the region of `source` (which may be this grid) with its
    // top-left corner at (xpos, ypos), cut to this grid.
    void Grid_Operation(int op, const CDS_Grid& source, int x1, int y1, int x2, int y2, int xpos, int ypos);

    RValue Get_Cell(int x, int y) const;  // real 0 outside
    // Statistics over the real cells (strings skipped). Max starts at
    // -100000000, min at 100000000, sum at 0; the mean of no reals is 0.
    RValue Get_Sum(int x1, int y1, int x2, int y2) const;
    RValue Get_Max(int x1, int y1, int x2, int y2) const;
    RValue Get_Min(int x1, int y1, int x2, int y2) const;
    RValue Get_Mean(int x1, int y1, int x2, int y2) const;
    RValue Get_Disk_Sum(double x, double y, double r) const;
    RValue Get_Disk_Max(double x, double y, double r) const;
    RValue Get_Disk_Min(double x, double y, double r) const;
    RValue Get_Disk_Mean(double x, double y, double r) const;
    // 1 or 0; the x or y of the first equal cell in visiting order, 0 when none.
    RValue Value_Exists(int x1, int y1, int x2, int y2, const RValue& val) const;
    RValue Value_X(int x1, int y1, int x2, int y2, const RValue& val) const;
    RValue Value_Y(int x1, int y1, int x2, int y2, const RValue& val) const;
    RValue Value_Disk_Exists(double x, double y, double r, const RValue& val) const;
    RValue Value_Disk_X(double x, double y, double r, const RValue& val) const;
    RValue Value_Disk_Y(double x, double y, double r, const RValue& val) const;

    // w × h × 8 swaps of two cells drawn from the system's random generator.
    void Shuffle();
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    RValue& Cell(int x, int y) {
        return i_val[static_cast<std::size_t>(x) * static_cast<std::size_t>(i_h) + static_cast<std::size_t>(y)];
    }
    const RValue& Cell(int x, int y) const {
        return i_val[static_cast<std::size_t>(x) * static_cast<std::size_t>(i_h) + static_cast<std::size_t>(y)];
    }

    int32_t i_w = 0;
    int32_t i_h = 0;
    std::vector<RValue> i_val;  // column by column: cell (x, y) at x × i_h + y
};
