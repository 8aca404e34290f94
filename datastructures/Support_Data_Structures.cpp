/*
 * Implements the shared value rules (tolerant comparison, cell arithmetic, one value in a stream),
 * the boxed storage of TDS_Values, and the stack, queue, list and priority queue operations. The
 * stack, the queue and the priority queue write into slot arrays that Grow enlarges past their
 * counts, while the list passes its work to TDS_Values. The priority queue answers its least and
 * greatest by a linear scan until it holds 64 entries; after that it builds a least heap and a
 * greatest heap lazily and keeps them in step on Add, Change and RemoveAt. Count keeps tallies of
 * NaN, infinite and fractional priorities on those same calls, and Extreme uses them to decide
 * when a heap top could differ from the scan's answer. The index is discarded once fewer than 16
 * entries remain.
 */
#include "datastructures/Support_Data_Structures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/Support_Limits.h"
#include "core/Support_Stream.h"
#include "core/Support_Text.h"
#include "core/Support_Various.h"

// --- values ---

double DS_Precision = 1e-8;

// A negative argument sets the same tolerance as its magnitude, so -0.01 and 0.01 act alike.
void DS_SetPrecision(double x) { DS_Precision = std::fabs(x); }

int DS_CompareValues(const RValue& a, const RValue& b) {
    if (a.kind == 0 && b.kind == 0) return DS_CompareReals(a.val, b.val);
    // Any nonzero kind is treated as text here, not only kind 1.
    if (a.kind != 0 && b.kind != 0) return String_CompareUtf16(a.str, b.str);
    // Mixed kinds give a fixed order: a real against a text gives -1, a text against a real gives
    // 1.
    return a.kind == 0 ? -1 : 1;
}

