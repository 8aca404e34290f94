#pragma once
// CRegistry<T>: the pattern every resource kind shares. One global,
// index-addressed list per kind: a slot index is the resource's id for its
// whole life; slots are never reused or compacted (adding appends, deleting
// empties the slot and its name); the registry owns its resources. Lookups by
// index accept any integer; lookups by name are exact, case-sensitive, and
// give the first slot holding a resource of that name (through a hash map).
//
// A kind's unit holds one CRegistry<CKind> and maps its prefixed procedures
// onto it (Script_Exists -> Exists, Sprite_Find -> Find, ...). The section
// reader of the game data is Registry_LoadSection below.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Support_Stream.h"

template <class T>
class CRegistry {
public:
    int Count() const { return static_cast<int>(r_items.size()); }

    // Counts the changes to the slots and names, for callers that remember
    // what a lookup gave.
    const uint64_t& Generation() const { return r_generation; }

    void Clear() {
        ++r_generation;
        r_items.clear();
        r_names.clear();
        r_byName.clear();
        r_indexDirty = false;
    }

    // Sizes the registry to `count` empty slots (the first step of a load).
    void Resize(int count) {
        Clear();
        ++r_generation;
        r_items.resize(static_cast<std::size_t>(count));
        r_names.resize(static_cast<std::size_t>(count));
    }

    bool Exists(int64_t index) const { return InRange(index) && r_items[static_cast<std::size_t>(index)]; }

    T* Get(int64_t index) const { return InRange(index) ? r_items[static_cast<std::size_t>(index)].get() : nullptr; }

    // The slot's name when the resource exists, else `missing`.
    std::string GetName(int64_t index, std::string_view missing = "<undefined>") const {
        return Exists(index) ? r_names[static_cast<std::size_t>(index)] : std::string(missing);
    }

    // The stored name of a slot, by reference (empty for an empty slot or an
    // index out of range); stays valid until the registry grows or is cleared.
    const std::string& NameRef(int64_t index) const {
        static const std::string kNone;
        return InRange(index) ? r_names[static_cast<std::size_t>(index)] : kNone;
    }

    // First slot holding a resource of exactly this name; -1 when none.
    int Find(std::string_view name) const {
        if (r_indexDirty) RebuildIndex();
        auto it = r_byName.find(std::string(name));
        return it == r_byName.end() ? -1 : it->second;
    }

    // Puts a resource (or nothing) into slot `index` with its name.
    void Set(int index, std::unique_ptr<T> item, std::string name) {
        if (!InRange(index)) return;
        ++r_generation;
        std::size_t i = static_cast<std::size_t>(index);
        bool had = r_items[i] != nullptr;
        r_items[i] = std::move(item);
        r_names[i] = r_items[i] ? std::move(name) : std::string();
        if (had) {
            r_indexDirty = true;
        } else if (r_items[i] && !r_indexDirty) {
            auto [it, inserted] = r_byName.emplace(r_names[i], index);
            if (!inserted && it->second > index) it->second = index;
        }
    }

    // Appends a slot; returns its index. Grows both arrays by exactly one.
    int Append(std::unique_ptr<T> item, std::string name) {
        r_items.emplace_back();
        r_names.emplace_back();
        int index = Count() - 1;
        Set(index, std::move(item), std::move(name));
        return index;
    }

    // Appends a slot named prefix + index holding `item`.
    int AppendNamed(std::unique_ptr<T> item, std::string_view prefix) {
        int index = Count();
        return Append(std::move(item), std::string(prefix) + std::to_string(index));
    }

    // Cuts the last slot off again (a failed add from a file).
    void RemoveLast() {
        if (r_items.empty()) return;
        ++r_generation;
        r_items.pop_back();
        r_names.pop_back();
        r_indexDirty = true;
    }

    // False for an index out of range or an empty slot; else frees the
    // resource and empties the slot and its name.
    bool Delete(int64_t index) {
        if (!Exists(index)) return false;
        Set(static_cast<int>(index), nullptr, std::string());
        return true;
    }

    // Empties the slot as Delete does and hands its resource to the caller;
    // nullptr when there is none.
    std::unique_ptr<T> Take(int64_t index) {
        if (!Exists(index)) return nullptr;
        std::unique_ptr<T> item = std::move(r_items[static_cast<std::size_t>(index)]);
        Set(static_cast<int>(index), nullptr, std::string());
        return item;
    }

    // The name of an existing slot may change (the kinds that rename).
    void SetName(int64_t index, std::string name) {
        if (!InRange(index)) return;
        ++r_generation;
        r_names[static_cast<std::size_t>(index)] = std::move(name);
        r_indexDirty = true;
    }

private:
    bool InRange(int64_t index) const { return index >= 0 && index < static_cast<int64_t>(r_items.size()); }

    void RebuildIndex() const {
        r_byName.clear();
        for (std::size_t i = 0; i < r_items.size(); ++i)
            if (r_items[i]) r_byName.emplace(r_names[i], static_cast<int>(i));
        r_indexDirty = false;
    }

    std::vector<std::unique_ptr<T>> r_items;
    std::vector<std::string> r_names;
    mutable std::unordered_map<std::string, int> r_byName;
    mutable bool r_indexDirty = false;
    uint64_t r_generation = 0;
};

// The generic section of the game data: Integer version (must be `version`),
// Integer count, then count items, each a compressed sub-stream holding
// Boolean exists and, when it exists, String name (unless `named` is false:
// the record carries its own name) and the resource's record. `load` makes
// and reads one resource from the item's stream (returns nullptr when the
// record fails); the first failure ends the load with false, the slots read
// so far staying in the registry. A count larger than the remaining bytes can
// hold is a stream read error.
template <class T>
bool Registry_LoadSection(CStream& s, CRegistry<T>& reg, int32_t version,
                          const std::function<std::unique_ptr<T>(CStream&)>& load, bool named = true) {
    reg.Clear();
    if (s.ReadInteger() != version) return false;
    int32_t count = s.ReadInteger();
    s.Require(int64_t(count) * 4);  // every item is at least a length; a negative count fails too
    reg.Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CStream> item = s.ReadStreamC();
        if (!item->ReadBoolean()) continue;
        std::string name = named ? item->ReadString() : std::string();
        std::unique_ptr<T> res = load(*item);
        if (!res) return false;
        reg.Set(i, std::move(res), std::move(name));
    }
    return true;
}
