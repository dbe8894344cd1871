// The particle stage of the fractal block: a particle wanders over the blocks and deposits its amount.
#include "editor/terrain/ParticleDeposition.h"

#include "editor/terrain/GenerationRandom.h"
#include "editor/terrain/ModVariables.h"
#include "runtime/RandomSource.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace ParticleDeposition {

namespace {

void deposit(float block, float h)
{
    const TerrainBlock& b = ModVariables::Blocks[static_cast<int64_t>(block)];
    for (float corner : {b.Corner1, b.Corner2, b.Corner3, b.Corner4}) {
        float& y = ModVariables::Points[static_cast<int64_t>(corner)].Y;
        y = static_cast<float>(static_cast<double>(h) + y);
    }
}

// The change of the block number for move d (0 to 7); +X moves a row on and a column on.
float move(int d, float x)
{
    switch (d) {
    case 0: return 1;
    case 1: return -1;
    case 2: return x;
    case 3: return -x;
    case 4: return 2;
    case 5: return -2;
    case 6: return x + x;
    default: return -x - x;
    }
}

} // namespace

void Run(GenerationProgress& progress)
{
    namespace V = ModVariables;
    const float blocks = V::BlockCount;
    const double twiceSeed = static_cast<double>(V::MaxSeed) + V::MaxSeed;
    const float grid = static_cast<float>(V::Grid);
    const float x = static_cast<float>(V::X);
    progress.setValue(0);
    progress.setMax(static_cast<float>(V::particleIterations));
    progress.setStatus("Running Particle Algorithm ...");
    rt::randomize();
    float p = GenerationRandom::RandomNumber(blocks);
    float h = static_cast<float>(rt::rnd() * twiceSeed);
    if (rt::roundHalfEven(rt::rnd()) == 1) h = -h;
    const GenerationRandom::Style style = GenerationRandom::StyleOf(V::ParticleStyle);
    if (style == GenerationRandom::Style::None) return;
    for (int32_t i = 1; i <= V::particleIterations; ++i) {
        rt::randomize();
        // Tested before the multiplication: the step that leaves the band still deposits.
        const float magnitude = std::fabs(h);
        if (magnitude < grid || magnitude > V::MaxNormal) {
            h = static_cast<float>(rt::rnd() * twiceSeed);
            p = GenerationRandom::RandomNumber(blocks);
            if (rt::rnd() > 0.5f) h = -h;
        }
        const float r = GenerationRandom::LimitedFactor(style, V::ParticlePercentLimiter);
        h = static_cast<float>(static_cast<double>(h) * r);
        deposit(p, h);
        const int d = static_cast<int>(rt::roundHalfEven(static_cast<float>(rt::rnd() * 7.0)));
        p = p + move(d, x);
        if (p < 1 || p > blocks) p = GenerationRandom::RandomNumber(blocks);
        progress.reportValue(static_cast<float>(i));
    }
}

} // namespace ParticleDeposition
