// DXE and MilkShape text fields: every value of a vertex lands in its own place, in the corner order the
// triangles give.
#include "ModelTestSupport.h"

#include "engine/formats/MeshDXE.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/mesh/MeshTypes.h"

#include <fstream>
#include <functional>

namespace textmodelfields {

using namespace qx;

struct Added {
    float x, y, z, nx, ny, nz, u, v;
};

struct Case {
    const char* format;
    std::string text;
    std::function<void(std::string&, Mesh8)> load;
    std::vector<Added> vertices;
};

// One triangle; every line one value: x, y, z, nx, ny, nz, u, v per vertex.
const char* const kDxe = "dxe model\n1\n"
                         "1.5\n-2.25\n3.125\n0.25\n-0.5\n0.75\n0.0625\n0.8125\n"
                         "-4.5\n5.75\n-6.875\n-0.125\n0.375\n-0.625\n0.3125\n0.5625\n"
                         "7.25\n8.5\n-9.625\n0.875\n0.1875\n-0.0625\n0.6875\n0.1875\n";

// One mesh of three vertices (flags x y z u v bone) and one triangle (flags a b c, normals, smoothing) that
// takes them as 2, 0, 1; the flags and bone fields hold values of their own.
const char* const kMilkshape = "// MilkShape 3D ASCII\n\nFrames: 1\nFrame: 1\n\nMeshes: 1\n"
                               "\"Blade\" 0 -1\n3\n"
                               "4 1.5 -2.25 3.125 0.0625 0.8125 2\n"
                               "4 -4.5 5.75 -6.875 0.3125 0.5625 1\n"
                               "4 7.25 8.5 -9.625 0.6875 0.1875 0\n"
                               "1\n0.25 -0.5 0.75\n"
                               "1\n8 2 0 1 0 0 0 1\n"
                               "\nMaterials: 0\n\nBones: 0\n";

class TextModelFields : public qxotest::ModelTest {
protected:
    std::string writeText(const std::string& name, const std::string& text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
};

TEST_F(TextModelFields, EachValueOfAVertexLandsInItsOwnField)
{
    const std::vector<Case> cases = {
        {"DXE", kDxe, [](std::string& name, Mesh8 m) { MeshDXE::LoadDXE(name, m); },
         {{1.5f, -2.25f, 3.125f, 0.25f, -0.5f, 0.75f, 0.0625f, 0.8125f},
          {-4.5f, 5.75f, -6.875f, -0.125f, 0.375f, -0.625f, 0.3125f, 0.5625f},
          {7.25f, 8.5f, -9.625f, 0.875f, 0.1875f, -0.0625f, 0.6875f, 0.1875f}}},
        // The normals of the file are not read: every vertex faces (0, 0, 1).
        {"MilkShape", kMilkshape, [](std::string& name, Mesh8 m) { MilkshapeText::LoadMilkshape3DAsciiFile(name, m); },
         {{7.25f, 8.5f, -9.625f, 0, 0, 1, 0.6875f, 0.1875f},
          {1.5f, -2.25f, 3.125f, 0, 0, 1, 0.0625f, 0.8125f},
          {-4.5f, 5.75f, -6.875f, 0, 0, 1, 0.3125f, 0.5625f}}},
    };
    for (const Case& c : cases) {
        std::string name = writeText("fields.txt", c.text);
        Mesh8 mesh = createMeshInTable(c.format);
        c.load(name, mesh);
        const MeshGeometry& g = mesh.record().Geometry;
        ASSERT_EQ(g.VertexCount, int32_t(c.vertices.size())) << c.format;
        EXPECT_EQ(g.Groups.at(1).First, 0) << c.format;
        EXPECT_EQ(g.Groups.at(1).Count, 3) << c.format;
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            const Added& w = c.vertices[i];
            const NormalVertex& n = g.Vertices.at(i);
            const ColorVertex& col = g.colorVertices().at(i);
            const std::string where = std::string(c.format) + " vertex " + std::to_string(i);
            SCOPED_TRACE(where);
            qxtest::expectVector({n.x, n.y, n.z}, w.x, w.y, w.z);
            qxtest::expectVector({n.nx, n.ny, n.nz}, w.nx, w.ny, w.nz);
            qxtest::expectVector({col.x, col.y, col.z}, w.x, w.y, w.z);
            // Both coordinate sets of both arrays take (u, v).
            for (const auto& [u, v] : {std::pair{n.u, n.v}, std::pair{n.u2, n.v2}, std::pair{col.u, col.v},
                                       std::pair{col.u2, col.v2}}) {
                EXPECT_FLOAT_EQ(u, w.u) << where;
                EXPECT_FLOAT_EQ(v, w.v) << where;
            }
            EXPECT_EQ(col.diffuse, -1) << where;
        }
    }
}

} // namespace textmodelfields
