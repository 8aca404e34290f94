#pragma once
// The containers that scripts use: stacks, queues, lists, maps, priority
// queues and grids of values (reals and strings mixed), the rules they share
// (comparison within a settable precision, cell arithmetic, one value in a
// stream) and their text form.
//
// Every container stores values by copy. The stack, the queue and the
// priority queue keep their values in arrays that grow in steps of 16
// entries; entries beyond the used count may hold stale values that nothing
// reads (the queue's text form is the one place where the whole slot array
// shows). The list holds just its values.
//
// Text form: the upper-case hexadecimal spelling of a CStream that holds the
// container's kind number (101 stack, 201 queue, 301 list, 401 map, 501
// priority queue, 601 grid) and its content. WriteToString gives the empty text
// when the text would be longer than a string may be (Limit_String). ReadFromString gives false and
// leaves the container unchanged for a text of another kind and for a
// damaged one (not hexadecimal, truncated, a count that the remaining bytes
// cannot hold, negative counts, queue counters out of order, a value kind
// other than 0 or 1).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The comparison of two reals inside DS_CompareValues. NaN compares greater
// than every real, itself included, in either order.
inline int DS_CompareReals(double a, double b) {
    // Exactly equal numbers are equal under every tolerance (infinities included).
    if (a == b) return 0;
    double tol = DS_Precision;
    if (tol == 0) tol = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    if (std::fabs(a - b) <= tol) return 0;
    return a < b ? -1 : 1;
}
// Whether values compare equal (DS_CompareValues 0) to one given value; for
// scans, quicker than comparing each value in full.
class RValueMatch {
public:
    explicit RValueMatch(const RValue& want);
    bool operator()(const RValue& v) const { return operator()(v.kind, v.val, v.str); }
    bool operator()(int32_t kind, double val, const std::string& str) const {
        if ((kind == 0) != real_) return false;
        if (real_) return DS_CompareReals(val, want_.val) == 0;
        return ascii_ ? str == want_.str : TextsEqual(str);
    }

private:
    bool TextsEqual(const std::string& text) const;
    const RValue& want_;
    bool real_;
    bool ascii_;  // a text of ASCII only equals nothing but its own bytes
};
// to := from, every field. Quicker than assigning the record where the text
// is empty, as it is for most reals.
inline void DS_CopyValue(RValue& to, const RValue& from) {
    to.kind = from.kind;
    to.facts = from.facts;
    to.val = from.val;
    if (from.str.empty()) to.str.clear();
    else to.str = from.str;
}
// op 1 set, 2 add, 3 multiply; other ops do nothing. Add of two reals sums,
// of two strings appends (unless the result would pass the string limit:
// that is reported and the cell kept), of mixed kinds sets; multiply changes only a real
// cell by a real value. Set takes the value's kind and the field of that
// kind; the other field of the cell keeps what it held.
void DS_ApplyOperation(int op, RValue& cell, const RValue& value);
// kind (Integer), val (Real), str (String), always all three.
void DS_WriteValue(CStream& stream, const RValue& value);
void DS_WriteValue(CStream& stream, int32_t kind, double val, const std::string& str);
// The reverse; a kind other than 0 or 1 throws EReadError.
RValue DS_ReadValue(CStream& stream);

