// KeyFrameAnim8: the key-frame animator bound to one mesh slot (its playing methods come with the actors).
#pragma once

#include <cstdint>

namespace qx {

class KeyFrameAnim8 {
public:
    // Engine-internal: the slot of the mesh whose key tracks this animator works on.
    void SetMeshIndex(int16_t slot) { MeshSlot = slot; }
    int16_t GetMeshIndex() const { return MeshSlot; }

private:
    int16_t MeshSlot = 0;
    int16_t LastMatrixKey = 0;
};

} // namespace qx
