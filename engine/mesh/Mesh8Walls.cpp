// Mesh8: the thick wall, a box around a segment of the ground plane.
#include "engine/mesh/MeshAccess.h"

#include <array>
#include <cmath>

namespace qx {

namespace {

constexpr int32_t kWallWhite = -1; // packed ARGB of (1, 1, 1, 1)
constexpr float kQuarterTurn = 3.14f / 2; // coarser than half pi, as the corners have always been placed

struct Corner {
    float x = 0, z = 0;
};

// Heading of the direction (dx, dz) in radians; 0 when dz is 0.
float heading(float dx, float dz)
{
    if (dz > 0) return std::atan(dx / dz);
    if (dz < 0) return std::atan(dx / dz) + 3.141592f;
    return 0.0f;
}

} // namespace

void Mesh8::AddWall3D(Texture8 Texture, float x1, float z1, float X2, float z2, float Height, float Size,
    bool DisableTop, bool DisableBottom, float Altitude, float TileW, float TileH)
{
    recordFor("AddWall3D");
    const float h1 = heading(X2 - x1, z2 - z1);
    const float h2 = heading(x1 - X2, z1 - z2);
    // With h1 exactly 0 the offsets swap their axes: a wall along +Z gets no thickness.
    const auto at = [&](Corner e, float t) {
        return h1 != 0 ? Corner{e.x + Size * std::sin(t), e.z + Size * std::cos(t)}
                       : Corner{e.x + Size * std::cos(t), e.z + Size * std::sin(t)};
    };
    const Corner A = at({x1, z1}, h1 - kQuarterTurn), B = at({x1, z1}, h1 + kQuarterTurn);
    const Corner C = at({X2, z2}, h2 - kQuarterTurn), D = at({X2, z2}, h2 + kQuarterTurn);
    const float bottom = Altitude, top = Altitude + Height;
    const float us[4] = {0.02f * TileH, 0.02f * TileH, 0.98f * TileH, 0.98f * TileH};
    const float vs[4] = {0.02f * TileW, 0.98f * TileW, 0.02f * TileW, 0.98f * TileW};
    const auto vertex = [&](Corner c, float y, int position, bool side) {
        // The side's third vertex has no normal, as the flat walls have.
        const float nx = side && position != 2 ? 1.0f : 0.0f, ny = side ? 0.0f : -1.0f;
        AddVertex(c.x, y, c.z, kWallWhite, us[position], vs[position], nx, ny, 0);
    };
    AddFace(Texture, true);
    const bool flat = h1 == 0;
    const std::array<std::array<Corner, 2>, 4> sides = {{{A, B}, {C, D},
        {flat ? Corner{C.x, B.z} : C, flat ? Corner{B.x, D.z} : B}, {A, flat ? Corner{D.x, C.z} : D}}};
    for (const auto& pq : sides) {
        vertex(pq[0], bottom, 0, true);
        vertex(pq[0], top, 1, true);
        vertex(pq[1], bottom, 2, true);
        vertex(pq[1], top, 3, true);
    }
    SetPrimitiveType(QX_TRIANGLESTRIP);
    const Corner cap[4] = {A, D, B, C};
    for (const auto& [disabled, y] : {std::pair{DisableBottom, bottom}, std::pair{DisableTop, top}}) {
        if (disabled) continue;
        AddFace(Texture, false);
        for (int p = 0; p < 4; ++p)
            vertex(cap[p], y, p, false);
    }
}

} // namespace qx
