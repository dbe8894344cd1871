// The new-terrain settings as one value: taken from the dialog's controls, checked, then stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One value of every [New] setting, in the order the dialog's OK takes them.
struct NewMapSettings {
    int16_t X = 17;
    int16_t Y = 17;
    int16_t Size = 256;
    int16_t Smooth = 0;
    std::string SmoothPassType = "RAD";
    float SmoothThreshold = 48;
    int16_t SmoothPasses = 2;
    int16_t Normalize = 0;
    float MinNormal = -4032;
    float MaxNormal = 4032;
    int16_t FlattenToZero = 0;
    int16_t FlattenToZeroFactor = 2;
    int16_t Fractal = 0;
    float MaxSeed = 256;
    int16_t HeightMulti = 1;
    int16_t DiamondSquare = 0;
    std::string DiamondSquareStyle = "Augment";
    float DiamondSquarePercentLimiter = 1.75f;
    int16_t Fault = 0;
    int16_t FaultLines = 2;
    float FaultMaxChange = 512;
    int16_t FaultIterations = 96;
    int16_t Particle = 0;
    std::string ParticleStyle = "Random";
    float ParticlePercentLimiter = 1.4f;
    int16_t particleIterations = 6144;
    int16_t Circle = 0;
    float CircleMaxChange = 256;
    int16_t CircleMaxRad = 6;
    int16_t CircleIterations = 256;
    int16_t Slope = 0;
    std::string SlopeDir = "PX";
    int16_t SlopeSteepness = 512;
    int16_t BitMap = 0;
    std::string BitMapPath;
    float BitMapHeightMulti = 8;
    int16_t BitMapInvertColors = 0;
};

// A setting OK will not accept: the field it came from (its caption) and why.
struct SettingsRefusal {
    std::string field;
    std::string reason;
    std::string message() const { return field + ": " + reason; }
};

namespace NewMapSettingsIo {

// The settings as ModVariables holds them now.
NewMapSettings Current();
// Every setting into ModVariables.
void Store(const NewMapSettings& settings);

// The corrections made before the grid is built: X or Y below 2 become 3, a Size below grid becomes grid.
void CorrectSizes(NewMapSettings& settings, int16_t grid);

// Refuses settings that would fail or poison the terrain (after CorrectSizes): grid products beyond 16
// bits, a circle radius in units or a doubled steepness beyond 16 bits while that stage runs,
// normalization bounds that do not straddle 0 while normalization runs, values that are no finite
// 32-bit number, a height step outside 1 to 128.
std::optional<SettingsRefusal> Check(const NewMapSettings& settings, int16_t grid);

} // namespace NewMapSettingsIo
