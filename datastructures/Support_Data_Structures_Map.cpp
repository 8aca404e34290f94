// The map (see the header for its two parts).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "core/Support_Various.h"
#include "datastructures/Support_Data_Structures.h"

namespace {

std::size_t At(int32_t i) { return static_cast<std::size_t>(i); }

// Whether a text is UTF-8 as the comparison of texts decodes it (every
// sequence complete, shortest, and neither a surrogate nor past U+10FFFF).
// Such a text is its own canonical form; in any other text each byte that
// is not part of such a sequence stands for the character of its own value.
bool IsCanonicalText(std::string_view s) {
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above fail at once. e.g. C3 A9 decodes to U+00E9, while
    // E0 80 80 decodes to 0 and fails the shortest-form test.
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
        else return false;
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The order of two canonical texts, as String_CompareUtf16 gives it: byte
// order is the order of the code points, which is the order of the UTF-16
// units but for the characters U+E000 to U+FFFF, which come after every
// character beyond U+FFFF (their surrogates are below U+E000).
int CompareCanonical(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin()).first - a.begin());
    // When one text is a prefix of the other, the shorter sorts first.
    if (i == n) return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // An ASCII byte at the first difference starts a character in both texts, and every lead byte
    // is above it, so byte order decides.
    if (static_cast<unsigned char>(a[i]) < 0x80 || static_cast<unsigned char>(b[i]) < 0x80)
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    // i moves back to the lead byte of the differing character, at the same place in both texts
    // since earlier bytes match. e.g. U+FFFF maps to 0x20FFFF and so sorts after U+10000, as
    // UTF-16 unit FFFF sorts after surrogate D800.
    auto unitOrder = [i](std::string_view s) {
        const unsigned char b0 = static_cast<unsigned char>(s[i]);
        const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        char32_t cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp;
    };
    return unitOrder(a) < unitOrder(b) ? -1 : 1;
}

}  // namespace

// A canonical text is its own key; any other is rebuilt through UTF-16 into own. The hash is over
// the canonical form, so texts sharing one form share a hash.
CDS_Map::RTextKey::RTextKey(const std::string& text) {
    if (IsCanonicalText(text)) {
        canon = text;
    } else {
        own = String_Utf16ToUtf8(String_Utf8ToUtf16(text));
        canon = own;
    }
    hash = std::hash<std::string_view>{}(canon);
}

void CDS_Map::Assign(const CDS_Map* data) {
    if (!data) return Clear();
    if (data != this) *this = *data;
}

void CDS_Map::Clear() { *this = CDS_Map(); }

// --- the ordered array ---

int CDS_Map::CompareAt(int i, const RValue& key) const {
    // Positions at or past the ordered array compare above every key, so a search over 0 to i_numb
    // - 1 that runs past the reals lands on Ordered().
    if (i >= Ordered()) return 1;
    if (!i_mixed) return DS_CompareReals(i_spots[At(i)].number, key.val);
    return DS_CompareValues(OrderedKey(i), key);
}

// Lower bound: the first position in [lo, hi] not below key, or -1. Bisection narrows to eight
// positions, then a scan finishes; e.g. numbers 1, 2, 2, 3 and key 2 give 1.
int CDS_Map::FindIndexFirst(const RValue& key, int lo, int hi) const {
    while (hi - lo > 7) {
        int mid = lo + (hi - lo) / 2;
        if (CompareAt(mid, key) < 0) lo = mid + 1;
        else hi = mid;
    }
    for (int i = lo; i <= hi; ++i)
        if (CompareAt(i, key) >= 0) return i;
    return -1;
}

// Upper bound: the last position in [lo, hi] not above key, or -1. While hi - lo exceeds 7, mid is
// above lo, so lo = mid always advances.
int CDS_Map::FindIndexLast(const RValue& key, int lo, int hi) const {
    while (hi - lo > 7) {
        int mid = lo + (hi - lo) / 2;
        if (CompareAt(mid, key) > 0) hi = mid - 1;
        else lo = mid;
    }
    for (int i = hi; i >= lo; --i)
        if (CompareAt(i, key) <= 0) return i;
    return -1;
}

// memcmp makes 0 and -0 different keys. NewSlot, Settle and RemoveOrdered reset i_lastRealAt to
// kNoReal.
bool CDS_Map::Remembers(const RValue& key) const {
    return !i_mixed && key.kind == 0 && i_lastRealAt != kNoReal &&
           std::memcmp(&key.val, &i_lastReal, sizeof(double)) == 0 && DS_Precision == i_lastRealPrecision &&
           i_numb == i_lastRealCount;
}

