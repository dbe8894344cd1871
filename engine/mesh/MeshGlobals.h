// The global helper's mesh procedure: destroying a mesh (it grows into the global helper object later).
#pragma once

#include "engine/mesh/Mesh8.h"

namespace qx {

// Drops the mesh table's reference to the mesh and clears the caller's variable. The slot is freed when the
// last other reference goes. Passes over every failure; with nothing it only clears the variable.
void destroyMesh(Mesh8& MeshObject);

} // namespace qx
