// SavedMeshGeometry: the geometry a mesh writer stores for a mesh of the table.
#pragma once

#include "engine/mesh/MeshRecord.h"

namespace qx {

// A mesh built vertex by vertex is stored from its own arrays. A mesh drawn from its optimised mesh
// (spheres, teapots, text, patches, loaded models) keeps no vertices of its own: it is stored as a
// triangle list made from that mesh, group g from subset g - 1, so it loads back drawable. A water
// mesh is refused with an invalid-call error: its grid is not a mesh the container can hold.
class SavedMeshGeometry {
public:
    SavedMeshGeometry(MeshRecord& rec, const char* method);
    SavedMeshGeometry(const SavedMeshGeometry&) = delete;
    SavedMeshGeometry& operator=(const SavedMeshGeometry&) = delete;

    const MeshGeometry& geometry() const { return *geometry_; }

private:
    void convert(DxMesh& mesh, const MeshGeometry& from, const char* method);

    MeshGeometry converted_;
    const MeshGeometry* geometry_ = nullptr;
};

} // namespace qx
