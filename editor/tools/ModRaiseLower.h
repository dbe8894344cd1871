// Raise/lower tool settings.
#pragma once

#include <cstdint>
#include <string>

namespace ModRaiseLower {

inline int16_t RaiseLowerRadius = 2;
inline int16_t RaiseLowerThreshold = 4;
inline int16_t RaiseLowerSensitivity = 5;
inline float RaiseLowerPercent = 0.7f;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModRaiseLower
