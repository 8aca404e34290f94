#pragma once
// CVariableList: the variables of one instance, of the global scope or of one
// execution's locals. Each variable has a plain value and optional array
// rows; the combined array index k (0 the plain value, i for a[i],
// i * 32000 + j for a[i, j]) addresses row k div 32000, column k mod 32000.
#include <cstdint>
#include <vector>

#include "core/Support_Numbers.h"
#include "script/Code_Main.h"

class CStream;

struct RVariable {
    int32_t ind = 0;                         // the variable id
    RValue simplevalue;                      // the plain value (combined index 0)
    std::vector<std::vector<RValue>> value;  // the array rows
    int64_t elements = 0;                    // the rows' sizes added up (0 whenever there are no rows)
};

class CVariableList {
public:
    std::vector<RVariable> v_vars;  // v_numb is v_vars.size()

    int v_numb() const { return static_cast<int>(v_vars.size()); }
    void Clear() { v_vars.clear(); }
    void Assign(const CVariableList& src) { v_vars = src.v_vars; }

    // Position of the variable in the list (searching from the last one
    // backwards), -1 when missing. `cache` is a remembered position tried
    // first; it is updated on a hit.
    int Find(int var_ind) const;
    int Find(int var_ind, int& cache) const;
    // The variable, trying the remembered position inline first; nullptr
    // when missing.
    const RVariable* FindVar(int var_ind, int& cache) const {
        const std::size_t k = static_cast<std::size_t>(cache);
        if (k < v_vars.size() && v_vars[k].ind == var_ind) return &v_vars[k];
        const int i = Find(var_ind, cache);
        return i < 0 ? nullptr : &v_vars[static_cast<std::size_t>(i)];
    }
    RVariable* FindVar(int var_ind, int& cache) {
        return const_cast<RVariable*>(static_cast<const CVariableList*>(this)->FindVar(var_ind, cache));
    }

    // Stores a value, creating the variable (real 0, no array) and growing its
    // rows as needed. arr_ind must not be negative.
    void SetVar(int var_ind, int arr_ind, const RValue& val);
    void SetVar(int var_ind, int arr_ind, RValue&& val);
    // The element, created as SetVar would (real 0 when new).
    RValue& Slot(int var_ind, int arr_ind, int& cache);
    // The element when the variable and (for arr_ind > 0) its row and column
    // exist, else nullptr. Ignores the undefinedzero setting.
    const RValue* Lookup(int var_ind, int arr_ind, int& cache) const;
    RValue* Lookup(int var_ind, int arr_ind, int& cache);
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
};

// The element of combined index arr_ind in a variable, created as needed.
// When making it would take the array past Limit_Array (core/Support_Limits.h)
// the limit is reported as a non-fatal run-time error and a scratch value
// (real 0, written to by nothing else) stands in for it, so the store does
// nothing.
RValue& Variable_Element(RVariable& var, int arr_ind);
const RValue* Variable_ElementIfAny(const RVariable& var, int arr_ind);
