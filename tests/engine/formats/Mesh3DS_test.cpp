// Tests of the 3D Studio reader: generated chunk files, the real files of assimp-testmodels, malformed files.
#include "ModelTestSupport.h"

#include "engine/formats/Mesh3DS.h"
#include "engine/mesh/MeshTypes.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/SampleData.h"

#include <cstring>
#include <filesystem>

using namespace qx;
using namespace qxotest;
using qxtest::expectVector;

namespace {

// A chunk of a 3D Studio file: its own data, then its sub-chunks.
struct Chunk {
    // The id defaults to 0. Data comes before the children's encoded bytes, inside one length.
    uint16_t id = 0;
    Bytes data;
    std::vector<Chunk> children;
};

// A chained byte builder that writes every value low byte first. For example, u16(0x1234) appends
// 0x34 and then 0x12.
struct Data {
    Bytes b;
    Data& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Data& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Data& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    // The float's bits are copied out with memcpy and written as a little-endian 32-bit word.
    Data& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Data& str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return u8(0);
    }
};

// Uses the same layout as the file: id, then a length that includes its own 6-byte header, then
// the data and the child chunks.
Bytes encode(const Chunk& c)
{
    Data body;
    body.b = c.data;
    for (const Chunk& child : c.children)
        for (uint8_t byte : encode(child)) body.u8(byte);
    Data out;
    out.u16(c.id).u32(uint32_t(body.b.size() + 6));
    for (uint8_t byte : body.b) out.u8(byte);
    return out.b;
}

// A 16-bit count, then x, y, z for each vertex. The count is cut to 16 bits.
Chunk vertexList(const std::vector<QX_VECTOR3>& v)
{
    Data d;
    d.u16(uint16_t(v.size()));
    for (const QX_VECTOR3& p : v)
        d.f32(p.x).f32(p.y).f32(p.z);
    return {0x4110, d.b, {}};
}

// A 16-bit count, then a u, v pair for each vertex, in the 0x4140 chunk.
Chunk coordinates(const std::vector<std::pair<float, float>>& uv)
{
    Data d;
    d.u16(uint16_t(uv.size()));
    for (const auto& [u, v] : uv)
        d.f32(u).f32(v);
    return {0x4140, d.b, {}};
}

// Each face is three indices plus a fourth word of 7. Children such as material groups are encoded
// after the face data, inside the same 0x4120 chunk.
Chunk faceList(const std::vector<std::array<uint16_t, 3>>& faces, std::vector<Chunk> children = {})
{
    Data d;
    d.u16(uint16_t(faces.size()));
    for (const auto& f : faces)
        d.u16(f[0]).u16(f[1]).u16(f[2]).u16(7);
    return {0x4120, d.b, std::move(children)};
}

// Always lists two faces, numbers 0 and 1, whatever the object. That holds even for "Single",
// which has only face 0.
Chunk materialGroup(const std::string& name)
{
    return {0x4130, Data().str(name).u16(2).u16(0).u16(1).b, {}};
}

Chunk colour(uint16_t target, uint8_t r, uint8_t g, uint8_t b)
{
    return {target, {}, {{0x0011, {r, g, b}, {}}}};
}

// The object's name is its own data. The parts sit in a 0x4100 child.
Chunk object(const std::string& name, std::vector<Chunk> parts)
{
    return {0x4000, Data().str(name).b, {{0x4100, {}, std::move(parts)}}};
}

