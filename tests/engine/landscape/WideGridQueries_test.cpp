// Ground queries on a grid wider than deep: paged heights repeat by each axis's own length, the far edges and
// the borders along Z belong to the grid, a raised point is picked beside a patch border, and scales differ by axis.
#include "LandscapeTestSupport.h"

namespace landtest {
namespace {

// A 48 x 32 map whose pixel (x, y) holds x + 5 y over 3 chunks across and 2 along Z: inside the grid (short of
// its last cells, where the map's last pixel repeats) the ground stands at x / 16 + 5 z / 16.
class WideGrid : public LandscapeTest {
protected:
    void SetUp() override
    {
        LandscapeTest::SetUp();
        const std::string map = greyMap("wide.bmp", 48, 32, [](int x, int y) { return x + 5 * y; });
        land = &newLandscape();
        land->GenerateHugeTerrain(map, QX_PRECISION_LOW, 3, 2, 0, 0);
    }
    static float ground(float x, float z) { return x / 16 + 5 * z / 16; }
    Landscape8* land = nullptr;
};

TEST_F(WideGrid, EachAxisRepeatsByItsOwnLength)
{
    land->state().PagingEnabled = 1;
    const struct {
        float x, z;   // asked
        float gx, gz; // where it falls in the grid
    } cases[] = {
        {88, 100, 88, 100},
        {600, 100, 600, 100},           // beyond two chunks' width: still the first repeat
        {88, 400, 88, 400},             // beyond one chunk's depth
        {88 + 768, 100, 88, 100},       // one repeat along X
        {88, 100 + 512, 88, 100},       // one repeat along Z
        {600 - 768, 400 - 512, 600, 400},
        {88 + 2 * 768, 100 + 3 * 512, 88, 100},
        {768, 100, 0, 100},             // the repeat's own edge starts the next one
    };
    for (const auto& c : cases)
        EXPECT_NEAR(land->GetHeight(c.x, c.z), ground(c.gx, c.gz), 1e-4) << c.x << ", " << c.z;
}

TEST_F(WideGrid, TheFarEdgesOfTheGridHaveGround)
{
    // The last row and column of vertices take the map's last pixels: the ground is found by its triangles.
    EXPECT_FLOAT_EQ(land->GetHeight(100, 512), expectedHeight(*land, 4, 100, 512));
    EXPECT_FLOAT_EQ(land->GetHeight(768, 300), expectedHeight(*land, 6, 768, 300));
    EXPECT_GT(land->GetHeight(100, 512), 0);
    EXPECT_GT(land->GetHeight(768, 300), 0);
    EXPECT_EQ(land->GetHeight(100, 513), 0);
    EXPECT_EQ(land->GetHeight(769, 300), 0);
}

TEST_F(WideGrid, APointOnABorderAlongZChangesBothChunks)
{
    // (96, 256) is chunk 1's vertex (3, 8) and chunk 4's vertex (3, 0); (768, 512) the grid's last corner.
    land->ChangePointAltitude(96, 256, 40);
    EXPECT_FLOAT_EQ(vertexY(*land, 1, 3, 8), 40);
    EXPECT_FLOAT_EQ(vertexY(*land, 4, 3, 0), 40);
    EXPECT_FLOAT_EQ(land->GetHeight(96, 256), 40);
    land->ChangePointAltitude(768, 512, 7);
    EXPECT_FLOAT_EQ(vertexY(*land, 6, 8, 8), 7);
}

TEST_F(WideGrid, ARaisedPointIsPickedBesideThePatchBorderItStandsOn)
{
    showAll(*land);
    // Vertex (2, 2) of chunk 1 is a corner of four 2 x 2-cell patches; a level ray at 100 meets its slope at
    // x 62.74 (z 48), inside the patch that ends at that vertex's row and column.
    EXPECT_FALSE(land->AdvancedCollide({-10, 100, 48}, {300, 100, 48})->IsCollision());
    land->ChangePointAltitude(64, 64, 200);
    const auto r = land->AdvancedCollide({-10, 100, 48}, {300, 100, 48});
    ASSERT_TRUE(r->IsCollision());
    EXPECT_NEAR(r->GetImpactPoint().x, 64 - 32 * 7.0f / 178, 1e-3);
    EXPECT_NEAR(r->GetImpactPoint().z, 48, 1e-3);
}

TEST_F(WideGrid, ThePlanesNormalIsTheSameUnderEitherTriangleOfACell)
{
    showAll(*land);
    // Cell (2, 3) of chunk 2: (330, 100) lies in its first triangle, (350, 120) in its second.
    const auto a = land->AdvancedCollide({330, 300, 100}, {330, -10, 100});
    const auto b = land->AdvancedCollide({350, 300, 120}, {350, -10, 120});
    ASSERT_TRUE(a->IsCollision());
    ASSERT_TRUE(b->IsCollision());
    EXPECT_NEAR(a->GetImpactPoint().y, ground(330, 100), 1e-3);
    EXPECT_NEAR(b->GetImpactPoint().y, ground(350, 120), 1e-3);
    const QX_VECTOR3 na = a->GetCollisionNormal(), nb = b->GetCollisionNormal();
    EXPECT_GT(na.y, 0);
    EXPECT_FLOAT_EQ(nb.x, na.x);
    EXPECT_FLOAT_EQ(nb.y, na.y);
    EXPECT_FLOAT_EQ(nb.z, na.z);
    // The ground rises 1 in 16 along X and 5 in 16 along Z: the normal leans back against both.
    EXPECT_FLOAT_EQ(na.x / na.y, -1.0f / 16);
    EXPECT_FLOAT_EQ(na.z / na.y, -5.0f / 16);
}

TEST_F(WideGrid, EachAxisKeepsItsOwnScale)
{
    showAll(*land);
    land->SetTerrainScale(2, 3, 4);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FLOAT_EQ(chunkOf(*land, i).World.m[0][0], 2) << i;
        EXPECT_FLOAT_EQ(chunkOf(*land, i).World.m[1][1], 3) << i;
        EXPECT_FLOAT_EQ(chunkOf(*land, i).World.m[2][2], 4) << i;
    }
    EXPECT_NEAR(land->GetHeight(200, 600), 3 * ground(100, 150), 1e-3);
    const auto r = land->AdvancedCollide({200, 500, 600}, {200, -10, 600});
    ASSERT_TRUE(r->IsCollision());
    EXPECT_NEAR(r->GetImpactPoint().x, 200, 1e-3);
    EXPECT_NEAR(r->GetImpactPoint().y, 3 * ground(100, 150), 1e-3);
    EXPECT_NEAR(r->GetImpactPoint().z, 600, 1e-3);
}

} // namespace
} // namespace landtest
