// The VRML reader: primitives, face sets, material and texture names, line ends, real files, malformed files.
#include "SectorTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/formats/VRMLLoader.h"
#include "tests/support/NamedFiles.h"
#include "engine/mesh/MeshTestSupport.h"
#include "tests/support/SampleData.h"

#include <algorithm>
#include <cmath>

using namespace qx;
using namespace sectortest;

namespace {

// A box (with a DEF ... Group line inside), a rotated cylinder, a cone and a textured face set of two
// triangles; the url names the image in another case and behind a Windows folder.
std::string fixture(const std::string& image)
{
    return "#VRML V2.0 utf8\n"
           "# made by hand\n"
           "\n"
           "DEF Box01 Transform {\n"
           "  translation 1 2 3\n"
           "  children [\n"
           "    DEF Box01-GROUP Group {\n"
           "    Shape {\n"
           "      appearance Appearance {\n"
           "        material Material {\n"
           "          diffuseColor 1 1 1\n"
           "        }\n"
           "      }\n"
           "      geometry Box { size 10 20 30 }\n"
           "    }\n"
           "    }\n"
           "  ]\n"
           "}\n"
           "DEF Cyl01 Transform {\n"
           "  translation 0 0 0\n"
           "  rotation 0 1 0 1.5\n"
           "  children [\n"
           "    Shape {\n"
           "      appearance Appearance {\n"
           "        material Material {\n"
           "          diffuseColor 0.5 0.25 0.125\n"
           "          transparency 0.25\n"
           "        }\n"
           "      }\n"
           "      geometry Cylinder { radius 2 height 8 }\n"
           "    }\n"
           "  ]\n"
           "}\n"
           "DEF Cone01 Transform {\n"
           "  translation 5 0 0\n"
           "  children [\n"
           "    Shape {\n"
           "      appearance Appearance {\n"
           "        material Material { diffuseColor 1 0 0 transparency 1 }\n"
           "      }\n"
           "      geometry Cone { bottomRadius 3 height 6 }\n"
           "    }\n"
           "  ]\n"
           "}\n"
           "DEF Faces01 Transform\n"
           "  translation 7 8 9\n"
           "  children [\n"
           "    Shape {\n"
           "      appearance Appearance {\n"
           "        material Material {\n"
           "          diffuseColor 0 1 0\n"
           "        }\n"
           "        texture ImageTexture {\n"
           "          url \"C:\\Maps\\" + image + "\"\n"
           "        }\n"
           "      }\n"
           "      geometry DEF Faces01-FACES IndexedFaceSet {\n"
           "        coord DEF Faces01-COORD Coordinate {\n"
           "          point [0 0 0, 4 0 0, 4 4 0, 0 4 0]\n"
           "        }\n"
           "        texCoord DEF Faces01-UV TextureCoordinate {\n"
           "          point [0 0, 1 0, 1 1, 0 1]\n"
           "        }\n"
           "        coordIndex [0, 1, 2, -1, 0, 2, 3, -1]\n"
           "        texCoordIndex [0, 1, 2, -1, 0, 2, 3, -1]\n"
           "      }\n"
           "    }\n"
           "  ]\n"
           "}\n";
}

// withLineEnds replaces each '\n' with end, so one fixture can be tested with "\r", "\n" and
// "\r\n".
std::string withLineEnds(std::string text, const std::string& end)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += end;
        else out += c;
    }
    return out;
}

class VRMLTest : public FormatsTest {
protected:
    std::string writeText(const std::string& name, const std::string& text)
    {
        writeBytes(file(name), Bytes(text.begin(), text.end()));
        return file(name);
    }

    // An 8 x 4 image beside the VRML files, named in lower case; the fixture's url uses upper case.
    std::string imageBesideTheFile()
    {
        // The image is written in lower case and its name is returned in upper case, so a url only
        // finds it if the name is matched regardless of case.
        const std::string name = "vrmltest.bmp";
        writeBmp(name, 8, 4, 0x00FF00);
        std::string upper = name;
        // The argument is unsigned char because std::toupper requires a value that fits unsigned
        // char (or EOF); a negative char would be undefined.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return upper;
    }