// Values by index. A real with nothing else to it (no text, nothing known,
// not NaN) is kept as its 8 bytes alone; any other value lies aside in full,
// its cell a NaN that holds the index of that record. A table of reals thus
// reads nothing but its cells. Every field of a value comes back as it was
// set.
class TDS_Values {
public:
    std::size_t size() const { return cells_.size(); }
    void push_back(const RValue& v) {
        cells_.push_back(0);
        Set(cells_.size() - 1, v);
    }
    void Set(std::size_t i, const RValue& v) {
        uint64_t& c = cells_[i];
        if (Boxed(c) || v.kind != 0 || v.facts != 0 || !v.str.empty() || std::isnan(v.val)) return SetAside(c, v);
        std::memcpy(&c, &v.val, sizeof c);
    }
    // out := value i, every field.
    void CopyTo(std::size_t i, RValue& out) const {
        const uint64_t c = cells_[i];
        if (!Boxed(c)) [[likely]] {
            out.kind = 0;
            std::memcpy(&out.val, &c, sizeof c);
            out.facts = 0;
            out.str.clear();
            return;
        }
        CopyAside(c, out);
    }
    RValue Get(std::size_t i) const {
        RValue v;
        CopyTo(i, v);
        return v;
    }
    const void* Address(std::size_t i) const { return &cells_[i]; }
    int32_t Kind(std::size_t i) const { return Boxed(cells_[i]) ? aside_[Index(cells_[i])].kind : 0; }
    double Number(std::size_t i) const {
        const uint64_t c = cells_[i];
        if (Boxed(c)) return aside_[Index(c)].val;
        double v;
        std::memcpy(&v, &c, sizeof v);
        return v;
    }
    const std::string& Text(std::size_t i) const {
        static const std::string empty;
        return Boxed(cells_[i]) ? aside_[Index(cells_[i])].str : empty;
    }
    bool Matches(std::size_t i, const RValueMatch& match) const { return match(Kind(i), Number(i), Text(i)); }
    // A value at i, the later ones moving up; the value at i gone, the later
    // ones moving down.
    void Insert(std::size_t i, const RValue& v) {
        cells_.insert(cells_.begin() + std::ptrdiff_t(i), 0);
        Set(i, v);
    }
    void Erase(std::size_t i) {
        Set(i, RValue());
        cells_.erase(cells_.begin() + std::ptrdiff_t(i));
    }
    void Swap(std::size_t i, std::size_t j) { std::swap(cells_[i], cells_[j]); }
    // n values, each := v (the values there were gone).
    void Fill(std::size_t n, const RValue& v) {
        clear();
        if (v.kind == 0 && v.facts == 0 && v.str.empty() && !std::isnan(v.val)) {
            uint64_t bits;
            std::memcpy(&bits, &v.val, sizeof bits);
            cells_.assign(n, bits);
            return;
        }
        cells_.assign(n, 0);
        for (std::size_t k = 0; k < n; ++k) Set(k, v);
    }
    // DS_ApplyOperation(op, value i, v). A real of nothing else changed by a
    // real stays in its cell.
    void Apply(std::size_t i, int op, const RValue& v) {
        uint64_t& c = cells_[i];
        if (!Boxed(c) && v.kind == 0 && op >= 1 && op <= 3) [[likely]] {
            double x;
            std::memcpy(&x, &c, sizeof x);
            x = op == 1 ? v.val : op == 2 ? x + v.val : x * v.val;
            if (!std::isnan(x)) [[likely]] {
                std::memcpy(&c, &x, sizeof c);
                return;
            }
        }
        ApplyAside(c, op, v);
    }
    // Value k := the value that was at order[k], for a permutation order.
    void Permute(const std::vector<int32_t>& order) {
        std::vector<uint64_t> cells(cells_.size());
        for (std::size_t k = 0; k < order.size(); ++k) cells[k] = cells_[static_cast<std::size_t>(order[k])];
        cells_ = std::move(cells);
    }
    void clear() {
        cells_.clear();
        aside_.clear();
        free_.clear();
    }

private:
    // A value kept aside, every field.
    struct RAside {
        int32_t kind = 0;
        uint32_t facts = 0;
        double val = 0;
        std::string str;
    };
    // A cell aside: the quiet NaN with the index of its record in the low
    // bits (a plain real is never NaN).
    static constexpr uint64_t kAside = 0x7FF8000000000000u;
    static bool Boxed(uint64_t c) { return (c & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u; }
    static std::size_t Index(uint64_t c) { return static_cast<std::size_t>(c & 0x0007FFFFFFFFFFFFu); }
    // The cell := v, through a record aside unless v is a plain real (the
    // cell's record freed then).
    void SetAside(uint64_t& c, const RValue& v);
    void ApplyAside(uint64_t& c, int op, const RValue& v);
    // CopyTo of a cell aside (out of line: it copies a text).
    [[gnu::noinline]] void CopyAside(uint64_t c, RValue& out) const;
    std::vector<uint64_t> cells_;
    std::vector<RAside> aside_;
    std::vector<uint32_t> free_;  // indexes of unused entries of aside_
};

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
    void Pop(RValue& out);  // real 0 when empty
    RValue Pop() {
        RValue v;
        Pop(v);
        return v;
    }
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
    void Dequeue(RValue& out);
    RValue Dequeue() {
        RValue v;
        Dequeue(v);
        return v;
    }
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
    // out := the value at ind, every field; false (out unchanged) outside.
    bool CopyValue(int ind, RValue& out) const {
        if (ind < 0 || ind >= i_numb) return false;
        i_val.CopyTo(static_cast<std::size_t>(ind), out);
        return true;
    }
    // The order of an insertion sort (each entry moves down while its left
    // neighbour compares greater, descending: does not compare greater), in
    // O(n log n): ascending keeps equal values in order, descending reverses
    // them; reals before strings ascending, after them descending.
    void Sort(bool ascend);
    // Size × 8 swaps of two entries drawn from the system's random generator.
    void Shuffle();
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    int32_t i_numb = 0;  // the count of values, the size of i_val
    TDS_Values i_val;
};

