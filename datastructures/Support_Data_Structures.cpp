#include "datastructures/Support_Data_Structures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Support_Limits.h"
#include "core/Support_Stream.h"
#include "core/Support_Various.h"

// --- values ---

double DS_Precision = 1e-8;

void DS_SetPrecision(double x) { DS_Precision = std::fabs(x); }

int DS_CompareValues(const RValue& a, const RValue& b) {
    if (a.kind == 0 && b.kind == 0) {
        // Exactly equal numbers are equal under every tolerance (infinities included).
        if (a.val == b.val) return 0;
        double tol = DS_Precision;
        if (tol == 0) tol = std::max(std::min(std::fabs(a.val), std::fabs(b.val)) * 1e-12, 1e-12);
        if (std::fabs(a.val - b.val) <= tol) return 0;
        return a.val < b.val ? -1 : 1;
    }
    if (a.kind != 0 && b.kind != 0) return String_CompareUtf16(a.str, b.str);
    return a.kind == 0 ? -1 : 1;
}

namespace {

void SetCell(RValue& cell, const RValue& value) {
    cell.kind = value.kind;
    if (value.kind == 0) cell.val = value.val;
    else cell.str = value.str;
}

}  // namespace

void DS_ApplyOperation(int op, RValue& cell, const RValue& value) {
    switch (op) {
    case 1: SetCell(cell, value); break;
    case 2:
        if (cell.kind == 0 && value.kind == 0) cell.val += value.val;
        else if (cell.kind == 1 && value.kind == 1) {
            if (Limit_Check(Limit_String, static_cast<int64_t>(cell.str.size() + value.str.size())))
                cell.str += value.str;
        } else SetCell(cell, value);
        break;
    case 3:
        if (cell.kind == 0 && value.kind == 0) cell.val *= value.val;
        break;
    default: break;
    }
}

void DS_WriteValue(CStream& stream, const RValue& value) {
    stream.WriteInteger(value.kind);
    stream.WriteReal(value.val);
    stream.WriteString(value.str);
}

RValue DS_ReadValue(CStream& stream) {
    RValue v;
    v.kind = stream.ReadInteger();
    if (v.kind != 0 && v.kind != 1) throw EReadError();
    v.val = stream.ReadReal();
    v.str = stream.ReadString();
    return v;
}

namespace {

// Makes room for an entry at index n: the array grows to n + 16 entries when
// n is not below its length.
void Grow(std::vector<RValue>& arr, int32_t n) {
    if (static_cast<std::size_t>(n) >= arr.size()) arr.resize(static_cast<std::size_t>(n) + 16);
}

std::size_t At(int32_t i) { return static_cast<std::size_t>(i); }

}  // namespace

// --- stack ---

void CDS_Stack::Assign(const CDS_Stack* data) {
    if (!data) return Clear();
    i_numb = data->i_numb;
    i_val = data->i_val;
}

void CDS_Stack::Clear() {
    i_numb = 0;
    i_val.clear();
}

void CDS_Stack::Push(const RValue& val) {
    Grow(i_val, i_numb);
    i_val[At(i_numb)] = val;
    ++i_numb;
}

RValue CDS_Stack::Pop() {
    if (i_numb <= 0) return RValue();
    --i_numb;
    return std::move(i_val[At(i_numb)]);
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
    Grow(i_val, i_first);
    i_val[At(i_first)] = val;
    ++i_first;
}

RValue CDS_Queue::Dequeue() {
    RValue result;
    if (i_last != i_first) {
        // A copy: the slot keeps its value, which the text form still shows.
        result = i_val[At(i_last)];
        ++i_last;
    }
    if (i_last > 16 && i_first / 2 < i_last) {
        // Slots beyond the moved values keep what they held.
        std::copy(i_val.begin() + i_last, i_val.begin() + i_first, i_val.begin());
        i_first -= i_last;
        i_last = 0;
    }
    return result;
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
    Grow(i_val, i_numb);
    i_val[At(i_numb)] = val;
    ++i_numb;
}

