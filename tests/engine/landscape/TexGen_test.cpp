// The texture generator: altitude layers blended over a height map into a 24-bit BMP, and its refusals.
#include "LandscapeTestSupport.h"

#include "engine/landscape/TexGen.h"
#include "runtime/BinaryRecord.h"
#include "runtime/RandomSource.h"

namespace landtest {
namespace {

class TexGenTest : public LandscapeTest {
protected:
    // The random source is seeded so that the random layer weights give the same output on every
    // run.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        newLandscape();
        rt::setRandomSource(std::make_shared<rt::ClockRandomSource>(11));
    }
    // TexGen::layers() is reached without a landscape object, so the layers have to be cleared
    // here or the next test would start with them. The random source is also reset to null.
    void TearDown() override
    {
        TexGen::layers().clear();
        rt::setRandomSource(nullptr);
        LandscapeTest::TearDown();
    }

    // The output pixel (x, y), rows counted from the top, as packed RGB.
    static uint32_t outPixel(const std::vector<uint8_t>& bmp, int T, int x, int y)
    {
        // A 54-byte header comes first, then 3 bytes per pixel, with rows stored bottom-up. Row y
        // from the top is therefore stored row T - 1 - y. For example, T = 16, x = 2, y = 3 gives
        // 54 + 3 * (16 * 12 + 2) = 636.
        const size_t o = 54 + 3 * (size_t(T) * size_t(T - 1 - y) + size_t(x));
        EXPECT_LT(o + 2, bmp.size());
        // An offset past the end fails the EXPECT above and returns a sentinel that no tested
        // colour equals.
        if (o + 2 >= bmp.size()) return 0xDEADBEEF;
        return uint32_t(bmp[o]) | uint32_t(bmp[o + 1]) << 8 | uint32_t(bmp[o + 2]) << 16;
    }

