// FrameSearch: finding a mesh of a hierarchy by its frame name.
#pragma once

#include <cstdint>
#include <string>

namespace qx::QuillmarenGlobal {

// The slot of the first mesh, depth-first from `slot` itself and then its children in order, whose frame name
// equals frameName exactly (case counts); 0 when none. A slot met twice (a cycle of children) is not entered
// again. Reads the mesh table only.
int16_t FindChildByFrameName(int16_t slot, const std::string& frameName);

} // namespace qx::QuillmarenGlobal
