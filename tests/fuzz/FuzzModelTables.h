// The engine tables a model reader fills, emptied before each input so a long run does not grow them.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/TextureFactory8.h"

#include <memory>

namespace qxfuzz {

inline void freshModelTables()
{
    qx::resetMeshTable();
    qx::releaseTextureTable();
    qx::releaseMaterialTable();
    qx::resetMaterialTable();
    auto& device = qx::engineState().device.Device3D;
    if (!device) device = std::make_shared<qx::gfx::RecordingDevice>();
    // Loaders log every step; the log of a long run would fill the disk.
    qx::engineState().core.DebugFileName = "/dev/null";
}

// Every group of a mesh built vertex by vertex lies inside its vertices, in whole triangles when asked.
inline void checkGroups(const qx::Mesh8& mesh, bool triangles)
{
    const qx::MeshGeometry& g = mesh.record().Geometry;
    if (g.Vertices.size() != (g.VertexCount == 0 ? g.Vertices.size() : size_t(g.VertexCount) + 1)) __builtin_trap();
    for (int32_t n = 1; n <= g.GroupCount; ++n) {
        const qx::FaceGroup& fg = g.Groups.at(size_t(n));
        if (fg.Count < 0 || int64_t(fg.First) + fg.Count > g.VertexCount) __builtin_trap();
        if (triangles && fg.Count % 3 != 0) __builtin_trap();
    }
}

} // namespace qxfuzz
