// VRML fields: a face set whose points, texture pairs and two index lists all differ, a nested translation
// and a material of distinct channels; a box of unequal sides, a cylinder and a cone: every vertex in the
// order the reader adds it, the placement and the colours.
#include "SectorTestSupport.h"

#include "engine/formats/VRMLLoader.h"
#include "engine/mesh/MeshTestSupport.h"
#include "engine/scene/MaterialFactory8.h"

#include <cmath>
#include <unistd.h>

namespace vrmlfields {

using namespace qx;

// The face set's texture indices are not its point indices: triangle 1 takes points 0, 1, 2 with pairs 3,
// 2, 0; triangle 2 points 2, 1, 3 with pairs 1, 0, 2.
std::string fanObject(const std::string& image)
{
    return "#VRML V2.0 utf8\n"
           "DEF Fan Transform {\n"
           "  translation 1 2 3\n"
           "  rotation 0 1 0 0.5\n"
           "  children [\n"
           "    Transform {\n"
           "      translation 10 20 30\n"
           "      children [\n"
           "        Shape {\n"
           "          appearance Appearance {\n"
           "            material Material {\n"
           "              diffuseColor 0.2 0.4 0.6\n"
           "              transparency 0.25\n"
           "            }\n"
           "            texture ImageTexture { url \"" + image + "\" }\n"
           "          }\n"
           "          geometry DEF Fan-FACES IndexedFaceSet {\n"
           "            coord DEF Fan-COORD Coordinate {\n"
           "              point [1 2 3, -4 5 -6, 7 -8 9, -10 11 12]\n"
           "            }\n"
           "            texCoord DEF Fan-UV TextureCoordinate {\n"
           "              point [0.125 0.625, 0.25 0.875, 0.375 0.0625, 0.5 0.3125]\n"
           "            }\n"
           "            coordIndex [0, 1, 2, -1, 2, 1, 3, -1]\n"
           "            texCoordIndex [3, 2, 0, -1, 1, 0, 2, -1]\n"
           "          }\n"
           "        }\n"
           "      ]\n"
           "    }\n"
           "  ]\n"
           "}\n";
}

class VRMLFields : public sectortest::FormatsTest {
protected:
    // An image beside the file, where the reader looks for texture urls.
    std::string imageBesideTheFile()
    {
        writeBmp("vrmlfields.bmp", 8, 4, 0x3366CC);
        return "vrmlfields.bmp";
    }
};

TEST_F(VRMLFields, EachCornerTakesItsPointAndItsOwnTexturePair)
{
    const std::string text = fanObject(imageBesideTheFile());
    writeBytes(file("fan.wrl"), sectortest::Bytes(text.begin(), text.end()));
    VRMLLoader loader;
    loader.LoadVRMLMesh(file("fan.wrl"));
    const Mesh8 fan = loader.currentObject().Mesh;
    const MeshGeometry& g = fan.record().Geometry;
    ASSERT_EQ(g.VertexCount, 6);
    struct Corner {
        float x, y, z, u, v;
    };
    const Corner corners[6] = {{1, 2, 3, 0.5f, 0.3125f},   {-4, 5, -6, 0.375f, 0.0625f}, {7, -8, 9, 0.125f, 0.625f},
                               {7, -8, 9, 0.25f, 0.875f},  {-4, 5, -6, 0.125f, 0.625f}, {-10, 11, 12, 0.375f, 0.0625f}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("corner " + std::to_string(i));
        const NormalVertex& v = g.Vertices.at(size_t(i));
        qxtest::expectVector({v.x, v.y, v.z}, corners[i].x, corners[i].y, corners[i].z);
        EXPECT_FLOAT_EQ(v.u, corners[i].u);
        EXPECT_FLOAT_EQ(v.v, corners[i].v);
    }
    // The nested translation adds to the object's.
    qxtest::expectVector(fan.GetPosition(), 11, 22, 33);
    // Alpha is 1 - transparency; the diffuse colour is also the ambient and the emissive one.
    gfx::Material m;
    MaterialFactory8::GetMaterialData(MaterialFactory8{}.Item("Material001"), m);
    for (const gfx::ColorValue& c : {m.Diffuse, m.Ambient, m.Emissive}) {
        EXPECT_FLOAT_EQ(c.r, 0.2f);
        EXPECT_FLOAT_EQ(c.g, 0.4f);
        EXPECT_FLOAT_EQ(c.b, 0.6f);
        EXPECT_FLOAT_EQ(c.a, 0.75f);
    }
}

std::string primitives()
{
    std::string text = "#VRML V2.0 utf8\n";
    for (const auto& [name, geometry] : {std::pair{"Box01", "Box { size 10 20 30 }"},
                                         std::pair{"Cyl01", "Cylinder { radius 2 height 8 }"},
                                         std::pair{"Cone01", "Cone { bottomRadius 3 height 6 }"}}) {
        text += std::string("DEF ") + name + " Transform {\n translation 0 0 0\n children [ Shape {\n"
                " appearance Appearance { material Material { diffuseColor 1 1 1 } }\n"
                " geometry " + geometry + "\n } ]\n}\n";
    }
    return text;
}

QX_VECTOR3 rimPoint(float radius, double degrees, float y)
{
    const double r = degrees * 0.017453292516666667;
    return {float(radius * std::sin(r)), y, float(radius * std::cos(r))};
}

void expectCorners(const Mesh8& m, const std::vector<QX_VECTOR3>& want)
{
    const MeshGeometry& g = m.record().Geometry;
    ASSERT_GE(size_t(g.VertexCount), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const NormalVertex& v = g.Vertices.at(i);
        EXPECT_NEAR(v.x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(v.y, want[i].y, 1e-5) << i;
        EXPECT_NEAR(v.z, want[i].z, 1e-5) << i;
    }
}

TEST_F(VRMLFields, PrimitivesAddTheirCornersInTheirOrder)
{
    const std::string text = primitives();
    writeBytes(file("shapes.wrl"), sectortest::Bytes(text.begin(), text.end()));
    VRMLLoader loader;
    loader.LoadVRMLMesh(file("shapes.wrl"));
    std::vector<Mesh8> meshes;
    for (int16_t slot = 1; slot <= engineState().mesh.MeshCount; ++slot) {
        const MeshRecord& r = engineState().mesh.MeshTable.at(size_t(slot));
        if (r.InUse != 0) meshes.push_back(r.Owner);
    }
    ASSERT_EQ(meshes.size(), 3u);

    // The box's points 1 to 8 and its fixed list of twelve triangles, width along x, height along y.
    const QX_VECTOR3 p[9] = {{}, {0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {10, 20, 0}, {0, 0, 30}, {10, 0, 30}, {0, 20, 30}, {10, 20, 30}};
    const int faces[36] = {1, 2, 3, 2, 3, 4, 1, 3, 5, 3, 5, 7, 3, 4, 7, 4, 7, 8, 1, 2, 6, 1, 6, 5, 2, 4, 6, 6, 8, 4, 5, 7, 8, 5, 6, 8};
    std::vector<QX_VECTOR3> box;
    for (int k : faces) box.push_back(p[k]);
    {
        SCOPED_TRACE("box");
        EXPECT_EQ(meshes[0].record().Geometry.VertexCount, 36);
        expectCorners(meshes[0], box);
    }
    // First segment of the cylinder (1 to 16 degrees): side, side, bottom cap, top cap.
    {
        SCOPED_TRACE("cylinder");
        expectCorners(meshes[1], {rimPoint(2, 1, 0), rimPoint(2, 1, 8), rimPoint(2, 16, 0), rimPoint(2, 16, 0), rimPoint(2, 16, 8),
                                  rimPoint(2, 1, 8), rimPoint(2, 16, 0), {0, 0, 0}, rimPoint(2, 1, 0), rimPoint(2, 16, 8), {0, 8, 0},
                                  rimPoint(2, 1, 8), rimPoint(2, 16, 0)});
    }
    {
        SCOPED_TRACE("cone");
        expectCorners(meshes[2], {rimPoint(3, 1, 0), rimPoint(3, 16, 0), {0, 6, 0}, rimPoint(3, 16, 0), {0, 0, 0}, rimPoint(3, 1, 0),
                                  rimPoint(3, 16, 0), rimPoint(3, 31, 0)});
    }
}

} // namespace vrmlfields
