#pragma once
// CVariableList: the variables of one instance, of the global scope or of one
// execution's locals. Each variable has a plain value and optional array
// rows; the combined array index k (0 the plain value, i for a[i],
// i * 32000 + j for a[i, j]) addresses row k div 32000, column k mod 32000.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Support_Numbers.h"
#include "script/Code_Main.h"

class CStream;

// One array element in 16 bytes: a real, or a string when `str` is set
// (owned by the row). A string keeps its number as well, as a value does.
// All bits zero is the real 0.
struct RElement {
    double val;
    std::string* str;
};
static_assert(sizeof(RElement) == 16);

// The value of an element, and an element set to a value.
[[gnu::always_inline]] inline void Element_Get(const RElement& e, RValue& out) {
    if (!e.str) {
        out.kind = 0;
        out.val = e.val;
        if (!out.str.empty()) out.str.clear();
        return;
    }
    out.kind = 1;
    out.facts = 0;
    out.val = e.val;
    out.str = *e.str;
}
// The value of an element moved out of it (the element keeps its number
// and an empty string): for an operator applied in place.
inline void Element_Take(RElement& e, RValue& out) {
    out.kind = e.str ? 1 : 0;
    out.facts = 0;
    out.val = e.val;
    if (e.str) out.str = std::move(*e.str);
    else out.str.clear();
}
void Element_SetString(RElement& e, const RValue& v);
void Element_SetString(RElement& e, RValue&& v);
// A string element becomes the real d.
void Element_ReplaceString(RElement& e, double d);
inline void Element_SetReal(RElement& e, double d) {
    if (e.str) [[unlikely]] {
        Element_ReplaceString(e, d);  // d goes along: nothing to keep across the call here
        return;
    }
    e.val = d;
}
inline void Element_Set(RElement& e, const RValue& v) {
    if (v.kind == 0) Element_SetReal(e, v.val);
    else Element_SetString(e, v);
}
inline void Element_Set(RElement& e, RValue&& v) {
    if (v.kind == 0) Element_SetReal(e, v.val);
    else Element_SetString(e, std::move(v));
}

// One row of an array: its elements in one block, growing at the end (new
// elements are real 0).
class CArrayRow {
public:
    CArrayRow() = default;
    CArrayRow(const CArrayRow& o);
    CArrayRow(CArrayRow&& o) noexcept : e_(o.e_), n_(o.n_), cap_(o.cap_) {
        o.e_ = nullptr;
        o.n_ = o.cap_ = 0;
    }
    CArrayRow& operator=(const CArrayRow& o);
    CArrayRow& operator=(CArrayRow&& o) noexcept;
    ~CArrayRow() { Free(); }

    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    std::size_t capacity() const { return cap_; }
    RElement& operator[](std::size_t k) { return e_[k]; }
    const RElement& operator[](std::size_t k) const { return e_[k]; }
    const RElement* begin() const { return e_; }
    const RElement* end() const { return e_ + n_; }

    // n elements: the ones past the old size are real 0.
    void resize(std::size_t n);
    // The element after the last one (real 0) while the block has room for it.
    RElement& AppendInPlace() {
        RElement& e = e_[n_++];
        e = RElement{};
        return e;
    }

private:
    void Free();
    RElement* e_ = nullptr;  // room for cap_ elements, n_ of them in use
    uint32_t n_ = 0;
    uint32_t cap_ = 0;
};

struct RVariable {
    int32_t ind = 0;               // the variable id
    RValue simplevalue;            // the plain value (combined index 0)
    std::vector<CArrayRow> value;  // the array rows
    int64_t elements = 0;          // the rows' sizes added up (0 whenever there are no rows)
};

// The source of the lists' stamps (see CVariableList::Stamp).
extern std::atomic<uint64_t> Variable_Stamps;

class CVariableList {
public:
    std::vector<RVariable> v_vars;  // v_numb is v_vars.size(); changed only through the members

    CVariableList() = default;
    CVariableList(const CVariableList& o) : v_vars(o.v_vars) {}
    CVariableList(CVariableList&& o) noexcept : v_vars(std::move(o.v_vars)) { o.Restamp(); }
    CVariableList& operator=(const CVariableList& o) {
        v_vars = o.v_vars;
        Restamp();
        return *this;
    }
    CVariableList& operator=(CVariableList&& o) noexcept {
        v_vars = std::move(o.v_vars);
        Restamp();
        o.Restamp();
        return *this;
    }

