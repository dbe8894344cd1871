// CollisionResult8: the answer of a picking or ray query.
#include "engine/scene/CollisionResult8.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/mesh/MeshRecord.h"

#include <cmath>

namespace qx {

Mesh8 CollisionResult8::GetCollisionMesh() const
{
    // The negated test sends NaN here as well, since NaN > 0 is false; 0 and the negative codes
    // (-1 level, -2 landscape) give an empty Mesh8.
    if (!(ObjectCode > 0)) return Mesh8{};
    // Rounds under the current rounding mode, which by default is ties-to-even: 2.5 gives slot 2
    // and 3.5 gives slot 4, while 0.3 gives slot 0 and so the owner of slot 0.
    const double slot = std::nearbyint(double(ObjectCode));
    const auto& table = engineState().mesh.MeshTable;
    // Only the upper bound needs a check, because a code above 0 never rounds below 0.
    if (slot >= double(table.size())) {
        throw Error(QX_ERR_SUBSCRIPT, "CollisionResult8.GetCollisionMesh", "slot outside the mesh table");
    }
    return table[static_cast<size_t>(slot)].Owner;
}

QX_VECTOR3 CollisionResult8::GetCollisionNormal() const
{
    return engineState().core.CollisionNormal;
}

int32_t CollisionResult8::GetCollisionObjectType() const
{
    // Exact float compares: -2 and -1 match only when SetResult stored exactly those values.
    // Anything matched by no branch, such as 0 or -3, gives 0.
    if (ObjectCode == -2.0f) return QX_COLLIDE_LANDSCAPE;
    if (ObjectCode > 0) return QX_COLLIDE_MESH;
    if (ObjectCode == -1.0f) return QX_COLLIDE_BSPTREE;
    return 0;
}

void CollisionResult8::GetCollisionTriangleUV(float& u, float& v) const
{
    u = TexU;
    v = TexV;
}

void CollisionResult8::SetResult(bool IsCollision, float distance, float texU, float texV, QX_VECTOR3 Normal,
    float objectCode, QX_VECTOR3 impactPoint, int16_t reserved, int16_t terrainID)
{
    Hit = IsCollision;
    Distance = distance;
    TexU = texU;
    TexV = texV;
    engineState().core.CollisionNormal = Normal;
    ObjectCode = objectCode;
    ImpactPoint = impactPoint;
    Reserved = reserved;
    TerrainID = terrainID;
}

} // namespace qx