    // Writes to out.bmp in the test folder at resolution T and reads the whole file back.
    std::vector<uint8_t> generate(const std::string& map, int T = 16)
    {
        const std::string out = folder() + "/out.bmp";
        land->TexGen_Generate(map, out, T);
        return readBytes(out);
    }
};

TEST_F(TexGenTest, TheFileIsA24BitBmpOfTheResolution)
{
    const std::vector<uint8_t> bmp = generate(greyMap("flat.bmp", 8, 8, [](int, int) { return 10; }));
    // 768 is 16 x 16 x 3 pixel bytes. The file holds one byte beyond that, while the size field
    // below records 54 + 768.
    ASSERT_EQ(bmp.size(), 54u + 769u);
    rt::BinaryReader r(bmp);
    // 19778 is the two bytes "BM" read as a little-endian 16-bit value.
    EXPECT_EQ(r.readU16(), 19778);
    EXPECT_EQ(r.readU32(), 54u + 768u);
    // Skips the two reserved 16-bit fields, then reads the pixel-data offset and the 40-byte info
    // header size.
    r.skip(4);
    EXPECT_EQ(r.readU32(), 54u);
    EXPECT_EQ(r.readU32(), 40u);
    EXPECT_EQ(r.readI32(), 16);
    EXPECT_EQ(r.readI32(), 16);
    // One plane, 24 bits a pixel, no compression and 768 image bytes.
    EXPECT_EQ(r.readU16(), 1);
    EXPECT_EQ(r.readU16(), 24);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_EQ(r.readU32(), 768u);
    EXPECT_EQ(r.readI32(), 50);
    // No layers: every pixel black.
    EXPECT_TRUE(std::all_of(bmp.begin() + 54, bmp.end(), [](uint8_t b) { return b == 0; }));
}

// Low ground red, high ground blue, a band between them where the two fade into each other.
TEST_F(TexGenTest, AltitudeLayersFollowTheHeightMap)
{
    // The band from 0 to 128 peaks at 64 and the band from 128 to 256 peaks at 192. AddLayer
    // returns the new layer's index, so the second layer returns 1.
    land->TexGen_AddLayer(writeBmp("red.bmp", 4, 4, 0xFF0000), 0, 128);
    EXPECT_EQ(land->TexGen_AddLayer(writeBmp("blue.bmp", 4, 4, 0x0000FF), 128, 256), 1);
    EXPECT_TRUE(logHas("TEXGEN: Add Layer "));
    // Columns of the map: 0, 64, 96, 192, 250 in blocks of two pixels.
    const int heights[] = {0, 64, 96, 192, 250, 250, 250, 250};
    const std::vector<uint8_t> bmp = generate(greyMap("cols.bmp", 16, 16, [&](int x, int) { return heights[x / 2]; }));
    EXPECT_EQ(outPixel(bmp, 16, 0, 3), 0u) << "h 0 lies at the red band's edge: weight 0, black";
    EXPECT_EQ(outPixel(bmp, 16, 2, 3), 0xFF0000u) << "h 64 is the red band's middle";
    // h 96: red (64 - 32) / 64 = 0.5, blue (64 - 96) / 64 < 0: red alone after normalisation.
    EXPECT_EQ(outPixel(bmp, 16, 4, 9), 0xFF0000u);
    EXPECT_EQ(outPixel(bmp, 16, 6, 15), 0x0000FFu) << "h 192 is the blue band's middle";
    // h 250 gives blue (64 - 58) / 64 > 0 and red below zero, so blue alone remains after
    // normalisation.
    const uint32_t top = outPixel(bmp, 16, 8, 0);
    EXPECT_EQ(top, 0x0000FFu);
}

TEST_F(TexGenTest, OneFullBandGivesBlackAtTheBottomAndColourAtTheMiddle)
{
    // The band from 0 to 255 has its middle at 127.5. Height 0 sits on its edge (weight 0, black),
    // while 127 is close enough to the middle to give the full colour.
    land->TexGen_AddLayer(writeBmp("green.bmp", 2, 2, 0x00C000), 0, 255);
    const std::vector<uint8_t> bmp = generate(greyMap("two.bmp", 16, 16, [](int x, int) { return x < 8 ? 0 : 127; }));
    EXPECT_EQ(outPixel(bmp, 16, 2, 2), 0u);
    EXPECT_EQ(outPixel(bmp, 16, 12, 2), 0x00C000u);
}

TEST_F(TexGenTest, RandomWeightsStillSumToOne)
{
    // The four trailing arguments are left at 1; the test's name ties them to random weights. Both
    // layers are white, so any weighting that sums to one still gives white, within 2 per channel.
    land->TexGen_AddLayer(writeBmp("w1.bmp", 2, 2, 0xFFFFFF), 0, 100, 1, 1, 1, 1);
    land->TexGen_AddLayer(writeBmp("w2.bmp", 2, 2, 0xFFFFFF), 100, 200, 1, 1, 1, 1);
    const std::vector<uint8_t> bmp = generate(greyMap("any.bmp", 16, 16, [](int x, int y) { return x * 13 + y; }));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_TRUE(scenetest::near(outPixel(bmp, 16, x, y), 0xFFFFFF, 2)) << x << "," << y;
    land->TexGen_ClearLayers();
    EXPECT_TRUE(TexGen::layers().empty());
    EXPECT_TRUE(logHas("TEXGEN: ClearLayer"));
}

TEST_F(TexGenTest, LayerImagesRepeatAcrossTheOutput)
{
    // A 10 x 5 image whose every texel differs.
    land->TexGen_AddLayer(writeBmp("tile.bmp", 10, 5, [](int x, int y) { return uint32_t(x * 20 + 1) << 16 | uint32_t(y * 40 + 1); }),
                          0, 255);
    // A uniform height of 127 puts every pixel in the layer's middle. The 32 x 32 output then
    // shows the image tiled: pixel (x, y) takes texel (x % 10, y % 5). For example, (27, 13) gives
    // texel (7, 3), which is red 141 and blue 121.
    const std::vector<uint8_t> bmp = generate(greyMap("mid.bmp", 4, 4, [](int, int) { return 127; }), 32);
    for (int y : {0, 4, 5, 13, 31})
        for (int x : {0, 9, 10, 27, 31})
            EXPECT_EQ(outPixel(bmp, 32, x, y), uint32_t((x % 10) * 20 + 1) << 16 | uint32_t((y % 5) * 40 + 1)) << x << "," << y;
}

TEST_F(TexGenTest, BadLayersAndResolutionsAreRefusedAndTheFileKept)
{
    const std::string image = writeBmp("ok.bmp", 2, 2, 0x808080);
    const std::string map = greyMap("m.bmp", 4, 4, [](int, int) { return 50; });
    // A three-byte file stands in the output path to show that a refused call leaves it untouched.
    const std::string out = writeBytes("keep.bmp", {1, 2, 3});
    const struct {
        const char* name;
        std::function<void()> add;
        int T;
    } cases[] = {
        {"band of 1", [&] { land->TexGen_AddLayer(image, 10, 11); }, 16},
        {"blend power 0", [&] { land->TexGen_AddLayer(image, 0, 100, 0); }, 16},
        {"negative scale", [&] { land->TexGen_AddLayer(image, 0, 100, 1, -1); }, 16},
        {"missing image", [&] { land->TexGen_AddLayer(folder() + "/none.bmp", 0, 100); }, 16},
        {"resolution 0", [] {}, 0},
        {"resolution 48", [] {}, 48},
        {"resolution 4096", [] {}, 4096},
    };
    // c.add() runs outside EXPECT_THROW, so adding a bad layer must not throw. The refusal comes
    // from Generate, and the layers are cleared before each case so only that case's layer is
    // present.
    for (const auto& c : cases) {
        land->TexGen_ClearLayers();
        c.add();
        EXPECT_THROW(land->TexGen_Generate(map, out, c.T), qx::Error) << c.name;
        // The output file still holds its original three bytes after every refused case.
        EXPECT_EQ(readBytes(out), (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
    land->TexGen_ClearLayers();
    // A missing height map is refused as well.
    EXPECT_THROW(land->TexGen_Generate(folder() + "/nomap.bmp", out, 16), qx::Error);
}

TEST_F(TexGenTest, ALongerOldFileIsReplacedWhole)
{
    const std::string out = writeBytes("long.bmp", std::vector<uint8_t>(5000, 7));
    // The 5000-byte file ends at the new 823 bytes, so no tail of the old content is left behind.
    land->TexGen_Generate(greyMap("g.bmp", 4, 4, [](int, int) { return 1; }), out, 16);
    EXPECT_EQ(readBytes(out).size(), 54u + 769u);
}

} // namespace
} // namespace landtest
