// Mesh8: Bezier patches, tessellated into the optimised mesh and drawn as group 1.
#include "engine/core/QuillmarenMath.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshAccess.h"

#include <cstring>

namespace qx {

namespace {

constexpr uint32_t kPatchFvf = 0x112; // position, normal, one coordinate pair
constexpr uint32_t kCubicOptions = 0xCC0;
constexpr uint32_t kQuadraticOptions = 0x660;
// 2^7 segments: (n + 1)^2 vertices still fit 16-bit indices.
constexpr int16_t kMaxDetails = 6;

// Tessellates into the engine's patch vertices and gives the (n + 1)^2 of them that the patch uses.
std::span<const PatchVertex> tessellate(const std::vector<QX_VECTOR3>& points, int32_t n, bool cubic)
{
    CoreState& core = engineState().core;
    if (core.CubicBezierTable.empty() || core.QuadraticBezierTable.empty()) QuillmarenMath::BuildBezierTables();
    if (cubic) QuillmarenMath::TessellateCubicPatch(points, n, n);
    else QuillmarenMath::TessellateQuadraticPatch(points, n, n);
    const auto& out = engineState().core.PatchVertices;
    // The patch uses (n + 1)^2 vertices. For example, n = 8 uses 81 of them.
    const size_t count = static_cast<size_t>((n + 1) * (n + 1));
    if (out.size() < count)
        throw Error(QX_ERR_INVALID_CALL, "Mesh8.AddCubicBezierPatch", "the tessellation gave too few vertices");
    // The span views the engine's shared PatchVertices, so it holds only until the next
    // tessellation. Both callers write it out before tessellating again.
    return std::span<const PatchVertex>(out.data(), count);
}

void writeVertices(DxMesh& mesh, std::span<const PatchVertex> vertices)
{
    // The copy below counts 32 bytes for each vertex.
    static_assert(sizeof(PatchVertex) == 32);
    std::span<uint8_t> out = mesh.LockVertexBuffer();
    const size_t bytes = vertices.size() * sizeof(PatchVertex);
    // The buffer must match exactly. The buffer is unlocked before the throw so it is not left
    // locked.
    if (out.size() != bytes) {
        mesh.UnlockVertexBuffer();
        throw Error(QX_ERR_INVALID_CALL, "Mesh8.SetCubicBezierPatch", "the patch has another vertex count");
    }
    std::memcpy(out.data(), vertices.data(), bytes);
    mesh.UnlockVertexBuffer();
}

} // namespace

void Mesh8::addPatch(const std::vector<QX_VECTOR3>& points, int16_t Details, Texture8 Texture, bool cubic)
{
    const char* method = cubic ? "AddCubicBezierPatch" : "AddQuadraticBezierPatch";
    MeshRecord& rec = recordFor(method);
    // This keeps the shift below in range: Details runs from -1 to 30 before the limit on detail
    // is tested.
    if (Details + 1 < 0 || Details + 1 > 31) meshaccess::outOfRange(method, "Details outside the bit table");
    if (Details > kMaxDetails)
        throw Error(QX_ERR_OVERFLOW, meshaccess::methodName(method), "more vertices than 16-bit indices can number");
    // For example, Details = 2 gives n = 8: 81 vertices, 128 triangles and 384 indices. Details =
    // -1 gives n = 1: 4 vertices and 2 triangles.
    const int32_t n = 1 << (Details + 1);
    // Tessellated first: too few control points fail before the mesh changes.
    const std::span<const PatchVertex> vertices = tessellate(points, n, cubic);
    auto mesh = std::make_shared<DxMesh>(engineState().device.Device3D, 2 * n * n, (n + 1) * (n + 1),
        cubic ? kCubicOptions : kQuadraticOptions, kPatchFvf);
    std::span<uint8_t> indexBytes = mesh->LockIndexBuffer();
    std::vector<uint16_t> indices;
    indices.reserve(static_cast<size_t>(6 * n * n));
    // Vertex (i, j) sits at i + j * (n + 1). Each grid cell is split into two triangles that share
    // the edge from (i, j+1) to (i+1, j).
    const auto V = [n](int32_t i, int32_t j) { return static_cast<uint16_t>(i + j * (n + 1)); };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            indices.insert(indices.end(), {V(i, j), V(i, j + 1), V(i + 1, j), V(i + 1, j), V(i, j + 1), V(i + 1, j + 1)});
    // The copy is bounded by the smaller of the locked buffer and the index list.
    std::memcpy(indexBytes.data(), indices.data(), std::min(indexBytes.size(), indices.size() * 2));
    mesh->UnlockIndexBuffer();
    writeVertices(*mesh, vertices);

    SetGroupPointer(1);
    rec.PatchDetail = n;
    // The new patch mesh replaces any earlier optimised mesh, and Optimized is set so the mesh is
    // drawn from it.
    rec.OptimizedMesh = std::move(mesh);
    MeshGeometry& g = rec.Geometry;
    g.Optimized = -1;
    g.VertexCount = 2 * n + 2;
    FaceGroup& first = meshaccess::group(g, 1, method);
    // Group 1 counts the 2n^2 triangles of the patch.
    first.Count = 2 * n * n;
    first.TextureSlot = Texture.GetIndex();
}

void Mesh8::setPatch(const std::vector<QX_VECTOR3>& points, bool cubic)
{
    const char* method = cubic ? "SetCubicBezierPatch" : "SetQuadraticBezierPatch";
    MeshRecord& rec = recordFor(method);
    if (!rec.OptimizedMesh) throw Error(QX_ERR_OBJECT_MISSING, meshaccess::methodName(method), "the mesh has no patch");
    // PatchDetail must be an n that addPatch can produce, from 1 to 128. Tessellating again at
    // that n gives the same vertex count, so writeVertices accepts it.
    if (rec.PatchDetail < 1 || rec.PatchDetail > (1 << (kMaxDetails + 1)))
        throw Error(QX_ERR_INVALID_CALL, meshaccess::methodName(method), "the mesh has no patch");
    // Only the vertex positions change here. The index buffer and group 1 keep what addPatch
    // built.
    writeVertices(*rec.OptimizedMesh, tessellate(points, rec.PatchDetail, cubic));
}

void Mesh8::AddCubicBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint, int16_t Details, Texture8 Texture)
{
    addPatch(ControlPoint, Details, Texture, true);
}

void Mesh8::AddQuadraticBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint, int16_t Details, Texture8 Texture)
{
    addPatch(ControlPoint, Details, Texture, false);
}

void Mesh8::SetCubicBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint)
{
    setPatch(ControlPoint, true);
}

void Mesh8::SetQuadraticBezierPatch(const std::vector<QX_VECTOR3>& ControlPoint)
{
    setPatch(ControlPoint, false);
}

} // namespace qx
