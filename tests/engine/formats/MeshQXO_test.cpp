// Tests of meshes in the object container: AddMesh/LoadMesh, the single-mesh file, generated shapes.
#include "QxoTestSupport.h"

#include "engine/formats/FileQXO.h"
#include "engine/formats/MeshQXO.h"
#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTypes.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/SceneState.h"

#include <cstring>

using namespace qx;
using namespace qxotest;
using qxtest::expectVector;

namespace {

class MeshQXOTest : public QxoTest {
protected:
    // The texture table is engine state shared between tests, so the entries one test puts there
    // are cleared before the next.
    void TearDown() override
    {
        engineState().scene.TextureTable.clear();
        QxoTest::TearDown();
    }

    // Two quads as two face groups, drawn as strips, placed, flagged, with per-group values.
    static Mesh8 twoGroupMesh(const std::string& name, int16_t vertexType)
    {
        Mesh8 m = createMeshInTable(name);
        m.SetVertexType(vertexType);
        m.AddFaceFromPoint(Texture8{2}, 0, 0, 0, 0, 0, 64, 64, 0, 0, 64, 0, 64, 1, 1, false, false); // group 1
        // This face becomes group 2, as the GroupCount check and the settings on Groups[2] below
        // expect.
        m.AddFaceFromPoint(Texture8{3}, 0, 8, 0, 0, 8, 32, 32, 8, 0, 32, 8, 32, 2, 2, true, false);
        m.SetPrimitiveType(QX_TRIANGLESTRIP);
        m.SetPosition(1, 2, 3);
        m.SetRotation(10, 20, 30);
        m.ScaleMesh(2, 3, 4);
        MeshGeometry& g = m.record().Geometry;
        EXPECT_EQ(g.GroupCount, 2);
        // Non-default values in the billboard flag and the per-group fields let the round trip
        // show each of them survives.
        g.Billboard = -1;
        g.Groups[1].TextureSlot = 2;
        g.Groups[1].GroupSphereMapping = -1;
        g.Groups[2].Blending = 3;
        g.Groups[1].MaterialSlot = 4;
        g.Groups[2].LightMapSlot = 5;
        return m;
    }

    // references gates the texture, material and light-map slot checks, which only files written
    // with references are expected to keep.
    static void expectSameGeometry(const Mesh8& loaded, const Mesh8& original, bool references)
    {
        const MeshGeometry& a = loaded.record().Geometry;
        const MeshGeometry& b = original.record().Geometry;
        expectVector(a.Position, b.Position.x, b.Position.y, b.Position.z);
        expectVector(a.Rotation, b.Rotation.x, b.Rotation.y, b.Rotation.z);
        expectVector(a.Scale, b.Scale.x, b.Scale.y, b.Scale.z);
        EXPECT_EQ(a.VertexType, b.VertexType);
        EXPECT_EQ(a.PrimitiveType, b.PrimitiveType);
        EXPECT_EQ(a.Billboard, b.Billboard);
        EXPECT_EQ(a.Sprite, b.Sprite);
        ASSERT_EQ(a.VertexCount, b.VertexCount);
        if (b.VertexType == QX_COLOR_VERTEX) {
            // The arrays hold one element more than VertexCount, and the whole array, element 0
            // included, is compared byte for byte at 36 bytes per colour vertex and 40 per normal
            // vertex.
            ASSERT_EQ(a.colorVertices().size(), size_t(b.VertexCount) + 1);
            EXPECT_EQ(std::memcmp(a.colorVertices().data(), b.colorVertices().data(), a.colorVertices().size() * 36),
                      0);
        } else {
            ASSERT_EQ(a.Vertices.size(), size_t(b.VertexCount) + 1);
            EXPECT_EQ(std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * 40), 0);
        }
        ASSERT_EQ(a.GroupCount, b.GroupCount);
        for (int16_t n = 1; n <= a.GroupCount; ++n) {
            const FaceGroup& x = a.Groups[size_t(n)];
            const FaceGroup& y = b.Groups[size_t(n)];
            EXPECT_EQ(x.First, y.First) << n;
            EXPECT_EQ(x.Count, y.Count) << n;
            EXPECT_EQ(x.GroupSphereMapping, y.GroupSphereMapping) << n;
            EXPECT_EQ(x.Blending, y.Blending) << n;
            if (references) {
                EXPECT_EQ(x.TextureSlot, y.TextureSlot) << n;
                EXPECT_EQ(x.MaterialSlot, y.MaterialSlot) << n;
                // Light-map slots of zero or below count as the same empty slot.
                EXPECT_EQ(x.LightMapSlot > 0 ? x.LightMapSlot : 0, y.LightMapSlot > 0 ? y.LightMapSlot : 0) << n;
            }
        }
    }
};

