// The terrain model and the settings every part of the editor shares.
#include "editor/terrain/ModVariables.h"

#include "runtime/Rounding.h"

namespace ModVariables {

void ResetNewMapDefaults()
{
    X = 17;
    Y = 17;
    Size = 256;
    Smooth = 0;
    SmoothPassType = "RAD";
    SmoothThreshold = 48;
    SmoothPasses = 2;
    Normalize = 0;
    MaxNormal = 4032;
    MinNormal = -4032;
    FlattenToZero = 0;
    FlattenToZeroFactor = 2;
    Fractal = 0;
    MaxSeed = 256;
    HeightMulti = 1;
    DiamondSquare = 0;
    DiamondSquareStyle = "Augment";
    DiamondSquarePercentLimiter = 1.75f;
    Fault = 0;
    FaultLines = 2;
    FaultMaxChange = 512;
    FaultIterations = 96;
    Particle = 0;
    ParticleStyle = "Random";
    ParticlePercentLimiter = 1.4f;
    particleIterations = 6144;
    Circle = 0;
    CircleMaxChange = 256;
    CircleMaxRad = 6;
    CircleIterations = 256;
    Slope = 0;
    SlopeDir = "PX";
    SlopeSteepness = 512;
    BitMap = 0;
    BitMapPath.clear();
    BitMapHeightMulti = 8;
    BitMapInvertColors = 0;
}

void ResetModel()
{
    Points.clear();
    Blocks.clear();
    PointCount = 0;
    BlockCount = 0;
    PointsPerRow = 0;
    Grid = 16;
    ScaleFactor = 0.75f;
    FileTitle.clear();
    FilePath.clear();
    FileSaved = true;
    RecentFiles.redim(8);
}

float GridRound(float v, int16_t grid)
{
    const float q = v / static_cast<float>(grid);
    return static_cast<float>(rt::roundHalfEven(q) * grid);
}

float GridRound(float v) { return GridRound(v, Grid); }

int32_t PointTotal() { return static_cast<int32_t>(PointCount); }
int32_t BlockTotal() { return static_cast<int32_t>(BlockCount); }
int32_t RowStride() { return static_cast<int32_t>(PointsPerRow); }

} // namespace ModVariables