// at is where the key was found or -1; first is the first position not below it.
void CDS_Map::RememberReal(double number, int at, int first) const {
    i_lastReal = number;
    i_lastRealPrecision = DS_Precision;
    i_lastRealCount = i_numb;
    i_lastRealAt = at;
    i_lastRealFirst = first;
}

// Moves back to the start of the run of exactly equal numbers that holds p.
int CDS_Map::RunStart(int p) const {
    while (p > 0 && i_spots[At(p - 1)].number == i_spots[At(p)].number) --p;
    return p;
}

int CDS_Map::RunEnd(int p) const {
    while (p + 1 < Ordered() && i_spots[At(p + 1)].number == i_spots[At(p)].number) ++p;
    return p;
}

// Forward walks arrive at the start of a run of equal numbers and backward walks at its end, so
// first is the run's start in both. FindNext on the returned key can then skip the run with RunEnd
// instead of searching.
void CDS_Map::WalkTo(int p, int step, RValue& out) const {
    // Where every search agrees (no two different keys compare equal), the
    // first pair of a number is where FindIndexFirst lands for it.
    if (!i_mixed && NumbersAnswer()) {
        const int first = step > 0 ? p : RunStart(p);
        RememberReal(i_spots[At(first)].number, first, first);
    }
    // A walk mostly reads the value of the key, then takes the next step.
    __builtin_prefetch(i_vals.Address(OrderedSlot(p)));
    if (p + step >= 0 && p + step < Ordered() && !i_spots[At(p + step)].plain)
        __builtin_prefetch(&OrderedKey(p + step));
    KeyAt(p, out);
}

// Returns the first position with an equal key, or -1. e.g. numbers 1, 3 and key 2 remember p = 1
// and at = -1, so a following Add of 2 inserts at 1 without searching again.
int CDS_Map::FindOrdered(const RValue& key) const {
    // The last real looked up, while the array, the count of pairs (the
    // range the search bisects) and the precision stay.
    if (Remembers(key)) return i_lastRealAt;
    const int p = FindIndexFirst(key, 0, i_numb - 1);
    const int at = p >= 0 && p < Ordered() && CompareAt(p, key) == 0 ? p : -1;
    if (!i_mixed && key.kind == 0) RememberReal(key.val, at, p);
    return at;
}

// Settles queued keys first. When nothing is remembered, the number index may give the slot
// directly; a miss falls back to the binary search.
int32_t CDS_Map::SearchOrderedSlot(const RValue& key) const {
    Settle();
    if (key.kind == 0 && !Remembers(key) && NumbersAnswer())
        if (const int32_t slot = i_byNumber.Find(key.val); slot >= 0) return slot;
    const int p = FindOrdered(key);
    return p >= 0 ? i_spots[At(p)].slot : -1;
}

namespace {

// Whether the precision is the one given, bit for bit (NaN included).
bool SamePrecision(double p) { return std::memcmp(&p, &DS_Precision, sizeof p) == 0; }

}  // namespace

// The count of neighbouring numbers that Close calls near is rebuilt when unknown or when the
// precision changed. The answer needs that count to be 0 and, at precision 0, not both infinities
// present.
bool CDS_Map::CloseNumbersAnswer() const {
    if (i_mixed || !i_numeric) return false;
    if (!i_closeKnown || !SamePrecision(i_closePrecision)) {
        i_close = 0;
        for (int i = 1; i < Ordered(); ++i) i_close += Close(i_spots[At(i - 1)].number, i_spots[At(i)].number);
        i_closePrecision = DS_Precision;
        i_closeKnown = true;
    }
    return i_close == 0 && !(DS_Precision == 0 && i_minusInf > 0 && i_plusInf > 0);
}

void CDS_Map::CountInfinity(double number, int by) {
    if (number == HUGE_VAL) i_plusInf += by;
    else if (number == -HUGE_VAL) i_minusInf += by;
}