// Whether the wanted text is pure ASCII is worked out once here, so each value in a scan can be
// compared by its bytes rather than by UTF-16.
RValueMatch::RValueMatch(const RValue& want)
    : want_(want), real_(want.kind == 0),
      ascii_(
          std::all_of(want.str.begin(), want.str.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {}

bool RValueMatch::TextsEqual(const std::string& text) const { return String_CompareUtf16(text, want_.str) == 0; }

namespace {

void SetCell(RValue& cell, const RValue& value) {
    cell.kind = value.kind;
    // For a real only val is written: the cell's facts and str keep what they held.
    if (value.kind == 0) {
        cell.val = value.val;
    } else {
        cell.facts = value.facts;
        cell.str = value.str;
    }
}

}  // namespace

void DS_ApplyOperation(int op, RValue& cell, const RValue& value) {
    switch (op) {
    case 1: SetCell(cell, value); break;
    case 2:
        if (cell.kind == 0 && value.kind == 0) cell.val += value.val;
        else if (cell.kind == 1 && value.kind == 1) {
            // The combined length is checked before anything changes, so a refused append leaves
            // both the facts and the text untouched.
            if (Limit_Check(Limit_String, static_cast<int64_t>(cell.str.size() + value.str.size()))) {
                // The facts are computed before str grows, because Text_ConcatFacts must see the
                // cell's old text.
                cell.facts = Text_ConcatFacts(cell.str, cell.facts, value.str, value.facts);
                cell.str += value.str;
            }
        } else SetCell(cell, value);
        break;
    case 3:
        // A multiply where either side is a text leaves the cell unchanged.
        if (cell.kind == 0 && value.kind == 0) cell.val *= value.val;
        break;
    default: break;
    }
}

// All three fields are written whatever the kind, so the stream form has a fixed shape.
void DS_WriteValue(CStream& stream, const RValue& value) { DS_WriteValue(stream, value.kind, value.val, value.str); }

void DS_WriteValue(CStream& stream, int32_t kind, double val, const std::string& str) {
    stream.WriteInteger(kind);
    stream.WriteReal(val);
    stream.WriteString(str);
}

RValue DS_ReadValue(CStream& stream) {
    RValue v;
    v.kind = stream.ReadInteger();
    // The kind is checked before the other fields are read. facts is not part of the stream, so it
    // keeps the value that RValue gives by default.
    if (v.kind != 0 && v.kind != 1) throw EReadError();
    v.val = stream.ReadReal();
    v.str = stream.ReadString();
    return v;
}

void TDS_Values::SetAside(uint64_t& c, const RValue& v) {
    // NaN is never plain, because a NaN bit pattern in a cell is how a boxed record is marked; a
    // raw NaN would be mistaken for a record index.
    const bool plain = v.kind == 0 && v.facts == 0 && v.str.empty() && !std::isnan(v.val);
    if (Boxed(c)) {
        const std::size_t at = Index(c);
        if (!plain) {
            // A boxed cell that still needs a record is overwritten in place; its index stays the
            // same.
            RAside& a = aside_[at];
            a.kind = v.kind;
            a.facts = v.facts;
            a.val = v.val;
            a.str = v.str;
            return;
        }
        // The record is reset before it is freed, which drops its text, and the cell then takes
        // raw bits at the end.
        aside_[at] = RAside();
        free_.push_back(static_cast<uint32_t>(at));
    } else if (!plain) {
        std::size_t at;
        // Freed records are reused before aside_ grows, so a cell that keeps switching between
        // boxed and plain does not make the table grow.
        if (!free_.empty()) {
            at = free_.back();
            free_.pop_back();
        } else {
            at = aside_.size();
            aside_.emplace_back();
        }
        RAside& a = aside_[at];
        a.kind = v.kind;
        a.facts = v.facts;
        a.val = v.val;
        a.str = v.str;
        // The cell becomes the quiet NaN carrying the record index in its low bits, which Index
        // masks back out.
        c = kAside | at;
        return;
    }
    // Reached only for a plain value, whether or not the cell was boxed before.
    std::memcpy(&c, &v.val, sizeof c);
}

void TDS_Values::CopyAside(uint64_t c, RValue& out) const {
    const RAside& a = aside_[Index(c)];
    out.kind = a.kind;
    out.val = a.val;
    out.facts = a.facts;
    out.str = a.str;
}

void TDS_Values::ApplyAside(uint64_t& c, int op, const RValue& v) {
    RValue cell;
    if (Boxed(c)) {
        // the record changes where it lies: a text grows in place
        RAside& a = aside_[Index(c)];
        cell.kind = a.kind;
        cell.facts = a.facts;
        cell.val = a.val;
        // The text is swapped out and back rather than copied, so an append grows the record's own
        // buffer.
        cell.str.swap(a.str);
        DS_ApplyOperation(op, cell, v);
        a.kind = cell.kind;
        a.facts = cell.facts;
        a.val = cell.val;
        a.str.swap(cell.str);
        // A result that is plain again, for example a text cell set to the real 3, releases its
        // record through SetAside and goes back to raw bits.
        if (a.kind == 0 && a.facts == 0 && a.str.empty() && !std::isnan(a.val)) SetAside(c, RValue(a.val));
        return;
    }
    // An unboxed cell is a plain real, so its bits alone rebuild the value.
    std::memcpy(&cell.val, &c, sizeof c);
    DS_ApplyOperation(op, cell, v);
    // The result may now need a record, for example after appending a text or when 0 × infinity
    // gives NaN, which Apply's inline path turns down.
    SetAside(c, cell);
}

namespace {

// Makes room for an entry at index n: the array grows to n + 16 entries when
// n is not below its length.
void Grow(std::vector<RValue>& arr, int32_t n) {
    // For example, n = 16 with 16 slots resizes to 32. The new slots are default values, and
    // earlier slots keep whatever they held.
    if (static_cast<std::size_t>(n) >= arr.size()) arr.resize(static_cast<std::size_t>(n) + 16);
}

std::size_t At(int32_t i) { return static_cast<std::size_t>(i); }

}  // namespace

// --- stack ---

void CDS_Stack::Assign(const CDS_Stack* data) {
    if (!data) return Clear();
    i_numb = data->i_numb;
    // The whole slot array is copied, stale entries past the count included.
    i_val = data->i_val;
}

void CDS_Stack::Clear() {
    i_numb = 0;
    i_val.clear();
}

void CDS_Stack::Push(const RValue& val) {
    Grow(i_val, i_numb);
    DS_CopyValue(i_val[At(i_numb)], val);
    ++i_numb;
}

void CDS_Stack::Pop(RValue& out) {
    if (i_numb <= 0) {
        out = RValue();
        return;
    }
    // The entry is left behind the count, where nothing reads it.
    RValue& top = i_val[At(--i_numb)];
    // An entry with no text is copied field by field; one with a text gives up its buffer by move,
    // which is harmless because the slot now lies past the count.
    if (top.str.empty()) DS_CopyValue(out, top);
    else out = std::move(top);
}

RValue CDS_Stack::Top() {
    if (i_numb <= 0) return RValue();
    return i_val[At(i_numb - 1)];
}

// --- queue ---

void CDS_Queue::Assign(const CDS_Queue* data) {
    if (!data) return Clear();
    i_first = data->i_first;
    i_last = data->i_last;
    i_val = data->i_val;
}

void CDS_Queue::Clear() {
    i_first = 0;
    i_last = 0;
    i_val.clear();
}

void CDS_Queue::Enqueue(const RValue& val) {
    // i_first is the write position, so Grow ensures that slot exists before it is written.
    Grow(i_val, i_first);
    DS_CopyValue(i_val[At(i_first)], val);
    ++i_first;
}

void CDS_Queue::Dequeue(RValue& out) {
    if (i_last != i_first) {
        // A copy: the slot keeps its value, which the text form still shows.
        DS_CopyValue(out, i_val[At(i_last)]);
        ++i_last;
    } else {
        out = RValue();
    }
    // Checked even when nothing was dequeued. Worked case: i_last 20, i_first 30 gives 15 < 20, so
    // the 10 live values move to slots 0..9 and the counters become 10 and 0. An empty queue at
    // 20/20 simply resets to 0/0.
    if (i_last > 16 && i_first / 2 < i_last) {
        // Slots beyond the moved values keep what they held.
        std::copy(i_val.begin() + i_last, i_val.begin() + i_first, i_val.begin());
        i_first -= i_last;
        i_last = 0;
    }
}

RValue CDS_Queue::Head() {
    if (i_last == i_first) return RValue();
    return i_val[At(i_last)];
}

RValue CDS_Queue::Tail() {
    if (i_last == i_first) return RValue();
    return i_val[At(i_first - 1)];
}

// --- list ---

void CDS_List::Assign(const CDS_List* data) {
    if (!data) return Clear();
    i_numb = data->i_numb;
    i_val = data->i_val;
}

void CDS_List::Clear() {
    i_numb = 0;
    i_val.clear();
}

void CDS_List::Add(const RValue& val) {
    i_val.push_back(val);
    ++i_numb;
}

void CDS_List::Insert(int ind, const RValue& val) {
    // ind == Size is allowed and appends.
    if (ind < 0 || ind > i_numb) return;
    i_val.Insert(At(ind), val);
    ++i_numb;
}

void CDS_List::Replace(int ind, const RValue& val) {
    if (ind < 0 || ind >= i_numb) return;
    i_val.Set(At(ind), val);
}

void CDS_List::Delete(int ind) {
    if (ind < 0 || ind >= i_numb) return;
    i_val.Erase(At(ind));
    --i_numb;
}

int CDS_List::Find(const RValue& val) const {
    // The matcher is built once for the whole scan; the loop returns the lowest matching index.
    const RValueMatch match(val);
    for (int32_t i = 0; i < i_numb; ++i)
        if (i_val.Matches(At(i), match)) return i;
    return -1;
}

RValue CDS_List::GetValue(int ind) const {
    RValue v;
    // CopyValue leaves v untouched outside the list, so the result is the default value there.
    CopyValue(ind, v);
    return v;
}

// CDS_List::Sort: Support_Data_Structures_Sort.cpp.

void CDS_List::Shuffle() {
    const uint32_t n = static_cast<uint32_t>(i_numb);
    // An empty list gives zero iterations, so Random_Below is never called with 0.
    for (int64_t k = 0; k < int64_t(i_numb) * 8; ++k) {
        uint32_t a = Random_Below(n);
        uint32_t b = Random_Below(n);
        i_val.Swap(a, b);
    }
}

// --- priority queue ---

namespace {

// The index serves from this many entries on, and is dropped below the second.
constexpr int32_t kIndexFrom = 64, kIndexBelow = 16;

// Priorities in their exact order: reals by number (NaN above every number),
// then texts by their UTF-16 order; negative, 0 or positive.
int ExactOrder(const RValue& a, const RValue& b) {
    const bool ra = a.kind == 0, rb = b.kind == 0;
    // A real priority ranks below any text.
    if (ra != rb) return ra ? -1 : 1;
    if (!ra) return String_CompareUtf16(a.str, b.str);
    const bool na = std::isnan(a.val), nb = std::isnan(b.val);
    // Two NaNs tie at 0; NaN against a number gives 1 or -1, placing NaN above it.
    if (na || nb) return int(na) - int(nb);
    return a.val < b.val ? -1 : a.val > b.val ? 1 : 0;
}

}  // namespace

namespace {

// Whether the precision is the one given, bit for bit (NaN included).
bool SamePrecision(double p) { return std::memcmp(&p, &DS_Precision, sizeof p) == 0; }

// Whether a number is whole and at most 2^31 in size.
bool WholeNumber(double v) {
    // The range test comes before the cast, so the conversion to int64_t only runs on values it
    // can hold. NaN fails that test; 2.5 truncates to 2 and fails the equality check.
    return v >= -2147483648.0 && v <= 2147483648.0 && v == static_cast<double>(static_cast<int64_t>(v));
}

// Whether a and b are different numbers that compare equal.
bool Close(double a, double b) { return a != b && DS_CompareReals(a, b) == 0; }

// Whether priority pa of entry a goes above priority pb of entry b in a heap
// of the least (greatest) on top.
[[gnu::always_inline]] inline bool HeapAbove(bool greatest, const RValue& pa, int32_t a, const RValue& pb, int32_t b) {
    if (pa.kind == 0 && pb.kind == 0) [[likely]] {
        // ExactOrder of two reals but NaN, in three compares
        const double x = pa.val, y = pb.val;
        if (x < y) return !greatest;
        if (x > y) return greatest;
        // All three comparisons fail only when NaN is involved, which falls through to ExactOrder.
        // Equal priorities are ordered by entry number, so the lowest index reaches the top, as in
        // the scan.
        if (x == y) return a < b;
    }
    const int c = ExactOrder(pa, pb);
    if (c != 0) return greatest ? c > 0 : c < 0;
    return a < b;
}

}  // namespace

// The entry that moves keeps its priority: it is read once.
void CDS_Priority::Up(RHeap& heap, std::size_t at) const {
    const int32_t entry = heap.order[at];
    const RValue& pe = i_priority[At(entry)];
    const bool greatest = heap.greatest;
    // The moving entry is held aside while parents slide down into the hole, and it is written
    // once at its final place.
    while (at > 0) {
        const std::size_t parent = (at - 1) / 2;
        const int32_t p = heap.order[parent];
        if (!HeapAbove(greatest, pe, entry, i_priority[At(p)], p)) break;
        heap.order[at] = p;
        heap.place[At(p)] = static_cast<int32_t>(at);
        at = parent;
    }
    heap.order[at] = entry;
    heap.place[At(entry)] = static_cast<int32_t>(at);
}

void CDS_Priority::Down(RHeap& heap, std::size_t at) const {
    const int32_t entry = heap.order[at];
    const RValue& pe = i_priority[At(entry)];
    const bool greatest = heap.greatest;
    const std::size_t n = heap.order.size();
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) break;
        int32_t c = heap.order[child];
        if (child + 1 < n) {
            const int32_t d = heap.order[child + 1];
            // The child that ranks higher is the candidate, so the heap order holds among the
            // siblings after the swap.
            if (HeapAbove(greatest, i_priority[At(d)], d, i_priority[At(c)], c)) ++child, c = d;
        }
        if (!HeapAbove(greatest, i_priority[At(c)], c, pe, entry)) break;
        heap.order[at] = c;
        heap.place[At(c)] = static_cast<int32_t>(at);
        at = child;
    }
    heap.order[at] = entry;
    heap.place[At(entry)] = static_cast<int32_t>(at);
}

