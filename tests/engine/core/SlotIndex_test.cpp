// The index beside the engine tables: free slots across word boundaries, names, and following its table.
#include "engine/core/SlotIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qx::FreeSlots;
using qx::SlotIndex;

// A free-slot set of `size` slots with exactly these free.
FreeSlots withFree(int32_t size, const std::vector<int32_t>& free)
{
    // Each push appends the next slot as in use, so slots 1 to size exist; the listed slots are
    // then set free.
    FreeSlots f;
    for (int32_t s = 1; s <= size; ++s) f.push(false);
    for (int32_t s : free) f.set(s, true);
    return f;
}

TEST(FreeSlots, LowestAndHighestAcrossWordAndSummaryBoundaries)
{
    struct Case {
        int32_t size;
        std::vector<int32_t> free;
        int32_t lowest, highest;
    };
    // 63/64/65: the first word's end; 4095/4096/4097: the first summary word's end; 32767: the largest table.
    const Case cases[] = {
        {1, {}, 0, 0},
        {1, {1}, 1, 1},
        {200, {64}, 64, 64},
        {200, {63, 65}, 63, 65},
        {5000, {4096, 4097}, 4096, 4097},
        {5000, {4095, 4999}, 4095, 4999},
        {32767, {32767}, 32767, 32767},
        {32767, {2, 30000, 32767}, 2, 32767},
        {32767, {}, 0, 0},
    };
    // A lowest or highest of 0 means no slot is free, which is why 0 itself never counts as free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const FreeSlots f = withFree(c.size, c.free);
        EXPECT_EQ(f.lowest(), c.lowest);
        EXPECT_EQ(f.highest(), c.highest);
        EXPECT_FALSE(f.isFree(0)) << "slot 0 is never free";
        EXPECT_FALSE(f.isFree(c.size + 1));
        // Only a real slot number can be checked for being free.
        if (c.highest != 0) {
            EXPECT_TRUE(f.isFree(c.highest));
        }
    }
}

TEST(FreeSlots, TakingAndGivingBackKeepsTheLowestInStep)
{
    // Taking 10 and then 70 empties their words, so the search must skip ahead to 4100, beyond the
    // first summary word.
    FreeSlots f = withFree(4200, {10, 70, 4100});
    f.set(10, false);
    EXPECT_EQ(f.lowest(), 70);
    f.set(70, false);
    EXPECT_EQ(f.lowest(), 4100) << "a word emptied leaves the summary";
    f.set(3, true);
    EXPECT_EQ(f.lowest(), 3);
    // pop removes slot 4200; once 4100 and 3 are taken, no slot is free and lowest reports 0.
    f.pop(); // slot 4200 was in use
    f.set(4100, false);
    f.set(3, false);
    EXPECT_EQ(f.lowest(), 0);
    // push(true) brings slot 4200 back as free, and the search finds it; popping it again leaves
    // nothing free.
    f.push(true);
    EXPECT_EQ(f.size(), 4200);
    EXPECT_EQ(f.lowest(), 4200);
    f.pop();
    EXPECT_EQ(f.lowest(), 0) << "a dropped free slot is not found";
}

