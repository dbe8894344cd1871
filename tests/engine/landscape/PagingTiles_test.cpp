// Landscape paging on a grid wider than deep: which chunk each drawn position takes and the tile shift of
// its world transform, the stitched seams of every border pair, and the pixels of the tiles beyond the grid.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"

namespace landtest {
namespace {

// A recording device that keeps, for every indexed draw, the world translation and the vertex buffer in use.
class TileRecorder : public gfx::RecordingDevice {
public:
    struct Draw {
        gfx::VertexBuffer* buffer = nullptr;
        float x = 0, z = 0;
    };
    void SetTransform(int32_t type, const QX_MATRIX& m) override
    {
        if (type == gfx::TS_WORLD) world_ = m;
        RecordingDevice::SetTransform(type, m);
    }
    void SetStreamSource(int32_t stream, const gfx::VertexBufferPtr& buffer, int32_t stride) override
    {
        buffer_ = buffer.get();
        RecordingDevice::SetStreamSource(stream, buffer, stride);
    }
    void DrawIndexedPrimitive(int32_t type, int32_t minIndex, int32_t numVertices, int32_t startIndex,
                              int32_t primCount) override
    {
        draws.push_back({buffer_, world_.m[3][0], world_.m[3][2]});
        RecordingDevice::DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primCount);
    }
    std::vector<Draw> draws;

private:
    QX_MATRIX world_{};
    gfx::VertexBuffer* buffer_ = nullptr;
};

class PagingTiles : public LandscapeViewTest {
protected:
    void SetUp() override
    {
        LandscapeViewTest::SetUp();
        tiles = std::make_shared<TileRecorder>();
        engineState().device.Device3D = tiles;
        recorder = tiles;
    }

    // The chunk number whose vertex buffer a draw used; 0 for none.
    static int chunkDrawn(const Landscape8& l, const TileRecorder::Draw& d)
    {
        for (int i = 1; i <= l.state().ChunkCount; ++i)
            if (chunkOf(l, i).VertexBuffer.get() == d.buffer) return i;
        return 0;
    }

    std::shared_ptr<TileRecorder> tiles;
};

// A grid of 3 chunks across X and 2 along Z, radius 1 around the camera's chunk (0, 0): the outer loop runs
// along X, the inner along Z. Column -1 wraps to column 2 one tile (3 chunks) west, row -1 to row 1 one tile
// (2 chunks) south; each tile is its chunk count times 256 units times the scale along its own axis.
TEST_F(PagingTiles, EachPositionDrawsItsWrappedChunkShiftedByTheTileOfItsAxis)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 2, 0, 0);
    const struct {
        float scaleX, scaleZ;
    } scales[] = {{1, 1}, {2, 0.5f}};
    for (const auto& s : scales) {
        l.SetTerrainScale(s.scaleX, 1, s.scaleZ);
        engineState().device.CameraPosition = {10, 0, 10};
        l.SetPagingSystem(true, 1);
        tiles->draws.clear();
        l.Render(true, false);
        const float W = 3 * 256 * s.scaleX, D = 2 * 256 * s.scaleZ;
        const struct {
            int chunk;
            float x, z;
        } expected[] = {{6, -W, -D}, {3, -W, 0}, {6, -W, 0}, {4, 0, -D}, {1, 0, 0},
                        {4, 0, 0},   {5, 0, -D}, {2, 0, 0},  {5, 0, 0}};
        ASSERT_EQ(tiles->draws.size(), std::size(expected)) << s.scaleX;
        for (size_t k = 0; k < std::size(expected); ++k) {
            EXPECT_EQ(chunkDrawn(l, tiles->draws[k]), expected[k].chunk) << "draw " << k << " scale " << s.scaleX;
            EXPECT_FLOAT_EQ(tiles->draws[k].x, expected[k].x) << "draw " << k << " scale " << s.scaleX;
            EXPECT_FLOAT_EQ(tiles->draws[k].z, expected[k].z) << "draw " << k << " scale " << s.scaleX;
        }
    }
}

// The camera's chunk counts along each axis by its own scale: at x = 1300 (scale 2: unit 650, chunk 3,
// which wraps to column 0 of the next tile) and z = 300 (scale 0.5: unit 600, chunk 2, row 0 of the next tile).
TEST_F(PagingTiles, TheCameraChunkUsesTheScaleOfEachAxis)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 2, 0, 0);
    l.SetTerrainScale(2, 1, 0.5f);
    engineState().device.CameraPosition = {1300, 0, 300};
    l.SetPagingSystem(true, 0);
    tiles->draws.clear();
    l.Render(true, false);
    ASSERT_EQ(tiles->draws.size(), 1u);
    EXPECT_EQ(chunkDrawn(l, tiles->draws[0]), 1);
    EXPECT_FLOAT_EQ(tiles->draws[0].x, 3 * 256 * 2);
    EXPECT_FLOAT_EQ(tiles->draws[0].z, 2 * 256 * 0.5f);
}

