// XSkinMesh: an X "Mesh" object with its SkinWeights read as a skin mesh, as the D3DX skin loader gives it.
#pragma once

#include "engine/formats/XMeshData.h"
#include "engine/platform/gfx/Device.h"
#include "engine/platform/xfile/XDataObject.h"

#include <memory>
#include <vector>

namespace qx {

class DxBuffer;
class DxSkinMesh;

struct XSkinLoad {
    std::shared_ptr<DxSkinMesh> Skin; // its base mesh is the mesh built as the X mesh reader builds it
    std::shared_ptr<DxBuffer> Adjacency;
    std::vector<XMaterial> Materials;
};

// Each "SkinWeights" child is a bone: the frame name (transformNodeName), the weights of the mesh's positions
// and the offset matrix; a position's weight reaches every vertex built from it. A bone that names a position
// more than once holds it once, with the sum of its weights, in the place of its first naming. Throws
// rt::FormatError for a mesh the X reader refuses, a bone whose data is shorter than its counts or that names a
// missing position, or when the load running on this thread (rt::LoadBudget) cannot afford the weights the
// bones spread over the vertices; those are charged before they are copied.
XSkinLoad loadXSkinMesh(const xfile::XDataObject& mesh, gfx::DevicePtr device);

} // namespace qx