// Two triangle objects and one material "Red" whose map tex.bmp lies beside the file. Object "Pair": two
// faces sharing the corner 0 and 1, unit normals (0, 1, 0) and (1, 0, 0), with coordinates before its
// faces. Object "Single": one face, coordinates after its faces, a material group naming no material.
Bytes twoObjects()
{
    // The ambient is red and the specular is blue. The diffuse is given only as a 0x0010 float
    // grey, and the tests expect white in its place. The map chunk carries a 0x0030 value of 100,
    // the file name and a 0xA354 float.
    const Chunk red{
        0xAFFF,
        {},
        {{0xA000, Data().str("Red").b, {}},
         colour(0xA010, 255, 0, 0),
         {0xA020, {}, {{0x0010, Data().f32(0.5f).f32(0.5f).f32(0.5f).b, {}}}},
         colour(0xA030, 0, 0, 255),
         {0xA200,
          {},
          {{0x0030, Data().u16(100).b, {}}, {0xA300, Data().str("tex.bmp").b, {}}, {0xA354, Data().f32(1).b, {}}}}}};
    // Face (0, 1, 2) over (0, 0, 0), (0, 0, 1), (1, 0, 0) has the normal (0, 1, 0). Face (0, 3, 1)
    // has the normal (1, 0, 0). A 0x4160 chunk and a 0x4150 chunk after the group are extra chunks
    // read along with the object.
    const Chunk pair = object(
        "Pair", {vertexList({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}),
                 coordinates({{0.25f, 0.75f}, {0.5f, 0.5f}, {1, 0}, {0, 1}}),
                 {0x4160, Bytes(48, 0), {}},
                 faceList({{{0, 1, 2}}, {{0, 3, 1}}}, {materialGroup("Red"), {0x4150, Data().u32(1).u32(1).b, {}}})});
    // The coordinates come after the face list. The test expects every corner of this object to
    // get u 0 and v 1, not the file's 0.5, 0.5.
    const Chunk single = object("Single", {vertexList({{5, 0, 0}, {5, 0, 1}, {6, 0, 0}}),
                                           faceList({{{0, 1, 2}}}, {materialGroup("Missing")}),
                                           coordinates({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}})});
    // The light sits inside the "Lamp" object, which has no 0x4100 triangle chunk, and the tests
    // count only two groups.
    const Chunk light{0x4600, Data().f32(1).f32(2).f32(3).b, {{0x0010, Data().f32(1).f32(1).f32(1).b, {}}}};
    // The 0x3D3E and 0x0100 chunks and the keyframer are not part of the mesh. They lie between
    // the chunks the tests read, and the load still gives the expected groups.
    const Chunk editor{0x3D3D,
                       {},
                       {{0x3D3E, Data().u32(3).b, {}},
                        {0x0100, Data().f32(1).b, {}},
                        red,
                        pair,
                        {0x4000, Data().str("Lamp").b, {light}},
                        single}};
    const Chunk keyframer{0xB000, {}, {{0xB00A, Data().u16(5).str("x").u16(100).b, {}}}};
    return encode({0x4D4D, {}, {{0x0002, Data().u32(3).b, {}}, editor, keyframer}});
}

class Mesh3DSTest : public ModelTest {
protected:
    // The model is written under models/, so a map named "tex.bmp" is looked for in models/. The
    // returned name is relative.
    std::string saveModel(const Bytes& bytes)
    {
        std::filesystem::create_directories(file("models"));
        writeBytes(file("models/two.3ds"), bytes);
        return "models/two.3ds";
    }

    static const NormalVertex& vertex(const Mesh8& m, int32_t n) { return m.record().Geometry.Vertices.at(size_t(n)); }
};

TEST_F(Mesh3DSTest, EachTriangleObjectBecomesAGroupOfThreeVerticesPerFace)
{
    std::string name = saveModel(twoObjects());
    writeBmp("models/tex.bmp");
    Mesh8 mesh = createMeshInTable("two");
    Mesh3DS::Load3DsMesh(name, mesh, false);
    const MeshGeometry& g = mesh.record().Geometry;
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
    ASSERT_EQ(g.GroupCount, 2);
    // Group 1 covers the 6 corners of "Pair". Group 2 starts right after it, at 6, with the 3
    // corners of "Single".
    EXPECT_EQ(g.Groups[1].First, 0);
    EXPECT_EQ(g.Groups[1].Count, 6);
    EXPECT_EQ(g.Groups[2].First, 6);
    EXPECT_EQ(g.Groups[2].Count, 3);
    ASSERT_EQ(g.VertexCount, 9);
    // Face 0 is corners 0, 1, 2; corner 0 and 1 are shared, so their normal is the mean of two unit normals.
    const NormalVertex& shared = vertex(mesh, 0);
    // Corner 0 is in both faces, so its normal is ((0, 1, 0) + (1, 0, 0)) / 2 = (0.5, 0.5, 0).
    expectVector({shared.nx, shared.ny, shared.nz}, 0.5f, 0.5f, 0);
    expectVector({vertex(mesh, 2).nx, vertex(mesh, 2).ny, vertex(mesh, 2).nz}, 0, 1, 0);
    expectVector({vertex(mesh, 4).nx, vertex(mesh, 4).ny, vertex(mesh, 4).nz}, 1, 0, 0);
    // Vertex 0's file coordinates (0.25, 0.75) give v = 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(shared.u, 0.25f);
    EXPECT_FLOAT_EQ(shared.v, 0.25f);
    EXPECT_EQ(g.colorVertices().at(0).diffuse, -1);
    // The second object's normals depend on its own face only; its coordinates came after its faces.
    for (int32_t n = 6; n < 9; ++n) {
        // The face of "Single" has the same winding over the same axes as face 0 of "Pair", so
        // each of its corners gets (0, 1, 0).
        expectVector({vertex(mesh, n).nx, vertex(mesh, n).ny, vertex(mesh, n).nz}, 0, 1, 0);
        EXPECT_FLOAT_EQ(vertex(mesh, n).u, 0);
        EXPECT_FLOAT_EQ(vertex(mesh, n).v, 1);
    }
    EXPECT_TRUE(logged("Loading 3DS mesh : models/two.3ds..."));
    EXPECT_TRUE(logged("End of 3DS Loading."));
}

