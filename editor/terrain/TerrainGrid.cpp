// Building the grid of a new terrain: point positions, block corners and block neighbours.
#include "editor/terrain/TerrainGrid.h"

#include "editor/terrain/ModVariables.h"

namespace TerrainGrid {

namespace {

// Bound that CheckLimits applies to each side's point count, the spacing, the point total and each
// side's length in units.
constexpr int32_t kLimit = 32767;

} // namespace

std::string CheckLimits(int32_t nx, int32_t nz, int32_t size)
{
    if (nx < 2 || nz < 2) {
        return "The terrain needs at least 2 by 2 points.";
    }
    if (nx > kLimit || nz > kLimit || size > kLimit || size < 1) {
        return "Points per side and the spacing must be between 1 and 32767.";
    }
    // Products are taken in 64 bits so they are compared before they can overflow: 200 by 200
    // points passes the range test but gives 40000 points and is refused.
    const int64_t points = static_cast<int64_t>(nx) * nz;
    if (points > kLimit) {
        return "The terrain would have " + std::to_string(points) + " points; at most 32767 are allowed.";
    }
    // A side spans one gap fewer than its points: 16 points at spacing 256 give 15 × 256 = 3840
    // units.
    const int64_t sideX = static_cast<int64_t>(nx - 1) * size;
    const int64_t sideZ = static_cast<int64_t>(nz - 1) * size;
    if (sideX > kLimit || sideZ > kLimit) {
        return "The terrain would be " + std::to_string(std::max(sideX, sideZ)) +
               " units long; at most 32767 are allowed.";
    }
    return {};
}

// Expects sizes that passed CheckLimits, so the int32 products here cannot overflow; the counts
// are kept as floats in ModVariables.
void Allocate(int32_t nx, int32_t nz)
{
    ModVariables::PointCount = static_cast<float>(nx * nz);
    ModVariables::BlockCount = static_cast<float>((nx - 1) * (nz - 1));
    ModVariables::PointsPerRow = static_cast<float>(nx);
    ModVariables::Points.redim(static_cast<size_t>(nx * nz));
    ModVariables::Blocks.redim(static_cast<size_t>((nx - 1) * (nz - 1)));
}

void GeneratePoints(int32_t nx, int32_t nz, int32_t size, GenerationProgress& progress)
{
    progress.setMax(static_cast<float>(nz));
    progress.setValue(0);
    progress.setStatus("Generating Points...");
    const float s = static_cast<float>(size);
    // The grid is centred on the origin: nx = 3, size = 10 gives halfX = 10 and x = -10, 0, 10.
    // Every coordinate is a multiple of 0.5 below 32768, so the float steps are exact and the
    // inner loop runs nx times, the outer nz times.
    const float halfX = static_cast<float>((nx - 1) * size) / 2.0f;
    const float halfZ = static_cast<float>((nz - 1) * size) / 2.0f;
    float n = 0;
    float value = 0;
    for (float z = -halfZ; z <= halfZ; z += s) {
        for (float x = -halfX; x <= halfX; x += s) {
            // Points are written from index 1, row by row along X, so column c of row r (both from
            // 0) lands at r × nx + c + 1; the float counter stays exact at these sizes.
            n += 1;
            TerrainPoint& p = ModVariables::Points[static_cast<int64_t>(n)];
            p.X = x;
            p.Z = z;
        }
        value += 1;
        progress.setValue(value);
    }
    // Sets the range for BuildSquares, which reports the index of each row's first point.
    progress.setValue(0);
    progress.setMax(static_cast<float>(nx * (nz - 1)));
}

void BuildSquares(int32_t nx, int32_t nz, GenerationProgress& progress)
{
    progress.setStatus("Building Squares...");
    int32_t b = 0;
    // r is the first point of each point row but the last. With nx = 3, nz = 3, block 1 gets
    // corners 4, 5, 1, 2 and block 3 gets 7, 8, 4, 5.
    for (int32_t r = 1; r <= nx * (nz - 1); r += nx) {
        for (int32_t c = 1; c <= nx - 1; ++c) {
            ++b;
            TerrainBlock& block = ModVariables::Blocks[b];
            block.Corner1 = static_cast<float>(r + nx + c - 1);
            block.Corner2 = static_cast<float>(r + nx + c);
            block.Corner3 = static_cast<float>(r + c - 1);
            block.Corner4 = static_cast<float>(r + c);
        }
        progress.setValue(static_cast<float>(r));
    }
    progress.setValue(0);
    progress.setMax(ModVariables::BlockCount);
}

void SortSquares(int32_t nx, int32_t nz, GenerationProgress& progress)
{
    progress.setStatus("Sorting Squares...");
    const int32_t w = nx - 1;
    const int32_t blocks = w * (nz - 1);
    int32_t b = 0;
    for (int32_t r = 1; r <= blocks; r += w) {
        const bool firstRow = r <= w;
        // When nz = 2 the only block row is both first and last. Neighbours that do not exist keep
        // the 0 they had after allocation.
        const bool lastRow = r > w * (nz - 2);
        for (int32_t c = 1; c <= w; ++c) {
            ++b;
            const bool firstCol = c == 1;
            const bool lastCol = c == w;
            TerrainBlock& block = ModVariables::Blocks[b];
            if (!lastRow) block.Neighbour1 = static_cast<float>(b + w);
            if (!firstRow) block.Neighbour2 = static_cast<float>(b - w);
            if (!firstCol) block.Neighbour3 = static_cast<float>(b - 1);
            if (!lastCol) block.Neighbour4 = static_cast<float>(b + 1);
            if (!lastRow && !firstCol) block.Neighbour5 = static_cast<float>(b + w - 1);
            if (!lastRow && !lastCol) block.Neighbour6 = static_cast<float>(b + w + 1);
            if (!firstRow && !firstCol) block.Neighbour7 = static_cast<float>(b - w - 1);
            if (!firstRow && !lastCol) block.Neighbour8 = static_cast<float>(b - w + 1);
        }
        progress.setValue(static_cast<float>(r));
    }
}

void Build(int32_t nx, int32_t nz, int32_t size, GenerationProgress& progress)
{
    // Allocate must run first and the stages in this order, since each stage sets the next one's
    // progress range.
    Allocate(nx, nz);
    GeneratePoints(nx, nz, size, progress);
    BuildSquares(nx, nz, progress);
    SortSquares(nx, nz, progress);
}

void Build(int32_t nx, int32_t nz, int32_t size)
{
    NoProgress none;
    Build(nx, nz, size, none);
}

} // namespace TerrainGrid
