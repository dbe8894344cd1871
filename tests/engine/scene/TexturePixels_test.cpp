// The texels a loaded texture holds on the GL device, every mip level, against the whole file decoded by the
// image API and halved here: each file kind, colour keys, 16- and 32-bit formats, odd sizes.
#include "SceneTestSupport.h"

#include "engine/platform/image/Image.h"
#include "tests/support/StbImageWrite.h"

#include <algorithm>
#include <cstring>

namespace texturepixelstest {
namespace {

using namespace scenetest;

// Packed ARGB pictures, rows from the top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
};

// The next mip level as the format's box filter makes it: half the size (at least 1), each channel the mean
// of the 2 x 2 block (rounded to the nearest, halves up), the last row or column taken twice at an odd edge.
Picture halved(const Picture& p)
{
    Picture out{std::max(1, p.width / 2), std::max(1, p.height / 2), {}};
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t xs[2] = {std::min(p.width - 1, 2 * x), std::min(p.width - 1, 2 * x + 1)};
            const int32_t ys[2] = {std::min(p.height - 1, 2 * y), std::min(p.height - 1, 2 * y + 1)};
            uint32_t texel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t sum = 2;
                for (int32_t sy : ys)
                    for (int32_t sx : xs)
                        sum += (p.argb[size_t(sy) * size_t(p.width) + size_t(sx)] >> shift) & 255;
                texel |= (sum / 4) << shift;
            }
            out.argb.push_back(texel);
        }
    return out;
}

// The texel's bytes in the device format, as its definition lays out the channels (lowest byte first).
std::vector<uint8_t> texelBytes(uint32_t argb, int32_t format)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
    uint32_t v = argb;
    int bytes = 4;
    switch (format) {
    case gfx::FMT_X8R8G8B8:
        v = 0xFF000000u | argb;
        break;
    case gfx::FMT_R5G6B5:
        v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3, bytes = 2;
        break;
    case gfx::FMT_A4R4G4B4:
        v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4, bytes = 2;
        break;
    default:
        break;
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Test pictures: every channel varies along both axes, with some texels transparent and some of the key.
constexpr uint32_t kKey = 0xFFFF00FFu;

uint32_t colourAt(int32_t x, int32_t y, bool alpha)
{
    if ((x * 7 + y * 3) % 11 == 0) return kKey;
    const uint32_t a = alpha ? uint32_t(40 + (x * 13 + y * 29) % 216) : 255u;
    return a << 24 | uint32_t((x * 23 + y * 5) & 255) << 16 | uint32_t((x * 3 + y * 31) & 255) << 8 |
           uint32_t((x * y + 17) & 255);
}

// The picture as R, G, B(, A) bytes for the encoder.
std::vector<uint8_t> channels(int32_t w, int32_t h, bool alpha)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colourAt(x, y, alpha);
            out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            if (alpha) out.push_back(uint8_t(c >> 24));
        }
    return out;
}

struct Case {
    const char* file;
    int32_t width, height; // of the picture
    bool alpha;            // the picture has an alpha channel
    int32_t mode;          // texture mode
    int32_t colorKey;
    int32_t askWidth = -1, askHeight = -1;
};

class TexturePixels : public SceneTest, public ::testing::WithParamInterface<Case> {
protected:
    // Writes the case's file with a real encoder; its path.
    std::string writeCase(const Case& c)
    {
        const std::string path = folder() + "/" + c.file;
        const std::vector<uint8_t> pixels = channels(c.width, c.height, c.alpha);
        const int comps = c.alpha ? 4 : 3;
        const std::string ext = path.substr(path.rfind('.'));
        if (ext == ".jpg") stbi_write_jpg(path.c_str(), c.width, c.height, comps, pixels.data(), 90);
        if (ext == ".png") stbi_write_png(path.c_str(), c.width, c.height, comps, pixels.data(), c.width * comps);
        if (ext == ".tga") stbi_write_tga(path.c_str(), c.width, c.height, comps, pixels.data());
        if (ext == ".bmp") stbi_write_bmp(path.c_str(), c.width, c.height, comps, pixels.data());
        return path;
    }
    TextureFactory8 factory;
};

