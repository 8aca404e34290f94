#pragma once
// Record descriptions: every stored record is described once, by a function
// template that names its fields in stream order, with their stream types,
// the record version and the checks a reader makes:
//
//     template <class IO, class Point>
//     bool PointFields(IO& io, Point& p) {
//         if (!io.Version(530)) return false;
//         io.Real(p.x);
//         io.Real(p.y);
//         return true;
//     }
//
// The same description reads a record (IO = CRecordReader, Point a plain
// reference) and writes it (IO = CRecordWriter, Point may be const), so a
// field added to a record reaches its reader and its writer at once. The call
// names the stream type: a field kept as a double and stored as an Integer is
// read exactly and written truncated toward zero, saturated to 32 bits (NaN 0).
// Where a record is kept in another form than it is stored (a flags word, a
// count), the description converts under `if constexpr (IO::kReading)`.
//
// Reading checks every count against the bytes that remain before anything
// is allocated; short data throw the stream's EReadError, and a description
// returns false for data it refuses (another version, a count out of range).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Support_Stream.h"

class CRecordReader {
public:
    static constexpr bool kReading = true;

    explicit CRecordReader(CStream& s) : r_stream(s) {}
    CStream& Stream() { return r_stream; }

    void Integer(int32_t& v) { v = r_stream.ReadInteger(); }
    void Integer(uint32_t& v) { v = static_cast<uint32_t>(r_stream.ReadInteger()); }
    void Integer(double& v) { v = r_stream.ReadInteger(); }
    void Real(double& v) { v = r_stream.ReadReal(); }
    void Boolean(bool& v) { v = r_stream.ReadBoolean(); }
    void String(std::string& v) { v = r_stream.ReadString(); }
    // The version Integer: false when the stored one differs.
    bool Version(int32_t version) { return r_stream.ReadInteger() == version; }
    // A record of its own with a reader and a writer (LoadFromStream and
    // SaveToStream): false when its reader refuses it.
    template <class T>
    bool Record(T& v) {
        return v.LoadFromStream(r_stream);
    }

    // A fixed set of slots, stored as a count and that many entries: false
    // for a count outside 0..N; the slots after the stored ones keep what
    // they hold. each(slot) describes one entry.
    template <class T, std::size_t N, class Each>
    bool Slots(std::array<T, N>& slots, Each&& each) {
        const int32_t n = r_stream.ReadInteger();
        if (n < 0 || n > static_cast<int32_t>(N)) return false;
        for (int32_t i = 0; i < n; ++i)
            if (!each(slots[static_cast<std::size_t>(i)])) return false;
        return true;
    }
    // A list stored as a count and that many entries of at least minBytes
    // bytes each (EReadError for a negative count or one the data cannot
    // hold). Entries are appended to the list up to `keep` entries in all;
    // those after it are read and dropped. each(entry) describes one.
    template <class List, class Each>
    bool Entries(List& list, int64_t minBytes, Each&& each, std::size_t keep = SIZE_MAX) {
        const int32_t n = r_stream.ReadInteger();
        r_stream.Require(int64_t(n) * minBytes);
        for (int32_t i = 0; i < n; ++i) {
            if (list.size() < keep) {
                if (!each(list.emplace_back())) return false;
            } else {
                typename List::value_type dropped{};
                if (!each(dropped)) return false;
            }
        }
        return true;
    }

private:
    CStream& r_stream;
};

class CRecordWriter {
public:
    static constexpr bool kReading = false;

    explicit CRecordWriter(CStream& s) : r_stream(s) {}
    CStream& Stream() { return r_stream; }

    void Integer(const int32_t& v) { r_stream.WriteInteger(v); }
    void Integer(const uint32_t& v) { r_stream.WriteInteger(static_cast<int32_t>(v)); }
    void Integer(const double& v) { r_stream.WriteInteger(Saturated(v)); }
    void Real(const double& v) { r_stream.WriteReal(v); }
    void Boolean(const bool& v) { r_stream.WriteBoolean(v); }
    void String(const std::string& v) { r_stream.WriteString(v); }
    bool Version(int32_t version) {
        r_stream.WriteInteger(version);
        return true;
    }
    template <class T>
    bool Record(const T& v) {
        v.SaveToStream(r_stream);
        return true;
    }
    // Writes the count N and every slot.
    template <class T, std::size_t N, class Each>
    bool Slots(const std::array<T, N>& slots, Each&& each) {
        r_stream.WriteInteger(static_cast<int32_t>(N));
        for (const T& slot : slots) each(slot);
        return true;
    }
    template <class List, class Each>
    bool Entries(const List& list, int64_t /*minBytes*/, Each&& each, std::size_t /*keep*/ = SIZE_MAX) {
        r_stream.WriteInteger(static_cast<int32_t>(list.size()));
        for (const auto& entry : list) each(entry);
        return true;
    }

private:
    static int32_t Saturated(double v) {
        if (std::isnan(v)) return 0;
        if (v <= -2147483648.0) return INT32_MIN;
        if (v >= 2147483647.0) return INT32_MAX;
        return static_cast<int32_t>(v);
    }
    CStream& r_stream;
};
