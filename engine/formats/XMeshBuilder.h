// XMeshBuilder: X mesh geometry turned into one device mesh, as the D3DX loader gives it.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/formats/XMeshData.h"
#include "engine/platform/gfx/Device.h"

#include <memory>
#include <vector>

namespace qx {

class DxMesh;

// One X mesh placed by the matrix of its frames (row vectors: the point times the matrix), or, when
// PositionTransforms is not empty, each position by a matrix of its own (a skinned mesh in its rest pose).
struct XMeshPart {
    const XMeshGeometry* Geometry = nullptr;
    QX_MATRIX Transform;
    std::vector<QX_MATRIX> PositionTransforms;
};

struct XBuiltMesh {
    std::shared_ptr<DxMesh> Mesh;
    std::vector<XMaterial> Materials; // material k is attribute k
    std::vector<uint32_t> SourcePositions; // per vertex, the position number it came from in its part
};

// Position, normal, [diffuse when any part has vertex colours], one coordinate pair.
// Corners that share a position but not a normal become separate vertices; faces of more than three corners
// are fans from their first corner; faces of fewer are dropped. The parts' materials follow one another in
// part order; a part without a material list gets one white material when another part has a list.
// When any part lacks normals, the normals of the whole mesh are computed. Throws rt::FormatError when no face
// remains, or when the load running on this thread (rt::LoadBudget) cannot afford the mesh; that is charged
// before anything is built.
XBuiltMesh buildXMesh(const std::vector<XMeshPart>& parts, gfx::DevicePtr device);

} // namespace qx
