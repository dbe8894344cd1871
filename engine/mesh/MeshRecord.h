// MeshRecord: one mesh of the mesh table, with its geometry (placement, flags, bounds, vertices, face groups).
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/FaceGroup.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshParts.h"
#include "engine/mesh/MeshVertex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace qx {

// The device copy of a mesh's vertices, kept between draws (defined by the render pipeline).
struct MeshDeviceBuffer;

// The fields that moving and bounding a mesh (and deciding how to draw it) read and write come first, on
// cache lines of their own: a full terrain update touches tens of thousands of records, and little of each.
struct MeshGeometry {
    // Elements 0..VertexCount, the last a spare zero element. Kept on the CPU: the render pipeline uploads them.
    std::vector<NormalVertex> Vertices;
    // The colour vertices, read and written through colorVertices(), which first brings up to date the positions
    // a bulk move of plain quads wrote to Vertices alone.
    mutable std::vector<ColorVertex> ColorStore;
    std::vector<FaceGroup> Groups; // elements 0..GroupCount; group 0 is never drawn
    // Taken from one counter of the thread at every write of the vertex arrays (meshaccess::verticesChanged):
    // the render pipeline keeps the device copy while this number is the one it was made from.
    uint64_t VertexChange = 0;
    QX_VECTOR3 Scale;
    int32_t VertexCount = 0;
    QX_VECTOR3 SphereCenter;
    float SphereRadius = 0; // already multiplied by the largest scale factor
    QX_VECTOR3 BoxMin;
    QX_VECTOR3 BoxMax;
    int16_t Optimized = 0;
    int16_t SphereValid = 0;
    // How many leading vertices have their newer x, y and z in Vertices alone (the rest of ColorStore is
    // current). Whatever changes those positions in Vertices calls colorVertices() first.
    mutable int16_t ColorPositionsBehind = 0;
    int16_t VertexType = 0;
    int16_t GroupCount = 0;
    int16_t PrimitiveType = 0;
    QX_VECTOR3 Position;
    QX_VECTOR3 Rotation; // degrees about X, Y, Z
    uint8_t Reserved1[8] = {};
    int16_t LODEnabled = 0;
    uint8_t Reserved2[14] = {};
    int16_t SphereMapping = 0;
    int32_t SphereMapMode = 0;
    int16_t EnvironmentMap = 0;
    int16_t EnvironmentTexture = 0;
    int32_t Visible = 0;
    int16_t Billboard = 0;
    int16_t BillboardType = 0;
    int16_t Sprite = 0;
    uint8_t Reserved3[6] = {};
    QX_VECTOR3 MoveVelocity;
    float Gravity = 0;
    int16_t CollisionOff = 0;
    int16_t BuildLocalMatrix = 0;
    int16_t Reserved4 = 0;

    std::vector<ColorVertex>& colorVertices()
    {
        if (ColorPositionsBehind != 0) catchUpColorPositions();
        return ColorStore;
    }
    const std::vector<ColorVertex>& colorVertices() const
    {
        if (ColorPositionsBehind != 0) catchUpColorPositions();
        return ColorStore;
    }

private:
    // Rare (after a bulk move, at the first use of the colour vertices): out of line.
    void catchUpColorPositions() const;
};

struct MeshRecord {
    std::string Name;
    std::string FrameName;
    int16_t InUse = 0;
    int16_t Enabled = 0;
    int16_t MatrixDirty = 0;
    int16_t Generated = 0;
    int16_t ObjectType = 0;
    Mesh8 Owner; // the table's own reference to the slot's handle
    std::shared_ptr<DxBuffer> AdjacencyBuffer;
    std::shared_ptr<DxMesh> OptimizedMesh;
    std::shared_ptr<DxProgressiveMesh> ProgressiveMesh;
    std::shared_ptr<DxSkinMesh> SkinMesh;
    MeshGeometry Geometry;
    ::qx::KeyFrames KeyFrames;
    ::qx::AnimationSets AnimationSets;
    ::qx::SkinPart SkinPart;
    QX_MATRIX WorldTransform;
    QX_MATRIX LocalTransform;
    QX_MATRIX RotationMatrix;
    int16_t ChildCount = 0;
    std::vector<int16_t> Children; // child slots in elements 1..ChildCount
    int16_t Parent = 0;
    int16_t CullMode = 0;
    int16_t DrawnThisFrame = 0;
    float DeathTime = 0;
    int32_t PatchDetail = 0;
    WaterGrid Water;
    // Which creation the slot's contents belong to: a handle tears down its slot only while it matches.
    uint64_t OwnerGeneration = 0;
    // The vertices on the device; made at the first draw and updated where the CPU copy changed.
    std::shared_ptr<MeshDeviceBuffer> DeviceBuffer;
};

// The table grows by moving records; a throwing move would leave handles pointing at half-moved slots.
static_assert(std::is_nothrow_move_constructible_v<MeshRecord>);

} // namespace qx