// Runs before the spot is inserted, so at - 1 and at are still v's neighbours. A NaN or an
// out-of-order value ends numeric mode and drops the number index until RenewNumbers.
void CDS_Map::NoteInsert(int at, double v, int32_t slot) {
    CountInfinity(v, 1);
    i_fractions += int(!Whole(v));
    NoteWholeInOrder();
    if (!i_numeric) return;
    const bool left = at > 0, right = at < Ordered();
    const double l = left ? i_spots[At(at - 1)].number : 0, r = right ? i_spots[At(at)].number : 0;
    if (std::isnan(v) || (left && !(l <= v)) || (right && !(v <= r))) {
        i_numeric = false;
        NoteWholeInOrder();
        i_byNumber.Clear();
        return;
    }
    // v between l and r replaces the neighbour pair l, r with l, v and v, r; e.g. all three close:
    // 1 + 1 - 1 = +1.
    if (i_closeKnown && SamePrecision(i_closePrecision))
        i_close += int(left && Close(l, v)) + int(right && Close(v, r)) - int(left && right && Close(l, r));
    else i_closeKnown = false;
    // The index keeps the slot of each number's first pair, so a later equal pair leaves it alone.
    if (!(left && l == v)) i_byNumber.Set(v, slot);
}

// Undoes NoteInsert before the spot is erased, while at - 1 and at + 1 are still its neighbours.
void CDS_Map::NoteRemove(int at) {
    const double v = i_spots[At(at)].number;
    CountInfinity(v, -1);
    i_fractions -= int(!Whole(v));
    NoteWholeInOrder();
    if (!i_numeric) return;
    const bool left = at > 0, right = at + 1 < Ordered();
    const double l = left ? i_spots[At(at - 1)].number : 0, r = right ? i_spots[At(at + 1)].number : 0;
    if (i_closeKnown && SamePrecision(i_closePrecision))
        i_close += int(left && right && Close(l, r)) - int(left && Close(l, v)) - int(right && Close(v, r));
    else i_closeKnown = false;
    // If v began its run, the index moves to the next equal pair, or forgets v when there is none.
    if (left && l == v) return;
    if (right && r == v) i_byNumber.Set(v, i_spots[At(at + 1)].slot);
    else i_byNumber.Erase(v);
}

// Numeric mode holds when keys are not mixed, no number is NaN and the numbers never decrease; the
// index maps each number to its first pair's slot.
void CDS_Map::RenewNumbers() {
    i_numeric = !i_mixed;
    i_byNumber.Clear();
    i_minusInf = i_plusInf = i_fractions = 0;
    i_closeKnown = false;
    for (int i = 0; i < Ordered(); ++i) {
        const double v = i_spots[At(i)].number;
        CountInfinity(v, 1);
        i_fractions += int(!Whole(v));
        i_numeric = i_numeric && !std::isnan(v) && (i == 0 || i_spots[At(i - 1)].number <= v);
    }
    NoteWholeInOrder();
    if (!i_numeric) return;
    for (int i = 0; i < Ordered(); ++i)
        if (i == 0 || i_spots[At(i - 1)].number != i_spots[At(i)].number)
            i_byNumber.Set(i_spots[At(i)].number, i_spots[At(i)].slot);
}

// Reuses the most recently freed slot, or appends one, and returns its index; the pair count
// changes, so the remembered lookup is dropped.
int32_t CDS_Map::NewSlot(const RValue& key, const RValue& val) {
    i_lastRealAt = kNoReal;
    ++i_numb;
    if (!i_free.empty()) {
        const int32_t slot = i_free.back();
        i_free.pop_back();
        i_keys[At(slot)] = key;
        i_vals.Set(At(slot), val);
        return slot;
    }
    i_keys.push_back(RValue(key));
    i_vals.push_back(val);
    return static_cast<int32_t>(i_keys.size()) - 1;
}

// NoteInsert must run before the spot is inserted, since it reads the neighbours at at - 1 and at.
void CDS_Map::InsertOrdered(int at, const RValue& key, const RValue& val) {
    const int32_t slot = NewSlot(key, val);
    if (!i_mixed) NoteInsert(at, key.val, slot);
    i_spots.Insert(At(at), RSpot::Of(key, slot));
}

