// Thick walls and Bezier patches: corners, groups, coordinates, patch counts and malformed control points.
#include "SceneTestSupport.h"

#include "engine/mesh/DxMesh.h"
#include "engine/mesh/MeshRender.h"

namespace scenetest {
namespace {

class WallsPatches : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The recording device is kept so tests can count draw calls, for example after Render.
        dev_ = useRecordingDevice();
    }

    // Returns a side x side grid of control points at height y, row by row, 10 units apart in x
    // (columns) and z (rows). For side 4 the grid spans 0 to 30 on both axes.
    static std::vector<QX_VECTOR3> flatPoints(int side, float y = 0)
    {
        std::vector<QX_VECTOR3> p;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                p.push_back({float(c) * 10, y, float(r) * 10});
        return p;
    }

    std::shared_ptr<gfx::RecordingDevice> dev_;
};

struct Corner2 {
    float x, z;
};

// x and z are compared within 2e-3 because wall corners come from trigonometry. y is compared
// exactly.
void expectAt(const ColorVertex& v, Corner2 c, float y, const std::string& what)
{
    EXPECT_NEAR(v.x, c.x, 2e-3f) << what;
    EXPECT_NEAR(v.z, c.z, 2e-3f) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
}

TEST_F(WallsPatches, WallCornersAndGroups)
{
    struct Case {
        const char* name;
        float x1, z1, x2, z2;
        Corner2 A, B, C, D;
        std::vector<Corner2> side; // the 8 corners of the side strip, each at the bottom then the top
    };
    // Along X the heading is 0, so the offsets run along z; the quarter turn is 1.57, so x moves by 0.0008.
    const Corner2 a{0.0008f, -1}, b{0.0008f, 1}, c{10.0008f, -1}, d{10.0008f, 1};
    // The diagonal case leaves side empty, so its side strip is built from A, B, C and D in the
    // default order further down.
    const Case cases[] = {
        {"along x", 0, 0, 10, 0, a, b, c, d, {a, b, c, d, {c.x, b.z}, {b.x, d.z}, a, {d.x, c.z}}},
        {"diagonal", 0, 0, 10, 10, {-0.7066f, 0.7076f}, {0.7076f, -0.7066f}, {10.7061f, 9.2919f},
            {9.2919f, 10.7061f}, {}},
    };
    for (const Case& k : cases) {
        Mesh8 m = createMeshInTable("");
        const int16_t before = m.GetGroupsNumber();
        m.AddWall3D(Texture8{}, k.x1, k.z1, k.x2, k.z2, 5, 1, false, false, 2, 2, 3);
        const MeshGeometry& g = m.record().Geometry;
        // One AddWall3D adds three groups: the side strip, the bottom cap and the top cap, at
        // before+1 to before+3. The side has 16 vertices, a bottom and a top for each of its 8
        // corners.
        ASSERT_EQ(m.GetGroupsNumber(), before + 3) << k.name;
        EXPECT_EQ(g.PrimitiveType, QX_TRIANGLESTRIP);
        const FaceGroup& side = g.Groups.at(static_cast<size_t>(before + 1));
        ASSERT_EQ(side.Count, 16) << k.name;
        // Maps an index within a group to its colour vertex, counting from the group's First.
        const auto at = [&](const FaceGroup& fg, int j) {
            return g.colorVertices().at(static_cast<size_t>(fg.First + j));
        };
        // The default side order is A B C D C B A D.
        const std::vector<Corner2> expectedSide =
            k.side.empty() ? std::vector<Corner2>{k.A, k.B, k.C, k.D, k.C, k.B, k.A, k.D} : k.side;
        for (int q = 0; q < 8; ++q) {
            expectAt(at(side, 2 * q), expectedSide[q], 2, std::string(k.name) + " side bottom " + std::to_string(q));
            expectAt(at(side, 2 * q + 1), expectedSide[q], 7, std::string(k.name) + " side top " + std::to_string(q));
        }
        const FaceGroup& bottom = g.Groups.at(static_cast<size_t>(before + 2));
        const FaceGroup& top = g.Groups.at(static_cast<size_t>(before + 3));
        // Each cap is four vertices of a strip in the order A, D, B, C. The same order is expected
        // at height 2 for the bottom and 7 for the top.
        const Corner2 cap[4] = {k.A, k.D, k.B, k.C};
        for (int p = 0; p < 4; ++p) {
            expectAt(at(bottom, p), cap[p], 2, std::string(k.name) + " bottom");
            expectAt(at(top, p), cap[p], 7, std::string(k.name) + " top");
            EXPECT_FLOAT_EQ(g.Vertices.at(static_cast<size_t>(top.First + p)).ny, -1.0f);
        }
        // TileH scales u and TileW scales v.
        EXPECT_FLOAT_EQ(at(side, 1).u, 0.06f);
        EXPECT_FLOAT_EQ(at(side, 1).v, 1.96f);
        EXPECT_FLOAT_EQ(at(side, 2).u, 2.94f);
    }
}

