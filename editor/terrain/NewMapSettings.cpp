// The new-terrain settings as one value: taken from the dialog's controls, checked, then stored.
#include "editor/terrain/NewMapSettings.h"

#include "editor/terrain/ModVariables.h"

#include <cmath>

namespace NewMapSettingsIo {

namespace {

// The largest 16-bit signed value. The products compared with it are computed in int64, so they
// cannot overflow before the test.
constexpr int64_t kLimit = 32767;

std::optional<SettingsRefusal> finite(float value, const char* field)
{
    // NaN and infinities are both refused, each with the same reason text.
    if (std::isfinite(value)) return std::nullopt;
    return SettingsRefusal{field, "the number is too large."};
}

std::optional<SettingsRefusal> checkGrid(const NewMapSettings& s)
{
    const int64_t nx = s.X;
    const int64_t nz = s.Y;
    const int64_t size = s.Size;
    // The first of the three limits that fails is reported. For example, 200 by 200 gives 40000
    // points and is refused.
    if (nx * nz > kLimit) {
        return SettingsRefusal{"X Axes Length In Triangles / Y Axes Length In Triangles",
                               "the terrain would have " + std::to_string(nx * nz) +
                                   " points; at most 32767 are possible."};
    }
    // The length is counted in squares, so X = 129 with Size 256 gives 128 * 256 = 32768 and is
    // refused, while X = 17 gives 4096.
    if ((nx - 1) * size > kLimit) {
        return SettingsRefusal{"X Axes Length In Triangles / Triangle Length In Units",
                               "the terrain would be " + std::to_string((nx - 1) * size) +
                                   " units long along X; at most 32767 are possible."};
    }
    if ((nz - 1) * size > kLimit) {
        return SettingsRefusal{"Y Axes Length In Triangles / Triangle Length In Units",
                               "the terrain would be " + std::to_string((nz - 1) * size) +
                                   " units long along Y; at most 32767 are possible."};
    }
    return std::nullopt;
}

} // namespace

// Copies every ModVariables setting into a fresh value; Store copies the same fields back, so a
// field added to NewMapSettings has to appear in both.
NewMapSettings Current()
{
    namespace V = ModVariables;
    NewMapSettings s;
    s.X = V::X;
    s.Y = V::Y;
    s.Size = V::Size;
    s.Smooth = V::Smooth;
    s.SmoothPassType = V::SmoothPassType;
    s.SmoothThreshold = V::SmoothThreshold;
    s.SmoothPasses = V::SmoothPasses;
    s.Normalize = V::Normalize;
    s.MinNormal = V::MinNormal;
    s.MaxNormal = V::MaxNormal;
    s.FlattenToZero = V::FlattenToZero;
    s.FlattenToZeroFactor = V::FlattenToZeroFactor;
    s.Fractal = V::Fractal;
    s.MaxSeed = V::MaxSeed;
    s.HeightMulti = V::HeightMulti;
    s.DiamondSquare = V::DiamondSquare;
    s.DiamondSquareStyle = V::DiamondSquareStyle;
    s.DiamondSquarePercentLimiter = V::DiamondSquarePercentLimiter;
    s.Fault = V::Fault;
    s.FaultLines = V::FaultLines;
    s.FaultMaxChange = V::FaultMaxChange;
    s.FaultIterations = V::FaultIterations;
    s.Particle = V::Particle;
    s.ParticleStyle = V::ParticleStyle;
    s.ParticlePercentLimiter = V::ParticlePercentLimiter;
    s.particleIterations = V::particleIterations;
    s.Circle = V::Circle;
    s.CircleMaxChange = V::CircleMaxChange;
    s.CircleMaxRad = V::CircleMaxRad;
    s.CircleIterations = V::CircleIterations;
    s.Slope = V::Slope;
    s.SlopeDir = V::SlopeDir;
    s.SlopeSteepness = V::SlopeSteepness;
    s.BitMap = V::BitMap;
    s.BitMapPath = V::BitMapPath;
    s.BitMapHeightMulti = V::BitMapHeightMulti;
    s.BitMapInvertColors = V::BitMapInvertColors;
    return s;
}

// Writes without checking; Run calls it only after Check has accepted the settings.
void Store(const NewMapSettings& s)
{
    namespace V = ModVariables;
    V::X = s.X;
    V::Y = s.Y;
    V::Size = s.Size;
    V::Smooth = s.Smooth;
    V::SmoothPassType = s.SmoothPassType;
    V::SmoothThreshold = s.SmoothThreshold;
    V::SmoothPasses = s.SmoothPasses;
    V::Normalize = s.Normalize;
    V::MinNormal = s.MinNormal;
    V::MaxNormal = s.MaxNormal;
    V::FlattenToZero = s.FlattenToZero;
    V::FlattenToZeroFactor = s.FlattenToZeroFactor;
    V::Fractal = s.Fractal;
    V::MaxSeed = s.MaxSeed;
    V::HeightMulti = s.HeightMulti;
    V::DiamondSquare = s.DiamondSquare;
    V::DiamondSquareStyle = s.DiamondSquareStyle;
    V::DiamondSquarePercentLimiter = s.DiamondSquarePercentLimiter;
    V::Fault = s.Fault;
    V::FaultLines = s.FaultLines;
    V::FaultMaxChange = s.FaultMaxChange;
    V::FaultIterations = s.FaultIterations;
    V::Particle = s.Particle;
    V::ParticleStyle = s.ParticleStyle;
    V::ParticlePercentLimiter = s.ParticlePercentLimiter;
    V::particleIterations = s.particleIterations;
    V::Circle = s.Circle;
    V::CircleMaxChange = s.CircleMaxChange;
    V::CircleMaxRad = s.CircleMaxRad;
    V::CircleIterations = s.CircleIterations;
    V::Slope = s.Slope;
    V::SlopeDir = s.SlopeDir;
    V::SlopeSteepness = s.SlopeSteepness;
    V::BitMap = s.BitMap;
    V::BitMapPath = s.BitMapPath;
    V::BitMapHeightMulti = s.BitMapHeightMulti;
    V::BitMapInvertColors = s.BitMapInvertColors;
}

// A count of 0, 1 or below becomes 3, while 2 is kept. A Size below the height step is raised to
// it, so Size 0 with grid 16 becomes 16.
void CorrectSizes(NewMapSettings& s, int16_t grid)
{
    if (s.X < 2) s.X = 3;
    if (s.Y < 2) s.Y = 3;
    if (s.Size < grid) s.Size = grid;
}

std::optional<SettingsRefusal> Check(const NewMapSettings& s, int16_t grid)
{
    // Every rounding divides by the height step.
    if (grid < 1 || grid > 128) {
        return SettingsRefusal{"Grid", "the height step must lie between 1 and 128."};
    }
    // The values are tested in this order, and the first one that is not finite names the refused
    // field.
    const std::pair<float, const char*> floats[] = {
        {s.SmoothThreshold, "Smoothing Threshold"},
        {s.MaxNormal, "Normalization Max"},
        {s.MinNormal, "Normalization Min"},
        {s.MaxSeed, "Max Seed Value"},
        {s.DiamondSquarePercentLimiter, "Diamond Square Percent Limiter"},
        {s.FaultMaxChange, "Fault Line Max Height Change"},
        {s.ParticlePercentLimiter, "Particle Percent Limiter"},
        {s.CircleMaxChange, "Circle Max Height Change"},
        {s.BitMapHeightMulti, "Height Map Height Multiplyer"},
    };
    for (const auto& [value, field] : floats) {
        if (auto refusal = finite(value, field)) return refusal;
    }
    if (auto refusal = checkGrid(s)) return refusal;
    // The radius is tested only while the circle stage would run. It is widened before
    // multiplying: 6 * 256 = 1536 passes, 200 * 256 = 51200 is refused, and anything below -32768
    // is refused too.
    if (s.Fractal != 0 && s.Circle != 0) {
        const int64_t radius = static_cast<int64_t>(s.CircleMaxRad) * s.Size;
        if (radius > kLimit || radius < -kLimit - 1) {
            return SettingsRefusal{"Max Radius In Triangles",
                                   "the radius times the triangle length is " + std::to_string(radius) +
                                       " units; at most 32767 are possible."};
        }
    }
    // Doubling 16384 gives 32768, which is over the limit, so 16383 is the largest accepted
    // steepness.
    if (s.Slope != 0 && 2 * static_cast<int64_t>(s.SlopeSteepness) > kLimit) {
        return SettingsRefusal{"Steepness", "the steepness must be at most 16383."};
    }
    // Bounds on one side of 0 make the flattening divide by 0 or take fractional powers of negatives.
    if (s.Normalize != 0) {
        // A bound of exactly 0 fails too; for example, MaxNormal 0 is refused even though
        // MinNormal is negative.
        if (!(s.MaxNormal > 0)) {
            return SettingsRefusal{"Normalization Max", "the upper bound must be greater than 0."};
        }
        if (!(s.MinNormal < 0)) {
            return SettingsRefusal{"Normalization Min", "the lower bound must be less than 0."};
        }
    }
    // No refusal: the settings may be stored and the run may go on.
    return std::nullopt;
}

} // namespace NewMapSettingsIo
