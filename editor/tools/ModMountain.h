// Mountain/valley tool: settings, stroke state and the step that pulls a circle of points toward a dome.
#pragma once

#include <cstdint>
#include <string>

namespace ModMountain {

inline int16_t MountVallRadius = 8;
inline int16_t MountVallCorrection = 10;
inline int16_t MountVallSensitivity = 5;
inline float MountVallPercent = 0.8f;
inline bool MountVallSmoothOuter = true;

// Lift accumulated in the current stroke.
inline float Lift = 0;
// Base height of the dome, valid while BaseHeightSet (a base of 0 is a real height).
inline float BaseHeight = 0;
inline bool BaseHeightSet = false;

// Every setting of this module back to its default.
void ResetDefaults();

// The picking step's reset while the edit button is up: the next stroke takes a new base.
void ClearBaseHeight();

// One main-loop iteration of the tool on the selected block.
void MountainStep();
// Moves one point toward the dome over (centreX, centreZ) of the given radius in world units.
void RaisePointInCircle(float point, float centreX, float base, float centreZ, float radius);

// The wheel's change of the circle radius: +1 or -1, wrapping 21 to 3 and 2 to 20.
void CycleRadius(int direction);

} // namespace ModMountain
