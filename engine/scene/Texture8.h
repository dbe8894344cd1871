// Texture8: the handle of one texture table slot, a small value type.
#pragma once

#include <cstdint>

namespace qx {

class Mesh8;

// A texture is a slot of the texture table; slot 0 is never handed out, so a handle holding 0 is "no texture".
struct Texture8 {
    int16_t Slot = 0;

    bool isNothing() const { return Slot == 0; }
    int16_t GetIndex() const { return Slot; }
    // The width and height of the slot's texture; a slot outside the table fails with a subscript error.
    int32_t GetTextureWidth() const;
    int32_t GetTextureHeight() const;
    // Puts this texture on a group (-1: every group) and projects its vertices on the axes from vertex 0
    // to vertices 1 (v, scaled by scalex) and 2 (u, scaled by scaley), in texels of this texture. Only the
    // first coordinate pair is written; LightMapToo changes nothing. A group of fewer than 3 vertices keeps
    // its coordinates, a texture of no size changes nothing; a group of more than 8 vertices fails after taking the
    // texture.
    void ApplyOn(const Mesh8& MeshObj, int16_t Group = -1, float scalex = 1.0f, float scaley = 1.0f,
        float ShiftX = 0, float ShiftY = 0, float Rotation = 0, bool LightMapToo = false) const;
};

} // namespace qx