TEST_F(Mesh3DSTest, AMaterialGroupGivesTheGroupTheMaterialAndTheMapFoundBesideTheFile)
{
    std::string name = saveModel(twoObjects());
    writeBmp("models/tex.bmp");
    Mesh8 mesh = createMeshInTable("two");
    const int16_t before = materialCount();
    Mesh3DS::Load3DsMesh(name, mesh);
    // Only one material chunk is in the file, so the table grows by one.
    EXPECT_EQ(materialCount(), before + 1);
    const FaceGroup& pair = mesh.record().Geometry.Groups.at(1);
    ASSERT_GT(pair.TextureSlot, 0);
    // The map's name is joined to the model's folder.
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(pair.TextureSlot)).Name, "models/tex.bmp");
    ASSERT_EQ(pair.MaterialSlot, before + 1);
    const gfx::Material& m = material(pair.MaterialSlot);
    EXPECT_FLOAT_EQ(m.Ambient.r, 1);
    EXPECT_FLOAT_EQ(m.Ambient.b, 0);
    EXPECT_FLOAT_EQ(m.Ambient.a, 1);
    EXPECT_FLOAT_EQ(m.Diffuse.r, 1); // white whatever the file says; its float colour changes nothing
    EXPECT_FLOAT_EQ(m.Diffuse.g, 1);
    EXPECT_FLOAT_EQ(m.Specular.b, 1);
    EXPECT_FLOAT_EQ(m.Specular.r, 0);
    EXPECT_FLOAT_EQ(m.Emissive.a, 0);
    const FaceGroup& single = mesh.record().Geometry.Groups.at(2);
    EXPECT_EQ(single.TextureSlot, 0);
    // "Missing" names no material, so the group has neither a material nor a texture.
    EXPECT_EQ(single.MaterialSlot, 0);
}

TEST_F(Mesh3DSTest, ConvertAxisMirrorsPositionsAndNormalsInX)
{
    std::string name = saveModel(twoObjects());
    Mesh8 plain = createMeshInTable("plain");
    Mesh8 mirrored = createMeshInTable("mirrored");
    Mesh3DS::Load3DsMesh(name, plain, false);
    Mesh3DS::Load3DsMesh(name, mirrored, true);
    ASSERT_EQ(plain.record().Geometry.VertexCount, mirrored.record().Geometry.VertexCount);
    for (int32_t n = 0; n < plain.record().Geometry.VertexCount; ++n) {
        const NormalVertex& a = vertex(plain, n);
        const NormalVertex& b = vertex(mirrored, n);
        expectVector({b.x, b.y, b.z}, -a.x, a.y, a.z);
        expectVector({b.nx, b.ny, b.nz}, -a.nx, a.ny, a.nz);
    }
    // Checks the mirrored (0.5, 0.5, 0) normal of the shared corner directly, not just against the
    // plain load.
    expectVector({vertex(mirrored, 0).nx, vertex(mirrored, 0).ny, vertex(mirrored, 0).nz}, -0.5f, 0.5f, 0);
}

