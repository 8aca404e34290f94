/*
 * Stores variable values for scripts. An array element holds a real, or a real together with a
 * heap string that it owns. Each array row is a malloc-managed block of elements that grows by
 * doubling. Access by combined index splits the index into a row and a column and enforces the
 * element limit. CVariableList keeps its variables in a vector searched from the end, with a
 * byte-offset cache that callers carry between calls, and it renews its stamp on every append or
 * replacement. Saving writes a versioned record, and loading checks each count it reads against
 * the bytes left in the stream.
 */
#include "script/Variable_Class.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Option_Main.h"
#include "core/Support_Limits.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"

// A null `str` is what marks an element as real, so the string is freed and the pointer cleared
// before the number is stored.
void Element_ReplaceString(RElement& e, double d) {
    delete e.str;
    e.str = nullptr;
    e.val = d;
}
// The number is stored as well as the text, and an element that already has a string reuses that
// allocation instead of making a new one.
void Element_SetString(RElement& e, const RValue& v) {
    e.val = v.val;
    if (e.str) *e.str = v.str;
    else e.str = new std::string(v.str);
}
void Element_SetString(RElement& e, RValue&& v) {
    e.val = v.val;
    if (e.str) *e.str = std::move(v.str);
    else e.str = new std::string(std::move(v.str));
    v.facts = 0;
}

CArrayRow::CArrayRow(const CArrayRow& o) { *this = o; }

// Free runs first, so if calloc fails and bad_alloc is thrown, this row is left empty rather than
// half copied. The capacity is set to the source's size exactly.
CArrayRow& CArrayRow::operator=(const CArrayRow& o) {
    if (this == &o) return *this;
    Free();
    if (o.n_ == 0) return *this;
    // calloc zeroes every element, which is a real 0 with no string, so only the source's string
    // elements need a new std::string.
    e_ = static_cast<RElement*>(std::calloc(o.n_, sizeof(RElement)));
    if (!e_) throw std::bad_alloc();
    cap_ = n_ = o.n_;
    for (uint32_t k = 0; k < n_; ++k) {
        e_[k].val = o.e_[k].val;
        if (o.e_[k].str) e_[k].str = new std::string(*o.e_[k].str);
    }
    return *this;
}

// Takes the source's block without copying, and leaves the source as an empty row with no block.
CArrayRow& CArrayRow::operator=(CArrayRow&& o) noexcept {
    if (this == &o) return *this;
    Free();
    e_ = o.e_;
    n_ = o.n_;
    cap_ = o.cap_;
    o.e_ = nullptr;
    o.n_ = o.cap_ = 0;
    return *this;
}

void CArrayRow::Free() {
    // Most rows hold reals only: one pass finds whether any string is there.
    uintptr_t strings = 0;
    // The pointers are ORed together, so the result is nonzero exactly when at least one element
    // has a string and the second pass is needed.
    for (uint32_t k = 0; k < n_; ++k) strings |= reinterpret_cast<uintptr_t>(e_[k].str);
    if (strings)
        for (uint32_t k = 0; k < n_; ++k) delete e_[k].str;
    // The block came from calloc or realloc and its elements are plain bytes, so it is released
    // with std::free and no destructors run.
    std::free(e_);
    e_ = nullptr;
    n_ = cap_ = 0;
}

void CArrayRow::resize(std::size_t n) {
    // Shrinking keeps the capacity. Each dropped slot's string is deleted and the slot reset, so
    // no freed pointer is left in the block.
    if (n <= n_) {
        for (std::size_t k = n; k < n_; ++k) {
            delete e_[k].str;
            e_[k] = RElement{};
        }
        n_ = static_cast<uint32_t>(n);
        return;
    }
    if (n > cap_) {
        // The block doubles, so that a row written element by element moves
        // a bounded number of times; the elements move as plain bytes.
        std::size_t cap = cap_ < 4 ? 4 : std::size_t(cap_) * 2;
        if (cap < n) cap = n;
        // An element is a double and a pointer, so moving it bytewise with realloc is sound. If
        // realloc fails, the old block stays valid and bad_alloc is thrown.
        auto* grown = static_cast<RElement*>(std::realloc(e_, cap * sizeof(RElement)));
        if (!grown) throw std::bad_alloc();
        e_ = grown;
        cap_ = static_cast<uint32_t>(cap);
    }
    // New slots are zeroed, which makes each one a real 0 with no string.
    std::memset(static_cast<void*>(e_ + n_), 0, (n - n_) * sizeof(RElement));
    n_ = static_cast<uint32_t>(n);
}

