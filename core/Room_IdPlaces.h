#pragma once
// The places of instance ids in a room's active array, for finding an
// instance by its id without walking the array. The map follows the room by
// its list version (Room_InstanceListVersion): instances appended since are
// entered, any other change of the array builds it again. A place found is
// only a hint: callers check the instance at it and build again when it is
// not the one (a reordered array, a marked instance).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Instance_Class.h"
#include "core/Room_Class.h"

class CRoomIdPlaces {
public:
    // withMarked: marked instances are entered too; lastWins: of several
    // instances of one id the last is entered, else the first.
    CRoomIdPlaces(bool withMarked, bool lastWins) : withMarked_(withMarked), lastWins_(lastWins) {}

    // Brings the map up to date with the room.
    void Follow(const CRoom* room) {
        if (room != room_) return Build(room);
        if (version_ == Room_InstanceListVersion) return;
        const std::size_t n = room->r_instance.size();
        if (n >= count_ && (count_ == 0 || room->r_instance[count_ - 1].get() == last_)) Enter(room);
        else Build(room);
    }
    // Builds the map afresh.
    void Build(const CRoom* room) {
        room_ = room;
        Resize(room->r_instance.size());
        count_ = 0;
        Enter(room);
    }
    // The place entered for the id, -1 when none.
    int Place(int32_t id) const {
        if (slots_.empty()) return -1;
        for (std::size_t k = Slot(id);; k = (k + 1) & mask_) {
            const RSlot& s = slots_[k];
            if (s.pos < 0) return -1;
            if (s.id == id) return s.pos;
        }
    }

private:
    // An open table: slots of id and place, place -1 for an empty one.
    struct RSlot {
        int32_t id;
        int32_t pos;
    };

    std::size_t Slot(int32_t id) const { return (static_cast<uint32_t>(id) * 2654435769u) >> shift_; }
    void Resize(std::size_t n) {
        std::size_t cap = 16;
        int bits = 4;
        while (cap < 2 * n) {
            cap *= 2;
            ++bits;
        }
        if (cap != slots_.size()) {
            slots_.assign(cap, RSlot{0, -1});
            mask_ = cap - 1;
            shift_ = 32 - bits;
        } else {
            std::fill(slots_.begin(), slots_.end(), RSlot{0, -1});
        }
    }
    void Put(int32_t id, int pos) {
        for (std::size_t k = Slot(id);; k = (k + 1) & mask_) {
            RSlot& s = slots_[k];
            if (s.pos < 0) {
                s = RSlot{id, pos};
                return;
            }
            if (s.id == id) {
                if (lastWins_) s.pos = pos;
                return;
            }
        }
    }
    void Enter(const CRoom* room) {
        const std::size_t n = room->r_instance.size();
        if (slots_.size() < 2 * n) {
            // Too full: every instance is entered again.
            Resize(n);
            count_ = 0;
        }
        for (std::size_t i = count_; i < n; ++i) {
            const CInstance* inst = room->r_instance[i].get();
            if (!withMarked_ && inst->i_marked) continue;
            Put(inst->i_id, static_cast<int>(i));
        }
        count_ = n;
        last_ = n ? room->r_instance[n - 1].get() : nullptr;
        version_ = Room_InstanceListVersion;
    }

    bool withMarked_, lastWins_;
    const CRoom* room_ = nullptr;
    uint64_t version_ = ~uint64_t(0);
    std::size_t count_ = 0;            // the instances entered: the array's first count_
    const CInstance* last_ = nullptr;  // the last of them
    std::vector<RSlot> slots_;
    std::size_t mask_ = 0;
    int shift_ = 32;
};
