// The mesh table's creation of meshes (what the scene's mesh builder does) and its reset.
#pragma once

#include "engine/mesh/Mesh8.h"

#include <cstdint>
#include <string>

namespace qx {

// The most slots the table can hold: slot numbers are 16-bit.
inline constexpr int16_t kMaxMeshSlots = 32767;

// A new mesh in the first free slot from 1, or in a new slot at the end; an empty name gives "Mesh<slot>".
// A reused slot starts from a cleared record. Fails with an overflow error when all 32767 slots are in use.
Mesh8 createMeshInTable(const std::string& name = "");

// Drops every mesh of the calling thread's table and starts an empty one (engine teardown, tests).
// Handles still held elsewhere stay valid objects but no longer own any slot.
void resetMeshTable();

} // namespace qx
