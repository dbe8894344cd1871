// Texture8: the handle of one texture table slot, a small value type.
#pragma once

#include <cstdint>

namespace qx {

// A texture is a slot of the texture table; slot 0 is never handed out, so a handle holding 0 is "no texture".
struct Texture8 {
    int16_t Slot = 0;

    bool isNothing() const { return Slot == 0; }
    int16_t GetIndex() const { return Slot; }
};

} // namespace qx
