// Noise tool settings, shared with the whole-map noise pass.
#pragma once

#include <cstdint>
#include <string>

namespace ModNoise {

inline int16_t NoiseRadius = 2;
inline float MaxNoise = 48;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModNoise
