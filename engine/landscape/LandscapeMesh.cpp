// LandscapeMesh: a D3DX mesh of landscape vertices filled with a triangle list.
#include "engine/landscape/LandscapeMesh.h"

#include "engine/mesh/DxMesh.h"

#include <algorithm>
#include <cstring>

namespace qx::LandscapeMesh {

std::shared_ptr<DxMesh> filled(const gfx::DevicePtr& device, int32_t faces, const std::vector<NormalVertex>& vertices,
                               int32_t count, const std::vector<uint16_t>& indices)
{
    auto mesh = std::make_shared<DxMesh>(device, faces, count, 0, gfx::FVF_NORMALVERTEX);
    std::span<uint8_t> vb = mesh->LockVertexBuffer();
    const size_t vertexBytes = std::min(size_t(count), vertices.size()) * sizeof(NormalVertex);
    std::memcpy(vb.data(), vertices.data(), std::min(vb.size(), vertexBytes));
    mesh->UnlockVertexBuffer();
    std::span<uint8_t> ib = mesh->LockIndexBuffer();
    // An all-hole chunk has no indices, and memcpy must not see their null data.
    if (!indices.empty()) std::memcpy(ib.data(), indices.data(), std::min(ib.size(), indices.size() * sizeof(uint16_t)));
    mesh->UnlockIndexBuffer();
    return mesh;
}

} // namespace qx::LandscapeMesh
