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

// One "SkinWeights" object as the file holds it: STRING transformNodeName; DWORD n; DWORD vertexIndices[n];
// FLOAT weights[n]; Matrix4x4 offset.
struct XSkinWeights {
    std::string Frame;
    std::vector<uint32_t> Positions;
    std::vector<float> Weights;
    QX_MATRIX Offset;
};

// Reads one SkinWeights object of a mesh with `positions` positions. Throws rt::FormatError when the data is
// shorter than its count or a weight names a missing position; the lists are charged to the load running on
// this thread before they are made.
XSkinWeights readSkinWeights(const xfile::XDataObject& weights, size_t positions);

// Each "SkinWeights" child is a bone: the frame name (transformNodeName), the weights of the mesh's positions
// and the offset matrix; a position's weight reaches every vertex built from it. A bone that names a position
// more than once holds it once, with the sum of its weights, in the place of its first naming. Throws
// rt::FormatError for a mesh the X reader refuses, a bone whose data is shorter than its counts or that names a
// missing position, or when the load running on this thread (rt::LoadBudget) cannot afford the weights the
// bones spread over the vertices; those are charged before they are copied.
XSkinLoad loadXSkinMesh(const xfile::XDataObject& mesh, gfx::DevicePtr device);

} // namespace qx