namespace {

// Sorts spots of Whole numbers by number, keeping equal ones in order: by
// radix (three rounds of 11 bits of the number as a 33-bit count from
// -2^31) when there are many.
template <class S>
void SortWhole(std::vector<S>& spots) {
    // The 2^31 offset maps -2^31 to 0, making digits unsigned over 33 bits.
    auto digits = [](const S& s, int round) {
        const uint64_t k = static_cast<uint64_t>(static_cast<int64_t>(s.number) + (int64_t(1) << 31));
        return static_cast<std::size_t>((k >> (11 * round)) & 0x7FF);
    };
    if (spots.size() < 1024)
        return std::stable_sort(spots.begin(), spots.end(), [](const S& a, const S& b) { return a.number < b.number; });
    std::vector<S> other(spots.size());
    for (int round = 0; round < 3; ++round) {
        // start[d + 1] counts digit d, the running sums make start[d] the first output place of
        // digit d, and scattering in input order keeps ties stable. The odd number of swaps leaves
        // the result in spots.
        std::vector<std::size_t> start(2049, 0);
        for (const S& s : spots) ++start[digits(s, round) + 1];
        for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (const S& s : spots) other[start[digits(s, round)]++] = s;
        spots.swap(other);
    }
}

}  // namespace

// Places the spots Add queued in i_unplaced; searches and walks call it first. Positions move, so
// the remembered lookup is dropped.
void CDS_Map::Settle() const {
    if (i_unplaced.empty()) return;
    i_lastRealAt = kNoReal;
    // Every key is Whole and in numeric order: each pair goes after every
    // key not above its number, where its search would have put it.
    if (i_unplaced.size() * 64 < i_spots.Size()) {
        for (const RSpot& spot : i_unplaced) {
            std::size_t lo = 0, hi = i_spots.Size();
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (i_spots[mid].number <= spot.number) lo = mid + 1;
                else hi = mid;
            }
            i_spots.Insert(lo, spot);
        }
    } else {
        SortWhole(i_unplaced);
        TDS_Tiered<RSpot> merged;
        std::size_t i = 0;
        for (const RSpot& spot : i_unplaced) {
            for (; i < i_spots.Size() && i_spots[i].number <= spot.number; ++i) merged.PushBack(i_spots[i]);
            merged.PushBack(spot);
        }
        for (; i < i_spots.Size(); ++i) merged.PushBack(i_spots[i]);
        i_spots = std::move(merged);
    }
    i_unplaced.clear();
    // No two different Whole numbers lie within a precision below 1.
    i_closeKnown = DS_Precision < 1;
    i_close = 0;
    i_closePrecision = DS_Precision;
}

// NoteRemove runs first because it reads this spot and its neighbours. Removing the last pair
// resets the whole map, free list included.
void CDS_Map::RemoveOrdered(int at) {
    i_lastRealAt = kNoReal;
    if (!i_mixed) NoteRemove(at);
    const int32_t slot = i_spots[At(at)].slot;
    i_keys[At(slot)] = RValue();
    i_vals.Set(At(slot), RValue());
    i_free.push_back(slot);
    i_spots.Erase(At(at));
    if (--i_numb == 0) Clear();
}

// --- the texts ---

namespace {

// A slot of the hash table: the high half of the key's hash and the entry
// + 1 (0: an empty slot).
uint64_t TableSlot(uint64_t hash, int32_t e) { return (hash & 0xFFFFFFFF00000000u) | uint64_t(uint32_t(e + 1)); }
// Reads back the entry from a slot's low half; an empty slot gives -1.
int32_t SlotEntry(uint64_t slot) { return static_cast<int32_t>(uint32_t(slot)) - 1; }

}  // namespace

// The table is a power of two and kept at most half full, so an empty slot always ends the probe.
// Hash high halves are compared before the texts.
int32_t CDS_Map::FindText(const RTextKey& k) const {
    if (i_table.empty()) return -1;
    const std::size_t mask = i_table.size() - 1;
    const uint64_t high = k.hash & 0xFFFFFFFF00000000u;
    for (std::size_t i = k.hash & mask; i_table[i] != 0; i = (i + 1) & mask) {
        if ((i_table[i] & 0xFFFFFFFF00000000u) != high) continue;
        const int32_t e = SlotEntry(i_table[i]);
        if (i_texts[At(e)].Canon() == k.canon) return e;
    }
    return -1;
}

// One-entry cache: only the same bytes hit it, and a miss is not stored.
int32_t CDS_Map::LookText(const std::string& text) const {
    if (i_lastEntry >= 0 && text == i_lastText) return i_lastEntry;
    const int32_t e = FindText(RTextKey(text));
    if (e >= 0) {
        i_lastText = text;
        i_lastEntry = e;
    }
    return e;
}