// An array whose insertions and deletions anywhere cost O(sqrt n): the
// entries sit in chunks of kChunk, every chunk full but the last, each
// chunk a ring. An insertion shifts the entries of one chunk and carries
// one entry from each later chunk into the next; a deletion the reverse.
// Entry i is entry i % kChunk of chunk i / kChunk. Until the first chunk is
// full it is a plain array of just the entries there are.
template <class T>
class TDS_Tiered {
public:
    std::size_t Size() const { return size_; }
    T& operator[](std::size_t i) {
        RChunk& c = chunks_[i >> kBits];
        return c.items[(c.head + i) & kMask];
    }
    const T& operator[](std::size_t i) const {
        const RChunk& c = chunks_[i >> kBits];
        return c.items[(c.head + i) & kMask];
    }
    void Insert(std::size_t at, const T& v) {
        if (Small()) {
            if (chunks_.empty()) chunks_.emplace_back();
            chunks_[0].items.insert(chunks_[0].items.begin() + std::ptrdiff_t(at), v);
            ++size_;
            return;
        }
        if ((size_ & kMask) == 0) chunks_.push_back(RChunk{std::vector<T>(kChunk)});
        const std::size_t target = at >> kBits;
        // Each later chunk takes the last entry of the one before at its front.
        for (std::size_t c = chunks_.size() - 1; c > target; --c) {
            RChunk &to = chunks_[c], &from = chunks_[c - 1];
            to.head = (to.head - 1) & kMask;
            to.items[to.head] = from.items[(from.head + kMask) & kMask];
        }
        // The chunk of `at` (short of its last entry, which moved on, if it
        // was full) opens a gap there, moving its shorter side.
        RChunk& c = chunks_[target];
        const std::size_t in = at & kMask;
        const std::size_t count = std::min<std::size_t>(size_ - (target << kBits), kChunk - 1);
        if (in < count / 2) {
            c.head = (c.head - 1) & kMask;
            ShiftDown(c, 0, in);
        } else {
            ShiftUp(c, in, count);
        }
        c.items[(c.head + in) & kMask] = v;
        ++size_;
    }
    void Erase(std::size_t at) {
        if (Small()) {
            chunks_[0].items.erase(chunks_[0].items.begin() + std::ptrdiff_t(at));
            if (--size_ == 0) chunks_.clear();
            return;
        }
        const std::size_t target = at >> kBits;
        RChunk& c = chunks_[target];
        const std::size_t in = at & kMask;
        const std::size_t count = std::min<std::size_t>(size_ - (target << kBits), kChunk);
        // Closed from its shorter side; a full chunk then takes an entry at its end.
        if (in < count / 2) {
            ShiftUp(c, 0, in);
            c.head = (c.head + 1) & kMask;
        } else if (in + 1 < count) {
            ShiftDown(c, in, count - 1);
        }
        // Each later chunk gives its first entry to the end of the one before.
        for (std::size_t n = target + 1; n < chunks_.size(); ++n) {
            RChunk &to = chunks_[n - 1], &from = chunks_[n];
            to.items[(to.head + kMask) & kMask] = from.items[from.head];
            from.head = (from.head + 1) & kMask;
        }
        if ((--size_ & kMask) == 0) chunks_.pop_back();
    }
    void PushBack(const T& v) {
        // Into a last chunk that is a ring with room: no entry moves.
        if (const std::size_t in = size_ & kMask; in != 0 && !Small()) {
            RChunk& c = chunks_.back();
            c.items[(c.head + in) & kMask] = v;
            ++size_;
            return;
        }
        Insert(size_, v);
    }

private:
    static constexpr std::size_t kBits = 10, kChunk = std::size_t(1) << kBits, kMask = kChunk - 1;
    struct RChunk {
        std::vector<T> items;  // kChunk entries, but in a first chunk still filling
        std::size_t head = 0;
    };
    // The entries at ring offsets lo .. hi - 1 of a chunk move one place up
    // (ShiftUp), or those at lo + 1 .. hi one place down (ShiftDown), in
    // runs that do not cross the end of the ring.
    static void ShiftUp(RChunk& c, std::size_t lo, std::size_t hi) {
        T* base = c.items.data();
        for (std::size_t k = hi; k > lo;) {
            const std::size_t d = (c.head + k) & kMask;
            if (d == 0) {
                base[0] = std::move(base[kMask]);
                --k;
                continue;
            }
            const std::size_t run = std::min(k - lo, d);
            std::move_backward(base + d - run, base + d, base + d + 1);
            k -= run;
        }
    }
    static void ShiftDown(RChunk& c, std::size_t lo, std::size_t hi) {
        T* base = c.items.data();
        for (std::size_t k = lo; k < hi;) {
            const std::size_t d = (c.head + k) & kMask;
            if (d == kMask) {
                base[kMask] = std::move(base[0]);
                ++k;
                continue;
            }
            const std::size_t run = std::min(hi - k, kMask - d);
            std::move(base + d + 1, base + d + 1 + run, base + d);
            k += run;
        }
    }
    // A first chunk still filling: a plain array, not yet a ring.
    bool Small() const { return chunks_.empty() || (chunks_.size() == 1 && chunks_[0].items.size() < kChunk); }
    std::vector<RChunk> chunks_;
    std::size_t size_ = 0;
};

// A growing array in blocks of a fixed number of entries: growing never
// moves the entries already there.
template <class T>
class TDS_Blocks {
public:
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return blocks_[i >> kBits][i & kMask]; }
    const T& operator[](std::size_t i) const { return blocks_[i >> kBits][i & kMask]; }
    void push_back(T&& v) {
        if ((size_ & kMask) == 0) blocks_.emplace_back().reserve(kBlock);
        blocks_.back().push_back(std::move(v));
        ++size_;
    }

private:
    static constexpr std::size_t kBits = 10, kBlock = std::size_t(1) << kBits, kMask = kBlock - 1;
    std::vector<std::vector<T>> blocks_;
    std::size_t size_ = 0;
};

