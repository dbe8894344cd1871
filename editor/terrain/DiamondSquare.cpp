// The start of the fractal block: plain random heights, and the diamond-square stage with its
// random factor and subdivision step.
#include "editor/terrain/DiamondSquare.h"

#include "editor/terrain/GenerationRandom.h"
#include "editor/terrain/ModVariables.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace DiamondSquare {

namespace {

float& height(float n) { return ModVariables::Points[static_cast<int64_t>(rt::roundHalfEven(n))].Y; }

// Round(v / divisor), the quotient stored as a float first.
float midpoint(double sum, double divisor)
{
    return static_cast<float>(rt::roundHalfEven(static_cast<float>(sum / divisor)));
}

float quarter(double sum, float f) { return static_cast<float>(sum / 4.0 * f); }

// The factor and the step with the style's text read once by the caller (the stage draws five factors a
// square).
float squareFactor(GenerationRandom::Style style)
{
    rt::randomize();
    return GenerationRandom::LimitedFactor(style, ModVariables::DiamondSquarePercentLimiter);
}

void squareStep(float a, float b, float c, float d, GenerationRandom::Style style)
{
    const float m = midpoint(static_cast<double>(a) + b + c + d, 4);
    const float t = midpoint(static_cast<double>(a) + b, 2);
    const float r = midpoint(static_cast<double>(b) + c, 2);
    const float s = midpoint(static_cast<double>(c) + d, 2);
    const float l = midpoint(static_cast<double>(a) + d, 2);
    rt::randomize();
    // Heights are read afresh at every line: on small grids a target can be a corner of the square.
    height(m) = quarter(static_cast<double>(height(a)) + height(b) + height(c) + height(d), squareFactor(style));
    // Each edge uses its own two corners and this square's centre, counted twice.
    height(t) = quarter(static_cast<double>(height(a)) + height(b) + 2.0 * height(m), squareFactor(style));
    height(r) = quarter(static_cast<double>(height(b)) + height(c) + 2.0 * height(m), squareFactor(style));
    height(s) = quarter(static_cast<double>(height(c)) + height(d) + 2.0 * height(m), squareFactor(style));
    height(l) = quarter(static_cast<double>(height(d)) + height(a) + 2.0 * height(m), squareFactor(style));
}

} // namespace

void PlainRandomHeights()
{
    const double maxSeed = ModVariables::MaxSeed;
    for (int32_t i = 1; i <= ModVariables::PointTotal(); ++i) {
        ModVariables::Points[i].Y = GenerationRandom::SignedAmount(maxSeed);
    }
}

bool Suits(int32_t x, int32_t y)
{
    if (x < 2 || x != y) return false;
    const double power = std::log(static_cast<double>(x - 1)) / std::log(2.0);
    return power == rt::roundHalfEven(power);
}

float RandomFactor() { return squareFactor(GenerationRandom::StyleOf(ModVariables::DiamondSquareStyle)); }

void DiamondSquareStep(float a, float b, float c, float d)
{
    squareStep(a, b, c, d, GenerationRandom::StyleOf(ModVariables::DiamondSquareStyle));
}

void Run(GenerationProgress& progress)
{
    const int32_t nx = ModVariables::X;
    if (ModVariables::DiamondSquare == 0 || !Suits(nx, ModVariables::Y)) return;
    const float x = static_cast<float>(nx);
    const float count = ModVariables::PointCount;
    progress.setValue(0);
    progress.setMax(x);
    progress.setStatus("Running Diamond-Square Algorithm ...");
    rt::randomize();
    const double maxSeed = ModVariables::MaxSeed;
    for (float corner : {1.0f, count, x, count - x + 1}) {
        height(corner) = GenerationRandom::SignedAmount(maxSeed);
    }
    const GenerationRandom::Style style = GenerationRandom::StyleOf(ModVariables::DiamondSquareStyle);
    squareStep(1, x, count, count - x + 1, style);
    if (nx <= 3) return;
    for (float n = 2; n < x - 1; n = 2 * n) {
        const float w = (x - 1) / n;
        float a = 1;
        float b = w + 1;
        float d = w * x + 1;
        float c = d + w;
        const int64_t squares = static_cast<int64_t>(n) * static_cast<int64_t>(n);
        for (int64_t k = 0; k < squares; ++k) {
            squareStep(a, b, c, d, style);
            const float rowEnd = b / x;
            // The last square of a band: on to the first square of the next band.
            const float step = rt::roundHalfEven(rowEnd) == rowEnd ? w + w * x - x + 1 : w;
            a += step;
            b += step;
            c += step;
            d += step;
        }
        progress.reportValue(2 * n);
    }
}

} // namespace DiamondSquare
