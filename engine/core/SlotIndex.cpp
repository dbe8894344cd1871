// SlotIndex: the free slots of an engine table in a two-level bit set, and its in-use slots by name.
#include "engine/core/SlotIndex.h"

#include "runtime/TextCase.h"

#include <bit>

namespace qx {

namespace {

constexpr size_t kBits = 64;

// Slot s lives in bit s % 64 of word s / 64, so slot 130 is bit 2 of word 2.
size_t wordOf(int32_t slot) { return static_cast<size_t>(slot) / kBits; }
uint64_t bitOf(int32_t slot) { return uint64_t{1} << (static_cast<size_t>(slot) % kBits); }

} // namespace

void FreeSlots::clear()
{
    bits_.clear();
    summary_.clear();
    size_ = 0;
}

// size_ grows first because set ignores slots above size_. For example, the new slot 64 needs word
// 1 of bits_ and word 0 of summary_.
void FreeSlots::push(bool free)
{
    ++size_;
    const size_t word = wordOf(size_);
    if (bits_.size() <= word) bits_.resize(word + 1, 0);
    if (summary_.size() <= word / kBits) summary_.resize(word / kBits + 1, 0);
    set(size_, free);
}

// The bit is cleared while the slot is still in range, so its summary bit is refreshed; the
// vectors keep their length.
void FreeSlots::pop()
{
    if (size_ == 0) return;
    set(size_, false);
    --size_;
}

void FreeSlots::set(int32_t slot, bool free)
{
    // Slots outside 1..size_ are passed over, so slot 0 never turns free.
    if (slot < 1 || slot > size_) return;
    const size_t word = wordOf(slot);
    if (free) bits_[word] |= bitOf(slot);
    else bits_[word] &= ~bitOf(slot);
    refreshSummary(word);
}

bool FreeSlots::isFree(int32_t slot) const
{
    return slot >= 1 && slot <= size_ && (bits_[wordOf(slot)] & bitOf(slot)) != 0;
}

void FreeSlots::refreshSummary(size_t word)
{
    const uint64_t bit = uint64_t{1} << (word % kBits);
    if (bits_[word] != 0) summary_[word / kBits] |= bit;
    else summary_[word / kBits] &= ~bit;
}

// The first non-zero summary word names the lowest word holding a free slot: summary_[0] = 0b100
// gives word 2, and bits_[2] = 0b1000 gives slot 2 * 64 + 3 = 131.
int32_t FreeSlots::lowest() const
{
    for (size_t s = 0; s < summary_.size(); ++s) {
        if (summary_[s] == 0) continue;
        const size_t word = s * kBits + static_cast<size_t>(std::countr_zero(summary_[s]));
        return static_cast<int32_t>(word * kBits + static_cast<size_t>(std::countr_zero(bits_[word])));
    }
    return 0;
}

int32_t FreeSlots::highest() const
{
    for (size_t s = summary_.size(); s-- > 0;) {
        if (summary_[s] == 0) continue;
        // 63 minus the leading zeros is the highest set bit, mirroring the trailing-zero search of
        // lowest().
        const size_t word = s * kBits + (kBits - 1) - static_cast<size_t>(std::countl_zero(summary_[s]));
        return static_cast<int32_t>(word * kBits + (kBits - 1) - static_cast<size_t>(std::countl_zero(bits_[word])));
    }
    return 0;
}

std::string SlotIndex::fold(std::string_view name)
{
    return rt::upperCase(name);
}

void SlotIndex::clear()
{
    free_.clear();
    exact_.clear();
    folded_.clear();
    slotNames_.clear();
    named_.clear();
}

void SlotIndex::add(NameSlots& slots, std::string_view name, int32_t slot)
{
    auto it = slots.find(name);
    if (it == slots.end()) it = slots.emplace(std::string(name), std::set<int32_t>{}).first;
    it->second.insert(slot);
}

void SlotIndex::remove(NameSlots& slots, std::string_view name, int32_t slot)
{
    const auto it = slots.find(name);
    if (it == slots.end()) return;
    it->second.erase(slot);
    // An emptied set is erased so that lowest() finds no entry and returns 0, instead of reading
    // an empty set.
    if (it->second.empty()) slots.erase(it);
}

int32_t SlotIndex::lowest(const NameSlots& slots, std::string_view name)
{
    const auto it = slots.find(name);
    return it == slots.end() ? 0 : *it->second.begin();
}

// Removes the slot under the name it was indexed with, which may differ from the record's current
// name.
void SlotIndex::forget(int32_t slot)
{
    const auto at = static_cast<size_t>(slot);
    if (at >= named_.size() || !named_[at]) return;
    if (names_ & kExactNames) remove(exact_, slotNames_[at], slot);
    if (names_ & kFoldedNames) remove(folded_, fold(slotNames_[at]), slot);
    named_[at] = false;
    slotNames_[at].clear();
}

void SlotIndex::sync(int32_t slot, bool inUse, std::string_view name)
{
    if (slot < 1 || slot > size() + 1) return;
    // Slot size() + 1 grows the free set; a lower slot only changes its bit.
    if (slot == size() + 1) free_.push(!inUse);
    else free_.set(slot, !inUse);
    if (names_ == kNoNames) return;
    const auto at = static_cast<size_t>(slot);
    if (named_.size() <= at) {
        named_.resize(at + 1, false);
        slotNames_.resize(at + 1);
    }
    // The same name is still in use, so the name maps need no change.
    if (named_[at] && inUse && slotNames_[at] == name) return;
    // The old entry goes first, so a renamed or freed slot leaves both maps before any new name is
    // added.
    forget(slot);
    if (!inUse) return;
    if (names_ & kExactNames) add(exact_, name, slot);
    if (names_ & kFoldedNames) add(folded_, fold(name), slot);
    slotNames_[at] = std::string(name);
    named_[at] = true;
}

void SlotIndex::pop()
{
    // The name entries go before free_.pop(), while size() still counts the last slot.
    const int32_t last = size();
    if (last == 0) return;
    forget(last);
    free_.pop();
}

int32_t SlotIndex::lowestNamed(std::string_view name) const
{
    return lowest(exact_, name);
}

int32_t SlotIndex::lowestNamedIgnoringCase(std::string_view name) const
{
    return lowest(folded_, fold(name));
}

} // namespace qx
