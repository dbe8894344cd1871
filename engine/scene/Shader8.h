// Shader8: the handle of one shader table slot; its only state is the slot number.
#pragma once

#include <cstdint>

namespace qx {

class Shader8 {
public:
    // Engine-internal: the slot and its binding.
    int16_t GetIndex() const { return slot_; }
    void SetIndex(int16_t Index) { slot_ = Index; }

private:
    int16_t slot_ = 0;
};

} // namespace qx
