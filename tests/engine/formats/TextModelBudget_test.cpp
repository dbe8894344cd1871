// The MilkShape text reader's load budget: pairing many materials with many meshes by name is refused whole.
#include "ModelTestSupport.h"

#include "engine/formats/MilkshapeText.h"

#include <fstream>
#include <iterator>

using namespace qx;

namespace textbudget {

// `meshes` meshes of one vertex and no triangle, each named "mesh", then `materials` materials whose colour
// maps name no file: every map is compared with every mesh name.
std::string pairingFile(int32_t meshes, int32_t materials)
{
    std::string text = "Meshes: " + std::to_string(meshes) + "\n";
    for (int32_t i = 0; i < meshes; ++i) text += "\"mesh\" 0 0\n1\n0 1 2 3 0 0 -1\n0\n0\n";
    text += "Materials: " + std::to_string(materials) + "\n";
    for (int32_t i = 0; i < materials; ++i) text += "\"m\"\n\n\n\n\n\n\n\"no_mesh_map\"\n\n";
    return text;
}

class TextModelBudget : public qxotest::ModelTest {
protected:
    bool logContains(const std::string& text) const
    {
        std::ifstream in(file("debug.txt"), std::ios::binary);
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        return log.find(text) != std::string::npos;
    }
};

TEST_F(TextModelBudget, PairingPastTheBudgetIsRefusedWholeAndAddsNothing)
{
    struct Case {
        int32_t meshes, materials;
        bool loads;
    };
    // 40 x 40 pairs cost 100 KB; 3000 x 3000 (a 100 KB file) would compare 9 million pairs.
    for (const Case c : {Case{40, 40, true}, Case{3000, 3000, false}}) {
        SCOPED_TRACE(c.meshes);
        std::ofstream(file("pairs.txt"), std::ios::binary) << pairingFile(c.meshes, c.materials);
        Mesh8 mesh = createMeshInTable("pairs");
        const int16_t texturesBefore = engineState().scene.TextureCount;
        std::string name = file("pairs.txt");
        MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
        const MeshGeometry& g = mesh.record().Geometry;
        EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
        if (c.loads) {
            EXPECT_EQ(g.GroupCount, c.meshes);
            continue;
        }
        EXPECT_TRUE(logContains("MS3D ascii file refused: MilkShape text: a file of"));
        EXPECT_EQ(g.GroupCount, 1);
        EXPECT_EQ(g.VertexCount, 0);
        EXPECT_EQ(engineState().scene.TextureCount, texturesBefore);
    }
}

} // namespace textbudget
