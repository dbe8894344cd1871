// Offscreen drawing of a mesh read from a native model file: its subsets with the file's material colours.
#include "SceneTestSupport.h"

#include "engine/formats/ModelQXM.h"
#include "engine/scene/Scene8.h"
#include "tests/support/QxmWriter.h"

#include <fstream>

namespace scenetest {
namespace {

class ModelRender : public SceneTest {};

TEST_F(ModelRender, ALoadedModelIsDrawnInItsMaterialsColour)
{
    auto dev = useGlDevice();
    auto scene = Scene8::create();
    scene->SetSceneBackGround(0, 0, 1);
    // A square at y 0 from (0, 0) to (64, 64), both sides, glowing red.
    qxtest::QxmModel m;
    for (const auto& [x, z] : {std::pair{0.f, 0.f}, {0.f, 64.f}, {64.f, 64.f}, {64.f, 0.f}})
        m.vertices.push_back({x, 0, z, 0, 1, 0, x / 64, z / 64});
    m.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    m.groups = {{0, 0, 4, "square"}};
    qxtest::QxmMaterial red;
    red.diffuse = {1, 0, 0, 1};
    red.ambient = {1, 0, 0, 1};
    red.emissive = {1, 0, 0, 1};
    m.materials = {red};
    const std::vector<uint8_t> bytes = qxtest::writeQxm(m);
    std::string path = folder() + "/square.qxm";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    Mesh8 mesh = createMeshInTable("square");
    ModelQXM::LoadQXModel(path, mesh, false, true);
    scene->SetViewFrustum(60, 1000);
    scene->SetCamera(32, 90, 20, 32, 0, 32);
    const auto s = renderFrame(*scene, *dev);
    EXPECT_TRUE(near(pixel(s, 64, 48), 0xFF0000)) << std::hex << pixel(s, 64, 48);
    EXPECT_TRUE(near(pixel(s, 1, 1), 0x0000FF)) << std::hex << pixel(s, 1, 1);
}

} // namespace
} // namespace scenetest
