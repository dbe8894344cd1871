// The group-range renderer: a range of a mesh's face groups, light-mapped groups in two passes, then the
// children whole. It knows no shaders, blending modes, disabled groups, render caches or triangle count.
#pragma once

#include <cstdint>

namespace qx::QuillmarenGlobalTypes {

// With range false every group is drawn, else StartGroup to EndGroup (0: the group count).
void RenderGroupRangeCore(int16_t slot, bool range, int32_t StartGroup, int32_t EndGroup);

} // namespace qx::QuillmarenGlobalTypes
