// ActorQXMTable: slots of the native skinned actors, which the table keeps until the engine ends.
#include "engine/actors/ActorQXMTable.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "runtime/TextCase.h"

#include <limits>

namespace qx::ActorQXMTable {

// Reuses the lowest free slot the slot index knows of. Otherwise the grow step raises
// ActorQXMCount and keeps the table at count + 1 entries, so slot count stays a valid index and
// slot 0 stays unused. Past INT16_MAX slots the overflow step throws.
int16_t takeSlot(const std::string& Name)
{
    ActorState& as = engineState().actors;
    auto& table = as.ActorQXMTable;
    const int32_t slot = as.ActorQXMSlots.lowestFreeOrAppend(
        coveredSlots(as.ActorQXMCount, table), INT16_MAX, inUseOf(table),
        [&as, &table] {
            ++as.ActorQXMCount;
            if (table.size() <= size_t(as.ActorQXMCount)) table.resize(size_t(as.ActorQXMCount) + 1);
        },
        [] { throw Error(QX_ERR_OVERFLOW, "Scene8.CreateActorQXM", "the actor table is full: at most 32767 actors"); });
    ActorQXMRecord& r = table[size_t(slot)];
    r.WorldMatrix = QX_MATRIX{};
    r.Field16 = 0;
    // An empty Name on slot 3 gives "3ActorQXM".
    r.Name = Name.empty() ? std::to_string(slot) + "ActorQXM" : Name;
    r.InUse = -1;
    r.Flag = -1;
    // Marks the slot as taken, so the next takeSlot passes it over.
    as.ActorQXMSlots.sync(slot, true);
    return int16_t(slot);
}

// A linear scan that compares every slot from 1 to the count with the name and returns the first
// match.
int16_t findSlot(const std::string& Name)
{
    const ActorState& as = engineState().actors;
    for (int32_t i = 1; i <= as.ActorQXMCount && size_t(i) < as.ActorQXMTable.size(); ++i) {
        if (rt::equalNoCase(as.ActorQXMTable[size_t(i)].Name, Name)) return int16_t(i);
    }
    return 0;
}

} // namespace qx::ActorQXMTable