void CDS_Priority::Push(RHeap& heap, int32_t entry) const {
    // Entries that have never been pushed keep place -1.
    if (heap.place.size() <= At(entry)) heap.place.resize(At(entry) + 1, -1);
    heap.order.push_back(entry);
    Up(heap, heap.order.size() - 1);
}

void CDS_Priority::Pull(RHeap& heap, int32_t entry) const {
    const std::size_t at = At(heap.place[At(entry)]);
    heap.place[At(entry)] = -1;
    const int32_t last = heap.order.back();
    heap.order.pop_back();
    // The pulled entry was in the last slot, so there is no hole to fill.
    if (at == heap.order.size()) return;
    heap.order[at] = last;
    Up(heap, at);
    // The moved entry may need to go up or down; Down starts wherever Up left it.
    Down(heap, At(heap.place[At(last)]));
}

void CDS_Priority::Assign(const CDS_Priority* data) {
    if (!data) return Clear();
    // Copying the queue resets its index through RIndexHolder, so the copy builds its own heaps
    // when it needs them.
    if (data != this) *this = *data;
}

void CDS_Priority::Clear() { *this = CDS_Priority(); }

void CDS_Priority::Count(const RValue& priority, int by) {
    if (priority.kind != 0) return;
    if (std::isnan(priority.val)) {
        i_nan += by;
        return;
    }
    // An infinity also counts in i_fractions, since WholeNumber rejects it; NaN counts only in
    // i_nan.
    if (priority.val == HUGE_VAL) i_plusInf += by;
    else if (priority.val == -HUGE_VAL) i_minusInf += by;
    if (!WholeNumber(priority.val)) i_fractions += by;
    // Before Extreme sets realsKept, only the tallies above are kept.
    if (!i_index.index || !i_index.index->realsKept) return;
    RIndex& index = *i_index.index;
    auto& reals = index.reals;
    // -0 and 0 are one priority.
    const double v = priority.val == 0 ? 0.0 : priority.val;
    const auto [it, added] = reals.try_emplace(v, 0);
    it->second += by;
    // An existing value whose count stays nonzero leaves every neighbour pair as it was.
    if (!added && it->second != 0) return;
    // A priority comes or goes between its neighbours.
    if (index.closeKnown && SamePrecision(index.closePrecision)) {
        const bool left = it != reals.begin(), right = std::next(it) != reals.end();
        const double l = left ? std::prev(it)->first : 0, r = right ? std::next(it)->first : 0;
        const int32_t apart = int(left && right && Close(l, r)),
                      beside = int(left && Close(l, v)) + int(right && Close(v, r));
        // Worked case at precision 0.5: reals {1, 2}, add 1.3. apart = Close(1,2) = 0 and beside =
        // Close(1,1.3) + Close(1.3,2) = 1, so close grows by 1. A removal reverses the signs.
        index.close += added ? beside - apart : apart - beside;
    } else {
        // A changed precision makes the count unknown; NoneClose recounts it later.
        index.closeKnown = false;
    }
    // The erase comes after the neighbour reckoning above, which needs the iterator.
    if (it->second == 0) reals.erase(it);
}