TEST_F(Mesh3DSTest, MalformedFilesEndWithAnErrorAndNeverHang)
{
    // Wraps editor chunks in the 0x4D4D main chunk and the 0x3D3D editor chunk.
    const auto main = [](std::vector<Chunk> editor) { return encode({0x4D4D, {}, {{0x3D3D, {}, std::move(editor)}}}); };
    // Overwrites the four length bytes that follow a chunk's 2-byte id at offset `at`, low byte
    // first.
    const auto withLength = [](Bytes b, size_t at, uint32_t length) {
        for (size_t k = 0; k < 4; ++k)
            b.at(at + 2 + k) = uint8_t(length >> (8 * k));
        return b;
    };
    const Bytes good = twoObjects();
    // The object name 'a', 'b' has no terminating 0 before the chunk ends.
    Bytes noNul = encode({0x4D4D, {}, {{0x4000, Bytes{'a', 'b'}, {}}}});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Offset 0 is the main chunk's header. Offset 6 is the header of its first child, the 0x0002
    // chunk, whose length 5 is shorter than the 6 header bytes.
    const std::vector<Case> cases = {
        {"zero-length chunk", withLength(good, 0, 0)},
        {"chunk shorter than its header", withLength(good, 6, 5)},
        {"zero-length unknown chunk", withLength(encode({0x1234, {}, {}}), 0, 0)},
        {"vertex count past the chunk", main({object("o", {{0x4110, Data().u16(1000).f32(1).f32(2).f32(3).b, {}}})})},
        {"face count past the chunk",
         main({object("o", {vertexList({{0, 0, 0}}), {0x4120, Data().u16(60000).b, {}}})})},
        {"face naming a missing vertex",
         main({object("o", {vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), faceList({{{0, 1, 9}}})})})},
        {"coordinates shorter than the vertices",
         main({object(
             "o", {vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), coordinates({{0, 0}}), faceList({{{0, 1, 2}}})})})},
        {"material name before a material", main({{0xA000, Data().str("Red").b, {}}})},
        {"colour before a material", main({colour(0xA010, 1, 2, 3)})},
        {"map file before a material", main({{0xA300, Data().str("x.bmp").b, {}}})},
        {"name without NUL", noNul},
        {"colour cut short", main({{0xAFFF, {}, {{0x0011, {1, 2}, {}}}}})},
    };
    for (const Case& c : cases) {
        writeBytes(file("bad.3ds"), c.bytes);
        std::string name = "bad.3ds";
        Mesh8 mesh = createMeshInTable("bad");
        // Any of these files must end with a nonzero error code, not run forever or load quietly.
        EXPECT_NE(errorCode([&] { Mesh3DS::Load3DsMesh(name, mesh); }), 0) << c.what;
    }
}

TEST_F(Mesh3DSTest, CutShortOrOversizedEndsAreNoError)
{
    const Bytes good = twoObjects();
    // Appends an unknown chunk and then overwrites its length with 0xFFFFFFFF.
    Bytes huge = good;
    const Bytes unknown = encode({0x7777, Bytes(4, 1), {}});
    huge.insert(huge.end(), unknown.begin(), unknown.end());
    for (size_t k = 0; k < 4; ++k)
        huge.at(good.size() + 2 + k) = 0xFF; // a length far past the end
    Bytes tail = good;
    // Three trailing bytes, fewer than a chunk header needs.
    tail.insert(tail.end(), {0x11, 0x00, 0x03});
    for (const Bytes& bytes : {huge, tail, Bytes{}}) {
        writeBytes(file("edge.3ds"), bytes);
        std::string name = "edge.3ds";
        Mesh8 mesh = createMeshInTable("edge");
        EXPECT_EQ(errorCode([&] { Mesh3DS::Load3DsMesh(name, mesh); }), 0);
        // The damaged tails leave the nine vertices of the good part in place. The empty file
        // gives none.
        EXPECT_EQ(mesh.record().Geometry.VertexCount, bytes.empty() ? 0 : 9);
    }
}

TEST_F(Mesh3DSTest, AMissingFileIsLoggedAndReportedInDebugMode)
{
    std::string name = "absent.3ds";
    Mesh8 mesh = createMeshInTable("none");
    // A missing file raises no error, only the log lines.
    EXPECT_EQ(errorCode([&] { Mesh3DS::Load3DsMesh(name, mesh); }), 0);
    EXPECT_TRUE(logged("MESH MANAGER : Can't find the 3DS file : absent.3ds. "));
    EXPECT_TRUE(logged("End of 3DS Loading."));
    int32_t number = 0;
    std::string description;
    // With debug mode on, the hook receives report number 9 and the description text on the second
    // load.
    engineState().core.DebugMode = 1;
    engineState().core.ReportError = [&](const std::string&, const std::string& d, int32_t n) {
        description = d;
        number = n;
    };
    Mesh3DS::Load3DsMesh(name, mesh);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(description, "Can't find the 3DS file :absent.3ds. \r\nTODO : Check the file path and the filename.");
}

