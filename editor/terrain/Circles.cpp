// The circle stage of the fractal block: dome-shaped mounds and dips around random points.
#include "editor/terrain/Circles.h"

#include "editor/terrain/GenerationRandom.h"
#include "editor/terrain/ModVariables.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace Circles {

// Each circle picks a centre among the points. It then raises or lowers every point lying within
// the radius in the X–Z plane by CircleMaxChange times sqrt(r² − d²) / r, so the centre gets the
// full change and the rim none.
void Run(GenerationProgress& progress)
{
    namespace V = ModVariables;
    progress.setValue(0);
    progress.setMax(static_cast<float>(V::CircleIterations));
    progress.setStatus("Running Circle Algorithm ...");
    const int32_t count = V::PointTotal();
    for (int32_t i = 1; i <= V::CircleIterations; ++i) {
        rt::randomize();
        // A 16-bit product: a larger radius throws instead of wrapping.
        const float radius = rt::toInt16(static_cast<double>(V::CircleMaxRad) * V::Size);
        const int64_t c = static_cast<int64_t>(GenerationRandom::RandomNumber(V::PointCount));
        // A random value that rounds to 1 makes this circle a dip.
        const bool dip = rt::roundHalfEven(rt::rnd()) == 1;
        const double cx = V::Points[c].X;
        const double cz = V::Points[c].Z;
        for (int32_t j = 1; j <= count; ++j) {
            TerrainPoint& p = V::Points[j];
            const double dx = p.X - cx;
            const double dz = p.Z - cz;
            const float d = static_cast<float>(std::sqrt(dx * dx + dz * dz));
            // Points at exactly the radius are passed over, and so is a NaN distance.
            if (!(d < radius)) continue;
            float k = static_cast<float>(
                std::sqrt(static_cast<double>(radius) * radius - static_cast<double>(d) * d));
            // For example, with radius 10 and distance 6, k is sqrt(100 − 36) = 8; with
            // CircleMaxChange 5 it becomes 5 / 10 × 8 = 4.
            k = static_cast<float>(static_cast<double>(V::CircleMaxChange) / radius * k);
            if (dip) k = -k;
            p.Y = static_cast<float>(static_cast<double>(k) + p.Y);
        }
        progress.reportValue(static_cast<float>(i));
    }
}

} // namespace Circles