// A table from numbers (by their bits) to entry numbers; NaN is never a key.
// Whole numbers from 0 up to a bound sit in a direct array, at their own
// index, while more than a quarter of that array is in use (4 bytes an
// index, so at most 16 a number, less than a hashed number takes); the
// other numbers in a hash table with linear probing whose slots hold the
// number's bits and the entry, so that a lookup reads nothing but the slots
// it probes. The bound is chosen anew each time the hash table fills, and
// when a whole number added to it makes the power of two above it more than
// a quarter full.
class TDS_NumberTable {
public:
    // The entry of the number, -1 when none.
    [[gnu::always_inline]] int32_t Find(double number) const {
        if (const std::size_t k = DirectIndex(number); k < direct_.size()) return direct_[k];
        return FindHashed(number);
    }
    // Whether the number lies within the direct array, entry := its entry then.
    [[gnu::always_inline]] bool FindDirect(double number, int32_t& entry) const {
        const std::size_t k = DirectIndex(number);
        if (k >= direct_.size()) return false;
        entry = direct_[k];
        return true;
    }
    // Find for a number outside the direct array.
    [[gnu::noinline]] int32_t FindHashed(double number) const {
        if (slots_.empty()) return -1;
        const uint64_t bits = Bits(number);
        for (std::size_t i = Home(bits); slots_[i].entry >= 0; i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].bits == bits) return slots_[i].entry;
        return -1;
    }
    // Adds the number or changes its entry.
    void Set(double number, int32_t entry) {
        std::size_t k = DirectIndex(number);
        if (k >= direct_.size() && 4 * (count_ + 1) > 3 * slots_.size()) {
            Rebuild(&number);
            k = DirectIndex(number);
        }
        if (k < direct_.size()) {
            if (direct_[k] < 0) ++directCount_, ++directBands_[Band(k)];
            direct_[k] = entry;
            return;
        }
        const uint64_t bits = Bits(number);
        std::size_t i = Home(bits);
        while (slots_[i].entry >= 0 && slots_[i].bits != bits) i = (i + 1) & (slots_.size() - 1);
        const bool added = slots_[i].entry < 0;
        slots_[i] = {bits, entry};
        if (!added) return;
        ++count_;
        if (k == SIZE_MAX) return;
        ++wholes_[Band(k)];
        // The numbers below the power of two above k, were they direct.
        const std::size_t span = std::max<std::size_t>(16, std::bit_ceil(k + 1));
        std::size_t inside = directCount_;
        for (std::size_t j = 0; j <= Band(span - 1); ++j) inside += wholes_[j];
        if (4 * inside > span) Rebuild(nullptr);
    }
    void Erase(double number) {
        if (const std::size_t k = DirectIndex(number); k < direct_.size()) {
            if (direct_[k] >= 0) --directCount_, --directBands_[Band(k)];
            direct_[k] = -1;
            return;
        }
        EraseHashed(number);
    }
    void Clear() {
        slots_.clear();
        direct_.clear();
        count_ = directCount_ = 0;
        std::fill(std::begin(wholes_), std::end(wholes_), 0);
        std::fill(std::begin(directBands_), std::end(directBands_), 0);
    }

