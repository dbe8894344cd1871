// Smooth tool: settings, the per-press Jump mark, the step and the two point rules (the Jump rule is
// also the whole-map smoothing pass's and the Mountain/Valley rim's).
#pragma once

#include <cstdint>
#include <string>

namespace ModSmooth {

inline int16_t SmoothRadius = 2;
inline float SmoothThreshold = 48;
// Neighbourhood: 0 Radial (3 x 3), 1 Linear (cross); any other value smooths nothing.
inline int16_t SmoothType = 0;
// 0 Gradual Move, any other value Jump.
inline int16_t SmoothStyle = 0;
// The Large radius has made its Jump in this press; cleared when the left button is released.
inline bool JumpDone = false;

// Every setting of this module back to its default.
void ResetDefaults();

// One main-loop iteration of the tool on the selected block.
void SmoothStep();
// Smooths one point in the current style.
void SmoothPoint(float point);
// Moves one point a height step toward its neighbourhood mean where it lies far from it.
void SmoothPointGradual(float point);
// Sets one point to its neighbourhood mean, grid-rounded.
void SmoothPointJump(float point);

// The mean of the point's height and its existing grid neighbours by SmoothType.
float NeighbourhoodMean(int32_t point);
// The Gradual Move rule on a height y with mean a, threshold t and height step grid.
float GradualHeight(float y, float a, float t, int16_t grid);

} // namespace ModSmooth
