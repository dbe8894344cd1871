// Mesh3DG.Make3DMesh: one mesh per sector, one group per face in kind order, sector textures and settings.
#include "SectorTestSupport.h"

#include "engine/formats/Mesh3DG.h"
#include "engine/mesh/MeshTestSupport.h"
#include "tests/support/NamedFiles.h"

#include <algorithm>
#include <filesystem>

using namespace qx;
using namespace sectortest;

namespace {

class Mesh3DGBuildTest : public FormatsTest {
protected:
    void SetUp() override
    {
        FormatsTest::SetUp();
        for (const char* name : {"wall.bmp", "floor.bmp", "ceil.bmp", "tri.bmp", "obl.bmp", "sec.bmp"})
            writeBmp(name, 16, 16, 0x808080);
    }

    // A new mesh starts with an empty group 1, so face n is group n + 1.
    static const FaceGroup& group(const Mesh8& m, int face) { return m.record().Geometry.Groups.at(size_t(face + 1)); }
    static int faces(const Mesh8& m) { return m.GetGroupsNumber() - 1; }
    static int16_t slotOf(const char* name) { return textureSlotByName(name); }

    // The vertex of the group at that position, or a failure.
    static NormalVertex vertexAt(const Mesh8& m, int g, float x, float y, float z)
    {
        const MeshGeometry& geo = m.record().Geometry;
        const FaceGroup& fg = group(m, g);
        for (int32_t j = 0; j < fg.Count; ++j) {
            const NormalVertex& v = geo.Vertices.at(size_t(fg.First + j));
            if (v.x == x && v.y == y && v.z == z) return v;
        }
        ADD_FAILURE() << "no vertex at " << x << ", " << y << ", " << z;
        return {};
    }
};

// The level's sector 10 has the sector texture and additive blending, sector 20 is plain, sector 99 has
// no record.
void writeLevel(const std::string& path, int32_t envMapCount) { qxotest::writeFileBytes(path, levelFile(envMapCount)); }

TEST_F(Mesh3DGBuildTest, EachSectorGetsItsMeshGroupsAndSettings)
{
    writeLevel(file("level.3dg"), 0);
    Mesh3DG b;
    b.OpenFromFile("level.3dg");
    b.Make3DMesh();
    ASSERT_EQ(b.sectorMeshCount(), 2);
    ASSERT_EQ(b.sectorMeshes().size(), 3u);
    const Mesh8 none = b.sectorMeshes()[0], s10 = b.sectorMeshes()[1], s20 = b.sectorMeshes()[2];

    // Sector 20: wall, ceiling, oblique, one group each in kind order, each with its own texture.
    ASSERT_EQ(faces(s20), 3);
    EXPECT_EQ(group(s20, 1).TextureSlot, slotOf("wall.bmp"));
    EXPECT_EQ(group(s20, 2).TextureSlot, slotOf("ceil.bmp"));
    EXPECT_EQ(group(s20, 3).TextureSlot, slotOf("obl.bmp"));
    EXPECT_EQ(group(s20, 1).Count, 4);
    EXPECT_EQ(group(s20, 3).Count, 4);
    EXPECT_EQ(group(s20, 1).Blending, 0);
    // The wall's corners carry TexU(k) x TileW, TexV(k) x TileH with k = 0, 2, 1, 3.
    const NormalVertex foot1 = vertexAt(s20, 1, 0, 0, 0), top1 = vertexAt(s20, 1, 0, 32, 0);
    const NormalVertex foot2 = vertexAt(s20, 1, 64, 8, 0), top2 = vertexAt(s20, 1, 64, 56, 0);
    EXPECT_FLOAT_EQ(foot1.u, 0.1f * 2);
    EXPECT_FLOAT_EQ(top1.u, 0.3f * 2);
    EXPECT_FLOAT_EQ(foot2.u, 0.2f * 2);
    EXPECT_FLOAT_EQ(top2.v, 0.8f * 3);

    // Sector 10: its floor is built bare, then takes the sector texture and additive blending.
    ASSERT_EQ(faces(s10), 1);
    EXPECT_EQ(group(s10, 1).TextureSlot, slotOf("sec.bmp"));
    EXPECT_EQ(group(s10, 1).Blending, 2);
    qxtest::expectVector(s10.GetPosition(), 5, 6, 7);
    EXPECT_EQ(slotOf("floor.bmp"), 0); // never asked for

    // The triangle of a sector without a record goes to mesh 0, which gets no sector settings.
    ASSERT_EQ(faces(none), 1);
    EXPECT_EQ(group(none, 1).TextureSlot, slotOf("tri.bmp"));
    EXPECT_EQ(group(none, 1).Count, 3);
    qxtest::expectVector(none.GetPosition(), 0, 0, 0);

    EXPECT_EQ(b.Get3DGMeshIndex(0), none.GetIndex());
    EXPECT_EQ(b.Get3DGMeshIndex(2), s20.GetIndex());
    EXPECT_EQ(errorCode([&] { (void)b.Get3DGMeshIndex(3); }), QX_ERR_SUBSCRIPT);
    EXPECT_EQ(logLinesEndingWith("Start making 3DG meshes"), 1);
    EXPECT_EQ(logLinesEndingWith("3DG mesh created"), 1);
    EXPECT_EQ(log().find("Error while loading 3dg file"), std::string::npos);
    EXPECT_EQ(log().find("Creating SphereMapping"), std::string::npos);
}

TEST_F(Mesh3DGBuildTest, ASecondBuildMakesANewSetAndTheEnvironmentStepIsLogged)
{
    writeLevel(file("level.3dg"), 1);
    Mesh3DG b;
    b.OpenFromFile("level.3dg");
    b.Make3DMesh();
    const int32_t first = b.Get3DGMeshIndex(1);
    const int16_t meshes = engineState().mesh.MeshCount;
    b.Make3DMesh();
    EXPECT_NE(b.Get3DGMeshIndex(1), first);
    EXPECT_EQ(engineState().mesh.MeshCount, meshes + 3); // the first set stays in the scene
    EXPECT_EQ(logLinesEndingWith("3DG : Creating SphereMapping skipped, no environment render surface"), 2);
    b.ComputeSphere();
    EXPECT_NE(b.sectorMeshes()[2].record().Geometry.SphereValid, 0);
}

TEST_F(Mesh3DGBuildTest, WithoutSectorRecordsEveryFaceGoesToMeshZero)
{
    Mesh3DG b;
    b.ClearAll();
    b.AddWall(0, 64, 32, 32, 0, 0, 1, 1, 0, "wall.bmp", 4, 0, 0);
    b.AddFloor(0, 0, 64, 0, 1, 1, 0, "floor.bmp", 5, 64);
    b.AddCeiling(0, 0, 64, 64, 1, 1, 0, "ceil.bmp", 6, 64);
    b.Make3DMesh();
    ASSERT_EQ(b.sectorMeshes().size(), 1u);
    const Mesh8 m = b.sectorMeshes()[0];
    ASSERT_EQ(faces(m), 3);
    EXPECT_EQ(group(m, 1).TextureSlot, slotOf("wall.bmp"));
    EXPECT_EQ(group(m, 2).TextureSlot, slotOf("floor.bmp"));
    EXPECT_EQ(group(m, 3).TextureSlot, slotOf("ceil.bmp"));
    // A wall added through the class has all TexU and TexV 0.
    const MeshGeometry& g = m.record().Geometry;
    for (int32_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(g.Vertices.at(size_t(group(m, 1).First + j)).u, 0);
    EXPECT_EQ(log().find("Error while loading 3dg file"), std::string::npos);
}

TEST_F(Mesh3DGBuildTest, WithNeverSizedSectorsEachFaceLogsAndIsBuiltTextured)
{
    Mesh3DG b;
    b.AddWall(0, 64, 32, 32, 0, 0, 1, 1, 0, "wall.bmp", 4, 0, 0);
    b.AddTriangle(0, 10, 0, 0, 0, 10, 0, 0, 10, 1, 1, 0, "tri.bmp", 4);
    b.Make3DMesh();
    const Mesh8 m = b.sectorMeshes().at(0);
    ASSERT_EQ(faces(m), 2);
    EXPECT_EQ(group(m, 1).TextureSlot, slotOf("wall.bmp"));
    EXPECT_EQ(group(m, 2).TextureSlot, slotOf("tri.bmp"));
    const std::string prefix = "Error while loading 3dg file, engine will return to next line: ";
    EXPECT_EQ(logLinesEndingWith(prefix + "Creating Walls"), 1);
    EXPECT_EQ(logLinesEndingWith(prefix + "Creating Triangles"), 1);
}

TEST_F(Mesh3DGBuildTest, TexturesAreAskedForOncePerName)
{
    qxtest::settle({file("wall.bmp")}); // its texture is shared by the later names' loads
    Mesh3DG b;
    const Texture8 wall = b.AddOrGetTexture("wall.bmp");
    EXPECT_EQ(wall.Slot, slotOf("wall.bmp"));
    EXPECT_EQ(b.AddOrGetTexture("wall.bmp").Slot, wall.Slot);
    EXPECT_EQ(b.AddOrGetTexture("WALL.BMP").Slot, wall.Slot); // loaded again, found without regard to case
    EXPECT_EQ(b.AddOrGetTexture("missing.bmp").Slot, 0);
    EXPECT_EQ(b.AddOrGetTexture("missing.bmp").Slot, 0);
    EXPECT_EQ(b.AddOrGetTexture("").Slot, 0); // entry 0 is the empty name
    const std::vector<std::string> expected = {"", "wall.bmp", "WALL.BMP", "missing.bmp"};
    EXPECT_EQ(b.loadedTextureNames(), expected);
    EXPECT_EQ(log().find("Error loading 3dg texture:"), std::string::npos);
}

TEST_F(Mesh3DGBuildTest, FacesNamingOneImageShareOneTextureAndNothingOutsideTheFolderIsOpened)
{
    // A sector file whose walls name tex/skin.bmp under six spellings, a name leading out and a missing one.
    std::filesystem::create_directories(file("tex"));
    writeBmp("tex/skin.bmp", 4, 2, 0x808080);
    std::vector<std::string> names = qxtest::spellingsOf("tex", "skin.bmp");
    for (int i = 0; i < 3; ++i) names.insert(names.end(), {"../outside.bmp", "missing.bmp", "MISSING.BMP"});
    Mesh3DG writer;
    for (const std::string& name : names) writer.AddWall(0, 64, 32, 32, 0, 0, 1, 1, 0, name, 99, 0, 0);
    writer.SaveToFile(file("named.3dg"));
    Mesh3DG b;
    b.OpenFromFile("named.3dg");
    b.Make3DMesh();
    EXPECT_EQ(qxtest::texturesInUse(), 1);
    EXPECT_EQ(qxtest::deviceTexturesMade(), 1u);
    const Mesh8 walls = b.sectorMeshes().at(0);
    ASSERT_EQ(faces(walls), int(names.size()));
    for (size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(group(walls, int(k) + 1).TextureSlot, k < 6 ? 1 : 0) << names[k];
    EXPECT_EQ(logLinesEndingWith("FILE NAMES : ../outside.bmp leads outside the load's folders; not opened"), 1);
    EXPECT_EQ(logLinesEndingWith("TEXTURE FACTORY : ERROR missing.bmp texture NOT FOUND ! "), 1);
    EXPECT_EQ(logLinesEndingWith("TEXTURE FACTORY : ERROR MISSING.BMP texture NOT FOUND ! "), 1);
}

} // namespace
