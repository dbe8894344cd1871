// Tests of the native model reader: fixtures from the test writer, section order, the load switches,
// malformed files and the missing file.
#include "ModelTestSupport.h"

#include "engine/formats/ModelQXM.h"
#include "engine/mesh/DxBuffer.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshTypes.h"
#include "tests/support/NamedFiles.h"
#include "tests/support/QxmWriter.h"

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace qx;
using namespace qxotest;
using qxtest::QxmModel;
using qxtest::QxmOrder;
using qxtest::QxmOverride;

namespace {

// Adds a fixed model and helpers to ModelTest. Each test writes its file into the test's folder
// and loads it into a fresh mesh slot.
class ModelQXMTest : public ModelTest {
protected:
    // Five vertices fanned into three faces: faces 0 and 1 are group "Body" with material 0, face 2 group
    // "Bare" without one. The file's normals are deliberately wrong.
    static QxmModel fan()
    {
        QxmModel m;
        const float pos[5][3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}, {10, 0, -10}};
        for (const auto& p : pos)
            m.vertices.push_back({p[0], p[1], p[2], 5, 5, 5, p[0] / 10, p[2] / 10});
        // Three faces sharing vertex 0, all in the plane y = 0.
        m.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4};
        // Each group is material, first face, end face and name, with the end not included: "Body"
        // covers faces 0 and 1, and "Bare" covers face 2. A material of -1 means none.
        m.groups = {{0, 0, 2, "Body"}, {-1, 2, 3, "Bare"}};
        qxtest::QxmMaterial skin;
        skin.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
        skin.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
        skin.specular = {0.9f, 1.0f, 0.25f, 0.5f};
        skin.emissive = {0.125f, 0.375f, 0.625f, 0.875f};
        // The padding is absent from the name the first test expects in the texture table, so the
        // loader must trim it.
        skin.texture = "  skin.bmp ";
        // The second material is used by no group, yet the tests expect it to be created too,
        // which gives the count of two new materials.
        m.materials = {skin, qxtest::QxmMaterial{}};
        return m;
    }

    std::string save(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        writeBytes(file(name), bytes);
        return file(name);
    }

    // Lists one code per corner of each face in the subset, in stored order, as x * 100 + (z +
    // 10). For example, (10, 0, -10) gives 1000 and (0, 0, 10) gives 20. The code is distinct for
    // each fan vertex, and its size is three times the face count.
    static std::vector<uint32_t> facesOfSubset(const DxMesh& dx, uint32_t subset)
    {
        std::vector<uint32_t> corners;
        const std::vector<uint32_t> indices = dx.indexList();
        const std::span<const uint32_t> attributes = dx.attributeData();
        for (size_t f = 0; f < attributes.size(); ++f) {
            if (attributes[f] != subset) continue;
            for (size_t k = 0; k < 3; ++k) {
                const QX_VECTOR3 p = dx.position(int32_t(indices[f * 3 + k]));
                corners.push_back(uint32_t(p.x) * 100 + uint32_t(p.z + 10));
            }
        }
        return corners;
    }
};

