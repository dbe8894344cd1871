// Terrain creation: grids from one height map, flat grids, single chunks, the event, seams and bad images.
#include "LandscapeTestSupport.h"

#include "engine/overlay/Screen8.h"
#include "engine/platform/text/Font.h"

#include <tuple>

namespace landtest {
namespace {

// Records the arguments of one CreatingLandscape call, so that the order and values of the calls
// can be checked after the build.
struct Raised {
    int16_t total, current;
    float percent;
};

// A 128 x 64 map split over 2 x 1 chunks gives each chunk 64 pixel columns. Each chunk raises the
// event once, with percent = current / total × 100: 1/2 gives 50 and 2/2 gives 100.
TEST_F(LandscapeTest, HugeTerrainBuildsTheGridAndRaisesTheEvent)
{
    const std::string map = greyMap("hills.bmp", 128, 64, [](int x, int y) { return (x * 3 + y) % 250; });
    Landscape8& l = newLandscape();
    std::vector<Raised> events;
    // The handler appends to events, which is captured by reference, so it has to outlive the
    // GenerateHugeTerrain call.
    l.CreatingLandscape = [&](int16_t total, int16_t current, float percent) { events.push_back({total, current, percent}); };
    l.GenerateHugeTerrain(map, QX_PRECISION_AVERAGE, 2, 1, 100, 50);
    ASSERT_EQ(l.state().ChunkCount, 2);
    EXPECT_FLOAT_EQ(chunkOf(l, 1).Origin.x, 100);
    // Chunks are 256 units wide, so the second origin is 100 + 256 = 356. Z stays at the given 50
    // because there is only one row.
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Origin.x, 356);
    EXPECT_FLOAT_EQ(chunkOf(l, 2).Origin.z, 50);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].total, 2);
    EXPECT_EQ(events[0].current, 1);
    EXPECT_FLOAT_EQ(events[0].percent, 50);
    EXPECT_EQ(events[1].current, 2);
    EXPECT_FLOAT_EQ(events[1].percent, 100);
    EXPECT_EQ(l.state().ChunksX, 2);
    EXPECT_EQ(l.state().ChunksZ, 1);
    EXPECT_EQ(l.state().Water.GridChunksX, 2);
    // The step text is left by the last chunk built, the one at column 1 and row 0.
    EXPECT_EQ(engineState().core.TextureLoadStep, "Create : Terrain 1 0");
    EXPECT_TRUE(logHas("LANDSCAPE CREATOR : Generate huge terrain"));
    // Neighbours sample the same pixel column along their common edge.
    for (int row = 0; row < 17; ++row) EXPECT_FLOAT_EQ(vertexY(l, 1, 16, row), vertexY(l, 2, 0, row)) << row;
    // Chunk 2 starts at pixel 64: vertex col of chunk 2 samples pixel 64 + 4 col.
    EXPECT_FLOAT_EQ(vertexY(l, 2, 3, 2), float(((64 + 12) * 3 + 8) % 250));
}

// Reference chunks are built one at a time, each from half of the image, with smoothing on and the
// seam pass off. The huge build with the seam pass must then set both sides of the shared edge to
// the mean of the two reference heights.
TEST_F(LandscapeTest, SmoothedSeamsAreEqualAndCarryTheNeighboursNormals)
{
    const std::string map = greyMap("noise.bmp", 64, 64, [](int x, int y) { return (x * 37 + y * 91) % 251; });
    std::shared_ptr<Landscape8> plain = Landscape8::create();
    // plain does not come from newLandscape, so its smoothing detail is set here to match the one
    // the seam build uses.
    plain->SetAffineDetail(QX_AFFINE_LOW);
    std::string file = map;
    // The same chunks smoothed but without the seam pass, built one by one.
    plain->BuildChunk(file, QX_PRECISION_LOW, 0, 0, 0, 0, 0.5f, 1, "", true, true, false);
    // The second reference chunk sits at x 256 and reads the window that starts halfway across the
    // image and is half of it wide.
    plain->BuildChunk(file, QX_PRECISION_LOW, 256, 0, 0.5f, 0, 0.5f, 1, "", true, true, false);
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 1, 0, 0, true);
    for (int row = 0; row < 9; ++row) {
        // For example, reference edge heights of 10 and 20 mean that both seam vertices must read
        // 15.
        const float mean = (vertexY(*plain, 1, 8, row) + vertexY(*plain, 2, 0, row)) / 2;
        EXPECT_FLOAT_EQ(vertexY(l, 1, 8, row), mean) << row;
        EXPECT_FLOAT_EQ(vertexY(l, 2, 0, row), mean) << row;
        const NormalVertex& a = chunkOf(l, 1).Vertices[size_t(row * 9 + 8)];
        const NormalVertex& b = chunkOf(l, 2).Vertices[size_t(row * 9)];
        // Exact equality, not a tolerance: the two edge vertices must hold identical normal
        // components, not two results that merely come close.
        EXPECT_EQ(a.nx, b.nx);
        EXPECT_EQ(a.ny, b.ny);
        EXPECT_EQ(a.nz, b.nz);
    }
    // After the seam pass the step text names that pass, not the last chunk.
    EXPECT_EQ(engineState().core.TextureLoadStep, "Affine : Remplace vertexes");
}

