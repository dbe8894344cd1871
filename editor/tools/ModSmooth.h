// Smooth tool settings, shared with the whole-map smoothing pass.
#pragma once

#include <cstdint>
#include <string>

namespace ModSmooth {

inline int16_t SmoothRadius = 2;
inline float SmoothThreshold = 48;
inline int16_t SmoothType = 0;
inline int16_t SmoothStyle = 0;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModSmooth
