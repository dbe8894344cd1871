// The start of the fractal block: plain random heights, and the diamond-square stage with its
// random factor and subdivision step.
#pragma once

#include "editor/terrain/GenerationProgress.h"

#include <cstdint>

namespace DiamondSquare {

// Every point gets Rnd * MaxSeed with a drawn sign (two draws per point).
void PlainRandomHeights();

// Whether the grid suits the stage: X - 1 a power of two and X = Y.
bool Suits(int32_t x, int32_t y);

// The factor of one new height by DiamondSquareStyle and DiamondSquarePercentLimiter; reseeds first.
float RandomFactor();

// Writes the centre and the four edge midpoints of the square with corners a, b (a's row), c (diagonal
// to a) and d (a's column).
void DiamondSquareStep(float a, float b, float c, float d);

// The stage: "Running Diamond-Square Algorithm ...", four seeded corners, then the subdivision.
// Does nothing unless DiamondSquare is checked and the grid suits it.
void Run(GenerationProgress& progress);

} // namespace DiamondSquare