TEST(SlotIndex, NamesAsWrittenAndIgnoringCaseFindTheLowestInUseSlot)
{
    // Both flags are set, so both exact and case-folded lookups are kept.
    SlotIndex index(SlotIndex::kExactNames | SlotIndex::kFoldedNames);
    const std::pair<const char*, bool> slots[] = {{"Wall", true}, {"wall", true}, {"Wall", true}, {"Sky", false}};
    // Each sync at size() + 1 appends a slot: 1 Wall, 2 wall and 3 Wall in use, and 4 Sky free.
    for (const auto& [name, inUse] : slots) index.sync(index.size() + 1, inUse, name);
    EXPECT_EQ(index.lowestNamed("Wall"), 1);
    EXPECT_EQ(index.lowestNamed("wall"), 2);
    // The exact lookup misses WALL, while the folded one returns slot 1.
    EXPECT_EQ(index.lowestNamed("WALL"), 0);
    EXPECT_EQ(index.lowestNamedIgnoringCase("WALL"), 1);
    EXPECT_EQ(index.lowestNamed("Sky"), 0) << "a free slot holds no name";
    EXPECT_EQ(index.lowestFree(), 4);

    // Freeing slot 1 moves the exact Wall to slot 3 and the folded one to slot 2.
    index.sync(1, false);
    EXPECT_EQ(index.lowestNamed("Wall"), 3);
    EXPECT_EQ(index.lowestNamedIgnoringCase("wAlL"), 2);
    EXPECT_EQ(index.lowestFree(), 1);
    index.sync(3, false, "Wall");
    EXPECT_EQ(index.lowestNamed("Wall"), 0) << "a slot freed with its name kept holds it no more";
    // Slot 3 holds Wall again and slot 2 is renamed Floor, so the folded wall must skip the old
    // name at 2.
    index.sync(3, true, "Wall");
    index.sync(2, true, "Floor");
    EXPECT_EQ(index.lowestNamedIgnoringCase("wall"), 3) << "a renamed slot leaves its old name";
    EXPECT_EQ(index.lowestNamed("Floor"), 2);
    // The two pops drop slots 4 and 3, taking the last Wall with them.
    index.pop();
    index.pop();
    EXPECT_EQ(index.lowestNamed("Wall"), 0) << "a dropped slot leaves its name";
    EXPECT_EQ(index.size(), 2);
}

// A table of records as the engine keeps them: slot 0 first, each with its flag and name.
struct Record {
    bool inUse = false;
    std::string name;
};

// The returned reader lets the index fetch any slot's in-use flag and name from the table; it
// holds the table by reference, so the table must outlive it.
auto entryOf(const std::vector<Record>& table)
{
    return [&table](int32_t slot) {
        return std::pair<bool, std::string_view>{table[size_t(slot)].inUse, table[size_t(slot)].name};
    };
}

TEST(SlotIndex, FollowsATableChangedBehindItsBack)
{
    std::vector<Record> table{{}, {true, "a"}, {false, ""}, {true, "b"}};
    SlotIndex index(SlotIndex::kExactNames);
    // Given a count and a reader, the index builds itself from slots 1 to 3, of which 2 is the
    // free one.
    EXPECT_EQ(index.lowestFree(3, entryOf(table)), 2) << "built on first use";

    table[2] = {true, "c"}; // written without sync
    EXPECT_EQ(index.lowestFree(3, entryOf(table)), 0) << "an answer the table contradicts is read again";
    EXPECT_EQ(index.lowestNamed("c", 3, entryOf(table)), 2);

    table.assign({{}, {true, "z"}}); // refilled with another count
    // After the table shrinks to one slot, the old name a is gone and z is found at slot 1.
    EXPECT_EQ(index.lowestNamed("a", 1, entryOf(table)), 0);
    EXPECT_EQ(index.lowestNamed("z", 1, entryOf(table)), 1);
}

TEST(SlotIndex, AppendRefusesAFullTableBeforeItGrows)
{
    std::vector<Record> table(1);
    SlotIndex index;
    int32_t grown = 0;
    const auto grow = [&] {
        table.emplace_back();
        ++grown;
    };
    const auto full = [] { throw std::runtime_error("full"); };
    for (int32_t i = 1; i <= 3; ++i) {
        // With no free slot the call runs grow and returns the new last slot, 1, 2 and 3 in turn;
        // the caller then marks it in use in both the table and the index.
        const int32_t slot = index.lowestFreeOrAppend(int32_t(table.size()) - 1, 3, entryOf(table), grow, full);
        EXPECT_EQ(slot, i);
        table[size_t(slot)].inUse = true;
        index.sync(slot, true);
    }
    // At the limit of 3 the full handler runs and grow is not called, so grown stays at 3.
    EXPECT_THROW(index.lowestFreeOrAppend(3, 3, entryOf(table), grow, full), std::runtime_error);
    EXPECT_EQ(grown, 3);
    EXPECT_EQ(index.size(), 3);
    table[2].inUse = false;
    index.sync(2, false);
    EXPECT_EQ(index.lowestFreeOrAppend(3, 3, entryOf(table), grow, full), 2) << "a freed slot is taken again";
}

} // namespace
