// Mesh8 motion by velocity: the frame's step, gravity on the vertical velocity, and the optional stop on a hit.
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/MeshAccess.h"
#include "engine/scene/Scene8.h"

namespace qx {

void Mesh8::MoveMesh(float Speed, bool CheckCollision)
{
    MeshRecord& rec = recordFor("MoveMesh");
    MeshGeometry& g = rec.Geometry;
    const double elapsed = engineState().core.TimeElapsed;
    const double t = elapsed * Speed / 1000.0;
    const QX_VECTOR3 from = g.Position;
    const QX_VECTOR3 to{static_cast<float>(from.x + g.MoveVelocity.x * t),
        static_cast<float>(from.y + g.MoveVelocity.y * t), static_cast<float>(from.z + g.MoveVelocity.z * t)};
    // Gravity acts over the real frame time, whatever the speed factor.
    g.MoveVelocity.y = static_cast<float>(g.MoveVelocity.y - g.Gravity * elapsed / 1000.0);
    if (CheckCollision) {
        const int16_t self = GetIndex();
        if (currentScene().CollideExcept(from, to, QX_TESTTYPE_ACCURATETESTING, true, self)) {
            // The scene may have grown the table: reach the record again.
            recordFor("MoveMesh").Geometry.MoveVelocity = {0, 0, 0};
            return;
        }
    }
    MeshRecord& moved = recordFor("MoveMesh");
    moved.Geometry.Position = to;
    moved.MatrixDirty = -1;
}

} // namespace qx