private:
    struct RSlot {
        uint64_t bits = 0;
        int32_t entry = -1;  // -1: empty
    };
    // Erase for a number of the hash table.
    void EraseHashed(double number) {
        if (slots_.empty()) return;
        const std::size_t mask = slots_.size() - 1;
        const uint64_t bits = Bits(number);
        std::size_t i = Home(bits);
        while (!(slots_[i].entry >= 0 && slots_[i].bits == bits)) {
            if (slots_[i].entry < 0) return;
            i = (i + 1) & mask;
        }
        if (const std::size_t k = DirectIndex(number); k != SIZE_MAX) --wholes_[Band(k)];
        // Later keys of the same probe run move back into the gap.
        for (std::size_t j = (i + 1) & mask; slots_[j].entry >= 0; j = (j + 1) & mask) {
            const std::size_t home = Home(slots_[j].bits);
            if (i <= j ? (home > i && home <= j) : (home > i || home <= j)) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].entry = -1;
        --count_;
    }
    // The index of a whole number from 0 below 2^31 (-0 is 0), else past
    // every direct array.
    static std::size_t DirectIndex(double number) {
        // A whole number truncates to itself (NaN and reals out of range to
        // INT32_MIN, which is negative).
#if defined(__SSE2__)
        const int32_t k = _mm_cvttsd_si32(_mm_set_sd(number));
#else
        const int32_t k = number > -2147483649.0 && number < 2147483648.0 ? static_cast<int32_t>(number) : INT32_MIN;
#endif
        return k >= 0 && static_cast<double>(k) == number ? static_cast<std::size_t>(k) : SIZE_MAX;
    }
    // The band of a direct index: 0 for 0, j for [2^(j-1), 2^j).
    static std::size_t Band(std::size_t k) { return static_cast<std::size_t>(std::bit_width(k)); }
    // -0 and 0 are one number.
    static uint64_t Bits(double number) {
        uint64_t bits;
        const double n = number == 0 ? 0.0 : number;
        std::memcpy(&bits, &n, sizeof bits);
        return bits;
    }
    static double Number(uint64_t bits) {
        double n;
        std::memcpy(&n, &bits, sizeof n);
        return n;
    }
    // The product's top bits, which every bit of the number reaches (whole
    // numbers have their low bits all zero).
    std::size_t Home(uint64_t bits) const {
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> shift_) & (slots_.size() - 1);
    }
    // Every number anew, and `coming` (about to be set, unless null) counted
    // with them: the direct array as long as the greatest power of two of
    // which more than a quarter would be in use, and the least hash table that
    // holds the rest (and the one coming) within three quarters. Entries of
    // the direct array that stay inside it are not moved.
    void Rebuild(const double* coming) {
        // below[j]: the whole numbers in band j.
        std::size_t below[33];
        for (std::size_t j = 0; j < 33; ++j) below[j] = directBands_[j] + wholes_[j];
        if (coming)
            if (const std::size_t k = DirectIndex(*coming); k != SIZE_MAX) ++below[Band(k)];
        std::size_t size = 0, inside = 0;
        for (std::size_t j = 0, sum = 0; j < 32; ++j) {
            sum += below[j];
            const std::size_t span = std::size_t(1) << j;  // [0, span) holds sum numbers
            if (4 * sum > span) size = span, inside = sum;
        }
        if (size < 16) size = inside = 0;
        const std::size_t total = count_ + directCount_;
        std::size_t slots = 16;
        while (3 * slots < 4 * (total + 1 - inside)) slots *= 2;
        // A direct array that grows over numbers of a hash table large
        // enough (and not four times too large) takes just those numbers.
        if (size >= direct_.size() && slots <= slots_.size() && 4 * slots > slots_.size()) {
            const std::size_t old = direct_.size();
            direct_.resize(size, -1);
            // The numbers the array now covers: each sought, or the table
            // scanned when it is the shorter.
            std::vector<RSlot> moving;
            if (size - old < slots_.size()) {
                for (std::size_t k = old; k < size; ++k)
                    if (const int32_t e = FindHashed(static_cast<double>(k)); e >= 0)
                        moving.push_back({Bits(static_cast<double>(k)), e});
            } else {
                for (const RSlot& s : slots_)
                    if (s.entry >= 0 && DirectIndex(Number(s.bits)) < size) moving.push_back(s);
            }
            for (const RSlot& s : moving) {
                EraseHashed(Number(s.bits));
                Place(Number(s.bits), s.entry);
            }
            return;
        }
        std::vector<RSlot> hashed;
        hashed.reserve(count_);
        for (const RSlot& s : slots_)
            if (s.entry >= 0) hashed.push_back(s);
        for (std::size_t k = size; k < direct_.size(); ++k)
            if (direct_[k] >= 0) {
                hashed.push_back({Bits(static_cast<double>(k)), direct_[k]});
                --directCount_;
                --directBands_[Band(k)];
            }
        direct_.resize(size, -1);
        slots_.assign(slots, RSlot());
        shift_ = 64 - std::countr_zero(slots_.size());
        count_ = 0;
        std::fill(std::begin(wholes_), std::end(wholes_), 0);
        for (const RSlot& e : hashed) Place(Number(e.bits), e.entry);
    }
    // Set without rebuilding, where there is room.
    void Place(double number, int32_t entry) {
        if (const std::size_t k = DirectIndex(number); k < direct_.size()) {
            ++directCount_;
            ++directBands_[Band(k)];
            direct_[k] = entry;
            return;
        } else if (k != SIZE_MAX) {
            ++wholes_[Band(k)];
        }
        const uint64_t bits = Bits(number);
        std::size_t i = Home(bits);
        while (slots_[i].entry >= 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {bits, entry};
        ++count_;
    }
    std::vector<RSlot> slots_;
    std::vector<int32_t> direct_;
    std::size_t count_ = 0, directCount_ = 0;
    std::size_t wholes_[33] = {};       // the hash table's whole numbers below 2^31, by band
    std::size_t directBands_[33] = {};  // the direct array's numbers, by band
    int shift_ = 60;
};

// --- map: keys to values, sorted by key, equal keys allowed ---
// The pairs stand in key order in two parts: the reals, then the texts.
//
// The reals are an ordered array that FindIndexFirst and FindIndexLast
// bisect, exactly as written: a real within the tolerance of another is
// equal to it without being equal to its neighbours, so the array need not
// be in numeric order and what a search finds depends on where it looks.
// The array holds key numbers and slot numbers (the pairs stay in their
// slots: the keys in records, the values in TDS_Values cells), in chunks, so
// that an insertion or a deletion moves few of them.
// While the array is in numeric order, holds no two different numbers
// within the precision of each other and not both infinities under
// precision 0, every search finds the first pair of an exactly equal number
// wherever it looks: then a hash table by number gives that pair at once.
// While every real key is a whole number of at most 2^31 in size and the
// precision is below 1, no two different keys compare equal: a whole number
// is then found or missed by the hash table alone, and one added goes to a
// list of pairs not yet placed, which are put in order (stably, by number:
// where each one's search would have put it) when something needs the order.
//
// Texts compare exactly, so a search finds the same pair however it looks:
// they sit in a hash table by text, one entry per key with the pairs of
// that key in the order they were added, and the entries are put in key
// order only when a query needs that order (sorting the entries added since,
// merging them with the sorted ones).
//
// A text form whose keys are not in that layout (a text before a real,
// texts out of order) keeps the order it holds: then every pair stays in
// the ordered array, texts too, until the map is empty again.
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
    void Replace(const RValue& key, const RValue& val) {
        if (int32_t slot; QuickSlot(key, slot)) [[likely]] {
            if (slot >= 0) i_vals.Set(static_cast<std::size_t>(slot), val);
            return;
        }
        ReplaceSlow(key, val);
    }
    void Delete(const RValue& key);
    bool Exists(const RValue& key) const {
        if (int32_t slot; QuickSlot(key, slot)) [[likely]] {
            if (slot < 0) return false;
            // Scripts mostly read or change the value of a key they found.
            __builtin_prefetch(i_vals.Address(static_cast<std::size_t>(slot)));
            return true;
        }
        return ExistsSlow(key);
    }
    RValue Find(const RValue& key) const;  // the value, real 0 when missing
    // out := the value, every field; false (out unchanged) when missing.
    bool CopyValue(const RValue& key, RValue& out) const {
        if (int32_t slot; QuickSlot(key, slot)) [[likely]] {
            if (slot < 0) return false;
            i_vals.CopyTo(static_cast<std::size_t>(slot), out);
            return true;
        }
        return CopyValueSlow(key, out);
    }
    // out := the greatest key below key, the smallest above it, the least
    // key, the greatest (every field; real 0 when none).
    void FindPrevious(const RValue& key, RValue& out) const;
    void FindNext(const RValue& key, RValue& out) const;
    void FindFirst(RValue& out) const;
    void FindLast(RValue& out) const;
    // The same as results.
    RValue FindPrevious(const RValue& key) const {
        return Found([&](RValue& v) { FindPrevious(key, v); });
    }
    RValue FindNext(const RValue& key) const {
        return Found([&](RValue& v) { FindNext(key, v); });
    }
    RValue FindFirst() const {
        return Found([&](RValue& v) { FindFirst(v); });
    }
    RValue FindLast() const {
        return Found([&](RValue& v) { FindLast(v); });
    }
    std::string WriteToString() const;
    bool ReadFromString(std::string_view str);

    // Every pair (key, value) in key order.
    std::vector<std::pair<RValue, RValue>> Pairs() const;

