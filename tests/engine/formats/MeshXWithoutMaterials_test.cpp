// X files whose meshes name no material: one face group with the default material draws every triangle.
#include "engine/formats/MeshX.h"
#include "engine/mesh/DxMesh.h"
#include "support/SampleData.h"
#include "support/XFileFixtures.h"
#include "tests/engine/scene/SceneTestSupport.h"

#include <fstream>

using namespace qx;

namespace {

// Three triangles, one of them a fan of a quad, and no material list.
const char* kBare = R"(xof 0303txt 0032
Mesh Bare {
 7;
 0.0;0.0;0.0;, 3.0;0.0;0.0;, 0.0;2.0;0.0;, 5.0;0.0;1.0;, 7.0;0.0;1.0;, 7.0;4.0;1.0;, 5.0;4.0;1.0;;
 2;
 3;0,1,2;, 4;3,4,5,6;;
}
)";

class MeshXWithoutMaterials : public scenetest::LoggedSceneTest {
protected:
    void SetUp() override
    {
        LoggedSceneTest::SetUp();
        device = useRecordingDevice();
    }

    // The triangles one draw of the mesh hands to the device, summed over its indexed draws.
    int64_t drawnTriangles(Mesh8& m)
    {
        device->clearCalls();
        m.Render();
        int64_t sum = 0;
        for (const std::string& call : device->callsStartingWith("DrawIndexedPrimitive(")) {
            const size_t comma = call.rfind(", ");
            sum += std::stoll(call.substr(comma + 2));
        }
        return sum;
    }

    std::shared_ptr<gfx::RecordingDevice> device;
};

TEST_F(MeshXWithoutMaterials, OneGroupWithTheDefaultMaterialDrawsEveryTriangle)
{
    std::string name = writeInFolder("bare.x", kBare);
    Mesh8 m = createMeshInTable("bare");
    MeshX::LoadXFile(name, m);
    const MeshGeometry& g = m.record().Geometry;
    ASSERT_EQ(g.GroupCount, 1);
    ASSERT_EQ(g.Groups.size(), 2u);
    EXPECT_EQ(g.Groups[1].Count, 3);
    EXPECT_EQ(g.Groups[1].MaterialSlot, 0);
    EXPECT_EQ(g.Groups[1].TextureSlot, 0);
    EXPECT_EQ(m.record().OptimizedMesh->GetNumFaces(), 3);
    EXPECT_EQ(drawnTriangles(m), 3);
}

TEST_F(MeshXWithoutMaterials, AHierarchyMeshWithoutMaterialsIsDrawnToo)
{
    std::string name = writeInFolder("bare.x", kBare);
    Mesh8 m = createMeshInTable("tree");
    MeshX::LoadXFileHierarchy(name, m);
    ASSERT_GE(m.record().ChildCount, 1);
    const MeshRecord& child = engineState().mesh.MeshTable.at(size_t(m.record().Children.at(1)));
    EXPECT_EQ(child.Geometry.GroupCount, 1);
    EXPECT_EQ(child.Geometry.Groups.at(1).MaterialSlot, 0);
}

// The assimp samples of a skinned character without materials: all their triangles are drawn.
TEST_F(MeshXWithoutMaterials, TheAssimpCharactersAreDrawnWhole)
{
    const struct {
        const char* file;
        int64_t triangles; // as the file's faces count them
    } cases[] = {{"Testwuson.X", 3732}, {"BCN_Epileptic.X", 5126}}; // the latter in three meshes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string name = qxtest::sampleFile(std::string("assimp/models/X/") + c.file);
        if (name.empty()) continue;
        Mesh8 m = createMeshInTable(c.file);
        MeshX::LoadXFile(name, m);
        ASSERT_EQ(m.record().Geometry.GroupCount, 1);
        const int64_t faces = m.record().OptimizedMesh->GetNumFaces();
        EXPECT_EQ(faces, c.triangles);
        EXPECT_EQ(drawnTriangles(m), faces);
    }
}

} // namespace
