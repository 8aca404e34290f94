// The text form of the containers: a kind number and the content in a
// CStream, spelled as hexadecimal. A reader builds the new content in a
// fresh container and takes it over only when the whole text has been read,
// so a damaged text leaves the container as it was.
#include <cstdint>
#include <utility>

#include "core/Support_Limits.h"
#include "core/Support_Stream.h"
#include "datastructures/Support_Data_Structures.h"

namespace {

constexpr int32_t kKindStack = 101, kKindQueue = 201, kKindList = 301, kKindMap = 401, kKindPriority = 501,
                  kKindGrid = 601;

// The least number of bytes one stored value takes (kind, real, text count).
constexpr int64_t kMinValueBytes = 4 + 8 + 4;

CStream StartWrite(int32_t kind) {
    CStream s;
    s.WriteInteger(kind);
    return s;
}

// The text of a written stream; empty when it would be longer than a string
// may be.
std::string Finish(const CStream& s) {
    if (s.Size() > Limit_String.most / 2) return {};
    return s.ConvertToString();
}

void WriteValues(CStream& s, const std::vector<RValue>& values, int64_t count) {
    for (int64_t i = 0; i < count; ++i) DS_WriteValue(s, values[static_cast<std::size_t>(i)]);
}

// The stream of a text positioned after its kind number; false when the text
// belongs to another kind. Throws on a text that is not hexadecimal or too
// short for the kind number.
bool StartRead(CStream& s, std::string_view str, int32_t kind) {
    s.ConvertFromString(str);
    return s.ReadInteger() == kind;
}

// A count of values that the rest of the stream can hold (`per` values for
// each unit counted); throws EReadError otherwise.
int32_t ReadCount(CStream& s, int64_t per = 1) {
    int32_t n = s.ReadInteger();
    if (n < 0 || int64_t(n) * per > s.Remaining() / kMinValueBytes) throw EReadError();
    return n;
}

std::vector<RValue> ReadValues(CStream& s, int64_t count) {
    if (count < 0 || count > s.Remaining() / kMinValueBytes) throw EReadError();
    std::vector<RValue> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) values.push_back(DS_ReadValue(s));
    return values;
}

// Runs a reader; a damaged text (read or conversion error) gives false.
template <class F>
bool Guarded(F read) {
    try {
        return read();
    } catch (const EReadError&) {
        return false;
    } catch (const EConvertError&) {
        return false;
    }
}

}  // namespace

// --- stack ---

std::string CDS_Stack::WriteToString() const {
    CStream s = StartWrite(kKindStack);
    s.WriteInteger(i_numb);
    WriteValues(s, i_val, i_numb);
    return Finish(s);
}

bool CDS_Stack::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindStack)) return false;
        int32_t n = ReadCount(s);
        std::vector<RValue> values = ReadValues(s, n);
        i_numb = n;
        i_val = std::move(values);
        return true;
    });
}

// --- queue ---

std::string CDS_Queue::WriteToString() const {
    CStream s = StartWrite(kKindQueue);
    s.WriteInteger(i_first);
    s.WriteInteger(i_last);
    s.WriteInteger(static_cast<int32_t>(i_val.size()));
    WriteValues(s, i_val, static_cast<int64_t>(i_val.size()));
    return Finish(s);
}

bool CDS_Queue::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindQueue)) return false;
        int32_t first = s.ReadInteger();
        int32_t last = s.ReadInteger();
        int32_t slots = ReadCount(s);
        // The live values must lie inside the slot array, oldest first.
        if (last < 0 || first < last || first > slots) throw EReadError();
        std::vector<RValue> values = ReadValues(s, slots);
        i_first = first;
        i_last = last;
        i_val = std::move(values);
        return true;
    });
}

// --- list ---

std::string CDS_List::WriteToString() const {
    CStream s = StartWrite(kKindList);
    s.WriteInteger(i_numb);
    for (int32_t i = 0; i < i_numb; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        DS_WriteValue(s, i_val.Kind(k), i_val.Number(k), i_val.Text(k));
    }
    return Finish(s);
}

bool CDS_List::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindList)) return false;
        int32_t n = ReadCount(s);
        std::vector<RValue> values = ReadValues(s, n);
        i_val.clear();
        for (const RValue& v : values) i_val.push_back(v);
        i_numb = n;
        return true;
    });
}

// --- map ---

std::string CDS_Map::WriteToString() const {
    CStream s = StartWrite(kKindMap);
    s.WriteInteger(i_numb);
    ForEachPair([&](const RValue& key, const RValue&) { DS_WriteValue(s, key); });
    ForEachPair([&](const RValue&, const RValue& val) { DS_WriteValue(s, val); });
    return Finish(s);
}

bool CDS_Map::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindMap)) return false;
        int32_t n = ReadCount(s, 2);
        std::vector<RValue> keys = ReadValues(s, n);
        std::vector<RValue> values = ReadValues(s, n);
        TakePairs(std::move(keys), std::move(values));
        return true;
    });
}

// --- priority queue ---

std::string CDS_Priority::WriteToString() const {
    CStream s = StartWrite(kKindPriority);
    s.WriteInteger(i_numb);
    WriteValues(s, i_priority, i_numb);
    WriteValues(s, i_val, i_numb);
    return Finish(s);
}

bool CDS_Priority::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindPriority)) return false;
        int32_t n = ReadCount(s, 2);
        std::vector<RValue> priorities = ReadValues(s, n);
        std::vector<RValue> values = ReadValues(s, n);
        Clear();
        i_numb = n;
        i_priority = std::move(priorities);
        i_val = std::move(values);
        for (const RValue& p : i_priority) Count(p, 1);
        return true;
    });
}

// --- grid ---

std::string CDS_Grid::WriteToString() const {
    CStream s = StartWrite(kKindGrid);
    s.WriteInteger(i_w);
    s.WriteInteger(i_h);
    for (std::size_t k = 0; k < i_val.size(); ++k) DS_WriteValue(s, i_val.Kind(k), i_val.Number(k), i_val.Text(k));
    return Finish(s);
}

bool CDS_Grid::ReadFromString(std::string_view str) {
    return Guarded([&] {
        CStream s;
        if (!StartRead(s, str, kKindGrid)) return false;
        int32_t w = s.ReadInteger();
        int32_t h = s.ReadInteger();
        if (w < 0 || h < 0) throw EReadError();
        const std::vector<RValue> cells = ReadValues(s, int64_t(w) * int64_t(h));
        i_w = w;
        i_h = h;
        i_val.Fill(cells.size(), RValue());
        for (std::size_t k = 0; k < cells.size(); ++k) i_val.Set(k, cells[k]);
        return true;
    });
}