TEST_F(MeshQXOTest, NormalVertexMeshRoundTripsThroughAContainer)
{
    const Mesh8 original = twoGroupMesh("Terrain block", QX_NORMAL_VERTEX);
    {
        FileQXO qxo;
        qxo.OpenQXO("one.qxo", false);
        qxo.AddMesh(original, "Saved as");
        EXPECT_EQ(lastLog(), "QXO FILE : Add mesh to QXO Saved as");
    }
    FileQXO qxo;
    qxo.OpenQXO("one.qxo");
    // Both the mesh's own name and the name given to AddMesh find the record, by a
    // case-insensitive prefix, and it comes back under the name that matched, padded with spaces
    // to 32 characters: 13 + 19 here, 8 + 24 below.
    const Mesh8 loaded = qxo.LoadMesh("terrain");
    EXPECT_EQ(loaded.record().Name, "Terrain block" + std::string(19, ' '));
    expectSameGeometry(loaded, original, false);
    EXPECT_EQ(loaded.record().Geometry.PrimitiveType, QX_TRIANGLESTRIP);

    const Mesh8 bySaveName = qxo.LoadMesh("SAVED");
    EXPECT_EQ(bySaveName.record().Name, "Saved as" + std::string(24, ' '));
    expectSameGeometry(bySaveName, original, false);
}

TEST_F(MeshQXOTest, ColorVertexMeshRoundTripsThroughASingleMeshFileWithReferences)
{
    // Slot 2 holds the texture the first group refers to through TextureSlot 2, so writing with
    // references has a file name to store.
    engineState().scene.TextureTable.resize(4);
    engineState().scene.TextureTable[2].FileName = "grass.bmp";
    engineState().scene.TextureTable[2].Name = "grass";
    engineState().scene.TextureTable[2].Width = 64;
    engineState().scene.TextureTable[2].Height = 32;
    const Mesh8 original = twoGroupMesh("Lit", QX_COLOR_VERTEX);
    MeshQXO::WriteMeshQXO("lit.qxo", original, true);

    // The target starts with a longer name, yet the single-mesh reader sets "Lit" exactly, neither
    // padded like the container's LoadMesh nor cut to the current length like the native reader.
    Mesh8 target = createMeshInTable("A much longer name");
    MeshQXO::ReadMeshQXO("lit.qxo", target);
    EXPECT_EQ(target.record().Name, "Lit");
    expectSameGeometry(target, original, true);

    // No end chunk: the last entry is the texture list, holding an empty record and two textures.
    FileQXO qxo;
    qxo.OpenQXO("lit.qxo");
    int16_t type = 0, previous = 0;
    int32_t length = -1, offset = 0;
    // The last chunk is type 9 with length 0, and the one before it, type 10, is where the texture
    // list is read from.
    qxo.GetChunkDesc(int16_t(qxo.GetChunkNumber() - 1), type, length, offset);
    EXPECT_EQ(type, 9);
    EXPECT_EQ(length, 0);
    qxo.GetChunkDesc(int16_t(qxo.GetChunkNumber() - 2), previous, length, offset);
    EXPECT_EQ(previous, 10);
    const Bytes b = readBytes(file("lit.qxo"));
    // Chunk offsets are used minus one as byte positions, so the 16-bit texture count is read at
    // offset - 1.
    EXPECT_EQ(i16At(b, size_t(offset) - 1), 2); // two textures
    // Skipping the count and 2 more bytes gives list = offset + 3; element 0 takes 16 bytes, so
    // element 1's 16-bit file-name length 9 is at list + 16 and "grass.bmp" at list + 18.
    const size_t list = size_t(offset) + 2 + 2 - 1;
    EXPECT_EQ(i16At(b, list), 0); // element 0: two empty strings and zeros
    EXPECT_EQ(i16At(b, list + 16), 9);
    EXPECT_EQ(std::string(b.begin() + long(list) + 18, b.begin() + long(list) + 27), "grass.bmp");
}

TEST_F(MeshQXOTest, ANormalVertexFileRestoresTheVertexType)
{
    const Mesh8 original = twoGroupMesh("Plain", QX_NORMAL_VERTEX);
    MeshQXO::WriteMeshQXO("plain.qxo", original, false);
    // The target starts as a colour-vertex mesh, so reading must switch its vertex type, not only
    // fill its arrays.
    Mesh8 target = twoGroupMesh("Coloured", QX_COLOR_VERTEX);
    MeshQXO::ReadMeshQXO("plain.qxo", target);
    EXPECT_EQ(target.record().Geometry.VertexType, QX_NORMAL_VERTEX);
    expectSameGeometry(target, original, false);
}

