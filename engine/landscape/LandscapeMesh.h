// LandscapeMesh: a D3DX mesh of landscape vertices filled with a triangle list.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx::LandscapeMesh {

// A mesh of `faces` faces and `count` vertices on the device, holding the first `count` vertices and the
// indices given; face room past the indices stays zero.
std::shared_ptr<DxMesh> filled(const gfx::DevicePtr& device, int32_t faces, const std::vector<NormalVertex>& vertices,
                               int32_t count, const std::vector<uint16_t>& indices);

} // namespace qx::LandscapeMesh
