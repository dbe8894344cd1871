// Tests of the DXE and MilkShape 3D ASCII readers: fixtures, headers in any case, malformed files.
#include "ModelTestSupport.h"

#include "engine/formats/MeshDXE.h"
#include "engine/formats/MilkshapeText.h"
#include "engine/mesh/MeshTypes.h"
#include "tests/support/NamedFiles.h"

#include <filesystem>
#include <fstream>

using namespace qx;
using namespace qxotest;
using qxtest::expectVector;

namespace {

// TextModelTest adds two helpers to ModelTest: one writes a fixture file byte for byte, the other
// reads a mesh's vertex by index.
class TextModelTest : public ModelTest {
protected:
    // Binary mode keeps "\r\n" exactly as written, so the line-end cases reach the reader
    // unchanged on every platform.
    std::string writeText(const std::string& name, const std::string& text) const
    {
        // The temporary stream is flushed and closed at the end of this full expression, so the
        // file is complete before the reader opens the returned path.
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

    // at() throws on an index past the vertices added, so a short mesh fails the test instead of
    // reading outside the array.
    static const NormalVertex& vertex(const Mesh8& m, int32_t n) { return m.record().Geometry.Vertices.at(size_t(n)); }
};

// n triangles of the DXE layout; vertex k holds x = k, y = 2k, z = 3k, normal (0, 1, 0), u = k / 10, v = 0.5.
std::string dxe(int n, const std::string& count, const std::string& lineEnd = "\r\n")
{
    // The first line is a free header word, and callers vary it ("model", "x", "m"). The count
    // line is passed verbatim so a test can put a word after the number, as in "2 triangles", or
    // give a value that is not an integer, as in "1e300".
    std::string text = "model" + lineEnd + count + lineEnd;
    // Each vertex takes eight lines: x, y, z, the three normal parts, u, v. So n = 2 gives 6
    // vertices and 48 value lines; vertex 4 writes "4", "8", "12", "0", "1", "0", "0.400000", " .5
    // ".
    for (int k = 0; k < 3 * n; ++k) {
        // std::to_string(k / 10.0) prints six decimals ("0.400000" for k = 4), and v is " .5 ",
        // with blanks around it and no leading zero.
        for (const std::string& value :
             {std::to_string(k), std::to_string(2 * k), std::to_string(3 * k), std::string("0"), std::string("1"),
              std::string("0"), std::to_string(k / 10.0), std::string(" .5 ")})
            text += value + lineEnd;
    }
    return text;
}

TEST_F(TextModelTest, ADxeFileOfTwoTrianglesAddsSixVerticesToGroupOne)
{
    // Both line ends must give the same mesh, so every check below runs once per ending.
    for (const char* lineEnd : {"\r\n", "\n"}) {
        // The count "2 triangles" has a word after the number, and a line after the last vertex is
        // left over; neither may change the six vertices read.
        const std::string name = writeText("two.dxe", dxe(2, "2 triangles", lineEnd) + "trailing text\n");
        Mesh8 mesh = createMeshInTable("dxe");
        // The primitive type is read before the load so the check below can show the reader leaves
        // it as it was.
        const int16_t primitive = mesh.record().Geometry.PrimitiveType;
        MeshDXE::LoadDXE(name, mesh);
        const MeshGeometry& g = mesh.record().Geometry;
        // ASSERT stops here if vertices are missing, before at() is used on index 4.
        ASSERT_EQ(g.VertexCount, 6);
        EXPECT_EQ(g.Groups.at(1).First, 0);
        EXPECT_EQ(g.Groups.at(1).Count, 6);
        EXPECT_EQ(g.PrimitiveType, primitive);
        expectVector({vertex(mesh, 4).x, vertex(mesh, 4).y, vertex(mesh, 4).z}, 4, 8, 12);
        expectVector({vertex(mesh, 4).nx, vertex(mesh, 4).ny, vertex(mesh, 4).nz}, 0, 1, 0);
        EXPECT_FLOAT_EQ(vertex(mesh, 4).u, 0.4f);
        EXPECT_FLOAT_EQ(vertex(mesh, 4).v, 0.5f);
        // Each vertex's diffuse colour is expected to be -1 after a DXE load.
        EXPECT_EQ(g.colorVertices().at(4).diffuse, -1);
    }
}

// blockMesh starts with 4 vertices. A count of zero adds none, yet group 1 is still reset: First
// moves to 4, past the existing vertices, and Count becomes 0.
TEST_F(TextModelTest, ADxeCountOfZeroStillRestartsGroupOne)
{
    Mesh8 mesh = blockMesh("dxe");
    // Header line "x", count 0, and no vertex lines at all.
    const std::string name = writeText("none.dxe", "x\n0\n");
    MeshDXE::LoadDXE(name, mesh);
    EXPECT_EQ(mesh.record().Geometry.VertexCount, 4);
    EXPECT_EQ(mesh.record().Geometry.Groups.at(1).Count, 0);
    EXPECT_EQ(mesh.record().Geometry.Groups.at(1).First, 4);
}

TEST_F(TextModelTest, MalformedDxeFilesFailKeepingTheVerticesAdded)
{
    // code is the error the load must raise; kept is the vertex count left after it fails.
    struct Case {
        const char* what;
        std::string text;
        int32_t code;
        int32_t kept;
    };
    std::string badValue = dxe(1, "1");
    // In dxe(1, "1") the first "\r\n3\r\n" is vertex 1's z value (3 * 1). The + 2 skips the "\r\n"
    // and the single "3" becomes "three". Vertex 0 is complete, which is why this case keeps 1
    // vertex.
    badValue.replace(badValue.find("\r\n3\r\n") + 2, 1, "three");
    // The two short files keep the 3 vertices they hold. A count of 2000000000 must end in a
    // past-end error after those 3, not in an allocation sized by the count.
    const std::vector<Case> cases = {
        {"empty", "", QX_ERR_INPUT_PAST_END, 0},
        {"no count line", "model\n", QX_ERR_INPUT_PAST_END, 0},
        {"fewer lines than the count needs", dxe(1, "2"), QX_ERR_INPUT_PAST_END, 3},
        {"huge count", dxe(1, "2000000000"), QX_ERR_INPUT_PAST_END, 3},
        {"count past 32 bits", "m\n1e300\n", QX_ERR_OVERFLOW, 0},
        {"a value that is not a number", badValue, QX_ERR_TYPE_MISMATCH, 1},
    };
    // Each case reuses the file name "bad.dxe" but builds a fresh mesh, so kept counts only that
    // case's vertices.
    for (const Case& c : cases) {
        const std::string name = writeText("bad.dxe", c.text);
        Mesh8 mesh = createMeshInTable("bad");
        // errorCode runs the call and returns the code of the error it raised.
        EXPECT_EQ(errorCode([&] { MeshDXE::LoadDXE(name, mesh); }), c.code) << c.what;
        // Vertices added before the failure stay in the mesh.
        EXPECT_EQ(mesh.record().Geometry.VertexCount, c.kept) << c.what;
    }
}

TEST_F(TextModelTest, AMissingDxeFileIsLoggedAndChangesNothing)
{
    Mesh8 mesh = createMeshInTable("none");
    const int16_t groups = mesh.record().Geometry.GroupCount;
    EXPECT_EQ(errorCode([&] { MeshDXE::LoadDXE("absent.dxe", mesh); }), 0);
    EXPECT_TRUE(logged("MESH FACTORY : Can't find the mesh absent.dxe. QX created a blank mesh"));
    EXPECT_EQ(mesh.record().Geometry.GroupCount, groups);
}

// Two meshes ("Hull" of four vertices and two triangles, "Mast" of three and one), two materials whose colour
// maps are hull_wood.bmp and mast.bmp.
std::string milkshape(const std::string& meshHeader = "Meshes: 2")
{
    // The mesh header is a parameter so the header-case test can respell it. The Hull normals, (0,
    // 0, -1) and (1, 0, 0), differ from the (0, 0, 1) the test expects on every vertex. Hull's
    // triangles use vertices 0 1 2 and 0 2 3, Mast's uses 2 1 0, and the last two numbers of each
    // mesh line are 0 and 1.
    return "// MilkShape 3D ASCII\r\n\r\nFrames: 30\r\nFrame: 1\r\n\r\n" + meshHeader +
           "\r\n"
           "\"Hull\" 0 0\r\n4\r\n"
           "0 0.000000 0.000000 0.000000 0.000000 0.000000 -1\r\n"
           "0 1.000000 0.000000 0.000000 1.000000 0.000000 -1\r\n"
           "0 1.000000 1.000000 0.000000 1.000000 1.000000 -1\r\n"
           "0 0.000000 1.000000 0.000000 0.000000 1.000000 -1\r\n"
           "2\r\n0.000000 0.000000 -1.000000\r\n1.000000 0.000000 0.000000\r\n"
           "2\r\n0 0 1 2 0 0 0 1\r\n0 0 2 3 1 1 1 1\r\n"
           "\"Mast\" 0 1\r\n3\r\n"
           "0 5.000000 0.000000 0.000000 0.250000 0.750000 -1\r\n"
           "0 6.000000 0.000000 0.000000 0.500000 0.750000 -1\r\n"
           "0 5.000000 9.000000 0.000000 0.250000 0.250000 -1\r\n"
           "1\r\n0.000000 0.000000 1.000000\r\n"
           "1\r\n0 2 1 0 0 0 0 1\r\n"
           "\r\nMaterials: 2\r\n"
           "\"wood\"\r\n0.2 0.2 0.2 1\r\n0.8 0.8 0.8 1\r\n0 0 0 1\r\n0 0 0 1\r\n0\r\n1\r\n\"hull_wood.bmp\"\r\n\"\"\r\n"
           "\"cloth\"\r\n0.2 0.2 0.2 1\r\n0.8 0.8 0.8 1\r\n0 0 0 1\r\n0 0 0 1\r\n0\r\n1\r\n\"mast.bmp\"\r\n\"\"\r\n"
           "\r\nBones: 0\r\nGroupComments: 0\r\n";
}

TEST_F(TextModelTest, AMilkshapeFileOfTwoMeshesGivesGroupsOneAndTwo)
{
    // Both colour maps exist on disk, so both materials can load a texture.
    writeBmp("hull_wood.bmp");
    writeBmp("mast.bmp");
    std::string name = writeText("ship.txt", milkshape());
    Mesh8 mesh = createMeshInTable("ship");
    MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
    const MeshGeometry& g = mesh.record().Geometry;
    EXPECT_EQ(g.VertexType, QX_COLOR_VERTEX);
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
    ASSERT_EQ(g.GroupCount, 2);
    // Corners are not shared: Hull's 2 triangles give 6 vertices, and Mast's group starts right
    // after them, at 6.
    EXPECT_EQ(g.Groups[1].Count, 6);
    EXPECT_EQ(g.Groups[2].First, 6);
    EXPECT_EQ(g.Groups[2].Count, 3);
    ASSERT_EQ(g.VertexCount, 9);
    // Triangle "0 0 1 2" adds the mesh's first three vertices in order; "0 2 1 0" of Mast starts at its third.
    for (int32_t n = 0; n < 3; ++n)
        EXPECT_FLOAT_EQ(vertex(mesh, n).x, n == 0 ? 0.0f : 1.0f);
    // Vertex 6 is Mast's vertex 2, (5, 9, 0), with u 0.25. The file's v of 0.25 is checked in v2.
    expectVector({vertex(mesh, 6).x, vertex(mesh, 6).y, vertex(mesh, 6).z}, 5, 9, 0);
    EXPECT_FLOAT_EQ(vertex(mesh, 6).u, 0.25f);
    EXPECT_FLOAT_EQ(vertex(mesh, 6).v2, 0.25f);
    for (int32_t n = 0; n < g.VertexCount; ++n) {
        expectVector({vertex(mesh, n).nx, vertex(mesh, n).ny, vertex(mesh, n).nz}, 0, 0, 1);
        EXPECT_EQ(g.colorVertices().at(size_t(n)).diffuse, -1);
    }
    // Both colour maps are loaded; each goes to the group whose mesh name its file name holds.
    const auto& textures = engineState().scene.TextureTable;
    // Only group 2's texture name is checked below; group 1 only needs a slot above 0.
    ASSERT_GT(g.Groups[1].TextureSlot, 0);
    ASSERT_GT(g.Groups[2].TextureSlot, 0);
    EXPECT_EQ(textures.at(size_t(g.Groups[2].TextureSlot)).Name, "mast.bmp");
    // The log line "Add vertex array" is expected after the load.
    EXPECT_TRUE(logged("Add vertex array"));
}

// "MESHES" and "meshes" are found, but "Meshes:2", with no blank after the colon, is not, so no
// vertices are read. The groups field is only tested for zero, to choose between 0 and 9 vertices.
TEST_F(TextModelTest, TheMeshHeaderIsFoundInAnyCaseButNeedsItsBlank)
{
    struct Case {
        const char* header;
        int16_t groups;
    };
    for (const Case c : {Case{"MESHES: 2", 2}, Case{"meshes: 2", 2}, Case{"Meshes:2", 0}}) {
        std::string name = writeText("case.txt", milkshape(c.header));
        Mesh8 mesh = createMeshInTable("case");
        MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
        EXPECT_EQ(mesh.record().Geometry.VertexCount, c.groups == 0 ? 0 : 9) << c.header;
    }
}

TEST_F(TextModelTest, MalformedMilkshapeFilesArePassedOverWithoutHarm)
{
    std::string full = milkshape();
    struct Case {
        const char* what;
        std::string text;
        int32_t vertices;
    };
    std::string badCorner = full;
    // The replaced text, "0 0 2 3 1 1 1 1", is 15 characters. Each variant changes only Hull's
    // second triangle, so Hull's first triangle and Mast's triangle still give 3 + 3 = 6 vertices.
    badCorner.replace(badCorner.find("0 0 2 3 1 1 1 1"), 15, "0 0 2 9 1 1 1 1");
    std::string negative = full;
    // This replacement also drops one field, leaving seven numbers.
    negative.replace(negative.find("0 0 2 3 1 1 1 1"), 15, "0 -1 2 3 1 1 1");
    std::string hugeCorner = full;
    hugeCorner.replace(hugeCorner.find("0 0 2 3 1 1 1 1"), 15, "0 0 2 1e123 1 1 1");
    std::string shortLine = full;
    shortLine.replace(shortLine.find("0 0 2 3 1 1 1 1"), 15, "0 0");
    // The "cut inside a mesh" text ends 12 characters after "\"Mast\"", which is just past Mast's
    // header line "\"Mast\" 0 1\r\n", so only Hull's 6 vertices are read. The huge counts come
    // with no data behind them and must add nothing, without an error.
    const std::vector<Case> cases = {
        {"a triangle naming a vertex its mesh lacks", badCorner, 6},
        {"a negative vertex number", negative, 6},
        {"a vertex number past any integer", hugeCorner, 6},
        {"a triangle line cut short", shortLine, 6},
        {"huge counts", "Meshes: 2000000000\n\"a\" 0 0\n2000000000\n0 1 2 3 0 0 -1\n2000000000\n", 0},
        {"cut inside a mesh", full.substr(0, full.find("\"Mast\"") + 12), 6},
        {"huge material count", "Materials: 99999999\n\"m\"\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        std::string name = writeText("bad.txt", c.text);
        Mesh8 mesh = createMeshInTable("bad");
        EXPECT_EQ(errorCode([&] { MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh); }), 0) << c.what;
        EXPECT_EQ(mesh.record().Geometry.VertexCount, c.vertices) << c.what;
        // The vertex type is set even when reading fails.
        EXPECT_EQ(mesh.record().Geometry.VertexType, QX_COLOR_VERTEX) << c.what;
    }
}

// No errorCode wrapper is used here, so any exception from the load fails the test.
TEST_F(TextModelTest, AMissingMilkshapeFileStillSetsTheTypes)
{
    std::string name = "absent.txt";
    Mesh8 mesh = createMeshInTable("none");
    MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
    EXPECT_TRUE(logged("Loading MS3D ascii file absent.txt"));
    EXPECT_TRUE(logged("Add vertex array"));
    EXPECT_EQ(mesh.record().Geometry.VertexType, QX_COLOR_VERTEX);
    EXPECT_EQ(mesh.record().Geometry.PrimitiveType, QX_TRIANGLELIST);
    EXPECT_EQ(mesh.record().Geometry.VertexCount, 0);
}

// No mesh, one material per colour map name.
std::string milkshapeMaterials(const std::vector<std::string>& maps)
{
    // "Meshes: 0" with one material per map. Every material is named "m" with an empty alpha map,
    // so only the colour map differs.
    std::string text = "// MilkShape 3D ASCII\r\n\r\nMeshes: 0\r\n\r\nMaterials: " + std::to_string(maps.size()) + "\r\n";
    for (const std::string& m : maps)
        text += "\"m\"\r\n0.2 0.2 0.2 1\r\n0.8 0.8 0.8 1\r\n0 0 0 1\r\n0 0 0 1\r\n0\r\n1\r\n\"" + m + "\"\r\n\"\"\r\n";
    return text + "\r\nBones: 0\r\nGroupComments: 0\r\n";
}

TEST_F(TextModelTest, MilkshapeMapsNamingOneImageLoadOneTextureAndNothingOutsideTheirFolder)
{
    std::filesystem::create_directories(file("tex"));
    writeBmp("tex/skin.bmp");
    // All the spellings spellingsOf returns must end at tex/skin.bmp, since only one texture may
    // be in use.
    std::vector<std::string> maps = qxtest::spellingsOf("tex", "skin.bmp");
    // Each bad name appears three times, yet each log line below is expected once, so a repeated
    // name is reported only once.
    for (int i = 0; i < 3; ++i) maps.insert(maps.end(), {"tex/../../outside.bmp", "missing.bmp"});
    std::string name = writeText("named.txt", milkshapeMaterials(maps));
    Mesh8 mesh = createMeshInTable("named");
    MilkshapeText::LoadMilkshape3DAsciiFile(name, mesh);
    // One texture in use and one device texture made, however many names lead to the image.
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    EXPECT_EQ(logLines("FILE NAMES : tex/../../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(logLines("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 1);
}

} // namespace
