// CollisionResult8: the answer of a picking or ray query, with the object kinds and test types it names.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTypes.h"

#include <cstdint>

namespace qx {

// Bits of a picking filter, and what a result says was hit.
enum CONST_QX_OBJECT_TYPE : int32_t {
    QX_COLLIDE_MESH = 1,
    QX_COLLIDE_TERRAIN = 2,
    QX_COLLIDE_LANDSCAPE = 4,
    QX_COLLIDE_BSPTREE = 8,
    QX_COLLIDE_OCTREE = 16,
    QX_COLLIDE_ACTOR = 32,
    QX_COLLIDE_PHYSICOBJECT = 64,
};

// A walking camera point and its heading.
struct CameraGravity {
    float X = 0, Y = 0, Z = 0, ang = 0;
};

// Filled once by the query that made it. The hit normal is not kept here: it is the engine-wide
// CollisionNormal, so GetCollisionNormal answers for the engine's most recent hit.
class CollisionResult8 {
public:
    float GetCollisionDistance() const { return Distance; }
    // The mesh of slot ObjectCode (rounded) when ObjectCode is above 0, else nothing; a slot past the
    // table fails with a subscript error.
    Mesh8 GetCollisionMesh() const;
    QX_VECTOR3 GetCollisionNormal() const;
    int32_t GetCollisionObjectType() const;
    void GetCollisionTriangleUV(float& u, float& v) const;
    QX_VECTOR3 GetImpactPoint() const { return ImpactPoint; }
    int16_t GetImpactTerrainID() const { return TerrainID; }
    bool IsCollision() const { return Hit; }

    // Engine-internal: fills the result; the normal goes to the engine-wide CollisionNormal.
    void SetResult(bool IsCollision, float Distance, float TexU, float TexV, QX_VECTOR3 Normal, float ObjectCode,
        QX_VECTOR3 ImpactPoint, int16_t Reserved, int16_t TerrainID);
    // Engine-internal: what was hit (a mesh slot above 0, -1 level, -2 landscape, 32 actor, 0 nothing).
    float GetObjectCode() const { return ObjectCode; }

private:
    float Distance = 0;
    float TexU = 0;
    float TexV = 0;
    float ObjectCode = 0;
    bool Hit = false;
    QX_VECTOR3 ImpactPoint;
    int16_t Reserved = 0;
    int16_t TerrainID = 0;
};

} // namespace qx
