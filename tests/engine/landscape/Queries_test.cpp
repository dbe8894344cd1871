// Height, normal and slope queries, point editing and the landscape's scale.
#include "LandscapeTestSupport.h"

#include <cstring>

namespace landtest {
namespace {

// A landscape of two chunks from a height map of slopes and bumps, built at precision 32.
class QueryTest : public LandscapeTest {
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        const std::string map = greyMap("terrain.bmp", 128, 64, [](int x, int y) {
            return int(60 + 40 * std::sin(x * 0.11) + 30 * std::cos(y * 0.07) + (x * y) % 17);
        });
        newLandscape().GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 1, 0, 0);
    }
};

// Heights under points of a known map, against planes through each triangle's corners.
TEST_F(QueryTest, HeightsFollowTheTriangleUnderThePoint)
{
    const float points[][2] = {{0, 0}, {5, 3}, {30, 2}, {2, 30}, {16, 16}, {17.5f, 14.5f}, {100.25f, 200.75f},
                               {255.9f, 10}, {300, 77}, {511, 255}, {480.5f, 3.25f}};
    for (const auto& p : points) {
        // The first chunk covers X up to 256 and the second the rest, so a point exactly on x =
        // 256 is checked against chunk 1, as the next test expects of GetHeight.
        const int chunk = p[0] <= 256 ? 1 : 2;
        EXPECT_NEAR(land->GetHeight(p[0], p[1]), expectedHeight(*land, chunk, p[0], p[1]), 1e-3f)
            << p[0] << "," << p[1];
    }
}

TEST_F(QueryTest, OutsideTheGridTheHeightIsZeroAndTheBorderBelongsToTheFirstChunk)
{
    // Each point lies just past one side of the grid of two chunks, 512 by 256: X below 0, Z past
    // 256 and X past 512. All three read 0 rather than failing.
    EXPECT_EQ(land->GetHeight(-1, 10), 0);
    EXPECT_EQ(land->GetHeight(10, 257), 0);
    EXPECT_EQ(land->GetHeight(513, 10), 0);
    EXPECT_FLOAT_EQ(land->GetHeight(256, 40), expectedHeight(*land, 1, 256, 40));
}

TEST_F(QueryTest, ScaleMultipliesHeightsAndDividesPositions)
{
    // Scale 2, 3, 2 maps stored point (100, 60) to world (200, 120) and multiplies its height by
    // 3. The world matrix carries the Y factor on its diagonal.
    const float h = land->GetHeight(100, 60);
    land->SetTerrainScale(2, 3, 2);
    EXPECT_NEAR(land->GetHeight(200, 120), 3 * h, 1e-3f);
    EXPECT_FLOAT_EQ(land->state().Chunks[1].World.m[1][1], 3);
    const float r = land->state().Chunks[1].Radius;
    // Only X and Z go from 2 to 4, and the bounding radius doubles with them, so here the radius
    // follows the horizontal scale.
    land->SetTerrainScale(4, 3, 4);
    EXPECT_FLOAT_EQ(land->state().Chunks[1].Radius, 2 * r);
}

TEST_F(QueryTest, NormalIsTheQueriedTrianglesCrossProductPointingDown)
{
    const LandscapeChunk& c = chunkOf(*land, 1);
    // Point (5, 3) lies in cell (0, 0). GetNormal also records the hit point in
    // CollisionImpactPoint, which is checked at the end against GetHeight.
    const QX_VECTOR3 n = land->GetNormal(5, 3);
    // Triangle A of cell (0, 0): vertices 0, 1 and 9.
    const NormalVertex &a = c.Vertices[0], &b = c.Vertices[1], &d = c.Vertices[9];
    const auto unit = [](float x, float y, float z) {
        const float l = std::sqrt(x * x + y * y + z * z);
        return QX_VECTOR3{x / l, y / l, z / l};
    };
    // Both edges are normalised before the cross product, so the expected normal is compared with
    // GetNormal's result as it stands. Its Y must be negative, pointing down.
    const QX_VECTOR3 e1 = unit(b.x - a.x, b.y - a.y, b.z - a.z), e2 = unit(d.x - a.x, d.y - a.y, d.z - a.z);
    EXPECT_NEAR(n.x, e1.y * e2.z - e1.z * e2.y, 1e-5f);
    EXPECT_NEAR(n.y, e1.z * e2.x - e1.x * e2.z, 1e-5f);
    EXPECT_NEAR(n.z, e1.x * e2.y - e1.y * e2.x, 1e-5f);
    EXPECT_LT(n.y, 0);
    EXPECT_NEAR(engineState().core.CollisionImpactPoint.y, land->GetHeight(5, 3), 1e-3f);
}

