// Landscape8 queries: ground height, normal and slope under a point, point editing and the landscape's scale.
#include "engine/landscape/Landscape8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/LandscapeChunkBuffer.h"
#include "runtime/Rounding.h"

#include <cmath>

namespace qx {

namespace {

QX_VECTOR3 at(const LandscapeChunk& c, int32_t v)
{
    // Errors carry only the "Landscape8" name, since several queries share this helper.
    if (v < 0 || static_cast<size_t>(v) >= c.Vertices.size())
        throw Error(QX_ERR_SUBSCRIPT, "Landscape8", "Subscript out of range");
    const NormalVertex& p = c.Vertices[static_cast<size_t>(v)];
    return {p.x, p.y, p.z};
}

bool contains(const LandscapeChunk& c, float x, float z)
{
    // Both ends are inclusive, so a point on a shared border matches two chunks, and the caller's
    // loop takes the lower-numbered one.
    return c.Origin.x <= x && x <= c.Origin.x + kChunkSize && c.Origin.z <= z && z <= c.Origin.z + kChunkSize;
}

// The two triangles of every cell within one cell of (x, z), in the order the height queries test them;
// test returns true to stop.
template <typename Test>
bool forCellsAround(const LandscapeChunk& c, float x, float z, Test test)
{
    // cx and cz are the cell under the point. The 3×3 block around it is tested, skipping cells
    // outside 0..n-2, since a side of n vertices has n-1 cells. VertsX serves as the row length in
    // both directions.
    const int32_t n = c.VertsX;
    const int32_t cx = int32_t(std::floor((x - c.Origin.x) / c.CellSize));
    const int32_t cz = int32_t(std::floor((z - c.Origin.z) / c.CellSize));
    for (int32_t a = cx - 1; a <= cx + 1; ++a) {
        for (int32_t b = cz - 1; b <= cz + 1; ++b) {
            if (a < 0 || a > n - 2 || b < 0 || b > n - 2) continue;
            const int32_t v = b * n + a;
            // Each cell yields two triangles: (v, v+1, v+n) and the opposite one, (v+n+1, v+n,
            // v+1).
            if (test(at(c, v), at(c, v + 1), at(c, v + n))) return true;
            if (test(at(c, v + n + 1), at(c, v + n), at(c, v + 1))) return true;
        }
    }
    return false;
}

} // namespace

// Casts an upward ray from y = 0 at (x, z). The first triangle it hits ends the search, and its t
// is returned as the unscaled height.
std::optional<float> Landscape8::heightInChunk(const LandscapeChunk& c, float x, float z) const
{
    std::optional<float> found;
    const QX_VECTOR3 origin{x, 0, z}, up{0, 1, 0};
    forCellsAround(c, x, z, [&](QX_VECTOR3 v0, QX_VECTOR3 v1, QX_VECTOR3 v2) {
        float t = 0, u = 0, v = 0;
        if (!QXMath::IntersectTriangle(origin, up, v0, v1, v2, t, u, v)) return false;
        found = t;
        return true;
    });
    return found;
}

// Works in unscaled units, and the result is scaled back by s.y. Chunks that throw are skipped,
// and a point no triangle covers yields 0.
float Landscape8::GetHeight(float X, float Z) const
{
    const QX_VECTOR3 s = State.TerrainScale;
    double x = double(X) / s.x, z = double(Z) / s.z;
    if (State.PagingEnabled != 0) {
        // Without a grid there is nothing to wrap into: a clear failure, never inf or NaN.
        if (State.ChunksX <= 0 || State.ChunksZ <= 0)
            throw Error(QX_ERR_DIVISION_BY_ZERO, "Landscape8.GetHeight", "paging is on over a grid of 0 chunks");
        const double wx = double(State.ChunksX) * 256.0, wz = double(State.ChunksZ) * 256.0;
        // The floor-based remainder keeps x in [0, wx) even for negatives. For example, with
        // ChunksX 4, wx is 1024 and x = -10 becomes 1014.
        x -= std::floor(x / wx) * wx;
        z -= std::floor(z / wz) * wz;
    }
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        try {
            const LandscapeChunk& c = chunk(i);
            if (!contains(c, float(x), float(z))) continue;
            if (const std::optional<float> t = heightInChunk(c, float(x), float(z))) return *t * s.y;
        } catch (...) {
        }
    }
    return 0;
}

QX_VECTOR3 Landscape8::GetNormal(float X, float Z) const
{
    CoreState& core = engineState().core;
    const QX_VECTOR3 s = State.TerrainScale;
    const float x = X / s.x, z = Z / s.z;
    // Cleared first, because the normal is read back from core.CollisionNormal after the culled
    // triangle test reports a hit.
    core.CollisionNormal = {};
    const QX_VECTOR3 origin{x, 0, z}, up{0, 1, 0};
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        try {
            const LandscapeChunk& c = chunk(i);
            if (!contains(c, x, z)) continue;
            const bool hit = forCellsAround(c, x, z, [&](QX_VECTOR3 v0, QX_VECTOR3 v1, QX_VECTOR3 v2) {
                float t = 0, u = 0, v = 0;
                return QuillmarenGlobal::IntersectTriangleCulled(v0, v1, v2, up, origin, t, u, v, true);
            });
            if (hit) return core.CollisionNormal;
        } catch (...) {
        }
    }
    return {};
}

