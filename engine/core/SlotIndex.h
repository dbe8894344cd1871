// SlotIndex: beside an engine table, which of its slots are free and which in-use slots hold each name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

// The free slots among 1..size(): the lowest or the highest is found in a few word steps whatever the size,
// so filling a table of n slots costs n steps, not n * n.
class FreeSlots {
public:
    int32_t size() const { return size_; }
    void clear();
    // Adds slot size() + 1.
    void push(bool free);
    // Drops slot size().
    void pop();
    void set(int32_t slot, bool free);
    bool isFree(int32_t slot) const;
    // 0 when no slot is free.
    int32_t lowest() const;
    int32_t highest() const;

private:
    void refreshSummary(size_t word);

    std::vector<uint64_t> bits_;    // bit s % 64 of word s / 64: slot s is free (slot 0 never is)
    std::vector<uint64_t> summary_; // bit w % 64 of word w / 64: word w of bits_ holds a free slot
    int32_t size_ = 0;
};

// The index of one table: its free slots and, where the table is searched by name, the in-use slots of each
// name. The table's code tells it every slot it fills or frees (sync); rebuild() reads a table that was
// changed behind its back.
class SlotIndex {
public:
    // Which name lookups the index answers: names as written, names with case ignored, or both.
    enum Names : uint8_t { kNoNames = 0, kExactNames = 1, kFoldedNames = 2 };

    SlotIndex() = default;
    explicit SlotIndex(uint8_t names) : names_(names) {}

    int32_t size() const { return free_.size(); }
    void clear();
    // Slot `slot` (1 to size() + 1: one past the end grows the index) now holds `name` in use, or is free.
    void sync(int32_t slot, bool inUse, std::string_view name = {});
    // Drops the last slot.
    void pop();

    int32_t lowestFree() const { return free_.lowest(); }
    int32_t highestFree() const { return free_.highest(); }
    // The lowest in-use slot holding the name, 0 when there is none.
    int32_t lowestNamed(std::string_view name) const;
    int32_t lowestNamedIgnoringCase(std::string_view name) const;

    // Indexes slots 1..count afresh; entry(slot) gives the slot's {in use, name}.
    template <typename Entry>
    void rebuild(int32_t count, Entry entry)
    {
        clear();
        for (int32_t slot = 1; slot <= count; ++slot) {
            const auto [inUse, name] = entry(slot);
            sync(slot, inUse, name);
        }
    }

    // The index of `count` slots: rebuilt first when it holds another number of slots (the table was emptied
    // or refilled without it).
    template <typename Entry>
    SlotIndex& follow(int32_t count, Entry entry)
    {
        if (size() != count) rebuild(count, entry);
        return *this;
    }

    // The same lookups on a table of `count` slots that entry(slot) describes: each answer is checked against
    // the table, and an index that disagrees with it (a record written without sync) is rebuilt once.
    template <typename Entry>
    int32_t lowestFree(int32_t count, Entry entry)
    {
        return checked(count, entry, [this] { return lowestFree(); },
                       [&entry](int32_t slot) { return !entry(slot).first; });
    }
    template <typename Entry>
    int32_t highestFree(int32_t count, Entry entry)
    {
        return checked(count, entry, [this] { return highestFree(); },
                       [&entry](int32_t slot) { return !entry(slot).first; });
    }
    template <typename Entry>
    int32_t lowestNamed(std::string_view name, int32_t count, Entry entry)
    {
        return checked(count, entry, [this, name] { return lowestNamed(name); }, [&entry, name](int32_t slot) {
            const auto [inUse, held] = entry(slot);
            return inUse && held == name;
        });
    }
    template <typename Entry>
    int32_t lowestNamedIgnoringCase(std::string_view name, int32_t count, Entry entry)
    {
        const std::string wanted = fold(name);
        return checked(count, entry, [this, &wanted] { return lowest(folded_, wanted); },
                       [&entry, &wanted](int32_t slot) {
                           const auto [inUse, held] = entry(slot);
                           return inUse && fold(held) == wanted;
                       });
    }

    // Slot `slot` of a table of `count` slots as entry(slot) now describes it, after its record was filled or
    // freed; a slot outside 1..count is passed over.
    template <typename Entry>
    void refresh(int32_t count, Entry entry, int64_t slot)
    {
        if (slot < 1 || slot > count) return;
        follow(count, entry);
        const auto [inUse, name] = entry(static_cast<int32_t>(slot));
        sync(static_cast<int32_t>(slot), inUse, name);
    }

    // Adds slot count + 1 through grow(), free until its caller fills it. A table of `limit` slots is full:
    // full() throws the table's error before anything changes.
    template <typename Entry, typename Grow, typename Full>
    int32_t append(int32_t count, int32_t limit, Entry entry, Grow grow, Full full)
    {
        if (count >= limit) full();
        follow(count, entry);
        grow();
        sync(count + 1, false);
        return count + 1;
    }

    // The first free slot from 1, or a new slot at the end (as append).
    template <typename Entry, typename Grow, typename Full>
    int32_t lowestFreeOrAppend(int32_t count, int32_t limit, Entry entry, Grow grow, Full full)
    {
        const int32_t free = lowestFree(count, entry);
        return free != 0 ? free : append(count, limit, entry, grow, full);
    }

    // The name upper-cased, as the tables compare names that ignore case.
    static std::string fold(std::string_view name);

private:
    using NameSlots = std::map<std::string, std::set<int32_t>, std::less<>>;
    static void add(NameSlots& slots, std::string_view name, int32_t slot);
    static void remove(NameSlots& slots, std::string_view name, int32_t slot);
    static int32_t lowest(const NameSlots& slots, std::string_view name);
    void forget(int32_t slot);

    template <typename Entry, typename Find, typename Holds>
    int32_t checked(int32_t count, Entry& entry, Find find, Holds holds)
    {
        follow(count, entry);
        int32_t slot = find();
        if (slot != 0 && !holds(slot)) {
            rebuild(count, entry);
            slot = find();
        }
        return slot;
    }

    FreeSlots free_;
    uint8_t names_ = kNoNames;
    NameSlots exact_, folded_;
    std::vector<std::string> slotNames_; // the name each in-use slot is indexed under (slot 0 unused)
    std::vector<bool> named_;            // whether the slot is indexed under slotNames_
};

// The slots 1..count that an index covers of a table whose records start at slot 0: never more than it holds.
template <typename Table>
int32_t coveredSlots(int64_t count, const Table& table)
{
    const int64_t held = static_cast<int64_t>(table.size()) - 1;
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(held, 0)));
}

// What an index reads of a table whose records carry an InUse flag: whether the slot is in use.
template <typename Table>
auto inUseOf(const Table& table)
{
    return [&table](int32_t slot) {
        return std::pair<bool, std::string_view>{table[static_cast<size_t>(slot)].InUse != 0, {}};
    };
}

// The same with the record's Name, for a table searched by name.
template <typename Table>
auto inUseAndNameOf(const Table& table)
{
    return [&table](int32_t slot) {
        const auto& r = table[static_cast<size_t>(slot)];
        return std::pair<bool, std::string_view>{r.InUse != 0, r.Name};
    };
}

} // namespace qx
