// A Half-Life wall taller than wide: its lightmap's size and luxel order, both coordinate pairs of its
// vertices, worked out from the texture projection by hand.
#include "LevelTestSupport.h"

#include "tests/support/SurfacePixels.h"

namespace leveltest {
namespace {

class HalfLifeFaces : public LevelTest {
protected:
    // One wall in the plane y = 0 facing +y, 128 wide (level X -64..64) and 192 high (Z 0..192), with the
    // texture axes S = file X and T = file Z and offsets of 64: s runs 0..128 and t 64..256, so its lightmap
    // is 9 luxels wide and 13 high. Luxel (x, y) holds red 20 x, green 15 y, blue 7. Its texture (the pack's
    // FLOOR) is 32 wide and 64 high by the level's own texture header.
    static BspFixture wall()
    {
        BspFixture b;
        const std::array<QX_VECTOR3, 4> corners{{{-64, 0, 0}, {64, 0, 0}, {64, 0, 192}, {-64, 0, 192}}};
        b.addFace({facing(corners, {0, 1, 0}), {0, 1, 0}, 0, 0, {1, 0, 0}, {0, 0, 1}});
        b.Lighting.clear();
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 9; ++x) b.Lighting.insert(b.Lighting.end(), {uint8_t(20 * x), uint8_t(15 * y), 7});
        b.TextureNames = {"FLOOR"};
        b.TextureSizes = {{32, 64}};
        HlNode node;
        node.Children = {-2, -1};
        node.Maxs = {64, 64, 192};
        b.Nodes = {node};
        HlLeaf solid, room;
        solid.Contents = -2;
        room.Contents = -1;
        room.VisOffset = 0;
        room.Maxs = {64, 64, 192};
        room.MarkSurfaceCount = 1;
        b.Leaves = {solid, room};
        b.MarkSurfaces = {0};
        b.Vis = {0x01};
        HlModel world;
        world.FaceCount = 1;
        b.Models = {world};
        b.Entities = "{\n\"classname\" \"worldspawn\"\n}\n";
        return b;
    }
};

TEST_F(HalfLifeFaces, ALightmapTallerThanWideKeepsItsLuxelsInRowOrder)
{
    useRecordingDevice();
    auto level = loadRoom(wall());
    const LevelFace& face = level->RenderFaces.at(0);
    EXPECT_EQ(face.LightmapWidth, 9.0f);
    EXPECT_EQ(face.LightmapHeight, 13.0f);
    ASSERT_EQ(face.LightmapPage, 0);
    const gfx::SurfaceData page = level->LightmapPages.at(0)->ReadLevel(0);
    ASSERT_EQ(page.width, 9);
    ASSERT_EQ(page.height, 13);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{0, 12}, std::pair{5, 9}, std::pair{8, 12}}) {
        const uint8_t* px = qxtest::pixelBytes(page, x, y);
        ASSERT_NE(px, nullptr);
        const unsigned v = unsigned(px[0]) | (unsigned(px[1]) << 8);
        // Each byte brightened by 32, then cut to 5, 6 and 5 bits.
        EXPECT_EQ(v >> 11, unsigned(20 * x + 32) >> 3) << x << "," << y;
        EXPECT_EQ((v >> 5) & 63, unsigned(15 * y + 32) >> 2) << x << "," << y;
        EXPECT_EQ(v & 31, unsigned(7 + 32) >> 3) << x << "," << y;
    }
}

// At a corner with texture coordinates (s, t): the first pair is (s / 32, t / 64); the second is
// (luxel(s - 64) + 4.5) / 9 + 0.05 and (luxel(t - 160) + 6.5) / 13 + 0.05, luxel(d) being d / 16 toward zero.
TEST_F(HalfLifeFaces, BothCoordinatePairsFollowTheirOwnAxisAndSize)
{
    useRecordingDevice();
    auto level = loadRoom(wall());
    const LevelFace& face = level->RenderFaces.at(0);
    ASSERT_EQ(face.PointCount, 4);
    int seen = 0;
    for (int e = 0; e < 4; ++e) {
        const QX_VECTOR3 P = face.Points.at(size_t(e));
        const gfx::NormalVertex& v = level->LevelVertices.at(size_t(face.FirstVertex + e));
        const float s = -P.x + 64, t = P.z + 64; // file x = -level x
        EXPECT_NEAR(v.tu1, s / 32, 1e-5f) << e;
        EXPECT_NEAR(v.tv1, t / 64, 1e-5f) << e;
        const float ls = s < 64 ? -4 : 4, lt = t < 160 ? -6 : 6;
        EXPECT_NEAR(v.tu2, (ls + 4.5f) / 9 + 0.05f, 1e-5f) << e;
        EXPECT_NEAR(v.tv2, (lt + 6.5f) / 13 + 0.05f, 1e-5f) << e;
        seen |= (s < 64 ? 1 : 2) << (t < 160 ? 0 : 2);
    }
    EXPECT_EQ(seen, 1 | 2 | 4 | 8) << "the four corners";
}

} // namespace
} // namespace leveltest