private:
    template <class F>
    static RValue Found(F find) {
        RValue v;
        find(v);
        return v;
    }
    // out := the real v, every field.
    static void SetNumber(RValue& out, double v) {
        out.kind = 0;
        out.facts = 0;
        out.val = v;
        out.str.clear();
    }
    static void SetNone(RValue& out) { SetNumber(out, 0); }
    // Calls fn(key, value) for every pair in key order.
    template <class F>
    void ForEachPair(F fn) const;
    // Becomes the map of the pairs (keys[i], values[i]) in that order.
    void TakePairs(std::vector<RValue>&& keys, std::vector<RValue>&& values);

    struct RPair {
        RValue key, val;
    };
    // The pairs of one text key, the first added first.
    struct RText {
        RPair first;
        std::vector<RPair> more;
        std::string canon;  // the key as canonical UTF-8, when first.key.str is not
        uint64_t hash = 0;
        mutable int32_t pos = -1;  // place in i_sorted, -1 until the entry is sorted in
        bool ownCanon = false;
        bool dead = false;  // its last pair was deleted
        const std::string& Canon() const { return ownCanon ? canon : first.key.str; }
        const RPair& Last() const { return more.empty() ? first : more.back(); }
    };
    // A text key looked up: its canonical form and hash.
    struct RTextKey {
        std::string own;
        std::string_view canon;
        uint64_t hash;
        explicit RTextKey(const std::string& text);
        RTextKey(const RTextKey&) = delete;
        RTextKey& operator=(const RTextKey&) = delete;
    };

    // A place of the ordered array: the key's number and the pair's slot;
    // plain when the key is a real and nothing else (no text, nothing known),
    // so that the number alone gives it.
    struct RSpot {
        double number = 0;
        int32_t slot = 0;
        bool plain = false;
        static RSpot Of(const RValue& key, int32_t slot) {
            return {key.val, slot, key.kind == 0 && key.facts == 0 && key.str.empty()};
        }
    };
    int Ordered() const { return static_cast<int>(i_spots.Size()); }
    // Whether a number is whole and at most 2^31 in size.
    static bool Whole(double v) {
        return v >= -2147483648.0 && v <= 2147483648.0 && v == static_cast<double>(static_cast<int64_t>(v));
    }
    // Whether every real key is Whole, in numeric order, and the precision
    // below 1: then no two different real keys compare equal, nor a Whole
    // number and a different key.
    bool Distinct() const { return i_wholeInOrder && DS_Precision < 1; }
    // i_wholeInOrder made anew from what it sums up.
    void NoteWholeInOrder() { i_wholeInOrder = !i_mixed && i_numeric && i_fractions == 0; }
    // A whole number of a map of Distinct keys, found or missed by the table
    // by number alone: true, slot := the slot of its pair (-1 when missing).
    // False where the general search decides.
    [[gnu::always_inline]] bool QuickSlot(const RValue& key, int32_t& slot) const {
        if (key.kind != 0 || !Distinct()) return false;
        if (i_byNumber.FindDirect(key.val, slot)) return true;
        if (!Whole(key.val)) return false;
        slot = i_byNumber.FindHashed(key.val);
        return true;
    }
    void ReplaceSlow(const RValue& key, const RValue& val);
    bool ExistsSlow(const RValue& key) const;
    bool CopyValueSlow(const RValue& key, RValue& out) const;
    // Places the pairs not yet placed into the ordered array.
    void Settle() const;
    std::size_t OrderedSlot(int i) const { return static_cast<std::size_t>(i_spots[std::size_t(i)].slot); }
    const RValue& OrderedKey(int i) const { return i_keys[OrderedSlot(i)]; }
    // The same, read from the ordered array alone where the key is plain.
    void KeyAt(int i, RValue& out) const {
        const RSpot& s = i_spots[std::size_t(i)];
        if (!s.plain) return DS_CopyValue(out, i_keys[static_cast<std::size_t>(s.slot)]);
        SetNumber(out, s.number);
    }
    // key at ordered index i against key; an index past the ordered array
    // is a text, above every real.
    int CompareAt(int i, const RValue& key) const;
    // The first index in lo..hi whose key does not compare less than key,
    // -1 when none: a binary search down to a stretch of eight, then a scan.
    int FindIndexFirst(const RValue& key, int lo, int hi) const;
    // The last index in lo..hi whose key does not compare greater, -1 when none.
    int FindIndexLast(const RValue& key, int lo, int hi) const;
    // The ordered index holding a key equal to key (the first of them), -1 when none.
    int FindOrdered(const RValue& key) const;
    // Whether the real key is the one FindOrdered last sought (or the walk
    // last returned), with nothing changed since.
    bool Remembers(const RValue& key) const;
    // Remembers a real: the index FindOrdered gives for it and the index
    // FindIndexFirst gives.
    void RememberReal(double number, int at, int first) const;
    // The first and the last index of the run of equal numbers around p.
    int RunStart(int p) const;
    int RunEnd(int p) const;
    // The key at ordered index p, remembered for the next step of a walk
    // (towards p + step). A step forward comes to the first pair of a
    // number.
    void WalkTo(int p, int step, RValue& out) const;
    // The slot of the pair FindOrdered would find, -1 when none (for a key
    // that QuickSlot does not decide).
    int32_t SearchOrderedSlot(const RValue& key) const;
    // Whether the hash table by number answers as the searches do.
    // (Different Whole numbers never lie within a precision below 1.)
    bool NumbersAnswer() const { return Distinct() || CloseNumbersAnswer(); }
    bool CloseNumbersAnswer() const;  // NumbersAnswer but for Distinct
    // Whether a and b are different numbers that compare equal.
    static bool Close(double a, double b) { return a != b && DS_CompareReals(a, b) == 0; }
    void CountInfinity(double number, int by);
    // Keeps the numbers' state as the pair in `slot` with key number v comes
    // to ordered index `at`, or as the pair at `at` goes.
    void NoteInsert(int at, double v, int32_t slot);
    void NoteRemove(int at);
    // The numbers' state made anew from the ordered array.
    void RenewNumbers();
    // A slot holding the new pair, counted in i_numb.
    int32_t NewSlot(const RValue& key, const RValue& val);
    void InsertOrdered(int at, const RValue& key, const RValue& val);
    void RemoveOrdered(int at);
    // Whether a key is searched in the ordered array rather than the texts.
    bool InOrdered(const RValue& key) const { return key.kind == 0 || i_mixed; }

    int32_t FindText(const RTextKey& k) const;  // the live entry, -1 when none
    // The same for a key's text, through the last entry found (scripts look
    // a key up several times in a row: exists, find, replace).
    int32_t LookText(const std::string& text) const;
    void Rehash();
    void HashText(int32_t e);
    void UnhashText(int32_t e);
    void RemoveFirstText(int32_t e);
    void Compact();
    // Sorts the entries added since the last time into i_sorted.
    void SortTexts() const;
    int NextLive(int p) const;  // the first live place at or after p, i_sorted's size when none
    int PrevLive(int p) const;  // the last live place at or before p, -1 when none
    // The place of the first sorted entry whose key is not below (above, when
    // `above`) the given one.
    int TextPlace(const RTextKey& k, bool above) const;
    int32_t FirstText() const;  // the live entries of the least and the greatest key, -1 when none
    int32_t LastText() const;
    // Makes e, whose key is returned, the entry last looked up.
    const RValue& Remember(int32_t e, const RValue& key) const;
    // The key at index p of the whole order (p past the reals: the first text).
    void KeyAfterOrdered(int p, RValue& out) const;
    void LastKey(RValue& out) const;

    int32_t i_numb = 0;
    // Neither mixed nor out of numeric order, and every real key Whole.
    bool i_wholeInOrder = true;
    // The ordered array, and the keys and the values of its pairs by slot.
    mutable TDS_Tiered<RSpot> i_spots;
    mutable std::vector<RSpot> i_unplaced;  // real pairs not yet in i_spots, in the order added
    TDS_Blocks<RValue> i_keys;
    TDS_Values i_vals;
    std::vector<int32_t> i_free;
    bool i_mixed = false;  // texts in the ordered array as well (a text form out of layout)
    // The numbers of the ordered array: in numeric order (and no NaN) until
    // an insertion breaks that order; while it holds, the slot of the first
    // pair of each number by number, and the count of neighbouring
    // different numbers within the precision (known for i_closePrecision).
    bool i_numeric = true;
    TDS_NumberTable i_byNumber;
    mutable int32_t i_close = 0;
    mutable bool i_closeKnown = false;
    mutable double i_closePrecision = 0;
    int32_t i_minusInf = 0, i_plusInf = 0;
    int32_t i_fractions = 0;  // real keys that are not Whole
    // The texts.
    std::vector<RText> i_texts;
    std::vector<uint64_t> i_table;  // high half of the hash and entry + 1, linear probing; 0 empty
    int32_t i_liveTexts = 0;
    int32_t i_textPairs = 0;
    mutable std::vector<int32_t> i_sorted;                // entries in key order, dead ones until the next merge
    mutable std::vector<int32_t> i_pending;               // entries not yet in i_sorted
    mutable std::vector<int32_t> i_nextLive, i_prevLive;  // skips over dead places (path-compressed)
    mutable std::string i_lastText;                       // the text last looked up, and its entry
    mutable int32_t i_lastEntry = -1;
    // The real last looked up in the ordered array, the precision and the
    // count then, what FindOrdered found (kNoReal: nothing remembered) and
    // where FindIndexFirst landed.
    static constexpr int kNoReal = -2;
    mutable double i_lastReal = 0, i_lastRealPrecision = 0;
    mutable int32_t i_lastRealCount = 0;
    mutable int i_lastRealAt = kNoReal;
    mutable int i_lastRealFirst = -1;
};

