// Mountain/valley tool settings.
#pragma once

#include <cstdint>
#include <string>

namespace ModMountain {

inline int16_t MountVallRadius = 8;
inline int16_t MountVallCorrection = 10;
inline int16_t MountVallSensitivity = 5;
inline float MountVallPercent = 0.8f;
inline bool MountVallSmoothOuter = true;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModMountain
