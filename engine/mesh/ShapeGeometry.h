// ShapeGeometry: the vertices and triangles of a generated shape, before they go into a DxMesh.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshVertex.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

struct ShapeGeometry {
    std::vector<NormalVertex> vertices;
    std::vector<uint32_t> indices; // three per triangle

    int32_t faceCount() const { return static_cast<int32_t>(indices.size() / 3); }

    // Appends the triangle so that its front (clockwise) side faces along outward: b and c are swapped
    // when (b - a) x (c - a) points the other way.
    void addTriangle(uint32_t a, uint32_t b, uint32_t c, QX_VECTOR3 outward);
};

// A DxMesh of format 530 holding the shape, with 16-bit indices while the vertices allow it, else 32-bit.
// Throws qx::Error without a device or for a shape without triangles.
std::shared_ptr<DxMesh> makeDxMesh(const ShapeGeometry& shape, const gfx::DevicePtr& device);

} // namespace qx