    // meshNamed skips slot 0 and stops at MeshCount or the table size, whichever comes first. On a
    // miss, ADD_FAILURE records the failure but the test goes on with an empty Mesh8.
    static Mesh8 meshNamed(const std::string& name)
    {
        const MeshState& ms = engineState().mesh;
        for (int16_t slot = 1; slot <= ms.MeshCount && size_t(slot) < ms.MeshTable.size(); ++slot) {
            const MeshRecord& r = ms.MeshTable[size_t(slot)];
            if (r.InUse != 0 && r.Name == name) return r.Owner;
        }
        ADD_FAILURE() << "no mesh " << name;
        return {};
    }

    static int meshCount()
    {
        int n = 0;
        const MeshState& ms = engineState().mesh;
        for (int16_t slot = 1; slot <= ms.MeshCount && size_t(slot) < ms.MeshTable.size(); ++slot)
            n += ms.MeshTable[size_t(slot)].InUse != 0;
        return n;
    }

    static const NormalVertex& vertex(const Mesh8& m, int i) { return m.record().Geometry.Vertices.at(size_t(i)); }
};

class VRMLLineEnds : public VRMLTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VRMLLineEnds, TheFixtureBuildsOneMeshPerObject)
{
    // The url in the fixture reads C:\Maps\VRMLTEST.BMP, with single backslashes once the C++
    // escapes are resolved. The test expects the image beside the file to be loaded, so the folder
    // part is not where it looks.
    const std::string path = writeText("scene.wrl", withLineEnds(fixture(imageBesideTheFile()), GetParam()));
    VRMLLoader loader;
    // A successful load is expected to return false.
    EXPECT_FALSE(loader.LoadVRMLMesh(path));
    EXPECT_EQ(meshCount(), 4);
    EXPECT_EQ(loader.objectCount(), 4);
    EXPECT_EQ(loader.materialCount(), 4);
    // Only Faces01 names an image, so one texture; each of the four objects gets its own material.
    EXPECT_EQ(loader.textureCount(), 1);

    // The box sits on the origin corner: 12 triangles spanning (0, 0, 0) to (10, 20, 30).
    const Mesh8 box = meshNamed("Box01");
    ASSERT_EQ(box.record().Geometry.VertexCount, 36);
    // The bounds start at ±1e9 so the first vertex replaces both.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 36; ++i) {
        const NormalVertex& v = vertex(box, i);
        const float p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    // The box spans (0, 0, 0) to (10, 20, 30) even though its translation is 1 2 3: the
    // translation goes to the mesh position, checked next, not into the vertices.
    EXPECT_EQ((std::vector<float>{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}), (std::vector<float>{0, 0, 0, 10, 20, 30}));
    qxtest::expectVector(box.GetPosition(), 1, 2, 3);

    // The cylinder: 24 segments of 12 vertices from 1 degree; four rotation numbers are a quaternion.
    const Mesh8 cylinder = meshNamed("Cyl01");
    // 288 = 24 segments × 12 vertices; the segments are 15 degrees apart, starting at 1 degree.
    ASSERT_EQ(cylinder.record().Geometry.VertexCount, 288);
    // One degree in radians.
    const double one = 0.017453292516666667;
    // Vertex 0 lies on the rim at 1 degree: x = 2 sin(1°), z = 2 cos(1°), bottom y = 0; vertex 1
    // is the top, at the height 8.
    EXPECT_NEAR(vertex(cylinder, 0).x, 2 * std::sin(one), 1e-6);
    EXPECT_NEAR(vertex(cylinder, 0).z, 2 * std::cos(one), 1e-6);
    EXPECT_FLOAT_EQ(vertex(cylinder, 1).y, 8);
    QX_MATRIX rotation;
    cylinder.GetRotationMatrix(rotation);
    // The four rotation numbers 0 1 0 1.5 are used directly as quaternion x, y, z, w, not as an
    // axis and an angle.
    const QX_MATRIX expected = Math3D::MatrixRotationQuaternion(QX_QUATERNION{0, 1, 0, 1.5f});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(rotation.m[r][c], expected.m[r][c], 1e-5f);

    const Mesh8 cone = meshNamed("Cone01");
    // 144 = 24 segments × 6 vertices; vertex 2 of the first segment is the apex, at height 6.
    EXPECT_EQ(cone.record().Geometry.VertexCount, 144);
    EXPECT_FLOAT_EQ(vertex(cone, 2).y, 6);

