// Raise/lower tool: settings, stroke state and the step that lifts or sinks the selected block.
#pragma once

#include <cstdint>
#include <string>

namespace ModRaiseLower {

inline int16_t RaiseLowerRadius = 2;
inline int16_t RaiseLowerThreshold = 4;
inline int16_t RaiseLowerSensitivity = 5;
inline float RaiseLowerPercent = 0.7f;
// Mouse Y of the previous iteration of a stroke, 0 for none; shared with Mountain/Valley and Touch Up.
inline float PrevMouseY = 0;

// Every setting of this module back to its default.
void ResetDefaults();

// One main-loop iteration of the tool on the selected block.
void RaiseLowerStep();
// Moves one point by the change under the smart rule, judged against the average.
void AdjustPoint(float point, float change, float average);
// Moves the corners of a neighbouring block that are not corners of the selected block.
void RaiseLowerNeighbour(float block, float change);
// False when (x, z) is the position of a corner of the selected block.
bool IsOuterPoint(float x, float z);

} // namespace ModRaiseLower
