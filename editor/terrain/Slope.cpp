// The slope stage: tilts the terrain along X or Z by a rounded linear height.
#include "editor/terrain/Slope.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/Rounding.h"
#include "runtime/TextCase.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Slope {

namespace {

void addToPoint(int64_t n, float s)
{
    float& y = ModVariables::Points[n].Y;
    y = static_cast<float>(static_cast<double>(s) + y);
}

// Adds s to `length` points from `first`, `step` apart: through the checked points, or (unchecked) when
// the caller made sure the last of them exists.
void addToLine(int64_t first, int64_t length, int64_t step, float s, bool checked)
{
    if (checked) {
        for (int64_t j = 0; j < length; ++j) addToPoint(first + j * step, s);
        return;
    }
    const auto points = ModVariables::Points.unchecked();
    for (int64_t j = 0; j < length; ++j) {
        float& y = points[first + j * step].Y;
        y = static_cast<float>(static_cast<double>(s) + y);
    }
}

// Both directions reach the points up to the end of the last whole or started row of nx points.
bool linesFitThePoints(int32_t count, int32_t nx)
{
    if (count < 1 || nx < 1) return true;
    const int64_t rows = (static_cast<int64_t>(count) - 1) / nx + 1;
    return rows * nx <= static_cast<int64_t>(ModVariables::Points.size());
}

} // namespace

namespace {

// Each point takes its column's height once, so the columns can be added row by row, along the array,
// with the same result; the columns' progress follows.
void addColumnsByRows(int32_t nx, int64_t rows, bool negative, GenerationProgress& progress)
{
    std::vector<float> heights(static_cast<size_t>(std::max(nx, 0)));
    for (int32_t i = 1; i <= nx; ++i) {
        const float s = LineHeight(i, nx, ModVariables::SlopeSteepness);
        heights[static_cast<size_t>(i - 1)] = negative ? -s : s;
    }
    const auto points = ModVariables::Points.unchecked();
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t first = 1 + r * nx;
        for (int32_t c = 0; c < nx; ++c) {
            float& y = points[first + c].Y;
            y = static_cast<float>(static_cast<double>(heights[static_cast<size_t>(c)]) + y);
        }
    }
    for (int32_t i = 1; i <= nx; ++i) progress.reportValue(static_cast<float>(i));
}

} // namespace

float LineHeight(int32_t k, int32_t n, int16_t steepness)
{
    // 2 * S is a 16-bit product: checked, never wrapped.
    const int16_t twice = rt::toInt16(2.0 * steepness);
    const float product = static_cast<float>(static_cast<double>(twice) / (n + 1.0) * k);
    const float s = static_cast<float>(static_cast<double>(product) - steepness);
    return ModVariables::GridRound(s);
}

void Run(GenerationProgress& progress)
{
    namespace V = ModVariables;
    const std::string dir = rt::upperCase(V::SlopeDir);
    const int32_t nx = V::X;
    const int32_t count = V::PointTotal();
    int32_t k = 0;
    progress.setValue(0);
    progress.setStatus("Generating Sloped Values...");
    const bool negative = dir == "NX" || dir == "NY";
    const bool checked = !linesFitThePoints(count, nx);
    if (dir == "PX" || dir == "NX") {
        progress.setMax(static_cast<float>(nx));
        // Every column: the points from 1 to count that are in it, one row apart.
        const int64_t rows = nx < 1 || count < 1 ? 0 : (static_cast<int64_t>(count) - 1) / nx + 1;
        if (!checked) {
            addColumnsByRows(nx, rows, negative, progress);
            return;
        }
        for (int32_t i = 1; i <= nx; ++i) {
            ++k;
            float s = LineHeight(k, nx, V::SlopeSteepness);
            if (negative) s = -s;
            addToLine(i, rows, nx, s, true);
            progress.reportValue(static_cast<float>(i));
        }
    }
    if (dir == "PY" || dir == "NY") {
        progress.setMax(V::PointCount);
        for (int32_t i = 1; i <= count; i += nx) {
            ++k;
            float s = LineHeight(k, V::Y, V::SlopeSteepness);
            if (negative) s = -s;
            addToLine(i, nx, 1, s, checked);
            progress.reportValue(static_cast<float>(i));
        }
    }
}

} // namespace Slope