void CDS_Map::Rehash() {
    // At least four slots for each live entry, a power of two.
    std::size_t size = 16;
    while (size < 4 * std::size_t(i_liveTexts)) size *= 2;
    // e.g. 10 live entries give 64 slots. Dead entries are left out.
    i_table.assign(size, 0);
    for (std::size_t t = 0; t < i_texts.size(); ++t) {
        if (i_texts[t].dead) continue;
        std::size_t i = i_texts[t].hash & (size - 1);
        while (i_table[i] != 0) i = (i + 1) & (size - 1);
        i_table[i] = TableSlot(i_texts[t].hash, static_cast<int32_t>(t));
    }
}

void CDS_Map::HashText(int32_t e) {
    ++i_liveTexts;
    // Once live entries exceed half the table it is rebuilt, which places e as well.
    if (2 * std::size_t(i_liveTexts) > i_table.size()) return Rehash();
    const std::size_t mask = i_table.size() - 1;
    std::size_t i = i_texts[At(e)].hash & mask;
    while (i_table[i] != 0) i = (i + 1) & mask;
    i_table[i] = TableSlot(i_texts[At(e)].hash, e);
}

void CDS_Map::UnhashText(int32_t e) {
    const std::size_t mask = i_table.size() - 1;
    std::size_t i = i_texts[At(e)].hash & mask;
    while (SlotEntry(i_table[i]) != e) i = (i + 1) & mask;
    // Later entries of the same probe run move back into the gap.
    for (std::size_t j = (i + 1) & mask; i_table[j] != 0; j = (j + 1) & mask) {
        // An entry stays when its home lies cyclically in (i, j]; otherwise it fills the gap,
        // which moves to j. e.g. mask 7, gap 6, j = 1, home 7: it stays.
        const std::size_t home = i_texts[At(SlotEntry(i_table[j]))].hash & mask;
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (between) continue;
        i_table[i] = i_table[j];
        i = j;
    }
    i_table[i] = 0;
    --i_liveTexts;
    if (i_lastEntry == e) i_lastEntry = -1;
}

// An entry holds its first pair in first and later pairs with the same canonical text in more,
// oldest first; removing the first promotes the next.
void CDS_Map::RemoveFirstText(int32_t e) {
    RText& t = i_texts[At(e)];
    --i_textPairs;
    --i_numb;
    if (!t.more.empty()) {
        // The text of the pair leaving becomes the owned canonical text, so the entry no longer
        // depends on which pair is first.
        if (!t.ownCanon) {
            t.canon = t.first.key.str;
            t.ownCanon = true;
        }
        t.first = std::move(t.more.front());
        t.more.erase(t.more.begin());
        return;
    }
    UnhashText(e);
    t.dead = true;
    // The key stays: a sorted dead entry still takes part in searches by key.
    if (!t.ownCanon) {
        t.canon = std::move(t.first.key.str);
        t.ownCanon = true;
    }
    t.first = RPair();
    // A dead entry keeps its sorted place; its links point at the neighbouring positions, so
    // NextLive and PrevLive step past it.
    if (t.pos >= 0) {
        i_nextLive[At(t.pos)] = t.pos + 1;
        i_prevLive[At(t.pos)] = t.pos - 1;
    }
    // Compaction waits until there are more than 32 dead entries and more dead than live.
    const int32_t dead = static_cast<int32_t>(i_texts.size()) - i_liveTexts;
    if (i_numb == 0) Clear();
    else if (dead > 32 && dead > i_liveTexts) Compact();
}

// Sorting first makes i_sorted cover every entry. Live entries are kept in sorted order, so each
// index is its sorted position; entry numbers change, so the cache and table are rebuilt.
void CDS_Map::Compact() {
    SortTexts();
    std::vector<RText> live;
    live.reserve(At(i_liveTexts));
    for (int32_t e : i_sorted)
        if (!i_texts[At(e)].dead) live.push_back(std::move(i_texts[At(e)]));
    i_texts = std::move(live);
    i_sorted.resize(i_texts.size());
    for (std::size_t p = 0; p < i_texts.size(); ++p) {
        i_sorted[p] = static_cast<int32_t>(p);
        i_texts[p].pos = static_cast<int32_t>(p);
    }
    i_nextLive = i_sorted;
    i_prevLive = i_sorted;
    i_lastEntry = -1;
    Rehash();
}

