// The DDS reader: uncompressed and DXT files, cube maps, and malformed files refused without a crash.
#include "engine/platform/image/DdsFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qx::image;

void put(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A header for the given size; fourcc 0 makes a 32-bit A8R8G8B8 file.
std::vector<uint8_t> header(uint32_t w, uint32_t h, uint32_t fourcc, uint32_t mips = 1, uint32_t caps2 = 0)
{
    std::vector<uint8_t> b(128, 0);
    put(b, 0, 0x20534444);
    put(b, 4, 124);
    put(b, 12, h);
    put(b, 16, w);
    put(b, 28, mips);
    put(b, 76, 32);
    if (fourcc != 0) {
        put(b, 80, 0x4);
        put(b, 84, fourcc);
    } else {
        put(b, 80, 0x41);
        put(b, 88, 32);
        put(b, 92, 0x00FF0000);
        put(b, 96, 0x0000FF00);
        put(b, 100, 0x000000FF);
        put(b, 104, 0xFF000000);
    }
    put(b, 112, caps2);
    return b;
}

constexpr uint32_t kDxt1 = 0x31545844, kDxt5 = 0x35545844;

TEST(DdsFile, UncompressedPixelsKeepTheirChannels)
{
    auto b = header(2, 1, 0);
    for (uint32_t v : {0x80FF0000u, 0xFF00FF00u}) {
        b.resize(b.size() + 4);
        put(b, b.size() - 4, v);
    }
    const auto dds = readDds(b);
    ASSERT_TRUE(dds.has_value());
    EXPECT_EQ(dds->faces.front().argb, (std::vector<uint32_t>{0x80FF0000u, 0xFF00FF00u}));
}

TEST(DdsFile, Dxt1BlockDecodesToItsEndColours)
{
    auto b = header(4, 4, kDxt1);
    // colour 0 pure red (565: 0xF800), colour 1 blue (0x001F); every texel index 1 except the first (0).
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x54, 0x55, 0x55, 0x55};
    b.insert(b.end(), block, block + 8);
    const auto dds = readDds(b);
    ASSERT_TRUE(dds.has_value());
    EXPECT_EQ(dds->faces.front().at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dds->faces.front().at(1, 0), 0xFF0000FFu);
    EXPECT_EQ(dds->faces.front().at(3, 3), 0xFF0000FFu);
}

TEST(DdsFile, Dxt5AlphaAndCubeMapFaces)
{
    auto b = header(4, 4, kDxt5, 1, 0x200 | 0xFC00);
    for (int face = 0; face < 6; ++face) {
        const uint8_t block[16] = {uint8_t(face * 40), 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
        b.insert(b.end(), block, block + 16);
    }
    const auto dds = readDds(b);
    ASSERT_TRUE(dds.has_value());
    EXPECT_TRUE(dds->cube);
    ASSERT_EQ(dds->faces.size(), 6u);
    EXPECT_EQ(dds->faces[5].at(2, 2) >> 24, 200u);
    EXPECT_EQ(dds->faces[5].at(2, 2) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DdsFile, MalformedFilesAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto truncated = header(64, 64, kDxt1);
    truncated.resize(truncated.size() + 100);
    auto badSize = header(4, 4, kDxt1);
    put(badSize, 4, 100);
    auto huge = header(0x7FFFFFFF, 0x7FFFFFFF, kDxt1);
    auto zero = header(0, 4, kDxt1);
    auto unknown = header(4, 4, 0x30303030);
    auto cubeMissingFace = header(4, 4, kDxt1, 1, 0x200 | 0x400);
    cubeMissingFace.resize(cubeMissingFace.size() + 8 * 6);
    auto manyMips = header(4, 4, kDxt1, 0xFFFFFFFF, 0x200 | 0xFC00);
    manyMips.resize(manyMips.size() + 8 * 6);
    const auto full = header(4, 4, kDxt1);
    auto oddBits = header(4, 4, 0);
    put(oddBits, 88, 7);
    const std::vector<Case> cases = {{"empty", {}},
                                     {"magic only", {'D', 'D', 'S', ' '}},
                                     {"short header", std::vector<uint8_t>(full.begin(), full.begin() + 100)},
                                     {"bad header size", badSize},
                                     {"huge size", huge},
                                     {"zero width", zero},
                                     {"unknown fourcc", unknown},
                                     {"truncated pixels", truncated},
                                     {"cube without all faces", cubeMissingFace},
                                     {"mips past the data", manyMips},
                                     {"odd bit count", oddBits}};
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(readDds(c.bytes, &why).has_value()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

} // namespace
