// Environment maps: stage 1 takes the slot's cube texture, in order, for meshes and water; water adds the
// colour of a cube map drawn through the scene.
#include "MeshDeviceTestSupport.h"

#include "MeshTestSupport.h"
#include "engine/core/AreaLinks.h"
#include "engine/overlay/RenderSurface8.h"

namespace {

using namespace qx;

// Stage 1 as the environment map sets it, and as the end of the draw undoes it.
const std::vector<std::string> kEnvironmentStage = {"SetTexture(1, cube)", "SetTransform(17)",
    "SetTextureStageState(1, 11, 196609)", "SetRenderState(143, 1)", "SetRenderState(142, 1)",
    "SetTextureStageState(1, 24, 259)", "SetTextureStageState(1, 1, 7)", "SetTextureStageState(1, 2, 1)",
    "SetTextureStageState(1, 3, 2)", "SetTextureStageState(1, 4, 1)"};

class MeshEnvironmentMap : public meshtest::MeshDeviceTest {
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        linkAreas();
    }

    // A slot holding a cube texture of the device.
    Texture8 cubeSlot(gfx::Device& dev)
    {
        const int16_t slot = TextureFactory8().AllocateTextureSlot();
        engineState().scene.TextureTable[size_t(slot)].CubeTexture = dev.CreateCubeTexture(8, 1, gfx::FMT_X8R8G8B8);
        return Texture8{slot};
    }

    static std::vector<std::string> slice(const std::vector<std::string>& calls, size_t from, size_t count)
    {
        if (from + count > calls.size()) return {};
        return {calls.begin() + static_cast<std::ptrdiff_t>(from), calls.begin() + static_cast<std::ptrdiff_t>(from + count)};
    }
};

TEST_F(MeshEnvironmentMap, MeshStageOneTakesTheCubeAfterTheSphereMapStates)
{
    auto dev = useRecordingDevice();
    Mesh8 m = scenetest::blockMesh(Texture8{});
    m.SetEnvironmentMap(true, cubeSlot(*dev));
    dev->clearCalls();
    m.Render();
    const auto& calls = dev->calls();
    const auto at = std::find(calls.begin(), calls.end(), "SetTexture(1, cube)");
    ASSERT_NE(at, calls.end());
    const size_t first = static_cast<size_t>(at - calls.begin());
    // The sphere-map states of stage 0 come just before.
    EXPECT_EQ(slice(calls, first - 3, 3),
              std::vector<std::string>({"SetTransform(16)", "SetTextureStageState(0, 24, 0)", "SetTextureStageState(0, 11, 0)"}));
    EXPECT_EQ(slice(calls, first, kEnvironmentStage.size()), kEnvironmentStage);
    EXPECT_EQ(slice(calls, calls.size() - 5, 5),
              std::vector<std::string>({"SetTexture(1, none)", "SetTextureStageState(1, 11, 0)", "SetRenderState(142, 0)",
                                        "SetTextureStageState(1, 24, 0)", "SetTextureStageState(1, 1, 1)"}));
}

TEST_F(MeshEnvironmentMap, WaterStageOneTakesTheCubeBetweenMaterialAndBlending)
{
    auto dev = useRecordingDevice();
    Mesh8 m = createMeshInTable("");
    m.AddDynamicWater(0, 0, 0, 4);
    m.SetEnvironmentMap(true, cubeSlot(*dev));
    dev->clearCalls();
    m.Render();
    std::vector<std::string> expected = {"SetTexture(0, none)", "SetMaterial()"};
    expected.insert(expected.end(), kEnvironmentStage.begin(), kEnvironmentStage.end());
    for (const char* call : {"SetRenderState(27, 1)", "SetRenderState(137, 0)", "SetRenderState(19, 2)",
                             "SetRenderState(20, 2)", "SetRenderState(141, 4294967295)", "SetTransform(256)",
                             "SetVertexShader(338)", "SetStreamSource(0, buffer, 36)", "SetIndices(buffer, 0)",
                             "DrawIndexedPrimitive(5, 0, 16, 0, 30)", "SetStreamSource(0, none, 0)",
                             "SetTexture(1, none)", "SetTextureStageState(1, 11, 0)", "SetTextureStageState(1, 24, 0)",
                             "SetTextureStageState(1, 1, 1)"})
        expected.emplace_back(call);
    EXPECT_EQ(dev->calls(), expected);
}

TEST_F(MeshEnvironmentMap, WaterUnderACubicEnvironmentMapAddsTheFaceColour)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    std::shared_ptr<RenderSurface8> env = scene->CreateCubicEnvironmentMap(16);
    const TextureRecord& slot = engineState().scene.TextureTable.at(size_t(env->GetTexture().GetIndex()));
    ASSERT_EQ(slot.CubeTexture, env->cubeTexture());
    EXPECT_EQ(slot.Texture, nullptr);
    EXPECT_EQ(slot.Width, 16);
    // Every face cleared to a dark red through the scene's background.
    scene->SetSceneBackGround(0.25f, 0, 0);
    dev->BeginScene();
    for (int16_t face = 0; face < 6; ++face) {
        env->StartEnvRender(face);
        env->EndEnvRender();
    }
    dev->EndScene();
    scene->SetSceneBackGround(0, 0, 0.5f);
    Mesh8 m = meshtest::waterBelowCamera(*scene);
    m.UpdateWater(); // shaded vertices, darker than white
    const gfx::SurfaceData plain = scenetest::renderFrame(*scene, *dev);
    m.SetEnvironmentMap(true, env->GetTexture());
    const gfx::SurfaceData mapped = scenetest::renderFrame(*scene, *dev);
    const uint32_t a = scenetest::pixel(plain, 64, 48), b = scenetest::pixel(mapped, 64, 48);
    ASSERT_LT(a >> 16, 0xA0u) << std::hex << a << " leaves room for the face colour";
    // The face's red (0x40, within the 16-bit faces' steps) is added; green and blue stay.
    EXPECT_NEAR(int(b >> 16) - int(a >> 16), 0x40, 6) << std::hex << a << " " << b;
    EXPECT_NEAR(int((b >> 8) & 255), int((a >> 8) & 255), 2);
    EXPECT_NEAR(int(b & 255), int(a & 255), 2);
}

} // namespace