// Entries added since the last sort wait unsorted in i_pending. Dead entries leave both lists,
// pending ones are sorted and merged in, and positions and links are renumbered, every entry now
// live.
void CDS_Map::SortTexts() const {
    if (i_pending.empty()) return;
    auto below = [this](int32_t a, int32_t b) {
        return CompareCanonical(i_texts[At(a)].Canon(), i_texts[At(b)].Canon()) < 0;
    };
    std::erase_if(i_pending, [this](int32_t e) { return i_texts[At(e)].dead; });
    std::erase_if(i_sorted, [this](int32_t e) { return i_texts[At(e)].dead; });
    // The keys to sort side by side in one buffer, away from the entries
    // they belong to.
    struct RSortKey {
        std::size_t at, size;
        int32_t e;
    };
    std::string buffer;
    std::vector<RSortKey> keys;
    keys.reserve(i_pending.size());
    for (int32_t e : i_pending) {
        const std::string& c = i_texts[At(e)].Canon();
        keys.push_back({buffer.size(), c.size(), e});
        buffer += c;
    }
    std::sort(keys.begin(), keys.end(), [&buffer](const RSortKey& a, const RSortKey& b) {
        return CompareCanonical(std::string_view(buffer).substr(a.at, a.size),
                                std::string_view(buffer).substr(b.at, b.size)) < 0;
    });
    for (std::size_t k = 0; k < keys.size(); ++k) i_pending[k] = keys[k].e;
    std::vector<int32_t> merged(i_sorted.size() + i_pending.size());
    std::merge(i_sorted.begin(), i_sorted.end(), i_pending.begin(), i_pending.end(), merged.begin(), below);
    i_sorted = std::move(merged);
    i_pending.clear();
    i_nextLive.resize(i_sorted.size());
    i_prevLive.resize(i_sorted.size());
    for (std::size_t p = 0; p < i_sorted.size(); ++p) {
        i_texts[At(i_sorted[p])].pos = static_cast<int32_t>(p);
        i_nextLive[p] = i_prevLive[p] = static_cast<int32_t>(p);
    }
}

// Follows links to the first live position at or after p, or to the size, then points each visited
// link at it. e.g. 2 and 3 dead, links 2 to 3 and 3 to 4: NextLive(2) returns 4 and both links
// then point at 4.
int CDS_Map::NextLive(int p) const {
    const int size = static_cast<int>(i_sorted.size());
    int q = p;
    while (q < size && i_nextLive[At(q)] != q) q = i_nextLive[At(q)];
    while (p < size && i_nextLive[At(p)] != p) p = std::exchange(i_nextLive[At(p)], q);
    return q;
}

// Mirror of NextLive, ending at -1 when no live position lies at or before p.
int CDS_Map::PrevLive(int p) const {
    int q = p;
    while (q >= 0 && i_prevLive[At(q)] != q) q = i_prevLive[At(q)];
    while (p >= 0 && i_prevLive[At(p)] != p) p = std::exchange(i_prevLive[At(p)], q);
    return q;
}

// The first position above the key when above is set, else the first not below it.
int CDS_Map::TextPlace(const RTextKey& k, bool above) const {
    auto it = std::partition_point(i_sorted.begin(), i_sorted.end(), [&](int32_t e) {
        const int c = CompareCanonical(i_texts[At(e)].Canon(), k.canon);
        return above ? c <= 0 : c < 0;
    });
    return static_cast<int>(it - i_sorted.begin());
}

int32_t CDS_Map::FirstText() const {
    if (i_liveTexts == 0) return -1;
    SortTexts();
    return i_sorted[At(NextLive(0))];
}

int32_t CDS_Map::LastText() const {
    if (i_liveTexts == 0) return -1;
    SortTexts();
    return i_sorted[At(PrevLive(static_cast<int>(i_sorted.size()) - 1))];
}

// Past the reals comes the smallest text; its entry is remembered so a lookup of that key hits
// LookText's cache.
void CDS_Map::KeyAfterOrdered(int p, RValue& out) const {
    if (p < Ordered()) return WalkTo(p, 1, out);
    const int32_t e = FirstText();
    if (e >= 0) DS_CopyValue(out, Remember(e, i_texts[At(e)].first.key));
    else SetNone(out);
}

// Texts follow all reals in this layout, so a last text wins over the last real.
void CDS_Map::LastKey(RValue& out) const {
    if (const int32_t e = LastText(); e >= 0) return DS_CopyValue(out, Remember(e, i_texts[At(e)].Last().key));
    if (Ordered() > 0) WalkTo(Ordered() - 1, -1, out);
    else SetNone(out);
}

// --- the operations ---