bool CDS_Priority::NoneClose() const {
    RIndex& index = *i_index.index;
    // Only adjacent reals in sorted order are compared: a close pair anywhere implies a close
    // adjacent pair as long as tolerance is symmetric.
    if (!index.closeKnown || !SamePrecision(index.closePrecision)) {
        index.close = 0;
        const auto& reals = index.reals;
        if (!reals.empty())
            for (auto a = reals.begin(), b = std::next(a); b != reals.end(); a = b++)
                index.close += Close(a->first, b->first);
        index.closePrecision = DS_Precision;
        index.closeKnown = true;
    }
    return index.close == 0;
}

void CDS_Priority::Unindex(int32_t entry) const {
    if (!i_index.index) return;
    for (RHeap* heap : {&i_index.index->least, &i_index.index->greatest})
        if (heap->built) Pull(*heap, entry);
}

void CDS_Priority::Reindex(int32_t entry) const {
    if (!i_index.index) return;
    for (RHeap* heap : {&i_index.index->least, &i_index.index->greatest})
        if (heap->built) Push(*heap, entry);
}

void CDS_Priority::Renumber(int32_t from, int32_t to) const {
    if (!i_index.index) return;
    for (RHeap* heap : {&i_index.index->least, &i_index.index->greatest}) {
        if (!heap->built) continue;
        const int32_t at = heap->place[At(from)];
        heap->place[At(from)] = -1;
        heap->place[At(to)] = at;
        heap->order[At(at)] = to;
        Up(*heap, At(at));
    }
}