// Each GenerateHugeTerrain call loads its own file, so the second grid gets heights of 99 rather
// than the 5 from the first image.
TEST_F(LandscapeTest, ASecondGridReadsItsOwnImage)
{
    const std::string low = greyMap("low.bmp", 16, 16, [](int, int) { return 5; });
    const std::string high = greyMap("high.bmp", 16, 16, [](int, int) { return 99; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(low, QX_PRECISION_LOW, 1, 1, 0, 0);
    l.GenerateHugeTerrain(high, QX_PRECISION_LOW, 1, 1, 256, 0);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 4, 4), 5);
    EXPECT_FLOAT_EQ(vertexY(l, 2, 4, 4), 99);
}

// A 3 x 2 flat grid builds six chunks and raises the event once for each. Chunk 6 lies at column 2
// and row 1, so its origin is 2 × 256 = 512 and 1 × 256 = 256.
TEST_F(LandscapeTest, EmptyTerrainIsFlat)
{
    Landscape8& l = newLandscape();
    int raised = 0;
    l.CreatingLandscape = [&](int16_t, int16_t, float) { ++raised; };
    l.CreateEmptyTerrain(QX_PRECISION_LOW, 3, 2, 0, 0);
    EXPECT_EQ(l.state().ChunkCount, 6);
    EXPECT_EQ(raised, 6);
    EXPECT_EQ(l.state().ChunksX, 3);
    EXPECT_EQ(l.state().ChunksZ, 2);
    EXPECT_FLOAT_EQ(chunkOf(l, 6).Origin.x, 512);
    EXPECT_FLOAT_EQ(chunkOf(l, 6).Origin.z, 256);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(chunkOf(l, i).VertsX, 9);
        EXPECT_FLOAT_EQ(chunkOf(l, i).BoxMin.y, 0);
        EXPECT_FLOAT_EQ(chunkOf(l, i).BoxMax.y, 0);
    }
}

// One chunk of 9 × 9 vertices covers the whole 32-pixel image. The last column samples pixel 31,
// so its height is 31 × 4 = 124. Afterwards the height map is no longer held.
TEST_F(LandscapeTest, GenerateTerrainBuildsOneChunkFromTheWholeImage)
{
    const std::string map = greyMap("one.bmp", 32, 32, [](int x, int) { return x * 4; });
    Landscape8& l = newLandscape();
    l.GenerateTerrain(map, QX_PRECISION_LOW, 512, 0, "Hill");
    ASSERT_EQ(l.state().ChunkCount, 1);
    EXPECT_EQ(chunkOf(l, 1).Name, "Hill");
    EXPECT_FLOAT_EQ(chunkOf(l, 1).Origin.x, 512);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 0, 0), 0);
    EXPECT_FLOAT_EQ(vertexY(l, 1, 8, 0), 31 * 4);
    EXPECT_FALSE(l.heightMapLoaded());
    // CreateTrackFromFile on this landscape leaves the chunk count at one.
    l.CreateTrackFromFile("track.txt", Texture8{});
    EXPECT_EQ(l.state().ChunkCount, 1);
}

// Broken or oversized height maps: the grid is still built at height 0 and the failure is logged.
TEST_F(LandscapeTest, UnreadableHeightMapsGiveFlatChunksAndALogLine)
{
    const std::string good = greyMap("good.bmp", 64, 64, [](int, int) { return 77; });
    std::vector<uint8_t> bytes = readBytes(good);
    ASSERT_GT(bytes.size(), 60u);
    // Keeps only the first 60 bytes of a valid 64 × 64 file, so nearly all of the pixel rows are
    // cut off.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 60);
    std::vector<uint8_t> huge = bytes;
    // Width and height in the info header: 100000 x 100000 pixels the file cannot hold.
    for (int at : {18, 22}) {
        huge[size_t(at)] = 0xA0;
        huge[size_t(at + 1)] = 0x86;
        huge[size_t(at + 2)] = 0x01;
        huge[size_t(at + 3)] = 0x00;
    }
    // Bytes 10 to 13 hold the little-endian pixel-data offset of the BMP file header. Here it is
    // set far past the end of the file.
    std::vector<uint8_t> badOffset = bytes;
    badOffset[10] = 0xFF;
    badOffset[11] = 0xFF;
    badOffset[12] = 0xFF;
    badOffset[13] = 0x7F;
    // Each case pairs a label with a path. The "missing" path is never written, so no such file
    // exists.
    const std::tuple<std::string, std::string> cases[] = {
        {"missing", folder() + "/none.bmp"},
        {"empty", writeBytes("empty.bmp", {})},
        {"text", writeBytes("text.bmp", {'h', 'e', 'l', 'l', 'o'})},
        {"truncated", writeBytes("truncated.bmp", truncated)},
        {"huge", writeBytes("huge.bmp", huge)},
        {"bad offset", writeBytes("offset.bmp", badOffset)},
    };
    for (const auto& [what, path] : cases) {
        Landscape8& l = newLandscape();
        // Whatever is wrong with the image, the builder still makes both chunks. Every vertex is
        // left at height 0, and the same builder log prefix appears.
        l.GenerateHugeTerrain(path, QX_PRECISION_LOW, 2, 1, 0, 0);
        ASSERT_EQ(l.state().ChunkCount, 2) << what;
        for (int c = 1; c <= 2; ++c)
            for (const NormalVertex& v : chunkOf(l, c).Vertices) EXPECT_FLOAT_EQ(v.y, 0) << what;
        EXPECT_TRUE(logHas("GENERATE TERRAIN : 53 ")) << what;
    }
}

