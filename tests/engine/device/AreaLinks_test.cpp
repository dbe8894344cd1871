// The engine started offscreen reaches the scene, texture table and 2D layer through its slots.
#include "DeviceTestSupport.h"

#include "engine/overlay/OverlayState.h"
#include "engine/scene/Scene8.h"
#include "engine/scene/TextureFactory8.h"

#include <filesystem>

namespace {

// Adds nothing to DeviceTest; engine and work come from that fixture.
class AreaLinks : public devicetest::DeviceTest {};

TEST_F(AreaLinks, StartUpMakesTheDefaultMaterialAndTheFramesDrawMeshes)
{
    ASSERT_TRUE(engine->Initialize(0));
    const auto& es = qx::engineState();
    EXPECT_GE(es.scene.MaterialTable.size(), 1u) << "slot 0, the default material";
    auto scene = qx::Scene8::create();
    // The builder mesh is kept in a local so it stays alive through the frame.
    qx::Mesh8 mesh = scene->CreateMeshBuilder("quad");
    engine->Clear();
    EXPECT_NO_THROW(scene->RenderAllMeshes());
    EXPECT_NO_THROW(engine->RenderToScreen());
}

TEST_F(AreaLinks, The2DLayerFindsTheTableTexturesBySlot)
{
    ASSERT_TRUE(engine->Initialize(0));
    auto& hooks = qx::engineState().overlay.hooks;
    ASSERT_TRUE(hooks.DeviceTexture);
    // Both slot 0 and the far slot 999 give nullptr when no texture has been loaded into them.
    EXPECT_EQ(hooks.DeviceTexture(0), nullptr);
    EXPECT_EQ(hooks.DeviceTexture(999), nullptr);
    // The file does not exist in the work folder, so the load must fail.
    const qx::Texture8 missing = hooks.LoadTexture(work.file("none.bmp"), "None", 0);
    EXPECT_EQ(missing.GetIndex(), 0) << "a failed load gives no texture";
}

} // namespace