void CDS_Map::Add(const RValue& key, const RValue& val) {
    // A Whole real on a Distinct map is only queued for Settle; the index keeps the first slot
    // given for each number.
    if (key.kind == 0 && Whole(key.val) && Distinct()) {
        const int32_t slot = NewSlot(key, val);
        if (i_byNumber.Find(key.val) < 0) i_byNumber.Set(key.val, slot);
        i_unplaced.push_back(RSpot::Of(key, slot));
        return;
    }
    if (InOrdered(key)) {
        Settle();
        // A real just sought and missing in numeric order: every key below
        // it stands before the place that search found, every other after.
        if (i_numeric && Remembers(key) && i_lastRealAt == -1)
            return InsertOrdered(i_lastRealFirst < 0 ? i_numb : i_lastRealFirst, key, val);
        // Goes after every key not above it, so equal keys keep the order they were added in.
        return InsertOrdered(FindIndexLast(key, 0, i_numb - 1) + 1, key, val);
    }
    const RTextKey k(key.str);
    ++i_textPairs;
    ++i_numb;
    // A text whose canonical form already has an entry joins its later pairs: duplicates are kept,
    // not replaced.
    if (const int32_t e = FindText(k); e >= 0) return i_texts[At(e)].more.push_back(RPair{key, val});
    RText t;
    t.first = RPair{key, val};
    t.hash = k.hash;
    // canon is owned only when the key was converted; the entry joins i_sorted at the next
    // SortTexts.
    if (!k.own.empty()) {
        t.canon = k.own;
        t.ownCanon = true;
    }
    i_texts.push_back(std::move(t));
    const int32_t e = static_cast<int32_t>(i_texts.size()) - 1;
    HashText(e);
    i_pending.push_back(e);
}

// Replaces the first pair's value; an absent key adds nothing.
void CDS_Map::ReplaceSlow(const RValue& key, const RValue& val) {
    if (InOrdered(key)) {
        if (const int32_t slot = SearchOrderedSlot(key); slot >= 0) i_vals.Set(At(slot), val);
    } else if (const int32_t e = LookText(key.str); e >= 0) {
        DS_CopyValue(i_texts[At(e)].first.val, val);
    }
}

// Removes only the first pair under the key; later duplicates stay.
void CDS_Map::Delete(const RValue& key) {
    if (InOrdered(key)) {
        Settle();
        if (const int p = FindOrdered(key); p >= 0) RemoveOrdered(p);
    } else if (const int32_t e = LookText(key.str); e >= 0) {
        RemoveFirstText(e);
    }
}

bool CDS_Map::ExistsSlow(const RValue& key) const {
    if (InOrdered(key)) {
        const int32_t slot = SearchOrderedSlot(key);
        if (slot < 0) return false;
        __builtin_prefetch(i_vals.Address(At(slot)));
        return true;
    }
    return LookText(key.str) >= 0;
}

bool CDS_Map::CopyValueSlow(const RValue& key, RValue& out) const {
    if (InOrdered(key)) {
        const int32_t slot = SearchOrderedSlot(key);
        if (slot < 0) return false;
        i_vals.CopyTo(At(slot), out);
        return true;
    }
    const int32_t e = LookText(key.str);
    if (e < 0) return false;
    DS_CopyValue(out, i_texts[At(e)].first.val);
    return true;
}

RValue CDS_Map::Find(const RValue& key) const {
    RValue v;
    CopyValue(key, v);
    return v;
}

// Reals: p is the first position not below key, so the previous key sits at p - 1. p == 0 means
// nothing is below; p == -1 means every key is, so the map's last key answers.
void CDS_Map::FindPrevious(const RValue& key, RValue& out) const {
    Settle();
    if (InOrdered(key)) {
        const int p = Remembers(key) ? i_lastRealFirst : FindIndexFirst(key, 0, i_numb - 1);
        if (p < 0) return LastKey(out);
        if (p == 0) return SetNone(out);
        return WalkTo(p - 1, -1, out);
    }
    // The greatest text below the key, else the last real.
    SortTexts();
    const int32_t e = LookText(key.str);
    // From the key's entry, or else the first entry not below it, one step back over dead entries;
    // with no text below, the last real answers.
    const int p = PrevLive((e >= 0 ? i_texts[At(e)].pos : TextPlace(RTextKey(key.str), false)) - 1);
    if (p >= 0) return DS_CopyValue(out, Remember(i_sorted[At(p)], i_texts[At(i_sorted[At(p)])].Last().key));
    if (Ordered() > 0) KeyAt(Ordered() - 1, out);
    else SetNone(out);
}

