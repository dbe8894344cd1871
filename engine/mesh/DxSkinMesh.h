// DxSkinMesh: a mesh whose vertices follow named bones, and its conversion for indexed vertex blending.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {

class DxMesh;

// One bone: its frame name, the matrix from mesh space to bone space, and the vertices it moves by weight.
struct DxBone {
    std::string Name;
    QX_MATRIX Offset;
    std::vector<uint32_t> Vertices;
    std::vector<float> Weights;
};

// The mesh converted for drawing: subset k is bone combination k, whose palette names the bone behind each
// world matrix (-1 for none). A combination record holds attribute, first face, face count, first vertex and
// vertex count as 32-bit values, then 4 zero bytes.
struct DxBlendedMesh {
    std::shared_ptr<DxMesh> Mesh;
    std::vector<std::array<uint8_t, 24>> Combinations;
    std::vector<std::array<int32_t, 256>> Palettes;
};

class DxSkinMesh {
public:
    // The bones' vertex numbers name vertices of base; throws qx::Error when one does not.
    DxSkinMesh(std::shared_ptr<DxMesh> base, std::vector<DxBone> bones);

    int32_t GetNumBones() const { return int32_t(bones_.size()); }
    std::shared_ptr<DxMesh> GetOriginalMesh() const { return base_; }
    const std::vector<DxBone>& bones() const { return bones_; }

    // Each vertex keeps its k strongest bones (k from 2 to 4, the most any vertex has), weights scaled to a sum
    // of 1: position, k - 1 weights and the four 8-bit palette numbers, then the rest of the base vertex. The
    // faces keep their order; faces of one attribute share a combination until its palette of paletteSize
    // (1 to 256) bones is full. A vertex with no bone follows palette entry 0. Throws qx::Error when a face's
    // bones alone need more than paletteSize entries, rt::FormatError when the load running on this thread
    // (rt::LoadBudget) cannot afford the conversion; it is charged before it is built.
    DxBlendedMesh ConvertToIndexedBlendedMesh(int32_t paletteSize, gfx::DevicePtr device) const;

private:
    std::shared_ptr<DxMesh> base_;
    std::vector<DxBone> bones_;
};

} // namespace qx