template <class F>
void CDS_Map::ForEachPair(F fn) const {
    Settle();
    for (int i = 0; i < Ordered(); ++i) fn(OrderedKey(i), i_vals.Get(OrderedSlot(i)));
    SortTexts();
    for (int32_t e : i_sorted) {
        const RText& t = i_texts[static_cast<std::size_t>(e)];
        if (t.dead) continue;
        fn(t.first.key, t.first.val);
        for (const RPair& p : t.more) fn(p.key, p.val);
    }
}

// --- priority queue: values with priorities, unsorted ---
// The least and the greatest priority are what a scan of the entries finds:
// best so far replaced only by a strictly lower (higher) priority, so the
// lowest index wins among equal ones. Once the queue is long, a heap of the
// entries by priority (exactly: reals by number, then texts by their UTF-16
// order), equal priorities by entry, gives that entry at once wherever the
// scan's answer is the first of the entries exactly equal to the least
// (greatest) priority: whenever the nearest other real priority is not within
// the precision of it, no priority is NaN and not both infinities are there
// with precision 0 (they compare equal then). Anywhere else the scan runs.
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
    // A heap of entry numbers, the least (or the greatest) priority on top,
    // knowing where each entry stands so that any entry can leave it.
    struct RHeap {
        explicit RHeap(bool g) : greatest(g) {}
        bool greatest;
        bool built = false;          // made at its first query, kept from then on
        std::vector<int32_t> order;  // the heap
        std::vector<int32_t> place;  // by entry: its place in order
    };
    // The heaps and the real priorities there are, each with its count,
    // kept from the first query of a long queue on. A copy of the queue
    // starts without them.
    // The reals are kept from the first query that meets a priority that is
    // not whole, or a precision of 1 or more (before, no two different real
    // priorities compare equal), with the count of neighbouring ones that
    // differ but compare equal, known for closePrecision: while none are,
    // the top of a heap of reals is the answer.
    struct RIndex {
        RHeap least{false}, greatest{true};
        bool realsKept = false;
        std::map<double, int32_t> reals;  // NaN left out
        int32_t close = 0;
        bool closeKnown = false;
        double closePrecision = 0;
    };
    struct RIndexHolder {
        std::unique_ptr<RIndex> index;
        RIndexHolder() = default;
        RIndexHolder(const RIndexHolder&) {}
        RIndexHolder& operator=(const RIndexHolder&) {
            index.reset();
            return *this;
        }
    };

    int FindExtreme(int sign) const;
    // Whether no two neighbouring real priorities compare equal though they differ.
    bool NoneClose() const;
    // The entry FindMin (greatest: FindMax) answers, -1 when empty.
    int Extreme(bool greatest) const;
    void RemoveAt(int index);
    void Count(const RValue& priority, int by);  // NaN, infinities and fractions, and the index's reals
    void Up(RHeap& heap, std::size_t at) const;
    void Down(RHeap& heap, std::size_t at) const;
    void Push(RHeap& heap, int32_t entry) const;
    void Pull(RHeap& heap, int32_t entry) const;
    void Unindex(int32_t entry) const;  // before its priority changes or it goes
    void Reindex(int32_t entry) const;  // after
    // Entry `from` is entry `to` from now on (to < from, not in the heaps):
    // its priority stays, so it can only rise, past equal ones.
    void Renumber(int32_t from, int32_t to) const;

    int32_t i_nan = 0, i_minusInf = 0, i_plusInf = 0;
    int32_t i_fractions = 0;  // real priorities but NaN that are not whole or beyond 2^31
    mutable RIndexHolder i_index;
};