float Landscape8::GetSlope(float X, float Z, float x1, float z1) const
{
    // Rise over horizontal distance. For example, heights 2 and 5 at points 3 and 4 apart in x and
    // z give 3/5 = 0.6.
    const double rise = double(GetHeight(x1, z1)) - double(GetHeight(X, Z));
    const double dx = double(x1) - X, dz = double(z1) - Z;
    return static_cast<float>(rise / std::sqrt(dx * dx + dz * dz));
}

float Landscape8::GetSlopeAngle(float X, float Z, float x1, float z1) const
{
    // Converts the slope's arctangent to degrees with 3.1415 as pi, so a slope of 1 gives about
    // 45.0.
    return static_cast<float>(std::atan(double(GetSlope(X, Z, x1, z1))) * 180.0 / 3.1415);
}

void Landscape8::ChangePointAltitude(float fX, float fZ, float Height)
{
    const QX_VECTOR3 s = State.TerrainScale;
    // The point snaps to the nearest whole terrain coordinate, with halves going to the even
    // neighbour.
    const double x = rt::roundHalfEven(double(fX) / s.x), z = rt::roundHalfEven(double(fZ) / s.z);
    if (!std::isfinite(x) || !std::isfinite(z)) return;
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        try {
            LandscapeChunk& c = chunk(i);
            const double c0x = c.Origin.x, c0z = c.Origin.z, cell = c.CellSize;
            // Each chunk's range reaches one cell past 256, so a border point also reaches the
            // neighbour's last row or column. For example, with cell size 16, x = origin + 256
            // gives col 16, the last of 17 vertices. Both chunks then get the height, and the seam
            // stays closed.
            if (!(c0x <= x && x < c0x + 256.0 + cell && c0z <= z && z < c0z + 256.0 + cell)) continue;
            const int32_t row = int32_t(std::floor((z - c0z) / cell));
            const int32_t col = int32_t(std::floor((x - c0x) / cell));
            if (row < 0 || col < 0 || row >= c.VertsZ || col >= c.VertsX) continue;
            const int32_t v = row * c.VertsX + col;
            if (static_cast<size_t>(v) >= c.Vertices.size()) continue;
            // Heights are stored unscaled, so the world height is divided by the y scale.
            c.Vertices[static_cast<size_t>(v)].y = Height / s.y;
            // Picking descends the patch boxes: they must hold the new height.
            refitPatches(c, col, row);
            LandscapeChunkBuffer::upload(c);
        } catch (...) {
        }
    }
}

// Recomputes the height range of every patch whose cells, extended by one to take in their far
// vertices, include the changed vertex. Only y bounds change. Patch 0's range is also copied to
// the chunk's box.
void Landscape8::refitPatches(LandscapeChunk& c, int32_t col, int32_t row)
{
    const int32_t n = c.VertsX;
    for (size_t p = 0; p < c.Patches.size(); ++p) {
        LandscapePatch& P = c.Patches[p];
        if (col < P.MinCellX || col > P.MaxCellX + 1 || row < P.MinCellZ || row > P.MaxCellZ + 1) continue;
        // The starting bounds lie outside any expected height, so the first vertex read replaces
        // them.
        float low = 100000.0f, high = -100000.0f;
        for (int32_t cz = P.MinCellZ; cz <= P.MaxCellZ + 1 && cz < n; ++cz) {
            for (int32_t cx = P.MinCellX; cx <= P.MaxCellX + 1 && cx < n; ++cx) {
                const float y = c.Vertices[static_cast<size_t>(cz * n + cx)].y;
                low = std::min(low, y);
                high = std::max(high, y);
            }
        }
        P.Min.y = low;
        P.Max.y = high;
        if (p == 0) {
            c.BoxMin.y = low;
            c.BoxMax.y = high;
        }
    }
}

void Landscape8::SetTerrainScale(float X, float Y, float Z)
{
    const QX_VECTOR3 old = State.TerrainScale;
    // The ratios of new to old scale rescale each chunk's world-matrix diagonal and sphere centre
    // per axis, while the radius follows the x ratio only.
    const float rx = X / old.x, ry = Y / old.y, rz = Z / old.z;
    State.TerrainScale = {X, Y, Z};
    for (int32_t i = 1; i <= State.ChunkCount; ++i) {
        LandscapeChunk& c = chunk(i);
        c.World.m[0][0] *= rx;
        c.World.m[1][1] *= ry;
        c.World.m[2][2] *= rz;
        c.SphereCentre = {c.SphereCentre.x * rx, c.SphereCentre.y * ry, c.SphereCentre.z * rz};
        c.Radius *= rx;
    }
}

} // namespace qx
