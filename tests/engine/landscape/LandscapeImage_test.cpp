// Image files read for the landscape: each file grows the load that reads it once, a copy of it again.
#include "engine/landscape/LandscapeImage.h"
#include "engine/platform/image/DecodeLimits.h"
#include "engine/platform/image/PictureBytes.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/DdsBytes.h"
#include "tests/support/OneColourPng.h"
#include "tests/support/PictureLoad.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace qx;

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    coretest::writeText(path, std::string(bytes.begin(), bytes.end()));
}

// A height map or layer image named twice in one load (TexGen reads both) adds its bytes to the load's bound
// once; a copy under another name is a file of its own.
TEST(LandscapeImage, AFileGrowsTheLoadsBoundOnceAndACopyGrowsItAgain)
{
    const coretest::WorkFolder work;
    const std::vector<uint8_t> png = qxtest::oneColourPng(18, 7, 0x64);
    std::vector<uint8_t> dds = qxtest::ddsHeader(6, 5, 0);
    for (uint32_t i = 0; i < 6 * 5; ++i) dds.insert(dds.end(), {uint8_t(7 * i), 0x40, 0x20, 0xFF});
    writeBytes(work.file("height.png"), png);
    writeBytes(work.file("copy.png"), png);
    writeBytes(work.file("layer.dds"), dds);
    writeBytes(work.file("copy.dds"), dds);
    const uint64_t pngGrowth = image::PictureBytes(png).bytes().size() * image::kImageBound.factor;
    const uint64_t ddsGrowth = uint64_t(6 * 5 * 4) * image::kImageBound.factor;
    const struct {
        const char* name;
        int32_t width;
        uint64_t grows;
    } rows[] = {
        {"height.png", 18, pngGrowth}, {"HEIGHT.PNG", 18, 0}, {"copy.png", 18, pngGrowth},
        {"layer.dds", 6, ddsGrowth},   {"./layer.dds", 6, 0}, {"copy.dds", 6, ddsGrowth},
    };
    qxtest::PictureLoad load;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(load.growthOf([&] { EXPECT_EQ(LandscapeImage::load(row.name, "test", "the image").width, row.width); }),
                  row.grows);
    }
}

} // namespace
