// Texture8: the handle of one texture table slot, a small value type.
#pragma once

#include <cstdint>

namespace qx {

// A texture is a slot of the texture table; slot 0 is never handed out, so a handle holding 0 is "no texture".
struct Texture8 {
    int16_t Slot = 0;

    bool isNothing() const { return Slot == 0; }
    int16_t GetIndex() const { return Slot; }
    // The width and height of the slot's texture; a slot outside the table fails with a subscript error.
    int32_t GetTextureWidth() const;
    int32_t GetTextureHeight() const;
};

} // namespace qx
