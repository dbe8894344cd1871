// Engine-wide state of one area: the mesh table.
#pragma once

namespace qx {

struct MeshState {
};

} // namespace qx