    int v_numb() const { return static_cast<int>(v_vars.size()); }
    void Clear() {
        v_vars.clear();
        Restamp();
    }
    void Assign(const CVariableList& src) { *this = src; }
    // A number no other list had, and this one keeps while none of its
    // variables moves or goes away: a variable found under a stamp stays
    // where it was as long as the stamp is the same.
    uint64_t Stamp() const { return stamp_; }

    // Position of the variable in the list (searching from the last one
    // backwards), -1 when missing. `cache` is a remembered position tried
    // first, kept as the variable's offset in bytes from the first one (no
    // multiplication by the size of a variable where it is tried; -1 none);
    // it is updated on a hit.
    int Find(int var_ind) const;
    int Find(int var_ind, int& cache) const;
    // The variable, trying the remembered position inline first; nullptr
    // when missing.
    [[gnu::always_inline]] const RVariable* FindVar(int var_ind, int& cache) const {
        const std::size_t at = static_cast<std::size_t>(cache);  // -1 is past every end
        const char* first = reinterpret_cast<const char*>(v_vars.data());
        const char* last = reinterpret_cast<const char*>(std::to_address(v_vars.end()));
        if (at < static_cast<std::size_t>(last - first)) {
            const RVariable* v = reinterpret_cast<const RVariable*>(first + at);
            if (v->ind == var_ind) return v;
        }
        const int i = Find(var_ind, cache);
        return i < 0 ? nullptr : &v_vars[static_cast<std::size_t>(i)];
    }
    [[gnu::always_inline]] RVariable* FindVar(int var_ind, int& cache) {
        return const_cast<RVariable*>(static_cast<const CVariableList*>(this)->FindVar(var_ind, cache));
    }

    // Stores a value, creating the variable (real 0, no array) and growing its
    // rows as needed. arr_ind must not be negative.
    void SetVar(int var_ind, int arr_ind, const RValue& val);
    void SetVar(int var_ind, int arr_ind, RValue&& val);
    // The variable, appended (real 0, no array) when missing.
    RVariable& Make(int var_ind, int& cache);
    // The value when the variable and (for arr_ind > 0) its row and column
    // exist, else nullptr. Ignores the undefinedzero setting. An array
    // element is held in a compact form: what is returned for it is a copy,
    // valid until the next Lookup of an element.
    const RValue* Lookup(int var_ind, int arr_ind, int& cache) const;
    // True with the value when it exists; otherwise real 0 and true under the
    // undefinedzero setting, else false.
    bool GetVar(int var_ind, int arr_ind, RValue& val) const;
    // Appends the variable with a real 0 plain value unless it exists.
    void Init(int var_ind);

    // The version 440 record.
    void SaveToStream(CStream& str) const;
    // Clears the list, then reads the record. False (list empty) on a wrong
    // version; the stream's EReadError when the data ends early.
    bool LoadFromStream(CStream& str);

private:
    void Restamp() { stamp_ = Variable_Stamps.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint64_t stamp_ = Variable_Stamps.fetch_add(1, std::memory_order_relaxed) + 1;
};

// The element of combined index arr_ind (> 0) in a variable, created as
// needed. When making it would take the array past Limit_ArrayElements
// (core/Support_Limits.h) the limit is reported as a non-fatal run-time error
// and a scratch element (real 0, written to by nothing else) stands in for
// it, so the store does nothing.
RElement& Variable_Element(RVariable& var, int arr_ind);
// The element of combined index arr_ind (> 0) when its row and column exist.
const RElement* Variable_ElementIfAny(const RVariable& var, int arr_ind);
// The value of combined index arr_ind (0 the plain value): false when it
// does not exist.
bool Variable_Read(const RVariable& var, int arr_ind, RValue& out);
// Stores the value at combined index arr_ind, growing the rows as needed.
void Variable_Write(RVariable& var, int arr_ind, const RValue& val);
void Variable_Write(RVariable& var, int arr_ind, RValue&& val);
