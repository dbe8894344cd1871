// Bezier patches: grid sizes by precision, points on the surface, refused shapes.
#include "LevelTestSupport.h"
#include "Quake3Fixture.h"

#include "engine/levels/Quake3Patch.h"

namespace leveltest {
namespace {

// Each test starts from one default patch whose nine control points, V[0] to V[8], some tests
// reshape.
class Quake3Patches : public LevelTest {
protected:
    Q3Fixture f;
    void SetUp() override
    {
        LevelTest::SetUp();
        f.addPatch();
    }
    // The tolerance is 1e-4 on each axis, since tessellated points are computed by weighted sums
    // and are not exact.
    static void expectNear(const QX_VECTOR3& a, const QX_VECTOR3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
};

TEST_F(Quake3Patches, GridAndTriangleCountsFollowThePrecision)
{
    struct Case {
        int32_t w, h, level, gridW, gridH;
    };
    // The grid size on each axis is (n - 1) times 2 to the level, plus 1, with the level held
    // between 0 and 4. For example, 5 wide at level 2 gives 4 * 4 + 1 = 17, level -1 acts as 0 and
    // gives 3, and level 9 acts as 4 and gives 2 * 16 + 1 = 33.
    for (const Case& c : {Case{3, 3, 0, 3, 3}, Case{3, 3, 1, 5, 5}, Case{3, 3, 2, 9, 9}, Case{5, 3, 1, 9, 5},
                          Case{5, 3, 2, 17, 9}, Case{3, 3, -1, 3, 3}, Case{3, 3, 9, 33, 33}}) {
        Q3Fixture g;
        g.addPatch(c.w, c.h);
        const auto P = tessellatePatch(g.Faces[0], g.Vertexes, c.level);
        ASSERT_TRUE(P.has_value());
        EXPECT_EQ(P->GridWidth, c.gridW) << c.w << "x" << c.h << " level " << c.level;
        EXPECT_EQ(P->GridHeight, c.gridH);
        // Each grid cell gives two triangles of three indices; a 9 x 9 grid gives 6 * 8 * 8 = 384.
        EXPECT_EQ(P->IndexCount, 6 * (c.gridW - 1) * (c.gridH - 1));
        EXPECT_EQ(P->Positions.size(), size_t(c.gridW * c.gridH));
    }
}

TEST_F(Quake3Patches, PointsLieOnTheBiquadraticSurface)
{
    const auto low = tessellatePatch(f.Faces[0], f.Vertexes, QX_CURVE_LOW);
    ASSERT_TRUE(low.has_value());
    // The middle point of the middle row is the curve point (P0 + 2 P1 + P2) / 4 of the column curves.
    const auto& V = f.Vertexes;
    EXPECT_NEAR(low->Positions[4].z, 32.0f / 4, 1e-4f) << "the centre bulge of 32 gives 8 at (0.5, 0.5)";
    // The corner grid points are the corner control points themselves.
    expectNear(low->Positions[0], V[0].Position);
    expectNear(low->Positions[8], V[8].Position);
    const auto normal = tessellatePatch(f.Faces[0], f.Vertexes, QX_CURVE_NORMAL);
    ASSERT_TRUE(normal.has_value());
    QX_VECTOR3 centre{};
    // The weights are (1, 2, 1) / 4 per axis, multiplied together, so the nine weights sum to 16.
    const float w[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (int k = 0; k < 9; ++k) {
        centre.x += w[k] * V[size_t(k)].Position.x / 16;
        centre.y += w[k] * V[size_t(k)].Position.y / 16;
        centre.z += w[k] * V[size_t(k)].Position.z / 16;
    }
    expectNear(normal->Positions[12], centre);
    EXPECT_NEAR(normal->TexCoords[12][0], 0.5f, 1e-4f) << "coordinates use the same weights";
}

TEST_F(Quake3Patches, SharedEdgeControlPointsStayInPlace)
{
    Q3Fixture g;
    g.addPatch(5, 3);
    const auto P = tessellatePatch(g.Faces[0], g.Vertexes, QX_CURVE_HIGH);
    ASSERT_TRUE(P.has_value());
    // Grid point 8 in the first row is where the two sub-patches of a 5-wide face meet, so it must
    // equal control point 2 exactly.
    expectNear(P->Positions[8], g.Vertexes[2].Position);
}

TEST_F(Quake3Patches, MalformedShapesAreRefusedWithTheLogLine)
{
    struct Case {
        const char* what;
        int32_t w, h, vertexCount, firstVertex;
    };
    // A 3 x 3 shape needs nine vertices, so a count of 8 is too few. First vertex 5 plus nine
    // vertices runs past the nine that exist. The product 65535 x 65535 exceeds the 32-bit signed
    // range.
    for (const Case& c : {Case{"even width", 4, 3, 12, 0}, Case{"even height", 3, 2, 6, 0},
                          Case{"below 3", 1, 3, 3, 0}, Case{"more points than vertexes", 3, 3, 8, 0},
                          Case{"past the vertex array", 3, 3, 9, 5}, Case{"negative first", 3, 3, 9, -1},
                          Case{"huge", 65535, 65535, 9, 0}}) {
        // The face is copied, so each case starts from the fixture's valid face.
        Q3Face face = f.Faces[0];
        face.PatchSize = {c.w, c.h};
        face.VertexCount = c.vertexCount;
        face.FirstVertex = c.firstVertex;
        EXPECT_FALSE(tessellatePatch(face, f.Vertexes, 1).has_value()) << c.what;
    }
    EXPECT_NE(log().find(kBadControlPoints), std::string::npos);
}

TEST_F(Quake3Patches, CoincidentControlPointsAreLoggedTwiceAndStillTessellated)
{
    for (Q3Vertex& v : f.Vertexes)
        v.Position = {1, 2, 3};
    const auto P = tessellatePatch(f.Faces[0], f.Vertexes, 1);
    ASSERT_TRUE(P.has_value());
    for (const QX_VECTOR3& p : P->Positions)
        expectNear(p, {1, 2, 3});
    const std::string text = log();
    const size_t first = text.find(kBadControlPoints);
    ASSERT_NE(first, std::string::npos);
    // The second occurrence is searched from first + 1, so a single log line fails this check.
    EXPECT_NE(text.find(kBadControlPoints, first + 1), std::string::npos);
}

} // namespace
} // namespace leveltest