TEST_F(Mesh3DSTest, TheAssimpFilesLoadOrFailCleanly)
{
    for (const char* model : {"CameraRollAnim.3ds", "CameraRollAnimWithChildObject.3ds", "TargetCameraAnim.3ds",
                              "fels.3ds", "test1.3ds", "RotatingCube.3DS", "cube_with_diffuse_texture.3DS",
                              "cube_with_specular_texture.3DS", "cubes_with_alpha.3DS", "testFormatDetection"}) {
        std::string name = qxtest::sampleFile(std::string("assimp/models/3DS/") + model);
        if (name.empty()) continue;
        Mesh8 mesh = createMeshInTable(model);
        try {
            Mesh3DS::Load3DsMesh(name, mesh);
        } catch (const Error& e) {
            ADD_FAILURE() << model << ": " << e.what();
            continue;
        }
        const MeshGeometry& g = mesh.record().Geometry;
        // Sums the corners of all groups. They must form whole triangles and never exceed the
        // vertices made.
        int64_t grouped = 0;
        for (int16_t n = 1; n <= g.GroupCount; ++n)
            grouped += g.Groups.at(size_t(n)).Count;
        EXPECT_EQ(grouped % 3, 0) << model;
        EXPECT_LE(grouped, g.VertexCount) << model;
    }
    // The empty sample must load with no error and no vertices.
    std::string empty = qxtest::sampleFile("assimp/models/invalid/empty.3ds");
    Mesh8 mesh = createMeshInTable("empty");
    EXPECT_EQ(errorCode([&] { Mesh3DS::Load3DsMesh(empty, mesh); }), 0);
    EXPECT_EQ(mesh.record().Geometry.VertexCount, 0);
}

TEST_F(Mesh3DSTest, TheRealCubeHasTwelveFacesAndItsTexture)
{
    std::string name = qxtest::sampleFile("assimp/models/3DS/cube_with_diffuse_texture.3DS");
    if (name.empty()) return;
    Mesh8 mesh = createMeshInTable("cube");
    Mesh3DS::Load3DsMesh(name, mesh);
    const MeshGeometry& g = mesh.record().Geometry;
    ASSERT_GE(g.GroupCount, 1);
    // 12 faces of three corners give 36.
    EXPECT_EQ(g.Groups[1].Count, 36);
}

// One material per map name, nothing else.
Bytes chunkMaterialsNaming(const std::vector<std::string>& maps)
{
    // The materials are named M0, M1 and so on, one per map, each with only a name and a map.
    Chunk editor{0x3D3D, {}, {}};
    for (size_t i = 0; i < maps.size(); ++i)
        editor.children.push_back({0xAFFF, {}, {{0xA000, Data().str("M" + std::to_string(i)).b, {}},
                                                {0xA200, {}, {{0xA300, Data().str(maps[i]).b, {}}}}}});
    return encode({0x4D4D, {}, {editor}});
}

TEST_F(Mesh3DSTest, MapsNamingOneImageLoadOneTextureAndNothingOutsideTheirFolders)
{
    // The image beside the model under six spellings; a name leading out, a missing one, each named thrice.
    std::filesystem::create_directories(file("models/tex"));
    writeBmp("models/tex/skin.bmp");
    writeBmp("outside.bmp");
    // One image spelled six ways. Each spelling must reach the same file.
    std::vector<std::string> maps = qxtest::spellingsOf("tex", "skin.bmp");
    // The outside and missing names each appear three times, yet each is logged once.
    for (int i = 0; i < 3; ++i) maps.insert(maps.end(), {"../outside.bmp", "missing.bmp"});
    std::string name = saveModel(chunkMaterialsNaming(maps));
    Mesh8 mesh = createMeshInTable("named");
    Mesh3DS::Load3DsMesh(name, mesh);
    // However many names reach it, the image loads into one texture and one device texture.
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    EXPECT_EQ(engineState().scene.TextureTable.at(1).Name, "models/tex/skin.bmp");
    EXPECT_EQ(logLines("FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(logLines("TEXTURE FACTORY : ERROR models/missing.bmp texture NOT FOUND ! "), 1);
}

TEST_F(Mesh3DSTest, MapsWithoutAnExtensionOrWithOneNamingNoFileFindTheImageOfAnotherKind)
{
    std::filesystem::create_directories(file("models/tex"));
    // Only images of another extension exist. "tex/skin" and "tex/body.tga" must find them, and
    // "missing" is logged once.
    writeBmp("models/tex/skin.png");
    writeBmp("models/tex/body.jpg");
    std::vector<std::string> maps{"tex/skin", "tex/body.tga", "missing"};
    std::string name = saveModel(chunkMaterialsNaming(maps));
    Mesh8 mesh = createMeshInTable("named");
    Mesh3DS::Load3DsMesh(name, mesh);
    EXPECT_EQ(qxtest::texturesInUse(), 2);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 2u);
    EXPECT_EQ(logLines("TEXTURE FACTORY : ERROR models/missing texture NOT FOUND ! "), 1);
}

} // namespace
