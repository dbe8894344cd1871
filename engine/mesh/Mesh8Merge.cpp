// Mesh8 duplication (a deep copy into a new slot) and merging (appending another mesh's groups and vertices).
#include "engine/mesh/Mesh8.h"

#include "engine/mesh/MeshAccess.h"
#include "engine/mesh/MeshTable.h"

#include <algorithm>
#include <limits>

namespace qx {

Mesh8 Mesh8::DuplicateMesh(const std::string& NewMeshName)
{
    const int16_t source = state("DuplicateMesh").Slot;
    Mesh8 copy = createMeshInTable(NewMeshName);
    // Creation may have grown the table: take both records only now.
    const MeshRecord& src = meshaccess::slotRecord(source, "DuplicateMesh");
    MeshRecord& dst = copy.record();
    if (&src == &dst) {
        return copy;
    }
    dst.InUse = src.InUse;
    if (dst.InUse == 0) markMeshSlotFree(copy.GetIndex()); // a copy of a slot given back is free too
    dst.Enabled = src.Enabled;
    dst.MatrixDirty = src.MatrixDirty;
    dst.Generated = src.Generated;
    dst.ObjectType = src.ObjectType;
    dst.CullMode = src.CullMode;
    dst.DrawnThisFrame = src.DrawnThisFrame;
    dst.DeathTime = src.DeathTime;
    dst.PatchDetail = src.PatchDetail;
    dst.ChildCount = src.ChildCount;
    dst.FrameName = src.FrameName;
    dst.RotationMatrix = src.RotationMatrix;
    dst.WorldTransform = src.WorldTransform;
    dst.LocalTransform = src.LocalTransform;
    dst.Geometry = src.Geometry;
    meshaccess::verticesChanged(dst.Geometry);
    dst.KeyFrames = src.KeyFrames;
    dst.Water = src.Water; // cells and tables copied, device buffers shared
    dst.Children = src.Children;
    dst.OptimizedMesh = src.OptimizedMesh;
    dst.ProgressiveMesh = src.ProgressiveMesh;
    dst.AdjacencyBuffer = src.AdjacencyBuffer;
    dst.SkinMesh = src.SkinMesh;
    if (dst.InUse == 0) {
        markMeshSlotFree(copy.GetIndex()); // a copy of a freed mesh is free too
    }
    return copy;
}

void Mesh8::MergeMesh(const Mesh8& OtherMesh)
{
    const char* m = "MergeMesh";
    MeshGeometry& g = recordFor(m).Geometry;
    const MeshGeometry& other = OtherMesh.recordFor(m).Geometry;
    const int32_t og = other.GroupCount;
    const int32_t ov = other.VertexCount;
    if (og < 0 || ov < 0) {
        meshaccess::outOfRange(m, "the other mesh has a negative group or vertex count");
    }
    if (int32_t(g.GroupCount) + og > std::numeric_limits<int16_t>::max()) {
        meshaccess::overflow(m, "a mesh holds at most 32767 face groups");
    }
    if (int64_t(g.VertexCount) + ov > std::numeric_limits<int32_t>::max()) {
        meshaccess::overflow(m, "a mesh holds at most 2147483647 vertices");
    }
    // Read everything first: the other mesh may be this one.
    std::vector<FaceGroup> groups;
    groups.reserve(size_t(og));
    for (int32_t i = 1; i <= og; ++i) {
        FaceGroup copy = meshaccess::group(other, i, m);
        copy.First = static_cast<int32_t>(std::clamp<int64_t>(int64_t(copy.First) + g.VertexCount,
            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        groups.push_back(std::move(copy));
    }
    // Generated meshes count vertices their arrays do not hold: copy only what exists, the rest stays zero.
    const std::vector<NormalVertex> vertices(other.Vertices.begin(),
        other.Vertices.begin() + std::min<ptrdiff_t>(ov, ptrdiff_t(other.Vertices.size())));
    const std::vector<ColorVertex> colorVertices(other.colorVertices().begin(),
                                                 other.colorVertices().begin() +
                                                     std::min<ptrdiff_t>(ov, ptrdiff_t(other.colorVertices().size())));

    const int32_t groupBase = g.GroupCount;
    const int32_t vertexBase = g.VertexCount;
    g.Groups.resize(size_t(groupBase + og) + 1);
    std::move(groups.begin(), groups.end(), g.Groups.begin() + groupBase + 1);
    const size_t size = size_t(vertexBase) + size_t(ov) + 1;
    g.Vertices.resize(size);
    g.colorVertices().resize(size);
    std::copy(vertices.begin(), vertices.end(), g.Vertices.begin() + vertexBase);
    std::copy(colorVertices.begin(), colorVertices.end(), g.colorVertices().begin() + vertexBase);
    meshaccess::verticesChanged(g);
    g.GroupCount = static_cast<int16_t>(groupBase + og);
    g.VertexCount = vertexBase + ov;
}

} // namespace qx
