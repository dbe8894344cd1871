// XMeshRecord: a built X mesh placed into a mesh record, with the X material conversion of its groups.
#pragma once

#include "engine/formats/XMeshBuilder.h"
#include "engine/mesh/MeshRecord.h"

#include <string>

namespace qx {

// The X material conversion of one material: an engine material "Xfilemat" of its diffuse colour with alpha 1,
// and the texture slot of its texture (0 for none), its name looked up within the running X load (MeshX::XFileLoad:
// in the current folder, then in the X file's folder).
void convertXMaterial(const XMaterial& m, int16_t& material, int16_t& texture);

// Charges the load running on this thread (rt::LoadBudget) for converting `count` X materials: their groups and
// engine materials, and the work of finding each a free slot among the engine's materials, which grows with the
// table. Called for all of a mesh's materials before the first is converted; rt::FormatError when refused.
void chargeXMaterials(size_t count);

// Makes the built mesh the record's device mesh with its adjacency, optimises it in place (compact, attribute
// sort, vertex cache; a failure leaves it as built), and replaces the groups by one per material: group g is
// material g - 1 as an engine material "Xfilemat" of its diffuse colour with alpha 1, vertex count 3, and the
// material's texture (convertXMaterial). Sets the optimised flag and the vertex count. The materials are charged
// (chargeXMaterials) before the record changes.
void installXMesh(MeshRecord& rec, XBuiltMesh built);

} // namespace qx
