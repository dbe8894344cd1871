// Fixture of the mesh tests that need a device: the scene fixture's fresh tables and a debug log of its own.
#pragma once

#include "../scene/SceneTestSupport.h"

#include "../core/CoreTestSupport.h"
#include "engine/mesh/LightmapState.h"

namespace meshtest {

class MeshDeviceTest : public scenetest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        qx::engineState().lightmap = qx::LightmapState{};
        qx::engineState().core.DebugFileName = folder() + "/debug.txt";
    }
    void TearDown() override
    {
        qx::engineState().lightmap = qx::LightmapState{};
        qx::engineState().core.DebugFileName.clear();
        SceneTest::TearDown();
    }

    // The log's entry texts; none when nothing was logged.
    std::vector<std::string> logLines() const
    {
        const std::string path = folder() + "/debug.txt";
        if (!std::filesystem::exists(path)) return {};
        return coretest::logTexts(path);
    }
};

// A 64 x 64 water sheet, two-sided, centred below the scene's camera 40 units above it.
inline qx::Mesh8 waterBelowCamera(qx::Scene8& scene)
{
    qx::Mesh8 m = qx::createMeshInTable("");
    m.AddDynamicWater(-32, 0, -32, 64);
    m.SetCullMode(int16_t(qx::gfx::CULL_NONE));
    scene.SetViewFrustum(60, 1000);
    scene.SetCamera(0, 40, -1, 0, 0, 0);
    return m;
}

} // namespace meshtest