TEST_F(MeshQXOTest, ASphereIsStoredAsATriangleList)
{
    auto device = std::make_shared<gfx::RecordingDevice>();
    engineState().device.Device3D = device;
    Mesh8 sphere = createMeshInTable("Ball");
    int32_t slices = 6, stacks = 4;
    sphere.CreateSphere(Texture8{0}, 2.0f, slices, stacks);
    // The sphere's geometry is the device mesh OptimizedMesh points to, and dx is what the loaded
    // record is checked against.
    const DxMesh& dx = *sphere.record().OptimizedMesh;
    {
        FileQXO qxo;
        qxo.OpenQXO("ball.qxo", false);
        qxo.AddMesh(sphere);
    }
    FileQXO qxo;
    qxo.OpenQXO("ball.qxo");
    const Mesh8 loaded = qxo.LoadMesh("ball");
    const MeshGeometry& g = loaded.record().Geometry;
    EXPECT_EQ(g.VertexType, QX_NORMAL_VERTEX);
    EXPECT_EQ(g.PrimitiveType, QX_TRIANGLELIST);
    EXPECT_EQ(g.Optimized, 0);
    // The stored sphere is expanded to one vertex per face corner in a single group covering them
    // all, so 3 vertices for each device face.
    ASSERT_EQ(g.VertexCount, 3 * dx.GetNumFaces());
    ASSERT_EQ(g.GroupCount, 1);
    EXPECT_EQ(g.Groups[1].First, 0);
    EXPECT_EQ(g.Groups[1].Count, g.VertexCount);
    for (int32_t corner = 0; corner < g.VertexCount; ++corner) {
        // Corner k of the stored list must sit at the device vertex named by index k of the device
        // mesh.
        const QX_VECTOR3 p = dx.position(int32_t(dx.index(corner)));
        expectVector({g.Vertices[size_t(corner)].x, g.Vertices[size_t(corner)].y, g.Vertices[size_t(corner)].z}, p.x,
            p.y, p.z);
    }
}

TEST_F(MeshQXOTest, AWaterMeshIsRefused)
{
    Mesh8 water = twoGroupMesh("Lake", QX_NORMAL_VERTEX);
    water.record().Water.IsWater = -1;
    FileQXO qxo;
    qxo.OpenQXO("water.qxo", false);
    EXPECT_EQ(errorCode([&] { qxo.AddMesh(water); }), QX_ERR_INVALID_CALL);
    EXPECT_EQ(errorCode([&] { MeshQXO::WriteMeshQXO("lake.qxo", water, false); }), QX_ERR_INVALID_CALL);
    // The refusal comes before the single-mesh file is created.
    EXPECT_FALSE(std::filesystem::exists(file("lake.qxo")));
    qxo.CloseQXO();
    FileQXO reader;
    reader.OpenQXO("water.qxo");
    EXPECT_EQ(reader.GetChunkNumber(), 3); // nothing half-written
}

// Group 1 of "Alpha" holds 66 vertices: its count is the byte 'B' right after the group's chunk 25, and
// 32.0f in its placement ends in 'B' too. Particle and user-data names hold "B" as well.
TEST_F(MeshQXOTest, LoadMeshMatchesOnlyMeshNames)
{
    Mesh8 alpha = createMeshInTable("Alpha");
    alpha.SetVertexType(QX_NORMAL_VERTEX);
    alpha.AddFace(Texture8{0}, false);
    for (int i = 0; i < 66; ++i) alpha.AddVertex(float(i), 32.0f, 0, -1, 0, 0);
    alpha.SetPosition(32.0f, 32.0f, 32.0f);
    const Mesh8 bravo = twoGroupMesh("Bravo", QX_NORMAL_VERTEX);
    {
        FileQXO qxo;
        qxo.OpenQXO("names.qxo", false);
        qxo.AddMesh(alpha);
        // User data between the meshes, with 'B' in its name and payload, must be passed over.
        qxo.AddUserData(300, "B-data", {'B', 'B'}, 2);
        qxo.AddMesh(bravo);
    }
    FileQXO qxo;
    qxo.OpenQXO("names.qxo");
    // "B" skips Alpha, whose bytes contain 'B', and the "B-data" user data, and reaches the second
    // mesh.
    const Mesh8 b = qxo.LoadMesh("B");
    EXPECT_EQ(b.record().Name, "Bravo" + std::string(27, ' '));
    expectSameGeometry(b, bravo, false);

    // An empty name matches the first mesh in the file.
    const Mesh8 first = qxo.LoadMesh("");
    EXPECT_EQ(first.record().Name, "Alpha" + std::string(27, ' '));
    expectSameGeometry(first, alpha, false);

    // With no match, LoadMesh returns a fresh mesh under the asked-for name, with no vertices and
    // a new mesh's default group count.
    const Mesh8 none = qxo.LoadMesh("data");
    EXPECT_EQ(none.record().Name, "data");
    EXPECT_EQ(none.record().Geometry.VertexCount, 0);
    EXPECT_EQ(none.record().Geometry.GroupCount, createMeshInTable().record().Geometry.GroupCount);
}

TEST_F(MeshQXOTest, LoadMeshOnAWriterReturnsAnEmptyMesh)
{
    FileQXO qxo;
    qxo.OpenQXO("w.qxo", false);
    qxo.AddMesh(twoGroupMesh("Busy", QX_NORMAL_VERTEX));
    // A container opened for writing yields an empty mesh rather than reading back what was just
    // added.
    const Mesh8 m = qxo.LoadMesh("");
    EXPECT_EQ(m.record().Geometry.VertexCount, 0);
}

} // namespace
