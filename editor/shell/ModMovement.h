// Fly-camera settings and the block under the mouse.
#pragma once

#include <cstdint>
#include <string>

namespace ModMovement {

inline float WalkSpeed = 10;
inline float StrafeSpeed = 10;
inline float WalkAcceleration = 2;
inline float StrafeAcceleration = 2;
inline float Sensitivity = 100;
inline int16_t Inverse = 0;
inline int32_t SelectedBlock = 0;

// Every setting of this module back to its default.
void ResetDefaults();

} // namespace ModMovement