void CDS_Priority::Add(const RValue& val, const RValue& priority) {
    Grow(i_val, i_numb);
    Grow(i_priority, i_numb);
    DS_CopyValue(i_val[At(i_numb)], val);
    DS_CopyValue(i_priority[At(i_numb)], priority);
    Count(priority, 1);
    // The new slot is filled and counted before it joins the heaps, which read its priority from
    // i_priority.
    Reindex(i_numb++);
}

void CDS_Priority::Change(const RValue& val, const RValue& priority) {
    const RValueMatch match(val);
    for (int32_t i = 0; i < i_numb; ++i)
        if (match(i_val[At(i)])) {
            // The entry leaves the heaps while its old priority still locates it, before that
            // priority is overwritten.
            Unindex(i);
            Count(i_priority[At(i)], -1);
            i_priority[At(i)] = priority;
            Count(priority, 1);
            return Reindex(i);
        }
}

RValue CDS_Priority::Find(const RValue& val) const {
    const RValueMatch match(val);
    for (int32_t i = 0; i < i_numb; ++i)
        if (match(i_val[At(i)])) return i_priority[At(i)];
    return RValue();
}

void CDS_Priority::RemoveAt(int index) {
    const int32_t last = i_numb - 1;
    Unindex(index);
    Count(i_priority[At(index)], -1);
    if (index != last) {
        i_val[At(index)] = std::move(i_val[At(last)]);
        i_priority[At(index)] = std::move(i_priority[At(last)]);
        // The last entry keeps its priority under a smaller number, so Renumber only moves it up.
        Renumber(last, index);
    }
    --i_numb;
    // Between 16 and 63 entries, an index that already exists keeps serving; a new one is built
    // only when a query meets 64 or more entries.
    if (i_numb < kIndexBelow) i_index.index.reset();
}