TEST_F(ModelQXMTest, AFileBecomesAnOptimisedMeshWithOneSubsetPerGroup)
{
    writeBmp("skin.bmp");
    std::string name = save("fan.qxm", qxtest::writeQxm(fan()));
    const Mesh8 mesh = createMeshInTable("fan");
    const int16_t materialsBefore = materialCount();
    // With both switches left out, the checks below find a texture slot and a material slot set.
    ModelQXM::LoadQXModel(name, mesh);

    const MeshRecord& rec = mesh.record();
    const MeshGeometry& g = rec.Geometry;
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
    // 274 is 0x112, the same number the optimised mesh reports as its FVF below.
    EXPECT_EQ(g.VertexType, 274);
    EXPECT_EQ(g.VertexCount, 5);
    EXPECT_EQ(g.Optimized, -1);
    ASSERT_EQ(g.GroupCount, 2);
    // Groups holds one more entry than GroupCount; the groups sit at slots 1 and 2.
    ASSERT_EQ(g.Groups.size(), 3u);
    EXPECT_EQ(g.Groups[1].Count, 6);
    EXPECT_EQ(g.Groups[2].Count, 3);
    EXPECT_EQ(g.Groups[1].GroupName, "Body");
    EXPECT_EQ(g.Groups[2].GroupName, "Bare");
    EXPECT_GT(g.Groups[1].TextureSlot, 0);
    EXPECT_EQ(engineState().scene.TextureTable.at(size_t(g.Groups[1].TextureSlot)).Name, "skin.bmp");
    EXPECT_EQ(g.Groups[2].TextureSlot, 0);
    // "Bare" gets neither slot, yet the count below still rises by two.
    EXPECT_EQ(g.Groups[2].MaterialSlot, 0);
    ASSERT_EQ(materialCount(), materialsBefore + 2);
    const gfx::Material& m = material(g.Groups[1].MaterialSlot);
    EXPECT_FLOAT_EQ(m.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(m.Diffuse.a, 0.8f);
    EXPECT_FLOAT_EQ(m.Specular.b, 0.25f);
    EXPECT_FLOAT_EQ(m.Emissive.r, 0.125f);
    // The loaded corners live only in the optimised mesh, not in the geometry record.
    EXPECT_TRUE(g.Vertices.empty());

    ASSERT_TRUE(rec.OptimizedMesh);
    const DxMesh& dx = *rec.OptimizedMesh;
    EXPECT_EQ(dx.GetNumFaces(), 3);
    EXPECT_EQ(dx.GetFVF(), 0x112u);
    EXPECT_EQ(facesOfSubset(dx, 0).size(), 6u);
    EXPECT_EQ(facesOfSubset(dx, 1).size(), 3u);
    ASSERT_TRUE(rec.AdjacencyBuffer);
    // 36 bytes are 3 faces times 3 edges times a 4-byte neighbour entry.
    EXPECT_EQ(rec.AdjacencyBuffer->GetBufferSize(), 36u);
    // The normals are computed: the flat fan faces straight up or down, never the file's (5, 5, 5).
    for (int32_t v = 0; v < dx.GetNumVertices(); ++v) {
        float n[3];
        // The normal starts at byte 12, right after the three position floats.
        std::memcpy(n, dx.vertexData().data() + size_t(v) * 32 + 12, sizeof n);
        // A face in the plane y = 0 has a normal of ±(0, 1, 0); fabs allows either winding.
        EXPECT_NEAR(std::fabs(n[1]), 1.0f, 1e-5f) << v;
        EXPECT_NEAR(n[0], 0.0f, 1e-5f) << v;
    }
}

TEST_F(ModelQXMTest, TheLoadedMeshDrawsEachGroupAsItsSubset)
{
    // This replaces the device set in SetUp so the test keeps a pointer from which to read the
    // recorded calls.
    auto device = std::make_shared<gfx::RecordingDevice>();
    engineState().device.Device3D = device;
    std::string name = save("fan.qxm", qxtest::writeQxm(fan()));
    Mesh8 mesh = createMeshInTable("fan");
    // Both switches off keep image files out of the draw.
    ModelQXM::LoadQXModel(name, mesh, false, false);
    // Drops the calls made while loading, so only the render's draws are counted.
    device->clearCalls();
    mesh.Render();
    const std::vector<std::string> draws = device->callsStartingWith("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Triangle lists of two faces (group "Body") and one face (group "Bare"), in group order.
    EXPECT_NE(draws[0].find(", 2)"), std::string::npos) << draws[0];
    // The trailing number is the face count of each draw: 2 for "Body" and 1 for "Bare".
    EXPECT_NE(draws[1].find(", 1)"), std::string::npos) << draws[1];
    // rfind at position 0 checks that the call text starts with this prefix.
    EXPECT_EQ(draws[0].rfind("DrawIndexedPrimitive(4,", 0), 0u) << draws[0];
}

TEST_F(ModelQXMTest, SectionsInReverseOrderGiveTheSameGroups)
{
    std::string inOrder = save("order.qxm", qxtest::writeQxm(fan()));
    std::string reversed = save("reversed.qxm", qxtest::writeQxm(fan(), QxmOrder::Reversed));
    // Guards that the reversed layout really gives different bytes; otherwise equal groups would
    // prove nothing.
    ASSERT_NE(qxotest::QxoTest::readBytes(inOrder), qxotest::QxoTest::readBytes(reversed));
    const Mesh8 a = createMeshInTable("a");
    const Mesh8 b = createMeshInTable("b");
    ModelQXM::LoadQXModel(inOrder, a, false, false);
    ModelQXM::LoadQXModel(reversed, b, false, false);
    const MeshGeometry& ga = a.record().Geometry;
    const MeshGeometry& gb = b.record().Geometry;
    ASSERT_EQ(ga.GroupCount, gb.GroupCount);
    // Group slots run from 1 to GroupCount inclusive.
    for (size_t s = 1; s <= size_t(ga.GroupCount); ++s) {
        EXPECT_EQ(ga.Groups[s].Count, gb.Groups[s].Count);
        EXPECT_EQ(ga.Groups[s].GroupName, gb.Groups[s].GroupName);
    }
    for (uint32_t subset : {0u, 1u})
        EXPECT_EQ(facesOfSubset(*a.record().OptimizedMesh, subset), facesOfSubset(*b.record().OptimizedMesh, subset));
}

TEST_F(ModelQXMTest, TheActorSectionsArePassedOver)
{
    QxmModel actor = fan();
    // Animations, bones with keys, and one bone per vertex add sections the loader must pass over.
    // Both orders must still give the fan's two groups and three faces.
    actor.animations = {{"walk", 0, 10}, {"run", 10, 20}};
    qxtest::QxmBone bone;
    bone.name = "hip";
    bone.positionKeys = {{0, {1, 2, 3}}, {10, {4, 5, 6}}};
    bone.rotationKeys = {{0, {0, 0, 0, 1}}};
    actor.bones = {bone, bone};
    actor.vertexBones = {0, 0, 1, 1, 1};
    for (QxmOrder order : {QxmOrder::Header, QxmOrder::Reversed}) {
        std::string name = save("actor.qxm", qxtest::writeQxm(actor, order));
        const Mesh8 mesh = createMeshInTable("actor");
        ModelQXM::LoadQXModel(name, mesh, false, false);
        EXPECT_EQ(mesh.record().Geometry.GroupCount, 2);
        EXPECT_EQ(mesh.record().OptimizedMesh->GetNumFaces(), 3);
    }
}

TEST_F(ModelQXMTest, TheSwitchesDecideTexturesAndMaterialsButEveryMaterialIsCreated)
{
    writeBmp("skin.bmp");
    struct Case {
        bool textures, materials;
    };
    // The case with both switches on is left to the first test.
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
        std::string name = save("fan.qxm", qxtest::writeQxm(fan()));
        const Mesh8 mesh = createMeshInTable("fan");
        const int16_t before = materialCount();
        ModelQXM::LoadQXModel(name, mesh, c.textures, c.materials);
        const FaceGroup& body = mesh.record().Geometry.Groups.at(1);
        // Both new materials are created in every case, whatever the switches say.
        EXPECT_EQ(materialCount(), before + 2);
        EXPECT_EQ(body.TextureSlot > 0, c.textures);
        EXPECT_EQ(body.MaterialSlot > 0, c.materials);
        // Without LoadMaterial the new material keeps the colours it was created with.
        EXPECT_EQ(material(int16_t(before + 1)).Ambient.g == 0.2f, c.materials);
    }
}

TEST_F(ModelQXMTest, AnIndexCountThatIsNoMultipleOfThreeLoadsTheWholeFaces)
{
    // One or two extra indices make 10 or 11; only the three whole faces are kept, with one
    // attribute each.
    for (uint16_t extra : {1, 2}) {
        QxmModel m = fan();
        for (uint16_t k = 0; k < extra; ++k)
            m.indices.push_back(1);
        std::string name = save("odd.qxm", qxtest::writeQxm(m));
        const Mesh8 mesh = createMeshInTable("odd");
        ModelQXM::LoadQXModel(name, mesh, false, false);
        EXPECT_EQ(mesh.record().OptimizedMesh->GetNumFaces(), 3);
        EXPECT_EQ(mesh.record().OptimizedMesh->attributeData().size(), 3u);
    }
}

TEST_F(ModelQXMTest, MalformedFilesFailBeforeTheMeshOrTheTablesChange)
{
    const auto faulty = [](auto change) {
        QxmModel m = fan();
        change(m);
        return qxtest::writeQxm(m);
    };
    const std::vector<uint8_t> good = qxtest::writeQxm(fan());
    // Overwrites four little-endian bytes at the given header offset. For example, -3 becomes FD
    // FF FF FF. The case names below tell which field each offset holds.
    const auto withHeader = [&good](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        for (size_t k = 0; k < 4; ++k)
            b[at + k] = uint8_t(uint32_t(value) >> (8 * k));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case breaks one rule of an otherwise good file. "no faces" leaves an index count of 2,
    // fewer than one whole face.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 83)},
        {"truncated materials", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"huge vertex count", withHeader(24, 0x7FFFFFFF)},
        {"negative index count", withHeader(32, -3)},
        {"huge group count", withHeader(40, 0x40000000)},
        {"huge material count", withHeader(60, 0x7FFFFFFF)},
        {"vertex offset past the end", withHeader(28, int32_t(good.size()) + 4)},
        {"negative group offset", withHeader(44, -60)},
        {"no vertices", withHeader(24, 0)},
        {"no faces", withHeader(32, 2)},
        {"index past the vertices", faulty([](QxmModel& m) { m.indices[4] = 5; })},
        {"material past the list", faulty([](QxmModel& m) { m.groups[0].material = 2; })},
        {"material below -1", faulty([](QxmModel& m) { m.groups[1].material = -2; })},
        {"group past the faces", faulty([](QxmModel& m) { m.groups[1].endFace = 4; })},
        {"group ending before it starts", faulty([](QxmModel& m) {
             // A group whose first face, 2, lies past its end, 1.
             m.groups[0] = {0, 2, 1, "Back"};
         })},
        {"negative first face", faulty([](QxmModel& m) { m.groups[0].firstFace = -1; })},
        {"texture name without NUL", faulty([](QxmModel& m) { m.materials[1].texture = std::string(40, 'x'); })},
    };
    // Every case must end with an error and leave the mesh, its group count and the material table
    // as they were, so checks run before any material is created.
    for (const Case& c : cases) {
        std::string name = save("bad.qxm", c.bytes);
        const Mesh8 mesh = createMeshInTable("bad");
        const int16_t before = materialCount();
        const int16_t groups = mesh.record().Geometry.GroupCount;
        // Any nonzero error number passes; only success fails the case.
        const int32_t code = errorCode([&] { ModelQXM::LoadQXModel(name, mesh); });
        EXPECT_NE(code, 0) << c.what;
        EXPECT_FALSE(mesh.record().OptimizedMesh) << c.what;
        EXPECT_EQ(mesh.record().Geometry.GroupCount, groups) << c.what;
        EXPECT_EQ(materialCount(), before) << c.what;
    }
}

TEST_F(ModelQXMTest, AMissingFileIsReportedInDebugModeAndFailsOtherwise)
{
    const Mesh8 mesh = createMeshInTable("none");
    std::string name = "absent.qxm";
    // Outside debug mode the missing file is both logged and raised.
    EXPECT_EQ(errorCode([&] { ModelQXM::LoadQXModel(name, mesh); }), QX_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(logged("MESH MANAGER : Can't find the QXM mesh file : absent.qxm"));

    std::string place, description;
    int32_t number = 0;
    // In debug mode the error goes to ReportError instead, with number 9 and this text, and
    // nothing is raised.
    engineState().core.DebugMode = 1;
    engineState().core.ReportError = [&](const std::string& p, const std::string& d, int32_t n) {
        place = p;
        description = d;
        number = n;
    };
    EXPECT_EQ(errorCode([&] { ModelQXM::LoadQXModel(name, mesh); }), 0);
    EXPECT_EQ(place, "MESH MANAGER");
    EXPECT_EQ(number, 9);
    EXPECT_EQ(description, "Can't find the QXM mesh file absent.qxm. File not found\r\n"
                           "TODO : Check your path to this file and check the filename");
    EXPECT_FALSE(mesh.record().OptimizedMesh);
}

TEST_F(ModelQXMTest, MaterialsNamingOneImageLoadOneTextureAndNothingOutsideTheirFolder)
{
    std::filesystem::create_directories(file("tex"));
    writeBmp("tex/skin.bmp");
    QxmModel m = fan();
    // The spellingsOf names and the three repeats of the other two names share the list; materials
    // in the file have no limit on count here.
    std::vector<std::string> maps = qxtest::spellingsOf("tex", "skin.bmp");
    for (int i = 0; i < 3; ++i) maps.insert(maps.end(), {"../outside.bmp", "missing.bmp"});
    m.materials.clear();
    for (const std::string& map : maps) {
        qxtest::QxmMaterial material;
        material.texture = map;
        m.materials.push_back(material);
    }
    std::string name = save("named.qxm", qxtest::writeQxm(m));
    ModelQXM::LoadQXModel(name, createMeshInTable("named"));
    // Every spelling must reach the one image, since only one texture may be in use and only one
    // device texture made.
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    // Each bad name comes three times, yet the log holds its line once.
    EXPECT_EQ(logLines("FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(logLines("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 1);
}

} // namespace
