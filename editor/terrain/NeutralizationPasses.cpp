// The neutralization pass (scales the terrain into the normalization bounds) and the flattening pass
// (bends heights toward 0 along a power curve).
#include "editor/terrain/NeutralizationPasses.h"

#include "editor/terrain/ModVariables.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace NeutralizationPasses {

namespace {

// Round(v / Grid) * Grid with v / Grid formed in double and stored as a float before rounding.
float onGrid(double v)
{
    const double grid = ModVariables::Grid;
    const float q = static_cast<float>(v / grid);
    return static_cast<float>(rt::roundHalfEven(q) * grid);
}

// Runs a loop over points 1 to count with the points as its argument: unchecked when every one of them
// exists, otherwise checked, so the loop throws at the first missing point as it always has.
template <typename Loop>
void overPoints(int32_t count, const Loop& loop)
{
    rt::Array1<TerrainPoint>& points = ModVariables::Points;
    if (count <= 0 || static_cast<size_t>(count) <= points.size()) {
        loop(points.unchecked());
    } else {
        loop(points);
    }
}

} // namespace

References Neutralize(GenerationProgress& progress)
{
    namespace V = ModVariables;
    const int32_t count = V::PointTotal();
    progress.setValue(0);
    progress.setMax(V::PointCount);
    progress.setStatus("Neutralization Pass ...");
    References refs{V::MaxNormal, V::MinNormal};
    overPoints(count, [&](auto&& points) {
        for (int32_t j = 1; j <= count; ++j) {
            const float y = points[j].Y;
            if (y < refs.L) refs.L = y;
            if (y > refs.H) refs.H = y;
        }
    });
    if (!(refs.H > V::MaxNormal || refs.L < V::MinNormal)) return refs;
    float upper = 0;
    float lower = 0;
    if (refs.H != 0 && refs.H >= V::MaxNormal) {
        upper = static_cast<float>(std::fabs(static_cast<double>(V::MaxNormal) / refs.H));
        refs.H = V::MaxNormal;
    }
    if (refs.L != 0 && refs.L <= V::MinNormal) {
        lower = static_cast<float>(std::fabs(static_cast<double>(V::MinNormal) / refs.L));
        refs.L = V::MinNormal;
    }
    float factor = upper;
    if (factor == 0 || (lower != 0 && lower < factor)) factor = lower;
    if (factor == 0) return refs;
    overPoints(count, [&](auto&& points) {
        for (int32_t j = 1; j <= count; ++j) {
            float& y = points[j].Y;
            y = onGrid(static_cast<double>(factor) * y);
            progress.reportValue(static_cast<float>(j));
        }
    });
    return refs;
}

void Flatten(const References& refs, GenerationProgress& progress)
{
    namespace V = ModVariables;
    const int32_t count = V::PointTotal();
    progress.setValue(0);
    progress.setMax(V::PointCount);
    progress.setStatus("Flattening Pass ...");
    const double e = static_cast<float>(1.0 + V::FlattenToZeroFactor / 10.0);
    overPoints(count, [&](auto&& points) {
        for (int32_t j = 1; j <= count; ++j) {
            float& y = points[j].Y;
            if (y > 0) y = onGrid(std::pow(static_cast<double>(y) / refs.H, e) * refs.H);
            if (y < 0) y = onGrid(std::pow(static_cast<double>(y) / refs.L, e) * refs.L);
            progress.reportValue(static_cast<float>(j));
        }
    });
}

} // namespace NeutralizationPasses
