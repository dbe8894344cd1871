// The DDS reader: uncompressed and DXT files, cube maps, and malformed files refused without a crash.
#include "engine/platform/image/DdsFile.h"
#include "tests/support/DdsBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qx::image;

using qxtest::ddsHeader;
using qxtest::putU32;

constexpr uint32_t kDxt1 = 0x31545844, kDxt5 = 0x35545844;

// A header with fourcc 0 followed by two 4-byte pixels: readDds keeps each 32-bit value whole, so
// the 0x80 alpha of the first pixel survives.
TEST(DdsFile, UncompressedPixelsKeepTheirChannels)
{
    auto b = ddsHeader(2, 1, 0);
    for (uint32_t v : {0x80FF0000u, 0xFF00FF00u}) {
        b.resize(b.size() + 4);
        putU32(b, b.size() - 4, v);
    }
    const auto dds = readDds(b);
    ASSERT_TRUE(dds.has_value());
    EXPECT_EQ(dds->faces.front().argb, (std::vector<uint32_t>{0x80FF0000u, 0xFF00FF00u}));
}

TEST(DdsFile, Dxt1BlockDecodesToItsEndColours)
{
    auto b = ddsHeader(4, 4, kDxt1);
    // colour 0 pure red (565: 0xF800), colour 1 blue (0x001F); every texel index 1 except the first (0).
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x54, 0x55, 0x55, 0x55};
    b.insert(b.end(), block, block + 8);
    const auto dds = readDds(b);
    ASSERT_TRUE(dds.has_value());
    // Index bits are read from the low end of each byte: 0x54 gives texel 0 index 0 and texels 1
    // to 3 index 1, so (0, 0) is colour 0 and the rest are colour 1.
    EXPECT_EQ(dds->faces.front().at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dds->faces.front().at(1, 0), 0xFF0000FFu);
    EXPECT_EQ(dds->faces.front().at(3, 3), 0xFF0000FFu);
}

TEST(DdsFile, Dxt5AlphaAndCubeMapFaces)
{
    auto b = ddsHeader(4, 4, kDxt5, 1, 0x200 | 0xFC00);
    // One 16-byte block per face: the first byte is the alpha endpoint face * 40 and all alpha
    // indices are 0, so face 5's texels carry alpha 200; the 0xFF colour endpoints with indices 0
    // give white.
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
    // 64 x 64 at DXT1 needs 16 x 16 blocks of 8 bytes, 2048 in all; only 100 follow the header.
    auto truncated = ddsHeader(64, 64, kDxt1);
    truncated.resize(truncated.size() + 100);
    auto badSize = ddsHeader(4, 4, kDxt1);
    // The header's own size field, overwritten with 100.
    putU32(badSize, 4, 100);
    auto huge = ddsHeader(0x7FFFFFFF, 0x7FFFFFFF, kDxt1);
    auto zero = ddsHeader(0, 4, kDxt1);
    auto unknown = ddsHeader(4, 4, 0x30303030);
    auto cubeMissingFace = ddsHeader(4, 4, kDxt1, 1, 0x200 | 0x400);
    cubeMissingFace.resize(cubeMissingFace.size() + 8 * 6);
    // A mip count of 0xFFFFFFFF with one block per face behind it: the declared levels run past
    // the data and must be refused, not read.
    auto manyMips = ddsHeader(4, 4, kDxt1, 0xFFFFFFFF, 0x200 | 0xFC00);
    manyMips.resize(manyMips.size() + 8 * 6);
    const auto full = ddsHeader(4, 4, kDxt1);
    auto oddBits = ddsHeader(4, 4, 0);
    // A bit count of 7 written into the uncompressed pixel format.
    putU32(oddBits, 88, 7);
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
        // A refusal must also fill in its reason, so a caller can report why the file failed.
        EXPECT_FALSE(readDds(c.bytes, &why).has_value()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

} // namespace
