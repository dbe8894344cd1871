// DxProgressiveMesh: an optimised mesh at several levels of detail, drawn by attribute subset.
#pragma once

#include "engine/mesh/DxMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

// Level 0 is the mesh itself; each further level simplifies every subset apart (its border kept, so subsets
// stay joined) to about half its triangles. A level is kept only while it uses fewer vertices than the one
// before and no fewer than the minimum.
class DxProgressiveMesh {
public:
    // Throws qx::Error without a device or for a minimum below 1.
    DxProgressiveMesh(const DxMesh& source, int32_t minVertices, gfx::DevicePtr device);

    // Vertices of the full mesh, and of the level now drawn.
    int32_t GetMaxVertices() const { return levels_.front().usedVertices; }
    int32_t GetNumVertices() const { return levels_[current_].usedVertices; }
    int32_t GetNumFaces() const { return levels_[current_].mesh->GetNumFaces(); }
    int32_t levelCount() const { return int32_t(levels_.size()); }

    // Chooses the finest level that uses at most count vertices (never fewer than the minimum); when every
    // level uses more, the coarsest.
    void SetNumVertices(uint32_t count);

    void DrawSubset(uint32_t attribId);
    const DxMesh& currentMesh() const { return *levels_[current_].mesh; }

private:
    struct Level {
        int32_t usedVertices = 0;
        std::shared_ptr<DxMesh> mesh;
    };

    void addLevel(const DxMesh& source, const std::vector<uint32_t>& indices, const std::vector<uint32_t>& attributes,
        const gfx::DevicePtr& device);

    std::vector<Level> levels_;
    size_t current_ = 0;
    int32_t minVertices_ = 1;
};

} // namespace qx
