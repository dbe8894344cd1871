// The terrain model and the settings every part of the editor shares: grid, counts, height step,
// new-terrain settings and the document state.
#pragma once

#include "editor/terrain/TerrainTypes.h"
#include "engine/mesh/Mesh8.h"
#include "runtime/Array1.h"
#include "runtime/Rounding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {
class Quillmaren8;
class Scene8;
class Screen8;
class InputEngine8;
} // namespace qx

namespace ModVariables {

// The engine and its per-map objects; empty until the editor starts the engine or makes a map.
inline std::shared_ptr<qx::Quillmaren8> Engine;
inline std::shared_ptr<qx::Scene8> EngineScene;
inline std::shared_ptr<qx::Screen8> EngineScreen;
inline std::shared_ptr<qx::InputEngine8> EngineInput;

// The grid: points row after row (X fastest), blocks block row after block row, both 1-based.
inline rt::Array1<TerrainPoint> Points;
inline rt::Array1<TerrainBlock> Blocks;
// Counts as the document stores them: floats holding whole numbers.
inline float PointCount = 0;
inline float BlockCount = 0;
inline float PointsPerRow = 0;
// One engine mesh per block, 1-based like Blocks; empty elements before the meshes are built.
inline rt::Array1<qx::Mesh8> BlockMeshes;

// The height step every rounded change lands on (1 to 128).
inline int16_t Grid = 16;

// Factor of the scaling pass; not stored in the configuration file, every run starts at 0.75.
inline float ScaleFactor = 0.75f;

// Document state: title shown in the caption, full path (empty for a new terrain), no unsaved edits.
inline std::string FileTitle;
inline std::string FilePath;
inline bool FileSaved = true;

// The recent documents, 1 the most recent; "" marks a free entry.
inline rt::Array1<std::string> RecentFiles(8);

// New-terrain settings ([New] of the configuration file).
inline int16_t X = 17;
inline int16_t Y = 17;
inline int16_t Size = 256;
inline int16_t Smooth = 0;
inline std::string SmoothPassType = "RAD";
inline float SmoothThreshold = 48;
inline int16_t SmoothPasses = 2;
inline int16_t Normalize = 0;
inline float MaxNormal = 4032;
inline float MinNormal = -4032;
inline int16_t FlattenToZero = 0;
inline int16_t FlattenToZeroFactor = 2;
inline int16_t Fractal = 0;
inline float MaxSeed = 256;
inline int16_t HeightMulti = 1;
inline int16_t DiamondSquare = 0;
inline std::string DiamondSquareStyle = "Augment";
inline float DiamondSquarePercentLimiter = 1.75f;
inline int16_t Fault = 0;
inline int16_t FaultLines = 2;
inline float FaultMaxChange = 512;
inline int16_t FaultIterations = 96;
inline int16_t Particle = 0;
inline std::string ParticleStyle = "Random";
inline float ParticlePercentLimiter = 1.4f;
inline int16_t particleIterations = 6144;
inline int16_t Circle = 0;
inline float CircleMaxChange = 256;
inline int16_t CircleMaxRad = 6;
inline int16_t CircleIterations = 256;
inline int16_t Slope = 0;
inline std::string SlopeDir = "PX";
inline int16_t SlopeSteepness = 512;
inline int16_t BitMap = 0;
inline std::string BitMapPath;
inline float BitMapHeightMulti = 8;
inline int16_t BitMapInvertColors = 0;

// Every new-terrain setting back to its default.
void ResetNewMapDefaults();
// The terrain emptied (no points, blocks or counts), Grid, ScaleFactor and the document state at
// their defaults; the recent files emptied. For a fresh start and for tests.
void ResetModel();

// Grid rounding: Round(v / Grid) * Grid, the quotient taken as a 32-bit float, halves to even.
// Inline: the generation stages round every point.
inline float GridRound(float v, int16_t grid)
{
    const float q = v / static_cast<float>(grid);
    return static_cast<float>(rt::roundHalfEven(q) * grid);
}
inline float GridRound(float v) { return GridRound(v, Grid); }

// Whole-number views of the counts (they always hold whole numbers).
int32_t PointTotal();
int32_t BlockTotal();
int32_t RowStride();

} // namespace ModVariables