// A 200 × 200 grid would be 40000 chunks, and a negative chunk count is refused with the same
// overflow code. In both cases the refusal leaves ChunkCount at 0.
TEST_F(LandscapeTest, AGridTooLargeForTheChunkNumbersIsRefused)
{
    Landscape8& l = newLandscape();
    EXPECT_EQ(errorCode([&] { l.CreateEmptyTerrain(QX_PRECISION_LOW, 200, 200, 0, 0); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(errorCode([&] { l.GenerateHugeTerrain("x.bmp", QX_PRECISION_LOW, -1, 2, 0, 0); }), QX_ERR_OVERFLOW);
    EXPECT_EQ(l.state().ChunkCount, 0);
}

// With the console on, the panel is drawn between the chunks and the grid is built all the same.
TEST_F(LandscapeTest, ProgressPanelDrawsOnTheDevice)
{
    // Uses a real GL back buffer of 320 × 240 and a system font, so the progress panel can
    // actually be drawn and read back.
    const gfx::DevicePtr gl = useGlDevice(320, 240);
    engineState().device.SystemFont = std::make_shared<text::Font>(gl, text::FontDesc{});
    engineState().core.ConsoleEnabled = true;
    const std::string map = greyMap("panel.bmp", 16, 16, [](int, int) { return 1; });
    Landscape8& l = newLandscape();
    l.GenerateHugeTerrain(map, QX_PRECISION_LOW, 2, 1, 0, 0);
    engineState().core.ConsoleEnabled = false;
    EXPECT_EQ(l.state().ChunkCount, 2);
    // No line with the generator's error prefix may appear, which means that every panel statement
    // succeeded.
    EXPECT_FALSE(logHas("LANDSCAPE HUGE TERRAIN GENERATOR")) << testing::PrintToString(logLines());
    const gfx::SurfaceData frame = engineState().device.Device3D->ReadBackBuffer();
    // The dark green box of the start panel, with the chunk box drawn over it.
    EXPECT_TRUE(scenetest::near(scenetest::pixel(frame, 250, 150), 0x003300, 8));
    // engineState is shared across tests, so the screen and font set up here are released before
    // the next test.
    engineState().core.CurrentScreen.reset();
    engineState().device.SystemFont.reset();
}

} // namespace
} // namespace landtest

namespace landtest {
namespace {

// A panel statement that fails (here: no font for the text) is logged with the step, and the scene is still ended.
TEST_F(LandscapeTest, AFailingPanelStatementLeavesTheRestToRun)
{
    // The console is on but no system font is set, so the panel's text statements fail while the
    // build goes on.
    engineState().core.ConsoleEnabled = true;
    Landscape8& l = newLandscape();
    l.CreatingLandscape = [](int16_t, int16_t, float) {};
    l.GenerateHugeTerrain(folder() + "/none.bmp", QX_PRECISION_LOW, 2, 1, 0, 0);
    engineState().core.ConsoleEnabled = false;
    engineState().core.CurrentScreen.reset();
    EXPECT_EQ(l.state().ChunkCount, 2);
    // Both failures carry code 91: one for the generator's own step, and one for the step of the
    // first chunk, "Create : Terrain 0 0".
    EXPECT_TRUE(logHas("LANDSCAPE HUGE TERRAIN GENERATOR : Error in GenerateHugeTerrain:91 /"));
    EXPECT_TRUE(logHas("LANDSCAPE HUGE TERRAIN GENERATOR : Error in Create : Terrain 0 0:91 /"));
    const auto lines = logLines();
    // A failed statement must not leave a scene open for the next one to trip over.
    for (const std::string& line : lines) EXPECT_EQ(line.find("already open"), std::string::npos) << line;
    // Every BeginScene is matched by an EndScene even when a statement fails. Two chunks give
    // three Present calls.
    EXPECT_EQ(recorder->callsStartingWith("BeginScene").size(), recorder->callsStartingWith("EndScene").size());
    EXPECT_EQ(recorder->callsStartingWith("Present").size(), 3u);
}

} // namespace
} // namespace landtest
