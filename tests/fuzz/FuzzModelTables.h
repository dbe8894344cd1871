// The engine tables a model reader fills, emptied around each input so a long run does not grow them.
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
    qx::EngineState& es = qx::engineState();
    es.actors = qx::ActorState{};
    es.core.CurrentLandscape.reset();
    qx::resetMeshTable();
    qx::releaseTextureTable();
    qx::releaseMaterialTable();
    qx::resetMaterialTable();
    auto& device = es.device.Device3D;
    if (!device) device = std::make_shared<qx::gfx::RecordingDevice>();
    // The device stays for the whole run: its log of calls does not.
    if (auto* recording = dynamic_cast<qx::gfx::RecordingDevice*>(device.get())) recording->clearCalls();
    // Loaders log every step; the log of a long run would fill the disk.
    es.core.DebugFileName = "/dev/null";
}

// One input's run on a clean engine: the tables emptied before it, and again after it, so that what the input
// made is freed before libFuzzer's leak check counts the input's memory (state kept from one input to the
// next turns that check off, and lets later inputs run on full tables).
class CleanInput {
public:
    CleanInput() { freshModelTables(); }
    ~CleanInput() { freshModelTables(); }
    CleanInput(const CleanInput&) = delete;
    CleanInput& operator=(const CleanInput&) = delete;
};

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
