// The texture formats the start-up picks, and the texels of what is made after it: textures and surfaces
// from files, cube maps, painted landscape textures; SetTextureMode over them and a new start-up.
#include "DeviceTestSupport.h"

#include "engine/landscape/Landscape8.h"
#include "engine/scene/QuillmarenSurface.h"
#include "engine/scene/TextureFactory8.h"
#include "tests/support/DdsBytes.h"
#include "tests/support/StbImageWrite.h"
#include "tests/support/SurfacePixels.h"

using namespace devicetest;
using namespace qx;

namespace {

// The picture: 16 x 8 texels of one colour, (0x12, 0x34, 0x56), so that every mip level holds it too.
constexpr int32_t kWidth = 16, kHeight = 8;
constexpr uint8_t kRed = 0x12, kGreen = 0x34, kBlue = 0x56;
// Texels of the picture with its mip chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1.
constexpr int64_t kChainTexels = 128 + 32 + 8 + 2 + 1;

// A texel of the formats below as 0xAARRGGBB, each channel's bits moved to the top of its byte (the low
// bits left 0); alpha 0 for formats without it.
uint32_t expanded(const uint8_t* p, int32_t format)
{
    const uint32_t v = p[0] | uint32_t(p[1]) << 8;
    switch (format) {
    case gfx::FMT_R5G6B5:
        return (v >> 11 & 31) << 19 | (v >> 5 & 63) << 10 | (v & 31) << 3;
    case gfx::FMT_A4R4G4B4:
        return (v >> 12 & 15) << 28 | (v >> 8 & 15) << 20 | (v >> 4 & 15) << 12 | (v & 15) << 4;
    case gfx::FMT_X8R8G8B8:
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    case gfx::FMT_A8R8G8B8:
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default:
        ADD_FAILURE() << "no expansion for format " << format;
        return 0;
    }
}

// Expects every texel of every level of the texture to be `texel` once expanded.
void expectEveryTexel(gfx::Texture& texture, uint32_t texel)
{
    for (int32_t l = 0; l < texture.LevelCount(); ++l) {
        const gfx::SurfaceData s = texture.ReadLevel(l);
        int wrong = 0;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
                const uint8_t* p = qxtest::pixelBytes(s, x, y);
                ASSERT_NE(p, nullptr);
                const uint32_t got = expanded(p, s.format);
                if (got != texel && ++wrong <= 3)
                    ADD_FAILURE() << "level " << l << " texel " << x << ", " << y << ": " << std::hex << got << ", not "
                                  << texel;
            }
    }
}

class StartupTextures : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(engine->Initialize(0));
    }

    // The picture as a 24-bit BMP file in the work folder.
    std::string picture(const std::string& name)
    {
        std::vector<uint8_t> rgb;
        for (int32_t i = 0; i < kWidth * kHeight; ++i)
            rgb.insert(rgb.end(), {kRed, kGreen, kBlue});
        const std::string path = work.file(name);
        EXPECT_NE(stbi_write_bmp(path.c_str(), kWidth, kHeight, 3, rgb.data()), 0);
        return path;
    }

    // A cube map of 4 x 4 texels a face, every face the picture's colour (an A8R8G8B8 DDS).
    std::string cube(const std::string& name)
    {
        std::vector<uint8_t> b = qxtest::ddsHeader(4, 4, 0, 1, 0x200 | 0xFC00);
        const size_t texels = 6 * 16;
        const size_t at = b.size();
        b.resize(at + texels * 4);
        for (size_t t = 0; t < texels; ++t)
            qxtest::putU32(b, at + t * 4, 0xFF000000u | uint32_t(kRed) << 16 | uint32_t(kGreen) << 8 | kBlue);
        const std::string path = work.file(name);
        coretest::writeText(path, std::string(b.begin(), b.end()));
        return path;
    }

    gfx::TexturePtr loaded(const Texture8& t)
    {
        EXPECT_GT(t.GetIndex(), 0);
        if (t.GetIndex() <= 0) return nullptr;
        return engineState().scene.TextureTable.at(size_t(t.GetIndex())).Texture;
    }

    TextureFactory8 factory;
};