// For example, a[3, 5] has combined index 3 * 32000 + 5, which gives r = 3 and c = 5. Only the
// elements added to the target row are counted against the limit, and the check happens before
// anything is allocated.
RElement& Variable_Element(RVariable& var, int arr_ind) {
    std::size_t r = static_cast<std::size_t>(arr_ind / kArrayDim);
    std::size_t c = static_cast<std::size_t>(arr_ind % kArrayDim);
    // Rows emptied wholesale (a reused local) take their count with them.
    if (var.value.empty()) var.elements = 0;
    const std::size_t have = r < var.value.size() ? var.value[r].size() : 0;
    if (have <= c) {
        // For example, if the row has 3 elements and c is 7, then 5 new elements are counted,
        // including the 4 gap elements that are created as real 0.
        const int64_t grow = static_cast<int64_t>(c + 1 - have);
        if (var.elements + grow > Limit_ArrayElements) {
            Error_Runtime(Limit_Array.text, false);
            // The scratch element is shared by every call that goes over the limit, so it is reset
            // to real 0 (freeing any string an earlier store left) before it is returned.
            static RElement scratch;
            Element_SetReal(scratch, 0);
            return scratch;
        }
        var.elements += grow;
    }
    // Any rows created between the old last row and row r stay empty and add nothing to
    // `elements`.
    if (var.value.size() <= r) var.value.resize(r + 1);
    CArrayRow& row = var.value[r];
    if (row.size() <= c) row.resize(c + 1);
    return row[c];
}

const RElement* Variable_ElementIfAny(const RVariable& var, int arr_ind) {
    // Index 0 is the plain value and is never an element, and a negative index is rejected.
    if (arr_ind <= 0) return nullptr;
    std::size_t r = static_cast<std::size_t>(arr_ind / kArrayDim);
    std::size_t c = static_cast<std::size_t>(arr_ind % kArrayDim);
    if (r >= var.value.size() || c >= var.value[r].size()) return nullptr;
    return &var.value[r][c];
}

bool Variable_Read(const RVariable& var, int arr_ind, RValue& out) {
    if (arr_ind == 0) {
        out = var.simplevalue;
        return true;
    }
    const RElement* e = Variable_ElementIfAny(var, arr_ind);
    if (!e) return false;
    Element_Get(*e, out);
    return true;
}

void Variable_Write(RVariable& var, int arr_ind, const RValue& val) {
    if (arr_ind == 0) var.simplevalue = val;
    else Element_Set(Variable_Element(var, arr_ind), val);
}
void Variable_Write(RVariable& var, int arr_ind, RValue&& val) {
    if (arr_ind == 0) var.simplevalue = std::move(val);
    else Element_Set(Variable_Element(var, arr_ind), std::move(val));
}

// Each list takes the counter's old value plus one, so every stamp is unique and none is 0.
std::atomic<uint64_t> Variable_Stamps{0};

int CVariableList::Find(int var_ind) const {
    for (int i = static_cast<int>(v_vars.size()) - 1; i >= 0; --i)
        if (v_vars[static_cast<std::size_t>(i)].ind == var_ind) return i;
    return -1;
}

namespace {
// The remembered position of variable i, when its offset fits the cache.
constexpr std::size_t kCachedVariables = static_cast<std::size_t>(INT32_MAX) / sizeof(RVariable);
// The cache becomes -1 when the byte offset would not fit an int; Find treats -1 as nothing
// remembered.
void Remember(int& cache, int i) {
    const auto k = static_cast<std::size_t>(i);
    cache = k < kCachedVariables ? static_cast<int>(k * sizeof(RVariable)) : -1;
}
}  // namespace

// A cache of -1 turns into a huge size_t and fails the bounds test. An offset that is not a
// multiple of the variable size is also ignored, and a hit is confirmed by its id, so a cache
// filled from another list is harmless.
int CVariableList::Find(int var_ind, int& cache) const {
    const std::size_t at = static_cast<std::size_t>(cache);
    if (at < v_vars.size() * sizeof(RVariable) && at % sizeof(RVariable) == 0) {
        const std::size_t k = at / sizeof(RVariable);
        if (v_vars[k].ind == var_ind) return static_cast<int>(k);
    }
    int i = Find(var_ind);
    if (i >= 0) Remember(cache, i);
    return i;
}

// push_back can reallocate and move every variable, so the stamp is renewed and anyone holding a
// stale stamp has to find the variable again.
RVariable& CVariableList::Make(int var_ind, int& cache) {
    int i = Find(var_ind, cache);
    if (i < 0) {
        RVariable v;
        v.ind = var_ind;
        v_vars.push_back(std::move(v));
        Restamp();
        i = static_cast<int>(v_vars.size()) - 1;
        Remember(cache, i);
    }
    return v_vars[static_cast<std::size_t>(i)];
}

void CVariableList::SetVar(int var_ind, int arr_ind, const RValue& val) {
    // A fresh cache is used here, so SetVar keeps no remembered position from one call to the
    // next.
    int cache = -1;
    Variable_Write(Make(var_ind, cache), arr_ind, val);
}

