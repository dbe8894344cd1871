// DxMesh: an indexed triangle mesh kept for the device and drawn by attribute subset, as the D3DX mesh is.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qx {

// Option bit of a new mesh: 32-bit indices. Without it the indices are 16-bit.
inline constexpr uint32_t DXMESH_32BIT = 0x001;

// Flags of OptimizeInplace: drop unused vertices, sort faces by attribute, reorder for the vertex cache.
inline constexpr uint32_t DXMESHOPT_COMPACT = 0x1;
inline constexpr uint32_t DXMESHOPT_ATTRSORT = 0x2;
inline constexpr uint32_t DXMESHOPT_VERTEXCACHE = 0x4;

// Adjacency entry of a face edge that no other face shares.
inline constexpr uint32_t DXMESH_NO_NEIGHBOUR = 0xFFFFFFFFu;

// The nearest face a ray meets: its number, the barycentric u and v of the hit and the distance along the ray.
struct DxMeshHit {
    bool Hit = false;
    int32_t Face = 0;
    float U = 0, V = 0;
    float Distance = 0;
};

// Vertices of one vertex format, three indices per face and one attribute id per face. The CPU copies are
// the mesh; the device buffers follow them at the next draw, so a new device only needs new buffers.
class DxMesh {
public:
    // A mesh of faceCount faces and vertexCount vertices on the device. Throws qx::Error without a device, for a
    // format without an untransformed position, for counts below 1, and for more vertices than 16-bit indices
    // can number (65536).
    DxMesh(gfx::DevicePtr device, int32_t faceCount, int32_t vertexCount, uint32_t options, uint32_t fvf);
    ~DxMesh();
    DxMesh(const DxMesh&) = delete;
    DxMesh& operator=(const DxMesh&) = delete;

    int32_t GetNumFaces() const { return faces_; }
    int32_t GetNumVertices() const { return vertices_; }
    uint32_t GetFVF() const { return fvf_; }
    uint32_t GetOptions() const { return options_; }
    int32_t GetNumBytesPerVertex() const { return stride_; }
    bool is32Bit() const { return (options_ & DXMESH_32BIT) != 0; }

    // The vertex bytes (vertexCount x stride), the index bytes (3 x faceCount indices of 2 or 4 bytes) and the
    // attribute ids (one per face, all 0 at first). What is written reaches the device at the next draw.
    std::span<uint8_t> LockVertexBuffer();
    void UnlockVertexBuffer();
    std::span<uint8_t> LockIndexBuffer();
    void UnlockIndexBuffer();
    std::span<uint32_t> LockAttributeBuffer();
    void UnlockAttributeBuffer();

    // Draws the faces whose attribute id is attribId on the engine's device, one indexed triangle list per run
    // of consecutive such faces; a subset without faces draws nothing. Throws qx::Error without a device.
    void DrawSubset(uint32_t attribId);

    // A copy in another vertex format that keeps a leading part of each vertex (fewer texture-coordinate
    // pairs); other conversions throw qx::Error.
    std::shared_ptr<DxMesh> CloneMeshFVF(uint32_t options, uint32_t fvf, gfx::DevicePtr device) const;

    // Three entries per face: the face across each edge (corners 0-1, 1-2, 2-0), or DXMESH_NO_NEIGHBOUR.
    // Corners at equal positions count as one (an epsilon of 0). adjacency holds 3 x faces.
    void GenerateAdjacency(std::span<uint32_t> adjacency) const;

    // Reorders the mesh in place by the DXMESHOPT_ flags; the adjacency given must cover every face. A run of
    // one attribute whose corners share a vertex so often that reordering it for the cache would cost the square
    // of that sharing (a fan of thousands of triangles round one vertex) keeps its order.
    // Returns the vertex remap: the old number of each new vertex.
    std::vector<uint32_t> OptimizeInplace(uint32_t flags, std::span<const uint32_t> adjacency);

    // Whether every index names a vertex and the adjacency covers every face with faces of the mesh.
    bool Validate(std::span<const uint32_t> adjacency) const;

    // Every index as a 32-bit value, and a whole new index list of 3 x faces values that fit the width.
    std::vector<uint32_t> indexList() const;
    void setIndexList(const std::vector<uint32_t>& indices);

    // Read-only views of the vertex bytes and the attribute ids.
    std::span<const uint8_t> vertexData() const { return vertexBytes_; }
    std::span<const uint32_t> attributeData() const { return attributes_; }

    // Position of a vertex and the value of an index (both checked against the mesh).
    QX_VECTOR3 position(int32_t vertex) const;
    uint32_t index(int32_t number) const;

    // The sphere about the mean of the positions that reaches the farthest one, and the box of the positions.
    void ComputeBoundingSphere(QX_VECTOR3& center, float& radius) const;
    void ComputeBoundingBox(QX_VECTOR3& boxMin, QX_VECTOR3& boxMax) const;

    // The nearest face the ray meets from its origin onwards, either side of the face counting. Faces with an
    // index past the vertices are passed over.
    DxMeshHit Intersect(QX_VECTOR3 origin, QX_VECTOR3 direction) const;

    // Vertex normals as the normalised sum of the normals of the faces around each vertex, weighted by face
    // area; vertices at the same position share one normal, so seams between patches stay smooth. Needs a
    // format with a normal.
    void ComputeNormals();

private:
    struct Run {
        uint32_t attrib = 0;
        int32_t firstFace = 0;
        int32_t faceCount = 0;
        uint32_t minIndex = 0;
        uint32_t maxIndex = 0;
    };

    void buildRuns();
    void syncDevice(const gfx::DevicePtr& device);
    void createBuffers(const gfx::DevicePtr& device);
    bool faceCorners(int32_t face, QX_VECTOR3& a, QX_VECTOR3& b, QX_VECTOR3& c) const;

    int32_t faces_ = 0;
    int32_t vertices_ = 0;
    uint32_t options_ = 0;
    uint32_t fvf_ = 0;
    int32_t stride_ = 0;
    std::vector<uint8_t> vertexBytes_;
    std::vector<uint8_t> indexBytes_;
    std::vector<uint32_t> attributes_;
    std::vector<Run> runs_;
    bool runsValid_ = false;
    bool vertexDirty_ = true;
    bool indexDirty_ = true;
    std::weak_ptr<gfx::Device> device_; // the device the buffers below belong to
    gfx::VertexBufferPtr vertexBuffer_;
    gfx::IndexBufferPtr indexBuffer_;
};

} // namespace qx
