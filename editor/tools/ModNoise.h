// Noise tool: settings (shared with the whole-map noise pass), the per-press mark and the step that adds
// one round of random offsets around the selected block.
#pragma once

#include <cstdint>
#include <string>

namespace ModNoise {

inline int16_t NoiseRadius = 2;
inline float MaxNoise = 48;
// The tool has acted in this press; cleared when the left button is released.
inline bool NoiseApplied = false;

// Every setting of this module back to its default.
void ResetDefaults();

// One main-loop iteration of the tool on the selected block.
void NoiseStep();
// Adds one random offset to the point (the source is reseeded first, locked or not).
void NoisePoint(float point);

// The grid-rounded offset for a draw r in [0, 1): Round(((2 MaxNoise) r - MaxNoise) / Grid) * Grid.
float NoiseOffset(float r);

} // namespace ModNoise