    // The face set: two triangles with their texture pairs, the texture "01" from the file's folder.
    const Mesh8 faces = meshNamed("Faces01");
    ASSERT_EQ(faces.record().Geometry.VertexCount, 6);
    // Corner 2 comes from point index 2, (4, 4, 0), with pair (1, 1); corner 5 comes from point 3,
    // (0, 4, 0), with pair (0, 1).
    EXPECT_FLOAT_EQ(vertex(faces, 2).x, 4);
    EXPECT_FLOAT_EQ(vertex(faces, 2).u, 1);
    EXPECT_FLOAT_EQ(vertex(faces, 5).y, 4);
    EXPECT_FLOAT_EQ(vertex(faces, 5).u, 0);
    EXPECT_FLOAT_EQ(vertex(faces, 5).v, 1);
    qxtest::expectVector(faces.GetPosition(), 7, 8, 9);
    // The load's only texture is registered under the name "01", not the image's file name.
    const Texture8 texture = QuillmarenGlobal::GetTextureByName("01");
    ASSERT_NE(texture.Slot, 0);
    EXPECT_EQ(texture.GetTextureWidth(), 8);
    // currentObject is the last object read, Faces01.
    EXPECT_EQ(loader.currentObject().TextureName, "01");
    EXPECT_EQ(loader.currentObject().Name, "Faces01");

    // Materials by name: unset transparency gives alpha 2, 0.25 gives 0.75, 1 gives 0.
    MaterialFactory8 materials;
    gfx::Material m;
    const std::vector<std::pair<const char*, float>> alphas = {
        {"Material001", 2.0f}, {"Material002", 0.75f}, {"Material003", 0.0f}, {"Material004", 2.0f}};
    for (const auto& [name, alpha] : alphas) {
        SCOPED_TRACE(name);
        const int16_t slot = materials.Item(name);
        ASSERT_NE(slot, 0);
        MaterialFactory8::GetMaterialData(slot, m);
        EXPECT_FLOAT_EQ(m.Diffuse.a, alpha);
    }
    // Material002 is Cyl01's, whose diffuse blue is 0.125.
    MaterialFactory8::GetMaterialData(materials.Item("Material002"), m);
    EXPECT_FLOAT_EQ(m.Diffuse.b, 0.125f);
}

// Every test of VRMLLineEnds runs once with each of these line ends.
INSTANTIATE_TEST_SUITE_P(LineEnds, VRMLLineEnds, ::testing::Values("\r", "\n", "\r\n"));

TEST_F(VRMLTest, ASecondFileContinuesTheNumbering)
{
    const std::string path = writeText("scene.wrl", fixture(imageBesideTheFile()));
    qxtest::settle({file("vrmltest.bmp")}); // its texture is shared by the second file's load
    VRMLLoader loader;
    loader.LoadVRMLMesh(path);
    loader.LoadVRMLMesh(path);
    // The same loader continues its numbering, so the second load brings objects to 8 and creates
    // Material008.
    EXPECT_EQ(loader.objectCount(), 8);
    EXPECT_NE(MaterialFactory8{}.Item("Material008"), 0);
    // The second file's texture is the first's image: one texture, under the name it was first given.
    EXPECT_EQ(loader.textureCount(), 2);
    // textureCount reaches 2, yet no texture "02" exists: the second load reuses the first one,
    // named "01".
    EXPECT_EQ(QuillmarenGlobal::GetTextureByName("02").Slot, 0);
    EXPECT_EQ(loader.currentObject().TextureName, "01");
    VRMLLoader fresh;
    fresh.LoadVRMLMesh(path);
    // A new loader starts counting again, so its first load counts 4 materials.
    EXPECT_EQ(fresh.materialCount(), 4);
}

TEST_F(VRMLTest, CommentsAndEmptyLinesBuildNothing)
{
    VRMLLoader loader;
    // An empty file, comments with blank lines, and "\r"-only comments must each build nothing,
    // and the same loader is reused.
    for (const char* text : {"", "#VRML V2.0 utf8\n# nothing\n\n   \n", "#VRML V2.0 utf8\r# only\r"}) {
        EXPECT_FALSE(loader.LoadVRMLMesh(writeText("empty.wrl", text)));
    }
    EXPECT_EQ(meshCount(), 0);
    // Unlike the DXE reader, which only logs a missing file, this reader raises
    // QX_ERR_FILE_NOT_FOUND.
    EXPECT_EQ(errorCode([&] { loader.LoadVRMLMesh(file("missing.wrl")); }), QX_ERR_FILE_NOT_FOUND);
}