void CDS_List::Insert(int ind, const RValue& val) {
    if (ind < 0 || ind > i_numb) return;
    Grow(i_val, i_numb);
    std::move_backward(i_val.begin() + ind, i_val.begin() + i_numb, i_val.begin() + i_numb + 1);
    i_val[At(ind)] = val;
    ++i_numb;
}

void CDS_List::Replace(int ind, const RValue& val) {
    if (ind < 0 || ind >= i_numb) return;
    i_val[At(ind)] = val;
}

void CDS_List::Delete(int ind) {
    if (ind < 0 || ind >= i_numb) return;
    std::move(i_val.begin() + ind + 1, i_val.begin() + i_numb, i_val.begin() + ind);
    --i_numb;
}

int CDS_List::Find(const RValue& val) const {
    for (int32_t i = 0; i < i_numb; ++i)
        if (DS_CompareValues(i_val[At(i)], val) == 0) return i;
    return -1;
}

RValue CDS_List::GetValue(int ind) const {
    if (ind < 0 || ind >= i_numb) return RValue();
    return i_val[At(ind)];
}

void CDS_List::Sort(bool ascend) {
    for (int32_t i = 1; i < i_numb; ++i) {
        for (int32_t j = i; j > 0; --j) {
            int c = DS_CompareValues(i_val[At(j - 1)], i_val[At(j)]);
            if (ascend ? c <= 0 : c > 0) break;
            std::swap(i_val[At(j - 1)], i_val[At(j)]);
        }
    }
}

void CDS_List::Shuffle() {
    const uint32_t n = static_cast<uint32_t>(i_numb);
    for (int64_t k = 0; k < int64_t(i_numb) * 8; ++k) {
        uint32_t a = Random_Below(n);
        uint32_t b = Random_Below(n);
        std::swap(i_val[a], i_val[b]);
    }
}

// --- map ---

void CDS_Map::Assign(const CDS_Map* data) {
    if (!data) return Clear();
    i_numb = data->i_numb;
    i_key = data->i_key;
    i_val = data->i_val;
    i_order = data->i_order;
    i_free = data->i_free;
}

void CDS_Map::Clear() {
    i_numb = 0;
    i_key.clear();
    i_val.clear();
    i_order.clear();
    i_free.clear();
}

int CDS_Map::FindIndexFirst(const RValue& key, int lo, int hi) const {
    while (hi - lo > 7) {
        int mid = lo + (hi - lo) / 2;
        if (DS_CompareValues(Key(mid), key) < 0) lo = mid + 1;
        else hi = mid;
    }
    for (int i = lo; i <= hi; ++i)
        if (DS_CompareValues(Key(i), key) >= 0) return i;
    return -1;
}

int CDS_Map::FindIndexLast(const RValue& key, int lo, int hi) const {
    while (hi - lo > 7) {
        int mid = lo + (hi - lo) / 2;
        if (DS_CompareValues(Key(mid), key) > 0) hi = mid - 1;
        else lo = mid;
    }
    for (int i = hi; i >= lo; --i)
        if (DS_CompareValues(Key(i), key) <= 0) return i;
    return -1;
}

void CDS_Map::Add(const RValue& key, const RValue& val) {
    const int p = FindIndexLast(key, 0, i_numb - 1) + 1;
    int32_t slot;
    if (!i_free.empty()) {
        slot = i_free.back();
        i_free.pop_back();
        i_key[At(slot)] = key;
        i_val[At(slot)] = val;
    } else {
        slot = static_cast<int32_t>(i_key.size());
        i_key.push_back(key);
        i_val.push_back(val);
    }
    i_order.insert(i_order.begin() + p, slot);
    ++i_numb;
}

void CDS_Map::Replace(const RValue& key, const RValue& val) {
    int p = FindIndexFirst(key, 0, i_numb - 1);
    if (p >= 0 && DS_CompareValues(Key(p), key) == 0) i_val[At(i_order[At(p)])] = val;
}