TEST_P(TexturePixels, EveryLevelHoldsTheDecodedPictureHalvedInTheTexturesFormat)
{
    const Case c = GetParam();
    useGlDevice();
    factory.SetTextureMode(c.mode);
    const std::string path = writeCase(c);

    // The reference: the whole file through the image API, keyed and scaled as the load asks.
    std::string error;
    const std::optional<image::Image> decoded = image::loadImageFile(path, &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->width, c.width);
    image::Image top = *decoded;
    if (c.colorKey != 0)
        for (uint32_t& p : top.argb)
            if (p == uint32_t(c.colorKey)) p = 0;
    const int32_t w = c.askWidth > 0 ? c.askWidth : c.width, h = c.askHeight > 0 ? c.askHeight : c.height;
    top = image::resize(std::move(top), w, h, true);
    Picture level{top.width, top.height, top.argb};

    int32_t width = c.askWidth, height = c.askHeight;
    std::string file = path;
    const Texture8 t = factory.LoadTexture(file, "T", width, height, c.colorKey);
    ASSERT_FALSE(t.isNothing());
    const TextureRecord& r = engineState().scene.TextureTable[size_t(t.GetIndex())];
    EXPECT_EQ(r.Width, w);
    EXPECT_EQ(r.Height, h);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    const int32_t format = c.colorKey != 0 ? engineState().scene.DefaultAlphaTextureFormat
                                           : engineState().scene.DefaultTextureFormat;
    ASSERT_EQ(r.Texture->Format(), format);
    int32_t levels = 1;
    for (int32_t s = std::max(w, h); s > 1; s /= 2)
        ++levels;
    ASSERT_EQ(r.Texture->LevelCount(), levels);

    for (int32_t l = 0; l < levels; ++l) {
        if (l > 0) level = halved(level);
        const gfx::SurfaceData s = r.Texture->ReadLevel(l);
        ASSERT_EQ(s.width, level.width) << "level " << l;
        ASSERT_EQ(s.height, level.height) << "level " << l;
        int wrong = 0;
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) {
                const uint32_t want = level.argb[size_t(y) * size_t(level.width) + size_t(x)];
                const std::vector<uint8_t> bytes = texelBytes(want, format);
                const uint8_t* got = qxtest::pixelBytes(s, x, y);
                ASSERT_NE(got, nullptr);
                if (std::memcmp(got, bytes.data(), bytes.size()) != 0 && ++wrong <= 3)
                    ADD_FAILURE() << "level " << l << " texel " << x << ", " << y << ": want " << std::hex << want;
            }
        EXPECT_EQ(wrong, 0) << "level " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TexturePixels,
    ::testing::Values(Case{"colour.jpg", 48, 20, false, QX_TEXTUREMODE_32BITS, 0},
                      Case{"odd.jpg", 37, 11, false, QX_TEXTUREMODE_32BITS, 0},
                      Case{"sixteen.jpg", 40, 24, false, QX_TEXTUREMODE_16BITS, 0},
                      Case{"translucent.png", 33, 17, true, QX_TEXTUREMODE_32BITS, 0},
                      Case{"keyed.png", 19, 30, true, QX_TEXTUREMODE_32BITS, QX_COLORKEY_MAGENTA},
                      Case{"keyed16.png", 26, 9, true, QX_TEXTUREMODE_16BITS, QX_COLORKEY_MAGENTA},
                      Case{"plain.tga", 20, 12, false, QX_TEXTUREMODE_32BITS, 0},
                      Case{"alpha.tga", 12, 21, true, QX_TEXTUREMODE_32BITS, 0},
                      Case{"keyed.bmp", 13, 7, false, QX_TEXTUREMODE_32BITS, QX_COLORKEY_MAGENTA},
                      Case{"plain.bmp", 64, 32, false, QX_TEXTUREMODE_32BITS, 0},
                      Case{"scaled.jpg", 48, 20, false, QX_TEXTUREMODE_32BITS, 0, 32, 16}),
    [](const ::testing::TestParamInfo<Case>& p) {
        std::string name = p.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

} // namespace
} // namespace texturepixelstest