// Stitching a 3 x 2 grid pairs chunk 1 with 3 and 4 with 6 (west and east), then 1 with 4, 2 with 5 and 3
// with 6 (south and north). Each chunk's heights are 1000 times its number plus the vertex index, so every
// mean names its two vertices.
TEST_F(PagingTiles, StitchingAveragesEachOppositeBorderPairOfANonSquareGrid)
{
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 2, 0, 0);
    constexpr int n = 9;
    for (int c = 1; c <= 6; ++c)
        for (int v = 0; v < n * n; ++v)
            l.state().Chunks[size_t(c)].Vertices[size_t(v)].y = float(1000 * c + v);
    const auto h = [](int c, int v) { return float(1000 * c + v); };
    l.SetPagingSystem(true, 0);
    // West-east seams, rows 1..7 (the corners are averaged again by the south-north pass).
    for (const auto& [west, east] : {std::pair{1, 3}, std::pair{4, 6}})
        for (int j = 1; j < n - 1; ++j) {
            EXPECT_FLOAT_EQ(vertexY(l, west, 0, j), (h(west, j * n) + h(east, j * n + n - 1)) / 2) << west << " row " << j;
            EXPECT_FLOAT_EQ(vertexY(l, east, n - 1, j), vertexY(l, west, 0, j));
        }
    // South-north seams, columns 1..7.
    for (const auto& [south, north] : {std::pair{1, 4}, std::pair{2, 5}, std::pair{3, 6}})
        for (int k = 1; k < n - 1; ++k) {
            EXPECT_FLOAT_EQ(vertexY(l, south, k, 0), (h(south, k) + h(north, n * (n - 1) + k)) / 2) << south << " col " << k;
            EXPECT_FLOAT_EQ(vertexY(l, north, k, n - 1), vertexY(l, south, k, 0));
        }
    // Chunk 2's west and east borders face chunks 1 and 3 inside the grid: untouched.
    EXPECT_FLOAT_EQ(vertexY(l, 2, 0, 4), h(2, 4 * n));
    EXPECT_FLOAT_EQ(vertexY(l, 2, n - 1, 4), h(2, 4 * n + n - 1));
    // The corner of chunk 1: west-east first (with chunk 3's south-east corner), then south-north with chunk
    // 4's north-west corner, itself averaged with chunk 6's north-east corner.
    const float c1 = (h(1, 0) + h(3, n - 1)) / 2, c4 = (h(4, n * (n - 1)) + h(6, n * n - 1)) / 2;
    EXPECT_FLOAT_EQ(vertexY(l, 1, 0, 0), (c1 + c4) / 2);
}

// Offscreen, paged, seen from above the south-west corner of a 2 x 1 grid whose chunks carry different
// textures: west of the grid lies chunk 2 of the tile before (red), south of it chunk 1 of the tile before (green).
TEST_F(PagingTiles, PixelsShowTheWrappedChunksAroundTheGridCorner)
{
    const gfx::DevicePtr dev = useGlDevice(96, 96);
    Landscape8& l = newLandscape();
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 2, 1, 0, 0);
    TextureFactory8 textures;
    l.SetTexture(textures.LoadTexture(writeBmp("green.bmp", 8, 8, 0x20C040), "green"), 1);
    l.SetTexture(textures.LoadTexture(writeBmp("red.bmp", 8, 8, 0xD02020), "red"), 2);
    l.SetMaterial(MaterialFactory8().CreateMaterial("Lit"));
    l.SetPagingSystem(true, 2);
    engineState().device.CameraPosition = {0, 400, 0};
    // Looking straight down at the corner (0, 0), X to the right and Z up the picture.
    dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH({0, 400, 0}, {0, 0, 0}, {0, 0, 1}));
    dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.2f, 1.0f, 1, 2000));
    dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev->BeginScene();
    l.Render(true, false);
    dev->EndScene();
    const gfx::SurfaceData s = dev->ReadBackBuffer();
    const struct {
        int x, y;
        uint32_t rgb;
        const char* what;
    } places[] = {{72, 24, 0x20C040, "north-east: chunk 1 itself"},
                  {24, 24, 0xD02020, "north-west: chunk 2 of the tile to the west"},
                  {72, 72, 0x20C040, "south-east: chunk 1 of the tile to the south"},
                  {24, 72, 0xD02020, "south-west: chunk 2 of the tile to the south-west"}};
    for (const auto& p : places)
        EXPECT_TRUE(scenetest::near(scenetest::pixel(s, p.x, p.y), p.rgb, 16))
            << p.what << ": " << std::hex << scenetest::pixel(s, p.x, p.y);
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

} // namespace
} // namespace landtest
