// The thread's table of native skinned actors: taking a slot for a new actor and finding one by name.
#pragma once

#include <cstdint>
#include <string>

namespace qx::ActorQXMTable {

// The first free slot from 1, else a new one at the end; marked in use, placed at the origin and named
// Name, or the slot number followed by "ActorQXM" when Name is empty. Fails when the table is full.
int16_t takeSlot(const std::string& Name);

// The first slot from 1 whose name equals Name without regard to case; 0 when none does.
int16_t findSlot(const std::string& Name);

} // namespace qx::ActorQXMTable