// --- grid: a two-dimensional array of values ---
// Cell (x, y) is column x, row y. Regions are two corners in any order,
// clipped to the grid; disks a centre and a radius (cells whose centre lies
// within the radius). Visits run column by column, x ascending, then y.
//
// A cell of a real with nothing else to it is 8 bytes; any other value lies
// aside (TDS_Values), so that the cells of a grid of numbers lie close
// together.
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
    // out := cell (x, y), every field, when the cell lies inside; false outside.
    bool CopyCell(int x, int y, RValue& out) const {
        if (x < 0 || x >= i_w || y < 0 || y >= i_h) return false;
        i_val.CopyTo(At(x, y), out);
        return true;
    }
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

    // The value of cell (x, y), which lies inside the grid; and the cell
    // := value, every field.
    RValue Cell(int x, int y) const {
        RValue v;
        CopyCell(x, y, v);
        return v;
    }
    void SetCell(int x, int y, const RValue& value) { i_val.Set(At(x, y), value); }

    int32_t i_w = 0;
    int32_t i_h = 0;
    TDS_Values i_val;  // column by column: cell (x, y) at x × i_h + y

    // The index of cell (x, y), which lies inside the grid.
    std::size_t At(int x, int y) const {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(i_h) + static_cast<std::size_t>(y);
    }
};