void CDS_Map::Delete(const RValue& key) {
    int p = FindIndexFirst(key, 0, i_numb - 1);
    if (p < 0 || DS_CompareValues(Key(p), key) != 0) return;
    const int32_t slot = i_order[At(p)];
    i_key[At(slot)] = RValue();
    i_val[At(slot)] = RValue();
    i_free.push_back(slot);
    i_order.erase(i_order.begin() + p);
    --i_numb;
}

bool CDS_Map::Exists(const RValue& key) const {
    int p = FindIndexFirst(key, 0, i_numb - 1);
    return p >= 0 && DS_CompareValues(Key(p), key) == 0;
}

RValue CDS_Map::Find(const RValue& key) const {
    int p = FindIndexFirst(key, 0, i_numb - 1);
    if (p >= 0 && DS_CompareValues(Key(p), key) == 0) return Value(p);
    return RValue();
}

RValue CDS_Map::FindPrevious(const RValue& key) const {
    int p = FindIndexFirst(key, 0, i_numb - 1);
    if (p < 0) return i_numb > 0 ? Key(i_numb - 1) : RValue();
    if (p == 0) return RValue();
    return Key(p - 1);
}

RValue CDS_Map::FindNext(const RValue& key) const {
    int p = FindIndexLast(key, 0, i_numb - 1) + 1;
    if (p < i_numb) return Key(p);
    return RValue();
}

RValue CDS_Map::FindFirst() const { return i_numb > 0 ? Key(0) : RValue(); }

RValue CDS_Map::FindLast() const { return i_numb > 0 ? Key(i_numb - 1) : RValue(); }

// --- priority queue ---

void CDS_Priority::Assign(const CDS_Priority* data) {
    if (!data) return Clear();
    i_numb = data->i_numb;
    i_val = data->i_val;
    i_priority = data->i_priority;
}

void CDS_Priority::Clear() {
    i_numb = 0;
    i_val.clear();
    i_priority.clear();
}

void CDS_Priority::Add(const RValue& val, const RValue& priority) {
    Grow(i_val, i_numb);
    Grow(i_priority, i_numb);
    i_val[At(i_numb)] = val;
    i_priority[At(i_numb)] = priority;
    ++i_numb;
}

void CDS_Priority::Change(const RValue& val, const RValue& priority) {
    for (int32_t i = 0; i < i_numb; ++i)
        if (DS_CompareValues(i_val[At(i)], val) == 0) {
            i_priority[At(i)] = priority;
            return;
        }
}

RValue CDS_Priority::Find(const RValue& val) const {
    for (int32_t i = 0; i < i_numb; ++i)
        if (DS_CompareValues(i_val[At(i)], val) == 0) return i_priority[At(i)];
    return RValue();
}

void CDS_Priority::RemoveAt(int index) {
    const int32_t last = i_numb - 1;
    if (index != last) {
        i_val[At(index)] = std::move(i_val[At(last)]);
        i_priority[At(index)] = std::move(i_priority[At(last)]);
    }
    --i_numb;
}

void CDS_Priority::Delete(const RValue& val) {
    for (int32_t i = 0; i < i_numb; ++i)
        if (DS_CompareValues(i_val[At(i)], val) == 0) return RemoveAt(i);
}

int CDS_Priority::FindExtreme(int sign) const {
    if (i_numb <= 0) return -1;
    int best = 0;
    for (int32_t i = 1; i < i_numb; ++i)
        if (DS_CompareValues(i_priority[At(i)], i_priority[At(best)]) * sign > 0) best = i;
    return best;
}

RValue CDS_Priority::FindMin() const {
    int i = FindExtreme(-1);
    return i < 0 ? RValue() : i_val[At(i)];
}

RValue CDS_Priority::FindMax() const {
    int i = FindExtreme(1);
    return i < 0 ? RValue() : i_val[At(i)];
}

RValue CDS_Priority::DeleteMin() {
    int i = FindExtreme(-1);
    if (i < 0) return RValue();
    RValue result = std::move(i_val[At(i)]);
    RemoveAt(i);
    return result;
}

RValue CDS_Priority::DeleteMax() {
    int i = FindExtreme(1);
    if (i < 0) return RValue();
    RValue result = std::move(i_val[At(i)]);
    RemoveAt(i);
    return result;
}
