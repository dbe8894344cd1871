// VRML fields: a face set whose points, texture pairs and two index lists all differ, a nested translation
// and a material of distinct channels: every vertex, the placement and the colours the reader builds.
#include "SectorTestSupport.h"

#include "engine/formats/VRMLLoader.h"
#include "engine/mesh/MeshTestSupport.h"
#include "engine/scene/MaterialFactory8.h"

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
    void TearDown() override
    {
        std::error_code ec;
        if (!image_.empty()) std::filesystem::remove(image_, ec);
        FormatsTest::TearDown();
    }
    // An image beside the engine library, where the reader looks for texture urls.
    std::string imageBesideTheLibrary()
    {
        const std::string name = "vrmlfields_" + std::to_string(::getpid()) + ".bmp";
        image_ = engineLibraryFolder() + "/" + name;
        std::filesystem::copy_file(writeBmp(name, 8, 4, 0x3366CC), image_, std::filesystem::copy_options::overwrite_existing);
        return name;
    }
    std::string image_;
};

TEST_F(VRMLFields, EachCornerTakesItsPointAndItsOwnTexturePair)
{
    const std::string text = fanObject(imageBesideTheLibrary());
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

} // namespace vrmlfields
