// XMeshData: the geometry and materials of one X "Mesh" data object, checked and decoded.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/xfile/XDataObject.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// An X material: diffuse (r, g, b, a), power, specular and emissive (r, g, b), and a texture file name.
struct XMaterial {
    std::array<float, 4> Diffuse{1, 1, 1, 1};
    float Power = 0;
    std::array<float, 3> Specular{};
    std::array<float, 3> Emissive{};
    std::string TextureFilename;
};

struct XMeshGeometry {
    std::vector<QX_VECTOR3> Positions;
    std::vector<std::vector<uint32_t>> Faces;       // position numbers, three or more per face
    std::vector<QX_VECTOR3> Normals;                 // empty when the normals were missing or unusable
    std::vector<std::vector<uint32_t>> NormalFaces;  // one per face, as long as the face
    std::vector<std::array<float, 2>> TextureCoords; // per position, or empty
    std::vector<uint32_t> Colors;                    // ARGB per position, or empty
    std::vector<XMaterial> Materials;
    std::vector<uint32_t> FaceMaterials;             // one per face when Materials is not empty
};

// Reads a "TID_D3DRMMesh" object with its MeshNormals, MeshTextureCoords, MeshVertexColors and
// MeshMaterialList children. Throws rt::FormatError when a face names a missing vertex, a face material
// names a missing material, or the data is shorter than its counts. What it holds is charged to the load running
// on this thread (rt::LoadBudget) before it is allocated; the budget's refusal is an rt::FormatError too.
XMeshGeometry readXMesh(const xfile::XDataObject& mesh);

} // namespace qx