// One file loaded after the start-up, in the format it picked or in the 32-bit mode.
struct LoadCase {
    const char* name;
    bool thirtyTwoBits; // SetTextureMode(QX_TEXTUREMODE_32BITS) before the load
    int32_t colorKey;
    int32_t format;
    int32_t texelBytes;
    uint32_t texel; // expanded, as 0xAARRGGBB
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

const LoadCase kLoads[] = {
    {"StartUpFormat", false, 0, gfx::FMT_R5G6B5, 2, 0x00103450u},
    {"StartUpFormatKeyed", false, QX_COLORKEY_MAGENTA, gfx::FMT_A4R4G4B4, 2, 0xF0103050u},
    {"ThirtyTwoBits", true, 0, gfx::FMT_X8R8G8B8, 4, 0x00123456u},
    {"ThirtyTwoBitsKeyed", true, QX_COLORKEY_MAGENTA, gfx::FMT_A8R8G8B8, 4, 0xFF123456u},
};

class StartupLoads : public StartupTextures, public ::testing::WithParamInterface<LoadCase> {
protected:
    void SetUp() override
    {
        StartupTextures::SetUp();
        if (GetParam().thirtyTwoBits) factory.SetTextureMode(QX_TEXTUREMODE_32BITS);
    }
};

TEST_P(StartupLoads, ATextureFromAFileHoldsThePictureInThatFormat)
{
    const LoadCase& c = GetParam();
    const int64_t before = factory.GetUsedTextureMemory();
    const Texture8 handle = factory.LoadTexture(picture("a.bmp"), "A", -1, -1, c.colorKey);
    const gfx::TexturePtr texture = loaded(handle);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(factory.GetUsedTextureMemory() - before, kChainTexels * c.texelBytes);
    EXPECT_EQ(texture->Format(), c.format);
    EXPECT_EQ(c.colorKey != 0 ? engineState().scene.DefaultAlphaTextureFormat
                              : engineState().scene.DefaultTextureFormat,
              c.format);
    ASSERT_EQ(texture->LevelCount(), 5);
    EXPECT_EQ(texture->Width(0), kWidth);
    EXPECT_EQ(texture->Height(0), kHeight);
    expectEveryTexel(*texture, c.texel);

    // Saved as a 24-bit BMP, every pixel is the texel as its format holds it.
    const std::string saved = work.file("saved.bmp");
    factory.SaveTexture(saved, handle);
    const std::string b = coretest::readText(saved);
    ASSERT_EQ(b.size(), 54u + size_t(kWidth * kHeight * 3));
    int wrong = 0;
    for (size_t at = 54; at < b.size(); at += 3) {
        const uint32_t rgb = uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]);
        if (rgb != (c.texel & 0xFFFFFFu) && ++wrong <= 3)
            ADD_FAILURE() << "saved pixel " << (at - 54) / 3 << ": " << std::hex << rgb;
    }
}

TEST_P(StartupLoads, ASurfaceFromAFileHoldsThePictureInThatFormat)
{
    const LoadCase& c = GetParam();
    std::string file = picture("s.bmp");
    int32_t key = c.colorKey, w = -1, h = -1;
    const int64_t before = factory.GetUsedTextureMemory();
    const gfx::TexturePtr texture = QuillmarenSurface::LoadSurface(file, key, w, h);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(factory.GetUsedTextureMemory() - before, kChainTexels * c.texelBytes);
    EXPECT_EQ(texture->Format(), c.format);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    expectEveryTexel(*texture, c.texel);
}

INSTANTIATE_TEST_SUITE_P(Formats, StartupLoads, ::testing::ValuesIn(kLoads),
                         [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

TEST_F(StartupTextures, ACubeMapIsMadeInTheStartUpFormatThenInTheModeChosen)
{
    const auto expectCube = [&](const std::string& name, int32_t format, uint32_t texel) {
        SCOPED_TRACE(name);
        const Texture8 t = factory.LoadCubeTexture(cube(name + ".dds"), name);
        ASSERT_GT(t.GetIndex(), 0);
        const gfx::CubeTexturePtr made = engineState().scene.TextureTable.at(size_t(t.GetIndex())).CubeTexture;
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Format(), format);
        for (int32_t f = 0; f < 6; ++f)
            expectEveryTexel(*made->Face(f), texel);
    };
    expectCube("Sky", gfx::FMT_R5G6B5, 0x00103450u);
    factory.SetTextureMode(QX_TEXTUREMODE_32BITS);
    expectCube("Sky32", gfx::FMT_X8R8G8B8, 0x00123456u);
}

TEST_F(StartupTextures, PaintedLandscapeTexturesAreMadeInTheStartUpFormatThenInTheModeChosen)
{
    const auto land = Landscape8::create();
    land->CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 0, 0);
    const auto chunkTexture = [&] {
        const int16_t slot = land->state().Chunks[1].Texture;
        return engineState().scene.TextureTable.at(size_t(slot)).Texture;
    };
    int32_t w = kWidth, h = kHeight;
    land->CreateDynTextures(w, h);
    ASSERT_NE(chunkTexture(), nullptr);
    EXPECT_EQ(chunkTexture()->Format(), gfx::FMT_R5G6B5);
    EXPECT_EQ(chunkTexture()->ReadLevel(0).pitch, kWidth * 2);

    factory.SetTextureMode(QX_TEXTUREMODE_32BITS);
    land->CreateDynTextures(w, h);
    EXPECT_EQ(chunkTexture()->Format(), gfx::FMT_X8R8G8B8);
    EXPECT_EQ(chunkTexture()->ReadLevel(0).pitch, kWidth * 4);
}

// Every start-up picks the formats again: the 32-bit mode chosen before it lasts until the next start-up,
// while a texture made in it keeps its texels.
TEST_F(StartupTextures, ANewStartUpPicksTheSixteenBitFormatsAgain)
{
    factory.SetTextureMode(QX_TEXTUREMODE_32BITS);
    const Texture8 before = factory.LoadTexture(picture("before.bmp"), "Before");
    ASSERT_NE(loaded(before), nullptr);
    ASSERT_EQ(loaded(before)->Format(), gfx::FMT_X8R8G8B8);

    ASSERT_TRUE(engine->Initialize(0));
    EXPECT_EQ(engineState().scene.DefaultTextureFormat, gfx::FMT_R5G6B5);
    EXPECT_EQ(engineState().scene.DefaultAlphaTextureFormat, gfx::FMT_A4R4G4B4);
    const gfx::TexturePtr after = loaded(factory.LoadTexture(picture("after.bmp"), "After"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Format(), gfx::FMT_R5G6B5);
    expectEveryTexel(*after, 0x00103450u);

    const gfx::TexturePtr kept = loaded(before);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Format(), gfx::FMT_X8R8G8B8);
    expectEveryTexel(*kept, 0x00123456u);
}

} // namespace