TEST_F(LandscapeTest, FlatGroundNormalsAndSlopes)
{
    const std::string map = greyMap("ten.bmp", 16, 16, [](int, int) { return 10; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_AVERAGE, 0, 0);
    EXPECT_FLOAT_EQ(l.GetHeight(77, 13), 10);
    // On flat ground the two edges meet at right angles, so the cross product of the unit edges is
    // exactly (0, -1, 0).
    const QX_VECTOR3 n = l.GetNormal(77, 13);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, -1);
    EXPECT_FLOAT_EQ(n.z, 0);
    EXPECT_FLOAT_EQ(engineState().core.CollisionImpactPoint.y, 10);
    // A point off the grid hits nothing and gives a normal with Y 0.
    const QX_VECTOR3 off = l.GetNormal(-5, 13);
    EXPECT_EQ(off.y, 0);
    l.SetTerrainScale(1, 2, 1);
    // A Y scale of 2 doubles the stored height of 10 to 20.
    EXPECT_FLOAT_EQ(l.GetHeight(77, 13), 20);

    Landscape8& zero = newLandscape();
    zero.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    EXPECT_EQ(zero.GetNormal(30, 30).y, 0); // a hit at distance 0 counts as none
}

TEST_F(LandscapeTest, SlopeAndSlopeAngle)
{
    const std::string map = greyMap("ramp.bmp", 257, 257, [](int x, int) { return x / 2; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
    // Heights rise by one half per unit along X.
    EXPECT_NEAR(l.GetSlope(64, 10, 74, 10), 0.5f, 1e-5f);
    l.SetFactorY(2);
    Landscape8& steep = newLandscape();
    // steep sets its Y factor before generating, so its ramp rises 1 per unit and the slope from
    // 64 to 96 is 32 / 32, an angle of 45 degrees.
    steep.SetFactorY(2);
    steep.GenerateTerrain(map, QX_PRECISION_LOW, 0, 0);
    // The expected angle is 45 scaled by 3.14159265 / 3.1415, about 45.0013, so an exact 45 would
    // fall outside the 1e-3 tolerance.
    EXPECT_NEAR(steep.GetSlopeAngle(64, 10, 96, 10), 45.0 * 3.14159265 / 3.1415, 1e-3);
    // Equal end points give a run of zero, and the slope comes out NaN rather than an error.
    EXPECT_TRUE(std::isnan(steep.GetSlope(64, 10, 64, 10)));
}

TEST_F(LandscapeTest, PagedHeightWrapsIntoTheGridAndFailsWithoutOne)
{
    const std::string map = greyMap("pg.bmp", 64, 64, [](int x, int y) { return (x * 5 + y * 3) % 200; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 2, 0, 0);
    // The grid is two chunks of 256 each way, 512 units, so with paging 600 wraps to 88, -424 to
    // 88 and 1124 to 100. All of them read the height of (88, 100).
    const float inside = l.GetHeight(88, 100);
    l.state().PagingEnabled = 1;
    EXPECT_FLOAT_EQ(l.GetHeight(600, 100), inside);
    EXPECT_FLOAT_EQ(l.GetHeight(88 - 512, 100 + 1024), inside);
    // With no chunks across, the wrap divides by zero and GetHeight reports
    // QX_ERR_DIVISION_BY_ZERO.
    l.state().ChunksX = 0;
    EXPECT_EQ(errorCode([&] { (void)l.GetHeight(600, 100); }), QX_ERR_DIVISION_BY_ZERO);
}

TEST_F(LandscapeTest, ChangingASharedEdgePointChangesBothChunks)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    // At precision LOW a chunk has 9 by 9 vertices 32 units apart. So (256, 64) is column 8, row 2
    // of chunk 1, and column 0, row 2 of chunk 2.
    l.ChangePointAltitude(256, 64, 40);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 8, 2), 40);
    EXPECT_FLOAT_EQ(vertexY(l, 2, 0, 2), 40);
    EXPECT_FLOAT_EQ(l.GetHeight(256, 64), 40);
    // The buffer the chunk draws from holds the new height too.
    const LandscapeChunk& c = chunkOf(l, 2);
    // Each vertex takes 40 bytes, the stride the chunk is bound with. Vertex 18 is row 2, column 0
    // (2 × 9 + 0).
    std::span<uint8_t> bytes = c.VertexBuffer->Lock(0, c.VertexCount * 40);
    NormalVertex v;
    std::memcpy(&v, bytes.data() + 18 * 40, sizeof v);
    c.VertexBuffer->Unlock();
    EXPECT_FLOAT_EQ(v.y, 40);
    // Positions round halves to even: 65 / 2 = 32.5 is point 32, the vertex of column 1.
    l.SetTerrainScale(2, 2, 2);
    l.ChangePointAltitude(2 * 32.5f, 0, 10);
    // The stored altitude is the requested 10 divided by the Y scale of 2.
    EXPECT_FLOAT_EQ(vertexY(l, 1, 1, 0), 5);
}

} // namespace
} // namespace landtest
