// ShapeGeometry: triangle winding and the copy of a shape into a DxMesh.
#include "engine/mesh/ShapeGeometry.h"

#include "engine/core/Error.h"
#include "engine/mesh/MeshMath.h"
#include "engine/platform/gfx/GfxTypes.h"

#include <cstring>

namespace qx {

void ShapeGeometry::addTriangle(uint32_t a, uint32_t b, uint32_t c, QX_VECTOR3 outward)
{
    const auto pos = [this](uint32_t i) {
        const NormalVertex& v = vertices[i];
        return QX_VECTOR3{v.x, v.y, v.z};
    };
    const QX_VECTOR3 pa = pos(a);
    // The normal of the triangle as given; a degenerate triangle gives a zero normal and a dot of
    // 0, so it keeps its order.
    const QX_VECTOR3 n = meshmath::cross(meshmath::sub(pos(b), pa), meshmath::sub(pos(c), pa));
    // Swapping b and c reverses the winding, so the face's front then points along outward.
    if (meshmath::dot(n, outward) < 0) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

std::shared_ptr<DxMesh> makeDxMesh(const ShapeGeometry& shape, const gfx::DevicePtr& device)
{
    const auto vertexCount = static_cast<int64_t>(shape.vertices.size());
    if (shape.indices.empty() || vertexCount == 0)
        throw Error(QX_ERR_INVALID_CALL, "DxMesh.Create", "the shape has no triangles");
    // DxMesh takes its vertex count as int32_t, so larger shapes are refused here.
    if (vertexCount > INT32_MAX) throw Error(QX_ERR_OUT_OF_MEMORY, "DxMesh.Create", "the shape is too large");
    // 16-bit indices reach 65535, so up to 65536 vertices fit; 65537 need 32-bit indices.
    const uint32_t options = vertexCount > 65536 ? DXMESH_32BIT : 0u;
    auto mesh = std::make_shared<DxMesh>(device, shape.faceCount(), static_cast<int32_t>(vertexCount), options,
        static_cast<uint32_t>(gfx::FVF_NORMALVERTEX));
    std::span<uint8_t> vb = mesh->LockVertexBuffer();
    std::memcpy(vb.data(), shape.vertices.data(), shape.vertices.size() * sizeof(NormalVertex));
    mesh->UnlockVertexBuffer();
    std::span<uint8_t> ib = mesh->LockIndexBuffer();
    // faceCount rounds down, so stray indices past a multiple of three are not copied: 7 indices
    // give 2 faces and 6 copied.
    for (size_t i = 0; i < static_cast<size_t>(shape.faceCount()) * 3; ++i) {
        if (mesh->is32Bit()) {
            std::memcpy(ib.data() + i * 4, &shape.indices[i], 4);
        } else {
            // With at most 65536 vertices every valid index fits in 16 bits.
            const auto v = static_cast<uint16_t>(shape.indices[i]);
            std::memcpy(ib.data() + i * 2, &v, 2);
        }
    }
    mesh->UnlockIndexBuffer();
    return mesh;
}

} // namespace qx
