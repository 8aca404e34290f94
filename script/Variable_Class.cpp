#include "script/Variable_Class.h"

#include "core/Option_Main.h"
#include "core/Support_Limits.h"
#include "core/Support_Numbers.h"
#include "core/Support_Stream.h"
#include "script/Code_Error.h"

RValue& Variable_Element(RVariable& var, int arr_ind) {
    if (arr_ind == 0) return var.simplevalue;
    std::size_t r = static_cast<std::size_t>(arr_ind / kArrayDim);
    std::size_t c = static_cast<std::size_t>(arr_ind % kArrayDim);
    // Rows emptied wholesale (a reused local) take their count with them.
    if (var.value.empty()) var.elements = 0;
    const std::size_t have = r < var.value.size() ? var.value[r].size() : 0;
    if (have <= c) {
        const int64_t grow = static_cast<int64_t>(c + 1 - have);
        if (var.elements + grow > Limit_Array.most) {
            Error_Runtime(Limit_Array.text, false);
            static RValue scratch;
            scratch = RValue();
            return scratch;
        }
        var.elements += grow;
    }
    if (var.value.size() <= r) var.value.resize(r + 1);
    std::vector<RValue>& row = var.value[r];
    if (row.size() <= c) row.resize(c + 1);
    return row[c];
}

const RValue* Variable_ElementIfAny(const RVariable& var, int arr_ind) {
    if (arr_ind == 0) return &var.simplevalue;
    if (arr_ind < 0) return nullptr;
    std::size_t r = static_cast<std::size_t>(arr_ind / kArrayDim);
    std::size_t c = static_cast<std::size_t>(arr_ind % kArrayDim);
    if (r >= var.value.size() || c >= var.value[r].size()) return nullptr;
    return &var.value[r][c];
}

int CVariableList::Find(int var_ind) const {
    for (int i = static_cast<int>(v_vars.size()) - 1; i >= 0; --i)
        if (v_vars[static_cast<std::size_t>(i)].ind == var_ind) return i;
    return -1;
}

int CVariableList::Find(int var_ind, int& cache) const {
    if (cache >= 0 && cache < static_cast<int>(v_vars.size()) && v_vars[static_cast<std::size_t>(cache)].ind == var_ind)
        return cache;
    int i = Find(var_ind);
    if (i >= 0) cache = i;
    return i;
}

RValue& CVariableList::Slot(int var_ind, int arr_ind, int& cache) {
    int i = Find(var_ind, cache);
    if (i < 0) {
        RVariable v;
        v.ind = var_ind;
        v_vars.push_back(std::move(v));
        i = static_cast<int>(v_vars.size()) - 1;
        cache = i;
    }
    return Variable_Element(v_vars[static_cast<std::size_t>(i)], arr_ind);
}

void CVariableList::SetVar(int var_ind, int arr_ind, const RValue& val) {
    int cache = -1;
    Slot(var_ind, arr_ind, cache) = val;
}

void CVariableList::SetVar(int var_ind, int arr_ind, RValue&& val) {
    int cache = -1;
    Slot(var_ind, arr_ind, cache) = std::move(val);
}

const RValue* CVariableList::Lookup(int var_ind, int arr_ind, int& cache) const {
    int i = Find(var_ind, cache);
    if (i < 0) return nullptr;
    return Variable_ElementIfAny(v_vars[static_cast<std::size_t>(i)], arr_ind);
}

RValue* CVariableList::Lookup(int var_ind, int arr_ind, int& cache) {
    return const_cast<RValue*>(static_cast<const CVariableList*>(this)->Lookup(var_ind, arr_ind, cache));
}

bool CVariableList::GetVar(int var_ind, int arr_ind, RValue& val) const {
    int cache = -1;
    if (const RValue* v = Lookup(var_ind, arr_ind, cache)) {
        val = *v;
        return true;
    }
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
}

namespace {
void WriteValue(CStream& s, const RValue& v) {
    s.WriteInteger(v.kind);
    s.WriteReal(v.val);
    s.WriteString(v.kind == 1 ? v.str : std::string());
}

void ReadValue(CStream& s, RValue& v) {
    v.kind = s.ReadInteger();
    v.val = s.ReadReal();
    v.str = s.ReadString();
    if (v.kind != 1) {
        v.kind = 0;
        v.str.clear();
    }
}

// Bytes of the smallest stored value (kind, number, empty text) and variable.
constexpr int64_t kMinValueBytes = 4 + 8 + 4;
constexpr int64_t kMinVariableBytes = 4 + kMinValueBytes + 4;
}  // namespace

void CVariableList::SaveToStream(CStream& s) const {
    s.WriteInteger(kVersionVariables);
    s.WriteInteger(static_cast<int32_t>(v_vars.size()));
    for (const RVariable& v : v_vars) {
        s.WriteInteger(v.ind);
        WriteValue(s, v.simplevalue);
        s.WriteInteger(static_cast<int32_t>(v.value.size()));
        for (const auto& row : v.value) {
            s.WriteInteger(static_cast<int32_t>(row.size()));
            for (const RValue& e : row) WriteValue(s, e);
        }
    }
}

bool CVariableList::LoadFromStream(CStream& s) {
    Clear();
    if (s.ReadInteger() != kVersionVariables) return false;
    int32_t count = s.ReadInteger();
    if (count < 0 || count > s.Remaining() / kMinVariableBytes) throw EReadError("Stream read error");
    v_vars.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        RVariable v;
        v.ind = s.ReadInteger();
        ReadValue(s, v.simplevalue);
        int32_t rows = s.ReadInteger();
        if (rows < 0 || rows > s.Remaining() / 4) throw EReadError("Stream read error");
        v.value.resize(static_cast<std::size_t>(rows));
        for (auto& row : v.value) {
            int32_t n = s.ReadInteger();
            if (n < 0 || n > s.Remaining() / kMinValueBytes) throw EReadError("Stream read error");
            row.resize(static_cast<std::size_t>(n));
            for (RValue& e : row) ReadValue(s, e);
            v.elements += n;
        }
        v_vars.push_back(std::move(v));
    }
    return true;
}