TEST_F(VRMLTest, MalformedObjectsFailCleanly)
{
    // head opens an object up to its material but gives no geometry; set adds a three-point face
    // set, left open for each case to finish.
    const std::string head = "DEF Obj Transform {\n translation 0 0 0\n children [ Shape {\n"
                             " appearance Appearance { material Material { diffuseColor 1 1 1 } }\n";
    const std::string set = " geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 1 1 0] }\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"text before the first object", "Background { skyColor 0 0 1 }\n" + head + " geometry Box { size 1 1 1 }\n"},
        {"no translation", "DEF Obj Transform {\n children [ Shape { geometry Box { size 1 1 1 } } ]\n"},
        {"translation cut short", "DEF Obj Transform {\n translation 1 2"},
        {"no material", "DEF Obj Transform {\n translation 0 0 0\n geometry Box { size 1 1 1 }\n"},
        {"material never closed", "DEF Obj Transform {\n translation 0 0 0\n material Material { diffuseColor 1 1 1"},
        {"no geometry", head},
        {"box size cut short", head + " geometry Box { size 1"},
        {"index past the points", head + set + " coordIndex [0, 1, 5, -1] }\n"},
        {"negative index", head + set + " coordIndex [0, -3, 1, -1] }\n"},
        {"huge index", head + set + " coordIndex [0, 99999999999, 1, -1] }\n"},
        {"fewer than three indices", head + set + " coordIndex [0, 1] }\n"},
        {"no index list", head + set + " }\n"},
        {"list never closed", head + " geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0"},
        {"points in another layout", head + " geometry IndexedFaceSet { coord Coordinate { point [0 0 0 1 0 0 1 1 0 2] }\n"
                                            " coordIndex [0, 1, 2, -1] }\n"},
        {"texture coordinates without their indices",
            head + set + " texCoord TextureCoordinate { point [0 0, 1 0, 1 1] }\n coordIndex [0, 1, 2, -1] }\n"},
        {"texture index past the pairs", head + set + " texCoord TextureCoordinate { point [0 0] }\n"
                                                      " coordIndex [0, 1, 2, -1]\n texCoordIndex [0, 4, 0, -1] }\n"},
        {"texture without a quoted url", head + " texture ImageTexture { url none }\n geometry Box { size 1 1 1 }\n"},
    };
    for (const auto& [fault, text] : cases) {
        SCOPED_TRACE(fault);
        // Each case runs with both "\n" and "\r", each time on a new loader.
        for (const char* end : {"\n", "\r"}) {
            VRMLLoader loader;
            const int32_t code = errorCode([&] { loader.LoadVRMLMesh(writeText("bad.wrl", withLineEnds(text, end))); });
            // Either code is accepted for any of these faults.
            EXPECT_TRUE(code == QX_ERR_INVALID_CALL || code == QX_ERR_SUBSCRIPT) << code;
        }
    }
}

TEST_F(VRMLTest, TheSampleFilesLoadOrFailCleanly)
{
    // The sample files are optional; an empty path means one is absent, and it is skipped.
    for (const char* name : {"assimp/models/WRL/Wuson.wrl", "assimp/models/WRL/MotionCaptureROM.WRL"}) {
        SCOPED_TRACE(name);
        const std::string path = qxtest::sampleFile(name);
        if (path.empty()) continue;
        VRMLLoader loader;
        try {
            loader.LoadVRMLMesh(path);
        } catch (const Error& e) {
            // A failure must name the loading method and carry a description.
            EXPECT_EQ(e.method(), "VRMLLoader.LoadVRMLMesh");
            EXPECT_FALSE(e.description().empty());
        }
        // Whatever was built holds whole triangles.
        const MeshState& ms = engineState().mesh;
        for (int16_t slot = 1; slot <= ms.MeshCount && size_t(slot) < ms.MeshTable.size(); ++slot) {
            const MeshRecord& r = ms.MeshTable[size_t(slot)];
            if (r.InUse != 0 && r.Geometry.PrimitiveType == QX_TRIANGLELIST) {
                // Any triangle-list mesh left after a load or a failure must hold a whole number
                // of triangles.
                EXPECT_EQ(r.Geometry.VertexCount % 3, 0);
            }
        }
    }
}

} // namespace