void CVariableList::SetVar(int var_ind, int arr_ind, RValue&& val) {
    int cache = -1;
    Variable_Write(Make(var_ind, cache), arr_ind, std::move(val));
}

const RValue* CVariableList::Lookup(int var_ind, int arr_ind, int& cache) const {
    int i = Find(var_ind, cache);
    if (i < 0) return nullptr;
    const RVariable& var = v_vars[static_cast<std::size_t>(i)];
    // The plain value is returned as a pointer into the list itself, which stays valid only while
    // the variable does not move. An element is copied into a static value instead.
    if (arr_ind == 0) return &var.simplevalue;
    const RElement* e = Variable_ElementIfAny(var, arr_ind);
    if (!e) return nullptr;
    static RValue copy;
    Element_Get(*e, copy);
    return &copy;
}

bool CVariableList::GetVar(int var_ind, int arr_ind, RValue& val) const {
    const int i = Find(var_ind);
    if (i >= 0 && Variable_Read(v_vars[static_cast<std::size_t>(i)], arr_ind, val)) return true;
    // Under undefinedzero, a missing variable, row or column reads as the default value and counts
    // as found.
    if (GameSettings.undefinedzero) {
        val = RValue();
        return true;
    }
    return false;
}

void CVariableList::Init(int var_ind) {
    if (Find(var_ind) >= 0) return;
    RVariable v;
    v.ind = var_ind;
    v_vars.push_back(std::move(v));
    Restamp();
}

namespace {
// Only kind 1 carries text. Every other kind is written with empty text, but its number is always
// written.
void WriteValue(CStream& s, const RValue& v) {
    s.WriteInteger(v.kind);
    s.WriteReal(v.val);
    s.WriteString(v.kind == 1 ? v.str : std::string());
}

// Any kind other than 1 is read back as a real with its text dropped, so a record cannot create a
// value of any other kind.
void ReadValue(CStream& s, RValue& v) {
    v.kind = s.ReadInteger();
    v.facts = 0;
    v.val = s.ReadReal();
    v.str = s.ReadString();
    if (v.kind != 1) {
        v.kind = 0;
        v.str.clear();
    }
}

// Bytes of the smallest stored value (kind, number, empty text) and variable.
constexpr int64_t kMinValueBytes = 4 + 8 + 4;
// A variable's minimum is its id, one minimum value and its row count: 4 + 16 + 4 = 24 bytes.
constexpr int64_t kMinVariableBytes = 4 + kMinValueBytes + 4;
}  // namespace

void CVariableList::SaveToStream(CStream& s) const {
    s.WriteInteger(kVersionVariables);
    s.WriteInteger(static_cast<int32_t>(v_vars.size()));
    for (const RVariable& v : v_vars) {
        s.WriteInteger(v.ind);
        WriteValue(s, v.simplevalue);
        s.WriteInteger(static_cast<int32_t>(v.value.size()));
        for (const CArrayRow& row : v.value) {
            s.WriteInteger(static_cast<int32_t>(row.size()));
            for (const RElement& e : row) {
                // Each element is written as a string flag, its number and its text, which is the
                // same layout and 16-byte minimum as a value.
                s.WriteInteger(e.str ? 1 : 0);
                s.WriteReal(e.val);
                s.WriteString(e.str ? *e.str : std::string());
            }
        }
    }
}

bool CVariableList::LoadFromStream(CStream& s) {
    // Because the list is cleared first, a wrong version leaves it empty.
    Clear();
    if (s.ReadInteger() != kVersionVariables) return false;
    int32_t count = s.ReadInteger();
    // A count is rejected if the remaining bytes could not hold that many minimum variables,
    // before any memory is reserved. For example, 50 bytes left allows at most 2 variables.
    if (count < 0 || count > s.Remaining() / kMinVariableBytes) throw EReadError("Stream read error");
    v_vars.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RVariable v;
        v.ind = s.ReadInteger();
        ReadValue(s, v.simplevalue);
        int32_t rows = s.ReadInteger();
        // Each row needs at least its own 4-byte count.
        if (rows < 0 || rows > s.Remaining() / 4) throw EReadError("Stream read error");
        v.value.resize(static_cast<std::size_t>(rows));
        for (auto& row : v.value) {
            int32_t n = s.ReadInteger();
            if (n < 0 || n > s.Remaining() / kMinValueBytes) throw EReadError("Stream read error");
            row.resize(static_cast<std::size_t>(n));
            // `e` is reused across elements because ReadValue overwrites each of its fields before
            // the value is moved into the row.
            RValue e;
            for (int32_t k = 0; k < n; ++k) {
                ReadValue(s, e);
                Element_Set(row[static_cast<std::size_t>(k)], std::move(e));
            }
            // `elements` adds up the loaded row sizes, so later growth checks count the loaded
            // elements too.
            v.elements += n;
        }
        v_vars.push_back(std::move(v));
        Restamp();
    }
    return true;
}