TEST_F(WallsPatches, WallAlongZHasNoThicknessAndCapsCanBeLeftOut)
{
    Mesh8 m = createMeshInTable("");
    const int16_t before = m.GetGroupsNumber();
    // With both flags true only the side group is added. A wall running along z collapses to x = 0
    // for every vertex.
    m.AddWall3D(Texture8{}, 0, 0, 0, 10, 5, 1, true, true);
    ASSERT_EQ(m.GetGroupsNumber(), before + 1);
    const MeshGeometry& g = m.record().Geometry;
    const FaceGroup& side = g.Groups.at(static_cast<size_t>(before + 1));
    for (int j = 0; j < side.Count; ++j)
        EXPECT_NEAR(g.colorVertices().at(static_cast<size_t>(side.First + j)).x, 0.0f, 1e-3f) << j;
}

TEST_F(WallsPatches, CubicPatchOfDetailsZero)
{
    const Texture8 tex = TextureFactory8{}.LoadTexture(writeBmp("t.bmp", 4, 4, 0xFFFFFF), "t");
    Mesh8 m = createMeshInTable("");
    // Four-by-four control points with details 0 give a 3 x 3 vertex grid: 9 vertices and 2 x 2
    // cells x 2 = 8 triangles.
    m.AddCubicBezierPatch(flatPoints(4), 0, tex);
    const MeshRecord& rec = m.record();
    ASSERT_TRUE(rec.OptimizedMesh);
    EXPECT_EQ(rec.OptimizedMesh->GetNumVertices(), 9);
    EXPECT_EQ(rec.OptimizedMesh->GetNumFaces(), 8);
    EXPECT_EQ(rec.OptimizedMesh->GetFVF(), 0x112u);
    EXPECT_EQ(rec.Geometry.Optimized, -1);
    EXPECT_EQ(rec.Geometry.VertexCount, 6);
    EXPECT_EQ(rec.PatchDetail, 2);
    EXPECT_EQ(rec.Geometry.Groups.at(1).Count, 8);
    EXPECT_EQ(rec.Geometry.Groups.at(1).TextureSlot, tex.Slot);
    // The first two triangles split the first cell of rows 3 vertices wide: 0, 3, 1 and 1, 3, 4.
    const std::vector<uint32_t> firstFaces = {0, 3, 1, 1, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rec.OptimizedMesh->index(i), firstFaces[static_cast<size_t>(i)]) << i;
    // Vertex 8 is the far corner of the grid, so it takes the control points' largest x, 30.
    EXPECT_NEAR(rec.OptimizedMesh->position(8).x, 30.0f, 1e-3f);

    // Moving every control point to y 7 must move the patch's vertices, here the centre one,
    // without adding a patch.
    m.SetCubicBezierPatch(flatPoints(4, 7));
    EXPECT_NEAR(rec.OptimizedMesh->position(4).y, 7.0f, 1e-3f);

    // Drawn as subset 0 of the optimised mesh.
    dev_->clearCalls();
    m.Render();
    // The whole patch is drawn with one indexed draw call.
    EXPECT_EQ(dev_->callsStartingWith("DrawIndexedPrimitive").size(), 1u);
}

TEST_F(WallsPatches, QuadraticPatchCounts)
{
    Mesh8 m = createMeshInTable("");
    // Details 1 on a 3 x 3 quadratic patch give a 5 x 5 grid: 25 vertices and 4 x 4 cells x 2 = 32
    // triangles.
    m.AddQuadraticBezierPatch(flatPoints(3), 1, Texture8{});
    EXPECT_EQ(m.record().OptimizedMesh->GetNumVertices(), 25);
    EXPECT_EQ(m.record().OptimizedMesh->GetNumFaces(), 32);
    EXPECT_EQ(m.record().Geometry.VertexCount, 10);
}

TEST_F(WallsPatches, MalformedPatchesFailAndChangeNothing)
{
    Mesh8 m = createMeshInTable("");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // A cubic patch needs 16 points and a quadratic one 9. Detail counts that are negative or too
    // large are refused, as is setting points before any patch exists.
    const Case cases[] = {
        {"too few cubic points", [&] { m.AddCubicBezierPatch(flatPoints(3), 0, Texture8{}); }},
        {"too few quadratic points", [&] { m.AddQuadraticBezierPatch(std::vector<QX_VECTOR3>(8), 0, Texture8{}); }},
        {"details past 16-bit indices", [&] { m.AddCubicBezierPatch(flatPoints(4), 7, Texture8{}); }},
        {"details outside the bit table", [&] { m.AddCubicBezierPatch(flatPoints(4), 31, Texture8{}); }},
        {"negative details", [&] { m.AddCubicBezierPatch(flatPoints(4), -2, Texture8{}); }},
        {"set without a patch", [&] { m.SetCubicBezierPatch(flatPoints(4)); }},
    };
    for (const Case& c : cases) {
        // Each bad call must raise an error and leave no optimised mesh, with Optimized still 0.
        EXPECT_NE(errorCode(c.call), 0) << c.name;
        EXPECT_FALSE(m.record().OptimizedMesh) << c.name;
        EXPECT_EQ(m.record().Geometry.Optimized, 0) << c.name;
    }
    m.AddCubicBezierPatch(flatPoints(4), 0, Texture8{});
    // Once a patch exists, setting only 4 control points still fails.
    EXPECT_NE(errorCode([&] { m.SetCubicBezierPatch(flatPoints(2)); }), 0);
}

} // namespace
} // namespace scenetest