void CDS_Priority::Delete(const RValue& val) {
    const RValueMatch match(val);
    for (int32_t i = 0; i < i_numb; ++i)
        if (match(i_val[At(i)])) return RemoveAt(i);
}

int CDS_Priority::FindExtreme(int sign) const {
    if (i_numb <= 0) return -1;
    int best = 0;
    for (int32_t i = 1; i < i_numb; ++i)
        if (DS_CompareValues(i_priority[At(i)], i_priority[At(best)]) * sign > 0) best = i;
    return best;
}

int CDS_Priority::Extreme(bool greatest) const {
    const int sign = greatest ? 1 : -1;
    // The scan decides while the queue is short and unindexed, when any priority is NaN, or when
    // precision 0 would make the two infinities compare equal.
    if ((!i_index.index && i_numb < kIndexFrom) || i_nan > 0 || (DS_Precision == 0 && i_minusInf > 0 && i_plusInf > 0))
        return FindExtreme(sign);
    if (!i_index.index) i_index.index = std::make_unique<RIndex>();
    RHeap& heap = greatest ? i_index.index->greatest : i_index.index->least;
    if (!heap.built) {
        heap.built = true;
        heap.order.reserve(At(i_numb));
        // A heap is built in full at its first query and kept up to date incrementally after that.
        for (int32_t i = 0; i < i_numb; ++i) Push(heap, i);
    }
    const int32_t top = heap.order.front();
    const RValue& p = i_priority[At(top)];
    // Different whole numbers up to 2^31 differ by more than any tolerance below 1.
    if (p.kind != 0 || (i_fractions == 0 && DS_Precision < 1)) return top;
    if (!i_index.index->realsKept) {
        i_index.index->realsKept = true;
        // The map of reals is filled once from the entries; from then on Count maintains it.
        auto& reals = i_index.index->reals;
        for (int32_t i = 0; i < i_numb; ++i) {
            const RValue& q = i_priority[At(i)];
            if (q.kind == 0) ++reals[q.val == 0 ? 0.0 : q.val];
        }
    }
    if (NoneClose()) return top;
    // The nearest other real priority must not be equal to this one.
    const auto& reals = i_index.index->reals;
    auto at = reals.find(p.val == 0 ? 0.0 : p.val);
    if (at == reals.end()) return FindExtreme(sign);
    // The nearest other real is the next lower number for a greatest heap and the next higher for
    // a least heap. If it compares equal to the top, the scan might return an entry of that
    // neighbour, so the scan decides.
    auto other = greatest ? (at == reals.begin() ? reals.end() : std::prev(at)) : std::next(at);
    if (other != reals.end() && DS_CompareReals(other->first, p.val) == 0) return FindExtreme(sign);
    return top;
}

RValue CDS_Priority::FindMin() const {
    int i = Extreme(false);
    return i < 0 ? RValue() : i_val[At(i)];
}

RValue CDS_Priority::FindMax() const {
    int i = Extreme(true);
    return i < 0 ? RValue() : i_val[At(i)];
}

RValue CDS_Priority::DeleteMin() {
    int i = Extreme(false);
    if (i < 0) return RValue();
    // The value is moved out before RemoveAt overwrites its slot with the last entry.
    RValue result = std::move(i_val[At(i)]);
    RemoveAt(i);
    return result;
}

RValue CDS_Priority::DeleteMax() {
    int i = Extreme(true);
    if (i < 0) return RValue();
    RValue result = std::move(i_val[At(i)]);
    RemoveAt(i);
    return result;
}