void CDS_Map::FindNext(const RValue& key, RValue& out) const {
    Settle();
    if (InOrdered(key)) {
        // From the key last walked to (or sought), when it is a number of
        // the map and every search agrees: past the pairs of that number.
        const int p =
            Remembers(key) && i_lastRealAt >= 0 && i_spots[At(i_lastRealAt)].number == key.val && NumbersAnswer()
                ? RunEnd(i_lastRealAt) + 1
                : FindIndexLast(key, 0, i_numb - 1) + 1;
        // p is past every pair under the key; positions beyond the reals go on into the texts.
        if (p < i_numb) return KeyAfterOrdered(p, out);
        return SetNone(out);
    }
    // The smallest text above the key.
    SortTexts();
    const int32_t e = LookText(key.str);
    // From the entry after the key's own, or the first entry above an absent key, skipping dead
    // ones.
    const int p = NextLive(e >= 0 ? i_texts[At(e)].pos + 1 : TextPlace(RTextKey(key.str), true));
    if (p >= static_cast<int>(i_sorted.size())) return SetNone(out);
    DS_CopyValue(out, Remember(i_sorted[At(p)], i_texts[At(i_sorted[At(p)])].first.key));
}

void CDS_Map::FindFirst(RValue& out) const {
    Settle();
    if (i_numb > 0) KeyAfterOrdered(0, out);
    else SetNone(out);
}

void CDS_Map::FindLast(RValue& out) const {
    Settle();
    LastKey(out);
}

// Records the entry of a text key handed out, so LookText answers the next lookup of those bytes
// without hashing.
const RValue& CDS_Map::Remember(int32_t e, const RValue& key) const {
    i_lastText = key.str;
    i_lastEntry = e;
    return key;
}

std::vector<std::pair<RValue, RValue>> CDS_Map::Pairs() const {
    std::vector<std::pair<RValue, RValue>> out;
    out.reserve(At(i_numb));
    ForEachPair([&](const RValue& key, const RValue& val) { out.emplace_back(key, val); });
    return out;
}

// Keys in the map's layout, reals then texts ascending by String_CompareUtf16, put reals in the
// array and texts into already-sorted entries, adjacent equal ones sharing one. Any other order
// switches to mixed mode and keeps all keys in the array as given.
void CDS_Map::TakePairs(std::vector<RValue>&& keys, std::vector<RValue>&& values) {
    Clear();
    const std::size_t n = keys.size();
    // The layout the map keeps: the reals, then the texts in ascending order.
    std::size_t reals = 0;
    while (reals < n && keys[reals].kind == 0) ++reals;
    bool layout = true;
    for (std::size_t i = reals; i < n && layout; ++i)
        layout = keys[i].kind != 0 && (i == reals || String_CompareUtf16(keys[i - 1].str, keys[i].str) <= 0);
    i_mixed = !layout;
    const std::size_t ordered = layout ? reals : n;
    for (std::size_t i = 0; i < ordered; ++i) {
        i_spots.PushBack(RSpot::Of(keys[i], static_cast<int32_t>(i)));
        i_keys.push_back(std::move(keys[i]));
        i_vals.push_back(values[i]);
    }
    for (std::size_t i = ordered; i < n; ++i) {
        RPair pair{std::move(keys[i]), std::move(values[i])};
        if (!i_texts.empty() && String_CompareUtf16(i_texts.back().first.key.str, pair.key.str) == 0) {
            i_texts.back().more.push_back(std::move(pair));
            continue;
        }
        const RTextKey k(pair.key.str);
        RText t;
        t.hash = k.hash;
        if (!k.own.empty()) {
            t.canon = k.own;
            t.ownCanon = true;
        }
        t.first = std::move(pair);
        t.pos = static_cast<int32_t>(i_texts.size());
        // Each entry's sorted position is its index, so nothing is pending and every link points
        // to itself.
        i_sorted.push_back(t.pos);
        i_texts.push_back(std::move(t));
    }
    i_nextLive = i_prevLive = i_sorted;
    i_liveTexts = static_cast<int32_t>(i_texts.size());
    i_textPairs = static_cast<int32_t>(n - ordered);
    i_numb = static_cast<int32_t>(n);
    Rehash();
    // RenewNumbers decides from the reals' actual order whether numeric mode holds.
    RenewNumbers();
}
